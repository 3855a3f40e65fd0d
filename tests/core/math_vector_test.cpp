// Vector helpers, the direction table, ballistics and the geometric tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/math.h"
#include "math_test_util.h"

namespace {

// The lengths here are whole numbers and are compared exactly. 0.6 and 0.8 have no exact float
// form, so those components get the ULP tolerance of EXPECT_FLOAT_EQ.
TEST(MathVector, NormalizeVariants) {
  float v[3] = {3, 0, 4};
  EXPECT_EQ(Math_Vec3Normalize(v), 5.0f);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  // A zero vector reports length 0 and stays zero; dividing by its length would give NaN.
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(Math_Vec3Normalize(zero), 0.0f);
  for (float c : zero) EXPECT_EQ(c, 0.0f);

  // The nines show that the copying form writes its output for a zero input too, and does not
  // leave it as it was.
  float out[3] = {9, 9, 9};
  EXPECT_EQ(Math_Vec3NormalizeTo(zero, out), 0.0f);
  for (float c : out) EXPECT_EQ(c, 0.0f);
  const float in[3] = {0, -2, 0};
  EXPECT_EQ(Math_Vec3NormalizeTo(in, out), 2.0f);
  EXPECT_EQ(out[1], -1.0f);

  float v2[2] = {0, -3};
  EXPECT_EQ(Math_Vec2Normalize(v2), 3.0f);
  EXPECT_EQ(v2[1], -1.0f);
  float o2[2];
  // v2 was normalised in place above to {0, -1}, hence the length 1 here.
  EXPECT_EQ(Math_Vec2NormalizeTo(v2, o2), 1.0f);

  // The divisor is the largest signed component, not the largest magnitude: {-2, -4, -1} has the
  // maximum -1, and dividing by it flips the signs to {2, 4, 1}. A maximum of 0 cannot be divided
  // by and gives all ones.
  const struct {
    float in[3];
    float max;
    float out[3];
  } byMax[] = {
      {{-2, -4, -1}, -1, {2, 4, 1}},
      {{2, 4, 1}, 4, {0.5f, 1, 0.25f}},
      {{0, -1, -2}, 0, {1, 1, 1}},
  };
  for (const auto& c : byMax) {
    EXPECT_EQ(Math_Vec3NormalizeByMax(c.in, out), c.max);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.out[i]);
  }
}

TEST(MathVector, ComparisonsAndConversions) {
  const float a[4] = {1, 2, 3, 4};
  float b[4] = {1, 2, 3, 4};
  EXPECT_EQ(Math_Vec4Equal(a, b), 1);
  // The first three components still match, so this result hangs on the fourth one being compared.
  b[3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Math_Vec4Equal(a, b), 0);
  EXPECT_EQ(Math_Vec4Equal(b, b), 0);  // NaN never compares equal

  // The x components differ by 0.05, which lies within 0.1 but not within 0.01. With a count of 0
  // nothing is compared and the result is 1.
  const float c[3] = {1.05f, 2, 3};
  EXPECT_EQ(Math_VecNearEqual(a, c, 0.1f, 3), 1);
  EXPECT_EQ(Math_VecNearEqual(a, c, 0.01f, 3), 0);
  EXPECT_EQ(Math_VecNearEqual(a, c, 0.01f, 0), 1);

  // The first three values are shifted down by 2^31: 0x80000000 becomes 0, 0 becomes INT32_MIN and
  // 0xFFFFFFFF becomes INT32_MAX. The fourth keeps its bits.
  const uint32_t biased[4] = {0x80000000u, 0u, 0xFFFFFFFFu, 0xDEADBEEFu};
  int32_t unbiased[4];
  Math_UnbiasInt3(biased, unbiased);
  EXPECT_EQ(unbiased[0], 0);
  EXPECT_EQ(unbiased[1], INT32_MIN);
  EXPECT_EQ(unbiased[2], INT32_MAX);
  EXPECT_EQ(static_cast<uint32_t>(unbiased[3]), 0xDEADBEEFu);

  // Halves go up, as floor(x + 0.5) does: -0.5 gives 0 and 0.5 gives 1. std::round would give -1
  // for the first, and rounding to even would give 0 for the second.
  float r[3] = {-0.5f, 0.5f, 1.49f};
  Math_Vec3Round(r);
  EXPECT_EQ(r[0], 0.0f);
  EXPECT_EQ(r[1], 1.0f);
  EXPECT_EQ(r[2], 1.0f);
}

TEST(MathVector, LinesSegmentsAndCurves) {
  const float p[3] = {3, 4, 7};
  const float o[3] = {0, 0, 0};
  const float x[3] = {1, 0, 0};
  float foot[3];
  EXPECT_EQ(Math_ProjectPointOnLine(p, o, x, foot), 3.0f);
  EXPECT_EQ(foot[0], 3.0f);
  EXPECT_EQ(foot[1], 0.0f);

  // The height is ignored. {-3, 4, 9} lies before a, so its distance squared is 9 + 16 = 25
  // without the 9 in z; {13, 4, 0} lies 3 past b and gives 25 again; {5, -2, 0} projects inside
  // and gives 4.
  const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  const struct {
    float point[3];
    float distSq;
  } seg[] = {{{-3, 4, 9}, 25}, {{13, 4, 0}, 25}, {{5, -2, 0}, 4}, {{0, 0, 0}, 0}};
  for (const auto& c : seg) EXPECT_FLOAT_EQ(Math_PointSegmentDistSq2D(c.point, a, b), c.distSq);
  // A degenerate segment is its end point.
  EXPECT_FLOAT_EQ(Math_PointSegmentDistSq2D(seg[0].point, a, a), 25.0f);
  EXPECT_FLOAT_EQ(Math_Vec2DistanceSq(a, seg[0].point), 25.0f);
  EXPECT_FLOAT_EQ(Math_Vec2Distance(a, seg[0].point), 5.0f);

  const float knots[][2] = {{0, 0}, {10, 100}, {10, 500}, {20, 0}};
  // With two knots, x = -5 extends the first segment backwards to -50, while x = 11 is past the
  // last knot and gives -1. Fewer than two knots also give -1. The four-knot curve steps at x =
  // 10, so 15 is interpolated from {10, 500} to {20, 0} and gives 250.
  const struct {
    int count;
    float x, y;
  } curve[] = {{2, 5, 50}, {2, -5, -50}, {2, 11, -1}, {2, 10, 100}, {1, 0, -1},
               {0, 0, -1}, {4, 15, 250}, {4, 20, 0},  {4, 21, -1}};
  for (const auto& c : curve)
    EXPECT_FLOAT_EQ(Math_EvalPiecewiseLinear(c.count, knots, c.x), c.y) << c.count << " " << c.x;
}

TEST(MathNormals, TableRowsAndLookup) {
  const struct {
    int index;
    float v[3];
  } given[] = {{0, {-0.525731f, 0, 0.850651f}},
               {1, {-0.442863f, 0.238856f, 0.864188f}},
               {2, {-0.295242f, 0, 0.955423f}},
               {5, {0, 0, 1}},
               {161, {-0.688191f, -0.587785f, -0.425325f}}};
  for (const auto& g : given)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_mathNormals[g.index][i], g.v[i]) << g.index;

  // Despite its name this holds the smallest value of 1 - dot over all pairs. More than 0.01 means
  // that no two rows are closer than about 8 degrees.
  float minDot = 1;
  for (int i = 0; i < MATH_NORMAL_COUNT; ++i) {
    EXPECT_NEAR(Math_Vec3Length(g_mathNormals[i]), 1.0f, 2e-6f) << i;
    EXPECT_EQ(Math_DirToNormalIndex(g_mathNormals[i]), i);
    // The lookup has to depend on direction alone, so a row made 37 times longer must still find
    // itself.
    float scaled[3];
    Math_Vec3Scale(g_mathNormals[i], 37.0f, scaled);
    EXPECT_EQ(Math_DirToNormalIndex(scaled), i);
    for (int j = i + 1; j < MATH_NORMAL_COUNT; ++j) minDot = std::min(minDot, 1 - Math_Vec3Dot(g_mathNormals[i], g_mathNormals[j]));
  }
  EXPECT_GT(minDot, 0.01f);  // distinct and spread over the sphere

  const float up[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
  EXPECT_EQ(Math_DirToNormalIndex(up), 5);
  // Index 0 is also a real row, so a caller cannot tell a zero or null direction from a true match
  // by the result.
  EXPECT_EQ(Math_DirToNormalIndex(zero), 0);
  EXPECT_EQ(Math_DirToNormalIndex(nullptr), 0);

  // Any direction lands on a nearby table vector.
  MathTestRandom rng;
  // A dot product above 0.97 puts the chosen row within about 14 degrees of the direction.
  for (int n = 0; n < 1000; ++n) {
    float d[3];
    rng.UnitVec3(d);
    EXPECT_GT(Math_Vec3Dot(d, g_mathNormals[Math_DirToNormalIndex(d)]), 0.97f);
  }
}

TEST(MathGeometry, Ballistics) {
  // The horizontal distance is 500 (a 3-4-5 triangle) and the rise is 100; the scalar calls below
  // take these as literals. They also take gravity as a positive magnitude, unlike the vector used
  // here.
  const float start[3] = {0, 0, 0}, end[3] = {300, 400, 100};
  const float gravity[3] = {0, 0, -800};
  float v[3];
  Math_BallisticLaunchVelocity(start, end, gravity, 2.0f, v);
  // Flying for 2 s with that velocity reaches the end.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(start[i] + v[i] * 2 + gravity[i] * 2, end[i], 1e-3f);
  // 400 * 0.5 - 800 * 0.5 * 0.5 / 2 = 200 - 100 = 100.
  EXPECT_FLOAT_EQ(Math_BallisticHeight(400, 800, 0.5f), 100.0f);

  float minSpeed = Math_BallisticMinSpeed(start, end, 800);
  // At the minimum speed the low and high angle coincide: the discriminant is zero.
  double d = 500, h = 100, vs = minSpeed;
  // The speed squared is 800 * (100 + sqrt(500^2 + 100^2)), about 487922, so the speed is about
  // 698.5. The tolerance scales with the fourth power because the speed was rounded to float.
  EXPECT_NEAR(vs * vs * vs * vs - 800.0 * (800.0 * d * d + 2 * h * vs * vs), 0.0, 1e-3 * vs * vs * vs * vs);

  float speed = minSpeed * 1.5f;
  // The angle comes back in degrees and is converted before the trigonometry.
  float angle = Math_BallisticLowAngle(speed, 800, 500, 100);
  float theta = angle * MATH_DEG2RAD;
  float t = Math_BallisticFlightTime(start, end, speed, 800);
  EXPECT_NEAR(t, 500.0f / (speed * std::cos(theta)), 1e-4f);
  // The height reached at that time is the target's.
  EXPECT_NEAR(Math_BallisticHeight(speed * std::sin(theta), 800, t), 100.0f, 0.05f);
  // Below the minimum speed the discriminant is negative and the angle is NaN, so callers must be
  // ready for a target out of reach.
  EXPECT_TRUE(std::isnan(Math_BallisticLowAngle(minSpeed * 0.5f, 800, 500, 100)));
}

TEST(MathGeometry, ClosestParamsMatchLeastSquares) {
  MathTestRandom rng;
  for (int n = 0; n < 500; ++n) {
    float p1[3], d1[3], p2[3], d2[3];
    rng.Vec3(p1);
    rng.Vec3(p2);
    rng.Vec3(d1, -5, 5);
    rng.Vec3(d2, -5, 5);
    Eigen::Vector3d ed1(d1[0], d1[1], d1[2]), ed2(d2[0], d2[1], d2[2]);
    Eigen::Vector3d w(p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]);
    // Minimising |p1 + s*d1 - (p2 + t*d2)| is the least-squares problem s*d1 - t*d2 = p2 - p1,
    // hence the negated second column.
    Eigen::Matrix<double, 3, 2> m;
    m << ed1, -ed2;
    // Nearly parallel lines, within about 8 degrees, are skipped: small rounding errors move their
    // parameters a long way.
    if (std::abs(ed1.normalized().dot(ed2.normalized())) > 0.99) continue;
    Eigen::Vector2d st = m.colPivHouseholderQr().solve(w);
    float s, t;
    Math_LineLineClosestParams(p1, d1, p2, d2, &s, &t);
    EXPECT_NEAR(s, st[0], 1e-3 * (1 + std::abs(st[0])));
    EXPECT_NEAR(t, st[1], 1e-3 * (1 + std::abs(st[1])));
  }
  // Parallel lines: the foot of p2 on the first line and t = 0.
  const float p1[3] = {0, 0, 0}, d1[3] = {2, 0, 0}, p2[3] = {4, 1, 0}, d2[3] = {1, 0, 0};
  float s, t;
  Math_LineLineClosestParams(p1, d1, p2, d2, &s, &t);
  // s counts in lengths of d1, not in units of distance: x = 4 divided by 2 gives 2.
  EXPECT_FLOAT_EQ(s, 2.0f);
  EXPECT_EQ(t, 0.0f);
}

TEST(MathGeometry, SegmentClosestParamsAgainstSampling) {
  MathTestRandom rng;
  for (int n = 0; n < 100; ++n) {
    float a0[3], a1[3], b0[3], b1[3];
    rng.Vec3(a0, -10, 10);
    rng.Vec3(a1, -10, 10);
    rng.Vec3(b0, -10, 10);
    rng.Vec3(b1, -10, 10);
    float fa, fb;
    Math_SegmentSegmentClosestParams(a0, a1, b0, b1, &fa, &fb);
    // The range is asserted first because a fraction outside 0 to 1 would measure a point beyond
    // the segment and could pass the distance check below.
    ASSERT_GE(fa, 0.0f);
    ASSERT_LE(fa, 1.0f);
    ASSERT_GE(fb, 0.0f);
    ASSERT_LE(fb, 1.0f);
    auto at = [](const float* p, const float* q, double f) {
      return Eigen::Vector3d(p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f, p[2] + (q[2] - p[2]) * f);
    };
    double got = (at(a0, a1, fa) - at(b0, b1, fb)).norm();
    double best = 1e30;
    for (int i = 0; i <= 60; ++i)
      for (int j = 0; j <= 60; ++j) best = std::min(best, (at(a0, a1, i / 60.0) - at(b0, b1, j / 60.0)).norm());
    // The check is one-sided because a grid of 61 by 61 points can miss the true minimum; a result
    // below the best sample is fine.
    EXPECT_LE(got, best + 1e-3);
  }
}

TEST(MathGeometry, ArcBandSphereAndConeTests) {
  const float centre[3] = {0, 0, 0};
  const struct {
    float yaw;
    bool inside;
  } arc[] = {{355, true}, {5, true}, {180, false}, {350.5f, true}, {20, false}};
  for (const auto& c : arc) {
    // The arc runs from 350 up through 360 to 10, so the table tries both sides of the wrap.
    float p[3] = {100 * std::cos(c.yaw * MATH_DEG2RAD), 100 * std::sin(c.yaw * MATH_DEG2RAD), 0};
    EXPECT_EQ(Math_PointInArcBand(p, 100, centre, 5, 350, 10, 50), c.inside) << c.yaw;
  }
  // At yaw 90, the first point is 50 short of the radius where 5 is allowed, the second is 60 high
  // where 50 is allowed, and the third meets both limits.
  const float near[3] = {0, 50, 0}, high[3] = {0, 100, 60}, inRange[3] = {0, 100, 10};
  EXPECT_FALSE(Math_PointInArcBand(near, 100, centre, 5, 0, 180, 50));
  EXPECT_FALSE(Math_PointInArcBand(high, 100, centre, 5, 0, 180, 50));
  EXPECT_TRUE(Math_PointInArcBand(inRange, 100, centre, 5, 0, 180, 50));

  const float extents[3] = {1, 1, 1};
  const float boxAt[3] = {5, 0, 0};
  // Extents are half sizes, so the box spans x from 4 to 6: the first sphere reaches 4.5 and the
  // second 3.5. The corner sphere overlaps on each axis taken alone (gap 0.8, radius 1.3), so a
  // per-axis test would miss that it is outside.
  const float sphereNear[3] = {3.5f, 0, 0}, sphereFar[3] = {2.5f, 0, 0}, corner[3] = {6.8f, 1.8f, 1.8f};
  EXPECT_FALSE(Math_SphereBoxOutside(sphereNear, 1, boxAt, extents));
  EXPECT_TRUE(Math_SphereBoxOutside(sphereFar, 1, boxAt, extents));
  EXPECT_TRUE(Math_SphereBoxOutside(corner, 1.3f, boxAt, extents));  // sqrt(3 x 0.64) = 1.386

  // Cone at the origin opening along +x (axis -x), half angle 30 degrees.
  const float apex[3] = {0, 0, 0}, axis[3] = {-1, 0, 0};
  const float c30 = std::cos(30 * MATH_DEG2RAD);
  // The centre of edge is at about 33 degrees, but its box corner (11, 5.5) is at about 26.6
  // degrees, inside the 30 degree cone.
  const float ahead[3] = {10, 0, 0}, behind[3] = {-10, 0, 0}, aside[3] = {10, 20, 0}, edge[3] = {10, 6.5f, 0};
  EXPECT_FALSE(Math_ConeBoxOutside(apex, axis, c30, ahead, extents));
  EXPECT_TRUE(Math_ConeBoxOutside(apex, axis, c30, behind, extents));
  EXPECT_TRUE(Math_ConeBoxOutside(apex, axis, c30, aside, extents));
  EXPECT_FALSE(Math_ConeBoxOutside(apex, axis, c30, edge, extents));  // centre outside, box reaches in
  // The box around ahead starts at x = 9, beyond a range of 5 but within 20.
  EXPECT_TRUE(Math_ConeRangeBoxOutside(apex, axis, c30, 5, ahead, extents));
  EXPECT_FALSE(Math_ConeRangeBoxOutside(apex, axis, c30, 20, ahead, extents));

  EXPECT_TRUE(Math_ConeSphereOutside(apex, axis, c30, behind, 2));
  EXPECT_FALSE(Math_ConeSphereOutside(apex, axis, c30, ahead, 2));
  EXPECT_TRUE(Math_ConeSphereOutside(apex, axis, c30, aside, 2));

  // Inside the cone the distance is 0; behind the apex it is the distance to the apex.
  EXPECT_EQ(Math_PointConeDistance(apex, axis, c30, ahead), 0.0f);
  EXPECT_FLOAT_EQ(Math_PointConeDistance(apex, axis, c30, behind), 10.0f);
  // Beside the cone: the distance to its surface line.
  float d = Math_PointConeDistance(apex, axis, c30, aside);
  // The point is sqrt(500) = 22.36 from the apex and 63.4 - 30 = 33.4 degrees off the surface
  // line, which gives about 12.32.
  float expected = std::sqrt(500.0f) * std::sin((std::atan2(20.0f, 10.0f) - 30 * MATH_DEG2RAD));
  EXPECT_NEAR(d, expected, 1e-3f);
}

}  // namespace
