// The run of tovconv: replace TOV.INT, open TOV.SQN, convert, close both.
#pragma once

#include <cstdio>

#include "../sections/in_memory.h"

namespace tov {

/// One whole run in the current directory, as the program does it.
RunResult run_in_current_directory();

/// The program's entry: a run, the report to `err`, the exit status returned.
int tovconv_main(std::FILE* err);

}  // namespace tov
