// Axes, rigid transforms and 4x4 matrices against Eigen on random inputs.
#include <gtest/gtest.h>

#include "core/math.h"
#include "math_test_util.h"

namespace {

// Fills three orthonormal rows. When it is given a Mat43 it leaves the fourth row, the
// translation, unset, so the caller must fill that in.
void RandomAxis(MathTestRandom& rng, Axis3 axis) {
  float angles[3];
  rng.Angles(angles);
  Math_AnglesToAxis(angles, axis);
}

// The rows are arbitrary, not a rotation, so the result can be close to singular; a test of an
// inverse has to check the determinant first.
void RandomMatrix3(MathTestRandom& rng, Axis3 m) {
  for (int i = 0; i < 3; ++i) rng.Vec3(m[i], -2, 2);
}

TEST(MathMatrix, AxisProductsAndTransformsMatchEigen) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    Axis3 a, b, out;
    RandomMatrix3(rng, a);
    RandomMatrix3(rng, b);
    Math_AxisMultiply(a, b, out);
    // These copies are taken before the in-place product overwrites a, so they stay valid as the
    // reference for both products.
    Eigen::Matrix3d ea = MathTest_AxisAsMatrix(a), eb = MathTest_AxisAsMatrix(b);
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsMatrix(out), ea * eb), 1e-5);

    // In place: the output may alias an input.
    Math_AxisMultiply(a, b, a);
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsMatrix(a), ea * eb), 1e-5);

    Axis3 t;
    Math_AxisTranspose(b, t);
    EXPECT_EQ(MathTest_MaxDiff(MathTest_AxisAsMatrix(t), eb.transpose()), 0.0);

    Axis3 inv;
    Math_AxisInverse(b, inv);
    // Near-singular matrices are left out because rounding grows as the determinant shrinks. The
    // tolerance follows suit: 1e-2 at a determinant of 0.1, but 2.5e-4 at 4.
    if (std::abs(eb.determinant()) > 0.1) {
      EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsMatrix(inv), eb.inverse()), 1e-3 / std::abs(eb.determinant()));
    }

    Axis3 rot;
    RandomAxis(rng, rot);
    float v[3], world[3], local[3];
    rng.Vec3(v);
    Math_AxisLocalToWorld(v, rot, world);
    Eigen::Vector3d ew = MathTest_AxisAsRotation(rot) * Eigen::Vector3d(v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(world[i], ew[i], 1e-4);
    // For a rotation, going to local space undoes going to world space, so the starting vector
    // must come back.
    Math_AxisWorldToLocal(world, rot, local);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(local[i], v[i], 1e-4);
  }
  Axis3 id;
  Math_AxisIdentity(id);
  EXPECT_EQ(MathTest_MaxDiff(MathTest_AxisAsMatrix(id), Eigen::Matrix3d::Identity()), 0.0);
}

TEST(MathMatrix, AxisAngleRotationsMatchEigen) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    float axis[3];
    rng.UnitVec3(axis);
    float angle = rng.Uniform(-7, 7);
    Eigen::AngleAxisd ea(angle, Eigen::Vector3d(axis[0], axis[1], axis[2]));
    Axis3 m;
    Math_AxisAngleToMatrix(axis, angle, m);
    // This matrix is compared as it stands, not as a transposed axis: it is meant for column
    // vectors. Used as an Axis3 of forward, left and up rows, it would turn the other way.
    EXPECT_LT(MathTest_MaxDiff(MathTest_AxisAsMatrix(m), ea.toRotationMatrix()), 2e-6);

    float q[4];
    Math_AxisAngleToQuat(angle, axis, q);
    Eigen::Quaterniond eq(ea);
    // No sign correction here: the quaternion must be the direct half-angle form. An angle of 4
    // radians gives w = cos(2), about -0.42, and that negative w has to be kept.
    EXPECT_NEAR(q[0], eq.x(), 1e-6);
    EXPECT_NEAR(q[1], eq.y(), 1e-6);
    EXPECT_NEAR(q[2], eq.z(), 1e-6);
    EXPECT_NEAR(q[3], eq.w(), 1e-6);

    float p[3], out[3];
    rng.Vec3(p);
    float degrees = angle * MATH_RAD2DEG;
    Math_RotatePointAroundVector(out, axis, p, degrees);
    // The reference starts from the same rounded degrees that the function received, so the error
    // of the radian conversion is not counted against it.
    Eigen::Vector3d ep = Eigen::AngleAxisd(degrees * 3.14159265358979323846 / 180.0, ea.axis()) *
                         Eigen::Vector3d(p[0], p[1], p[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], ep[i], 1e-3);
  }
}

TEST(MathMatrix, Mat43TransformsComposeInApplicationOrder) {
  MathTestRandom rng;
  for (int n = 0; n < 300; ++n) {
    Mat43 a, b, ab, inv;
    RandomAxis(rng, a);
    RandomAxis(rng, b);
    rng.Vec3(a[3]);
    rng.Vec3(b[3]);
    // The product applies a first and then b, as the two single steps below confirm. Swapping the
    // arguments gives a different transform.
    Math_Mat43Multiply(a, b, ab);

    float p[3], viaA[3], viaAB[3], expected[3];
    rng.Vec3(p);
    Math_Mat43TransformPoint(p, a, viaA);
    Math_Mat43TransformPoint(viaA, b, expected);
    Math_Mat43TransformPoint(p, ab, viaAB);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(viaAB[i], expected[i], 1e-3);

    // Eigen: the affine map x -> R x + t with R the axis' transpose.
    Eigen::Vector3d ep = MathTest_AxisAsRotation(a) * Eigen::Vector3d(p[0], p[1], p[2]) +
                         Eigen::Vector3d(a[3][0], a[3][1], a[3][2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(viaA[i], ep[i], 1e-3);

    float back[3];
    Math_Mat43WorldToLocal(viaA, a, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-3);
    Math_Mat43InvertRigid(a, inv);
    // Two ways back must agree: transforming straight to local space, and applying the inverted
    // transform. Both are tested on a rotation plus a translation, without scale.
    Math_Mat43TransformPoint(viaA, inv, back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-3);
  }
}

TEST(MathMatrix, Mat44MatchesEigen) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    alignas(16) Mat44 a, b, out, t, inv;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        a[i][j] = rng.Uniform(-2, 2);
        b[i][j] = rng.Uniform(-2, 2);
      }
    Eigen::Matrix4d ea = MathTest_Mat44AsMatrix(a), eb = MathTest_Mat44AsMatrix(b);
    Math_Mat44Multiply(a, b, out);
    EXPECT_LT(MathTest_MaxDiff(MathTest_Mat44AsMatrix(out), ea * eb), 1e-5);
    Math_Mat44Transpose(a, t);
    EXPECT_EQ(MathTest_MaxDiff(MathTest_Mat44AsMatrix(t), ea.transpose()), 0.0);

    double det = ea.determinant();
    if (std::abs(det) > 0.2) {
      Math_Mat44Inverse(a, inv);
      Eigen::Matrix4d einv = ea.inverse();
      // The tolerance is relative to the largest element of the inverse: if that is 50, an error
      // of 5e-3 passes.
      EXPECT_LT(MathTest_MaxDiff(MathTest_Mat44AsMatrix(inv), einv), 1e-4 * einv.cwiseAbs().maxCoeff()) << det;
    }

    float v[4] = {rng.Uniform(-5, 5), rng.Uniform(-5, 5), rng.Uniform(-5, 5), rng.Uniform(-5, 5)};
    float r[4];
    Math_Vec4TransformMat44(v, a, r);
    // Vectors are rows multiplied from the left, v * M, so a translation sits in the last row of
    // the matrix.
    Eigen::RowVector4d er = Eigen::RowVector4d(v[0], v[1], v[2], v[3]) * ea;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], er[i], 1e-4);
  }

  alignas(16) Mat44 m;
  Axis3 axis;
  RandomAxis(rng, axis);
  const float origin[3] = {1, 2, 3};
  Math_Mat44FromScaledAxis(m, origin, axis, 2.0f);
  // The w of 1 brings in the translation; with 0 only the scaled rotation would act.
  const float p[4] = {0.5f, -1.0f, 2.0f, 1.0f};
  float r[4], expected[3];
  Math_Vec4TransformMat44(p, m, r);
  Math_AxisLocalToWorld(p, axis, expected);
  // Scale acts before the translation: the rotated point is doubled and the origin is then added
  // unscaled.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], expected[i] * 2 + origin[i], 1e-5);
  EXPECT_EQ(r[3], 1.0f);
  Math_Mat44Identity(m);
  EXPECT_EQ(MathTest_MaxDiff(MathTest_Mat44AsMatrix(m), Eigen::Matrix4d::Identity()), 0.0);
}

}  // namespace
