#include "core/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

namespace tov {
namespace {

std::string_view out_of_memory_text_ = "out of memory\n";
int out_of_memory_status_ = 1;
std::terminate_handler previous_terminate_ = nullptr;

// Operator new calls this when the system refuses memory: the report is
// written and the process ends there, as throwing std::bad_alloc would need
// memory for the exception object.
void on_allocation_failure() {
  ::_exit(report_out_of_memory());
}

// Neither program ends in std::terminate by design: it gets there when an
// exception object could not be allocated (no exception is active then) or
// when a std::bad_alloc escapes a noexcept function.
[[noreturn]] void on_terminate() {
  const std::exception_ptr escaped = std::current_exception();
  if (!escaped) ::_exit(report_out_of_memory());
  try {
    std::rethrow_exception(escaped);
  } catch (const std::bad_alloc&) {
    ::_exit(report_out_of_memory());
  } catch (...) {
  }
  if (previous_terminate_ != nullptr) previous_terminate_();
  std::abort();
}

}  // namespace

bool prepare_process(std::string_view out_of_memory_text, int out_of_memory_status) {
  set_out_of_memory_report(out_of_memory_text, out_of_memory_status);
  previous_terminate_ = std::set_terminate(on_terminate);
  std::set_new_handler(on_allocation_failure);
  // Descriptors are checked from 0 up, so /dev/null lands on the lowest
  // closed one each time. Read-only: a write to a closed standard output
  // still fails (EBADF) as it did, and is reported as a failure.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) return false;
    if (null != fd) {
      const bool moved = ::dup2(null, fd) == fd;
      ::close(null);
      if (!moved) return false;
    }
  }
  return true;
}

void set_out_of_memory_report(std::string_view text, int status) noexcept {
  out_of_memory_text_ = text;
  out_of_memory_status_ = status;
}

int report_out_of_memory() noexcept {
  const char* data = out_of_memory_text_.data();
  std::size_t left = out_of_memory_text_.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return out_of_memory_status_;
}

}  // namespace tov
