// Helpers shared by the tests: temporary directories, running the built
// program in one, and reading little-endian values out of record bytes.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <set>
#include <thread>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/text_input.h"

namespace tov::testing {

/// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovconv-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct ProcessResult {
  int exit_status = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

/// Runs `program` with `args` in `dir`, standard input closed, and collects
/// both output streams.
inline ProcessResult run_program(const std::filesystem::path& dir, const std::string& program,
                                 const std::vector<std::string>& args = {}) {
  const std::filesystem::path out_path = dir.parent_path() / (dir.filename().string() + ".out");
  const std::filesystem::path err_path = dir.parent_path() / (dir.filename().string() + ".err");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    std::FILE* out = std::freopen(out_path.c_str(), "w", stdout);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    if (in == nullptr || out == nullptr || err == nullptr) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

/// Runs the built tovconv in `dir`.
inline ProcessResult run_tovconv(const std::filesystem::path& dir,
                                 const std::vector<std::string>& args = {}) {
  return run_program(dir, TOVCONV_BINARY, args);
}

inline float f32_at(std::string_view bytes, std::size_t offset) {
  float value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

inline std::int16_t i16_at(std::string_view bytes, std::size_t offset) {
  std::int16_t value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

inline std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

/// The 300 bytes of record `number` (from 1) of a record file's contents.
inline std::string_view record(std::string_view file, int number) {
  return file.substr(static_cast<std::size_t>(number - 1) * 300, 300);
}

/// Limits and interference for `run_limited`.
struct RunOptions {
  std::optional<rlim_t> file_size_limit;                ///< RLIMIT_FSIZE of the child, in bytes
  std::optional<std::chrono::microseconds> kill_after;  ///< SIGKILL the child this long after start
  std::chrono::seconds timeout{60};                     ///< SIGKILL the child after this, as a hang
  std::vector<std::string> args = {};                   ///< arguments after the program name
  std::string stdout_path = {};  ///< standard output to this file (such as /dev/full), not the pipe
};

struct LimitedResult : ProcessResult {
  long peak_rss_kb = 0;    ///< the program's peak resident set size (0 if not sampled)
  double seconds = 0.0;    ///< wall time from start to end
  bool timed_out = false;  ///< killed because it ran past `timeout`
};

/// Runs `program` in `dir` like `run_program`, with the options applied.
/// Both output streams go through pipes, which no file-size limit affects.
inline LimitedResult run_limited(const std::filesystem::path& dir, const std::string& program,
                                 const RunOptions& options) {
  using Clock = std::chrono::steady_clock;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();
  // vfork, so that a test holding a large input is not copied for every
  // run; the child only makes system calls until it execs.
  const char* dir_name = dir.c_str();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : options.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  struct rlimit limit {};
  if (options.file_size_limit) limit = {*options.file_size_limit, *options.file_size_limit};
  const bool set_limit = options.file_size_limit.has_value();
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::vfork();
  if (pid == 0) {
    if (set_limit && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    if (::chdir(dir_name) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = options.stdout_path.empty()
                        ? out_pipe[1]
                        : ::open(options.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err_pipe[1], 2) < 0)
      ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  LimitedResult result;
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
      into.append(buffer, static_cast<std::size_t>(n));
  };
  int status = 0;
  bool killed = false;
  // The peak memory is sampled from /proc while the program runs: the
  // rusage of a child started by vfork (or fork) also counts the memory this
  // process had, which may be far more than the program's own.
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  auto sample_peak = [&] {
    std::ifstream in(status_path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) {
        result.peak_rss_kb = std::max(result.peak_rss_kb, std::atol(line.c_str() + 6));
        break;
      }
    }
  };
  for (;;) {
    drain(out_pipe[0], result.out);
    drain(err_pipe[0], result.err);
    sample_peak();
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const Clock::duration elapsed = Clock::now() - start;
    if (!killed && options.kill_after && elapsed >= *options.kill_after) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (!killed && elapsed >= options.timeout) {
      ::kill(pid, SIGKILL);
      killed = true;
      result.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  drain(out_pipe[0], result.out);
  drain(err_pipe[0], result.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

/// Runs the built tovconv in `dir` with the options applied.
inline LimitedResult run_tovconv_limited(const std::filesystem::path& dir,
                                         const RunOptions& options) {
  return run_limited(dir, TOVCONV_BINARY, options);
}

/// Whether the file at `path` holds exactly `expected`, compared in pieces
/// so that a large file is never held twice.
inline bool file_equals(const std::filesystem::path& path, std::string_view expected) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> chunk(1 << 20);
  std::size_t at = 0;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    if (at + n > expected.size() || expected.compare(at, n, std::string_view(chunk.data(), n)) != 0)
      return false;
    at += n;
  }
  return at == expected.size();
}

/// The shipped sample input.
inline std::string sample_input() {
  return read_file(std::string(TOVCONV_SOURCE_DIR) + "/examples/TOV.SQN");
}

/// The names of the entries of a folder.
inline std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

/// The number (from 1) of the first line of `text` that starts with
/// `start`, as reports count lines; -1 when there is none.
inline int text_line(std::string_view text, std::string_view start) {
  int line = 1;
  for (std::size_t pos = 0; pos < text.size(); pos = text.find('\n', pos) + 1, ++line) {
    if (text.compare(pos, start.size(), start) == 0) return line;
    if (text.find('\n', pos) == std::string_view::npos) break;
  }
  return -1;
}

// Serves the text up to `fail_at` and refuses every read from there on.
class FailingSource final : public ByteSource {
 public:
  FailingSource(std::string_view data, std::uint64_t fail_at) : data_(data), fail_at_(fail_at) {}
  std::size_t read_at(std::uint64_t offset, std::span<char> buffer) override {
    if (offset >= fail_at_) throw Failure(Error::InputRead, "TOV.SQN could not be read: I/O error");
    const std::uint64_t end = std::min<std::uint64_t>(fail_at_, data_.size());
    const std::size_t n = offset >= end ? 0 : std::min<std::uint64_t>(buffer.size(), end - offset);
    std::copy_n(data_.data() + offset, n, buffer.data());
    return n;
  }

 private:
  std::string_view data_;
  std::uint64_t fail_at_;
};

}  // namespace tov::testing
