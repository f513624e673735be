// The fuzz targets check results, not just survival: a broken invariant
// names itself on standard error and aborts, which libFuzzer records.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tov::fuzzing {

[[noreturn]] inline void violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

}  // namespace tov::fuzzing

#define CHECK(condition)                                    \
  do {                                                      \
    if (!(condition)) ::tov::fuzzing::violated(#condition); \
  } while (0)
