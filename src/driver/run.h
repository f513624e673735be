// The run of tovconv: replace TOV.INT, open TOV.SQN, convert, close both.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tov {

/// The outcome of a run: the exit status and, after a failure, the report.
struct RunResult {
  int exit_status = 0;
  std::string report;  // empty after a complete run
};

/// One whole run in the current directory, as the program does it.
RunResult run_in_current_directory();

/// One whole conversion in memory: `input` is the text of TOV.SQN and
/// `output` receives the bytes TOV.INT would hold (also after a failure).
RunResult convert_in_memory(std::string_view input, std::string& output);

/// The program's entry: a run, the report to `err`, the exit status returned.
int tovconv_main(std::FILE* err);

}  // namespace tov
