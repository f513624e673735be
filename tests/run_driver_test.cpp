/*
 * Runs the converter on files in a temporary directory and checks its exit status, both output
 * streams and the bytes left in TOV.SQN and TOV.INT. Expected output comes from convert_in_memory
 * on the same text, so the process and the in-memory conversion have to agree. Failing runs go
 * through expect_report, and an existing TOV.SQN must come out unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;

// The structure every failure report has: an empty line, the location and
// code, then the message on its own line.
void expect_report(const ProcessResult& run, const std::string& location_and_code) {
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  // The match has to cover the whole error stream, so a second report or stray text fails. The
  // location group is optional because a failure may name a section alone.
  static const std::regex form(
      "\ntovconv: [^,\n]+(, TOV\\.SQN line [0-9]+|, end of TOV\\.SQN)? : run-time error "
      "[FM][0-9]{4}: [A-Z]+(\\(TOV\\.(SQN|INT)\\))?\n- [^\n]+\n");
  EXPECT_TRUE(std::regex_match(run.err, form)) << run.err;
  EXPECT_EQ(run.err.substr(0, location_and_code.size() + 1), "\n" + location_and_code) << run.err;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // EXPECT_NE does not stop the test; without a match, replace at npos throws std::out_of_range,
  // so no case runs on unedited text.
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(RunDriver, MissingInputIsCreatedEmptyAndTheRunFails) {
  TempDir dir;
  const ProcessResult run = testing::run_tovconv(dir.path());
  expect_report(run,
                "tovconv: section 1, end of TOV.SQN : run-time error F2001: READ(TOV.SQN)\n"
                "- TOV.SQN did not exist; an empty one was created\n");
  ASSERT_TRUE(fs::is_regular_file(dir / "TOV.SQN"));
  EXPECT_EQ(fs::file_size(dir / "TOV.SQN"), 0u);
  ASSERT_TRUE(fs::is_regular_file(dir / "TOV.INT"));
  EXPECT_EQ(fs::file_size(dir / "TOV.INT"), 0u);
}

TEST(RunDriver, OldOutputIsReplaced) {
  const std::string input = testing::sample_input();
  std::string expected;
  ASSERT_EQ(convert_in_memory(input, expected).exit_status, 0);

  TempDir dir;
  testing::write_file(dir / "TOV.SQN", input);
  // Longer than a full conversion: at most 6 gears give 6 + 13 = 19 records of 300 bytes, 5700 in
  // all, so a file that was not truncated would keep a tail of J.
  testing::write_file(dir / "TOV.INT", std::string(7000, 'J'));
  const ProcessResult run = testing::run_tovconv(dir.path());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(testing::read_file(dir / "TOV.INT"), expected);
  EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), input);

  // A run that fails in section 1 leaves an empty file, not the old one.
  testing::write_file(dir / "TOV.SQN", "[rec=2]\n");
  expect_report(testing::run_tovconv(dir.path()), "tovconv: section 1, end of TOV.SQN");
  EXPECT_EQ(fs::file_size(dir / "TOV.INT"), 0u);
  EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), "[rec=2]\n");
}

TEST(RunDriver, FailuresInTheInput) {
  const std::string input = testing::sample_input();
  std::string full;
  ASSERT_EQ(convert_in_memory(input, full).exit_status, 0);
  struct Case {
    std::string text;
    std::string location_and_code;
    std::size_t records_kept;  // records 1 .. this one are as in a full run
  };
  // Both strings have six characters, so the rest of the line keeps its columns; the newline ties
  // the match to the start of a line.
  const std::string bad_count = replaced(input, "\n3    ", "\n3.0  ");
  const std::string bad_marker = replaced(input, "[rec=6]", "[rec=ab]");
  // 55 is a readable number, so the search passes this marker and runs to the end, whereas ab
  // stops it on the marker's own line.
  const std::string no_section_5 = replaced(input, "[rec=5]", "[rec=55]");
  const Case cases[] = {
      {bad_count,
       "tovconv: section 2, TOV.SQN line " +
           std::to_string(testing::text_line(bad_count, "3.0  ")) +
           " : run-time error F2101: READ(TOV.SQN)\n- ",
       1},
      {bad_marker,
       "tovconv: section 6, TOV.SQN line " +
           std::to_string(testing::text_line(bad_marker, "[rec=ab]")) +
           " : run-time error F2002: READ(TOV.SQN)\n- ",
       5},
      {no_section_5, "tovconv: section 5, end of TOV.SQN : run-time error F2001: READ(TOV.SQN)\n- ",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location_and_code);
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", c.text);
    expect_report(testing::run_tovconv(dir.path()), c.location_and_code);
    EXPECT_EQ(testing::read_file(dir / "TOV.INT"), full.substr(0, c.records_kept * 300));
    EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), c.text);
  }
}

TEST(RunDriver, BinaryGarbage) {
  std::string garbage;
  // 131 is odd, so 256 steps in a row visit each byte value once, starting 7, 138, 13.
  for (int i = 0; i < 5000; ++i)
    garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
  // The length is given because the literal starts with a zero byte, where the plain constructor
  // would stop.
  garbage.insert(0, std::string("\0\xff\r\n", 4));
  const std::string in_section_3 =
      replaced(testing::sample_input(), "[rec=3]\n", "[rec=3]\n" + garbage);
  for (const std::string& text : {garbage, "[rec=1]\n" + garbage, in_section_3}) {
    TempDir dir;
    testing::write_file(dir / "TOV.SQN", text);
    const ProcessResult run = testing::run_tovconv(dir.path());
    expect_report(run, "tovconv: section ");
    EXPECT_EQ(testing::read_file(dir / "TOV.SQN"), text);
  }
}

}  // namespace
}  // namespace tov
