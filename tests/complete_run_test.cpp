// Whole runs of the built program on generated gear trains: the final
// section, the numbering for every gear count, and the numeric failures of
// the tooth-profile computation as the user sees them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support.h"
#include "train_input.h"

namespace tov {
namespace {

using testing::bits_of;
using testing::f32_at;
using testing::record;
using testing::TempDir;
using testing::complete_runs::Train;

constexpr std::size_t kRecord = 300;

struct Outcome {
  testing::ProcessResult run;
  std::string file;   // TOV.INT afterwards
  bool input_kept{};  // TOV.SQN unchanged
};

Outcome run_train(const Train& train) {
  TempDir dir;
  const std::string input = testing::complete_runs::make_input(train);
  testing::write_file(dir / "TOV.SQN", input);
  Outcome outcome;
  outcome.run = testing::run_tovconv(dir.path());
  outcome.file = testing::read_file(dir / "TOV.INT");
  outcome.input_kept = testing::read_file(dir / "TOV.SQN") == input;
  return outcome;
}

bool all_zero(std::string_view bytes) {
  return bytes.find_first_not_of('\0') == std::string_view::npos;
}

// The floats of a record from its start.
std::vector<std::uint32_t> words(std::string_view rec, std::size_t count) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(bits_of(f32_at(rec, 4 * i)));
  return out;
}

// Computed coefficients of the standard train (see train_input.h): every
// ADDEND is 1.0 ((46-1-40)/2/2 for gears by diameters, the gear's own
// (84-0-80)/2/2 for a gear by coefficients between them), every DEDEND 1.25
// (h_f / m = 2.5 / 2, or SN12B); CLEAR 0.0 or SN12A = 0.25; RFILLET the
// clearance limit 0.5 / ((1 - sin a) 2) = 0.37995082 or FILLET = 0.38.
std::vector<std::uint32_t> standard_final(int n) {
  std::vector<std::uint32_t> out;
  auto per_gear = [&](std::uint32_t odd, std::uint32_t even) {
    for (int i = 0; i < n; ++i)
      out.push_back(i % 2 == 0 ? odd : even);
  };
  per_gear(0x3F800000, 0x3F800000);
  per_gear(0x3FA00000, 0x3FA00000);
  per_gear(0x00000000, 0x3E800000);
  per_gear(0x3EC288EA, 0x3EC28F5C);
  per_gear(0, 0);
  per_gear(0, 0);
  return out;
}

TEST(CompleteRun, EveryGearCount) {
  for (const std::int16_t n : {0, 1, 2, 3, 6}) {
    SCOPED_TRACE(n);
    const Outcome o = run_train(testing::complete_runs::standard_train(n));
    EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
    EXPECT_EQ(o.run.out, "");
    EXPECT_EQ(o.run.err, "");
    EXPECT_TRUE(o.input_kept);
    const int last = n + 13;
    ASSERT_EQ(o.file.size(), static_cast<std::size_t>(last) * kRecord);
    EXPECT_EQ(testing::i16_at(record(o.file, 2), 0), n);
    const std::string_view final_record = record(o.file, last);
    const std::size_t data = 24 * static_cast<std::size_t>(n);
    EXPECT_EQ(words(final_record, 6 * static_cast<std::size_t>(n)), standard_final(n));
    EXPECT_TRUE(all_zero(final_record.substr(data)));
    // N+12: SN12A, SN12B, SN12C (0.5), SN12D as the input gives them.
    const std::string_view n12 = record(o.file, n + 12);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(f32_at(n12, 4 * i), i % 2 == 0 ? 0.0f : 0.25f);
      EXPECT_EQ(f32_at(n12, 4 * (n + i)), i % 2 == 0 ? 0.0f : 1.25f);
      EXPECT_EQ(f32_at(n12, 4 * (3 * n + i)), i % 2 == 0 ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(all_zero(n12.substr(data)));
  }
}

TEST(CompleteRun, PairSeriesOfSixGears) {
  Train train = testing::complete_runs::standard_train(6);
  train.s5c = {3.0f, 1.0f, 2.5f, 2.0f, 2.1f};
  train.every_pair_section = true;  // sections 13 and 15 are there, but not called for
  const Outcome o = run_train(train);
  ASSERT_EQ(o.run.exit_status, 0) << o.run.err;
  ASSERT_EQ(o.file.size(), 19 * kRecord);
  for (const int pair : {1, 3, 5}) {
    SCOPED_TRACE(pair);
    const std::string_view rec = record(o.file, pair + 11);
    EXPECT_EQ(f32_at(rec, 0), static_cast<float>(pair) + 0.5f);
    EXPECT_EQ(f32_at(rec, 4), static_cast<float>(pair) + 0.25f);
    EXPECT_TRUE(all_zero(rec.substr(8)));
  }
  EXPECT_TRUE(all_zero(record(o.file, 13)));
  EXPECT_TRUE(all_zero(record(o.file, 15)));
  // Section 17 (N+11): five values of 0.75.
  const std::string_view n11 = record(o.file, 17);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(f32_at(n11, 4 * i), 0.75f);
  EXPECT_TRUE(all_zero(n11.substr(20)));
  EXPECT_EQ(words(record(o.file, 19), 36), standard_final(6));
}

TEST(CompleteRun, NegativeGearCounts) {
  // N = -1: sections N+11 and N+12 are sections 10 and 11 again, read with no
  // values; the final section is section 12. Every list is empty, so records
  // 10 to 12 hold no data.
  const Outcome one = run_train(testing::complete_runs::standard_train(-1));
  EXPECT_EQ(one.run.exit_status, 0) << one.run.err;
  EXPECT_EQ(one.run.err, "");
  EXPECT_TRUE(one.input_kept);
  ASSERT_EQ(one.file.size(), 12 * kRecord);
  EXPECT_EQ(testing::i16_at(record(one.file, 2), 0), -1);
  EXPECT_EQ(f32_at(record(one.file, 3), 0), 2.0f);  // the module still
  EXPECT_TRUE(all_zero(std::string_view(one.file).substr(9 * kRecord)));

  // N = -11: section N+11 is number 0, found and read; its write stops the
  // run after record 11.
  const Outcome eleven = run_train(testing::complete_runs::standard_train(-11));
  EXPECT_EQ(eleven.run.exit_status, 1);
  EXPECT_EQ(eleven.run.err,
            "\ntovconv: section 0 : run-time error F3001: RECORD\n"
            "- record number 0 is not 1 or more\n");
  EXPECT_TRUE(eleven.input_kept);
  EXPECT_EQ(eleven.file.size(), 11 * kRecord);
}

TEST(FinalSection, ValuesReplaceTheComputedOnes) {
  struct Case {
    std::string text;  // the lines of section 15
    std::vector<float> expected;
  };
  const float rfillet1 = std::bit_cast<float>(0x3EC288EAu);
  const std::vector<Case> cases{
      {"1 2 3 4 5 6\n7 8 9 10 11 12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"/", {1, 1, 1.25f, 1.25f, 0, 0.25f, rfillet1, 0.38f, 0, 0, 0, 0}},
      {",,3.5 /", {1, 1, 3.5f, 1.25f, 0, 0.25f, rfillet1, 0.38f, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Train train = testing::complete_runs::standard_train(2);
    train.final_section = c.text;
    const Outcome o = run_train(train);
    ASSERT_EQ(o.run.exit_status, 0) << o.run.err;
    ASSERT_EQ(o.file.size(), 15 * kRecord);
    const std::string_view rec = record(o.file, 15);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(bits_of(f32_at(rec, 4 * i)), bits_of(c.expected[i])) << "value " << i + 1;
    EXPECT_TRUE(all_zero(rec.substr(48)));
  }
}

TEST(FinalSection, MissingSectionEndsTheRunAfterTheComputation) {
  Train train = testing::complete_runs::standard_train(2);
  train.final_marker = false;
  const Outcome o = run_train(train);
  EXPECT_EQ(o.run.exit_status, 1);
  EXPECT_NE(o.run.err.find("run-time error F2001: READ(TOV.SQN)\n- "), std::string::npos)
      << o.run.err;
  EXPECT_TRUE(o.input_kept);
  EXPECT_EQ(o.file.size(), 14 * kRecord);
}

// One row per exit status through the program; every kind of failure of the
// computation is a row of ToothProfile.NumericFailures, in memory.
TEST(CompleteRun, NumericFailuresOfTheComputation) {
  struct Case {
    std::string name;
    std::int16_t n;
    float module, pressang;
    testing::complete_runs::TrainGear gear1;
    int exit_status;
    std::string report;  // from the error code to the end
  };
  const testing::complete_runs::TrainGear worked = testing::complete_runs::diameter_gear();
  testing::complete_runs::TrainGear no_addendum = worked;  // d_a - 2 m x - d = 0
  no_addendum.tipdia = no_addendum.refdia = 40;
  no_addendum.shift = 0;
  testing::complete_runs::TrainGear huge = worked;
  huge.refdia = 1;
  huge.shift = 0;
  huge.tipdia = 3e38f;
  const std::vector<Case> cases{
      {"zero module, 0/0", 1, 0, 0.34906584f, no_addendum, 129,
       "M6101: MATH\n- floating-point error: invalid\n"},
      {"zero module", 2, 0, 0.34906584f, worked, 131,
       "M6103: MATH\n- floating-point error: divide by 0\n"},
      {"too large for a float", 1, 0.001f, 0.34906584f, huge, 132,
       "M6104: MATH\n- floating-point error: overflow\n"},
      {"angle 2^63", 2, 2, 9223372036854775808.0f, worked, 1,
       "M6201: MATH\n- sine and cosine of PRESSANG 9.223372e+18 rad: the angle is too large to "
       "reduce\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Train train = testing::complete_runs::standard_train(c.n);
    train.module = c.module;
    train.pressang = c.pressang;
    train.gears[0] = c.gear1;
    const Outcome o = run_train(train);
    EXPECT_EQ(o.run.exit_status, c.exit_status) << o.run.err;
    EXPECT_EQ(o.run.out, "");
    EXPECT_TRUE(o.run.err.starts_with("\ntovconv: tooth-profile computation, gear 1")) << o.run.err;
    EXPECT_NE(o.run.err.find(" : run-time error " + c.report), std::string::npos) << o.run.err;
    if (c.report.ends_with('\n')) {
      EXPECT_TRUE(o.run.err.ends_with(c.report)) << o.run.err;
    }
    EXPECT_TRUE(o.input_kept);
    // The computation runs after record N+12 and before the final section.
    ASSERT_EQ(o.file.size(), static_cast<std::size_t>(c.n + 12) * kRecord);
    EXPECT_FALSE(all_zero(record(o.file, c.n + 12)));
    for (std::size_t at = 0; at < o.file.size(); at += 4)
      ASSERT_TRUE(std::isfinite(f32_at(o.file, at))) << "byte " << at;
  }
}

}  // namespace
}  // namespace tov
