/*
 * Measures how far two numbers lie apart, absolutely and relative to the larger magnitude; meeting
 * either limit is enough to agree.
 */
#include "dump/tolerance.h"

#include <algorithm>
#include <cmath>

#include "core/float_text.h"

namespace tov::dump {
namespace {

double relative_difference(double a, double b) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  // Two zeros would divide 0 by 0, so they count as no difference.
  return larger == 0 ? 0 : std::fabs(b - a) / larger;
}

}  // namespace

bool Tolerance::within(double a, double b) const {
  return std::fabs(b - a) <= absolute || relative_difference(a, b) <= relative;
}

std::string difference_text(double a, double b) {
  return ", difference " + six_digits(b - a) + ", relative " +
         six_digits(relative_difference(a, b));
}

}  // namespace tov::dump
