// A whole conversion without files: for programs that convert in process,
// the tests, the fuzzers and the web module.
#pragma once

#include <string>
#include <string_view>

namespace tov {

/// The outcome of a run: the exit status and, after a failure, the report.
struct RunResult {
  int exit_status = 0;
  std::string report;  // empty after a complete run
};

/// One whole conversion in memory: `input` is the text of TOV.SQN and
/// `output` receives the bytes TOV.INT would hold (also after a failure).
RunResult convert_in_memory(std::string_view input, std::string& output);

}  // namespace tov
