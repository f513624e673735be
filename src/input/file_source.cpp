/*
 * Serves bytes at given offsets from two kinds of regular file: the fixed TOV.SQN, created empty
 * when absent, and a file opened by path, which is never created. Both constructors open without
 * blocking, check the type of what they opened, then turn blocking back on for the reads. Both
 * read_at methods share one pread loop, so no file position carries over from one call to the
 * next.
 */
#include "input/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/failure.h"

namespace tov {
namespace {

constexpr const char* kInputName = "TOV.SQN";

[[noreturn]] void fail_open(const std::string& what) {
  throw Failure(Error::InputOpen, what);
}

std::string describe(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::size_t read_from(int fd, const std::string& name, std::uint64_t offset,
                      std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    // Zero means the end of the file, and a count can be smaller than the buffer, so the caller
    // must go by the returned size.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    throw Failure(Error::InputRead, name + " could not be read at byte " + std::to_string(offset) +
                                        ": " + std::strerror(errno));
  }
}

}  // namespace

InputFile::InputFile() {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  fd_ = ::open(kInputName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT) {
    // A dangling symbolic link also gives ENOENT above. O_EXCL makes this second open fail on it
    // instead of creating the link's target, and likewise if another process has created the name
    // in between; errno is then this call's.
    fd_ = ::open(kInputName, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
  }
  if (fd_ < 0) fail_open(std::string("TOV.SQN could not be opened: ") + std::strerror(errno));
  struct stat st {};
  // Examines the open descriptor, not the path, so the file checked is the one that is read.
  if (::fstat(fd_, &st) != 0)
    fail_open(std::string("TOV.SQN could not be examined: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail_open("TOV.SQN is " + describe(st.st_mode) + ", not a text file");
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read_at(std::uint64_t offset, std::span<char> buffer) {
  return read_from(fd_, "TOV.SQN", offset, buffer);
}

// The name of a file given by the user, in its messages, is shown as
// tovdump shows file names: terminal-safe.
ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : shown_name_(escaped(path, Escape::TerminalText)) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail_open(shown_name_ + " could not be opened: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0)
    fail_open(shown_name_ + " could not be examined: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    fail_open(shown_name_ + " is " + describe(st.st_mode) + ", not a text file");
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t ReadOnlyFile::read_at(std::uint64_t offset, std::span<char> buffer) {
  return read_from(fd_, shown_name_, offset, buffer);
}

void InputFile::close() {
  const int fd = fd_;
  // Cleared before closing, so the destructor does not close the same number again, even when the
  // failure below is thrown.
  fd_ = -1;
  if (::close(fd) != 0)
    throw Failure(Error::InputClose,
                  std::string("closing TOV.SQN failed: ") + std::strerror(errno));
}

}  // namespace tov
