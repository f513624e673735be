// Fixed-width text fields: how a line of TOV.SQN is read into text variables.
#pragma once

#include <span>

#include "input_observer.h"
#include "text_input.h"

namespace tov {

/// One field of a text read: `width` columns of the line stored into a
/// variable of `target.size()` characters. A narrower field is stored
/// left-aligned and blank-padded; of a wider one only its rightmost
/// characters are stored.
struct TextField {
  int width;
  std::span<char> target;
};

/// Reads one line as the given fields, left to right, and moves to the next
/// line. Columns the line does not supply read as blanks; characters are
/// stored as they stand (tabs and control characters included). Fails with
/// end of file when there is no line, also for an empty list of fields.
/// An observer, if given, is told of the columns each field took.
void read_text_line(TextInput& input, std::span<const TextField> fields,
                    InputObserver* observer = nullptr);

}  // namespace tov
