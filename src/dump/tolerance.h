// How far apart two numbers of two record files may be for tovdump --diff
// to count them as the same: --tolerance ABS and --relative REL.
#pragma once

#include <string>

namespace tov::dump {

struct Tolerance {
  double absolute = 0;  ///< ABS of --tolerance
  double relative = 0;  ///< REL of --relative, of the larger magnitude

  /// Whether any was given; without one only the same bits are the same.
  bool given() const { return absolute > 0 || relative > 0; }
  /// Whether a and b agree within ABS or within REL.
  bool within(double a, double b) const;
};

/// ", difference D, relative R": b - a, and |b - a| over the larger
/// magnitude of the two.
std::string difference_text(double a, double b);

}  // namespace tov::dump
