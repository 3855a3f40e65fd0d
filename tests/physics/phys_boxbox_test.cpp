// Box-box contacts: face and edge contacts, separation, touching faces, contact limits.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/phys_test_support.h"

namespace {

constexpr float kRoot2 = 1.41421356f;

struct Box {
  float position[3];
  float rotation[12];
  float half[3];
};

Box MakeBox(float x, float y, float z, float hx, float hy, float hz) {
  Box b = {{x, y, z}, {}, {hx, hy, hz}};
  Phys_MatrixSetIdentity(b.rotation);
  return b;
}

Box Turned(Box b, float ax, float ay, float az, float angle) {
  phystest::AxisAngleRotation(b.rotation, ax, ay, az, angle);
  return b;
}

struct Result {
  int32_t count;
  float normal[3];
  float depth;
  int32_t code;
  PhysContact contacts[8];
};

Result Collide(const Box& a, const Box& b, int32_t limit) {
  Result r = {};
  r.count = Phys_BoxBoxTest(a.position, a.rotation, a.half, b.position, b.rotation, b.half, r.normal, &r.depth, &r.code,
                            limit, r.contacts, sizeof(PhysContact));
  return r;
}

TEST(PhysBoxBox, FaceAndEdgeContacts) {
  struct Case {
    const char* name;
    Box a, b;
    int32_t count;
    int32_t code;
    float normal[3];
    float depth;
  } cases[] = {
      {"small box flat on a large one", MakeBox(0, 0, 0, 10, 10, 1), MakeBox(2, 3, 1.9f, 1, 1, 1), 4, 3, {0, 0, 1},
       0.1f},
      {"faces just touching", MakeBox(0, 0, 0, 10, 10, 1), MakeBox(2, 3, 2.0f, 1, 1, 1), 4, 3, {0, 0, 1}, 0.0f},
      // the small box tilted a little: the large box's face separates best
      {"reference face on the second box", Turned(MakeBox(0, 0, 1.9f, 1, 1, 1), 1, 0, 0, 0.05f),
       MakeBox(0, 0, 0, 10, 10, 1), 4, 6, {0, 0, -1}, 0.14873f},
      {"crossed edges",
       Turned(MakeBox(0, 0, 0, 1, 1, 1), 1, 0, 0, 0.78539816f),
       Turned(MakeBox(0, 0, 2.0f * kRoot2 - 0.05f, 1, 1, 1), 0, 1, 0, 0.78539816f), 1, 8, {0, 0, 1}, 0.05f},
      // two coincident boxes: the first face axis wins, every corner is a contact
      {"coincident", MakeBox(0, 0, 0, 1, 1, 1), MakeBox(0, 0, 0, 1, 1, 1), 4, 1, {1, 0, 0}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Collide(c.a, c.b, 8);
    ASSERT_EQ(r.count, c.count);
    EXPECT_EQ(r.code, c.code);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(r.normal[k], c.normal[k], 1e-5f);
    EXPECT_NEAR(r.depth, c.depth, 1e-4f);
    for (int32_t i = 0; i < r.count; ++i) {
      EXPECT_GE(r.contacts[i].depth, 0.0f);
      EXPECT_LE(r.contacts[i].depth, c.depth + 1e-4f);
    }
  }
}

TEST(PhysBoxBox, ContactPointsOfAFaceContact) {
  const Result r = Collide(MakeBox(0, 0, 0, 10, 10, 1), MakeBox(2, 3, 1.9f, 1, 1, 1), 8);
  ASSERT_EQ(r.count, 4);
  // The incident face's corners, in the order of its axes.
  const float corners[4][2] = {{1, 2}, {1, 4}, {3, 4}, {3, 2}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r.contacts[i].position[0], corners[i][0], 1e-5f);
    EXPECT_NEAR(r.contacts[i].position[1], corners[i][1], 1e-5f);
    EXPECT_NEAR(r.contacts[i].position[2], 0.9f, 1e-5f);
    EXPECT_NEAR(r.contacts[i].depth, 0.1f, 1e-5f);
  }
  // An edge contact lies between the two edges.
  const Result e = Collide(Turned(MakeBox(0, 0, 0, 1, 1, 1), 1, 0, 0, 0.78539816f),
                        Turned(MakeBox(0, 0, 2.0f * kRoot2 - 0.05f, 1, 1, 1), 0, 1, 0, 0.78539816f), 8);
  ASSERT_EQ(e.count, 1);
  EXPECT_NEAR(e.contacts[0].position[0], 0.0f, 1e-5f);
  EXPECT_NEAR(e.contacts[0].position[1], 0.0f, 1e-5f);
  EXPECT_NEAR(e.contacts[0].position[2], kRoot2 - 0.025f, 1e-5f);
}

TEST(PhysBoxBox, SeparatedBoxesGiveNoContact) {
  const Box unit = MakeBox(0, 0, 0, 1, 1, 1);
  const Box cases[] = {
      MakeBox(2.01f, 0, 0, 1, 1, 1), MakeBox(0, -2.01f, 0, 1, 1, 1), MakeBox(0, 0, 2.01f, 1, 1, 1),
      // a turned box beside it
      Turned(MakeBox(2.0f + kRoot2 - 0.4f, 0, 0, 1, 1, 1), 0, 0, 1, 0.78539816f),
      // only the edge-edge axis separates these
      Turned(MakeBox(0, 0, 2.0f * kRoot2 + 0.05f, 1, 1, 1), 0, 1, 0, 0.78539816f),
  };
  const Box firstTurned = Turned(unit, 1, 0, 0, 0.78539816f);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Box& a = i == 4 ? firstTurned : unit;
    EXPECT_EQ(Collide(a, cases[i], 8).count, 0) << i;
  }
}

TEST(PhysBoxBox, AContactLimitKeepsTheDeepestCornerAndTheOneOppositeIt) {
  // Tilted about the (1, -1) diagonal: one of the corners (+, +) and (-, -) sinks deepest, the
  // other least.
  const float axis = 0.70710678f;
  const Box small = Turned(MakeBox(0, 0, 1.8f, 1, 1, 1), axis, -axis, 0, 0.05f);
  const Box large = MakeBox(0, 0, 0, 10, 10, 1);
  const Result all = Collide(large, small, 8);
  ASSERT_EQ(all.count, 4);
  const Result two = Collide(large, small, 2);
  ASSERT_EQ(two.count, 2);
  const float* p0 = two.contacts[0].position;
  const float* p1 = two.contacts[1].position;
  EXPECT_GT(p0[0] * p0[1], 0.0f);  // on the tilted diagonal
  EXPECT_LT(p0[0] * p1[0], 0.0f);  // and opposite each other
  EXPECT_LT(p0[1] * p1[1], 0.0f);
  EXPECT_GT(two.contacts[0].depth, two.contacts[1].depth);
  for (int32_t i = 0; i < 4; ++i) EXPECT_LE(all.contacts[i].depth, two.contacts[0].depth);
  // A limit of 0 still gives the deepest contact.
  const Result none = Collide(large, small, 0);
  ASSERT_EQ(none.count, 1);
  EXPECT_FLOAT_EQ(none.contacts[0].depth, two.contacts[0].depth);
}

TEST(PhysBoxBox, AnEdgeAxisMustBeFivePercentBetterThanTheBestFace) {
  // Crossed edges sunk by d: the edge axis separates by -d, the best face axis by
  // -(1 + d) / sqrt 2. An edge 6% better than the face wins; one 4% better does not.
  const Box a = Turned(MakeBox(0, 0, 0, 1, 1, 1), 1, 0, 0, 0.78539816f);
  struct Case {
    float ratio;
    bool edge;
  } cases[] = {{1.06f, true}, {1.04f, false}};
  for (const Case& c : cases) {
    const float d = 0.70710678f / (c.ratio - 0.70710678f);
    const Box b = Turned(MakeBox(0, 0, 2.0f * kRoot2 - d, 1, 1, 1), 0, 1, 0, 0.78539816f);
    const Result r = Collide(a, b, 8);
    EXPECT_EQ(r.code >= 7, c.edge) << c.ratio << " code " << r.code;
  }
  // A face axis and an edge axis parallel to it separate alike: the face axis stays.
  const Box tilted = Turned(MakeBox(0, 1.9f, 0, 1, 1, 1), 0, 1, 0, 0.5235988f);
  EXPECT_EQ(Collide(MakeBox(0, 0, 0, 1, 1, 1), tilted, 8).code, 2);
}

TEST(PhysBoxBox, TheColliderTurnsTheNormalFromTheSecondBoxToTheFirst) {
  phystest::Sim sim;
  PhysBody* top = sim.AddBox(0, 0, 1.9f, 2, 2, 2);
  PhysGeom* floor = sim.AddStaticBox(0, 0, 0, 20, 20, 2);
  PhysGeom* box = top->firstGeom;
  PhysContact c[4];
  ASSERT_EQ(Phys_CollideGeoms(box, floor, 4, c, sizeof(PhysContact)), 4);
  for (const PhysContact& k : c) {
    EXPECT_FLOAT_EQ(k.normal[2], 1.0f);  // moves the first geometry (the top box) up
    EXPECT_EQ(k.surfaceFlags, 0u);
  }
}

TEST(PhysBoxBox, CullingPointsOnOneLineStillPicksDistinctPoints) {
  // Three points on a line have no area centroid; the choice must still be m distinct indices.
  const float line[6] = {-1, 0, 0, 0, 1, 0};
  int32_t out[2] = {-1, -1};
  Phys_CullContactPoints(3, line, 2, 1, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(out[1] == 0 || out[1] == 2) << out[1];
  const float square[8] = {-1, -1, -1, 1, 1, 1, 1, -1};
  Phys_CullContactPoints(4, square, 2, 0, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2);  // the corner opposite
}

}  // namespace
