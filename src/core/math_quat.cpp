// Quaternions (x, y, z, w): normalising, conversion to axes and angles, blending, rotation.
#include <cmath>

#include "core/math.h"

// Normalises, blends and applies quaternions, and turns them into axes and angles. Conversions and
// rotations follow the row-vector layout of the matrix code, so rotating a point directly agrees
// with going through the axis. Apart from Math_QuatToAxis and Math_YawFromQuatZW, which divide by
// the squared length themselves, they expect unit input. The blends treat q and -q as the same
// rotation and flip b when the dot product is negative. A zero quaternion passes through the
// normaliser unchanged and yields length 0.
float Math_QuatNormalize(float* q) {
  float length = std::sqrt(Math_Vec4Dot(q, q));
  if (length != 0.0f) {
    float inv = 1.0f / length;
    q[0] *= inv;
    q[1] *= inv;
    q[2] *= inv;
    q[3] *= inv;
  }
  return length;
}

static void Math_QuatToAxisScaled(const float* q, float s, Axis3 axis) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  axis[0][0] = 1.0f - s * (y * y + z * z);
  axis[0][1] = s * (x * y + w * z);
  axis[0][2] = s * (x * z - w * y);
  axis[1][0] = s * (x * y - w * z);
  axis[1][1] = 1.0f - s * (x * x + z * z);
  axis[1][2] = s * (y * z + w * x);
  axis[2][0] = s * (x * z + w * y);
  axis[2][1] = s * (y * z - w * x);
  axis[2][2] = 1.0f - s * (x * x + y * y);
}

// The factor 2 / |q|^2 replaces a square root and needs a nonzero q. For (0, 0, 2, 2) it is 0.25,
// so row 0 becomes (0, 1, 0), a quarter turn about z.
void Math_QuatToAxis(const float* q, Axis3 axis) { Math_QuatToAxisScaled(q, 2.0f / Math_Vec4Dot(q, q), axis); }

void Math_UnitQuatToAxis(const float* q, Axis3 axis) { Math_QuatToAxisScaled(q, 2.0f, axis); }

// Equals row 0 of Math_UnitQuatToAxis without building the other two rows.
void Math_QuatToForward(const float* q, float* out) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  out[0] = 1.0f - 2.0f * (y * y + z * z);
  out[1] = 2.0f * (x * y + w * z);
  out[2] = 2.0f * (x * z - w * y);
}

void Math_QuatToAngles(const float* q, float* angles) {
  Axis3 axis;
  Math_UnitQuatToAxis(q, axis);
  Math_AxisToAngles(axis, angles);
}

float Math_YawFromQuatZW(const float* zw) {
  float z = zw[0];
  float w = zw[1];
  float s = 2.0f / (z * z + w * w);
  // With x and y taken as zero, these are the sine and cosine of the full turn. For z = w = 1, s
  // is 1 and atan2(1, 0) gives 90 degrees.
  return std::atan2(z * w * s, 1.0f - z * z * s) * MATH_RAD2DEG;
}

// The result is not normalised, and at t = 1 it is -b when the dot product is negative.
void Math_QuatLerpShortest(const float* a, const float* b, float t, float* out) {
  if (Math_Vec4Dot(a, b) >= 0.0f) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  } else {
    for (int i = 0; i < 4; ++i) out[i] = a[i] + (-b[i] - a[i]) * t;
  }
}

float Math_QuatNlerp(const float* a, const float* b, float t, float* out) {
  float sign = Math_Vec4Dot(a, b) >= 0.0f ? 1.0f : -1.0f;
  float wb = t * sign;
  float wa = 1.0f - t;
  for (int i = 0; i < 4; ++i) out[i] = b[i] * wb + a[i] * wa;
  // The returned length is that of the blend before normalising; halfway between two perpendicular
  // unit quaternions it is about 0.707.
  return Math_QuatNormalize(out);
}

void Math_QuatSlerp(const float* a, const float* b, float t, float* out) {
  float d = Math_Vec4Dot(a, b);
  float sign = d >= 0.0f ? 1.0f : -1.0f;
  float cosine = sign * d;
  float wa;
  float wb;
  // Nearly parallel inputs blend linearly, where the sines would be tiny. The branch also catches
  // a cosine that rounding has pushed just above 1, for which acos would give NaN.
  if (cosine > 0.95f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    // No division by sin(theta): the result is normalised below anyway.
    float theta = std::acos(cosine);
    wa = std::sin(theta - theta * t);
    wb = std::sin(theta * t);
  }
  float sb = wb * sign;
  for (int i = 0; i < 4; ++i) out[i] = b[i] * sb + a[i] * wa;
  Math_QuatNormalize(out);
}

void Math_QuatRotatePoint(const float* q, const float* point, float* out) {
  // Written out term by term in this order (not through an axis matrix), so that every caller
  // gets the same bits.
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float vx = point[0], vy = point[1], vz = point[2];
  out[0] = vx + 2.0f * ((-(y * y) - z * z) * vx + (x * y - w * z) * vy + (w * y + x * z) * vz);
  out[1] = vy + 2.0f * ((w * z + x * y) * vx + (-(x * x) - z * z) * vy + (y * z - w * x) * vz);
  out[2] = vz + 2.0f * ((x * z - w * y) * vx + (y * z + w * x) * vy + (-(x * x) - y * y) * vz);
}

// For a quarter turn about z, point (2, 0, 0) and pivot (1, 0, 0): local (1, 0, 0) rotates to (0,
// 1, 0) and ends at (1, 1, 0).
void Math_QuatRotateAboutPivot(const float* point, const float* q, const float* pivot, float* out) {
  float local[3];
  Math_Vec3Sub(point, pivot, local);
  float rotated[3];
  Math_QuatRotatePoint(q, local, rotated);
  Math_Vec3Add(pivot, rotated, out);
}
