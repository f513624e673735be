// tovconv --check [--json] [FILE]: the model check on the command line.
#pragma once

#include <cstdio>
#include <string_view>

namespace tov {

/// Checks `file` and prints the diagnostics to `err` (or, with `json`, one
/// JSON object to `out`, which it then closes). Returns 0 without errors, 1
/// with errors, and 2 when the file cannot be read or the result cannot be
/// written in full. Writes no file.
int run_check(std::string_view file, bool json, std::FILE* out, std::FILE* err);

}  // namespace tov
