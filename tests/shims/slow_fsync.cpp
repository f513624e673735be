// Preloaded (LD_PRELOAD) into a program under test: fsync waits up to ten
// seconds before it does its work, so that a test can signal the program
// while a temporary file is being made. Nothing else changes.
#include <dlfcn.h>
#include <time.h>

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  const struct timespec pause { 0, 10'000'000 };
  for (int i = 0; i < 1000; ++i)
    ::nanosleep(&pause, nullptr);
  return real(fd);
}
