// Sine and cosine of an angle, the same bits in every build.
#pragma once

namespace tov {

struct SineCosine {
  double sine;
  double cosine;
};

/// The sine and cosine of `angle` (radians), for every finite double;
/// NaN for an infinite or NaN angle. Computed here, in double-double
/// arithmetic and without fused operations, rather than by the C library:
/// the native and the WebAssembly libraries round differently in the last
/// bit, and a stored float can follow that bit. The reduction by pi/2 is
/// exact; the result is rounded once, from about 95 bits or more. For an
/// angle that is a float, it is the double nearest to the exact value (every
/// float was compared); for other doubles too, but for the rare one whose
/// exact value lies that close to the midpoint of two doubles.
SineCosine sine_cosine(double angle);

/// The tangent of `angle` (radians), the sine over the cosine taken before
/// either is rounded: rounded once too, as nearly always the nearest double.
double tangent(double angle);

}  // namespace tov
