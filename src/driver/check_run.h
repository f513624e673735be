// tovconv --check [OPTION]... [FILE]...: the model check on the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tov {

enum class CheckFormat : std::uint8_t {
  Text,   ///< diagnostics with source lines and carets on standard error
  Gcc,    ///< one line per diagnostic on standard error, as compilers print
  Json,   ///< one JSON object per file on standard output
  Sarif,  ///< one SARIF 2.1.0 log on standard output
};

enum class FixMode : std::uint8_t {
  Check,  ///< write nothing
  Fix,    ///< apply the certain fixes to each FILE, then check it again
  Diff,   ///< print the fixes as a unified diff on standard output instead;
          ///< the diagnostics and the status are those of the file as it is
};

struct CheckOptions {
  CheckFormat format = CheckFormat::Text;
  FixMode fix = FixMode::Check;
  std::vector<std::string> ignored;  ///< warning codes or rule names
  std::vector<std::string> files;    ///< TOV.SQN when none is named
};

/// Checks every file and prints the diagnostics in the chosen form, then a
/// summary line per file (the text form). Returns the worst status of all
/// files: 0 without errors, 1 with errors, 2 when a file cannot be read or
/// fixed, or the result cannot be written in full. `out` is closed.
int run_check(const CheckOptions& options, std::FILE* out, std::FILE* err);

}  // namespace tov
