// Elementary functions of doubles for the gear geometry, the same bits in
// every build, never of the C library, whose last bits differ between the
// native and the WebAssembly build. The sine, cosine and tangent are
// the converter's own (rounded once); the inverse functions here are made of
// additions, multiplications, divisions and square roots only (each rounded
// as IEEE 754 says, compiled without fused operations), accurate to a few
// units in the last place.
#pragma once

#include "../geometry/sine_cosine.h"

namespace tov::portable {

inline double sin(double x) {
  return sine_cosine(x).sine;
}
inline double cos(double x) {
  return sine_cosine(x).cosine;
}
inline double tan(double x) {
  return tangent(x);
}
/// In (-pi/2, pi/2).
double atan(double x);
/// The angle of (x, y) in (-pi, pi]; 0 for (0, 0).
double atan2(double y, double x);
/// In [0, pi]; x is taken within [-1, 1].
double acos(double x);
/// sqrt(x^2 + y^2).
double hypot(double x, double y);

}  // namespace tov::portable
