#include <cstdio>
#include <string_view>
#include <vector>

#include "dump/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tov::dump::Outcome outcome = tov::dump::run_tovdump(args);
  return tov::dump::emit(outcome, stdout, stderr);
}
