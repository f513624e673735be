// Runs that stop in a section: the report names the section (and the line
// where one is to blame), every earlier record stays, the failing section's
// record is not written. Gear counts outside 1 to 6.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "core/failure.h"
#include "core/workspace.h"
#include "input/text_input.h"
#include "output/record_file.h"
#include "sections/convert.h"
#include "sections/in_memory.h"
#include "support.h"
#include "train_input.h"

namespace tov {
namespace {

using testing::Train;

struct BadInput {
  std::string what;
  int n;
  std::vector<std::string> s5c;
  std::function<void(Train&)> change;
  int section;        // the section that fails
  std::string code;   // its error code
  std::string where;  // the line that is blamed (its start), or "" for end of file
};

TEST(SectionFailures, StopInTheSectionAndKeepEarlierRecords) {
  const std::vector<std::string> some_pairs{"3.0", "1.0", "2.5", "2.0", "2.1"};
  const BadInput cases[] = {
      {"missing section 1", 2, {}, [](Train& t) { t.remove(1); }, 1, "F2001", ""},
      {"missing section 6", 2, {}, [](Train& t) { t.remove(6); }, 6, "F2001", ""},
      {"missing section 11", 3, {}, [](Train& t) { t.remove(11); }, 11, "F2001", ""},
      {"missing pair section 14 of a pair with S5C 2.5", 6, some_pairs,
       [](Train& t) { t.remove(14); }, 14, "F2001", ""},
      {"missing section N+11", 2, {}, [](Train& t) { t.remove(13); }, 13, "F2001", ""},
      {"missing section N+12", 2, {}, [](Train& t) { t.remove(14); }, 14, "F2001", ""},
      {"section 3 one value short",
       1,
       {},
       [](Train& t) { t.body[3].back() = "3001 3002 3003"; },
       3,
       "F2103",
       "[rec=4]"},
      {"section 7 one line short",
       2,
       {},
       [](Train& t) { t.body[7].pop_back(); },
       7,
       "F2103",
       "[rec=8]"},
      {"section 11 short before a pair section",
       3,
       {},
       [](Train& t) { t.body[11].back() = "11005 11006"; },
       11,
       "F2103",
       "[rec=12]"},
      {"section 9 short at the end of the file",
       2,
       {},
       [](Train& t) {
         t.move_last(9);
         t.body[9].pop_back();
       },
       9,
       "F2001",
       ""},
      {"a bad real in section 10",
       3,
       {},
       [](Train& t) { t.body[10][1] = "10005 10.0.6 10007 10008"; },
       10,
       "F2103",
       "10005 10.0.6"},
      {"a real for an integer of section 2",
       2,
       {},
       [](Train& t) { t.body[2][2] = "2.5"; },
       2,
       "F2101",
       "2.5"},
      {"a bad value in a pair section", 6, some_pairs, [](Train& t) { t.body[16][0] = "16001 x"; },
       16, "F2103", "16001 x"},
      {"too few code lines at the end of the file",
       3,
       {},
       [](Train& t) {
         t.move_last(8);
         std::vector<std::string>& body = t.body[8];
         body.resize(body.size() - 5);  // keeps the codes of gears 1 and 2
       },
       8,
       "F2001",
       ""},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    Train train(c.n, c.s5c);
    c.change(train);
    const std::string text = train.text();
    std::string file;
    const RunResult result = convert_in_memory(text, file);
    EXPECT_EQ(result.exit_status, 1);
    const std::string place =
        c.where.empty() ? "end of TOV.SQN"
                        : "TOV.SQN line " + std::to_string(testing::text_line(text, c.where));
    EXPECT_EQ(result.report.rfind("\ntovconv: section " + std::to_string(c.section) + ", " + place +
                                      " : run-time error " + c.code + ": ",
                                  0),
              0u)
        << result.report;
    // Records before the failing section, byte for byte, and nothing more.
    const std::size_t before = train.writes_before(c.section);
    EXPECT_EQ(file.size(), train.expected_file(before).size());
    EXPECT_EQ(file, train.expected_file(before));
  }
}

TEST(SectionFailures, GearCountAboveSixStopsAfterItsRead) {
  // A complete seven-gear train, and counts far above.
  Train seven(7);
  Train big(1);
  big.body[2][0] = "100";
  Train top(1);
  top.body[2][0] = "32767";
  for (const auto& [train, count] : {std::pair{&seven, "7"}, {&big, "100"}, {&top, "32767"}}) {
    SCOPED_TRACE(count);
    std::string file;
    const RunResult result = convert_in_memory(train->text(), file);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.report.rfind("\ntovconv: section 2", 0), 0u) << result.report;
    EXPECT_NE(result.report.find("run-time error F3003"), std::string::npos) << result.report;
    // Refused right after the count's own read, before a list is sized by it.
    EXPECT_NE(result.report.find("gear count " + std::string(count) +
                                 " is above 6, the most gears a train may have"),
              std::string::npos)
        << result.report;
    EXPECT_EQ(file, train->expected_file(1));  // record 1 only
  }
}

TEST(SectionFailures, GearCountAboveSixFillsNoList) {
  const std::string text = Train(7).text();
  MemorySource source(text);
  TextInput input(source);
  MemoryRecords records;
  auto w = std::make_unique<Workspace>();
  try {
    convert(input, records, *w);
    ADD_FAILURE() << "a seven-gear train was converted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::GearCount);
  }
  EXPECT_EQ(w->NGEAR, 7);
  // The integers of the seven gears are never read, nor anything after.
  EXPECT_EQ(w->S2A, (std::array<std::int16_t, kCapacity>{}));
  EXPECT_EQ(w->MODULE, 0.0f);
  EXPECT_EQ(records.bytes().size(), 300u);
}

TEST(SectionFailures, GearCountsBelowOneGiveEmptyLists) {
  struct Case {
    int n;
    std::size_t records;  // length of the file in records
  } cases[] = {
      {0, 13},   // N+11 is 11 again
      {-1, 12},  // N+11 to N+13 are 10, 11, 12: read and written again
      {-5, 11},  // records 6, 7 and 8 written again, without data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    const Train train(c.n);
    std::string file;
    const RunResult result = convert_in_memory(train.text(), file);
    EXPECT_EQ(result.exit_status, 0) << result.report;
    EXPECT_EQ(result.report, "");
    ASSERT_EQ(file.size(), c.records * 300);
    EXPECT_EQ(file, train.expected_file());
  }
  // Records rewritten from empty lists hold no data.
  std::string file;
  ASSERT_EQ(convert_in_memory(Train(-5).text(), file).exit_status, 0);
  for (int r : {6, 7, 8})
    EXPECT_EQ(testing::record(file, r), std::string(300, '\0')) << "record " << r;
  EXPECT_EQ(testing::f32_at(testing::record(file, 3), 0), 3001.0f);
}

// A section number of 0 or less (N+11 for N of -11 or less) is searched and
// read like any other; only its record write fails. Its marker may be
// missing, or a number-0 marker that is written differently.
TEST(SectionFailures, SectionNumbersOfZeroOrLessFailAtTheWrite) {
  enum class Edit { None, RemoveSection, FiveDigitMarker, MarkerLastWithoutLines };
  struct Case {
    int n;
    Edit edit;
    std::string report;  // from the step to the end of the code
  } cases[] = {
      {-11, Edit::None, "section 0 : run-time error F3001: RECORD"},
      {-11, Edit::FiveDigitMarker, "section 0 : run-time error F3001: RECORD"},
      {-11, Edit::RemoveSection, "section 0, end of TOV.SQN : run-time error F2001"},
      {-11, Edit::MarkerLastWithoutLines, "section 0, end of TOV.SQN : run-time error F2001"},
      {-12, Edit::None, "section -1 : run-time error F3001: RECORD"},
      {-12, Edit::RemoveSection, "section -1, end of TOV.SQN : run-time error F2001"},
      {-20, Edit::None, "section -9 : run-time error F3001: RECORD"},
      {-20, Edit::RemoveSection, "section -9, end of TOV.SQN : run-time error F2001"},
      // "[rec=-32757]" has no "]" in columns 7 to 10: a marker of number 0.
      {-32768, Edit::None, "section -32757, end of TOV.SQN : run-time error F2001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", edit " +
                 std::to_string(static_cast<int>(c.edit)));
    Train train(c.n);
    const int number = c.n + 11;
    std::string text;
    switch (c.edit) {
      case Edit::None:
        text = train.text();
        break;
      case Edit::RemoveSection:
        train.remove(number);
        text = train.text();
        break;
      case Edit::FiveDigitMarker:
        text = train.text();
        ASSERT_NE(text.find("[rec=0]\n"), std::string::npos);
        text.replace(text.find("[rec=0]\n"), 7, "[rec=12345]");
        break;
      case Edit::MarkerLastWithoutLines:
        train.remove(number);
        text = train.text() + "[rec=" + std::to_string(number) + "]\n";
        break;
    }
    std::string file;
    const RunResult result = convert_in_memory(text, file);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.report.rfind("\ntovconv: " + c.report, 0), 0u) << result.report;
    // Records 1 to 11 as a complete run writes them; nothing of the failed step.
    EXPECT_EQ(file, train.expected_file(11));
  }
}

}  // namespace
}  // namespace tov
