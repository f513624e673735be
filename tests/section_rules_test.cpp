// The special rules of sections 1 to 11: text fields, reads that take a line
// without values, S3E filled twice, S6J dropped, the gear codes and the
// indices of the pair tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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

struct Outcome {
  RunResult result;
  std::string file;
};

Outcome run(const Train& train) {
  Outcome out;
  out.result = convert_in_memory(train.text(), out.file);
  return out;
}

// Index in a section's lines of the first line starting with `start`.
std::size_t line_index(const std::vector<std::string>& lines, std::string_view start) {
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind(start, 0) != 0)
    ++i;
  return i;
}

std::string padded(std::string bytes) {
  bytes.resize(300, '\0');
  return bytes;
}

TEST(SectionRules, TitleLineFillsTwoFieldsBlankPadded) {
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  const std::string long_line(70, 'x');
  struct Case {
    std::string line;
    std::string data;  // the 62 bytes of TITLE1 and TITLE2
  } cases[] = {
      {twenty, twenty + std::string(42, ' ')},
      {"", std::string(62, ' ')},
      {"short", "short" + std::string(57, ' ')},
      {long_line, std::string(62, 'x')},
      {std::string(12, 'a') + "\tb", std::string(12, 'a') + "\tb" + std::string(48, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("title line '" + c.line + "'");
    Train train(1);
    train.body[1][0] = c.line;
    const Outcome out = run(train);
    ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
    EXPECT_EQ(testing::record(out.file, 1), padded(c.data));
  }
}

TEST(SectionRules, SectionFourKeepsThirtySixColumns) {
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzWXYZ";
  struct Case {
    std::string line;
    std::string data;
  } cases[] = {
      {forty, forty.substr(0, 36)},
      {"ten chars.", "ten chars." + std::string(26, ' ')},
      {"", std::string(36, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("section 4 line '" + c.line + "'");
    Train train(2);
    train.body[4][0] = c.line;
    const Outcome out = run(train);
    ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
    EXPECT_EQ(testing::record(out.file, 4), padded(c.data));
  }
}

TEST(SectionRules, GearIntegersAreSixteenBitLittleEndian) {
  Train train(3);
  train.body[2] = {"3", "5 -1", "7 ignored"};
  const Outcome out = run(train);
  ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
  EXPECT_EQ(testing::record(out.file, 2),
            padded(std::string("\x03\x00\x05\x00\xFF\xFF\x07\x00", 8)));
}

// A read that takes no values (and section 1's two free lines) still passes
// over one line: with the section last in the file, that line must exist.
TEST(SectionRules, ReadsWithoutValuesStillTakeALine) {
  struct Case {
    int n;
    int section;
  } cases[] = {
      {1, 1},                                      // the second and third title lines
      {0, 2},                                      // the integers after the gear count
      {0, 5},  {0, 8},  {0, 9}, {0, 10}, {0, 11},  // 8: four reads, codes included
      {0, 12},                                     // N+12
      {0, 13},                                     // the final section
      {1, 11}, {1, 12},                            // section 11 and N+11 for one gear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", section " + std::to_string(c.section));
    Train train(c.n);
    train.move_last(c.section);
    const Outcome complete = run(train);
    ASSERT_EQ(complete.result.exit_status, 0) << complete.result.report;
    EXPECT_EQ(complete.file, train.expected_file());

    train.body[c.section].pop_back();
    const Outcome cut = run(train);
    EXPECT_EQ(cut.result.exit_status, 1);
    EXPECT_NE(cut.result.report.find("section " + std::to_string(c.section) + ", end of TOV.SQN"),
              std::string::npos)
        << cut.result.report;
    EXPECT_NE(cut.result.report.find("F2001"), std::string::npos) << cut.result.report;
    EXPECT_EQ(cut.file, train.expected_file(train.writes_before(c.section)));
  }
}

TEST(SectionRules, SectionFiveFillsS3EAgain) {
  // N = 2: record 3 holds MODULE, TEETH(1..2), S3C, S3D(1), S3E(1..2).
  Train train(2);
  Outcome out = run(train);
  ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
  const std::string_view record3 = testing::record(out.file, 3);
  EXPECT_EQ(testing::f32_at(record3, 20), 3006.0f);
  EXPECT_EQ(testing::f32_at(record3, 24), 3007.0f);
  EXPECT_EQ(testing::f32_at(testing::record(out.file, 5), 0), 5001.0f);
  EXPECT_EQ(testing::f32_at(testing::record(out.file, 5), 4), 5002.0f);

  // A null value in section 5 keeps what section 3 gave S3E(1).
  ASSERT_EQ(train.body[5][0], "5001 5002 5003 5004");
  train.body[5][0] = ", 5002 5003 5004";
  out = run(train);
  ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
  EXPECT_EQ(testing::record(out.file, 3), train.records.at(3).bytes);
  std::string record5 = train.records.at(5).bytes;
  const float kept = 3006.0f;
  std::memcpy(record5.data(), &kept, 4);
  EXPECT_EQ(testing::record(out.file, 5), record5);
}

TEST(SectionRules, S6JIsReadButNotRecorded) {
  Train train(2);
  Outcome out = run(train);
  ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
  const std::string_view record6 = testing::record(out.file, 6);
  EXPECT_EQ(testing::f32_at(record6, 60), 6016.0f);  // S6I(2), the last field
  EXPECT_EQ(record6.substr(64), std::string(236, '\0'));

  // Without the two S6J values the read runs into the marker of section 7.
  ASSERT_EQ(train.body[6].back(), "6501 6502    last value of the read");
  train.body[6].pop_back();
  out = run(train);
  EXPECT_EQ(out.result.exit_status, 1);
  EXPECT_NE(out.result.report.find("section 6, TOV.SQN line " +
                                   std::to_string(train.marker_line(7)) + " :"),
            std::string::npos)
      << out.result.report;
  EXPECT_EQ(out.file, train.expected_file(train.writes_before(6)));
}

TEST(SectionRules, GearCodesAreFirstCharactersOfTheirLines) {
  struct Case {
    int n;
    std::vector<std::string> lines;
    std::string codes;  // the six code bytes of record 8
  } cases[] = {
      {3, {"P", "", "L"}, std::string("P L\0\0\0", 6)},
      {3, {"LP", " Q", "\tZ"}, std::string("L \t\0\0\0", 6)},
      {6, {"a", "b", "c", "d", "e", "f  trailing text"}, "abcdef"},
      {1, {"1.5 looks like a number"}, std::string("1\0\0\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", code " + c.codes.substr(0, 1));
    Train train(c.n);
    std::vector<std::string>& body = train.body[8];
    const std::size_t first = line_index(body, "A code line");
    ASSERT_LT(first + c.lines.size(), body.size());
    std::copy(c.lines.begin(), c.lines.end(), body.begin() + static_cast<std::ptrdiff_t>(first));
    const Outcome out = run(train);
    ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
    std::string expected = train.records.at(8).bytes;
    expected.replace(36 * static_cast<std::size_t>(c.n), 6, c.codes);
    EXPECT_EQ(testing::record(out.file, 8), expected);
  }
}

TEST(SectionRules, TooFewCodeLinesTakeTheNextMarkerAsACode) {
  // N = 1: no code line; the marker of an unused section 77 becomes the
  // code, and S8J to S8M are read from that section's lines.
  Train train(1);
  std::vector<std::string>& body = train.body[8];
  body.erase(body.begin() + static_cast<std::ptrdiff_t>(line_index(body, "A code line")),
             body.end());
  train.body[77] = {"1 2", "3 4"};
  train.order.insert(std::find(train.order.begin(), train.order.end(), 9), 77);
  Outcome out = run(train);
  ASSERT_EQ(out.result.exit_status, 0) << out.result.report;
  std::string expected = train.records.at(8).bytes;
  expected[36] = '[';
  EXPECT_EQ(testing::record(out.file, 8), expected);

  // N = 3 with two code lines: the third code is taken from the S8J line,
  // and the read of S8J and S8K then meets the comment after 8506.
  Train three(3);
  std::vector<std::string>& lines = three.body[8];
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line_index(lines, "C code line")));
  out = run(three);
  EXPECT_EQ(out.result.exit_status, 1);
  EXPECT_NE(
      out.result.report.find("section 8, TOV.SQN line " +
                             std::to_string(testing::text_line(three.text(), "8505 8506")) + " :"),
      std::string::npos)
      << out.result.report;
  EXPECT_NE(out.result.report.find("F2103"), std::string::npos) << out.result.report;
  EXPECT_EQ(out.file, three.expected_file(three.writes_before(8)));
}

// Reads a generated train straight into a workspace.
std::unique_ptr<Workspace> converted(const Train& train) {
  const std::string text = train.text();
  MemorySource source(text);
  TextInput input(source);
  MemoryRecords records;
  auto workspace = std::make_unique<Workspace>();
  convert(input, records, *workspace);
  return workspace;
}

TEST(SectionRules, PairTablesAreFilledNextToTheirDiagonal) {
  const Train train(3);
  const std::unique_ptr<Workspace> w = converted(train);
  // Section 9 for N = 3: S9A, S9B (2 each), S9C, S9D (3 each), S9E (2), then
  // S9PAIR(1,2), S9PAIR(2,1), S9PAIR(2,3), S9PAIR(3,2) as values 13 to 16.
  EXPECT_EQ(w->S9PAIR[0][1], 9013.0f);
  EXPECT_EQ(w->S9PAIR[1][0], 9014.0f);
  EXPECT_EQ(w->S9PAIR[1][2], 9015.0f);
  EXPECT_EQ(w->S9PAIR[2][1], 9016.0f);
  EXPECT_EQ(w->S9F[0], 9017.0f);
  // Section 11, pair by pair: S11A(I,I+1,I), S11A(I,I,I+1), S11B(I,I+1,I),
  // S11B(I,I,I+1); pair section I+11: SPAIR(I,I+1,I), SPAIR(I,I,I+1).
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i + 1));
    const float base = 11000.0f + 4.0f * static_cast<float>(i);
    EXPECT_EQ(w->S11A[i][i + 1][i], base + 1);
    EXPECT_EQ(w->S11A[i][i][i + 1], base + 2);
    EXPECT_EQ(w->S11B[i][i + 1][i], base + 3);
    EXPECT_EQ(w->S11B[i][i][i + 1], base + 4);
    const float pair = 1000.0f * static_cast<float>(i + 12);
    EXPECT_EQ(w->SPAIR[i][i + 1][i], pair + 1);
    EXPECT_EQ(w->SPAIR[i][i][i + 1], pair + 2);
  }
  // Nothing else in the tables is touched.
  int filled = 0;
  for (const auto& row : w->S9PAIR)
    filled += static_cast<int>(std::count_if(row.begin(), row.end(), [](float v) { return v; }));
  for (const Table3* table : {&w->S11A, &w->S11B, &w->SPAIR}) {
    for (const auto& plane : *table) {
      for (const auto& row : plane)
        filled +=
            static_cast<int>(std::count_if(row.begin(), row.end(), [](float v) { return v; }));
    }
  }
  EXPECT_EQ(filled, 4 + 4 + 4 + 4);
  // The record holds the four S9PAIR values at offset 12 x M + 8 x N = 48.
  std::string file;
  ASSERT_EQ(convert_in_memory(train.text(), file).exit_status, 0);
  const std::string_view record9 = testing::record(file, 9);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(testing::f32_at(record9, 48 + 4 * static_cast<std::size_t>(k)), 9013.0f + k);
  EXPECT_EQ(testing::f32_at(record9, 64), 9017.0f);
  EXPECT_EQ(record9.substr(72), std::string(228, '\0'));
}

}  // namespace
}  // namespace tov
