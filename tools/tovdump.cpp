/*
 * Runs the command line through run_tovdump and emits the outcome, reporting exhausted memory
 * separately.
 */
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include <tovconv/tovconv.h>

int main(int argc, char** argv) {
  if (!tov::prepare_process("tovdump: out of memory\n", 2)) return 2;
  try {
    // With argc at 0 there is no program name to skip, and the list stays empty.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tov::dump::Outcome outcome = tov::dump::run_tovdump(args);
    return tov::dump::emit(outcome, stdout, stderr);
  } catch (const std::bad_alloc&) {
    return tov::report_out_of_memory();
  }
}
