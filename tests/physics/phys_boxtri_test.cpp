// Box against triangles: the triangle's face clipped against the box, the best-axis contacts,
// slivers, the reference point behind the plane and the contact limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/phys_test_support.h"

namespace {

struct Mesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  // Triangles are wound so that their front faces up (the engine reads them C, B, A).
  void Add(const float* a, const float* b, const float* c) {
    for (const float* v : {a, b, c}) {
      indices.push_back(static_cast<uint16_t>(vertices.size() / 3));
      vertices.insert(vertices.end(), v, v + 3);
    }
  }
  int32_t count() const { return static_cast<int32_t>(indices.size() / 3); }
};

// A ground triangle at z = 0 much larger than the box; front side up.
Mesh Ground() {
  Mesh m;
  const float a[3] = {-100, -100, 0}, b[3] = {0, 100, 0}, c[3] = {100, -100, 0};
  m.Add(a, b, c);
  return m;
}

struct Out {
  int32_t count;
  PhysContact c[16];
};

Out Contacts(const Mesh& m, const float* position, const float* rotation, const float* half, const float* reference,
        int32_t limit = 16) {
  Out o = {};
  o.count = Phys_BoxTriangleContacts(m.indices.data(), m.vertices.data(), m.count(), rotation, position, half,
                                     reference, limit, o.c, sizeof(PhysContact));
  return o;
}

float kIdentity[12];
struct InitIdentity {
  InitIdentity() { Phys_MatrixSetIdentity(kIdentity); }
} s_init;

TEST(PhysBoxTriangle, ABoxRestingOnALargeTriangleGetsItsFourLowerCorners) {
  const Mesh ground = Ground();
  const float half[3] = {5, 5, 5};
  const float position[3] = {0, 0, 4.9f};  // sunk by 0.1
  const Out o = Contacts(ground, position, kIdentity, half, position);
  ASSERT_EQ(o.count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::fabs(o.c[i].position[0]), 5.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(o.c[i].position[1]), 5.0f, 1e-4f);
    EXPECT_NEAR(o.c[i].position[2], -0.1f, 1e-4f);
    EXPECT_NEAR(o.c[i].depth, 0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(o.c[i].normal[2], -1.0f);  // from the box into the ground
  }
}

TEST(PhysBoxTriangle, ASmallTriangleUnderTheBoxIsClippedToItsOwnCorners) {
  Mesh m;
  const float a[3] = {-1, -1, 0}, b[3] = {0, 2, 0}, c[3] = {2, -1, 0};
  m.Add(a, b, c);
  const float half[3] = {5, 5, 5};
  const float position[3] = {0, 0, 4.8f};
  const Out o = Contacts(m, position, kIdentity, half, position);
  // The box face is cut down to the triangle: its three corners, 0.2 deep.
  ASSERT_EQ(o.count, 3);
  const float* expected[3] = {a, b, c};
  for (const float* v : expected) {
    const bool found = std::any_of(o.c, o.c + o.count, [&](const PhysContact& k) {
      return std::fabs(k.position[0] - v[0]) < 1e-4f && std::fabs(k.position[1] - v[1]) < 1e-4f;
    });
    EXPECT_TRUE(found) << v[0] << " " << v[1];
  }
  for (int32_t i = 0; i < o.count; ++i) EXPECT_NEAR(o.c[i].depth, 0.2f, 1e-4f);
}

TEST(PhysBoxTriangle, AWallTriangleAgainstABoxFaceIsClippedToTheBox) {
  // A leaning wall whose lower edge pokes 0.1 into the box's +x face: that face is the best
  // axis, and the triangle is clipped to the box.
  Mesh m;
  const float a[3] = {4.9f, -2, 0}, b[3] = {8, 0, 3}, c[3] = {4.9f, 2, 0};
  m.Add(c, b, a);  // facing the box
  const float half[3] = {5, 5, 5};
  const float position[3] = {0, 0, 0};
  PhysBoxTriangleState st = {};
  Phys_MatrixSetIdentity(st.rotation);
  for (int32_t k = 0; k < 3; ++k) st.halfSizes[k] = 5.0f;
  st.referencePoint = position;
  ASSERT_EQ(Phys_BoxTriangleTest(&st, a, b, c), 1);
  EXPECT_EQ(st.bestCode, 2);
  EXPECT_NEAR(st.bestDepth, 0.1f, 1e-5f);
  // The strip of the triangle inside the box: its two tips at depth 0.1 and the two points
  // where its edges leave the box face, at depth 0.
  const Out o = Contacts(m, position, kIdentity, half, position);
  ASSERT_EQ(o.count, 4);
  const float expected[4][4] = {{4.9f, 2, 0, 0.1f}, {4.9f, -2, 0, 0.1f}, {5, -1.935484f, 0.096774f, 0},
                                {5, 1.935484f, 0.096774f, 0}};
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(o.c[i].position[k], expected[i][k], 1e-5f) << i;
    EXPECT_NEAR(o.c[i].depth, expected[i][3], 1e-5f) << i;
    EXPECT_FLOAT_EQ(o.c[i].normal[0], 1.0f);
  }
}

TEST(PhysBoxTriangle, SliversAndSeparatedTrianglesGiveNothing) {
  const float half[3] = {5, 5, 5};
  const float position[3] = {0, 0, 4.9f};
  Mesh sliver;  // one edge shorter than 0.1
  const float a[3] = {-50, 0, 0}, b[3] = {0.05f, 50, 0}, c[3] = {0, 50, 0};
  sliver.Add(a, b, c);
  EXPECT_EQ(Contacts(sliver, position, kIdentity, half, position).count, 0);
  const float above[3] = {0, 0, 5.1f};
  EXPECT_EQ(Contacts(Ground(), above, kIdentity, half, above).count, 0);
  const float aside[3] = {120, 0, 4.9f};
  EXPECT_EQ(Contacts(Ground(), aside, kIdentity, half, aside).count, 0);
}

TEST(PhysBoxTriangle, ASunkenBoxCollidesWhileItsLastCentreIsAboveThePlane) {
  const float half[3] = {5, 5, 5};
  const float sunk[3] = {0, 0, -1.0f};  // centre below the ground
  const float lastAbove[3] = {0, 0, 3.0f};
  const float lastBelow[3] = {0, 0, -0.5f};
  EXPECT_GT(Contacts(Ground(), sunk, kIdentity, half, lastAbove).count, 0);
  EXPECT_EQ(Contacts(Ground(), sunk, kIdentity, half, lastBelow).count, 0);
}

TEST(PhysBoxTriangle, AContactLimitOfOneKeepsTheFirstContactOfTheFirstOverlappingTriangle) {
  Mesh m;
  const float far1[3] = {200, 200, 0}, far2[3] = {210, 220, 0}, far3[3] = {220, 200, 0};
  m.Add(far1, far2, far3);  // separated: skipped
  const Mesh ground = Ground();
  m.Add(&ground.vertices[0], &ground.vertices[3], &ground.vertices[6]);
  m.Add(&ground.vertices[0], &ground.vertices[3], &ground.vertices[6]);
  const float half[3] = {5, 5, 5};
  const float position[3] = {0, 0, 4.9f};
  const Out all = Contacts(m, position, kIdentity, half, position);
  EXPECT_EQ(all.count, 8);
  const Out one = Contacts(m, position, kIdentity, half, position, 1);
  ASSERT_EQ(one.count, 1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(one.c[0].position[k], all.c[0].position[k]);
}

TEST(PhysBoxTriangle, ClipPolygonToPlaneKeepsTheFrontAndAddsCrossings) {
  const float square[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  float out[9][3];
  int32_t n = 0;
  const PhysClipPlane half = {{1, 0, 0}, 0.0f};  // keeps x >= 0
  Phys_ClipPolygonToPlane(square, 4, out, &n, 9, &half);
  ASSERT_EQ(n, 4);
  for (int32_t i = 0; i < n; ++i) EXPECT_GE(out[i][0], 0.0f);
  const PhysClipPlane none = {{1, 0, 0}, -5.0f};
  Phys_ClipPolygonToPlane(square, 4, out, &n, 9, &none);
  EXPECT_EQ(n, 0);
  const PhysClipPlane all = {{1, 0, 0}, 5.0f};
  Phys_ClipPolygonToPlane(square, 4, out, &n, 2, &all);
  EXPECT_EQ(n, 2);  // never more than the room given
}

TEST(PhysBoxTriangle, AnEdgeAxisReplacesTheBestOnlyWhenHalfAgainAsGood) {
  // A cube turned 45 degrees about x (its top edge along x at z = sqrt 2) under a vertical
  // triangle whose lower edge runs along y: the triangle normal separates by 1.0, the crossed
  // edges by how far the lower edge has sunk.
  float R[12];
  phystest::AxisAngleRotation(R, 1, 0, 0, 0.78539816f);
  struct Case {
    float sunk;
    int32_t code;
    float depth;
  } cases[] = {{0.7f, 1, 1.0f}, {0.6f, 5, 0.6f}};
  for (const Case& c : cases) {
    const float h = 1.41421356f - c.sunk;
    const float t0[3] = {0, -5, h}, t1[3] = {0, 5, h}, t2[3] = {0, 0, h + 10};
    PhysBoxTriangleState st = {};
    std::memcpy(st.rotation, R, sizeof(R));
    for (float& v : st.halfSizes) v = 1.0f;
    st.referencePoint = st.position;
    ASSERT_EQ(Phys_BoxTriangleTest(&st, t0, t1, t2), 1);
    EXPECT_EQ(st.bestCode, c.code) << c.sunk;
    EXPECT_NEAR(st.bestDepth, c.depth, 1e-5f) << c.sunk;
  }
}

}  // namespace

namespace {

TEST(PhysBoxTriangle, AnEdgeCrossingContactSitsMidwayBetweenTheTwoEdges) {
  // The cube turned 45 degrees about x (its top edge along x at z = sqrt 2), under a vertical
  // triangle whose lower edge, 0.6 below that top edge, crosses it at 30 degrees over the
  // origin: the edge axis wins, and its contact lies between the two edges' closest points,
  // (0, 0, sqrt 2) and (0, 0, sqrt 2 - 0.6).
  float R[12];
  phystest::AxisAngleRotation(R, 1, 0, 0, 0.78539816f);
  const float s = 0.5f, c = 0.8660254f, h = 1.41421356f - 0.6f;
  const float t0[3] = {-5 * s, -5 * c, h}, t1[3] = {5 * s, 5 * c, h}, t2[3] = {0, 0, h + 10};
  PhysBoxTriangleState st = {};
  std::memcpy(st.rotation, R, sizeof(R));
  for (float& v : st.halfSizes) v = 1.0f;
  st.referencePoint = st.position;
  ASSERT_EQ(Phys_BoxTriangleTest(&st, t0, t1, t2), 1);
  ASSERT_EQ(st.bestCode, 5);
  PhysContact out[16];
  st.contacts = out;
  st.maxContacts = 16;
  st.stride = sizeof(PhysContact);
  Phys_BoxTriangleClip(&st, t0, t1, t2);
  ASSERT_GE(st.written, 1);
  EXPECT_NEAR(out[0].position[0], 0.0f, 1e-4f);
  EXPECT_NEAR(out[0].position[1], 0.0f, 1e-4f);
  EXPECT_NEAR(out[0].position[2], 1.41421356f - 0.3f, 1e-4f);
  EXPECT_NEAR(out[0].depth, 0.6f, 1e-4f);
  EXPECT_NEAR(out[0].normal[2], 1.0f, 1e-5f);
}

}  // namespace
