/*
 * Readies the process for a run and reports running out of memory without allocating.
 * prepare_process stores the text and status that report_out_of_memory uses later, also when a
 * std::bad_alloc ends in the terminate handler.
 */
#include "driver/process.h"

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

[[noreturn]] void on_terminate() {
  if (const std::exception_ptr escaped = std::current_exception()) {
    // Throwing it again is how its type is learned; anything but std::bad_alloc goes on to the
    // earlier handler.
    try {
      std::rethrow_exception(escaped);
    } catch (const std::bad_alloc&) {
      ::_exit(report_out_of_memory());
    } catch (...) {
    }
  }
  if (previous_terminate_ != nullptr) previous_terminate_();
  std::abort();
}

}  // namespace

// The text is kept as a view, so it must last as long as the process.
bool prepare_process(std::string_view out_of_memory_text, int out_of_memory_status) {
  out_of_memory_text_ = out_of_memory_text;
  out_of_memory_status_ = out_of_memory_status;
  previous_terminate_ = std::set_terminate(on_terminate);
  // Descriptors are checked from 0 up, so /dev/null lands on the lowest
  // closed one each time.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    if (null != fd) {
      const bool moved = ::dup2(null, fd) == fd;
      ::close(null);
      if (!moved) return false;
    }
  }
  return true;
}

int report_out_of_memory() noexcept {
  const char* data = out_of_memory_text_.data();
  std::size_t left = out_of_memory_text_.size();
  // A write may take only part of the text, so the loop goes on with the rest.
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
