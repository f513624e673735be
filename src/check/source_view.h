// A source line as a diagnostic shows it: read from the input when the
// diagnostic is made, cut to a window around the value, and with control
// bytes and bytes outside ASCII written as \xNN so that a terminal is safe.
#pragma once

#include <cstdint>
#include <string>

#include "../input/text_input.h"

namespace tov {

struct ShownLine {
  std::string text;
  std::uint64_t caret_column = 0;  ///< from 1, in `text`
  std::uint64_t caret_width = 0;   ///< 1 or more
};

/// The line that starts at `line_offset`, with the caret under columns
/// `column` to `end_column` (from 1). Reads at most a few hundred bytes.
ShownLine show_line(ByteSource& source, std::uint64_t line_offset, std::uint64_t column,
                    std::uint64_t end_column);

}  // namespace tov
