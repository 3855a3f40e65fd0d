// Quaternion conversions and blends against Eigen on random inputs, plus the fixed cases of the
// axis-to-quaternion candidate choice.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"
#include "math_test_util.h"

namespace {

// Eigen's constructor takes w first, while the arrays here hold x, y, z, w.
Eigen::Quaterniond ToEigen(const float* q) { return Eigen::Quaterniond(q[3], q[0], q[1], q[2]); }

// q and -q are the same rotation.
void ExpectSameRotation(const float* q, const Eigen::Quaterniond& e, double tolerance) {
  // The sign of the four-component dot product tells which of the two forms was returned. For (0,
  // 0, 0, -1) against the identity it is -1, so the expected values are negated and match.
  double sign = (q[0] * e.x() + q[1] * e.y() + q[2] * e.z() + q[3] * e.w()) < 0 ? -1 : 1;
  EXPECT_NEAR(q[0], sign * e.x(), tolerance);
  EXPECT_NEAR(q[1], sign * e.y(), tolerance);
  EXPECT_NEAR(q[2], sign * e.z(), tolerance);
  EXPECT_NEAR(q[3], sign * e.w(), tolerance);
}

TEST(MathQuat, AxisConversionsMatchEigen) {
  MathTestRandom rng;
  for (int n = 0; n < 1000; ++n) {
    float q[4];
    rng.UnitQuat(q);
    Eigen::Matrix3d rot = ToEigen(q).toRotationMatrix();
    Axis3 axis;
    Math_UnitQuatToAxis(q, axis);
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsRotation(axis), rot), 1e-6);

    // The general form divides out the length.
    float scaled[4] = {q[0] * 3, q[1] * 3, q[2] * 3, q[3] * 3};
    Math_QuatToAxis(scaled, axis);
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsRotation(axis), rot), 2e-6);

    float forward[3];
    Math_QuatToForward(q, forward);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(forward[i], rot(i, 0), 1e-6);

    float back[4];
    // axis now holds the result of the scaled quaternion, so this also shows that no factor of 3
    // survives; the length check below would reveal one.
    Math_AxisToQuat(axis, back);
    ExpectSameRotation(back, ToEigen(q), 2e-6);
    EXPECT_NEAR(Math_Vec4Dot(back, back), 1.0f, 2e-6f);

    alignas(16) Mat44 m;
    // forward serves only as some nonzero translation, which the conversion back to a quaternion
    // must ignore.
    Math_Mat44FromScaledAxis(m, forward, axis, 1.0f);
    Math_Mat44ToQuat(m, back);
    ExpectSameRotation(back, ToEigen(q), 2e-6);

    float p[3], out[3];
    rng.Vec3(p);
    Math_QuatRotatePoint(q, p, out);
    Eigen::Vector3d ep = ToEigen(q) * Eigen::Vector3d(p[0], p[1], p[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], ep[i], 1e-4);

    float pivot[3];
    rng.Vec3(pivot);
    Math_QuatRotateAboutPivot(p, q, pivot, out);
    Eigen::Vector3d epiv(pivot[0], pivot[1], pivot[2]);
    // Rotation about a pivot: move the pivot to the origin, rotate, and move back. A point equal
    // to the pivot stays where it is.
    Eigen::Vector3d expected = epiv + ToEigen(q) * (Eigen::Vector3d(p[0], p[1], p[2]) - epiv);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expected[i], 2e-4);
  }
}

TEST(MathQuat, AxisToQuatCandidates) {
  // One plus the trace equals 4 * w * w. For a half turn that is 0, so w can't serve as a divisor
  // and another component has to lead.
  const struct {
    float axis[3][3];
    float quat[4];
  } cases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},
      // Half turn about z: the first candidate has squared length 0, the second wins.
      {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},
      // Half turn about x: the third candidate.
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},
      // Half turn about y: the fourth.
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    float q[4];
    Math_AxisToQuat(c.axis, q);
    // The comparison is exact and without a sign correction, so these cases also fix which of q
    // and -q is returned.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], c.quat[i]) << i;
  }
}

TEST(MathQuat, AnglesAndYaw) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    // Pitch keeps clear of 90 degrees, where yaw and roll could not be recovered separately.
    float angles[3] = {rng.Uniform(-85, 85), rng.Uniform(0, 360), rng.Uniform(-179, 179)};
    float q[4], back[3];
    Math_AnglesToQuat(angles, q);
    Math_QuatToAngles(q, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Math_AngleDiff180(back[i], angles[i]), 0, 2e-3);

    // A pure yaw quaternion's (z, w) gives the yaw back.
    float yaw = rng.Uniform(-179, 179);
    // The factor 2.5 shows that the pair need not have unit length, as only its direction counts.
    // For yaw 90 both values are about 1.77, the half angle is 45, and doubling it gives 90.
    float zw[2] = {std::sin(yaw * MATH_DEG2RAD * 0.5f) * 2.5f, std::cos(yaw * MATH_DEG2RAD * 0.5f) * 2.5f};
    EXPECT_NEAR(Math_YawFromQuatZW(zw), yaw, 1e-3);
  }
}

TEST(MathQuat, BlendsMatchEigen) {
  MathTestRandom rng;
  int slerpChecked = 0;
  for (int n = 0; n < 1000; ++n) {
    float a[4], b[4], out[4];
    rng.UnitQuat(a);
    rng.UnitQuat(b);
    float t = rng.Uniform(0, 1);
    float d = Math_Vec4Dot(a, b);
    // Slerp is compared only for quaternions that are neither nearly equal nor nearly opposite.
    // The count after the loop makes sure that this filter doesn't leave the check almost without
    // samples.
    if (std::fabs(d) < 0.9f) {
      Math_QuatSlerp(a, b, t, out);
      ExpectSameRotation(out, ToEigen(a).slerp(t, ToEigen(b)), 1e-5);
      ++slerpChecked;
    }
    // Always along the shorter arc: the blend stays on a's side.
    float lerp[4];
    Math_QuatLerpShortest(a, b, t, lerp);
    float nl[4];
    float length = Math_QuatNlerp(a, b, t, nl);
    EXPECT_NEAR(length, std::sqrt(Math_Vec4Dot(lerp, lerp)), 1e-5f);
    // Math_QuatNlerp returns the length before normalization. Along the shorter arc the dot
    // product is not negative, so that length is at least sqrt(0.5) and the division is well
    // defined.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(nl[i], lerp[i] / length, 1e-5f);
    EXPECT_GE(Math_Vec4Dot(nl, a), -1e-6f);
  }
  EXPECT_GT(slerpChecked, 500);

  // Ends of the blend.
  float a[4] = {0, 0, 0, 1};
  // A half turn from a: the dot product is 0, so neither arc is shorter, yet both ends must still
  // be met.
  float b[4] = {0, 0, -1, 0};
  float out[4];
  Math_QuatSlerp(a, b, 0, out);
  ExpectSameRotation(out, ToEigen(a), 1e-7);
  Math_QuatSlerp(a, b, 1, out);
  ExpectSameRotation(out, ToEigen(b), 1e-7);
}

TEST(MathQuat, NormalizeKeepsZero) {
  float q[4] = {0, 0, 0, 0};
  // A zero quaternion has no direction: the call reports length 0 and leaves the components at
  // zero rather than dividing by it.
  EXPECT_EQ(Math_QuatNormalize(q), 0.0f);
  for (float c : q) EXPECT_EQ(c, 0.0f);
  float r[4] = {0, 3, 0, 4};
  // The returned length is the one before scaling: 3 and 4 give 5, and the components become 0.6
  // and 0.8.
  EXPECT_EQ(Math_QuatNormalize(r), 5.0f);
  EXPECT_FLOAT_EQ(r[1], 0.6f);
  EXPECT_FLOAT_EQ(r[3], 0.8f);
}

}  // namespace
