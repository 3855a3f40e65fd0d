/*
 * Plain functions on caller-supplied values, with no shared state.
 */
#include "live/math_helpers.h"

float Math_PowInt(float x, int32_t n) {
  // The magnitude as unsigned, so that -2147483648 has one.
  uint32_t e = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  float r = 1.0f;
  for (;;) {
    if (e & 1u) r *= x;
    e >>= 1;
    // Leaving before the squaring spares an x * x that no remaining bit would use.
    if (e == 0) break;
    x *= x;
  }
  return n < 0 ? 1.0f / r : r;
}

void Math_Vec3ClipAgainstPlane(const float* v, const float* n, float* out) {
  float d = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
  // v = (3, 0, -2) with n = (0, 0, 1) gives d = -2, so out becomes (3, 0, 0).
  if (d < 0.0f) {
    float into = -d;
    out[0] = into * n[0] + v[0];
    out[1] = into * n[1] + v[1];
    out[2] = into * n[2] + v[2];
  } else {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
  }
}

float Math_StepTowardValue(float current, float target, float rate, float time) {
  float step = rate * time;
  if (target > current) {
    float e = current + step;
    return e > target ? target : e;
  }
  float e = current - step;
  return target > e ? target : e;
}
