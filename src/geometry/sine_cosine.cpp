// Built with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would break the error terms below and give other bits on other machines.
#include "geometry/sine_cosine.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/bit_cast.h"

namespace tov {
namespace {

// A value hi + lo kept as two doubles, |lo| at most half an ulp of hi:
// about 106 bits, enough to round the result once, to the nearest double.
struct Double2 {
  double hi;
  double lo;
};

Double2 quick_two_sum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

Double2 two_sum(double a, double b) {
  const double s = a + b;
  const double b_part = s - a;
  return {s, (a - (s - b_part)) + (b - b_part)};
}

// Dekker's product: exact without a fused multiply-add.
Double2 two_product(double a, double b) {
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ta = kSplitter * a;
  const double a_hi = ta - (ta - a);
  const double a_lo = a - a_hi;
  const double tb = kSplitter * b;
  const double b_hi = tb - (tb - b);
  const double b_lo = b - b_hi;
  const double p = a * b;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

Double2 add(Double2 a, Double2 b) {
  Double2 s = two_sum(a.hi, b.hi);
  const Double2 t = two_sum(a.lo, b.lo);
  s = quick_two_sum(s.hi, s.lo + t.hi);
  return quick_two_sum(s.hi, s.lo + t.lo);
}

Double2 multiply(Double2 a, Double2 b) {
  const Double2 p = two_product(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// The bits of 2/pi after the point, 32 to a word (320 bits: enough for the
// largest float).
constexpr std::uint32_t kTwoOverPi[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                        0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0};
constexpr Double2 kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// 32 bits of 2/pi from bit `first` on (bit 0 is the first after the point;
// the bits before it are zero).
std::uint32_t two_over_pi_bits(int first) {
  if (first <= -32) return 0;
  if (first < 0) return kTwoOverPi[0] >> -first;
  const int word = first / 32;
  const std::uint64_t pair = (std::uint64_t{kTwoOverPi[word]} << 32) | kTwoOverPi[word + 1];
  return static_cast<std::uint32_t>(pair >> (32 - first % 32));
}

struct Reduced {
  Double2 angle;     // in [-pi/4, pi/4]
  unsigned quarter;  // the angle is this plus quarter * pi/2, modulo 2 pi
};

// Exact reduction of a positive float of pi/4 or more: its 24-bit integer
// significand times the bits of 2/pi that matter at its exponent, in 224-bit
// fixed point with 192 bits after the point (the product modulo 4 is all
// that counts). The nearest float to a multiple of pi/2 is far enough from
// it that well over 106 of those bits remain.
Reduced reduce(float angle) {
  constexpr int kWords = 7;
  constexpr int kFractionBits = 192;
  const std::uint32_t bits = bit_cast<std::uint32_t>(angle);
  const std::uint64_t significand = (bits & 0x7FFFFFu) | 0x800000u;
  const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 150;
  const int top = exponent + kFractionBits;  // bits of 2/pi above 2^-top count
  std::uint32_t product[kWords];
  std::uint64_t carry = 0;
  for (int k = 0; k < kWords; ++k) {
    carry += significand * two_over_pi_bits(top - 32 * (k + 1));
    product[k] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  unsigned quarter = product[kWords - 1] & 3u;
  bool negative = false;
  if (product[kWords - 2] >> 31) {  // fraction of one half or more: round up
    quarter = (quarter + 1) & 3u;
    negative = true;
    std::uint64_t borrow = 0;
    for (int k = 0; k < kWords - 1; ++k) {
      const std::uint64_t difference = 0 - std::uint64_t{product[k]} - borrow;
      product[k] = static_cast<std::uint32_t>(difference);
      borrow = (difference >> 32) & 1u;
    }
  }
  int lead = kWords - 2;
  while (lead >= 0 && product[lead] == 0)
    --lead;
  if (lead < 0) return {{0.0, 0.0}, quarter};
  auto word = [&](int k) { return k >= 0 ? std::uint64_t{product[k]} : 0; };
  const std::uint64_t high = (word(lead) << 32) | word(lead - 1);
  const std::uint64_t low = (word(lead - 2) << 32) | word(lead - 3);
  const int scale = 32 * (lead - 3) - kFractionBits;  // the weight of bit 0 of `low`
  // 128 bits in three exactly representable parts.
  const double part1 = std::ldexp(static_cast<double>(high >> 11), scale + 75);
  const double part2 =
      std::ldexp(static_cast<double>(((high & 0x7FFu) << 42) | (low >> 22)), scale + 22);
  const double part3 = std::ldexp(static_cast<double>(low & 0x3FFFFFu), scale);
  Double2 fraction = add(two_sum(part1, part2), {part3, 0.0});
  if (negative) fraction = {-fraction.hi, -fraction.lo};
  return {multiply(fraction, kHalfPi), quarter};
}

// Taylor series in u = r^2 for |r| <= pi/4. Terms from u^8 on are below
// 2^-47 of the sum and are summed in double; the rest in double-double.
constexpr int kSplitTerm = 8;
constexpr Double2 kSineTerms[kSplitTerm] = {  // (-1)^n / (2n+1)!
    {1.0, 0.0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97}};
constexpr double kSineTail[] = {  // n = 8 to 14
    0x1.952c77030ad4ap-49, -0x1.2f49b46814157p-57, 0x1.71b8ef6dcf572p-66, -0x1.761b41316381ap-75,
    0x1.3f3ccdd165fa9p-84, -0x1.d1ab1c2dccea3p-94, 0x1.259f98b4358adp-103};
constexpr Double2 kCosineTerms[kSplitTerm] = {  // (-1)^n / (2n)!
    {1.0, 0.0},
    {-0x1.0000000000000p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92}};
constexpr double kCosineTail[] = {  // n = 8 to 15
    0x1.ae7f3e733b81fp-45, -0x1.6827863b97d97p-53, 0x1.e542ba4020225p-62, -0x1.0ce396db7f853p-70,
    0x1.f2cf01972f578p-80, -0x1.88e85fc6a4e5ap-89, 0x1.0a18a2635085dp-98, -0x1.3932c5047d60ep-108};

template <std::size_t TailSize>
Double2 series(Double2 u, const Double2 (&terms)[kSplitTerm], const double (&tail)[TailSize]) {
  double sum = tail[TailSize - 1];
  for (std::size_t n = TailSize - 1; n-- > 0;)
    sum = sum * u.hi + tail[n];
  Double2 total = {sum, 0.0};
  for (int n = kSplitTerm; n-- > 0;)
    total = add(multiply(total, u), terms[n]);
  return total;
}

}  // namespace

SineCosine sine_cosine(float angle) {
  const float magnitude = std::fabs(angle);
  if (!std::isfinite(magnitude)) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    return {kNaN, kNaN};
  }
  // Below 2^-27 the series rounds to the angle and to 1 (also for +-0).
  if (magnitude < 0x1p-27f) return {static_cast<double>(angle), 1.0};
  Reduced reduced{{magnitude, 0.0}, 0};
  if (magnitude >= 0.785398163f) reduced = reduce(magnitude);  // the first float above pi/4
  const Double2 r = reduced.angle;
  const Double2 u = multiply(r, r);
  const double sine = multiply(series(u, kSineTerms, kSineTail), r).hi;
  const double cosine = series(u, kCosineTerms, kCosineTail).hi;
  SineCosine result{};
  switch (reduced.quarter) {
    case 0:
      result = {sine, cosine};
      break;
    case 1:
      result = {cosine, -sine};
      break;
    case 2:
      result = {-sine, -cosine};
      break;
    default:
      result = {-cosine, sine};
      break;
  }
  if (angle < 0) result.sine = -result.sine;
  return result;
}

}  // namespace tov
