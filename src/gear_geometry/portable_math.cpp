#include "gear_geometry/portable_math.h"

#include <cmath>
#include <numbers>

namespace tov::portable {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;

}  // namespace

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
