// The language server on standard input and output: messages framed by a
// Content-Length header, as the protocol's base layer has them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace tov::lsp {

/// Reads frames from a file descriptor.
class FrameReader {
 public:
  enum class Status { Message, End, Broken };

  /// A body larger than this is refused as a broken header.
  static constexpr std::size_t kMaxBody = std::size_t{1} << 30;

  explicit FrameReader(int fd) : fd_(fd) {}

  /// The next frame's body into `body`. End: the input ended between
  /// frames. Broken: a header that is not one, or a body cut short; `error`
  /// says which.
  Status next(std::string& body, std::string& error);

  /// Whether more input is already waiting, in the buffer or on the descriptor.
  bool more_waiting();

 private:
  bool fill();
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;
};

/// The frame of one message.
std::string frame(std::string_view body);

/// Serves one client on `in_fd` and `out_fd` until the exit notification
/// or the end of the input; reports a broken frame on `err`. Returns the
/// exit status: 0 after shutdown and exit, 1 otherwise.
int serve(int in_fd, int out_fd, std::FILE* err);

}  // namespace tov::lsp
