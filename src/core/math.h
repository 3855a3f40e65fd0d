#pragma once
// Shared float math: vectors, Euler angles, axes, matrices, quaternions, the direction table,
// the shared random generators, ballistics and a few intersection tests.
//
// Conventions every caller relies on:
// - x forward, y left, z up at zero angles (right-handed: forward x left = up).
// - Euler angles are degrees in the order pitch, yaw, roll; positive pitch looks down, yaw
//   turns counterclockwise about +z seen from above, roll turns about the forward axis.
// - An Axis3 holds the rows forward, left, up (the frame's axes in world coordinates); a Mat43
//   is an axis followed by an origin; a Mat44 multiplies row vectors from the left and keeps the
//   translation in row 3; a Quat is (x, y, z, w) with w the scalar part.
// - Single precision throughout; the build forbids contraction and fast-math, so results are
//   reproducible on every machine that predicts with the same rules.
#include <cstdint>
#include <cstring>

using Vec2 = float[2];
using Vec3 = float[3];
using Vec4 = float[4];
using Quat = float[4];
using Axis3 = float[3][3];
using Mat43 = float[4][3];
// Rows should sit on 16-byte boundaries (declare with alignas(16)); the helpers do not need it.
using Mat44 = float[4][4];

constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_DEG2RAD = 0.017453292f;
constexpr float MATH_RAD2DEG = 57.295776f;
constexpr float MATH_INV_360 = 0.0027777778f;

constexpr int32_t MATH_NORMAL_COUNT = 162;
// 162 unit directions; an index into this table travels in one byte.
extern const float g_mathNormals[MATH_NORMAL_COUNT][3];

// ---------------------------------------------------------------- small vector helpers
// The fast reciprocal square root with one Newton step: clients compute it the same way, so
// whatever scales by it rounds alike on both sides.
inline float Math_FastInvSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  bits = 0x5F3759DFu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

inline float Math_Vec3Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float Math_Vec3LengthSq(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
float Math_Vec3Length(const float* v);
inline void Math_Vec3Copy(const float* in, float* out) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}
inline void Math_Vec3Set(float* out, float x, float y, float z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline void Math_Vec3Add(const float* a, const float* b, float* out) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}
inline void Math_Vec3Sub(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
inline void Math_Vec3Scale(const float* v, float s, float* out) {
  out[0] = v[0] * s;
  out[1] = v[1] * s;
  out[2] = v[2] * s;
}
// out = a + s b
inline void Math_Vec3MA(const float* a, float s, const float* b, float* out) {
  out[0] = a[0] + s * b[0];
  out[1] = a[1] + s * b[1];
  out[2] = a[2] + s * b[2];
}
inline void Math_Vec3Cross(const float* a, const float* b, float* out) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
inline float Math_Vec3DistanceSq(const float* a, const float* b) {
  float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return Math_Vec3LengthSq(d);
}
float Math_Vec3Distance(const float* a, const float* b);
inline float Math_Vec4Dot(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// ---------------------------------------------------------------- angles
float Math_AngleWrap360(float angle);
float Math_AngleDiff180(float a, float b);
void Math_AnglesDiff180(const float* a, const float* b, float* out);
float Math_DecayToward(float target, float current, float rate, float time);
float Math_AngleDecayToward(float target, float current, float rate, float time);
float Math_StepToward(float target, float current, float speed, float time);
float Math_AngleStepToward(float target, float current, float speed, float time);
float Math_AcosChecked(float x);
float Math_SlopeAngleAlongYaw(float yaw, const float* normal);
void Math_ProjectAnglesOnPlane(const float* angles, const float* normal, float* out);

// ---------------------------------------------------------------- directions and angles
void Math_AnglesToVectors(const float* angles, float* forward, float* right, float* up);
void Math_AnglesToAxis(const float* angles, Axis3 axis);
void Math_AnglesToAxisFast(const float* angles, Axis3 axis);
void Math_RadiansToAxisFast(const float* radians, Axis3 axis);
void Math_AnglesToQuat(const float* angles, float* quat);
float Math_VecToAngles(const float* dir, float* angles);
float Math_VecToAnglesSigned(const float* dir, float* angles);
float Math_VecToPitch(const float* dir);
float Math_VecToYaw(const float* dir);
float Math_VecToYawSigned(const float* dir);
void Math_YawToVectors(float yaw, float* forward, float* right);
void Math_YawToVectors2D(float yaw, float* forward, float* right);
void Math_YawToAxis(float yaw, Axis3 axis);
void Math_Vec3RotateYaw(float* v, float yaw);
void Math_Vec2Rotate(const float* in, float angle, float* out);
void Math_AxisToAngles(const Axis3 axis, float* angles);
int32_t Math_DirToNormalIndex(const float* dir);
float Math_PerpendicularVector(const float* dir, float* out);
void Math_PerpendicularPair(const float* dir, float* second, float* first);

// ---------------------------------------------------------------- vectors
float Math_Vec3Normalize(float* v);
float Math_Vec3NormalizeTo(const float* in, float* out);
float Math_Vec2Normalize(float* v);
float Math_Vec2NormalizeTo(const float* in, float* out);
float Math_Vec3NormalizeByMax(const float* in, float* out);
float Math_Vec2Distance(const float* a, const float* b);
float Math_Vec2DistanceSq(const float* a, const float* b);
int32_t Math_VecNearEqual(const float* a, const float* b, float epsilon, int32_t count);
int32_t Math_Vec4Equal(const float* a, const float* b);
void Math_UnbiasInt3(const uint32_t* in, int32_t* out);
float Math_ProjectPointOnLine(const float* point, const float* linePoint, const float* dir, float* out);
float Math_PointSegmentDistSq2D(const float* point, const float* a, const float* b);
float Math_EvalPiecewiseLinear(int32_t count, const float (*points)[2], float x);
void Math_Vec3Round(float* v);

// ---------------------------------------------------------------- axes and matrices
void Math_AxisIdentity(Axis3 axis);
void Math_AxisCopy(const Axis3 in, Axis3 out);
void Math_AxisTranspose(const Axis3 in, Axis3 out);
void Math_AxisMultiply(const Axis3 a, const Axis3 b, Axis3 out);
void Math_AxisLocalToWorld(const float* in, const Axis3 axis, float* out);
void Math_AxisWorldToLocal(const float* in, const Axis3 axis, float* out);
void Math_AxisInverse(const Axis3 in, Axis3 out);
void Math_AxisToQuat(const Axis3 axis, float* quat);
void Math_Mat44ToQuat(const Mat44 m, float* quat);
void Math_AxisAngleToQuat(float angle, const float* axis, float* quat);
void Math_AxisAngleToMatrix(const float* axis, float angle, Axis3 out);
void Math_RotatePointAroundVector(float* out, const float* axis, const float* point, float degrees);
void Math_Mat43TransformPoint(const float* in, const Mat43 m, float* out);
void Math_Mat43WorldToLocal(const float* in, const Mat43 m, float* out);
void Math_Mat43Multiply(const Mat43 a, const Mat43 b, Mat43 out);
void Math_Mat43InvertRigid(const Mat43 in, Mat43 out);
void Math_Mat44Identity(Mat44 m);
void Math_Mat44Transpose(const Mat44 in, Mat44 out);
void Math_Mat44Multiply(const Mat44 a, const Mat44 b, Mat44 out);
void Math_Mat44FromScaledAxis(Mat44 out, const float* origin, const Axis3 axis, float scale);
void Math_Vec4TransformMat44(const float* v, const Mat44 m, float* out);
void Math_Mat44Inverse(const Mat44 m, Mat44 out);

// ---------------------------------------------------------------- quaternions
float Math_QuatNormalize(float* q);
void Math_QuatToAxis(const float* q, Axis3 axis);
void Math_UnitQuatToAxis(const float* q, Axis3 axis);
void Math_QuatToForward(const float* q, float* out);
void Math_QuatToAngles(const float* q, float* angles);
float Math_YawFromQuatZW(const float* zw);
void Math_QuatLerpShortest(const float* a, const float* b, float t, float* out);
float Math_QuatNlerp(const float* a, const float* b, float t, float* out);
void Math_QuatSlerp(const float* a, const float* b, float t, float* out);
void Math_QuatRotatePoint(const float* q, const float* point, float* out);
void Math_QuatRotateAboutPivot(const float* point, const float* q, const float* pivot, float* out);

// ---------------------------------------------------------------- random numbers
// The shared generator: one process-wide state, x = x * 214013 + 2531011, draws x >> 17.
constexpr uint32_t MATH_RANDOM_INITIAL_STATE = 0x89ABCDEFu;
float Math_RandomFloatRange(float min, float max);
int32_t Math_RandomIntRange(int32_t min, int32_t max);
float Math_CrtRandomFloat();
int32_t Math_Rand15(uint32_t* seed);
uint32_t Math_GetRandomState();
void Math_ResetRandomStateForTest();

// The program's own C-runtime style generator (x * 214013 + 2531011, draws (x >> 16) & 0x7FFF,
// seed 1 at start): the host's rand() differs, and callers expect these 15-bit values.
constexpr int32_t COM_RAND_MAX = 0x7FFF;
int32_t Com_Rand();
void Com_SeedRand(uint32_t seed);

// ---------------------------------------------------------------- ballistics
void Math_BallisticLaunchVelocity(const float* start, const float* end, const float* gravity, float time,
                                  float* out);
float Math_BallisticHeight(float speed, float gravity, float time);
float Math_BallisticMinSpeed(const float* start, const float* end, float gravity);
float Math_BallisticLowAngle(float speed, float gravity, float distance, float height);
float Math_BallisticFlightTime(const float* start, const float* end, float speed, float gravity);

// ---------------------------------------------------------------- geometric tests
// Cones have apex p and unit axis d and open along -d with the half angle of the given cosine;
// boxes are a centre and three half extents.
void Math_LineLineClosestParams(const float* p1, const float* d1, const float* p2, const float* d2, float* s,
                                float* t);
void Math_SegmentSegmentClosestParams(const float* a0, const float* a1, const float* b0, const float* b1,
                                      float* fractionA, float* fractionB);
// True when the box {centre, half-size} lies wholly outside the cone (unit direction).
bool Math_ConeRejectsBox(const float* apex, const float* direction, float cosHalfAngle, const float* centre,
                         const float* halfSize);
bool Math_PointInArcBand(const float* point, float radius, const float* centre, float tolerance, float startYaw,
                         float endYaw, float halfHeight);
bool Math_SphereBoxOutside(const float* point, float radius, const float* boxCentre, const float* boxExtents);
bool Math_ConeBoxOutside(const float* apex, const float* dir, float cosine, const float* boxCentre,
                         const float* boxExtents);
bool Math_ConeRangeBoxOutside(const float* apex, const float* dir, float cosine, float range, const float* boxCentre,
                              const float* boxExtents);
bool Math_ConeSphereOutside(const float* apex, const float* dir, float cosine, const float* centre, float radius);
float Math_PointConeDistance(const float* apex, const float* dir, float cosine, const float* point);
