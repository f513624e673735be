/*
 * Carries the language server over a pair of file descriptors. The loop in serve takes one frame
 * from the reader, hands its body to the server, and writes each resulting message in a frame of
 * its own before it reads on. The reader keeps bytes beyond the current frame in its buffer, so
 * one read may supply several frames. A broken frame or a failed write ends the loop, since the
 * start of the next frame would no longer be known or the client no longer reached.
 */
#include "lsp/stdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include "lsp/server.h"

namespace tov::lsp {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again. An interrupted call is
  // repeated; a result of 0 counts as failure, which keeps the loop from spinning.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bounds how much is buffered while a header line has no end yet; it is not a limit on the whole
// header.
constexpr std::size_t kMaxHeader = 64 * 1024;

}  // namespace

bool FrameReader::fill() {
  // Drops the used bytes only when they make up at least half of the buffer, so that moving the
  // rest stays cheap over many small frames.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

bool FrameReader::more_waiting() {
  // Buffered bytes count even if they are only part of a frame. The poll has a timeout of 0 and
  // never blocks.
  if (start_ < buffer_.size()) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

FrameReader::Status FrameReader::next(std::string& body, std::string& error) {
  std::optional<std::size_t> length;
  // The header: lines "Name: value" ended by CR LF, then an empty line.
  for (;;) {
    std::size_t end = buffer_.find('\n', start_);
    while (end == std::string::npos) {
      if (buffer_.size() - start_ > kMaxHeader) {
        error = "a header line of more than 64 KiB";
        return Status::Broken;
      }
      // fill() may move the unread bytes to the buffer's start.
      const std::size_t searched = buffer_.size() - start_;
      if (!fill()) {
        if (start_ == buffer_.size() && !length) return Status::End;
        error = "the input ended inside a header";
        return Status::Broken;
      }
      // Continues behind the bytes already searched: with start_ 100 and 130 bytes held, 30 were
      // searched, and if fill() moved them the search resumes at 30.
      end = buffer_.find('\n', start_ + searched);
    }
    std::string_view line(buffer_.data() + start_, end - start_);
    start_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
      error = "a header line without a colon";
      return Status::Broken;
    }
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
      value.remove_suffix(1);
    if (!iequals(name, "Content-Length")) continue;  // Content-Type and others
    std::size_t n = 0;
    // Twelve digits stay below 10^12, so the sum below cannot wrap a 64-bit size before it is
    // compared with kMaxBody.
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
      error = "a Content-Length that is not a number";
      return Status::Broken;
    }
    for (const char c : value)
      n = n * 10 + static_cast<std::size_t>(c - '0');
    if (n > kMaxBody) {
      error = "a Content-Length above 1 GiB";
      return Status::Broken;
    }
    length = n;
  }
  if (!length) {
    error = "a header without Content-Length";
    return Status::Broken;
  }
  while (buffer_.size() - start_ < *length) {
    if (!fill()) {
      error = "the input ended inside a message body (" + std::to_string(buffer_.size() - start_) +
              " of " + std::to_string(*length) + " bytes)";
      return Status::Broken;
    }
  }
  body.assign(buffer_, start_, *length);
  start_ += *length;
  return Status::Message;
}

// The length counts bytes, not characters, as next() expects on the other side.
std::string frame(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

int serve(int in_fd, int out_fd, std::FILE* err) {
  // A client that goes away must end the server with an error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  Server server;
  FrameReader reader(in_fd);
  std::string body;
  std::string error;
  for (;;) {
    const FrameReader::Status status = reader.next(body, error);
    if (status == FrameReader::Status::End) return 1;  // no exit notification
    if (status == FrameReader::Status::Broken) {
      std::fprintf(err, "tovconv: --lsp: %s; the server stops\n", error.c_str());
      return 1;
    }
    for (const std::string& message : server.handle(body, reader.more_waiting())) {
      if (!write_all(out_fd, frame(message))) {
        std::fprintf(err, "tovconv: --lsp: standard output cannot be written: %s\n",
                     std::strerror(errno));
        return 1;
      }
    }
    // Tested after the messages are written, so nothing the last call caused is lost.
    if (server.exit_requested()) return server.exit_status();
  }
}

}  // namespace tov::lsp
