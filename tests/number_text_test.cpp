// The number conversions run on fast_float and {fmt} in every build; natively
// they must give exactly what the C++ library's own conversions gave before,
// bit for bit and character for character.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/float_text.h"
#include "input/free_format.h"

namespace tov {
namespace {

// Gives the plain std::to_chars form, the reference for both ShortestText tests. That overload
// picks the shorter of fixed and scientific notation, and fixed on a tie: 123456792 stays as it
// is, while 100000 becomes 1e+05. No terminating null is written, so the string ends at
// result.ptr.
template <typename T>
std::string library_shortest(T value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Floats of every exponent with random mantissas, both signs; the subnormals;
// the neighbours of every power of ten and of the integers where the plain
// form turns from fixed to scientific notation; zeros, extremes, NaN and
// infinities.
std::vector<float> float_sample() {
  std::mt19937 random(20261221);
  std::vector<float> values;
  auto add_bits = [&](std::uint32_t bits) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(std::bit_cast<float>(bits | 0x80000000u));
  };
  // Stops before exponent 255, which encodes infinity and NaN; exponent 0 gives the zeros and
  // subnormals. Mantissa 0 is a power of two, where the gap to the float below is usually half the
  // gap above, a special case for shortest digits.
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    add_bits(exponent << 23);
    add_bits((exponent << 23) | 0x7fffffu);
    for (int i = 0; i < 2000; ++i)
      add_bits((exponent << 23) | (random() & 0x7fffffu));
  }
  for (std::uint32_t bits = 1; bits < 5000; ++bits)
    add_bits(bits);
  for (int power = -46; power <= 39; ++power) {
    const float ten = std::pow(10.0f, static_cast<float>(power));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(ten);
    // Neighbouring bit patterns of one sign are neighbouring floats, so stepping the integer
    // visits three on each side. 10^39 overflows to infinity, 0x7f800000, and there the steps
    // cover the three largest finite floats and three NaN patterns.
    for (std::uint32_t near = bits - 3; near <= bits + 3; ++near)
      add_bits(near);
  }
  // The factor leaves a fraction, hence the rounding below. From 2^23 on floats have no fraction,
  // so the neighbours stay distinct; smaller ones usually round to the same integer.
  for (float integer = 1; integer < 2e7f; integer = std::nextafter(integer * 1.37f, 3e7f)) {
    for (float near : {std::nextafter(integer, 0.0f), integer, std::nextafter(integer, 3e7f)})
      values.push_back(std::round(near));
  }
  for (float v :
       {0.38f, 84.00001f, 123456792.0f, 1e5f, 1e4f, 99999.0f, 100001.0f, 1e-4f, 1e-5f, 0.001234f,
        std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
        std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    values.push_back(v);
    values.push_back(-v);
  }
  return values;
}

TEST(ShortestText, FloatMatchesTheLibraryForm) {
  EXPECT_EQ(shortest_float(0.38f), "0.38");
  EXPECT_EQ(shortest_float(1e-45f), "1e-45");
  EXPECT_EQ(shortest_float(3.4028235e+38f), "3.4028235e+38");
  EXPECT_EQ(shortest_float(84.00001f), "84.00001");
  EXPECT_EQ(shortest_float(123456792.0f), "123456792");
  EXPECT_EQ(shortest_float(-0.0f), "-0");
  int mismatches = 0;
  for (float value : float_sample()) {
    const std::string expected = library_shortest(value);
    const std::string actual = shortest_float(value);
    // The mismatch is counted before the limit is tested, so only the first ten are printed while
    // the final check sees the total.
    if (actual != expected && ++mismatches <= 10)
      ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint32_t>(value) << ": " << actual
                    << " instead of " << expected;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ShortestText, DoubleMatchesTheLibraryForm) {
  std::mt19937_64 random(1221);
  std::vector<double> values;
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent) {
    // Shifting a 64-bit random value right by 12 leaves 52 bits, exactly the mantissa of a double,
    // so the exponent bits stay as chosen.
    for (int i = 0; i < 200; ++i)
      values.push_back(std::bit_cast<double>((exponent << 52) | (random() >> 12)));
  }
  for (std::uint64_t bits = 1; bits < 2000; ++bits)
    values.push_back(std::bit_cast<double>(bits));
  for (int power = -324; power <= 308; ++power) {
    const double ten = std::pow(10.0, power);
    values.push_back(ten);
    values.push_back(std::nextafter(ten, 0.0));
    values.push_back(std::nextafter(ten, HUGE_VAL));
  }
  for (double integer = 1; integer < 1e24; integer *= 1.29)
    values.push_back(std::round(integer));
  // The degrees tovdump writes: a float angle widened and scaled.
  for (float degrees = -360; degrees <= 360; degrees += 0.37f)
    values.push_back(static_cast<double>(degrees * 0.017453292f) * 57.29577951308232);
  values.push_back(std::numeric_limits<double>::infinity());
  values.push_back(std::numeric_limits<double>::quiet_NaN());
  values.push_back(0.0);
  int mismatches = 0;
  for (double magnitude : values) {
    for (double value : {magnitude, -magnitude}) {
      const std::string expected = library_shortest(value);
      const std::string actual = shortest_double(value);
      if (actual != expected && ++mismatches <= 10)
        ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(value) << ": "
                      << actual << " instead of " << expected;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The reader's rule as it was written with the library's conversion: the
// first 18 significant digits, converted to double, then to float; larger
// than the largest float is out of range.
std::optional<float> library_read(const std::string& mantissa, long exponent) {
  // Treats the value as 0.ddd times 10^scale, with the digits starting at the first nonzero one.
  // For mantissa 0.00123 and exponent 2, digits is 000123, point 1 and first 3, so scale is 1 - 3
  // + 2 = 0; the text becomes 123e-3, which is 0.123.
  std::string digits;
  long point = -1;
  for (char c : mantissa) {
    if (c == '.')
      point = static_cast<long>(digits.size());
    else
      digits += c;
  }
  if (point < 0) point = static_cast<long>(digits.size());
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0.0f;
  const long scale = point - static_cast<long>(first) + exponent;
  // With a nonzero first digit the value is at least 10^(scale - 1), so from scale 41 on it is
  // 10^40 or more, beyond every finite float.
  if (scale > 40) return std::nullopt;
  if (scale < -400) return 0.0f;
  // Digits past the 18th are cut off, not rounded. The exponent is lowered by the number kept
  // because the text now starts with an integer.
  const std::string kept = digits.substr(first, 18);
  const std::string text = kept + "e" + std::to_string(scale - static_cast<long>(kept.size()));
  double magnitude = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  // On a range error from_chars leaves magnitude unchanged and does not say which end was passed;
  // the sign of scale tells overflow from underflow.
  if (result.ec == std::errc::result_out_of_range) magnitude = scale > 0 ? HUGE_VAL : 0.0;
  // Compared as a double, before narrowing: 3.4028235E38 lies just above the largest float, about
  // 3.40282347E38, and is out of range, although the cast alone would round it down to that float.
  if (magnitude > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(magnitude);
}

struct Generated {
  std::string mantissa;
  long exponent;
};

// Decimal texts of every length and scale; among them the exact midpoints
// between neighbouring floats and their nearest neighbours, where reading
// through double and rounding twice is most fragile.
std::vector<Generated> generated_values() {
  std::mt19937 random(1813);
  std::vector<Generated> values;
  for (int i = 0; i < 60000; ++i) {
    // Lengths run from 1 to 30, so many mantissas exceed the 18 digits kept. Exponents from -65 to
    // 44 reach past both ends of the float range.
    const int length = 1 + static_cast<int>(random() % 30);
    std::string mantissa;
    for (int d = 0; d < length; ++d)
      mantissa += static_cast<char>('0' + random() % 10);
    if (random() % 2) mantissa.insert(random() % (mantissa.size() + 1), ".");
    values.push_back({mantissa, static_cast<long>(random() % 110) - 65});
  }
  for (int i = 0; i < 60000; ++i) {
    // The remainder is at most 0x7f7ffffe, one below the largest float, so the next float up is
    // finite. The midpoint needs one more mantissa bit than a float, which a double holds exactly.
    const float low = std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x7f7fffffu));
    const double midpoint =
        (static_cast<double>(low) +
         static_cast<double>(std::nextafter(low, std::numeric_limits<float>::infinity()))) /
        2;
    for (double near : {std::nextafter(midpoint, 0.0), midpoint, std::nextafter(midpoint, 1e39)}) {
      char buffer[64];
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, near, std::chars_format::scientific, 24)
              .ptr;
      const std::string text(buffer, end);
      const std::size_t e = text.find('e');
      values.push_back({text.substr(0, e), std::stol(text.substr(e + 1))});
    }
  }
  return values;
}

TEST(ReadNumber, MatchesTheLibraryConversion) {
  int mismatches = 0;
  for (const Generated& value : generated_values()) {
    const std::string text = value.mantissa + "E" + std::to_string(value.exponent);
    const std::optional<float> expected = library_read(value.mantissa, value.exponent);
    std::optional<float> actual;
    try {
      actual = parse_float_value(text);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.error(), Error::RealRange) << text;
    }
    // Equal means both out of range or the same bits; the first condition ensures that actual
    // holds a value when it is dereferenced.
    const bool same = expected.has_value() == actual.has_value() &&
                      (!expected || std::bit_cast<std::uint32_t>(*expected) ==
                                        std::bit_cast<std::uint32_t>(*actual));
    if (!same && ++mismatches <= 10)
      ADD_FAILURE() << text << ": " << (actual ? shortest_float(*actual) : "out of range")
                    << " instead of " << (expected ? shortest_float(*expected) : "out of range");
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tov
