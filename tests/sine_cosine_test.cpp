// The converter's own sine and cosine: the double nearest to the exact
// value, for every float angle, so that the native and the WebAssembly
// builds store the same bits.
#include "geometry/sine_cosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/bit_cast.h"

namespace tov {
namespace {

std::uint64_t bits_of(double value) {
  return bit_cast<std::uint64_t>(value);
}

TEST(SineCosine, GivesTheNearestDoubleAtTheHardPlaces) {
  // Expected bits from a 500-bit evaluation.
  const struct Case {
    std::uint32_t angle;
    std::uint64_t sine;
    std::uint64_t cosine;
  } cases[] = {
      {0x00000001u, 0x36A0000000000000u, 0x3FF0000000000000u},  // smallest float
      {0x31FFFFFFu, 0x3E3FFFFFE0000000u, 0x3FF0000000000000u},  // below 2^-27: the angle and 1
      {0x32000000u, 0x3E40000000000000u, 0x3FF0000000000000u},  // 2^-27: the series
      {0x3EB2B8C2u, 0x3FD5E3A86A4B1CF1u, 0x3FEE11F6442F82D6u},  // 0.34906584, 20 degrees
      {0x3F0007AEu, 0x3FDEB097C5B4E735u, 0x3FEC14B23180CBB2u},  // 0.500117183
      {0x3F0009ADu, 0x3FDEB107E01724ADu, 0x3FEC1493900960ABu},  // glibc's sine is 1 ulp off
      {0x40000ED7u, 0x3FED15DFAA0BC596u, 0xBFDAAFA40BAC57E7u},  // glibc's cosine is 1 ulp off
      {0x3F490FDAu, 0x3FE6A09E582AA394u, 0x3FE6A09E74D3D3FCu},  // below pi/4: not reduced
      {0x3F490FDBu, 0x3FE6A09E6ECB41FEu, 0x3FE6A09E5E333598u},  // above pi/4: reduced
      {0x3FC90FDBu, 0x3FEFFFFFFFFFFFF7u, 0xBE6777A5CF72CECCu},  // pi/2
      {0x40490FDBu, 0xBE7777A5CF72CEC6u, 0xBFEFFFFFFFFFFFDEu},  // pi
      {0xC0C90FDBu, 0xBE8777A5CF72CEADu, 0x3FEFFFFFFFFFFF76u},  // -2 pi
      {0x4F000081u, 0xBFEF78E8C34A6275u, 0xBFC726515ADB5A5Du},  // 2^31 and a little
      {0x5E000385u, 0xBFEB5C37FE0A3B46u, 0xBFE09880F5D11001u},  // 2^61 and a little
      {0x5EFFFFFFu, 0x3FCC048B38A8BBF6u, 0xBFEF3957BAD70E07u},  // the largest float below 2^63
      {0x7F7FFFFFu, 0xBFE0B33665089575u, 0x3FEB4BF2C79BDFCEu},  // the largest float
  };
  for (const Case& c : cases) {
    const float angle = bit_cast<float>(c.angle);
    SCOPED_TRACE(::testing::Message() << std::hexfloat << angle);
    const SineCosine result = sine_cosine(angle);
    EXPECT_EQ(bits_of(result.sine), c.sine);
    EXPECT_EQ(bits_of(result.cosine), c.cosine);
    // The sine is odd, the cosine even.
    const SineCosine mirrored = sine_cosine(-angle);
    EXPECT_EQ(bits_of(mirrored.sine), bits_of(-result.sine));
    EXPECT_EQ(bits_of(mirrored.cosine), c.cosine);
  }
  EXPECT_EQ(bits_of(sine_cosine(-0.0f).sine), bits_of(-0.0));
  EXPECT_EQ(bits_of(sine_cosine(0.0f).cosine), bits_of(1.0));
  EXPECT_TRUE(std::isnan(sine_cosine(INFINITY).sine));
}

// Of two neighbouring doubles, the one nearer to the long double `exact`;
// 0 where the long double cannot tell (too near to their midpoint, as most
// of the C library's misses are).
double nearer(double a, double b, long double exact) {
  const long double middle = (static_cast<long double>(a) + b) / 2;
  const long double margin = std::fabs(exact) * 0x1p-60L;  // a few ulps of the long double
  if (std::fabs(exact - middle) <= margin) return 0;
  return (exact < middle) == (a < b) ? a : b;
}

// Every float of a sample of the angles tovconv takes (below 2^63), and
// densely the pressure angles in use (0.1 to 1.6): at most one ulp from the
// C library, and where the two differ, never the farther one by the long
// double functions.
TEST(SineCosine, AgreesWithTheCLibraryOrIsNearerOnASampleOfFloats) {
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
  } ranges[] = {{0x00000000u, 0x5EFFFFFFu, 3001}, {0x3DCCCCCDu, 0x3FCCCCCDu, 67}};
  long long sampled = 0, differ = 0;
  for (const Range& range : ranges) {
    for (std::uint64_t bits = range.first; bits <= range.last; bits += range.step) {
      for (const std::uint32_t sign : {0u, 0x80000000u}) {
        const float angle = bit_cast<float>(static_cast<std::uint32_t>(bits) | sign);
        const SineCosine ours = sine_cosine(angle);
        const double library[2] = {std::sin(static_cast<double>(angle)),
                                   std::cos(static_cast<double>(angle))};
        const double mine[2] = {ours.sine, ours.cosine};
        ++sampled;
        for (int f = 0; f < 2; ++f) {
          if (bits_of(mine[f]) == bits_of(library[f])) continue;
          ++differ;
          ASSERT_TRUE(std::nextafter(library[f], mine[f]) == mine[f])
              << (f ? "cosine of " : "sine of ") << std::hexfloat << angle << ": " << mine[f]
              << ", the C library " << library[f];
          const long double exact = f ? std::cos(static_cast<long double>(angle))
                                      : std::sin(static_cast<long double>(angle));
          const double chosen = nearer(mine[f], library[f], exact);
          if (chosen != 0) {
            ASSERT_EQ(bits_of(chosen), bits_of(mine[f]))
                << (f ? "cosine of " : "sine of ") << std::hexfloat << angle;
          }
        }
      }
    }
  }
  // glibc 2.36 misses the nearest double for about 1 in 2000 angles.
  std::printf("%lld of %lld results differ from the C library's by one ulp\n", differ, 2 * sampled);
}

}  // namespace
}  // namespace tov
