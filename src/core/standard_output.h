// Output on standard output that is checked to the end: a full disk or a
// closed pipe is a failure with a message, never a silent success.
#pragma once

#include <cstdio>
#include <string_view>

namespace tov {

/// Writes `text` to `out` and closes it. When the text did not reach its
/// file in full, writes "PROGRAM: standard output: write error: REASON" to
/// `err` and returns false. Closing a stream that nothing was written to is
/// no failure, also when its descriptor was closed.
bool write_standard_output(std::string_view text, std::FILE* out, std::FILE* err,
                           std::string_view program);

}  // namespace tov
