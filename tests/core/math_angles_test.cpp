// Angle wrapping and stepping at their wrap points; angle, direction and axis conversions
// against Eigen's rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"
#include "math_test_util.h"

namespace {

// Math_AngleDiff180(a, b) must give a - b brought into [-180, 180).
struct TwoArgCase {
  float a;
  float b;
  float expected;
};

TEST(MathAngles, WrapAndDiffAtTheirWrapPoints) {
  // The result has to stay below 360 even after rounding: -1e-7 + 360 rounds to 360.0f in float,
  // so that input must come out as 0. Whole turns of either sign also give 0.
  const struct {
    float angle;
    float expected;
  } wraps[] = {{-90.0f, 270.0f}, {720.0f, 0.0f}, {360.0f, 0.0f}, {0.0f, 0.0f}, {359.5f, 359.5f},
               {-360.0f, 0.0f},  {-0.5f, 359.5f}, {450.0f, 90.0f}, {-1e-7f, 0.0f}};
  for (const auto& c : wraps) {
    float r = Math_AngleWrap360(c.angle);
    EXPECT_NEAR(r, c.expected, 1e-4f) << c.angle;
    EXPECT_GE(r, 0.0f) << c.angle;
    EXPECT_LT(r, 360.0f) << c.angle;
  }
  // An exact half turn comes out as -180, not 180: 540 - 0 loses one turn to give 180 and a second
  // to give -180. For 10 and 350 the raw -340 gains a turn and gives 20.
  const TwoArgCase diffs[] = {{10, 350, 20},  {180, 0, -180},  {0, 180, -180}, {350, 10, -20},
                              {-170, 170, 20}, {540, 0, -180}, {179, 0, 179},  {0, 0, 0}};
  for (const auto& c : diffs) EXPECT_NEAR(Math_AngleDiff180(c.a, c.b), c.expected, 1e-4f) << c.a << " " << c.b;

  float a[3] = {10, 180, -170};
  float b[3] = {350, 0, 170};
  float out[3];
  // The array form must follow the same half-turn rule in each component, so the middle pair gives
  // -180 here too.
  Math_AnglesDiff180(a, b, out);
  EXPECT_NEAR(out[0], 20, 1e-4f);
  EXPECT_NEAR(out[1], -180, 1e-4f);
  EXPECT_NEAR(out[2], 20, 1e-4f);
}

TEST(MathAngles, DecayAndStepToward) {
  // All four functions take target, current, rate and time in that order. Decay covers the
  // fraction rate * time of the gap, and step covers at most rate * time units. Neither may
  // overshoot: a fraction of 2 still lands on 10. From 9.9995 a plain half decay would give
  // 9.99975, outside the tolerance, so a tiny gap must close at once. The angle forms go the short
  // way round: from -170 to 170 the gap is -20, so a step of 5 gives -175.
  const struct {
    float (*fn)(float, float, float, float);
    const char* name;
    float target, current, rate, time, expected;
  } cases[] = {
      {Math_DecayToward, "decay", 10, 0, 0.5f, 1, 5},
      {Math_DecayToward, "decay", 10, 9.9995f, 0.5f, 1, 10},
      {Math_DecayToward, "decay", 10, 0, 2, 1, 10},
      {Math_StepToward, "step", 10, 0, 3, 1, 3},
      {Math_StepToward, "step", 10, 8, 3, 1, 10},
      {Math_StepToward, "step", -10, 0, 3, 1, -3},
      {Math_StepToward, "step", 0, 0, 3, 1, 0},
      {Math_AngleStepToward, "anglestep", 170, -170, 5, 1, -175},
      {Math_AngleStepToward, "anglestep", -170, 170, 5, 1, 175},
      {Math_AngleStepToward, "anglestep", 10, 350, 30, 1, 10},
      {Math_AngleDecayToward, "angledecay", 170, -170, 0.5f, 1, -180},
      {Math_AngleDecayToward, "angledecay", -170, 170, 0.25f, 1, 175},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(c.fn(c.target, c.current, c.rate, c.time), c.expected, 1e-4f)
        << c.name << " " << c.target << " " << c.current;
}

TEST(MathAngles, VecToAnglesFixedDirections) {
  // Positive pitch looks down, so (0, 0, -1) gives 90 and (1, 0, 1) gives -45, or 315 when
  // wrapped. A vertical direction has no heading and must report yaw 0. The signed form gives 180,
  // not -180, for a direction along -x.
  const struct {
    float dir[3];
    float angles[3];
    float signedAngles[3];
  } cases[] = {
      {{0, 0, 1}, {270, 0, 0}, {-90, 0, 0}},  {{0, 0, -1}, {90, 0, 0}, {90, 0, 0}},
      {{0, -1, 0}, {0, 270, 0}, {0, -90, 0}}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{-1, 0, 0}, {0, 180, 0}, {0, 180, 0}}, {{1, 0, -1}, {45, 0, 0}, {45, 0, 0}},
      {{1, 0, 1}, {315, 0, 0}, {-45, 0, 0}},
  };
  for (const auto& c : cases) {
    float angles[3];
    float pitch = Math_VecToAngles(c.dir, angles);
    EXPECT_NEAR(angles[0], c.angles[0], 1e-4f);
    EXPECT_NEAR(angles[1], c.angles[1], 1e-4f);
    EXPECT_EQ(angles[2], 0.0f);
    // The return value and Math_VecToPitch are compared exactly, so both must yield the very pitch
    // stored in the array, not just a close one.
    EXPECT_EQ(pitch, angles[0]);
    EXPECT_EQ(Math_VecToPitch(c.dir), angles[0]);
    EXPECT_NEAR(Math_VecToYaw(c.dir), c.angles[1], 1e-4f);
    Math_VecToAnglesSigned(c.dir, angles);
    EXPECT_NEAR(angles[0], c.signedAngles[0], 1e-4f);
    EXPECT_NEAR(angles[1], c.signedAngles[1], 1e-4f);
    EXPECT_NEAR(Math_VecToYawSigned(c.dir), c.signedAngles[1], 1e-4f);
  }
}

TEST(MathAngles, AnglesToVectorsMatchEigenRotation) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    float angles[3];
    rng.Angles(angles);
    float f[3], r[3], u[3];
    Math_AnglesToVectors(angles, f, r, u);
    Eigen::Matrix3d rot = MathTest_EulerRotation(angles);
    for (int i = 0; i < 3; ++i) {
      // The rotation's columns are forward, left and up, while the function returns right, hence
      // the minus sign on the second column.
      EXPECT_NEAR(f[i], rot(i, 0), 2e-6);
      EXPECT_NEAR(r[i], -rot(i, 1), 2e-6);
      EXPECT_NEAR(u[i], rot(i, 2), 2e-6);
    }
    Axis3 axis;
    Math_AnglesToAxis(angles, axis);
    // An axis stores forward, left and up as rows, so it is read as the transpose before it is
    // compared with the column-based rotation.
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsRotation(axis), rot), 2e-6);

    // Only forward asked for: roll is not needed.
    float f2[3];
    // Right and up may be null. Forward must then match the full call exactly, so leaving them out
    // may not change how it is computed.
    Math_AnglesToVectors(angles, f2, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f2[i], f[i]);
  }
}

TEST(MathAngles, FastAxisAgreesWithExactAxis) {
  MathTestRandom rng;
  double worst = 0;
  for (int n = 0; n < 5000; ++n) {
    float angles[3] = {rng.Uniform(-360, 360), rng.Uniform(-360, 360), rng.Uniform(-360, 360)};
    Axis3 exact, fast;
    Math_AnglesToAxis(angles, exact);
    Math_AnglesToAxisFast(angles, fast);
    // The degree-based fast form must equal the exact one in every element. Only the radian form
    // below is allowed an error, and its worst case over all samples is checked once after the
    // loop.
    EXPECT_EQ(MathTest_MaxDiff(MathTest_AxisAsMatrix(exact), MathTest_AxisAsMatrix(fast)), 0.0);
    float radians[3] = {angles[0] * MATH_DEG2RAD, angles[1] * MATH_DEG2RAD, angles[2] * MATH_DEG2RAD};
    Axis3 fromRadians;
    Math_RadiansToAxisFast(radians, fromRadians);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) worst = std::max(worst, double(std::fabs(exact[i][j] - fromRadians[i][j])));
  }
  // The polynomial route: each sine carries the rounding of x + 3 pi / 2 (about 5e-7), and an
  // element is a sum of products of three of them: a few 1e-6 at worst.
  EXPECT_LT(worst, 5e-6);

  Axis3 axis;
  const float yaw90[3] = {0, 90, 0};
  Math_AnglesToAxisFast(yaw90, axis);
  // At yaw 90 forward points along +y and left along -x, which fixes the row order and the
  // direction of turn.
  const float expected[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(axis[i][j], expected[i][j], 1e-6f);
  const float pitch30[3] = {30, 0, 0};
  Math_AnglesToAxisFast(pitch30, axis);
  EXPECT_NEAR(axis[0][0], 0.8660254f, 1e-6f);
  EXPECT_NEAR(axis[0][1], 0.0f, 1e-6f);
  // Forward's z is -sin(pitch), so a pitch of 30 gives -0.5: looking down is positive.
  EXPECT_NEAR(axis[0][2], -0.5f, 1e-6f);
}

TEST(MathAngles, AxisToAnglesRoundTrip) {
  MathTestRandom rng;
  for (int n = 0; n < 2000; ++n) {
    // Pitch stays within 85 degrees of level because near 90 yaw and roll turn about the same line
    // and can't be told apart. Yaw may span several turns, since the comparison below works on
    // wrapped differences.
    float angles[3] = {rng.Uniform(-85, 85), rng.Uniform(-720, 720), rng.Uniform(-179.5f, 179.5f)};
    Axis3 axis;
    Math_AnglesToAxisFast(angles, axis);
    float back[3];
    Math_AxisToAngles(axis, back);
    EXPECT_NEAR(Math_AngleDiff180(back[0], angles[0]), 0, 2e-3) << angles[0];
    EXPECT_NEAR(Math_AngleDiff180(back[1], angles[1]), 0, 2e-3) << angles[1];
    EXPECT_NEAR(Math_AngleDiff180(back[2], angles[2]), 0, 2e-3) << angles[2];
    // Pitch and yaw come back in [0, 360) but roll in (-180, 180]; an input pitch of -30 therefore
    // returns as 330.
    EXPECT_GE(back[0], 0.0f);
    EXPECT_LT(back[0], 360.0f);
    EXPECT_GE(back[1], 0.0f);
    EXPECT_LT(back[1], 360.0f);
    EXPECT_GT(back[2], -180.0f);
    EXPECT_LE(back[2], 180.0f);
  }
}

TEST(MathAngles, YawHelpersAndRotations) {
  MathTestRandom rng;
  for (int n = 0; n < 200; ++n) {
    float yaw = rng.Uniform(-720, 720);
    float angles[3] = {0, yaw, 0};
    float f[3], r[3];
    Math_AnglesToVectors(angles, f, r, nullptr);
    float yf[3], yr[3];
    Math_YawToVectors(yaw, yf, yr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(yf[i], f[i], 1e-6f);
      EXPECT_NEAR(yr[i], r[i], 1e-6f);
    }
    Axis3 axis, expected;
    Math_YawToAxis(yaw, axis);
    Math_AnglesToAxis(angles, expected);
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsMatrix(axis), MathTest_AxisAsMatrix(expected)), 1e-6);

    float v[3];
    rng.Vec3(v);
    Eigen::Vector3d ev = Eigen::AngleAxisd(yaw * 3.14159265358979323846 / 180.0, Eigen::Vector3d::UnitZ()) *
                         Eigen::Vector3d(v[0], v[1], v[2]);
    // The rotation overwrites v, so z is saved first; a yaw must leave it exactly as it was.
    float z = v[2];
    Math_Vec3RotateYaw(v, yaw);
    EXPECT_NEAR(v[0], ev.x(), 1e-4);
    EXPECT_NEAR(v[1], ev.y(), 1e-4);
    EXPECT_EQ(v[2], z);

    float p[2] = {v[0], v[1]};
    float out[2];
    // Math_Vec2Rotate takes radians, unlike the yaw helpers above, which take degrees. The range
    // covers more than a full turn each way.
    float rad = rng.Uniform(-7, 7);
    Math_Vec2Rotate(p, rad, out);
    Eigen::Vector2d e2 = Eigen::Rotation2Dd(rad) * Eigen::Vector2d(p[0], p[1]);
    EXPECT_NEAR(out[0], e2.x(), 1e-4);
    EXPECT_NEAR(out[1], e2.y(), 1e-4);
  }
}

TEST(MathAngles, AnglesToQuatMatchesEigen) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    float angles[3];
    rng.Angles(angles);
    float q[4];
    Math_AnglesToQuat(angles, q);
    Eigen::Quaterniond e(MathTest_EulerRotation(angles));
    // q and -q describe the same rotation, so Eigen's result is flipped when the two point to
    // opposite sides. The components are stored as x, y, z, w.
    double sign = (q[0] * e.x() + q[1] * e.y() + q[2] * e.z() + q[3] * e.w()) < 0 ? -1 : 1;
    EXPECT_NEAR(q[0], sign * e.x(), 1e-5);
    EXPECT_NEAR(q[1], sign * e.y(), 1e-5);
    EXPECT_NEAR(q[2], sign * e.z(), 1e-5);
    EXPECT_NEAR(q[3], sign * e.w(), 1e-5);
  }
}

TEST(MathAngles, SlopeAndProjectionOnPlane) {
  const float flat[3] = {0, 0, 1};
  EXPECT_NEAR(Math_SlopeAngleAlongYaw(37, flat), 0, 1e-6f);
  const float wall[3] = {1, 0, 0};
  // A vertical wall has a normal without a z part, and the slope must still be defined: exactly
  // 270, straight up.
  EXPECT_EQ(Math_SlopeAngleAlongYaw(0, wall), 270.0f);
  // A 45 degree ramp rising toward -x: facing +x the normal leans along the view.
  float ramp[3] = {1, 0, 1};
  Math_Vec3Normalize(ramp);
  EXPECT_NEAR(Math_SlopeAngleAlongYaw(0, ramp), 45, 1e-4f);
  // Looking across the ramp instead of down it, the path is level, so the same normal gives 0.
  EXPECT_NEAR(Math_SlopeAngleAlongYaw(90, ramp), 0, 1e-4f);

  const float looking[3] = {30, 45, 0};
  float out[3];
  Math_ProjectAnglesOnPlane(looking, flat, out);
  // On level ground the downward pitch of 30 is lost and the heading of 45 is kept.
  EXPECT_NEAR(out[0], 0, 1e-4f);
  EXPECT_NEAR(out[1], 45, 1e-4f);

  EXPECT_NEAR(Math_AcosChecked(1.0f), 0.0f, 1e-7f);
  EXPECT_NEAR(Math_AcosChecked(-1.0f), MATH_PI, 1e-6f);
}

TEST(MathAngles, PerpendicularVectors) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    float d[3];
    rng.UnitVec3(d);
    float first[3], second[3];
    float length = Math_PerpendicularVector(d, first);
    // The smallest component c of a unit vector satisfies c * c <= 1/3, so the part of its axis
    // perpendicular to d is at least sqrt(2/3), about 0.82, long. That keeps the normalization
    // well away from zero.
    EXPECT_GT(length, 0.5f);  // the smallest component's axis is far from d
    EXPECT_NEAR(Math_Vec3Dot(first, d), 0, 1e-6f);
    EXPECT_NEAR(Math_Vec3Length(first), 1, 1e-6f);
    Math_PerpendicularPair(d, second, first);
    Eigen::Vector3d ef(first[0], first[1], first[2]), ed(d[0], d[1], d[2]);
    // The order matters: second is first x d, and swapping the operands would flip its sign. first
    // is read after the call, so the check uses the pair as it was returned.
    Eigen::Vector3d es = ef.cross(ed);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(second[i], es[i], 1e-6);
  }
  const float up[3] = {0, 0, 1};
  float p[3];
  Math_PerpendicularVector(up, p);
  EXPECT_EQ(p[0], 1.0f);  // x chosen on the tie between x and y
  EXPECT_EQ(p[1], 0.0f);
  EXPECT_EQ(p[2], 0.0f);
}

}  // namespace
