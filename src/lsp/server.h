// The language server of TOV.SQN: the check's diagnostics, the provenance of
// every value and the section outline, for any editor that speaks the
// Language Server Protocol. The handler is a function from one message to
// the messages it causes; reading and writing frames is left to the caller
// (see stdio.h), so tests and fuzzers drive it in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tov::lsp {

class Server {
 public:
  Server();
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Handles one message (the JSON text of one frame) and returns the
  /// messages it causes, in order: the response to a request, and the
  /// diagnostics of documents it changed. With `more_waiting` (the caller
  /// already holds further messages) diagnostics are held back and go out
  /// with the answer to the first message that comes alone, so that a burst
  /// of changes is checked once.
  std::vector<std::string> handle(std::string_view message, bool more_waiting = false);

  /// True once an exit notification came; the process should then end with
  /// `exit_status()`: 0 after a shutdown request, 1 without one.
  bool exit_requested() const;
  int exit_status() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tov::lsp
