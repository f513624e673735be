/*
 * Sets up the process, then parses the arguments and runs what they ask for. The out-of-memory
 * report is chosen before the argument vector allocates, and a wrong command line ends the run
 * before any folder is entered.
 */
#include <csignal>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include <tovconv/tovconv.h>

#include "driver/command_line.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  if (!tov::prepare_process(tov::out_of_memory_report(), 1)) return 1;
  tov::set_out_of_memory_report_for(argc, argv);
  try {
    // With argc 0 the range is empty.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tov::CommandLine line = tov::parse_command_line(args);
    if (line.command == tov::Command::Usage) return tov::run_command(line, stdout, stderr);
    if (!tov::enter_folders(line, stderr)) return 2;
    if (line.command != tov::Command::Convert) return tov::run_command(line, stdout, stderr);
    // A file-size limit should end in a write failure report, not a core dump.
    std::signal(SIGXFSZ, SIG_IGN);
    return tov::tovconv_main(stderr);
  } catch (const std::bad_alloc&) {
    return tov::report_out_of_memory();
  }
}
