#include <csignal>
#include <cstdio>

#include "driver/run.h"

int main() {
  // A file-size limit should end in a write failure report, not a core dump.
  std::signal(SIGXFSZ, SIG_IGN);
  return tov::tovconv_main(stderr);
}
