// tovdump --partial on what failed runs leave: every whole record, where the
// file ends, and the record the run would have written next, which is the
// one of the section named in the run's failure report.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "dump/cli.h"
#include "sections/in_memory.h"
#include "support.h"

namespace tov {
namespace {

// The views point into args, which is held by value here and so outlives the call.
dump::Outcome tovdump(std::vector<std::string> args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  return dump::run_tovdump(views);
}

// Moves on by one character after a match, so overlapping matches count too: aa occurs twice in
// aaa.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Converts each corpus file in memory, saves what a failed run leaves and has tovdump read it. The
// run's own report supplies the expected section number, so no list of expected results is kept.
TEST(Partial, NamesTheRecordOfTheSectionWhereEachCorpusRunFailed) {
  testing::TempDir dir;
  const std::regex failed_section("tovconv: section (-?[0-9]+)");
  int failures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(TOVCONV_SOURCE_DIR) / "fuzz/corpus/conversion_fuzzer")) {
    std::string records;
    const RunResult run = convert_in_memory(testing::read_file(entry.path()), records);
    if (run.exit_status == 0) continue;
    ++failures;
    SCOPED_TRACE(entry.path().filename().string() + run.report);
    const std::string path = (dir / "TOV.INT").string();
    testing::write_file(path, records);
    // Integer division drops a cut record: 1000 bytes would give 3.
    const std::size_t whole = records.size() / 300;

    const dump::Outcome json = tovdump({"--partial", "--json", path});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    EXPECT_NE(json.out.find("\"whole_records\": " + std::to_string(whole)), std::string::npos);
    EXPECT_EQ(count_of(json.out, "{\"record\": "), whole) << json.out;
    std::smatch match;
    // Reports that name no section, or one below 1, give no record number to compare with, so the
    // next_record check is left out for them.
    if (std::regex_search(run.report, match, failed_section) && std::stoi(match[1]) >= 1) {
      EXPECT_NE(json.out.find("\"next_record\": " + std::string(match[1])), std::string::npos)
          << json.out.substr(0, 200);
    }

    const dump::Outcome text = tovdump({"--partial", path});
    EXPECT_EQ(text.exit_status, 0) << text.err;
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.out.rfind(path + ": " + std::to_string(whole) +
                                 (whole == 1 ? " whole record" : " whole records"),
                             0),
              0u)
        << text.out.substr(0, 200);
  }
  // Guards against a corpus in which too few runs fail, since successful ones are skipped above
  // without a check.
  EXPECT_GE(failures, 5);
}

TEST(Partial, ShowsACutRecordAndComparesPartialFiles) {
  testing::TempDir dir;
  std::string records;
  ASSERT_EQ(convert_in_memory(testing::sample_input(), records).exit_status, 0);
  const std::string full = (dir / "full.int").string();
  const std::string cut = (dir / "cut.int").string();
  testing::write_file(full, records);
  // 1000 bytes are 3 * 300 + 100: three whole records and the first 100 bytes of record 4.
  testing::write_file(cut, records.substr(0, 1000));

  const dump::Outcome shown = tovdump({"--partial", cut});
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_NE(shown.out.find("3 whole records, the file ends at byte 1000 after record 3; record 4 "
                           "is cut short after 100 of its 300 bytes\nnext: record 4 (job text)"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(count_of(shown.out, "\nrecord "), 3u);

  const dump::Outcome complete = tovdump({"--partial", "--json", full});
  EXPECT_EQ(complete.exit_status, 0);
  EXPECT_NE(complete.out.find("\"complete\": true, \"next_record\": null"), std::string::npos);

  // Exit status 1 goes with a difference and 0 with agreement. Record 4 counts as missing from the
  // cut file although 100 of its bytes are there, hence 16 - 3 = 13 below.
  const dump::Outcome differ = tovdump({"--partial", "--diff", full, cut});
  EXPECT_EQ(differ.exit_status, 1);
  EXPECT_NE(differ.out.find("record 4 \xC2\xB7 job text: in " + full + " only"), std::string::npos)
      << differ.out;
  EXPECT_EQ(count_of(differ.out, " only, "), 13u);  // records 4 to 16
  const dump::Outcome same = tovdump({"--partial", "--diff", cut, cut});
  EXPECT_EQ(same.exit_status, 0);
  EXPECT_EQ(same.out, "");
}

TEST(Partial, RefusesWhatNoRunLeaves) {
  testing::TempDir dir;
  std::string records;
  ASSERT_EQ(convert_in_memory(testing::sample_input(), records).exit_status, 0);
  // Records are 300 bytes long, so index 300 is the first byte of record 2.
  records[300] = 7;  // seven gears: a run stops before record 2
  const std::string path = (dir / "seven.int").string();
  // Cut at exactly three records, so the refusal cannot come from a record cut short.
  testing::write_file(path, records.substr(0, 900));
  const dump::Outcome refused = tovdump({"--partial", path});
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_NE(refused.err.find("above 6"), std::string::npos) << refused.err;
  EXPECT_EQ(tovdump({"--partial", "--diff", path}).exit_status, 2);
}

}  // namespace
}  // namespace tov
