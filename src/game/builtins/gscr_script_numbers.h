#pragma once
// Script numbers as integers: a script may pass any float, and a value outside the integer
// range (or not a number) must not reach a plain conversion.
#include <cmath>
#include <cstdint>

// Truncated, with out-of-range values held at the integer limits and NaN as 0.
inline int32_t GScr_SaturatedInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// Seconds as milliseconds, rounded to the nearest.
inline int32_t GScr_SecondsToMs(float seconds) {
  return GScr_SaturatedInt(std::floor(static_cast<double>(seconds) * 1000.0 + 0.5));
}
