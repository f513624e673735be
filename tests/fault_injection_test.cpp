// Faults injected into real runs: a full disk, a kill at any moment, odd
// things standing where the two files belong, and an input that cannot be
// read to its end. Whatever happens, the run must say so, and every record it
// wrote before must be exactly the record a complete run writes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/workspace.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The records the sample's run writes, in the order it writes them: the
// pair section 13 is left out by its condition.
const std::vector<int> kSampleWrites{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16};

// Runs the conversion inside the test process to get the reference bytes that the runs of the real
// program are compared with. An exit status other than 0 is reported but does not stop the caller,
// which still receives whatever was written.
std::string complete_sample_output() {
  std::string output;
  EXPECT_EQ(convert_in_memory(testing::sample_input(), output).exit_status, 0);
  return output;
}

// Runs the program once for each of 64 file size limits and works out from kSampleWrites alone
// which record must fail and how long the file must then be.
TEST(DiskFull, EveryLimitEndsInAWriteFailureThatKeepsTheEarlierRecords) {
  const std::string input = testing::sample_input();
  const std::string complete = complete_sample_output();
  // The file holds 16 slots of 300 bytes though only 15 records are written: record r ends at byte
  // r * 300, so the absent 13 still takes up bytes 3600 to 3899.
  ASSERT_EQ(complete.size(), 4800u);
  std::vector<rlim_t> limits;
  for (rlim_t boundary = 0; boundary < complete.size(); boundary += 300) {
    // Tries each record boundary exactly, one byte past it, mid-record and one byte short of the
    // next. The largest limit is 4500 + 299 = 4799, so record 16 at the latest does not fit and no
    // run can succeed.
    for (rlim_t into : {0, 1, 150, 299})
      limits.push_back(boundary + into);
  }
  for (const rlim_t limit : limits) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", input);
    const testing::LimitedResult run =
        testing::run_tovconv_limited(dir.path(), {limit, {}, std::chrono::seconds(60)});

    // The first record that does not fit fails; the file keeps exactly the
    // records before it.
    int failing = 0;
    // With limit 450, record 1 ends at 300 and fits, record 2 would end at 600: failing is 2 and
    // kept 300. With limit 3900, record 12 ends at 3600 and the next one written is 14, ending at
    // 4200: failing is 14 and kept stays 3600, although the limit leaves room for slot 13.
    std::size_t kept = 0;
    for (const int r : kSampleWrites) {
      if (static_cast<rlim_t>(r) * 300 > limit) {
        failing = r;
        break;
      }
      kept = static_cast<std::size_t>(r) * 300;
    }
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find("\ntovconv: section " + std::to_string(failing) +
                           " : run-time error F1006: WRITE(TOV.INT)\n- "),
              std::string::npos)
        << run.err;
    const std::string file = testing::read_file(dir / "TOV.INT");
    EXPECT_EQ(file.size(), kept);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary contents, as
    // EXPECT_EQ would.
    EXPECT_TRUE(file == complete.substr(0, kept));
    EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input));
  }
}

// The sample with `filler` bytes of comment lines before every marker, so
// that a run spends its time between the records.
std::string with_filler(const std::string& sample, std::size_t filler) {
  // Starts with blanks, so the filler can never form the "\n[rec=" that with_filler searches for.
  const std::string line = "  comment line between two sections, never a marker .........\n";
  std::string block;
  block.reserve(filler + line.size());
  while (block.size() < filler)
    block += line;
  std::string text;
  text.reserve(sample.size() + 16 * block.size());
  std::size_t at = 0;
  // Copies up to and including the line feed, then puts the filler between it and the bracket.
  // Moving on to marker + 1 steps past that line feed, so the same marker is not found twice. A
  // marker at the very start of the sample has no line feed before it and gets no filler.
  for (std::size_t marker; (marker = sample.find("\n[rec=", at)) != std::string::npos;) {
    text.append(sample, at, marker + 1 - at);
    text += block;
    at = marker + 1;
  }
  text.append(sample, at);
  return text;
}

// Times one undisturbed run, then repeats it in the same directory with a kill at 16 moments
// spread over that time. TOV.INT is not removed between the runs, so a kill that comes before the
// old file is replaced leaves the previous one, which passes the same checks because it is itself
// a beginning of the complete output.
TEST(Killed, AtAnyMomentTheFileHoldsOnlyCompleteRecordsOfTheRun) {
  const std::string input = with_filler(testing::sample_input(), 12u << 20);  // ~190 MB
  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  const testing::LimitedResult full = testing::run_tovconv_limited(dir.path(), {});
  ASSERT_EQ(full.exit_status, 0) << full.err;
  const std::string complete = testing::read_file(dir / "TOV.INT");
  // The filler must not change the output. This is an ASSERT because every later comparison uses
  // this file as its reference.
  ASSERT_TRUE(complete == complete_sample_output());

  // A fixed seed repeats the same fractions in every execution; the moments themselves still scale
  // with the measured time.
  std::mt19937 random(20240611);
  std::set<std::size_t> sizes_seen;
  const int kills = 16;
  for (int i = 0; i < kills; ++i) {
    // Draws one moment from each sixteenth of the run, which spreads them better than 16 free
    // draws. For a run of 1.6 s, i = 3 and a draw of 0.5 give 1.6 * 3.5 / 16 = 0.35 s.
    const double moment =
        full.seconds * (i + std::uniform_real_distribution<double>(0.0, 1.0)(random)) / kills;
    SCOPED_TRACE("killed after " + std::to_string(moment) + " s");
    const auto after = std::chrono::microseconds(static_cast<long>(moment * 1e6));
    const testing::LimitedResult run =
        testing::run_tovconv_limited(dir.path(), {{}, after, std::chrono::seconds(60)});
    const std::string file = testing::read_file(dir / "TOV.INT");
    // The comparison below would also accept half a record, since that is a beginning of the
    // output too; this check rules it out.
    EXPECT_EQ(file.size() % 300, 0u);
    EXPECT_TRUE(file == complete.substr(0, file.size()));
    // A late kill can miss a run that finishes sooner than the timed one. Such a run has to leave
    // the whole output.
    if (run.exit_status == 0) {
      EXPECT_TRUE(file == complete);
    } else {
      EXPECT_EQ(run.exit_status, 128 + SIGKILL);
    }
    sizes_seen.insert(file.size());
  }
  EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input));
  // The moments spread over the run, so they caught it at several stages.
  EXPECT_GE(sizes_seen.size(), 3u);
  ::testing::Test::RecordProperty("stages_seen", static_cast<int>(sizes_seen.size()));
}

TEST(OldOutput, ASymbolicLinkIsRemovedAndItsTargetLeftAlone) {
  const std::string input = testing::sample_input();
  const std::string complete = complete_sample_output();
  // The lambdas capture nothing, so they convert to plain function pointers: one sets up the
  // target before the run, the other inspects it afterwards.
  struct Case {
    const char* name;
    void (*make_target)(const fs::path& target);
    bool (*unchanged)(const fs::path& target);
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& t) { testing::write_file(t, "precious bytes"); },
       [](const fs::path& t) { return testing::read_file(t) == "precious bytes"; }},
      {"an empty directory", [](const fs::path& t) { fs::create_directory(t); },
       [](const fs::path& t) { return fs::is_directory(t) && fs::is_empty(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("link to ") + c.name);
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", input);
    c.make_target(dir / "target");
    // A relative target is resolved from the directory of the link, so it means dir / "target"
    // wherever the test itself runs.
    fs::create_symlink("target", dir / "TOV.INT");
    const testing::ProcessResult run = testing::run_tovconv(dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // symlink_status does not follow links. Following them would let a link left in place pass as
    // the regular file it points to.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "TOV.INT")));
    EXPECT_TRUE(testing::read_file(dir / "TOV.INT") == complete);
    EXPECT_TRUE(c.unchanged(dir / "target"));
    EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input));
  }
}

TEST(OldOutput, ALinkToNoFileStopsTheRunAndStays) {
  const std::string input = testing::sample_input();
  // The first link names a file that does not exist, the second names itself, so following it
  // never arrives at a file.
  for (const char* target : {"missing", "TOV.INT"}) {
    SCOPED_TRACE(std::string("link to ") + target);
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", input);
    fs::create_symlink(target, dir / "TOV.INT");
    const testing::ProcessResult run = testing::run_tovconv(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    // rfind with position 0 can match only at the start, so this requires the report to begin with
    // the text.
    EXPECT_EQ(run.err.rfind(
                  "\ntovconv: replacing TOV.INT : run-time error F1002: DELETE(TOV.INT)\n- TOV.INT "
                  "is a symbolic link whose target cannot be opened",
                  0),
              0u)
        << run.err;
    // An ASSERT, because read_symlink below throws when the path is not a link.
    ASSERT_TRUE(fs::is_symlink(dir / "TOV.INT"));
    EXPECT_EQ(fs::read_symlink(dir / "TOV.INT"), target);
    // Also shows that the run did not create "missing" by writing through the link.
    EXPECT_EQ(testing::names_in(dir.path()), (std::set<std::string>{"TOV.INT", "TOV.SQN"}));
    EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input));
  }
}

// The empty directory matters because a plain remove() would delete it; the run must refuse it
// just like a full one.
TEST(OldOutput, ADirectoryStopsTheRunWhileReplacingAndNothingChanges) {
  const std::string input = testing::sample_input();
  const struct {
    const char* what;
    bool empty;
    bool with_input;  // without, the run stops before TOV.SQN is opened (or created)
  } cases[] = {{"directory with a file", false, true},
               {"empty directory", true, true},
               {"directory with a file, no TOV.SQN", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.with_input) testing::write_file(dir / "TOV.SQN", input);
    fs::create_directory(dir / "TOV.INT");
    if (!c.empty) testing::write_file(dir / "TOV.INT" / "inside", "kept");
    const testing::ProcessResult run = testing::run_tovconv(dir.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err.rfind(
                  "\ntovconv: replacing TOV.INT : run-time error F1002: DELETE(TOV.INT)\n- ", 0),
              0u)
        << run.err;
    // Without an input the directory must still hold TOV.INT alone, which shows that the run
    // created no TOV.SQN.
    const std::set<std::string> left = c.with_input ? std::set<std::string>{"TOV.INT", "TOV.SQN"}
                                                    : std::set<std::string>{"TOV.INT"};
    EXPECT_EQ(testing::names_in(dir.path()), left);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir / "TOV.INT")));
    if (c.empty) {
      EXPECT_TRUE(fs::is_empty(dir / "TOV.INT"));
    } else {
      EXPECT_EQ(testing::names_in(dir / "TOV.INT"), std::set<std::string>{"inside"});
      EXPECT_EQ(testing::read_file(dir / "TOV.INT" / "inside"), "kept");
    }
    if (c.with_input) {
      EXPECT_TRUE(testing::file_equals(dir / "TOV.SQN", input));
    }
  }
}

TEST(OddInput, AnythingButARegularFileIsRefusedAtOnce) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& sqn);
    bool (*unchanged)(const fs::path& sqn);
  };
  // Opening a FIFO for reading normally blocks until a writer comes, /dev/zero never ends, and
  // /dev/null reads as an empty file. A run that simply opened and read these would hang or report
  // some other error.
  const Case cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       [](const fs::path& p) {
         return fs::is_directory(fs::symlink_status(p)) && fs::is_empty(p);
       }},
      {"a FIFO without a writer",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path& p) { return fs::read_symlink(p) == "/dev/zero"; }},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       [](const fs::path& p) { return fs::read_symlink(p) == "/dev/null"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("TOV.SQN is ") + c.name);
    TempDir dir;
    c.make(dir / "TOV.SQN");
    // The 10 second cap turns a hang into a failed check of timed_out instead of a stuck test.
    const testing::LimitedResult run =
        testing::run_tovconv_limited(dir.path(), {{}, {}, std::chrono::seconds(10)});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(
        run.err.rfind("\ntovconv: opening TOV.SQN : run-time error F1004: OPEN(TOV.SQN)\n- ", 0),
        0u)
        << run.err;
    // The output file is already there, without any record, when opening the input fails.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "TOV.INT")));
    EXPECT_EQ(fs::file_size(dir / "TOV.INT"), 0u);
    EXPECT_TRUE(c.unchanged(dir / "TOV.SQN"));
  }
}

TEST(UnreadableInput, AReadErrorAnywhereIsReportedAndKeepsTheEarlierRecords) {
  const std::string input = testing::sample_input();
  const std::string complete = complete_sample_output();
  std::size_t last_size = 0;
  int failures = 0;
  // The bound lets the last position fall at or past the end of the input: for 100 bytes the
  // positions run 0, 13, ... 104.
  for (std::uint64_t fail_at = 0; fail_at < input.size() + 13; fail_at += 13) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{64}, TextInput::kBlockSize}) {
      SCOPED_TRACE("reads fail from byte " + std::to_string(fail_at) + ", blocks of " +
                   std::to_string(block));
      testing::FailingSource source(input, fail_at);
      TextInput text(source, block);
      // Declared outside the try block, so the records written before a failure can still be
      // examined after it.
      MemoryRecords records;
      auto workspace = std::make_unique<Workspace>();
      std::string report;
      try {
        convert(text, records, *workspace);
      } catch (const Failure& failure) {
        report = format_report(failure);
      }
      const std::string file(reinterpret_cast<const char*>(records.bytes().data()),
                             records.bytes().size());
      EXPECT_TRUE(file == complete.substr(0, file.size()));
      // No report means that the conversion claimed success, so a shortened output here would be a
      // read error passed over in silence.
      if (report.empty()) {
        EXPECT_TRUE(file == complete);
      } else {
        ++failures;
        EXPECT_NE(report.find(" : run-time error F1005: READ(TOV.SQN)\n- "), std::string::npos)
            << report;
      }
      // Just one block size feeds last_size, so each length is compared with that of a failure 13
      // bytes earlier under equal conditions.
      if (block == TextInput::kBlockSize) {
        // A later failure never keeps fewer records.
        EXPECT_GE(file.size(), last_size);
        last_size = file.size();
      }
    }
  }
  // Guards against a pass in which no read ever failed.
  EXPECT_GT(failures, 0);
  EXPECT_EQ(last_size, complete.size());
}

}  // namespace
}  // namespace tov
