// Sine and cosine of a 32-bit angle, the same bits in every build.
#pragma once

namespace tov {

struct SineCosine {
  double sine;
  double cosine;
};

/// The sine and cosine of `angle` (radians), each the double nearest to the
/// exact value. Computed here, in double-double arithmetic and without fused
/// operations, rather than by the C library: the native and the WebAssembly
/// libraries round differently in the last bit, and a stored float can
/// follow that bit. For any finite angle below 2^63 in magnitude; larger
/// ones are not reduced (the caller refuses them).
SineCosine sine_cosine(float angle);

}  // namespace tov
