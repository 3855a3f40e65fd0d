#pragma once
// Vector, quaternion and matrix helpers of the rigid-body engine. Vectors are 3 floats in
// 4-float slots; quaternions are w, x, y, z; rotations are 3 rows of 4 floats (the fourth
// column is ignored) whose columns are the body's axes in world space.
#include <cstdint>

constexpr float PHYS_FLOAT_MAX = 3.4028235e38f;

inline float Phys_Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void Phys_Cross3(float* out, const float* a, const float* b) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// out = R * v (body to world).
inline void Phys_RotateVec(float* out, const float* R, const float* v) {
  const float x = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
  const float y = R[4] * v[0] + R[5] * v[1] + R[6] * v[2];
  const float z = R[8] * v[0] + R[9] * v[1] + R[10] * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// out = R^T * v (world to body).
inline void Phys_UnrotateVec(float* out, const float* R, const float* v) {
  const float x = R[0] * v[0] + R[4] * v[1] + R[8] * v[2];
  const float y = R[1] * v[0] + R[5] * v[1] + R[9] * v[2];
  const float z = R[2] * v[0] + R[6] * v[1] + R[10] * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
// Column k of a rotation: the body's axis k in world space.
inline void Phys_RotationColumn(float* out, const float* R, int32_t k) {
  out[0] = R[k];
  out[1] = R[4 + k];
  out[2] = R[8 + k];
}

void Phys_Normalize3(float* v);
void Phys_NormalizeQuat(float* q);
void Phys_PlaneSpace(const float* n, float* p, float* q);
void Phys_QuatMultiply(float* out, const float* a, const float* b);          // a * b
void Phys_QuatMultiplyConjA(float* out, const float* a, const float* b);     // conj(a) * b
void Phys_QuatMultiplyConjB(float* out, const float* a, const float* b);     // a * conj(b)
void Phys_QuatMultiplyConjAB(float* out, const float* a, const float* b);    // conj(a) * conj(b)
void Phys_AngularVelocityToQuatRate(float* out, const float* w, const float* q);
void Phys_MatrixToQuat(float* q, const float* R);
void Phys_MatrixFromTwoAxes(float* R, const float* a, const float* b);
void Phys_MatrixSetIdentity(float* R);
void Phys_MultiplyTransposed333(float* out, const float* A, const float* B);  // A * B^T
void Phys_Multiply333(float* out, const float* A, const float* B);            // A * B
// Inverse of a symmetric positive definite 3x3 matrix; 0 (and out untouched) when it is not.
int32_t Phys_InvertInertia(const float* I, float* out);
void Phys_QuatToRotation(float* R, const float* q);
