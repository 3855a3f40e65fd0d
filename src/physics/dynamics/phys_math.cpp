/*
 * Normalizes vectors and quaternions, builds contact-style tangent frames, and converts,
 * multiplies and inverts the 3x4 matrices and quaternions. The functions keep no state and write
 * into buffers the caller owns. The quaternion products and the rate function all go through one
 * Hamilton product, with conjugation done by flipping signs on the way in. Matrix products and the
 * inverse are built in a local array and copied out last, so the output may be one of the inputs.
 * Degenerate input is met with a default value, an untouched output or a return of 0, depending on
 * the function.
 */
#include "physics/dynamics/phys_math.h"

#include <cmath>

void Phys_Normalize3(float* v) {
  // Dividing by the largest component first keeps the squares in range for tiny and huge vectors.
  const float ax = std::fabs(v[0]);
  const float ay = std::fabs(v[1]);
  const float az = std::fabs(v[2]);
  int32_t big = 0;
  if (ay > ax) big = ay >= az ? 1 : 2;
  else if (az > ax) big = 2;
  const float a = std::fabs(v[big]);
  // A zero vector becomes the x axis, so callers get a unit vector back. The negated test also
  // sends a NaN in the chosen component here.
  if (!(a > 0.0f)) {
    v[0] = 1.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
    return;
  }
  const int32_t o1 = (big + 1) % 3;
  const int32_t o2 = (big + 2) % 3;
  const float r1 = v[o1] / a;
  const float r2 = v[o2] / a;
  // The largest component's own ratio has square 1, hence the constant. For (0, 3, -4): a = 4, the
  // ratios are 0 and 0.75, l = 0.8, and the result is (0, 0.6, -0.8).
  const float l = 1.0f / std::sqrt(r1 * r1 + r2 * r2 + 1.0f);
  v[o1] = r1 * l;
  v[o2] = r2 * l;
  v[big] = std::copysign(l, v[big]);
}

void Phys_NormalizeQuat(float* q) {
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A zero length or a NaN yields the identity rotation instead of a division by zero.
  if (!(l > 0.0f)) {
    q[0] = 1.0f;
    q[1] = q[2] = q[3] = 0.0f;
    return;
  }
  const float inv = 1.0f / l;
  for (int32_t i = 0; i < 4; ++i) q[i] *= inv;
}

// n must be unit length, and p and q must not overlap it. The threshold is sqrt(1/2): whichever
// branch runs, a is about 1/2 or more, so the division stays well conditioned. q is n x p; n = (0,
// 0, 1) gives p = (0, -1, 0) and q = (1, 0, 0).
void Phys_PlaneSpace(const float* n, float* p, float* q) {
  if (std::fabs(n[2]) > 0.70710677f) {
    const float a = n[1] * n[1] + n[2] * n[2];
    const float k = 1.0f / std::sqrt(a);
    p[0] = 0.0f;
    p[1] = -n[2] * k;
    p[2] = n[1] * k;
    q[0] = a * k;
    q[1] = -n[0] * p[2];
    q[2] = n[0] * p[1];
  } else {
    const float a = n[0] * n[0] + n[1] * n[1];
    const float k = 1.0f / std::sqrt(a);
    p[0] = -n[1] * k;
    p[1] = n[0] * k;
    p[2] = 0.0f;
    q[0] = -n[2] * p[1];
    q[1] = n[2] * p[0];
    q[2] = a * k;
  }
}

namespace {
// Components arrive by value, so out may be the same array as either operand.
void Hamilton(float* out, float aw, float ax, float ay, float az, float bw, float bx, float by, float bz) {
  out[0] = aw * bw - ax * bx - ay * by - az * bz;
  out[1] = aw * bx + ax * bw + ay * bz - az * by;
  out[2] = aw * by + ay * bw + az * bx - ax * bz;
  out[3] = aw * bz + az * bw + ax * by - ay * bx;
}
}  // namespace

void Phys_QuatMultiply(float* out, const float* a, const float* b) {
  Hamilton(out, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
}
void Phys_QuatMultiplyConjA(float* out, const float* a, const float* b) {
  Hamilton(out, a[0], -a[1], -a[2], -a[3], b[0], b[1], b[2], b[3]);
}
void Phys_QuatMultiplyConjB(float* out, const float* a, const float* b) {
  Hamilton(out, a[0], a[1], a[2], a[3], b[0], -b[1], -b[2], -b[3]);
}
void Phys_QuatMultiplyConjAB(float* out, const float* a, const float* b) {
  Hamilton(out, a[0], -a[1], -a[2], -a[3], b[0], -b[1], -b[2], -b[3]);
}

// Half the product (0, w) * q. With w on the left and q turning body to world, w is in world axes.
void Phys_AngularVelocityToQuatRate(float* out, const float* w, const float* q) {
  float r[4];
  Hamilton(r, 0.0f, w[0], w[1], w[2], q[0], q[1], q[2], q[3]);
  for (int32_t i = 0; i < 4; ++i) out[i] = 0.5f * r[i];
}

void Phys_MatrixToQuat(float* q, const float* R) {
  const float r00 = R[0], r11 = R[5], r22 = R[10];
  const float tr = r00 + r11 + r22;
  // Here w is at least 0.5, so dividing by s loses no precision. The identity has trace 3, s = 2
  // and w = 1.
  if (tr >= 0.0f) {
    float s = std::sqrt(tr + 1.0f);
    q[0] = 0.5f * s;
    s = 0.5f / s;
    q[1] = (R[9] - R[6]) * s;
    q[2] = (R[2] - R[8]) * s;
    q[3] = (R[4] - R[1]) * s;
    return;
  }
  int32_t lead;
  // With a negative trace w can be near zero, so the largest diagonal entry picks the component to
  // solve first. A half turn about x has diagonal 1, -1, -1: lead is 0, s = 2, x = 1 and w = 0.
  if (r11 > r00) lead = r11 >= r22 ? 1 : 2;
  else lead = r22 > r00 ? 2 : 0;
  if (lead == 0) {
    float s = std::sqrt(r00 - (r11 + r22) + 1.0f);
    q[1] = 0.5f * s;
    s = 0.5f / s;
    q[2] = (R[1] + R[4]) * s;
    q[3] = (R[8] + R[2]) * s;
    q[0] = (R[9] - R[6]) * s;
  } else if (lead == 1) {
    float s = std::sqrt(r11 - (r22 + r00) + 1.0f);
    q[2] = 0.5f * s;
    s = 0.5f / s;
    q[3] = (R[6] + R[9]) * s;
    q[1] = (R[1] + R[4]) * s;
    q[0] = (R[2] - R[8]) * s;
  } else {
    float s = std::sqrt(r22 - (r00 + r11) + 1.0f);
    q[3] = 0.5f * s;
    s = 0.5f / s;
    q[1] = (R[8] + R[2]) * s;
    q[2] = (R[6] + R[9]) * s;
    q[0] = (R[4] - R[1]) * s;
  }
}

// Keeps the direction of a, strips from b its part along a, and completes a right-handed frame,
// stored as columns. If a is zero or b is parallel to it, R is left as it was, so callers should
// fill it beforehand.
void Phys_MatrixFromTwoAxes(float* R, const float* a, const float* b) {
  const float la = std::sqrt(Phys_Dot3(a, a));
  if (!(la > 0.0f)) return;
  float x[3] = {a[0] / la, a[1] / la, a[2] / la};
  const float k = Phys_Dot3(x, b);
  float y[3] = {b[0] - k * x[0], b[1] - k * x[1], b[2] - k * x[2]};
  const float ly = std::sqrt(Phys_Dot3(y, y));
  if (!(ly > 0.0f)) return;
  for (float& c : y) c /= ly;
  float z[3];
  Phys_Cross3(z, x, y);
  for (int32_t i = 0; i < 3; ++i) {
    R[i * 4 + 0] = x[i];
    R[i * 4 + 1] = y[i];
    R[i * 4 + 2] = z[i];
  }
}

void Phys_MatrixSetIdentity(float* R) {
  for (int32_t i = 0; i < 12; ++i) R[i] = 0.0f;
  R[0] = R[5] = R[10] = 1.0f;
}

void Phys_MultiplyTransposed333(float* out, const float* A, const float* B) {
  float t[12] = {};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) t[i * 4 + j] = A[i * 4] * B[j * 4] + A[i * 4 + 1] * B[j * 4 + 1] + A[i * 4 + 2] * B[j * 4 + 2];
  for (int32_t i = 0; i < 12; ++i) out[i] = t[i];
}

void Phys_Multiply333(float* out, const float* A, const float* B) {
  float t[12] = {};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) t[i * 4 + j] = A[i * 4] * B[j] + A[i * 4 + 1] * B[4 + j] + A[i * 4 + 2] * B[8 + j];
  for (int32_t i = 0; i < 12; ++i) out[i] = t[i];
}

int32_t Phys_InvertInertia(const float* I, float* out) {
  // Cholesky factor L (lower), then one forward and back substitution per identity column.
  float L[3][3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j <= i; ++j) {
      float sum = I[i * 4 + j];
      for (int32_t k = 0; k < j; ++k) sum -= L[i][k] * L[j][k];
      if (i == j) {
        if (!(sum > 0.0f)) return 0;
        L[i][i] = std::sqrt(sum);
      } else {
        L[i][j] = sum / L[j][j];
      }
    }
  }
  float res[12] = {};
  for (int32_t c = 0; c < 3; ++c) {
    float y[3];
    for (int32_t i = 0; i < 3; ++i) {
      float sum = i == c ? 1.0f : 0.0f;
      for (int32_t k = 0; k < i; ++k) sum -= L[i][k] * y[k];
      y[i] = sum / L[i][i];
    }
    float x[3];
    for (int32_t i = 2; i >= 0; --i) {
      float sum = y[i];
      // Back substitution solves with the transpose of L, hence L[k][i] where the forward pass has
      // L[i][k].
      for (int32_t k = i + 1; k < 3; ++k) sum -= L[k][i] * x[k];
      x[i] = sum / L[i][i];
    }
    for (int32_t r = 0; r < 3; ++r) res[r * 4 + c] = x[r];
  }
  for (int32_t i = 0; i < 12; ++i) out[i] = res[i];
  return 1;
}

// Expects a unit q and does not normalize it. Entries 3, 7 and 11 of R are not written.
void Phys_QuatToRotation(float* R, const float* q) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  R[0] = 1.0f - 2.0f * (y * y + z * z);
  R[1] = 2.0f * (x * y - w * z);
  R[2] = 2.0f * (x * z + w * y);
  R[4] = 2.0f * (x * y + w * z);
  R[5] = 1.0f - 2.0f * (x * x + z * z);
  R[6] = 2.0f * (y * z - w * x);
  R[8] = 2.0f * (x * z - w * y);
  R[9] = 2.0f * (y * z + w * x);
  R[10] = 1.0f - 2.0f * (x * x + y * y);
}
