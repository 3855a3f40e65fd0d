// Euler angles: wrapping, stepping, conversions between angles, directions and axes.
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/math.h"

// Works in turns: the floor drops the whole turns, and the remaining fraction is scaled back to
// degrees, so -90 becomes -0.25 turns, then 0.75, then 270.
float Math_AngleWrap360(float angle) {
  float t = angle * MATH_INV_360;
  float r = (t - std::floor(t)) * 360.0f;
  // For a tiny negative angle the fraction rounds up to exactly 1, which would give 360; this
  // keeps the result below 360.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// Signed shortest turn from b to a, from -180 up to but not including 180: a = 10 and b = 350 give
// 20, and exactly half a turn comes out as -180.
float Math_AngleDiff180(float a, float b) {
  float t = (a - b) * MATH_INV_360;
  return (t - std::floor(t + 0.5f)) * 360.0f;
}

void Math_AnglesDiff180(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = Math_AngleDiff180(a[i], b[i]);
}

// Closes the fraction rate * time of the remaining gap, so the movement slows as it nears the
// target: from 0 towards 10 with rate 2 and time 0.25 it returns 5.
float Math_DecayToward(float target, float current, float rate, float time) {
  float k = rate * time;
  float diff = target - current;
  // A fraction above 1 would overshoot, and a gap within 0.001 would shrink without ever closing;
  // both cases land on the target itself.
  if (std::fabs(diff) > 0.001f && std::fabs(diff * k) <= std::fabs(diff)) return current + diff * k;
  return target;
}

// Moves target by whole turns until it lies within half a turn of current.
static float Math_BringAngleNear(float target, float current) {
  while (target - current > 180.0f) target -= 360.0f;
  while (target - current < -180.0f) target += 360.0f;
  // The result is deliberately left unwrapped: target 10 with current 350 becomes 370, so the
  // callers see a gap of 20 instead of -340.
  return target;
}

// The same folding as in Math_AngleDiff180, for a single angle: 370 becomes 10.
static float Math_Wrap180(float angle) {
  float t = angle * MATH_INV_360;
  return (t - std::floor(t + 0.5f)) * 360.0f;
}

// The target is moved next to current first so that the decay takes the short way round, and the
// result is wrapped last because the interpolation may leave the range. From 350 towards 10 with
// half the gap closed: 370, then 360, then 0.
float Math_AngleDecayToward(float target, float current, float rate, float time) {
  target = Math_BringAngleNear(target, current);
  return Math_Wrap180(Math_DecayToward(target, current, rate, time));
}

// Moves at constant speed and stops on the target: from 4 towards 10 with a step of 5 it returns
// 9, and the next call, with a gap of 1, returns 10.
float Math_StepToward(float target, float current, float speed, float time) {
  float diff = target - current;
  float step = speed * time;
  if (!(diff > 0.0f)) step = -step;
  if (std::fabs(diff) <= 0.001f || std::fabs(diff) < std::fabs(step)) return target;
  return current + step;
}

// The angular form of Math_StepToward. From 350 towards 10 with a step of 30, the target becomes
// 370, the gap of 20 is smaller than the step, and the wrapped target 10 is returned.
float Math_AngleStepToward(float target, float current, float speed, float time) {
  target = Math_BringAngleNear(target, current);
  float diff = target - current;
  float step = speed * time;
  if (!(diff > 0.0f)) step = -step;
  float value = target;
  if (std::fabs(diff) > 0.001f && std::fabs(step) <= std::fabs(diff)) value = current + step;
  return Math_Wrap180(value);
}

float Math_AcosChecked(float x) {
  float r = std::acos(x);
  if (r > MATH_PI || r < -MATH_PI) return MATH_PI;
  return r;
}

// Pitch of the surface when walking along yaw, positive downhill as for Euler pitch. A normal
// leaning 45 degrees towards +x gives 45 at yaw 0 and -45 at yaw 180.
float Math_SlopeAngleAlongYaw(float yaw, const float* normal) {
  // A vertical surface has no finite slope and would divide by zero, so it reports 270, which is
  // pitch -90, straight up.
  if (normal[2] == 0.0f) return 270.0f;
  float rad = yaw * MATH_DEG2RAD;
  float along = normal[0] * std::cos(rad) + normal[1] * std::sin(rad);
  return std::atan(along / normal[2]) * 180.0f / MATH_PI;
}

// Removes the part of the forward direction that runs along the normal, which must have unit
// length, and turns the rest back into angles. The roll of the input is lost: out gets roll 0.
void Math_ProjectAnglesOnPlane(const float* angles, const float* normal, float* out) {
  float forward[3];
  Math_AnglesToVectors(angles, forward, nullptr, nullptr);
  float d = Math_Vec3Dot(forward, normal);
  float projected[3];
  Math_Vec3MA(forward, -d, normal, projected);
  Math_VecToAngles(projected, out);
}

// ---------------------------------------------------------------- angles to directions

void Math_AnglesToVectors(const float* angles, float* forward, float* right, float* up) {
  float yaw = angles[1] * MATH_DEG2RAD;
  float sy = std::sin(yaw);
  float cy = std::cos(yaw);
  float pitch = angles[0] * MATH_DEG2RAD;
  float sp = std::sin(pitch);
  float cp = std::cos(pitch);
  if (forward) {
    forward[0] = cp * cy;
    forward[1] = cp * sy;
    // Negative because positive pitch looks down: pitch 90 gives forward (0, 0, -1).
    forward[2] = -sp;
  }
  // Roll turns about the forward axis and cannot change it, so its sine and cosine are skipped
  // when forward alone is wanted.
  if (!right && !up) return;
  // The roll is read after forward has been written, so forward must not share storage with
  // angles.
  float roll = angles[2] * MATH_DEG2RAD;
  float sr = std::sin(roll);
  float cr = std::cos(roll);
  if (right) {
    // At zero angles this is (0, -1, 0), since +y is left; a positive roll dips the right side.
    right[0] = -sr * sp * cy + cr * sy;
    right[1] = -sr * sp * sy - cr * cy;
    right[2] = -sr * cp;
  }
  if (up) {
    up[0] = cr * sp * cy + sr * sy;
    up[1] = cr * sp * sy - sr * cy;
    up[2] = cr * cp;
  }
}

// The second row of an axis is left, while Math_AnglesToVectors yields right, hence the temporary
// and the sign change.
void Math_AnglesToAxis(const float* angles, Axis3 axis) {
  float right[3];
  Math_AnglesToVectors(angles, axis[0], right, axis[2]);
  axis[1][0] = -right[0];
  axis[1][1] = -right[1];
  axis[1][2] = -right[2];
}

// Cosine by the shared polynomial: x is folded into one period, t runs over [-0.25, 0.25]
// and P(t) approximates sin(2 pi t). The four-lane form below does the same steps per lane.
static float Math_FastCos(float x) {
  // Cosine is even, so the sign of x can be dropped; u is minus the number of turns.
  float u = -std::fabs(x) * 0.15915494f;
  // The rounding removes whole turns and the absolute value folds the period in half. For x = 0, t
  // is 0.25 and the result is near 1; for half a turn, t is -0.25 and the result is near -1.
  float t = std::fabs(std::nearbyint(u + 0.499f) - u - 0.5f) - 0.25f;
  float t2 = t * t;
  float p = 39.71066f;
  p = p * t2 - 76.57496f;
  p = p * t2 + 81.60223f;
  p = p * t2 - 41.341675f;
  p = p * t2 + 6.283185f;
  return p * t;
}

// The shift is three quarters of a turn, and cos(x + 3 pi / 2) equals sin(x).
static float Math_FastSin(float x) { return Math_FastCos(x + 4.712389f); }

#if defined(__SSE2__)
// Keep each step and constant equal to Math_FastCos: Math_HalfAnglesToAxis picks between the two
// by magnitude and by platform, and both must give the same result. Setting the sign bit yields
// -|x|, clearing it yields the absolute value.
static __m128 Math_FastCos4(__m128 x) {
  const __m128 signMask = _mm_set1_ps(-0.0f);
  __m128 u = _mm_mul_ps(_mm_or_ps(x, signMask), _mm_set1_ps(0.15915494f));  // -|x| / (2 pi)
  __m128 v = _mm_add_ps(u, _mm_set1_ps(0.499f));
  // Conversion in the default rounding mode: to nearest, ties to even (the caller keeps |v| small).
  __m128 r = _mm_cvtepi32_ps(_mm_cvtps_epi32(v));
  __m128 t = _mm_sub_ps(_mm_sub_ps(r, u), _mm_set1_ps(0.5f));
  t = _mm_sub_ps(_mm_andnot_ps(signMask, t), _mm_set1_ps(0.25f));
  __m128 t2 = _mm_mul_ps(t, t);
  __m128 p = _mm_set1_ps(39.71066f);
  p = _mm_sub_ps(_mm_mul_ps(p, t2), _mm_set1_ps(76.57496f));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(81.60223f));
  p = _mm_sub_ps(_mm_mul_ps(p, t2), _mm_set1_ps(41.341675f));
  p = _mm_add_ps(_mm_mul_ps(p, t2), _mm_set1_ps(6.283185f));
  return _mm_mul_ps(p, t);
}
#endif

// Yaw about z, then pitch about y, then roll about x, from the halves' sines and cosines.
static void Math_HalfSinCosToAxis(float sp, float cp, float sr, float cr, float sy, float cy, Axis3 axis) {
  // The quaternion is yaw times pitch times roll. A yaw of 90 alone has a half angle of 45 and
  // gives about (0, 0, 0.707, 0.707). Its length is already 1 up to the polynomial's error, so the
  // unit conversion fits.
  float q[4];
  q[0] = sr * cp * cy - cr * sp * sy;
  q[1] = cr * sp * cy + sr * cp * sy;
  q[2] = cr * cp * sy - sr * sp * cy;
  q[3] = cr * cp * cy + sr * sp * sy;
  Math_UnitQuatToAxis(q, axis);
}

// halves: half pitch, half yaw, half roll in radians.
static void Math_HalfAnglesToAxis(const float* halves, Axis3 axis) {
  // Four lanes (pitch, roll, yaw halves and a zero lane) through one polynomial.
#if defined(__SSE2__)
  // The lanes stay in registers: a store of scalars read back as one vector would stall.
  __m128 x = _mm_setr_ps(halves[0], halves[2], halves[1], 0.0f);
  // The lane conversion rounds exactly like the scalar route below 2^22 (about 26 million
  // degrees); beyond that the scalar route keeps the same result.
  __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
  // All four lanes have to pass; a NaN fails the comparison and takes the scalar route too.
  if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(1e6f))) == 0xF) {
    __m128 c = Math_FastCos4(x);
    __m128 s = Math_FastCos4(_mm_add_ps(x, _mm_set1_ps(4.712389f)));
    // Lane 0 holds pitch, lane 1 roll and lane 2 yaw, matching the parameter order; each shuffle
    // brings the wanted lane down to lane 0 for extraction.
    Math_HalfSinCosToAxis(_mm_cvtss_f32(s), _mm_cvtss_f32(c), _mm_cvtss_f32(_mm_shuffle_ps(s, s, 1)),
                          _mm_cvtss_f32(_mm_shuffle_ps(c, c, 1)), _mm_cvtss_f32(_mm_shuffle_ps(s, s, 2)),
                          _mm_cvtss_f32(_mm_shuffle_ps(c, c, 2)), axis);
    return;
  }
#endif
  // The indices run 0, 2, 1 because halves is ordered pitch, yaw, roll while the callee takes
  // pitch, roll, yaw.
  Math_HalfSinCosToAxis(Math_FastSin(halves[0]), Math_FastCos(halves[0]), Math_FastSin(halves[2]),
                        Math_FastCos(halves[2]), Math_FastSin(halves[1]), Math_FastCos(halves[1]), axis);
}

// The polynomial route measured slower than the library's sine and cosine here (its
// dependent chain is long), so the fast form takes the plain one: the same axes, exactly.
void Math_AnglesToAxisFast(const float* angles, Axis3 axis) { Math_AnglesToAxis(angles, axis); }

// Takes pitch, yaw and roll in radians and halves them for the quaternion. This goes through the
// polynomial, so the axes can differ slightly from those of Math_AnglesToAxis.
void Math_RadiansToAxisFast(const float* radians, Axis3 axis) {
  float halves[3] = {radians[0] * 0.5f, radians[1] * 0.5f, radians[2] * 0.5f};
  Math_HalfAnglesToAxis(halves, axis);
}

void Math_AnglesToQuat(const float* angles, float* quat) {
  Axis3 axis;
  Math_AnglesToAxisFast(angles, axis);
  Math_AxisToQuat(axis, quat);
}

// ---------------------------------------------------------------- directions to angles

float Math_VecToAngles(const float* dir, float* angles) {
  float yaw;
  float pitch;
  // A vertical direction has no yaw, so 0 is chosen. Straight up is 270, and a zero vector falls
  // in with straight down at 90.
  if (dir[0] == 0.0f && dir[1] == 0.0f) {
    yaw = 0.0f;
    pitch = dir[2] > 0.0f ? 270.0f : 90.0f;
  } else {
    yaw = std::atan2(dir[1], dir[0]) * MATH_RAD2DEG;
    if (yaw < 0.0f) yaw += 360.0f;
    float forward = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    // Upward directions give a negative pitch, which is then raised by a full turn: (1, 0, 1)
    // gives -45, then 315.
    pitch = -(std::atan2(dir[2], forward) * MATH_RAD2DEG);
    if (pitch < 0.0f) pitch += 360.0f;
  }
  angles[0] = pitch;
  angles[1] = yaw;
  angles[2] = 0.0f;
  return pitch;
}

// As Math_VecToAngles but without the added turn: pitch lies within -90 to 90 and yaw within -180
// to 180, so (1, 0, 1) gives pitch -45.
float Math_VecToAnglesSigned(const float* dir, float* angles) {
  float yaw;
  float pitch;
  if (dir[0] == 0.0f && dir[1] == 0.0f) {
    yaw = 0.0f;
    pitch = dir[2] > 0.0f ? -90.0f : 90.0f;
  } else {
    yaw = std::atan2(dir[1], dir[0]) * MATH_RAD2DEG;
    float forward = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
    pitch = -(std::atan2(dir[2], forward) * MATH_RAD2DEG);
  }
  angles[0] = pitch;
  angles[1] = yaw;
  angles[2] = 0.0f;
  return pitch;
}

float Math_VecToPitch(const float* dir) {
  float angles[3];
  return Math_VecToAngles(dir, angles);
}

// Reads just the first two components, so a two-float vector will do.
float Math_VecToYaw(const float* dir) {
  if (dir[0] == 0.0f && dir[1] == 0.0f) return 0.0f;
  float yaw = std::atan2(dir[1], dir[0]) * MATH_RAD2DEG;
  if (yaw < 0.0f) yaw += 360.0f;
  return yaw;
}

float Math_VecToYawSigned(const float* dir) {
  if (dir[0] == 0.0f && dir[1] == 0.0f) return 0.0f;
  return std::atan2(dir[1], dir[0]) * MATH_RAD2DEG;
}

void Math_YawToVectors(float yaw, float* forward, float* right) {
  float rad = yaw * MATH_DEG2RAD;
  float s = std::sin(rad);
  float c = std::cos(rad);
  if (forward) Math_Vec3Set(forward, c, s, 0.0f);
  if (right) Math_Vec3Set(right, s, -c, 0.0f);
}

// Leaves any third component untouched, unlike Math_YawToVectors, which sets it to 0.
void Math_YawToVectors2D(float yaw, float* forward, float* right) {
  float rad = yaw * MATH_DEG2RAD;
  float s = std::sin(rad);
  float c = std::cos(rad);
  if (forward) {
    forward[0] = c;
    forward[1] = s;
  }
  if (right) {
    right[0] = s;
    right[1] = -c;
  }
}

void Math_YawToAxis(float yaw, Axis3 axis) {
  float rad = yaw * MATH_DEG2RAD;
  float s = std::sin(rad);
  float c = std::cos(rad);
  Math_Vec3Set(axis[0], c, s, 0.0f);
  // This row is left, the negation of the right vector in Math_YawToVectors: yaw 90 gives forward
  // (0, 1, 0) and left (-1, 0, 0).
  Math_Vec3Set(axis[1], -s, c, 0.0f);
  Math_Vec3Set(axis[2], 0.0f, 0.0f, 1.0f);
}

void Math_Vec3RotateYaw(float* v, float yaw) {
  float rad = yaw * MATH_DEG2RAD;
  float s = std::sin(rad);
  float c = std::cos(rad);
  // Both results are computed from the old values before either is stored, because the rotation is
  // in place.
  float x = v[0] * c - v[1] * s;
  float y = v[1] * c + v[0] * s;
  v[0] = x;
  v[1] = y;
}

// The angle is in radians here, not degrees. The temporaries allow in and out to be the same
// vector.
void Math_Vec2Rotate(const float* in, float angle, float* out) {
  float s = std::sin(angle);
  float c = std::cos(angle);
  float x = c * in[0] - s * in[1];
  float y = s * in[0] + c * in[1];
  out[0] = x;
  out[1] = y;
}

void Math_AxisToAngles(const Axis3 axis, float* angles) {
  float forwardAngles[3];
  // The forward row alone fixes pitch and yaw. When it is vertical, yaw is 0 and the whole
  // remaining turn ends up in the roll.
  Math_VecToAngles(axis[0], forwardAngles);
  angles[0] = forwardAngles[0];
  angles[1] = forwardAngles[1];

  // Turn the left row back by the yaw and the pitch; what is left is the roll.
  float a = axis[1][0];
  float b = axis[1][1];
  float c = axis[1][2];
  float yawRad = -forwardAngles[1] * MATH_DEG2RAD;
  float f = std::sin(yawRad);
  float g = std::cos(yawRad);
  float pitchRad = -forwardAngles[0] * MATH_DEG2RAD;
  float u = std::sin(pitchRad);
  float v = std::cos(pitchRad);
  // For a proper axis, t ends up as the cosine of the roll, A as its sine and w as 0.
  float o = a * g - b * f;
  float t = b * g + a * f;
  float w = c * u + o * v;
  float A = c * v - o * u;
  float r;
  if (t != 0.0f || w != 0.0f) {
    r = -(std::atan2(A, std::sqrt(t * t + w * w)) * MATH_RAD2DEG);
  } else {
    r = A <= 0.0f ? 90.0f : -90.0f;
  }
  // The square root above loses the sign of the cosine, so rolls beyond a quarter turn are
  // restored here: for roll 135, r is -45 and the result is 135. Roll is therefore signed, while
  // pitch and yaw are not.
  if (t < 0.0f) {
    angles[2] = r >= 0.0f ? r - 180.0f : r + 180.0f;
  } else {
    angles[2] = -r;
  }
}

float Math_PerpendicularVector(const float* dir, float* out) {
  // Picks the component of smallest magnitude. Its coordinate axis is the one furthest from dir,
  // so the projection below cannot shrink to nothing.
  int k = dir[1] * dir[1] < dir[0] * dir[0] ? 1 : 0;
  if (dir[k] * dir[k] > dir[2] * dir[2]) k = 2;
  float vk = dir[k];
  // Projects coordinate axis k onto the plane across dir, which must be a unit vector: (0, 0, 1)
  // picks k = 0 and gives (1, 0, 0).
  out[0] = -dir[0] * vk;
  out[1] = -dir[1] * vk;
  out[2] = -dir[2] * vk;
  out[k] += 1.0f;
  return Math_Vec3Normalize(out);
}

// Note the parameter order, second before first. For dir (0, 0, 1), first is (1, 0, 0) and second
// is (0, -1, 0). The storage of first must not be that of dir, which is read again for the cross
// product.
void Math_PerpendicularPair(const float* dir, float* second, float* first) {
  Math_PerpendicularVector(dir, first);
  Math_Vec3Cross(first, dir, second);
}
