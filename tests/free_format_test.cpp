#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "input/free_format.h"
#include "input/text_input.h"
#include "support.h"

namespace tov {
namespace {

using testing::bits_of;

// Targets start as 91, 92, 93, ... so that a kept value is told apart from
// a stored one.
constexpr float k1 = 91, k2 = 92, k3 = 93;

float from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (float v : values)
    out.push_back(bits_of(v));
  return out;
}

struct FloatRead {
  std::vector<float> values;
  std::uint64_t next_line;  // the line the next read starts on
};

FloatRead read_floats(std::string_view text, std::size_t count) {
  MemorySource source(text);
  TextInput input(source);
  std::vector<float> values;
  for (std::size_t i = 0; i < count; ++i)
    values.push_back(91.0f + static_cast<float>(i));
  std::vector<Target> targets(values.begin(), values.end());
  read_free_format(input, targets);
  return {values, input.line_number()};
}

std::optional<Failure> failure_of(std::string_view text, std::span<const Target> targets) {
  MemorySource source(text);
  TextInput input(source);
  try {
    read_free_format(input, targets);
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

struct ReadCase {
  std::string_view text;
  std::vector<float> after;
  std::uint64_t next_line;
};

void check_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input \"" << c.text << "\"");
    const FloatRead read = read_floats(c.text, c.after.size());
    EXPECT_EQ(bits(read.values), bits(c.after));
    EXPECT_EQ(read.next_line, c.next_line);
  }
}

TEST(FreeFormat, SeparatorsAndLines) {
  check_reads({
      {"1.5 2.5 3.5 4.5\nX", {1.5f, 2.5f, 3.5f}, 2},
      {"1.5\t2.5\t\t3.5\nX", {1.5f, 2.5f, 3.5f}, 2},
      {"1.5\n2.5,3.5\nX", {1.5f, 2.5f, 3.5f}, 3},
      {"1.5\n\n  \n2.5 3.5\nX", {1.5f, 2.5f, 3.5f}, 5},
      {"1.5 , 2.5 ,3.5\nX", {1.5f, 2.5f, 3.5f}, 2},
      {"1,5\nX", {1, 5}, 2},
      // A comma at a line end is followed by a blank only: no null value.
      {"1.5 ,\n2.5\nX", {1.5f, 2.5f}, 3},
      {"   1.5   \nX", {1.5f}, 2},
  });
}

TEST(FreeFormat, NullValuesKeepTheTarget) {
  check_reads({
      {"1.5,,3.5\nX", {1.5f, k2, 3.5f}, 2},
      {"1.5, ,3.5\nX", {1.5f, k2, 3.5f}, 2},
      {"1.5,\t,3.5\nX", {1.5f, k2, 3.5f}, 2},
      {",2.5,3.5\nX", {k1, 2.5f, 3.5f}, 2},
      {"  \t,2.5,3.5\nX", {k1, 2.5f, 3.5f}, 2},
      {"\n , 2.5 3.5\nX", {k1, 2.5f, 3.5f}, 3},
      {",,,\nX", {k1, k2, k3}, 2},
      // Two commas with only a line end between them: a null value, and it
      // settles the last target, so the rest of that line is discarded.
      {"1.5,\n,2.5\nX", {1.5f, k2}, 3},
      {"1.5,\n\n,2.5\nX", {1.5f, k2}, 4},
  });
}

TEST(FreeFormat, Repeats) {
  check_reads({
      {"2*7.5 1\nX", {7.5f, 7.5f, 1}, 2},
      {"3*,7\nX", {k1, k2, k3, 7}, 2},
      {"3* 1.5\nX", {k1, k2, k3, 1.5f}, 2},
      {"1*4 2*5\nX", {4, 5, 5}, 2},
      {"02*6 1\nX", {6, 6, 1}, 2},
      {"3*1E1\nX", {10, 10, 10}, 2},
      // Cut at the end of the list; the rest of the line is ignored.
      {"5*2 9\nX", {2, 2, 2}, 2},
      {"1 99999999*2\nX", {1, 2, 2}, 2},
      {"2*5,,3\nX", {5, 5, k3, 3}, 2},
  });
}

TEST(FreeFormat, SlashEndsTheRead) {
  check_reads({
      {"1.5 /\nX", {1.5f, k2, k3}, 2},
      {"1.5/2.5 3.5\nX", {1.5f, k2, k3}, 2},
      {"/ 1 2 3\nX", {k1, k2, k3}, 2},
      {"1.5,/\nX", {1.5f, k2, k3}, 2},
      {"1.5,,/\nX", {1.5f, k2, k3}, 2},
      {"2*4/ 9\nX", {4, 4, k3}, 2},
      {"2*/ 9\nX", {k1, k2, k3}, 2},
      {"1.5\n/\n3\nX", {1.5f, k2, k3}, 3},
      {"1 2 3/\nX", {1, 2, 3}, 2},
  });
}

// Where the next read starts: after the line on which the read ended.
TEST(FreeFormat, EndOfReadDiscardsTheRestOfItsLine) {
  check_reads({
      {"1 2\nX", {1, 2}, 2},
      {"1 2 \nX", {1, 2}, 2},
      {"1 2 3 junk\nX", {1, 2}, 2},
      {"1 2\r 3\nX", {1, 2}, 2},
      // Characters after a carriage return are never read.
      {"1 2\r3\n4\nX", {1, 2, 4}, 3},
      // "r*" at a line end, settling the last targets: the line end was
      // passed while looking for a value behind the star, so the whole
      // following line is discarded.
      {"1 2*\nNEXT\nX", {1, k2, k3}, 3},
      {"2*\nNEXT\nX", {k1, k2}, 3},
      {"1 2*\r\nNEXT\nX", {1, k2, k3}, 3},
      // The same with a blank after the star, or with targets left over.
      {"1 2* \nX", {1, k2, k3}, 2},
      {"2*\n5\nX", {k1, k2, 5}, 3},
  });
}

TEST(FreeFormat, SecondReadStartsWhereTheFirstLeft) {
  MemorySource source("1 2*\nskipped 7\n8 9\n10\n");
  TextInput input(source);
  float a = 0, b = 0, c = 0, d = 0;
  const Target first[] = {a, b, c};
  read_free_format(input, first);
  const Target second[] = {d};
  read_free_format(input, second);
  EXPECT_EQ(a, 1.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(d, 8.0f);  // "9" is discarded with the rest of line 3
  read_free_format(input, second);
  EXPECT_EQ(d, 10.0f);
}

TEST(FreeFormat, EmptyListConsumesOneLine) {
  MemorySource source("ignored 1 2\n5\n");
  TextInput input(source);
  read_free_format(input, {});
  EXPECT_EQ(input.line_number(), 2u);
  float x = 0;
  const Target one[] = {x};
  read_free_format(input, one);
  EXPECT_EQ(x, 5.0f);

  // At the end of the input there is no line to consume.
  const std::optional<Failure> failure = failure_of("", {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error(), Error::EndOfFile);
  EXPECT_TRUE(failure->location().at_end_of_input);
}

TEST(FreeFormat, FloatSyntax) {
  struct Case {
    std::string_view text;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"5", 0x40a00000},
      {"5.", 0x40a00000},
      {".5", 0x3f000000},
      {"-.5", 0xbf000000},
      {"+5.25", 0x40a80000},
      {"1e2", 0x42c80000},
      {"1D2", 0x42c80000},
      {"1d2", 0x42c80000},
      {"1E+02", 0x42c80000},
      {"1.5+3", 0x44bb8000},  // 1500
      {"25-1", 0x40200000},   // 2.5
      {"-2.5E-1", 0xbe800000},
      {"0000000000000000000000000001.5", 0x3fc00000},
      {"1E-50", 0x00000000},
      {"-1E-50", 0x80000000},  // too small: a zero of the same sign
      {"-1E-46", 0x80000000},  // a double, but too small for a float
      {"-0", 0x00000000},      // a written minus zero is +0.0
      {"-0.0", 0x00000000},
      {"-0E5", 0x00000000},
      {"1E-40", 0x000116c2},  // subnormal
      {"3.4028234663852886e38", 0x7f7fffff},
      {"-3.4028234E38", 0xff7fffff},
      // Rounded to a 64-bit float first: 1.00000005960464478 becomes the
      // exact midpoint between 1.0f and the next float, which then rounds
      // to even (1.0f). Rounded straight to 32 bits it would be 0x3f800001.
      {"1.00000005960464478", 0x3f800000},
      // Only the first 18 significant digits are converted: the full value
      // lies just above a 64-bit midpoint and would give 0x3f800001; its
      // first 18 digits lie below it and give 1.0f.
      {"1.0000000596046448865", 0x3f800000},
      {"10000000596046448865E-19", 0x3f800000},
      {"1.0000000596046448870", 0x3f800000},
      // The 18th digit does count: this lies above that midpoint.
      {"1.00000005960464489", 0x3f800001},
      {"1.0000000596046448900000", 0x3f800001},
      // Digits after the 18th still count for the size of the number.
      {"1234567890123456789999", 0x6285da24},       // 1.2345679E21
      {"12345678901234567899999e-22", 0x3f9e0652},  // 1.2345679
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value \"" << c.text << "\"");
    const FloatRead read = read_floats(std::string(c.text) + "\n", 1);
    EXPECT_EQ(bits_of(read.values[0]), c.bits);
  }
}

TEST(FreeFormat, ValueLengthLimit) {
  // 100 characters are accepted, 101 are not; leading zeros count.
  const std::string longest = "1." + std::string(97, '0') + "5";
  ASSERT_EQ(longest.size(), 100u);
  EXPECT_EQ(read_floats(longest + "\n", 1).values[0], 1.0f);

  float x = 7;
  const Target one[] = {x};
  for (const std::string& text :
       {"0" + longest, std::string(250, '1'), "2*" + std::string(101, '1')}) {
    const std::optional<Failure> failure = failure_of(" " + text + "\n", one);
    ASSERT_TRUE(failure) << text;
    EXPECT_EQ(failure->error(), Error::ValueTooLong) << text;
    EXPECT_EQ(failure->location().line, 1u);
    EXPECT_EQ(x, 7.0f);
  }
}

TEST(FreeFormat, RejectedValues) {
  struct Case {
    std::string_view text;
    bool integer;
    Error error;
  };
  const Case cases[] = {
      {"1.5E", false, Error::BadReal},
      {"1.5x", false, Error::BadReal},
      {"1.5.2", false, Error::BadReal},
      {"1..5", false, Error::BadReal},
      {".", false, Error::BadReal},
      {"-", false, Error::BadReal},
      {"+", false, Error::BadReal},
      {"E5", false, Error::BadReal},
      {"1E+", false, Error::BadReal},
      {"1.5e+-3", false, Error::BadReal},
      {"1.5E3.0", false, Error::BadReal},
      {"--1", false, Error::BadReal},
      {"[rec=4]", false, Error::BadReal},
      {"3.5E38", false, Error::RealRange},
      {"-3.5E38", false, Error::RealRange},
      // Above the largest float, though rounding to 32 bits would reach it.
      {"3.40282350E38", false, Error::RealRange},
      {"1E999999999", false, Error::RealRange},
      {"'abc'", false, Error::NotANumber},
      {"\"abc\"", false, Error::NotANumber},
      {"(1.5,2)", false, Error::NotANumber},
      {"'7'", true, Error::NotANumber},
      {"0*5", false, Error::BadRepeat},
      {"00*5", false, Error::BadRepeat},
      {"*5", false, Error::BadRepeat},
      {"2*3*4", false, Error::BadRepeat},
      {"-2*5", false, Error::BadRepeat},
      {"a*5", false, Error::BadRepeat},
      {"2*1.5x", false, Error::BadReal},
      {"7.0", true, Error::BadInteger},
      {"7E0", true, Error::BadInteger},
      {"-", true, Error::BadInteger},
      {"1-", true, Error::BadInteger},
      {"0x10", true, Error::BadInteger},
      {"40000", true, Error::IntegerRange},
      {"32768", true, Error::IntegerRange},
      {"-32769", true, Error::IntegerRange},
      {"99999999999999999999", true, Error::IntegerRange},
      {"2*1.5", true, Error::BadInteger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value \"" << c.text << "\"");
    float f = 91;
    std::int16_t i = 91;
    const Target target = c.integer ? Target(i) : Target(f);
    const std::optional<Failure> failure =
        failure_of("\n " + std::string(c.text) + "\n", {&target, 1});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), c.error);
    EXPECT_EQ(failure->location().line, 2u);
    EXPECT_EQ(f, 91.0f);
    EXPECT_EQ(i, 91);
  }
}

TEST(FreeFormat, IntegerTargets) {
  struct Case {
    std::string_view text;
    std::vector<std::int16_t> after;
  };
  const Case cases[] = {
      {"7", {7}},
      {"+7", {7}},
      {"007", {7}},
      {"-0", {0}},
      {"-32768 32767", {-32768, 32767}},
      {"2*-5", {-5, -5}},
      {"1,,3", {1, 91, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input \"" << c.text << "\"");
    std::vector<std::int16_t> values(c.after.size(), 91);
    std::vector<Target> targets(values.begin(), values.end());
    const std::string text = std::string(c.text) + "\n";
    MemorySource source(text);
    TextInput input(source);
    read_free_format(input, targets);
    EXPECT_EQ(values, c.after);
  }
}

TEST(FreeFormat, MixedListsAndRepeatsAcrossThem) {
  std::int16_t n = 0, m = 0;
  float x = 0, y = 0;
  const Target list[] = {n, x, m, y};
  MemorySource source("3 2.5\n-4 1E1\n4*6\n3 2.5 4.0\n");
  TextInput input(source);
  read_free_format(input, list);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(m, -4);
  EXPECT_EQ(y, 10.0f);
  read_free_format(input, list);  // one repeat over integers and floats
  EXPECT_EQ(n, 6);
  EXPECT_EQ(x, 6.0f);
  EXPECT_EQ(m, 6);
  EXPECT_EQ(y, 6.0f);
  try {
    read_free_format(input, list);
    ADD_FAILURE() << "4.0 was stored into an integer";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::BadInteger);
    EXPECT_EQ(failure.location().line, 4u);
  }
  // Targets filled before the bad value keep their new values.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(m, 6);
}

TEST(FreeFormat, KeptTargetsKeepTheirBits) {
  float nan = from_bits(0x7fc01234);
  float minus_zero = from_bits(0x80000000);
  float after_slash = from_bits(0xff800000);
  const Target list[] = {nan, minus_zero, after_slash};
  MemorySource source(",2*/\n");
  TextInput input(source);
  read_free_format(input, list);
  EXPECT_EQ(bits_of(nan), 0x7fc01234u);
  EXPECT_EQ(bits_of(minus_zero), 0x80000000u);
  EXPECT_EQ(bits_of(after_slash), 0xff800000u);
}

TEST(FreeFormat, EndOfInputWhileTargetsRemain) {
  for (std::string_view text : {"1.5 2.5", "1.5 2.5\n", "1.5\n\n2.5\n\n", "1.5, 2.5,"}) {
    SCOPED_TRACE(::testing::Message() << "input \"" << text << "\"");
    float a = 0, b = 0, c = 9;
    const Target list[] = {a, b, c};
    const std::optional<Failure> failure = failure_of(text, list);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), Error::EndOfFile);
    EXPECT_TRUE(failure->location().at_end_of_input);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, 2.5f);
    EXPECT_EQ(c, 9.0f);
  }
}

TEST(FreeFormat, FailureCarriesTheLineOfTheBadValue) {
  MemorySource source("1\n2\n\n3 1.5x 4\n");
  TextInput input(source);
  float a = 0, b = 0;
  const Target first[] = {a};
  read_free_format(input, first);
  read_free_format(input, first);
  const Target second[] = {a, b};
  try {
    read_free_format(input, second);
    ADD_FAILURE() << "1.5x was accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.error(), Error::BadReal);
    EXPECT_EQ(failure.location().line, 4u);
    EXPECT_FALSE(failure.location().at_end_of_input);
  }
}

// The message goes into a one-line report: bytes of the input that a
// terminal would not show as they are must not reach it raw.
TEST(FreeFormat, MessageShowsUnprintableBytesEscaped) {
  float x = 0;
  const Target one[] = {x};
  for (std::string_view text : {std::string_view("1.5\0x\n", 6), std::string_view("\x01\x7f\xff\n"),
                                std::string_view("'\x1b[2J'\n")}) {
    const std::optional<Failure> failure = failure_of(text, one);
    ASSERT_TRUE(failure);
    for (unsigned char c : failure->message())
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int{c} << " in " << failure->message();
  }
}

}  // namespace
}  // namespace tov
