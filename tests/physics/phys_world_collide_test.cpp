// Geometry against the map's brushes and triangles: contact counts, normals and depths of
// shapes resting on small written maps, polygon clipping, and bodies coming to rest on the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "collision/cm_test_support.h"
#include "ui/client/cg_pose.h"
#include "physics/collision/phys_world_query.h"

namespace {

constexpr uint32_t kConcrete = 0x200000;
constexpr uint32_t kMud = 0x400000;

// Brush 0 a floor slab with its top at z = 0, brush 1 a wedge rising along +x, brush 2 a
// 1-unit plate, and a triangle quad at z = 100 of its own material.
const char* const kScene = R"(
name maps/mp/physworld.d3dbsp
world -1024 -1024 -512 1024 1024 512
material concrete 0x200000 1
material mud 0x400000 1
box -64 -64 -16 64 64 0 mat concrete
brush 200 -64 -16 328 64 64 cut -1 0 2 -200 mat concrete
box 400 -64 -1 528 64 0 mat concrete
floor -64 -64 100  64 -64 100  64 64 100  -64 64 100 mat mud
model -16 -16 -16 16 16 16 mat concrete
model -16 -16 -16 16 16 16 mat concrete glass 5
)";

class WorldCollideTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(kScene);
  }
  static const ClipBrushSet& Set() { return *cm().brushSet; }

  // A query of the given kind at an origin, its axes turned by an angle about x.
  static PhysWorldQuery Query(int32_t kind, float x, float y, float z, float angleX = 0.0f) {
    PhysWorldQuery q;
    std::memset(&q, 0, sizeof(q));
    q.kind = kind;
    q.contents = 1;
    q.cylinderAxis = 3;
    q.origin[0] = x;
    q.origin[1] = y;
    q.origin[2] = z;
    const float c = std::cos(angleX), s = std::sin(angleX);
    const float axes[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    std::memcpy(q.axis, axes, sizeof(axes));
    q.sweepPoint[0] = x;
    q.sweepPoint[1] = y;
    q.sweepPoint[2] = z + 1000.0f;
    q.boundsRadius = 40.0f;
    return q;
  }

  static std::vector<PhysContact> Brush(int32_t b, const PhysWorldQuery& q, int32_t max = 32) {
    std::vector<PhysContact> buf(max);
    PhysContactOut out = {buf.data(), 0, max, PHYS_WORLD_CONTACT_STRIDE};
    Phys_CollideQueryBrush(&Set().brushBounds[b], &Set().brushes[b], &q, &out);
    buf.resize(out.count);
    return buf;
  }

  static std::vector<PhysContact> Triangles(const PhysWorldQuery& q, int32_t max = 32) {
    const ClipMap& map = cm();
    std::vector<PhysContact> buf(max);
    PhysContactOut out = {buf.data(), 0, max, PHYS_WORLD_CONTACT_STRIDE};
    Phys_CollideQueryTriangles(map.triIndices, map.verts, static_cast<int32_t>(map.triCount), &q, kMud, &out);
    buf.resize(out.count);
    return buf;
  }
};

struct Expect {
  const char* name;
  int32_t count;
  float normal[3];
  float deepest;
  float lowestZ;  // of every contact position
};

void Check(const Expect& e, const std::vector<PhysContact>& c, uint32_t flags) {
  ASSERT_EQ(static_cast<int32_t>(c.size()), e.count) << e.name;
  float deepest = -1.0f;
  for (const PhysContact& k : c) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(k.normal[i], e.normal[i], 1e-3f) << e.name;
    EXPECT_GE(k.depth, -0.5f) << e.name;
    EXPECT_NEAR(k.position[2], e.lowestZ, 0.6f) << e.name;
    EXPECT_EQ(k.surfaceFlags, flags) << e.name;
    deepest = std::fmax(deepest, k.depth);
  }
  if (e.count) {
    EXPECT_NEAR(deepest, e.deepest, 1e-3f) << e.name;
  }
}

TEST_F(WorldCollideTest, ShapesOnTheFloorBrush) {
  const float kHalfPi = 1.5707964f;
  struct Case {
    Expect e;
    PhysWorldQuery q;
  };
  auto box = [](float x, float y, float z, float h, float angle) {
    PhysWorldQuery q = Query(PHYS_QUERY_BOX, x, y, z, angle);
    q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = h;
    return q;
  };
  auto round = [](int32_t kind, float z, float r, float h, float angle) {
    PhysWorldQuery q = Query(kind, 0, 0, z, angle);
    q.shape.size[0] = q.shape.size[1] = r;
    q.shape.size[2] = h;
    return q;
  };
  const Case cases[] = {
      {{"box flat", 4, {0, 0, -1}, 0.5f, -0.5f}, box(0, 0, 7.5f, 8, 0)},
      // On its edge the incident face is clipped at the floor: the edge at 0.5, the cut at 0.
      {{"box on edge", 4, {0, 0, -1}, 0.5f, -0.25f}, box(0, 0, 8.0f * std::sqrt(2.0f) - 0.5f, 8, kHalfPi * 0.5f)},
      {{"box above", 0, {0, 0, -1}, 0, 0}, box(0, 0, 8.5f, 8, 0)},
      {{"box touching", 0, {0, 0, -1}, 0, 0}, box(0, 0, 8.0f, 8, 0)},
      {{"capsule lying", 2, {0, 0, -1}, 0.5f, -0.5f}, round(PHYS_QUERY_CAPSULE, 3.5f, 4, 12, kHalfPi)},
      {{"capsule standing", 2, {0, 0, -1}, 0.5f, -0.5f}, round(PHYS_QUERY_CAPSULE, 15.5f, 4, 12, 0)},
      {{"capsule leaning", 2, {0, 0, -1}, 0.5f, -0.5f},
       round(PHYS_QUERY_CAPSULE, 12.0f * std::sqrt(0.5f) + 3.5f, 4, 12, kHalfPi * 0.5f)},
      {{"cylinder upright", 8, {0, 0, -1}, 0.5f, -0.5f}, round(PHYS_QUERY_CYLINDER, 11.5f, 6, 12, 0)},
      {{"cylinder on its side", 2, {0, 0, -1}, 0.5f, -0.5f}, round(PHYS_QUERY_CYLINDER, 5.5f, 6, 12, kHalfPi)},
  };
  for (const Case& c : cases) Check(c.e, Brush(0, c.q), kConcrete);

  // Stood on a corner (the box's diagonal straight down): the incident face clipped at the
  // floor leaves the corner at 0.5 and two points on the surface.
  PhysWorldQuery corner = box(0, 0, 8.0f * std::sqrt(3.0f) - 0.5f, 8, 0);
  const float r = std::sqrt(2.0f / 3.0f), down = -1.0f / std::sqrt(3.0f);
  const float axes[3][3] = {{-0.5f * r, 0.8660254f * r, down}, {r, 0, down}, {-0.5f * r, -0.8660254f * r, down}};
  std::memcpy(corner.axis, axes, sizeof(axes));
  Check({"box on a corner", 3, {0, 0, -1}, 0.5f, -0.25f}, Brush(0, corner), kConcrete);
}

// A cylinder (radius 6, half length 12) tilted about x with the lowest point of its bottom rim
// 0.25 into the floor. Below a tilt where the floor normal and the axis meet at |u.a| >= 0.9 the
// cap rests: its outline is an octagon of points at 45 degrees, clipped at the floor, so the
// contacts are the lowest point and the two crossings of its neighbouring edges, 0.25 / 0.601 of
// the way to the points at 45 degrees (x = +-1.765). Past it the side rests: two contacts on the
// lowest side line, where it leaves the rim and where it meets the floor.
TEST_F(WorldCollideTest, ATiltedCylinderRestsOnItsCapOrOnItsSideLine) {
  struct Case {
    float degrees;
    int32_t count;
    float sideX;  // the largest |x| of the contacts
  };
  const Case cases[] = {{20.0f, 3, 1.7647f}, {30.0f, 2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float t = c.degrees * 3.14159265f / 180.0f;
    PhysWorldQuery q = Query(PHYS_QUERY_CYLINDER, 0, 0, 12.0f * std::cos(t) + 6.0f * std::sin(t) - 0.25f, t);
    q.shape.size[0] = q.shape.size[1] = 6;
    q.shape.size[2] = 12;
    const std::vector<PhysContact> got = Brush(0, q);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.count);
    float deepest = -1.0f, sideX = 0.0f;
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[2], -1.0f, 1e-4f);
      EXPECT_NEAR(k.position[2], -k.depth, 1e-4f);
      deepest = std::fmax(deepest, k.depth);
      sideX = std::fmax(sideX, std::fabs(k.position[0]));
    }
    EXPECT_NEAR(deepest, 0.25f, 1e-4f);
    EXPECT_NEAR(sideX, c.sideX, 1e-3f);
  }
  // Upright the whole octagon rests, every point on the rim.
  PhysWorldQuery upright = Query(PHYS_QUERY_CYLINDER, 0, 0, 11.5f);
  upright.shape.size[0] = upright.shape.size[1] = 6;
  upright.shape.size[2] = 12;
  const std::vector<PhysContact> rim = Brush(0, upright);
  ASSERT_EQ(rim.size(), 8u);
  for (const PhysContact& k : rim) EXPECT_NEAR(std::hypot(k.position[0], k.position[1]), 6.0f, 1e-4f);
}

TEST_F(WorldCollideTest, CapsuleSunkIntoTheFloorLeavesByTheNearestFace) {
  // The slab spans z -16..0. A capsule (radius 4, half length 12) whose axis has gone below
  // the top face still gets contacts that push it out through the face nearest its centre,
  // the deepest at the capsule's point farthest behind that face.
  const float kHalfPi = 1.5707964f;
  const struct {
    const char* name;
    float z, angleX;
    float normalZ, deepest, deepestAtZ;
  } cases[] = {
      {"lying, axis just under the top", -1.0f, kHalfPi, -1.0f, 5.0f, -5.0f},
      {"lying wholly under the top", -6.0f, kHalfPi, -1.0f, 10.0f, -10.0f},
      {"standing, centre under the top", -1.0f, 0.0f, -1.0f, 17.0f, -17.0f},
      {"lying nearer the bottom", -11.0f, kHalfPi, 1.0f, 9.0f, -7.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PhysWorldQuery q = Query(PHYS_QUERY_CAPSULE, 0, 0, c.z, c.angleX);
    q.shape.size[0] = q.shape.size[1] = 4;
    q.shape.size[2] = 12;
    const std::vector<PhysContact> got = Brush(0, q);
    ASSERT_FALSE(got.empty());
    const PhysContact* deepest = &got[0];
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[0], 0.0f, 1e-3f);
      EXPECT_NEAR(k.normal[1], 0.0f, 1e-3f);
      EXPECT_NEAR(k.normal[2], c.normalZ, 1e-3f);
      EXPECT_EQ(k.surfaceFlags, kConcrete);
      if (k.depth > deepest->depth) deepest = &k;
    }
    EXPECT_NEAR(deepest->depth, c.deepest, 1e-3f);
    EXPECT_NEAR(deepest->position[2], c.deepestAtZ, 1e-3f);
  }
}

TEST_F(WorldCollideTest, ShapesAgainstAWall) {
  // Shapes sunk 0.5 into the floor slab's side face at x = 64, level with the slab (z -16..0),
  // so the side is their least-separated face.
  const float kHalfPi = 1.5707964f;
  struct Case {
    const char* name;
    int32_t kind;
    float x, z, a, h, angleX;
    size_t minCount;
  };
  const Case cases[] = {
      {"box", PHYS_QUERY_BOX, 64.0f + 7.5f, -8.0f, 8, 8, 0, 4},
      {"capsule lying along y", PHYS_QUERY_CAPSULE, 64.0f + 3.5f, -8.0f, 4, 12, kHalfPi, 2},
      {"cylinder lying along y", PHYS_QUERY_CYLINDER, 64.0f + 5.5f, -8.0f, 6, 6, kHalfPi, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysWorldQuery q = Query(c.kind, c.x, 0, c.z, c.angleX);
    q.shape.size[0] = q.shape.size[1] = c.a;
    q.shape.size[2] = c.h;
    if (c.kind == PHYS_QUERY_BOX) q.shape.size[2] = c.a;
    // It came in from the open side.
    q.sweepPoint[0] = c.x + 100.0f;
    q.sweepPoint[2] = c.z;
    const std::vector<PhysContact> got = Brush(0, q);
    ASSERT_GE(got.size(), c.minCount);
    float deepest = 0.0f;
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[0], -1.0f, 1e-3f);
      EXPECT_NEAR(k.position[0], 64.0f, 0.6f);
      EXPECT_EQ(k.surfaceFlags, kConcrete);
      deepest = std::fmax(deepest, k.depth);
    }
    EXPECT_NEAR(deepest, 0.5f, 1e-2f);
    // Moved clear of the face: nothing.
    q.origin[0] += 1.0f;
    EXPECT_TRUE(Brush(0, q).empty());
  }
}

TEST_F(WorldCollideTest, ThinBoxOverAPlateEdgeGetsBothFaces) {
  // A thin box lying across the plate's west edge, its centre just off the plate: the top
  // face gives contacts, and the thin pass adds the west face it lies in front of.
  PhysWorldQuery q = Query(PHYS_QUERY_BOX, 399, 0, 0.5f);
  q.shape.size[0] = 8;
  q.shape.size[1] = 8;
  q.shape.size[2] = 1;
  auto count = [](const std::vector<PhysContact>& c, int32_t axis, float sign) {
    int32_t n = 0;
    for (const PhysContact& k : c) n += k.normal[axis] * sign > 0.99f;
    return n;
  };
  const std::vector<PhysContact> plain = Brush(2, q);
  EXPECT_GT(count(plain, 2, -1.0f), 0);
  EXPECT_EQ(count(plain, 0, 1.0f), 0);
  q.thin = 1;
  const std::vector<PhysContact> thin = Brush(2, q);
  EXPECT_EQ(count(thin, 2, -1.0f), count(plain, 2, -1.0f));
  EXPECT_GT(count(thin, 0, 1.0f), 0);
}

TEST_F(WorldCollideTest, ShapesOnTheWedgeSlope) {
  // The slope's outward normal is (-1, 0, 2) / sqrt 5; a shape sunk 0.5 into it.
  const float n[3] = {-1.0f / std::sqrt(5.0f), 0.0f, 2.0f / std::sqrt(5.0f)};
  const float surface[3] = {240, 0, 20};  // on the slope
  PhysWorldQuery box = Query(PHYS_QUERY_BOX, 0, 0, 0);
  const float tilt = std::atan2(1.0f, 2.0f);
  const float c = std::cos(tilt), s = std::sin(tilt);
  const float axes[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  std::memcpy(box.axis, axes, sizeof(axes));
  for (int32_t i = 0; i < 3; ++i) {
    box.origin[i] = surface[i] + n[i] * 7.5f;
    box.sweepPoint[i] = box.origin[i] + n[i] * 100.0f;
  }
  box.shape.size[0] = box.shape.size[1] = box.shape.size[2] = 8;
  const std::vector<PhysContact> contacts = Brush(1, box);
  ASSERT_EQ(contacts.size(), 4u);
  for (const PhysContact& k : contacts) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(k.normal[i], -n[i], 1e-3f);
    EXPECT_NEAR(k.depth, 0.5f, 1e-3f);
  }
  PhysWorldQuery cyl = box;
  cyl.kind = PHYS_QUERY_CYLINDER;
  cyl.shape.size[0] = cyl.shape.size[1] = 6;
  cyl.shape.size[2] = 12;
  for (int32_t i = 0; i < 3; ++i) cyl.origin[i] = surface[i] + n[i] * 11.5f;
  const std::vector<PhysContact> cc = Brush(1, cyl);
  ASSERT_FALSE(cc.empty());
  for (const PhysContact& k : cc) EXPECT_NEAR(k.depth, 0.5f, 1e-2f);
}

TEST_F(WorldCollideTest, BrushModelAgainstAWorldBrush) {
  // The inline model's 32-unit cube, placed 0.5 into the floor's top face.
  PhysWorldQuery q = Query(PHYS_QUERY_BRUSHMODEL, 0, 0, 15.5f);
  q.shape.model = CM_GetInlineModel(1);
  q.world = 4;
  const std::vector<PhysContact> c = Brush(0, q);
  // Both faces are 0.5 in: on that tie the model's face is the reference, so the contacts are
  // the floor's face clipped to it, on the floor's top.
  Check({"model face to face", 4, {0, 0, -1}, 0.5f, 0.0f}, c, kConcrete);
  for (const PhysContact& k : c) EXPECT_NEAR(k.position[2], 0.0f, 1e-4f);
  q.origin[2] = 16.5f;
  EXPECT_TRUE(Brush(0, q).empty());
}

TEST_F(WorldCollideTest, BrushModelPiecesFollowTheWorldsGlassTest) {
  // Model 2 is one glass piece (number 4); the client worlds ask the client's entity states,
  // the game worlds the game's glass.
  PhysWorldQuery q = Query(PHYS_QUERY_BRUSHMODEL, 0, 0, 15.5f);
  q.shape.model = CM_GetInlineModel(2);
  uint8_t& state = CG_GetEntityCollisionStates()[4];
  const uint8_t kept = state;
  const struct {
    int32_t world;
    uint8_t state;
    size_t count;
  } cases[] = {{1, 2, 0}, {1, 0, 4}, {2, 2, 0}, {3, 2, 4}, {4, 2, 4}};
  for (const auto& c : cases) {
    q.world = c.world;
    state = c.state;
    EXPECT_EQ(Brush(0, q).size(), c.count) << c.world << " " << int(c.state);
  }
  state = kept;
}

TEST_F(WorldCollideTest, ConvexBrushEdgeOnFloor) {
  // The model's cube as a convex brush turned 45 degrees about x: it stands on an edge.
  PhysQueryBrush brush = {Set().brushBounds[3], &Set().brushes[3]};
  PhysWorldQuery q = Query(PHYS_QUERY_BRUSH, 0, 0, 16.0f * std::sqrt(2.0f) - 0.5f, 0.78539819f);
  q.shape.brush = &brush;
  const std::vector<PhysContact> c = Brush(0, q);
  ASSERT_GE(c.size(), 2u);
  float deepest = 0.0f;
  for (const PhysContact& k : c) {
    EXPECT_NEAR(k.normal[2], -1.0f, 1e-3f);
    deepest = std::fmax(deepest, k.depth);
  }
  EXPECT_NEAR(deepest, 0.5f, 1e-2f);
}

TEST_F(WorldCollideTest, ShapesOnTriangles) {
  auto shaped = [](int32_t kind, float z, float a, float b, float h) {
    PhysWorldQuery q = Query(kind, 0, 0, z);
    q.shape.size[0] = a;
    q.shape.size[1] = b;
    q.shape.size[2] = h;
    return q;
  };
  auto model = [](float z) {  // the inline model's 32-unit cube
    PhysWorldQuery q = Query(PHYS_QUERY_BRUSHMODEL, 0, 0, z);
    q.shape.model = CM_GetInlineModel(1);
    q.world = 4;
    return q;
  };
  const struct {
    Expect e;
    PhysWorldQuery q;
  } cases[] = {
      {{"box", 4, {0, 0, -1}, 0.5f, 99.5f}, shaped(PHYS_QUERY_BOX, 107.5f, 8, 8, 8)},
      {{"capsule standing", 1, {0, 0, -1}, 0.5f, 99.5f}, shaped(PHYS_QUERY_CAPSULE, 115.5f, 4, 4, 12)},
      {{"cylinder upright", 1, {0, 0, -1}, 0.5f, 100.0f}, shaped(PHYS_QUERY_CYLINDER, 111.5f, 6, 6, 12)},
      {{"brush model", 4, {0, 0, -1}, 0.5f, 99.5f}, model(115.5f)},
  };
  for (const auto& c : cases) {
    std::vector<PhysContact> got = Triangles(c.q);
    ASSERT_FALSE(got.empty()) << c.e.name;
    float deepest = 0.0f;
    for (const PhysContact& k : got) {
      for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(k.normal[i], c.e.normal[i], 1e-3f) << c.e.name;
      EXPECT_EQ(k.surfaceFlags, kMud) << c.e.name;
      deepest = std::fmax(deepest, k.depth);
    }
    EXPECT_NEAR(deepest, c.e.deepest, 1e-2f) << c.e.name;
    // Seen from behind (the body came from below) the one-sided surface gives nothing to the
    // shapes that judge by the sweep point.
    PhysWorldQuery behind = c.q;
    behind.origin[2] = 99.0f;
    behind.sweepPoint[2] = 90.0f;
    if (c.q.kind != PHYS_QUERY_CAPSULE) {
      EXPECT_TRUE(Triangles(behind).empty()) << c.e.name;
    }
  }
}

TEST_F(WorldCollideTest, FullBufferStopsCleanly) {
  PhysWorldQuery q = Query(PHYS_QUERY_BOX, 0, 0, 7.5f);
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  std::vector<PhysContact> buf(4);
  std::memset(buf.data(), 0xAB, sizeof(PhysContact) * buf.size());
  PhysContactOut out = {buf.data(), 0, 2, PHYS_WORLD_CONTACT_STRIDE};
  Phys_CollideQueryBrush(&Set().brushBounds[0], &Set().brushes[0], &q, &out);
  EXPECT_EQ(out.count, 2);
  uint8_t untouched[sizeof(PhysContact)];
  std::memset(untouched, 0xAB, sizeof(untouched));
  EXPECT_EQ(std::memcmp(&buf[2], untouched, sizeof(untouched)), 0);
  // Already full: nothing more.
  Phys_CollideQueryBrush(&Set().brushBounds[0], &Set().brushes[0], &q, &out);
  EXPECT_EQ(out.count, 2);
  // Kinds 0 and 4 give nothing; another stride is refused by the triangle routines.
  for (int32_t kind : {0, 4, 9}) {
    q.kind = kind;
    out.count = 0;
    Phys_CollideQueryBrush(&Set().brushBounds[0], &Set().brushes[0], &q, &out);
    EXPECT_EQ(out.count, 0) << kind;
  }
  q = Query(PHYS_QUERY_BOX, 0, 0, 107.5f);
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  out = {buf.data(), 0, 4, 36};
  Phys_CollideQueryTriangles(cm().triIndices, cm().verts, 2, &q, kMud, &out);
  EXPECT_EQ(out.count, 0);
}

// Each face carries its own material: the floor's top face and the wedge's slope made of mud
// on copies of the brushes; the contacts on them are mud, not the concrete of the rest.
TEST_F(WorldCollideTest, ContactsCarryTheMaterialOfTheFaceThatMadeThem) {
  ClipBrush floor = Set().brushes[0];
  floor.axialMaterialNum[1][2] = 1;  // the maximum face along z: face 5
  PhysWorldQuery q = Query(PHYS_QUERY_BOX, 0, 0, 7.5f);
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  PhysContact buf[8];
  PhysContactOut out = {buf, 0, 8, PHYS_WORLD_CONTACT_STRIDE};
  Phys_CollideQueryBrush(&Set().brushBounds[0], &floor, &q, &out);
  ASSERT_EQ(out.count, 4);
  for (int32_t i = 0; i < out.count; ++i) EXPECT_EQ(buf[i].surfaceFlags, kMud) << i;
  // The same box turned on its edge, where the floor's face is clipped to the box's.
  q = Query(PHYS_QUERY_BOX, 0, 0, 8.0f * std::sqrt(2.0f) - 0.5f, 0.78539819f);
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  out.count = 0;
  Phys_CollideQueryBrush(&Set().brushBounds[0], &floor, &q, &out);
  ASSERT_GT(out.count, 0);
  for (int32_t i = 0; i < out.count; ++i) EXPECT_EQ(buf[i].surfaceFlags, kMud) << i;

  ClipBrush wedge = Set().brushes[1];
  ClipBrushSide sides[8];
  std::memcpy(sides, wedge.sides, sizeof(ClipBrushSide) * wedge.numSides);
  sides[0].materialNum = 1;
  wedge.sides = sides;
  const float n[3] = {-1.0f / std::sqrt(5.0f), 0.0f, 2.0f / std::sqrt(5.0f)};
  const float surface[3] = {240, 0, 20};
  q = Query(PHYS_QUERY_BOX, 0, 0, 0);
  const float tilt = std::atan2(1.0f, 2.0f);
  const float c = std::cos(tilt), s = std::sin(tilt);
  const float axes[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  std::memcpy(q.axis, axes, sizeof(axes));
  for (int32_t i = 0; i < 3; ++i) {
    q.origin[i] = surface[i] + n[i] * 7.5f;
    q.sweepPoint[i] = q.origin[i] + n[i] * 100.0f;
  }
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  out.count = 0;
  Phys_CollideQueryBrush(&Set().brushBounds[1], &wedge, &q, &out);
  ASSERT_EQ(out.count, 4);
  for (int32_t i = 0; i < out.count; ++i) EXPECT_EQ(buf[i].surfaceFlags, kMud) << i;
}

TEST_F(WorldCollideTest, BadAdjacencyGivesNoContacts) {
  ClipBrush bad = Set().brushes[0];
  uint8_t adjacency[64];
  std::memcpy(adjacency, bad.baseAdjacentSide, 24);
  adjacency[3] = 200;  // a face the brush does not have
  bad.baseAdjacentSide = adjacency;
  PhysWorldQuery q = Query(PHYS_QUERY_BOX, 0, 0, 7.5f);
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
  PhysContact buf[8];
  PhysContactOut out = {buf, 0, 8, PHYS_WORLD_CONTACT_STRIDE};
  Phys_CollideBoxBrush(&Set().brushBounds[0], &bad, &q, &out);
  EXPECT_EQ(out.count, 0);
}

// A 16-unit square glass piece of 1/32-unit outline vertices, 0.5 thick either side.
struct ShardFixture {
  uint8_t pieces[32] = {};
  uint8_t outlines[32] = {};
  int16_t verts[4][2] = {{256, 256}, {256, -256}, {-256, -256}, {-256, 256}};
  GlassPieceOutlines tables;
  GlassShardShape shape;
  explicit ShardFixture(uint32_t mask) {
    const float size = 16.0f;
    std::memcpy(pieces + 28, &size, sizeof(size));
    tables = {pieces, outlines, verts};
    shape = {&tables, 0, 0.5f, mask};
  }
};

TEST_F(WorldCollideTest, GlassShardFlatAndOnTriangles) {
  const struct {
    const char* name;
    uint32_t mask;
    float z;
    int32_t brushContacts;
  } cases[] = {
      {"square plate", 0xF0000000u, 0.25f, 4},
      {"triangular plate", 0xE0000000u, 0.25f, 3},
      {"plate just touching", 0xF0000000u, 0.5f, 0},
      {"no vertices", 0u, 0.25f, 0},
  };
  for (const auto& c : cases) {
    ShardFixture shard(c.mask);
    PhysWorldQuery q = Query(PHYS_QUERY_SHARD, 0, 0, c.z);
    q.shape.shard = &shard.shape;
    q.thin = 1;
    const std::vector<PhysContact> got = Brush(0, q);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.brushContacts) << c.name;
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[2], -1.0f, 1e-4f) << c.name;
      EXPECT_NEAR(k.depth, 0.25f, 1e-4f) << c.name;
      EXPECT_NEAR(k.position[2], -0.25f, 1e-4f) << c.name;
      EXPECT_LE(std::fabs(k.position[0]), 8.0f + 1e-4f) << c.name;
    }
  }
  // Against triangles the plate is a disc of half its size, 1 unit thick, whatever its outline.
  for (uint32_t mask : {0xF0000000u, 0xE0000000u}) {
    ShardFixture shard(mask);
    PhysWorldQuery q = Query(PHYS_QUERY_SHARD, 0, 0, 100.25f);
    q.shape.shard = &shard.shape;
    const std::vector<PhysContact> got = Triangles(q);
    ASSERT_FALSE(got.empty()) << mask;
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[2], -1.0f, 1e-4f);
      EXPECT_NEAR(k.depth, 0.25f, 1e-3f);
      EXPECT_LE(std::hypot(k.position[0], k.position[1]), 8.0f + 1e-3f);
    }
  }
}

// The plate against brushes through each way a contact is chosen. The diamond is the square
// turned in its own plane and stood upright (its normal along -y) on its lowest corner.
TEST_F(WorldCollideTest, GlassShardAgainstBrushesByEachReference) {
  const int16_t kDiamond[4][2] = {{0, 256}, {256, 0}, {0, -256}, {-256, 0}};
  const struct {
    const char* name;
    bool upright;
    float x, z, tilt;
    int32_t brush;
    int32_t count;
    float normalZ, deepest, contactZ;
  } cases[] = {
      // The floor's face meets only the corner: the separation comes from the brush alone.
      {"upright on its corner, touching", true, 0, 8.0f, 0, 0, 0, 0, 0, 0},
      // The lower side faces the floor most: it is clipped to the floor, its lowest edge 0.25 in.
      {"upright on its corner", true, 0, 7.75f, 0, 0, 4, -1, 0.25f, -0.25f},
      // Under the slab: the slab's bottom face looks against the plate's normal.
      {"pressed under the slab", false, 0, -16.25f, 0, 0, 4, 1, 0.25f, -15.75f},
      // Tilted over the wedge's top end, where its top face is a bound without a polygon: that
      // face wins, so the plate's top face is the reference and the face most against it, the
      // wedge's bottom, is clipped to it (depths of some 80).
      {"over a bound without a polygon", false, 327, 64.8f, 0.1f, 1, 4, 0.9950042f, -1, -16.0f},
  };
  for (const auto& c : cases) {
    ShardFixture shard(0xF0000000u);
    PhysWorldQuery q = Query(PHYS_QUERY_SHARD, c.x, 0, c.z, c.tilt);
    if (c.upright) {
      std::memcpy(shard.verts, kDiamond, sizeof(kDiamond));
      const float axes[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
      std::memcpy(q.axis, axes, sizeof(axes));
    }
    q.shape.shard = &shard.shape;
    q.thin = 1;
    const std::vector<PhysContact> got = Brush(c.brush, q);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.count) << c.name;
    float deepest = -1;
    for (const PhysContact& k : got) {
      EXPECT_NEAR(k.normal[2], c.normalZ, 1e-4f) << c.name;
      deepest = std::fmax(deepest, k.depth);
      if (c.upright) {
        EXPECT_LE(k.position[2], 1e-4f) << c.name;
      } else {
        EXPECT_NEAR(k.position[2], c.contactZ, 1e-4f) << c.name;
      }
    }
    if (c.count && c.deepest > 0) {
      EXPECT_NEAR(deepest, c.deepest, 1e-4f) << c.name;
    } else if (c.count) {
      EXPECT_GT(deepest, 79.0f) << c.name;
    }
    if (c.upright && c.count) {
      float lowest = 0;
      for (const PhysContact& k : got) lowest = std::fmin(lowest, k.position[2]);
      EXPECT_NEAR(lowest, c.contactZ, 1e-4f) << c.name;
    }
  }
}

TEST_F(WorldCollideTest, TheMapWalkFindsBrushesAndGroupsAndSkipsBadGroups) {
  auto run = [](float z) {
    PhysWorldQuery q = Query(PHYS_QUERY_BOX, 0, 0, z);
    q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 8;
    q.world = 4;
    PhysContact buf[64];
    PhysContactOut out = {buf, 0, 64, PHYS_WORLD_CONTACT_STRIDE};
    const float half[3] = {8, 8, 8};
    Phys_WorldQueryRun(&q, &out, q.origin, half);
    uint32_t flags = 0;
    for (int32_t i = 0; i < out.count; ++i) flags |= buf[i].surfaceFlags;
    return std::make_pair(out.count, flags);
  };
  EXPECT_EQ(run(7.5f), std::make_pair(4, kConcrete));
  EXPECT_EQ(run(30.0f).first, 0);
  const auto onGroup = run(107.5f);
  EXPECT_GT(onGroup.first, 0);
  EXPECT_EQ(onGroup.second, kMud);
  // A group naming a vertex beyond the map's vertices is left out whole.
  uint16_t& index = cm().triIndices[4];
  const uint16_t kept = index;
  index = 60000;
  EXPECT_EQ(run(107.5f).first, 0);
  index = kept;
}

// ---------------------------------------------------------------- polygons

TEST(PhysPolygonClipTest, SquareAgainstPlanes) {
  // Normals need not be unit: a point is kept where n.p <= d.
  const struct {
    const char* name;
    PhysPlane plane;
    int32_t count;
    float points[5][2];
  } cases[] = {
      // The corner (1, 1) goes: its place is taken by the crossing of the edge coming in, and
      // the crossing of the edge going out follows it.
      {"one corner cut", {{1, 1, 0}, 1.0f}, 5, {{-1, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 1}}},
      {"one side cut", {{1, 0, 0}, 0.0f}, 4, {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}}},
      // Three corners out: the middle one of them is dropped.
      {"one corner kept", {{1, 1, 0}, -1.0f}, 3, {{-1, -1}, {0, -1}, {-1, 0}}},
      {"wholly in front", {{1, 0, 0}, -2.0f}, 0, {}},
      {"wholly behind", {{1, 0, 0}, 2.0f}, 4, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
      {"an edge on the plane", {{1, 0, 0}, 1.0f}, 4, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
  };
  for (const auto& c : cases) {
    float pts[8][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    ASSERT_EQ(Phys_ClipPolygonToPlane(pts, 4, 8, &c.plane), c.count) << c.name;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_NEAR(pts[i][0], c.points[i][0], 1e-6f) << c.name << " " << i;
      EXPECT_NEAR(pts[i][1], c.points[i][1], 1e-6f) << c.name << " " << i;
    }
  }
  // A clip that would grow a full buffer leaves nothing rather than writing past it.
  float full[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const PhysPlane corner = {{0.70710677f, 0.70710677f, 0}, 1.0f};
  EXPECT_EQ(Phys_ClipPolygonToPlane(full, 4, 4, &corner), 0);
}

TEST(PhysPolygonClipTest, SegmentsAgainstAPlaneAndAFacePrism) {
  const PhysPlane floor = {{0, 0, 1}, 0};  // kept where z <= 0
  const struct {
    const char* name;
    float a[3], b[3];
    int32_t left;
    float a2[3], b2[3];
  } cases[] = {
      {"both behind", {0, 0, -1}, {0, 0, -2}, 2, {0, 0, -1}, {0, 0, -2}},
      {"b in front", {0, 0, -1}, {4, 0, 3}, 2, {0, 0, -1}, {1, 0, 0}},
      {"a in front", {4, 0, 3}, {0, 0, -1}, 2, {1, 0, 0}, {0, 0, -1}},
      {"b on the plane", {0, 0, -1}, {4, 0, 0}, 2, {0, 0, -1}, {4, 0, 0}},
      {"both in front", {0, 0, 1}, {4, 0, 3}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    float a[3], b[3];
    std::memcpy(a, c.a, sizeof(a));
    std::memcpy(b, c.b, sizeof(b));
    ASSERT_EQ(Phys_ClipSegmentToPlane(a, b, &floor), c.left) << c.name;
    if (!c.left) continue;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.a2[i], 1e-6f) << c.name;
      EXPECT_NEAR(b[i], c.b2[i], 1e-6f) << c.name;
    }
  }
  // The prism of the square [-1, 1]^2 on z = 0, either way round.
  const float ccw[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  const float cw[4][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
  for (const auto* square : {ccw, cw}) {
    float a[3] = {-3, 0.5f, -1}, b[3] = {3, 0.5f, -1};
    ASSERT_EQ(Phys_ClipSegmentToFacePrism(&floor, square, 4, a, b), 2);
    EXPECT_NEAR(a[0], -1.0f, 1e-6f);
    EXPECT_NEAR(b[0], 1.0f, 1e-6f);
    float c[3] = {2, 0, -1}, d[3] = {3, 0, -1};
    EXPECT_EQ(Phys_ClipSegmentToFacePrism(&floor, square, 4, c, d), 0);
  }
  // A reference face whose points lie on one line has no prism: nothing is kept.
  const float line[3][3] = {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  float a[3] = {-0.5f, 0, -1}, b[3] = {0.5f, 0, -1};
  EXPECT_EQ(Phys_ClipSegmentToFacePrism(&floor, line, 3, a, b), 0);
  float out[8][3];
  EXPECT_EQ(Phys_ClipPolygonToFacePrism(&floor, line, 3, ccw, 4, out, 8), 0);
  EXPECT_EQ(Phys_ClipPolygonToFacePrism(&floor, ccw, 4, ccw, 4, out, 8), 4);
}

// The top face (face 5) of a hand-made brush, bounded by x = +-a, y = +-a and a cut of the
// corner (a, -a) (or (-a, a)) that leaves the corner's two points `cut` along each edge from it.
TEST(PhysFacePolygonTest, PointsCloserThanAUnitCollapse) {
  const float kRoot2 = std::sqrt(2.0f);
  auto build = [&](float a, float cut, bool farCorner = false) {
    PhysPlane planes[7] = {};
    planes[0] = {{-1, 0, 0}, a};
    planes[1] = {{1, 0, 0}, a};
    planes[2] = {{0, -1, 0}, a};
    planes[3] = {{0, 1, 0}, a};
    planes[4] = {{0, 0, -1}, 1};
    planes[5] = {{0, 0, 1}, 0};
    planes[6] = {{1 / kRoot2, -1 / kRoot2, 0}, (2 * a - cut) / kRoot2};
    uint8_t adjacency[5] = {1, 3, 0, 2, 6};  // round the top, the cut last
    if (farCorner) {
      planes[6] = {{-1 / kRoot2, 1 / kRoot2, 0}, (2 * a - cut) / kRoot2};
      const uint8_t round[5] = {1, 3, 6, 0, 2};
      std::memcpy(adjacency, round, sizeof(round));
    }
    ClipBrushSide side = {};
    ClipBrush brush = {};
    brush.numSides = 1;
    brush.sides = &side;
    brush.baseAdjacentSide = adjacency;
    brush.edgeCount[1][2] = 5;
    float buf[16][3];
    PhysFacePolygon poly = {buf, 0};
    Phys_BuildFacePolygonFromPlanes(&brush, planes, 5, &poly, 16);
    std::vector<std::pair<float, float>> pts;
    for (int32_t i = 0; i < poly.count; ++i) pts.emplace_back(buf[i][0], buf[i][1]);
    return pts;
  };
  // The cut's two points lie 0.28 apart: the first made is kept, the last (closing the loop
  // onto it) is dropped.
  const auto big = build(10, 0.2f);
  ASSERT_EQ(big.size(), 4u);
  EXPECT_NEAR(big[0].first, 10.0f, 1e-4f);
  EXPECT_NEAR(big[0].second, -9.8f, 1e-4f);
  EXPECT_NEAR(big[3].first, -10.0f, 1e-4f);
  EXPECT_NEAR(big[3].second, -10.0f, 1e-4f);
  // A cut of 2 keeps both of its points: five.
  EXPECT_EQ(build(10, 2.0f).size(), 5u);
  // Mid-way round the face a point as close to the one made before it is overwritten by the
  // next, however far it lies from the first.
  const auto mid = build(10, 0.2f, true);
  ASSERT_EQ(mid.size(), 4u);
  EXPECT_NEAR(mid[2].first, -9.8f, 1e-4f);
  EXPECT_NEAR(mid[2].second, 10.0f, 1e-4f);
  EXPECT_NEAR(mid[3].first, -10.0f, 1e-4f);
  EXPECT_NEAR(mid[3].second, -10.0f, 1e-4f);
  // A face 0.5 across: every point lies within a unit of the first, so there is no polygon.
  EXPECT_TRUE(build(0.25f, 0.1f).empty());
}

// Triangle (0,0,0), (0,8,0), (8,0,0): its front faces +z.
TEST(PhysTriangleTest, ASphereTouchesOnlyWhatItReachesIntoAndNotAtExactlyItsRadius) {
  const float w0[3] = {0, 0, 0}, w1[3] = {0, 8, 0}, w2[3] = {8, 0, 0};
  const struct {
    const char* name;
    float centre[3];
    float radius;
    bool touches;
  } cases[] = {
      {"above, reaching in", {1, 1, 1.5f}, 2, true},
      {"above at exactly the radius", {1, 1, 2}, 2, false},
      {"below, reaching in", {1, 1, -1.5f}, 2, true},
      {"beside the box", {-3, 1, 0}, 2, false},
      // 1.414 from the long edge x + y = 8, inside its bounding box.
      {"past the long edge", {5, 5, 0}, 1, false},
      {"reaching over the long edge", {5, 5, 0}, 1.5f, true},
      {"past a short edge", {-1.5f, 4, 0}, 1, false},
  };
  for (const auto& c : cases) {
    PhysPlane plane = {{9, 9, 9}, 9};
    EXPECT_EQ(Phys_SphereTouchesTriangle(w0, w1, w2, c.centre, c.radius, &plane), c.touches) << c.name;
    if (c.touches) {
      EXPECT_FLOAT_EQ(plane.normal[2], 1.0f) << c.name;
      EXPECT_FLOAT_EQ(plane.dist, 0.0f) << c.name;
    }
  }
}

TEST(PhysTriangleTest, AFaceTheTriangleSinksIntoFacingTheSameWayNeverWins) {
  const PhysPlane top = {{0, 0, 1}, 0};  // a face looking up, its plane z = 0
  const struct {
    const char* name;
    float tri[3][3];
    float separation;
  } cases[] = {
      {"below, facing up", {{0, 0, -1}, {0, 8, -1}, {8, 0, -1}}, -3.4028235e38f},
      {"below, facing down", {{0, 0, -1}, {8, 0, -1}, {0, 8, -1}}, -1.0f},
      {"above, facing up", {{0, 0, 1}, {0, 8, 1}, {8, 0, 2}}, 1.0f},
      // A sliver (an edge shorter than 0.1) counts by its distance.
      {"a sliver facing up", {{0, 0, -1}, {0, 0.05f, -1}, {8, 0, -1}}, -1.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(Phys_TriangleFaceSeparation(&top, c.tri), c.separation) << c.name;
}

TEST(PhysPolygonClipTest, APolygonOverlapsABoxOnlyWhereTheBoxIs) {
  PhysWorldQuery q;
  std::memset(&q, 0, sizeof(q));
  const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::memcpy(q.axis, axes, sizeof(axes));
  q.origin[0] = 10;
  q.shape.size[0] = q.shape.size[1] = q.shape.size[2] = 1;
  const struct {
    const char* name;
    float x0, x1, z;
    bool overlaps;
  } cases[] = {
      {"round the origin", -1, 1, 0, false},
      {"across the box", 9.5f, 10.5f, 0, true},
      {"beyond the box", 11.5f, 12, 0, false},
      {"over the box", 9.5f, 10.5f, 1.5f, false},
      {"under the box", 9.5f, 10.5f, -1.5f, false},
  };
  for (const auto& c : cases) {
    float pts[4][3] = {{c.x0, -1, c.z}, {c.x1, -1, c.z}, {c.x1, 1, c.z}, {c.x0, 1, c.z}};
    const PhysFacePolygon poly = {pts, 4};
    EXPECT_EQ(Phys_PolygonOverlapsBox(&poly, &q), c.overlaps) << c.name;
  }
}

TEST(PhysPolygonClipTest, WindingAndDropRun) {
  const float up[3] = {0, 0, 1};
  const float ccw[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  const float cw[4][3] = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  const float line[3][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(Phys_PolygonWinding(up, ccw, 4), 0);
  EXPECT_EQ(Phys_PolygonWinding(up, cw, 4), 1);
  EXPECT_EQ(Phys_PolygonWinding(up, line, 3), 2);
  float pts[5][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  EXPECT_EQ(Phys_PolygonDropRun(pts, 5, 3, 1), 3);  // drops 4 and 0, cyclically
  EXPECT_FLOAT_EQ(pts[0][0], 1.0f);
  EXPECT_FLOAT_EQ(pts[2][0], 3.0f);
}

TEST_F(WorldCollideTest, LeastSeparatedFaceTiesKeepTheEarlierFace) {
  PhysPlane planes[6];
  Phys_BrushAxialPlanes(&Set().brushBounds[0], planes);
  // Points 2 inside the slab's top and 2 inside its +x face tie: face 1 (+x) comes first.
  const float tie[2][3] = {{62, 0, -2}, {62, 0, -2}};
  PhysPlane plane;
  int32_t face = -7;
  float value = 0;
  ASSERT_TRUE(Phys_FindLeastSeparatedFace(tie, 2, &Set().brushes[0], planes, &plane, &face, &value));
  EXPECT_EQ(face, 1);
  EXPECT_FLOAT_EQ(value, -2.0f);
  // Every point in front of one face: separated, with the value 0.
  const float clear[2][3] = {{62, 0, 0.5f}, {0, 0, 1}};
  EXPECT_FALSE(Phys_FindLeastSeparatedFace(clear, 2, &Set().brushes[0], planes, &plane, &face, &value));
  EXPECT_EQ(value, 0.0f);
  // Touching counts as separated.
  const float touching[2][3] = {{62, 0, 0}, {0, 0, 0}};
  value = -5;
  EXPECT_FALSE(Phys_FindLeastSeparatedFace(touching, 2, &Set().brushes[0], planes, &plane, &face, &value));
  EXPECT_EQ(value, 0.0f);
}

TEST_F(WorldCollideTest, TheMostOpposedFaceMustFaceAtLeastATenthAgainst) {
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buf[PHYS_POLY_BUFFER][3];
  Phys_BuildBrushFacePolygons(&Set().brushBounds[0], &Set().brushes[0], polys, PHYS_POLY_BUFFER, buf);
  // Only the +x face (1) is left with a polygon.
  for (int32_t f = 0; f < 6; ++f) {
    if (f != 1) polys[f].count = 0;
  }
  const struct {
    float dir[3];
    int32_t face;
  } cases[] = {{{-0.05f, 0, 0.99875f}, -1}, {{-0.2f, 0, 0.9797959f}, 1}, {{-1, 0, 0}, 1}, {{1, 0, 0}, -1}};
  for (const auto& c : cases) {
    PhysPlane plane = {};
    EXPECT_EQ(Phys_BrushMostOpposedFace(c.dir, &Set().brushBounds[0], &Set().brushes[0], polys, &plane), c.face)
        << c.dir[0];
  }
}

TEST_F(WorldCollideTest, FacePolygonsOfTheWrittenBrushes) {
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buf[PHYS_POLY_BUFFER][3];
  // The floor slab: six quads; the wedge: the slope takes the top's place.
  EXPECT_EQ(Phys_BuildBrushFacePolygons(&Set().brushBounds[0], &Set().brushes[0], polys, PHYS_POLY_BUFFER, buf), 24);
  const int32_t wedge = Phys_BuildBrushFacePolygons(&Set().brushBounds[1], &Set().brushes[1], polys, PHYS_POLY_BUFFER, buf);
  EXPECT_EQ(polys[5].count, 0);  // the top
  EXPECT_EQ(polys[6].count, 4);  // the slope
  EXPECT_EQ(wedge, 24);
  // Too little room: the face has no polygon.
  PhysPlane axial[6];
  Phys_BrushAxialPlanes(&Set().brushBounds[0], axial);
  PhysFacePolygon one = {buf, 0};
  Phys_BuildBrushFacePolygon(&Set().brushes[0], 5, &one, 3, axial);
  EXPECT_EQ(one.count, 0);
  Phys_BuildBrushFacePolygon(&Set().brushes[0], 5, &one, 4, axial);
  EXPECT_EQ(one.count, 4);
  // Clockwise about the outward normal, as the world's triangles are.
  EXPECT_EQ(Phys_PolygonWinding(axial[5].normal, one.points, 4), 1);
}

}  // namespace
