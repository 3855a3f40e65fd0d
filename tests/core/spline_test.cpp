// Cubic splines: evaluation at the knots, corridor interpolation and moving along a spline.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math.h"
#include "core/spline.h"
#include "dvar_test_fixture.h"

namespace {

// Spline 1: three nodes on the x axis, two straight segments of length 10.
// Spline 2: a bent cubic through (0,0,0), (10,0,0), (10,10,0) with segment lengths 12.
class SplineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildStraight();
    BuildBent();
    splines[0] = {3, 0, 1.5f, straight.data()};
    splines[1] = {3, 0, -2.0f, bent.data()};
    set.count = 2;
    set.splines = splines;
    CSpline_SetSetForTest(&set);
  }
  void TearDown() override { CSpline_SetSetForTest(nullptr); }

  void BuildStraight() {
    straight.resize(3);
    for (int k = 0; k < 3; ++k) {
      CSplineNode& n = straight[k];
      n = {};
      n.intValue = 100 + k;
      n.label = k == 1 ? "middle" : nullptr;
      n.value = 0.25f * k;
      Math_Vec3Set(n.origin, 10.0f * k, 0, 0);
      n.corridor[0] = 2.0f + k;
      n.corridor[1] = 4.0f * k;
      Math_Vec3Set(n.vector, 0, 0, 1);
      n.segmentLength = 10;
      float* c = straightCoefficients[k];
      // C3, C2 zero; C1 = (10, 0, 0); C0 = origin.
      for (int i = 0; i < 12; ++i) c[i] = 0;
      c[6] = 10;
      c[9] = 10.0f * k;
      n.positionCoefficients = c;
      float* b = straightDirections[k];
      for (int i = 0; i < 9; ++i) b[i] = 0;
      b[6] = 1;
      n.directionCoefficients = b;
    }
  }

  void BuildBent() {
    // Segment 0: P(t) = (10 t, 0, 0) + (0, 0, 0) t^2 ... bend through a cubic in y on segment 1:
    // P1(t) = (10, 0, 0) + t (4, 6, 0) + t^2 (-8, 6, 0) + t^3 (4, -2, 0), ends at (10, 10, 0).
    bent.resize(3);
    const float c0[12] = {0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0};
    const float c1[12] = {4, -2, 0, -8, 6, 0, 4, 6, 0, 10, 0, 0};
    const float d0[9] = {0, 0, 0, 0, 0, 0, 10, 0, 0};
    const float d1[9] = {12, -6, 0, -16, 12, 0, 4, 6, 0};  // the derivative of P1
    std::copy(c0, c0 + 12, bentCoefficients[0]);
    std::copy(c1, c1 + 12, bentCoefficients[1]);
    std::copy(c1, c1 + 12, bentCoefficients[2]);
    std::copy(d0, d0 + 9, bentDirections[0]);
    std::copy(d1, d1 + 9, bentDirections[1]);
    std::copy(d1, d1 + 9, bentDirections[2]);
    const float origins[3][3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    for (int k = 0; k < 3; ++k) {
      CSplineNode& n = bent[k];
      n = {};
      Math_Vec3Copy(origins[k], n.origin);
      n.segmentLength = 12;
      n.positionCoefficients = bentCoefficients[k];
      n.directionCoefficients = bentDirections[k];
    }
  }

  std::vector<CSplineNode> straight, bent;
  float straightCoefficients[3][12], straightDirections[3][9];
  float bentCoefficients[3][12], bentDirections[3][9];
  CSpline splines[2];
  CSplineSet set;
};

TEST_F(SplineFixture, AccessorsReadTheMapRecords) {
  EXPECT_EQ(CSpline_GetCount(), 2);
  EXPECT_EQ(CSpline_GetNodeCount(1), 3);
  EXPECT_EQ(CSpline_GetSplineValue(2), -2.0f);
  float v[3];
  CSpline_GetNodeOrigin(1, 2, v);
  EXPECT_EQ(v[0], 20.0f);
  CSpline_GetNodeVector(1, 0, v);
  EXPECT_EQ(v[2], 1.0f);
  CSpline_GetNodeCorridor(1, 1, v);
  EXPECT_EQ(v[0], 3.0f);
  EXPECT_EQ(v[1], 4.0f);
  EXPECT_STREQ(CSpline_GetNodeLabel(1, 1), "middle");
  EXPECT_EQ(CSpline_GetNodeLabel(1, 0), nullptr);
  EXPECT_EQ(CSpline_GetNodeInt(1, 2), 102u);
  EXPECT_EQ(CSpline_GetNodeValue(1, 2), 0.5f);
  EXPECT_EQ(CSpline_GetNodeSegmentLength(2, 0), 12.0f);

  CSpline_SetSetForTest(nullptr);
  EXPECT_EQ(CSpline_GetCount(), 0);  // no map loaded
}

TEST_F(SplineFixture, SegmentsMeetAtTheKnots) {
  for (int id = 1; id <= 2; ++id) {
    for (int k = 0; k < 2; ++k) {
      float p[3], origin[3], next[3];
      CSpline_GetNodeOrigin(id, k, origin);
      CSpline_GetNodeOrigin(id, k + 1, next);
      EXPECT_EQ(CSpline_EvalSegmentPoint(id, k, 0, p), origin[0]);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], origin[i]) << id << " " << k;
      CSpline_EvalSegmentPoint(id, k, 1, p);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], next[i]) << id << " " << k;
    }
  }
  // Inside a segment: the cubic itself, and its derivative as the direction.
  float p[3], d[3];
  CSpline_EvalSegmentPoint(2, 1, 0.5f, p);
  EXPECT_FLOAT_EQ(p[0], 10 + 2 - 2 + 0.5f);
  EXPECT_FLOAT_EQ(p[1], 3 + 1.5f - 0.25f);
  CSpline_EvalSegmentDir(2, 1, 0, d);
  EXPECT_EQ(d[0], 4.0f);
  EXPECT_EQ(d[1], 6.0f);
  CSpline_EvalSegmentDir(2, 1, 1, d);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 12.0f);

  float corridor[2];
  CSpline_LerpNodeCorridor(1, 0, 0.25f, corridor);
  EXPECT_EQ(corridor[0], 2.25f);
  EXPECT_EQ(corridor[1], 1.0f);
  CSpline_LerpNodeCorridor(1, 1, 1, corridor);
  EXPECT_EQ(corridor[0], 4.0f);
  EXPECT_EQ(corridor[1], 8.0f);
}

TEST_F(SplineFixture, AdvanceByLength) {
  const struct {
    int node;
    float fraction, distance;
    int outNode;
    float outFraction;
    bool ok;
  } cases[] = {
      {0, 0.5f, 10, 1, 0.5f, true},  {0, 0.5f, 20, 2, 0, false}, {0, 0.5f, -10, 0, 0, false},
      {0, 0.5f, 5, 0, 1, true},      {1, 0.5f, -10, 0, 0.5f, true}, {1, 0, -2.5f, 0, 0.75f, true},
      {0, 0.25f, 0, 0, 0.25f, true}, {1, 0.5f, 5, 1, 1, true},    {0, 0, 20, 1, 1, true},
  };
  for (const auto& c : cases) {
    int node = -1;
    float fraction = -1;
    EXPECT_EQ(CSpline_AdvanceByLength(1, c.distance, c.node, c.fraction, &node, &fraction), c.ok)
        << c.node << " " << c.fraction << " " << c.distance;
    EXPECT_EQ(node, c.outNode);
    EXPECT_FLOAT_EQ(fraction, c.outFraction);
  }
}

TEST_F(SplineFixture, AdvanceByDistance) {
  int node;
  float fraction;
  // On a straight spline the chord is the arc: one step lands on the distance.
  EXPECT_TRUE(CSpline_AdvanceByDistance(1, 12, 0, 0, &node, &fraction, 3, 0.5f));
  EXPECT_EQ(node, 1);
  EXPECT_FLOAT_EQ(fraction, 0.2f);
  EXPECT_TRUE(CSpline_AdvanceByDistance(1, -12, 1, 0.5f, &node, &fraction, 3, 0.5f));
  EXPECT_EQ(node, 0);
  EXPECT_FLOAT_EQ(fraction, 0.3f);
  // Running off the end is reported with the clamped position.
  EXPECT_FALSE(CSpline_AdvanceByDistance(1, 30, 0, 0.5f, &node, &fraction, 3, 0.5f));
  EXPECT_EQ(node, 2);
  EXPECT_EQ(fraction, 0.0f);

  // Within the tolerance: no refining step, the plain move along the segment.
  EXPECT_TRUE(CSpline_AdvanceByDistance(1, 0.4f, 0, 0.5f, &node, &fraction, 3, 0.5f));
  EXPECT_EQ(node, 0);
  EXPECT_FLOAT_EQ(fraction, 0.54f);

  // Around the bend the straight-line distance from the start comes close to the target.
  float start[3], p[3];
  CSpline_EvalSegmentPoint(2, 0, 0.5f, start);
  EXPECT_TRUE(CSpline_AdvanceByDistance(2, 9, 0, 0.5f, &node, &fraction, 10, 0.01f));
  EXPECT_EQ(node, 1);
  CSpline_EvalSegmentPoint(2, node, fraction, p);
  EXPECT_NEAR(Math_Vec3Distance(start, p), 9.0f, 0.05f);

  // A refined move that ends on a later node with a smaller fraction falls back to the plain
  // move along the segments: node and fraction are compared separately.
  EXPECT_TRUE(CSpline_AdvanceByDistance(2, 5, 0, 0.9f, &node, &fraction, 3, 0.5f));
  int plainNode;
  float plainFraction;
  EXPECT_TRUE(CSpline_AdvanceByLength(2, 5, 0, 0.9f, &plainNode, &plainFraction));
  EXPECT_EQ(node, 1);
  EXPECT_EQ(node, plainNode);
  EXPECT_EQ(fraction, plainFraction);
  EXPECT_LT(fraction, 0.9f);
  CSpline_EvalSegmentPoint(2, 0, 0.9f, start);
  CSpline_EvalSegmentPoint(2, node, fraction, p);
  EXPECT_LT(Math_Vec3Distance(start, p), 4.0f);  // the chord falls short of the distance
}

class SplineDvars : public DvarFixture {};

TEST_F(SplineDvars, DebugDvarsAreRegistered) {
  CSpline_RegisterDvars();
  const char* const names[] = {"cSplineDebugRender", "cSplineDebugRenderData", "cSplineDebugRenderCorridor"};
  for (const char* name : names) {
    const Dvar* d = Dvar_FindByName(name);
    ASSERT_NE(d, nullptr) << name;
    EXPECT_EQ(d->type, DVAR_TYPE_BOOL);
    EXPECT_EQ(d->flags & 0xFFFFu, 0xC4u);
    EXPECT_FALSE(d->current.enabled);
  }
  const Dvar* id = Dvar_FindByName("cSplineDebugRenderSplineId");
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id->type, DVAR_TYPE_INT);
  EXPECT_EQ(id->domain.integer.min, 0);
  EXPECT_EQ(id->domain.integer.max, 2048);
  // Registering again when the game module restarts keeps one of each.
  int32_t count = Dvar_GetCount();
  CSpline_RegisterDvars();
  EXPECT_EQ(Dvar_GetCount(), count);
}

}  // namespace
