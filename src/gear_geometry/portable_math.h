// Elementary functions of doubles for the gear geometry, the same bits in
// every build: made of additions, multiplications, divisions and square
// roots only (each rounded as IEEE 754 says, compiled without fused
// operations), never of the C library, whose last bits differ between the
// native and the WebAssembly build. Accurate to a few units in the last
// place, for arguments of the size geometry has (angles below 1e6 radians);
// defined, and within [-1, 1], for every finite double.
#pragma once

namespace tov::portable {

double sin(double x);
double cos(double x);
double tan(double x);
/// In (-pi/2, pi/2).
double atan(double x);
/// The angle of (x, y) in (-pi, pi]; 0 for (0, 0).
double atan2(double y, double x);
/// In [0, pi]; x is taken within [-1, 1].
double acos(double x);
/// sqrt(x^2 + y^2).
double hypot(double x, double y);

}  // namespace tov::portable
