// Section 11, the pair sections chosen by S5C, and sections N+11 and N+12.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "check/check.h"
#include "dump/cli.h"
#include "dump/decode.h"
#include "model_text/canonical_sqn.h"
#include "sections/in_memory.h"
#include "support.h"
#include "train_input.h"

namespace tov {
namespace {

using testing::Train;

const std::string kZeros(300, '\0');

TEST(PairSeries, OnlyPairsAboveTwoHaveTheirSectionRead) {
  Train train(6, {"3.0", "1.0", "2.5", "2.0", "2.1"});
  // Sections 13 and 15 are never looked at: they may hold anything.
  train.body[13] = {"not a number"};
  train.body[15] = {"7.0.0 x"};
  std::string file;
  const RunResult result = convert_in_memory(train.text(), file);
  ASSERT_EQ(result.exit_status, 0) << result.report;
  ASSERT_EQ(file.size(), 5700u);
  for (int r : {12, 14, 16}) {
    SCOPED_TRACE("record " + std::to_string(r));
    const std::string_view record = testing::record(file, r);
    EXPECT_EQ(testing::f32_at(record, 0), 1000.0f * static_cast<float>(r) + 1);
    EXPECT_EQ(testing::f32_at(record, 4), 1000.0f * static_cast<float>(r) + 2);
    EXPECT_EQ(record.substr(8), kZeros.substr(8));
  }
  EXPECT_EQ(testing::record(file, 13), kZeros);
  EXPECT_EQ(testing::record(file, 15), kZeros);
  // Section 17 (N+11) holds 5 values, section 18 (N+12) holds 36.
  const std::string_view record17 = testing::record(file, 17);
  EXPECT_EQ(testing::f32_at(record17, 16), 17005.0f);
  EXPECT_EQ(record17.substr(20), kZeros.substr(20));
  const std::string_view record18 = testing::record(file, 18);
  EXPECT_EQ(testing::f32_at(record18, 140), 18036.0f);
  EXPECT_EQ(record18.substr(144), kZeros.substr(144));
  EXPECT_EQ(file, train.expected_file());
}

TEST(PairSeries, ThresholdIsStrictlyAboveTwo) {
  const struct {
    std::string s5c;
    bool read;
  } cases[] = {
      {"2.0", false}, {"2", false},        {"20e-1", false},     {"1.9999999", false},
      {"-3", false},  {"2.0000002", true}, {"2.0000001", false},  // rounds to 2.0 as a 32-bit float
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("S5C(1) = " + c.s5c);
    Train train(2, {c.s5c});
    if (!c.read) train.body[12] = {"unread"};
    std::string file;
    const RunResult result = convert_in_memory(train.text(), file);
    ASSERT_EQ(result.exit_status, 0) << result.report;
    ASSERT_EQ(file.size(), 15u * 300);
    if (c.read) {
      EXPECT_EQ(testing::f32_at(testing::record(file, 12), 0), 12001.0f);
      EXPECT_EQ(testing::f32_at(testing::record(file, 12), 4), 12002.0f);
    } else {
      EXPECT_EQ(testing::record(file, 12), kZeros);
    }
    EXPECT_EQ(file, train.expected_file());
  }
}

// Every reader of the pair rule on both sides of it: the conversion, the
// check (W106), tovdump's decoder and --partial, and the TOV.SQN writer.
TEST(PairSeries, EveryReaderTakesTheSameThreshold) {
  for (const auto& [s5c, read] : {std::pair{"2.0", false}, std::pair{"2.0000002", true}}) {
    SCOPED_TRACE(std::string("S5C(1) = ") + s5c);
    Train train(2, {s5c});
    std::string file;
    ASSERT_EQ(convert_in_memory(train.text(), file).exit_status, 0);
    EXPECT_EQ(testing::record(file, 12) != kZeros, read);

    const CheckResult checked = check(train.text());
    EXPECT_EQ(std::any_of(checked.diagnostics.begin(), checked.diagnostics.end(),
                          [](const Diagnostic& d) { return d.code == "W106"; }),
              !read);

    EXPECT_EQ(dump::decode_records("TOV.INT", file).record(12).written, read);

    const std::string text = canonical_sqn_of_records(file);
    EXPECT_EQ(text.find("[rec=12]") != std::string::npos, read);
    EXPECT_EQ(text.find("section 12 (pair 1-2) left out") != std::string::npos, !read);
    std::string stray = file;  // another first byte of record 12: a value, or a stray byte
    stray[11 * 300] ^= 1;
    if (read) {
      EXPECT_NO_THROW(decode_record_file(stray));
    } else {
      EXPECT_THROW(decode_record_file(stray), NotARecordFile);
    }

    // A run that stopped after record 11 would have written record 12, or
    // else record 13 (N+11).
    testing::TempDir dir;
    const std::string path = (dir / "TOV.INT").string();
    testing::write_file(path, file.substr(0, 11 * 300));
    const std::vector<std::string_view> args{"--partial", "--json", path};
    const dump::Outcome partial = dump::run_tovdump(args);
    ASSERT_EQ(partial.exit_status, 0) << partial.err;
    EXPECT_NE(partial.out.find(read ? "\"next_record\": 12" : "\"next_record\": 13"),
              std::string::npos);
  }
}

TEST(PairSeries, OneGearHasNoPairsAndShiftedNumbers) {
  const Train train(1);
  std::string file;
  const RunResult result = convert_in_memory(train.text(), file);
  ASSERT_EQ(result.exit_status, 0) << result.report;
  ASSERT_EQ(file.size(), 14u * 300);
  EXPECT_EQ(testing::record(file, 11), kZeros);                 // section 11: no values
  EXPECT_EQ(testing::record(file, 12), kZeros);                 // section 12 is N+11: no values
  const std::string_view record13 = testing::record(file, 13);  // N+12: six values
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(testing::f32_at(record13, 4 * static_cast<std::size_t>(k)), 13001.0f + k);
  EXPECT_EQ(record13.substr(24), kZeros.substr(24));
}

TEST(PairSeries, NullsAndSlashLeaveZeros) {
  const struct {
    int n;
    int section;
    std::vector<std::string> lines;
    std::vector<float> data;  // the record's leading values; the rest is zero
  } cases[] = {
      {3, 14, {", 14002"}, {0.0f, 14002.0f}},                   // N+11 with a null
      {3, 14, {"/"}, {0.0f, 0.0f}},                             // N+11 with a slash
      {2, 12, {"12001,,"}, {12001.0f, 0.0f}},                   // a pair section
      {2, 11, {"11001 2* 11004"}, {11001.0f, 0, 0, 11004.0f}},  // section 11
      {2, 14, {"14001 14002", "14003 14004 /"}, {14001, 14002, 14003, 14004, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("N = " + std::to_string(c.n) + ", section " + std::to_string(c.section) + ": " +
                 c.lines[0]);
    Train train(c.n);
    train.body[c.section] = c.lines;
    std::string file;
    const RunResult result = convert_in_memory(train.text(), file);
    ASSERT_EQ(result.exit_status, 0) << result.report;
    std::string expected(300, '\0');
    std::memcpy(expected.data(), c.data.data(), 4 * c.data.size());
    EXPECT_EQ(testing::record(file, c.section), expected);
  }
}

}  // namespace
}  // namespace tov
