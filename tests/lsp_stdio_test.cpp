// tovconv --lsp as a process: the Content-Length frames on standard input
// and output, the exit status, what goes to standard error, and that the
// server writes no file. The protocol itself is tested by the transcripts in
// tests/lsp.
#include <gtest/gtest.h>
#include <poll.h>

#include <nlohmann/json.hpp>

#include "support.h"

namespace tov {
namespace {

using nlohmann::json;

// The length is the byte count of the dumped UTF-8 body, not a count of characters, and the empty
// line after the header is part of the frame.
std::string framed(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A client of tovconv --lsp over two pipes, run in a folder of its own.
class LspProcess {
 public:
  // Standard error goes to a file beside `dir`, not inside it, so that a test can still check that
  // the server left its folder empty. The child opens that path after chdir, so `dir` has to be
  // absolute for parent and child to mean the same file.
  explicit LspProcess(const std::filesystem::path& dir) : err_path_(dir.string() + ".err") {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      // Status 126 means the folder or the error file could not be set up, 127 that the binary
      // could not be started; both reach the test through wait().
      if (::chdir(dir.c_str()) != 0 || std::freopen(err_path_.c_str(), "w", stderr) == nullptr)
        ::_exit(126);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(TOVCONV_BINARY, TOVCONV_BINARY, "--lsp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps one end of each pipe. Its copies of the child's ends are closed by now, or
    // reading would never see the end of the output after the server exits.
    to_server_ = in[1];
    from_server_ = out[0];
  }
  ~LspProcess() {
    // The input is closed first, as its end is what stops a server that got no exit message, for
    // example when an ASSERT left the test early. A pid_ of -1 means that the test has already
    // waited.
    close_input();
    if (pid_ > 0) wait();
    ::close(from_server_);
    std::filesystem::remove(err_path_);
  }

  // A pipe may take only part of the bytes, so the rest is offered again. A failed ASSERT leaves
  // only this function; the calling test goes on.
  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(to_server_, bytes.data(), bytes.size());
      ASSERT_GT(n, 0);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void send(const json& message) { write(framed(message)); }
  void close_input() {
    if (to_server_ >= 0) ::close(to_server_);
    to_server_ = -1;
  }

  // The next message, or null when none comes within 10 s or the output ends.
  json receive() {
    // Frames are cut from output_ before more is read, since one read can bring several messages
    // or part of one. The 10 s apply to each poll, not to the whole call.
    for (;;) {
      const auto header_end = output_.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        const std::string header = output_.substr(0, header_end);
        EXPECT_TRUE(header.starts_with("Content-Length: ")) << header;
        // 16 is the length of "Content-Length: ". The number ends at the first character that is
        // no digit.
        const std::size_t length = std::stoul(header.substr(16));
        // For "Content-Length: 2\r\n\r\n{}" header_end is 17, so the body starts at 21 and the
        // frame is complete at 23 bytes. Later bytes stay for the next call.
        if (output_.size() >= header_end + 4 + length) {
          const std::string body = output_.substr(header_end + 4, length);
          output_.erase(0, header_end + 4 + length);
          return json::parse(body);
        }
      }
      pollfd p{from_server_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return nullptr;
      char chunk[65536];
      const ssize_t n = ::read(from_server_, chunk, sizeof chunk);
      if (n <= 0) return nullptr;
      output_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The exit status, after standard output is read to its end.
  int wait() {
    // Reading comes before waitpid because a server blocked on a full pipe would never exit. It
    // lasts until the server closes its output, so the input must be closed or an exit message
    // sent beforehand.
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(from_server_, chunk, sizeof chunk)) > 0)
      output_.append(chunk, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // Death by a signal is told apart as 128 plus its number, so signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string unread_output() const { return output_; }
  std::string error_output() const { return testing::read_file(err_path_); }

 private:
  std::filesystem::path err_path_;
  pid_t pid_ = -1;
  int to_server_ = -1;
  int from_server_ = -1;
  // Bytes read from the server that receive() has not yet returned as a message.
  std::string output_;
};

json request(int id, std::string_view method, json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}
json notification(std::string_view method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}
json did_open(const std::string& text, int version = 1) {
  return notification("textDocument/didOpen", {{"textDocument",
                                                {{"uri", "file:///m/TOV.SQN"},
                                                 {"languageId", "tovsqn"},
                                                 {"version", version},
                                                 {"text", text}}}});
}
// A change without a range replaces the whole document.
json did_change(const std::string& text, int version) {
  return notification("textDocument/didChange",
                      {{"textDocument", {{"uri", "file:///m/TOV.SQN"}, {"version", version}}},
                       {"contentChanges", json::array({{{"text", text}}})}});
}

std::string model_with_bad_teeth() {
  std::string model = testing::sample_input();
  // 14 is the length of the text searched for. The sample input must contain it, or replace()
  // throws.
  model.replace(model.find("20.0 40.0 30.0"), 14, "20.0 40.0x 30.0");
  return model;
}

TEST(LspStdio, SessionOverFramesWritesNoFile) {
  testing::TempDir dir;
  {
    // The inner scope ends the server before the folder is checked.
    LspProcess server(dir.path());
    server.send(request(1, "initialize", {{"capabilities", json::object()}}));
    const json answer = server.receive();
    ASSERT_TRUE(answer.is_object()) << server.error_output();
    EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], "utf-16");
    server.send(notification("initialized", json::object()));
    server.send(did_open(model_with_bad_teeth()));
    const json published = server.receive();
    ASSERT_TRUE(published.is_object()) << server.error_output();
    ASSERT_EQ(published["method"], "textDocument/publishDiagnostics");
    EXPECT_EQ(published["params"]["diagnostics"][0]["code"], "F2103");
    // Positions count from zero: this is the 14th line, and 5 is the length of "20.0 " before the
    // bad value.
    EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["start"],
              json({{"line", 13}, {"character", 5}}));
    server.send(request(2, "shutdown", nullptr));
    EXPECT_EQ(server.receive(), json({{"jsonrpc", "2.0"}, {"id", 2}, {"result", nullptr}}));
    server.send(notification("exit", nullptr));
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(server.unread_output(), "");
    EXPECT_EQ(server.error_output(), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A burst of changes is checked once it has been read: diagnostics never go
// out for a version older than one already published, and the last version
// is published.
TEST(LspStdio, BurstOfChangesPublishesNoStaleVersion) {
  testing::TempDir dir;
  LspProcess server(dir.path());
  server.send(request(1, "initialize", {{"capabilities", json::object()}}));
  // The answer to initialize is taken here, so that the only id seen in the loop below is that of
  // request 2.
  server.receive();
  std::string burst = framed(did_open(testing::sample_input()));
  for (int version = 2; version <= 40; ++version)
    burst += framed(
        did_change(version % 2 == 0 ? model_with_bad_teeth() : testing::sample_input(), version));
  // The unknown request still gets an answer, which shows that the server went on past the
  // changes.
  burst += framed(request(2, "tovconv/noSuchRequest", nullptr));
  server.write(burst);
  std::int64_t last = 0;
  bool answered = false;
  // The answer and version 40 may come in either order, so both are awaited.
  while (!answered || last < 40) {
    const json message = server.receive();
    ASSERT_TRUE(message.is_object()) << "last version published: " << last;
    if (message.contains("id")) {
      answered = true;
      continue;
    }
    ASSERT_EQ(message["method"], "textDocument/publishDiagnostics");
    const std::int64_t version = message["params"]["version"];
    // Versions may be skipped but not go back: 1, 17, 40 passes, 1, 3, 2 fails.
    EXPECT_GT(version, last);
    last = version;
  }
  EXPECT_EQ(last, 40);
  server.close_input();
  EXPECT_EQ(server.wait(), 1);
}

TEST(LspStdio, EndOfInputWithoutExitIsStatus1) {
  testing::TempDir dir;
  LspProcess server(dir.path());
  server.send(request(1, "initialize", {{"capabilities", json::object()}}));
  server.send(request(2, "shutdown", nullptr));
  server.close_input();
  // Shutdown alone is not enough for status 0; the exit message must follow.
  EXPECT_EQ(server.wait(), 1);
  EXPECT_EQ(server.error_output(), "");
}

TEST(LspStdio, BrokenFrameEndsTheServerWithAMessage) {
  // These 44 bytes are a complete request, yet must get no answer when the header promises 100.
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"Content-Length: ten\r\n\r\n{}", "a Content-Length that is not a number"},
      {"Content-Type: application/json\r\n\r\n{}", "a header without Content-Length"},
      {"garbage\r\n\r\n", "a header line without a colon"},
      {"Content-Length: 99999999999\r\n\r\n", "a Content-Length above 1 GiB"},
      {"Content-Length: 100\r\n\r\n" + body,
       "the input ended inside a message body (44 of 100 bytes)"},
      {"Content-Length: 10\r\n", "the input ended inside a header"},
  };
  // Each case ends its server, so each needs a new one.
  for (const auto& c : cases) {
    testing::TempDir dir;
    LspProcess server(dir.path());
    server.write(c.input);
    // The last two cases are errors only once the input has ended.
    server.close_input();
    EXPECT_EQ(server.wait(), 1) << c.input;
    EXPECT_EQ(server.error_output(), "tovconv: --lsp: " + c.message + "; the server stops\n");
    EXPECT_EQ(server.unread_output(), "") << c.input;
  }
}

// Header names are case-insensitive, other headers are passed over, and a
// server whose client has gone away ends.
TEST(LspStdio, HeadersAsClientsWriteThem) {
  testing::TempDir dir;
  LspProcess server(dir.path());
  const std::string body = request(1, "initialize", {{"capabilities", json::object()}}).dump();
  server.write("content-length: " + std::to_string(body.size()) +
               "\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n" + body);
  EXPECT_EQ(server.receive()["id"], 1);
  server.close_input();
  EXPECT_EQ(server.wait(), 1);
}

}  // namespace
}  // namespace tov
