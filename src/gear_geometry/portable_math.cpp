#include "gear_geometry/portable_math.h"

#include <cmath>
#include <numbers>

namespace tov::portable {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;
constexpr double kTwoOverPi = 2 / kPi;
// pi/2 in two parts (Cody and Waite): the first has 33 significant bits, so
// k times it is exact for every k below 2^20.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;

// Taylor series on [-pi/4, pi/4], Horner's scheme; the first term left out
// is below 1e-19.
double sin_kernel(double r) {
  const double r2 = r * r;
  double sum = 0;
  for (int k = 17; k >= 3; k -= 2)
    sum = (sum + 1) * r2 / ((k - 1) * k) * -1;
  return r * (1 + sum);
}

double cos_kernel(double r) {
  const double r2 = r * r;
  double sum = 0;
  for (int k = 18; k >= 2; k -= 2)
    sum = (sum + 1) * r2 / ((k - 1) * k) * -1;
  return 1 + sum;
}

// x = quadrant * pi/2 + r with |r| about pi/4 at most.
struct Reduced {
  int quadrant;
  double r;
};

// Beyond 2^20 quarter turns the two-part reduction is no longer exact, and
// a record file's largest floats have more quarter turns than any integer
// holds: such angles are first taken modulo 2 pi (the double nearest it),
// which fmod does exactly in every C library. The result is far from the
// true sine there, but it is a sine, and the same in every build.
constexpr double kExactQuadrants = 1 << 20;

Reduced reduce(double x) {
  double k = std::floor(x * kTwoOverPi + 0.5);
  if (!(std::fabs(k) < kExactQuadrants)) {
    x = std::fmod(x, 2 * kPi);
    k = std::floor(x * kTwoOverPi + 0.5);
  }
  return {static_cast<int>(k), (x - k * kHalfPiHigh) - k * kHalfPiLow};
}

}  // namespace

double sin(double x) {
  if (!std::isfinite(x)) return x - x;
  const Reduced a = reduce(x);
  switch (a.quadrant & 3) {
    case 0:
      return sin_kernel(a.r);
    case 1:
      return cos_kernel(a.r);
    case 2:
      return -sin_kernel(a.r);
    default:
      return -cos_kernel(a.r);
  }
}

double cos(double x) {
  if (!std::isfinite(x)) return x - x;
  const Reduced a = reduce(x);
  switch (a.quadrant & 3) {
    case 0:
      return cos_kernel(a.r);
    case 1:
      return -sin_kernel(a.r);
    case 2:
      return -cos_kernel(a.r);
    default:
      return sin_kernel(a.r);
  }
}

double tan(double x) {
  return sin(x) / cos(x);
}

double atan(double x) {
  if (std::isnan(x)) return x;
  if (x < 0) return -atan(-x);
  if (std::isinf(x)) return kHalfPi;
  const bool inverted = x > 1;
  double y = inverted ? 1 / x : x;
  // Two halvings, atan y = 2 atan(y / (1 + sqrt(1 + y^2))), bring y below
  // tan(pi/16) = 0.199, where 14 terms of the series suffice.
  y = y / (1 + std::sqrt(1 + y * y));
  y = y / (1 + std::sqrt(1 + y * y));
  const double y2 = y * y;
  double sum = 0;
  for (int k = 27; k >= 3; k -= 2)
    sum = (sum + 1.0 / k) * y2 * -1;
  const double angle = 4 * y * (1 + sum);
  return inverted ? kHalfPi - angle : angle;
}

double atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  if (x == 0) return y == 0 ? 0.0 : (y > 0 ? kHalfPi : -kHalfPi);
  const double angle = atan(y / x);
  if (x > 0) return angle;
  return y >= 0 ? angle + kPi : angle - kPi;
}

double acos(double x) {
  if (std::isnan(x)) return x;
  const double c = x > 1 ? 1 : (x < -1 ? -1 : x);
  return atan2(std::sqrt((1 - c) * (1 + c)), c);
}

double hypot(double x, double y) {
  return std::sqrt(x * x + y * y);
}

}  // namespace tov::portable
