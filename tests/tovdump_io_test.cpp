// tovdump as a program among files: output it cannot write, inputs that are
// not regular files, and the targets --svg may be given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <filesystem>
#include <set>

#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs the sample input through the converter in memory and returns the record bytes. The status
// is checked with EXPECT because ASSERT returns without a value and cannot stand in a function
// that returns a string; after a failed conversion the caller goes on with whatever records holds.
std::string sample_records() {
  std::string records;
  const RunResult result = convert_in_memory(testing::sample_input(), records);
  EXPECT_EQ(result.exit_status, 0) << result.report;
  return records;
}

// Puts args and the ten-second limit into its own copy of options, so both replace whatever the
// caller set there; other settings, such as stdout_path or file_size_limit, pass through.
testing::LimitedResult run(const fs::path& dir, const std::string& program,
                           std::vector<std::string> args, testing::RunOptions options = {}) {
  options.args = std::move(args);
  options.timeout = std::chrono::seconds(10);
  return testing::run_limited(dir, program, options);
}

TEST(TovdumpFiles, OutputThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  const std::string records = sample_records();
  testing::write_file(dir / "TOV.INT", records);
  std::string other = records;
  // Record r starts at byte (r - 1) * 300, so this is the first byte of record 6. One flipped bit
  // makes the files differ and gives --diff a line to write; for equal files it prints nothing,
  // and no write could fail.
  other[5 * 300] ^= 1;  // a value of record 6
  testing::write_file(dir / "other.int", other);
  testing::write_file(dir / "TOV.SQN", testing::sample_input());
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      // The listing is larger than the stdio buffer (checked below), so
      // fwrite itself fails, not only the flush at the end.
      {TOVDUMP_BINARY, {}, 2},
      {TOVDUMP_BINARY, {"--json"}, 2},
      {TOVDUMP_BINARY, {"--diff", "TOV.INT", "other.int"}, 2},
      {TOVDUMP_BINARY, {"--svg", "-"}, 2},
      {TOVDUMP_BINARY, {"--help"}, 2},
      {TOVDUMP_BINARY, {"--version"}, 2},
      {TOVDUMP_BINARY, {"--sqn"}, 2},
      {TOVDUMP_BINARY, {"--partial"}, 2},
      {TOVCONV_BINARY, {"--help"}, 1},
      {TOVCONV_BINARY, {"--version"}, 1},
      {TOVCONV_BINARY, {"--template", "6"}, 1},
      {TOVCONV_BINARY, {"--check", "--json"}, 2},
  };
  struct stat full {};
  // The C library usually takes a stream's buffer size from st_blksize. Should the listing ever
  // shrink below that size, the test stops here instead of exercising only the last flush.
  ASSERT_EQ(::stat("/dev/full", &full), 0);
  ASSERT_GT(testing::run_program(dir.path(), TOVDUMP_BINARY).out.size(),
            static_cast<std::size_t>(full.st_blksize));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args[0]));
    testing::RunOptions options;
    // Each write to /dev/full fails with ENOSPC, whose text is looked for below.
    options.stdout_path = "/dev/full";
    const testing::LimitedResult result = run(dir.path(), c.program, c.args, options);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_NE(result.err.find("standard output: write error: No space left on device"),
              std::string::npos)
        << result.err;
  }
}

TEST(TovdumpFiles, AFifoIsRefusedAtOnce) {
  TempDir dir;
  testing::write_file(dir / "TOV.INT", sample_records());
  // No process opens the writing end, so a plain blocking open for reading would wait until the
  // limit set by run() ends it; timed_out tells that case from a refusal.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"fifo"}, {"--json", "fifo"}, {"--diff", "TOV.INT", "fifo"}, {"--svg", "-", "fifo"}}) {
    SCOPED_TRACE(args.back());
    const testing::LimitedResult result = run(dir.path(), TOVDUMP_BINARY, args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.err, "tovdump: fifo: not a regular file\n");
  }
}

// What --svg OUT does for each kind of OUT: the old contents stay unless the
// whole picture replaces them, nothing is written through a link, and no
// temporary file is left behind.
// 125 times "e" with an acute accent (C3 A9), then ".svg".
const std::string kTwoByteName = [] {
  // 125 letters of two bytes and the 4 bytes of the suffix make 254 bytes. Cutting the name at an
  // arbitrary byte could leave half a letter.
  std::string name;
  for (int i = 0; i < 125; ++i)
    name += "\xC3\xA9";
  return name + ".svg";
}();

TEST(TovdumpFiles, SvgReplacesOnlyARegularFileAndOnlyWhenComplete) {
  const std::string records = sample_records();
  struct Case {
    std::string what;
    std::string out;
    void (*prepare)(const fs::path& dir);
    std::optional<rlim_t> size_limit;
    int status;
    const char* message;  // on standard error; empty: none
  };
  const auto old_svg = [](const fs::path& dir) { testing::write_file(dir / "old.svg", "old"); };
  const Case cases[] = {
      {"the input itself",
       "TOV.INT",
       [](const fs::path&) {},
       {},
       2,
       "tovdump: TOV.INT: is the input file; not overwritten\n"},
      {"a hard link to the input",
       "hard.svg",
       [](const fs::path& dir) { fs::create_hard_link(dir / "TOV.INT", dir / "hard.svg"); },
       {},
       2,
       "tovdump: hard.svg: is the input file; not overwritten\n"},
      {"a link to a file",
       "link.svg",
       [](const fs::path& dir) {
         testing::write_file(dir / "target", "target");
         // A relative target is resolved from the folder of the link, so this points at the file
         // written just before.
         fs::create_symlink("target", dir / "link.svg");
       },
       {},
       2,
       "tovdump: link.svg: is a symbolic link; not written through it, nor replaced\n"},
      {"a dangling link",
       "dangling.svg",
       [](const fs::path& dir) { fs::create_symlink("nowhere", dir / "dangling.svg"); },
       {},
       2,
       "tovdump: dangling.svg: is a symbolic link"},
      {"a FIFO",
       "fifo.svg",
       [](const fs::path& dir) { ::mkfifo((dir / "fifo.svg").c_str(), 0600); },
       {},
       2,
       "tovdump: fifo.svg: not a regular file\n"},
      {"a directory",
       "folder",
       [](const fs::path& dir) { fs::create_directory(dir / "folder"); },
       {},
       2,
       "tovdump: folder: is a directory\n"},
      {"a missing folder",
       "missing/out.svg",
       [](const fs::path&) {},
       {},
       2,
       "tovdump: missing/out.svg: cannot create a temporary file beside it"},
      {"a full disk", "old.svg", old_svg, 2000, 2,
       "tovdump: old.svg: cannot be written: File too large; the old file is kept\n"},
      {"an old picture", "old.svg", old_svg, {}, 0, ""},
      {"a new file", "new.svg", [](const fs::path&) {}, {}, 0, ""},
      // Names that leave no room for ".NAME.XXXXXX" in 255 bytes.
      {"a name of 248 bytes", std::string(244, 'n') + ".svg", [](const fs::path&) {}, {}, 0, ""},
      {"a name of 255 bytes", std::string(251, 'n') + ".svg", [](const fs::path&) {}, {}, 0, ""},
      {"a name of 254 bytes of two-byte letters", kTwoByteName, [](const fs::path&) {}, {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Comes before prepare, since the hard link case needs TOV.INT to exist.
    testing::write_file(dir / "TOV.INT", records);
    c.prepare(dir.path());
    // Taken after prepare, so that what the case set up counts as already there.
    const std::set<std::string> before = testing::names_in(dir.path());
    struct stat old_out {};
    // lstat looks at the link itself: a dangling link counts as existing, and the inode compared
    // later is that of the link, not of its target.
    const bool existed = ::lstat((dir / c.out).c_str(), &old_out) == 0;
    // Read only from a regular file: opening the FIFO here would block the test itself.
    const std::string old_contents =
        existed && S_ISREG(old_out.st_mode) ? testing::read_file(dir / c.out) : "";

    testing::RunOptions options;
    // A limit of 2000 makes the writing of the picture fail with "File too large", which plays the
    // part of a full disk.
    options.file_size_limit = c.size_limit;
    const testing::LimitedResult result =
        run(dir.path(), TOVDUMP_BINARY, {"--svg", c.out}, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_EQ(result.err.substr(0, std::strlen(c.message)), c.message) << result.err;
    EXPECT_EQ(result.out, "");

    // Success may add only the output's own name. Inserting a name already in the set changes
    // nothing, so a new file and a replaced old.svg go through the same line.
    std::set<std::string> after = before;
    if (c.status == 0) after.insert(c.out);
    EXPECT_EQ(testing::names_in(dir.path()), after);  // no temporary left
    EXPECT_TRUE(testing::file_equals(dir / "TOV.INT", records));
    struct stat now {};
    if (c.status != 0 && existed) {
      ASSERT_EQ(::lstat((dir / c.out).c_str(), &now), 0);
      // An equal inode shows that the object was left in place, which equal contents alone would
      // not: a copy renamed over it would have another inode.
      EXPECT_EQ(now.st_ino, old_out.st_ino);
      EXPECT_EQ(now.st_mode, old_out.st_mode);
      if (S_ISREG(now.st_mode)) {
        EXPECT_EQ(testing::read_file(dir / c.out), old_contents);
      }
    }
    if (c.status == 0) {
      EXPECT_EQ(testing::read_file(dir / c.out).rfind("<?xml", 0), 0u);
      EXPECT_NE(testing::read_file(dir / c.out).find("</svg>\n"), std::string::npos);
    }
    if (fs::exists(dir / "target")) {
      EXPECT_EQ(testing::read_file(dir / "target"), "target");
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

TEST(TovdumpFiles, SvgDashIsStandardOutput) {
  TempDir dir;
  testing::write_file(dir / "TOV.INT", sample_records());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--svg", "-"}, {"TOV.INT", "--svg=-"}}) {
    const testing::LimitedResult result = run(dir.path(), TOVDUMP_BINARY, args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("<?xml", 0), 0u);
    EXPECT_NE(result.out.find("id=\"gear-3-profile\""), std::string::npos);
    // Also shows that no file called "-" was made.
    EXPECT_EQ(testing::names_in(dir.path()), std::set<std::string>{"TOV.INT"});
  }
}

// SIGINT, SIGTERM or SIGHUP while --svg writes its temporary file (held in
// fsync by a preloaded shim) ends the program by that signal, with the
// temporary gone and the old picture as it was.
TEST(TovdumpFiles, SvgLeavesNoTemporaryWhenASignalEndsIt) {
  const std::string records = sample_records();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    testing::write_file(dir / "TOV.INT", records);
    testing::write_file(dir / "old.svg", "old");
    const std::string dir_name = dir.path().string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // On failure the child leaves by _exit, so it neither flushes stdio buffers copied from the
      // test nor runs its exit handlers. Such a status is no death by signal and fails the check
      // on WIFSIGNALED.
      if (::chdir(dir_name.c_str()) != 0) ::_exit(126);
      ::setenv("LD_PRELOAD", TOVCONV_SLOW_FSYNC, 1);
      ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(TOVDUMP_BINARY, TOVDUMP_BINARY, "--svg", "old.svg", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Until the temporary ".old.svg.XXXXXX" is there.
    bool seen = false;
    // A signal sent earlier would test nothing, as there would be no temporary to remove. The wait
    // is bounded: 5000 rounds of at least 1 ms each.
    for (int i = 0; i < 5000 && !seen; ++i) {
      for (const std::string& name : testing::names_in(dir.path()))
        seen = seen || name.rfind(".old.svg.", 0) == 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not an ASSERT: that would return at once and leave the child running and unreaped.
    EXPECT_TRUE(seen) << "no temporary file appeared";
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Catching the signal and exiting with a status is not enough; the parent must see death by
    // that very signal.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(testing::names_in(dir.path()), (std::set<std::string>{"TOV.INT", "old.svg"}));
    EXPECT_EQ(testing::read_file(dir / "old.svg"), "old");
  }
}

}  // namespace
}  // namespace tov
