// The programs as processes: closed standard descriptors, exhausted memory,
// runs at the same time in one folder, and a TOV.INT taken away mid-run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "sections/in_memory.h"
#include "support.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVCONV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVCONV_TEST_SANITIZED 1
#endif
#endif

namespace tov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct Launch {
  explicit Launch(std::vector<std::string> program_and_arguments)
      : argv(std::move(program_and_arguments)) {}

  std::vector<std::string> argv;        // the program, then its arguments
  std::optional<rlim_t> address_space;  // RLIMIT_AS of the child, in bytes
  std::optional<rlim_t> descriptors;    // RLIMIT_NOFILE of the child
  std::vector<int> closed;              // standard descriptors closed at start
  std::string out = "/dev/null";        // where standard output goes
  std::string err = "/dev/null";        // where standard error goes
};

// Starts a program in `dir` and returns its process id.
pid_t start(const fs::path& dir, const Launch& launch) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(dir.c_str()) != 0) ::_exit(126);
  if (std::freopen("/dev/null", "r", stdin) == nullptr ||
      std::freopen(launch.out.c_str(), "w", stdout) == nullptr ||
      std::freopen(launch.err.c_str(), "w", stderr) == nullptr)
    ::_exit(126);
  for (const int fd : launch.closed)
    ::close(fd);
  if (launch.address_space) {
    const rlimit limit{*launch.address_space, *launch.address_space};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
  }
  if (launch.descriptors) {
    for (int fd = 3; fd < 1024; ++fd)  // nothing of the test's own
      ::close(fd);
    const rlimit limit{*launch.descriptors, *launch.descriptors};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
  }
  std::vector<char*> argv;
  for (const std::string& arg : launch.argv)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The exit status of a started program, or 128 + the signal that ended it.
int finish(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether process `pid` has the file `path` open.
bool has_open(pid_t pid, const fs::path& path) {
  std::error_code error;
  for (const fs::directory_entry& fd :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

std::string complete_output(const std::string& input) {
  std::string file;
  EXPECT_EQ(convert_in_memory(input, file).exit_status, 0);
  return file;
}

// Every address-space limit from below the least at which a program starts
// up to a comfortable one, in small steps: each run either does not start
// (the loader gives up, exit 127), ends in the out-of-memory message, or
// succeeds. Never an abort, and with standard error closed no message text
// in TOV.INT, which would otherwise take descriptor 2.
class MemoryLimits : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TOVCONV_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer runtimes reserve far more address space than any limit here";
#endif
  }
  static std::vector<rlim_t> limits() {
    std::vector<rlim_t> out;
    for (rlim_t limit = 2u << 20; limit <= 12u << 20; limit += 16u << 10)
      out.push_back(limit);
    out.push_back(64u << 20);
    return out;
  }
};

TEST_F(MemoryLimits, TovconvEndsInTheReportOrSucceeds) {
  const std::string input = testing::sample_input();
  const std::string complete = complete_output(input);
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
  int started = 0;
  int out_of_memory = 0;
  int succeeded = 0;
  for (const rlim_t limit : limits()) {
    for (const bool stderr_closed : {false, true}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + (stderr_closed ? ", 2>&-" : ""));
      fs::remove(dir / "TOV.INT");
      Launch launch({TOVCONV_BINARY});
      launch.address_space = limit;
      launch.err = err.string();
      if (stderr_closed) launch.closed = {2};
      const int status = finish(start(dir.path(), launch));
      const std::string report = testing::read_file(err);
      if (status == 127) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "TOV.INT")));
        continue;
      }
      ++started;
      if (status == 0) {
        ++succeeded;
        EXPECT_EQ(report, "");
        EXPECT_TRUE(testing::read_file(dir / "TOV.INT") == complete);
        continue;
      }
      EXPECT_EQ(status, 1) << report;
      EXPECT_EQ(report, stderr_closed ? "" : std::string(out_of_memory_report()));
      // Whatever was written is records of the run, never message text.
      const std::string file = testing::read_file(dir / "TOV.INT");
      EXPECT_EQ(file, complete.substr(0, file.size()));
      ++out_of_memory;
    }
  }
  fs::remove(err);
  EXPECT_GT(started, 0);
  EXPECT_GT(out_of_memory, 0) << "no limit fell between start-up and a complete run";
  EXPECT_GT(succeeded, 0);
}

TEST_F(MemoryLimits, TovdumpEndsInItsMessageOrSucceeds) {
  TempDir dir;
  testing::write_file(dir / "TOV.INT", complete_output(testing::sample_input()));
  const fs::path out = dir / "listing";
  const fs::path err = dir / "message";
  Launch comfortable({TOVDUMP_BINARY, "TOV.INT"});
  comfortable.out = out.string();
  ASSERT_EQ(finish(start(dir.path(), comfortable)), 0);
  const std::string listing = testing::read_file(out);
  ASSERT_FALSE(listing.empty());
  int out_of_memory = 0;
  int succeeded = 0;
  for (const rlim_t limit : limits()) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Launch launch = comfortable;
    launch.address_space = limit;
    launch.err = err.string();
    const int status = finish(start(dir.path(), launch));
    if (status == 127) continue;
    if (status == 0) {
      ++succeeded;
      EXPECT_TRUE(testing::read_file(out) == listing);
      continue;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(testing::read_file(err), "tovdump: out of memory\n");
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit fell between start-up and a complete run";
  EXPECT_GT(succeeded, 0);
}

// The check and the template report exhausted memory in their own terms
// with exit 2, also with --json, never with the conversion's report and the
// exit status of a model with errors (the model checked here has errors).
TEST_F(MemoryLimits, CheckAndTemplateEndInTheirMessageOrSucceed) {
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  const std::string check_message = "tovconv: the check could not finish: out of memory\n";
  const std::vector<Case> cases{
      {{TOVCONV_BINARY, "--check", "TOV.SQN"}, check_message},
      {{TOVCONV_BINARY, "--check", "--json", "TOV.SQN"}, check_message},
      {{TOVCONV_BINARY, "--template", "6"},
       "tovconv: --template could not finish: out of memory\n"},
  };
  std::string input = testing::sample_input();
  input.replace(input.find("\n2.0\n"), 5, "\n0.0\n");  // MODULE 0: errors
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
  const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1] + " " + c.argv[2]);
    Launch comfortable(c.argv);
    comfortable.out = out.string();
    comfortable.err = err.string();
    const int expected_status = finish(start(dir.path(), comfortable));
    ASSERT_NE(expected_status, 2);
    const std::string expected_out = testing::read_file(out);
    const std::string expected_err = testing::read_file(err);
    int out_of_memory = 0;
    int succeeded = 0;
    const std::vector<rlim_t> all = limits();
    for (std::size_t i = 0; i < all.size(); i += 4) {  // 64 KiB steps: three programs
      const rlim_t limit = all[i];
      SCOPED_TRACE("limit " + std::to_string(limit));
      Launch launch = comfortable;
      launch.address_space = limit;
      const int status = finish(start(dir.path(), launch));
      if (status == 127) continue;
      if (status == expected_status && testing::read_file(err) == expected_err) {
        ++succeeded;
        EXPECT_TRUE(testing::read_file(out) == expected_out);
        continue;
      }
      EXPECT_EQ(status, 2);
      EXPECT_EQ(testing::read_file(err), c.message);
      ++out_of_memory;
    }
    EXPECT_GT(out_of_memory, 0) << "no limit fell between start-up and a complete run";
    EXPECT_GT(succeeded, 0);
  }
  EXPECT_FALSE(fs::exists(dir / "TOV.INT"));
  fs::remove(out);
  fs::remove(err);
}

TEST(Process, RunsAtTheSameTimeInOneFolderTakeTurns) {
  // Long enough (some milliseconds) that two runs started together overlap:
  // lines that begin like a marker, each examined by the search for section 3.
  std::string input = testing::sample_input();
  std::string slow;
  for (int i = 0; i < 300'000; ++i)
    slow += "[x\n";
  input.insert(input.find("[rec=3]"), slow);
  const std::string complete = complete_output(input);
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const pid_t first = start(dir.path(), Launch({TOVCONV_BINARY}));
    const pid_t second = start(dir.path(), Launch({TOVCONV_BINARY}));
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(second), 0);
    ASSERT_TRUE(testing::read_file(dir / "TOV.INT") == complete);
  }
  // The lock is on the folder itself: no other file appeared.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TOV.INT", "TOV.SQN"}));
}

TEST(Process, ARunNeedsTwoDescriptorsBesidesTheStandardOnes) {
#ifdef TOVCONV_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer runtimes take descriptors of their own (a pipe to test memory)";
#endif
  // Five descriptors are 0 to 2, TOV.INT and TOV.SQN: the folder lock, which
  // would take a sixth, is left out then. With four the run cannot open
  // TOV.SQN, as it never could.
#ifdef TOVCONV_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizer runtimes need descriptors of their own (a pipe to probe memory)";
#endif
  const std::string input = testing::sample_input();
  const std::string complete = complete_output(input);
  const struct Case {
    rlim_t descriptors;
    int status;
    const char* report_start;
  } cases[] = {
      {64, 0, ""},
      {6, 0, ""},
      {5, 0, ""},
      {4, 1, "\ntovconv: opening TOV.SQN : run-time error F1004: OPEN(TOV.SQN)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("RLIMIT_NOFILE " + std::to_string(c.descriptors));
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", input);
    testing::write_file(dir / "TOV.INT", "an old TOV.INT");
    const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    Launch launch({TOVCONV_BINARY});
    launch.descriptors = c.descriptors;
    launch.err = err.string();
    EXPECT_EQ(finish(start(dir.path(), launch)), c.status);
    const std::string report = testing::read_file(err);
    fs::remove(err);
    EXPECT_EQ(report.rfind(c.report_start, 0), 0u) << report;
    if (c.status == 0) {
      EXPECT_EQ(report, "");
      EXPECT_TRUE(testing::read_file(dir / "TOV.INT") == complete);
    }
  }
}

TEST(Process, ATOVINTTakenAwayDuringTheRunIsAFailure) {
  // 30 MB of lines that begin like a marker, which the search for section 3
  // examines one by one: a run of a third of a second, with records 1 and 2
  // written before it and the rest after it.
  std::string input = testing::sample_input();
  std::string slow;
  for (int i = 0; i < 10'000'000; ++i)
    slow += "[x\n";
  input.insert(input.find("[rec=3]"), slow);
  slow = {};
  const std::string complete = complete_output(input);
  enum class Taken { Removed, Replaced, FolderRemoved, Truncated, LinkedToItself };
  struct Case {
    Taken taken;
    std::string message;
  } cases[] = {
      {Taken::Removed, "- TOV.INT was removed during the run; the records are lost: "},
      {Taken::Replaced, "- TOV.INT was replaced by another file during the run"},
      {Taken::FolderRemoved, "- TOV.INT was removed during the run; the records are lost: "},
      // Later records grow the file back to its length, with zeros in front.
      {Taken::Truncated,
       "- TOV.INT was changed by another program during the run: record 1 no longer holds what "
       "the run wrote\n"},
      {Taken::LinkedToItself,
       "- TOV.INT was replaced during the run by a symbolic link to the file written; the "
       "records are in that file, but TOV.INT is no longer the file itself\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A try counts when the program was still running after TOV.INT went.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
      TempDir dir;
      testing::write_file(dir / "TOV.SQN", input);
      const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
      Launch launch({TOVCONV_BINARY});
      launch.err = err.string();
      const pid_t pid = start(dir.path(), launch);
      // Both files open and records 1 and 2 written.
      const fs::path real_dir = fs::canonical(dir.path());
      int status = 0;
      bool ended = false;
      std::error_code error;
      while (!has_open(pid, real_dir / "TOV.INT") || !has_open(pid, real_dir / "TOV.SQN") ||
             fs::file_size(dir / "TOV.INT", error) != 600) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (ended) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (ended) {
        fs::remove(err);
        continue;
      }
      switch (c.taken) {
        case Taken::Removed:
          fs::remove(dir / "TOV.INT");
          break;
        case Taken::Replaced:
          fs::remove(dir / "TOV.INT");
          testing::write_file(dir / "TOV.INT", "another file");
          break;
        case Taken::FolderRemoved:
          fs::remove_all(dir.path());
          break;
        case Taken::Truncated:
          fs::resize_file(dir / "TOV.INT", 0);  // as ": > TOV.INT" does
          break;
        case Taken::LinkedToItself:
          fs::rename(dir / "TOV.INT", dir / "written");
          fs::create_symlink("written", dir / "TOV.INT");
          break;
      }
      if (::waitpid(pid, &status, WNOHANG) != 0) {
        fs::remove(err);
        continue;
      }
      shown = true;
      EXPECT_EQ(finish(pid), 1);
      const std::string report = testing::read_file(err);
      fs::remove(err);
      EXPECT_EQ(report.rfind(
                    "\ntovconv: closing the files : run-time error F1009: INQUIRE(TOV.INT)\n", 0),
                0u)
          << report;
      EXPECT_NE(report.find(c.message), std::string::npos) << report;
      if (c.taken == Taken::Replaced) {
        EXPECT_EQ(testing::read_file(dir / "TOV.INT"), "another file");
      }
      if (c.taken == Taken::LinkedToItself) {
        EXPECT_TRUE(testing::read_file(dir / "written") == complete);
      }
    }
    EXPECT_TRUE(shown) << "every run ended before TOV.INT was taken away";
  }
}

}  // namespace
}  // namespace tov
