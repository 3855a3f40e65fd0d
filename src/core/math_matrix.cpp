// Axes (3x3), rigid transforms (4x3) and row-vector 4x4 matrices.
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/math.h"

// Builds, combines, inverts and converts rotation and transform matrices held as plain float
// arrays. Vectors are rows multiplied from the left, so each rotation row is the image of a basis
// vector and row 3 of a 4x3 or 4x4 holds the origin. The products and inverses build their result
// in a local array and copy it out last, which lets out be one of the inputs. Functions that undo
// a rotation by transposing or by dot products count on orthonormal rows, while the two general
// inverses divide by a determinant. Math_AxisAngleToMatrix stands apart with the transposed,
// column-vector layout.
void Math_AxisIdentity(Axis3 axis) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axis[i][j] = i == j ? 1.0f : 0.0f;
}

void Math_AxisCopy(const Axis3 in, Axis3 out) { std::memmove(out, in, sizeof(float) * 9); }

void Math_AxisTranspose(const Axis3 in, Axis3 out) {
  // With in == out, writing [0][1] directly would destroy the value that [1][0] still has to read.
  Axis3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = in[j][i];
  Math_AxisCopy(t, out);
}

// out.row_i = sum over k of a[i][k] b.row_k: applies a first, then b.
void Math_AxisMultiply(const Axis3 a, const Axis3 b, Axis3 out) {
  Axis3 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  Math_AxisCopy(t, out);
}

void Math_AxisLocalToWorld(const float* in, const Axis3 axis, float* out) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = in[0] * axis[0][j] + in[1] * axis[1][j] + in[2] * axis[2][j];
  Math_Vec3Copy(r, out);
}

// Dot products with the rows multiply by the transpose, which equals the inverse only while the
// rows are unit length and perpendicular. With row 0 = (2, 0, 0), an input of (2, 0, 0) gives 4
// here, where Math_AxisInverse would lead to 1.
void Math_AxisWorldToLocal(const float* in, const Axis3 axis, float* out) {
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = Math_Vec3Dot(in, axis[i]);
  Math_Vec3Copy(r, out);
}

void Math_AxisInverse(const Axis3 m, Axis3 out) {
  // Adjugate over the determinant; a singular axis gives infinities, as callers expect.
  float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  // Expansion along row 0 reuses the three cofactors, which also become column 0 of the result.
  float det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  float inv = 1.0f / det;
  Axis3 t;
  t[0][0] = c00 * inv;
  t[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
  t[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
  t[1][0] = c01 * inv;
  t[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
  t[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
  t[2][0] = c02 * inv;
  t[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
  t[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
  Math_AxisCopy(t, out);
}

// m(i, j) reads row i, column j of the upper-left 3x3.
template <class Get>
static void Math_RotationToQuat(Get m, float* quat) {
  float trace = m(0, 0) + m(1, 1) + m(2, 2);
  // For a rotation matrix each row is the wanted quaternion times four times one of its own
  // components: w, z, x, then y. The diagonal sums give 4ww, 4zz, 4xx and 4yy, and the
  // off-diagonal sums and differences give the mixed products.
  float candidates[4][4] = {
      {m(1, 2) - m(2, 1), m(2, 0) - m(0, 2), m(0, 1) - m(1, 0), 1.0f + trace},
      {m(0, 2) + m(2, 0), m(1, 2) + m(2, 1), 1.0f + m(2, 2) - m(0, 0) - m(1, 1), m(0, 1) - m(1, 0)},
      {1.0f + m(0, 0) - m(1, 1) - m(2, 2), m(0, 1) + m(1, 0), m(0, 2) + m(2, 0), m(1, 2) - m(2, 1)},
      {m(0, 1) + m(1, 0), 1.0f + m(1, 1) - m(0, 0) - m(2, 2), m(1, 2) + m(2, 1), m(2, 0) - m(0, 2)},
  };
  // The first candidate long enough to be well conditioned wins; the last one unconditionally.
  int chosen = 3;
  float lengthSq = 0.0f;
  for (int i = 0; i < 4; ++i) {
    // The squared length is 16 times the square of the scaling component, so the limit of 1
    // accepts a component of at least 0.25 in magnitude. Identity gives (0, 0, 0, 4) with 16 and
    // is taken at once; a half turn about z makes candidate 0 all zero, and candidate 1, (0, 0, 4,
    // 0), wins.
    lengthSq = Math_Vec4Dot(candidates[i], candidates[i]);
    if (lengthSq >= 1.0f || i == 3) {
      chosen = i;
      break;
    }
  }
  float inv = 1.0f / std::sqrt(lengthSq);
  for (int i = 0; i < 4; ++i) quat[i] = candidates[chosen][i] * inv;
}

void Math_AxisToQuat(const Axis3 axis, float* quat) {
  // An array parameter is a pointer, so the lambda captures the address and not nine floats.
  Math_RotationToQuat([axis](int i, int j) { return axis[i][j]; }, quat);
}

void Math_Mat44ToQuat(const Mat44 m, float* quat) {
  Math_RotationToQuat([m](int i, int j) { return m[i][j]; }, quat);
}

// The angle is in radians and the axis must be unit length, or the quaternion is not unit either.
// Half the angle is used because a quaternion acts twice in a rotation: a half turn about z gives
// (0, 0, 1, 0).
void Math_AxisAngleToQuat(float angle, const float* axis, float* quat) {
  float half = angle * 0.5f;
  float s = std::sin(half);
  quat[0] = axis[0] * s;
  quat[1] = axis[1] * s;
  quat[2] = axis[2] * s;
  quat[3] = std::cos(half);
}

// The rows here are meant to be dotted with a column vector, as Math_RotatePointAroundVector does.
// Passing the result to Math_AxisLocalToWorld turns the other way; transpose it first to match
// Math_UnitQuatToAxis. The axis must be unit length and the angle is in radians.
void Math_AxisAngleToMatrix(const float* axis, float angle, Axis3 out) {
  float x = axis[0], y = axis[1], z = axis[2];
  float c = std::cos(angle);
  float s = std::sin(angle);
  float t = 1.0f - c;
  out[0][0] = x * x * t + c;
  out[0][1] = x * y * t - z * s;
  out[0][2] = x * z * t + y * s;
  out[1][0] = x * y * t + z * s;
  out[1][1] = y * y * t + c;
  out[1][2] = y * z * t - x * s;
  out[2][0] = x * z * t - y * s;
  out[2][1] = y * z * t + x * s;
  out[2][2] = z * z * t + c;
}

void Math_RotatePointAroundVector(float* out, const float* axis, const float* point, float degrees) {
  Axis3 m;
  Math_AxisAngleToMatrix(axis, degrees * MATH_DEG2RAD, m);
  float r[3];
  // Rows dotted with the point, matching the layout of the matrix above: 90 degrees about z takes
  // (1, 0, 0) to (0, 1, 0).
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * point[0] + m[i][1] * point[1] + m[i][2] * point[2];
  Math_Vec3Copy(r, out);
}

void Math_Mat43TransformPoint(const float* in, const Mat43 m, float* out) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = in[0] * m[0][j] + in[1] * m[1][j] + in[2] * m[2][j] + m[3][j];
  Math_Vec3Copy(r, out);
}

void Math_Mat43WorldToLocal(const float* in, const Mat43 m, float* out) {
  float d[3];
  // The origin has to come off before the rotation is undone, the reverse of
  // Math_Mat43TransformPoint. Taking the difference into d first also lets out be the same array
  // as in.
  Math_Vec3Sub(in, m[3], d);
  for (int i = 0; i < 3; ++i) out[i] = Math_Vec3Dot(d, m[i]);
}

// Applies a first, then b, treating both as 4x4 matrices whose last column is (0, 0, 0, 1).
void Math_Mat43Multiply(const Mat43 a, const Mat43 b, Mat43 out) {
  Mat43 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  // The origin of a is a point, so it is rotated by b and then shifted by b's origin. With
  // identity rotations and origins (1, 0, 0) and (0, 2, 0) the result is (1, 2, 0).
  for (int j = 0; j < 3; ++j) t[3][j] = a[3][0] * b[0][j] + a[3][1] * b[1][j] + a[3][2] * b[2][j] + b[3][j];
  std::memmove(out, t, sizeof(t));
}

// Holds for rotation plus translation; scale or shear in the rows would make the transpose differ
// from the inverse.
void Math_Mat43InvertRigid(const Mat43 in, Mat43 out) {
  Mat43 t;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = in[j][i];
  // The old origin, seen in the rotated frame and negated, so that it maps back to zero. With no
  // rotation, (5, 0, 0) becomes (-5, 0, 0).
  for (int i = 0; i < 3; ++i) t[3][i] = -Math_Vec3Dot(in[3], in[i]);
  std::memmove(out, t, sizeof(t));
}

void Math_Mat44Identity(Mat44 m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void Math_Mat44Transpose(const Mat44 in, Mat44 out) {
  Mat44 t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[i][j] = in[j][i];
  std::memmove(out, t, sizeof(t));
}

// Each output row is a sum of b's rows scaled by a's row: four lanes, summed in row order.
void Math_Mat44Multiply(const Mat44 a, const Mat44 b, Mat44 out) {
  Mat44 t;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memmove(out, t, sizeof(t));
}

// Scale applies to the rows but not to the origin. Elements go straight into out, so origin and
// axis must not overlap it.
void Math_Mat44FromScaledAxis(Mat44 out, const float* origin, const Axis3 axis, float scale) {
  for (int i = 0; i < 3; ++i) {
    out[i][0] = axis[i][0] * scale;
    out[i][1] = axis[i][1] * scale;
    out[i][2] = axis[i][2] * scale;
    out[i][3] = 0.0f;
  }
  out[3][0] = origin[0];
  out[3][1] = origin[1];
  out[3][2] = origin[2];
  out[3][3] = 1.0f;
}

void Math_Vec4TransformMat44(const float* v, const Mat44 m, float* out) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
  std::memcpy(out, r, sizeof(r));
}

// Reciprocal of the determinant: a hardware estimate refined by one Newton step.
static float Math_ReciprocalRefined(float det) {
#if defined(__SSE__)
  // The estimate carries about 12 correct bits, too few to use as it is.
  float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(det)));
#else
  float r = 1.0f / det;
#endif
  // One step squares the relative error: for det 4 and r 0.2499 it gives 0.2499 * 1.0004, about
  // 0.24999996. A zero det makes r infinite and the product NaN.
  return r * (2.0f - det * r);
}

void Math_Mat44Inverse(const Mat44 m, Mat44 out) {
  // Cofactors from the 2x2 minors of the top and bottom row pairs.
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Laplace expansion over row pairs: each top minor s meets the bottom minor c of the two
  // remaining columns. The same twelve minors serve every element below, the c set for columns 0
  // and 1 of the result and the s set for columns 2 and 3.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  float inv = Math_ReciprocalRefined(det);
  Mat44 t;
  t[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
  t[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
  t[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
  t[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
  t[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
  t[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
  t[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
  t[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
  t[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
  t[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
  t[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
  t[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
  t[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
  t[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
  t[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
  t[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
  std::memmove(out, t, sizeof(t));
}
