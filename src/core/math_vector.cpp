// Vector helpers: lengths, normalising, distances, projections, piecewise-linear curves.
#include <cmath>
#include <cstring>

#include "core/math.h"

// Measures, normalises, compares and projects small float vectors and evaluates piecewise-linear
// curves. The normalisers return the length from before the change and leave a zero vector as
// zero, so a caller can test the return value instead of checking first. Squared distances are
// used where a root would add nothing.
float Math_Vec3Length(const float* v) { return std::sqrt(Math_Vec3LengthSq(v)); }

float Math_Vec3Distance(const float* a, const float* b) { return std::sqrt(Math_Vec3DistanceSq(a, b)); }

float Math_Vec3Normalize(float* v) {
  float length = std::sqrt(Math_Vec3LengthSq(v));
  if (length != 0.0f) {
    float inv = 1.0f / length;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
  }
  return length;
}

float Math_Vec3NormalizeTo(const float* in, float* out) {
  float length = std::sqrt(Math_Vec3LengthSq(in));
  if (length != 0.0f) {
    float inv = 1.0f / length;
    out[0] = in[0] * inv;
    out[1] = in[1] * inv;
    out[2] = in[2] * inv;
  } else {
    Math_Vec3Copy(in, out);
  }
  return length;
}

float Math_Vec2Normalize(float* v) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (length != 0.0f) {
    float inv = 1.0f / length;
    v[0] *= inv;
    v[1] *= inv;
  }
  return length;
}

float Math_Vec2NormalizeTo(const float* in, float* out) {
  float length = std::sqrt(in[0] * in[0] + in[1] * in[1]);
  if (length != 0.0f) {
    float inv = 1.0f / length;
    out[0] = in[0] * inv;
    out[1] = in[1] * inv;
  } else {
    out[0] = in[0];
    out[1] = in[1];
  }
  return length;
}

// For (0.5, 2, 1) the result is (0.25, 1, 0.5) and 2 is returned. A maximum of zero, which (0, -3,
// 0) also has, yields all ones and returns 0.
float Math_Vec3NormalizeByMax(const float* in, float* out) {
  // The signed maximum, not the largest magnitude.
  float m = in[0];
  if (in[1] > m) m = in[1];
  if (in[2] > m) m = in[2];
  if (m == 0.0f) {
    Math_Vec3Set(out, 1.0f, 1.0f, 1.0f);
    return 0.0f;
  }
  out[0] = in[0] / m;
  out[1] = in[1] / m;
  out[2] = in[2] / m;
  return m;
}

float Math_Vec2DistanceSq(const float* a, const float* b) {
  float dx = b[0] - a[0];
  float dy = b[1] - a[1];
  return dx * dx + dy * dy;
}

float Math_Vec2Distance(const float* a, const float* b) { return std::sqrt(Math_Vec2DistanceSq(a, b)); }

int32_t Math_VecNearEqual(const float* a, const float* b, float epsilon, int32_t count) {
  float limit = epsilon * epsilon;
  for (int32_t i = 0; i < count; ++i) {
    float d = a[i] - b[i];
    // Written as a negated test so that a NaN difference counts as unequal. The limit applies to
    // each component on its own, and a count of zero gives 1.
    if (!(d * d <= limit)) return 0;
  }
  return 1;
}

int32_t Math_Vec4Equal(const float* a, const float* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3] ? 1 : 0;
}

void Math_UnbiasInt3(const uint32_t* in, int32_t* out) {
  // Unsigned subtraction wraps, so 0x80000001 becomes 1 and 0x7fffffff becomes -1. The fourth word
  // is copied bit for bit, without the offset.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<int32_t>(in[i] - 0x80000000u);
  std::memcpy(&out[3], &in[3], sizeof(uint32_t));
}

float Math_ProjectPointOnLine(const float* point, const float* linePoint, const float* dir, float* out) {
  float d[3];
  Math_Vec3Sub(point, linePoint, d);
  // For a unit dir this is the signed distance along the line, negative behind linePoint.
  float t = Math_Vec3Dot(d, dir);
  Math_Vec3MA(linePoint, t, dir, out);
  return t;
}

float Math_PointSegmentDistSq2D(const float* point, const float* a, const float* b) {
  float abx = b[0] - a[0];
  float aby = b[1] - a[1];
  float apx = point[0] - a[0];
  float apy = point[1] - a[1];
  // This is the position along the segment times its squared length, so both ends can be tested
  // before dividing. With a = (0, 0) and b = (4, 0), point (1, 3) has along 4 of 16, t 0.25 and
  // result 9; point (6, 0) has along 24 and takes the distance to b, 4.
  float along = apx * abx + apy * aby;
  if (along < 0.0f) return apx * apx + apy * apy;
  float lengthSq = abx * abx + aby * aby;
  if (along > lengthSq) return Math_Vec2DistanceSq(point, b);
  // A degenerate segment is its end point (no division by a zero length).
  if (lengthSq == 0.0f) return apx * apx + apy * apy;
  // Squared distance to the foot of the perpendicular.
  float t = along / lengthSq;
  float fx = a[0] + abx * t - point[0];
  float fy = a[1] + aby * t - point[1];
  return fx * fx + fy * fy;
}

// Expects points in ascending x. An x before the first point extends the first usable segment,
// while an x past the last point, or fewer than two points, returns -1. For (0, 0) and (10, 1), x
// = 5 gives 0.5, -5 gives -0.5 and 11 gives -1.
float Math_EvalPiecewiseLinear(int32_t count, const float (*points)[2], float x) {
  for (int32_t i = 1; i < count; ++i) {
    float x0 = points[i - 1][0];
    float x1 = points[i][0];
    // Zero-width segments are skipped, which avoids dividing by zero and lets two points with
    // equal x form a step.
    if (x1 - x0 != 0.0f && x <= x1) {
      float y0 = points[i - 1][1];
      float y1 = points[i][1];
      return (x - x0) / (x1 - x0) * (y1 - y0) + y0;
    }
  }
  return -1.0f;
}

void Math_Vec3Round(float* v) {
  // Halves go up, toward positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
  for (int i = 0; i < 3; ++i) v[i] = std::floor(v[i] + 0.5f);
}
