#pragma once
// Small phase helpers shared by the wrapping, unwrapping and residue code.
// Phase is in cycles; every value here is single precision.
#include <cmath>

// A difference of two wrapped phases brought back by one whole cycle when it
// lies outside -0.5..0.5. The inputs keep it within -1..1, so one step does.
inline float WrapPhaseDifference(float d) {
  if (d > 0.5f) return d - 1.0f;
  if (d < -0.5f) return d + 1.0f;
  return d;
}

// The value of a wrapped phase phi that lies nearest to the reference value v,
// for any v: the wrap is taken against the fractional part of v (0 <= f < 1),
// so v - f is a whole number of cycles and a single wrap step always suffices.
inline float UnwrapRelative(float v, float phi) {
  const float f = v - std::floor(v);
  return v + WrapPhaseDifference(phi - f);
}
