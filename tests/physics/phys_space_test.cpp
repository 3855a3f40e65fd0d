// Geometries and spaces: user classes and their bounds, binding to bodies, the pair filters,
// the collider table with its reversal rule, the space and transform colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "physics/phys_test_support.h"

namespace {

using phystest::GeomSlot;
using phystest::Sim;

constexpr uint32_t kWorldSurfaceFlags = phystest::kWorldSurfaceFlags;

class PhysSpaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { phystest::RegisterGeomClasses(); }
  Sim sim_;
};

// A near callback that records the pairs it is offered.
struct PairLog {
  std::vector<std::pair<PhysGeom*, PhysGeom*>> pairs;
  static void Near(void* context, PhysGeom* a, PhysGeom* b) { static_cast<PairLog*>(context)->pairs.emplace_back(a, b); }
};

TEST_F(PhysSpaceTest, UserClassBoundsFollowTheShapeAxisInWorldSpace) {
  struct Case {
    const char* name;
    int32_t cls;
    PhysShapeGeomData shape;
    float turn[4];  // axis and angle of the body
    float half[3];
  } cases[] = {
      // axis x, body turned 90 degrees about z: the capsule lies along world y
      {"capsule", PHYS_GEOM_CAPSULE, {1, 2.0f, 5.0f}, {0, 0, 1, 1.5707964f}, {2.0f, 7.0f, 2.0f}},
      {"cylinder upright", PHYS_GEOM_CYLINDER, {3, 2.0f, 5.0f}, {0, 0, 1, 0.0f}, {2.0f, 2.0f, 5.0f}},
      {"cylinder laid along y", PHYS_GEOM_CYLINDER, {3, 2.0f, 5.0f}, {1, 0, 0, 1.5707964f}, {2.0f, 5.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysBody* b = sim_.AddBody(10, 20, 30);
    float q[4];
    phystest::AxisAngleQuat(q, c.turn[0], c.turn[1], c.turn[2], c.turn[3]);
    Phys_BodySetQuaternion(b, q);
    PhysUserGeom* g = Phys_InitUserGeom(sim_.NextSlot(), c.cls, sim_.space(), b);
    std::memcpy(Phys_GeomClassData(g), &c.shape, sizeof(c.shape));
    Phys_GeomComputeBounds(g);
    const float centre[3] = {10, 20, 30};
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(g->bounds[k * 2], centre[k] - c.half[k], 1e-3f) << k;
      EXPECT_NEAR(g->bounds[k * 2 + 1], centre[k] + c.half[k], 1e-3f) << k;
    }
  }
}

TEST_F(PhysSpaceTest, GlassAndUnboundedClasses) {
  // The glass record's piece array: 32-byte entries, the size value at byte 28.
  alignas(8) uint8_t pieces[64] = {};
  const float size = 3.0f;
  std::memcpy(pieces + 32 + 28, &size, sizeof(size));
  const uint8_t* glassRecord[1] = {pieces};
  PhysBody* b = sim_.AddBody(0, 0, 0);
  PhysUserGeom* glass = Phys_InitUserGeom(sim_.NextSlot(), PHYS_GEOM_GLASS, sim_.space(), b);
  PhysGlassGeomData d = {glassRecord, 1, 0.5f, {}};
  std::memcpy(Phys_GeomClassData(glass), &d, sizeof(d));
  Phys_GeomComputeBounds(glass);
  EXPECT_FLOAT_EQ(glass->bounds[1], 3.0f);  // a disc of radius 3 about the body z axis
  EXPECT_FLOAT_EQ(glass->bounds[5], 0.5f);

  PhysUserGeom* collmap = Phys_InitUserGeom(sim_.NextSlot(), PHYS_GEOM_COLLMAP, sim_.space(), b);
  Phys_GeomComputeBounds(collmap);
  Phys_GeomComputeBounds(Phys_GetWorldGeom());
  for (PhysGeom* g : {static_cast<PhysGeom*>(collmap), Phys_GetWorldGeom()}) {
    EXPECT_EQ(g->bounds[0], -PHYS_FLOAT_MAX);
    EXPECT_EQ(g->bounds[5], PHYS_FLOAT_MAX);
  }
  EXPECT_FALSE(Phys_GetWorldGeom()->flags & PHYS_GEOM_PLACEABLE);
}

TEST_F(PhysSpaceTest, ABodyListsItsGeometriesNewestFirstAndTheyNeverMeet) {
  PhysBody* b = sim_.AddBox(0, 0, 0, 2, 2, 2);
  PhysGeom* first = b->firstGeom;
  PhysBoxGeom* second = Phys_CreateBoxGeom(sim_.NextSlot(), sim_.space(), b, 2, 2, 2);
  EXPECT_EQ(b->firstGeom, second);
  EXPECT_EQ(second->bodyNext, first);
  // Already their body: the list stays as it is, whichever of them is bound again.
  for (PhysGeom* again : {static_cast<PhysGeom*>(second), first}) {
    Phys_GeomSetBody(again, b);
    EXPECT_EQ(b->firstGeom, second);
    EXPECT_EQ(second->bodyNext, first);
    EXPECT_EQ(first->bodyNext, nullptr);
  }
  PairLog log;
  Phys_SpaceCollideAllPairs(sim_.space(), &log, &PairLog::Near);
  EXPECT_TRUE(log.pairs.empty());
  PhysContact c[8];
  EXPECT_EQ(Phys_CollideGeoms(first, second, 8, c, sizeof(PhysContact)), 0);
  Phys_GeomDestroy(second);
  EXPECT_EQ(b->firstGeom, first);
  EXPECT_EQ(sim_.space()->count, 1);
}

TEST_F(PhysSpaceTest, ThePairFiltersOfTheSpace) {
  struct Case {
    const char* name;
    float offset;        // of the second box along x (boxes 2 wide)
    bool secondBody;     // false: both without body
    int32_t asleep;      // how many of the two bodies are disabled
    bool maskMiss;
    int32_t geomDisabled;  // 0 none, 1 the first made (later in the list), 2 the second (its head)
    bool offered;
  } cases[] = {
      {"overlapping", 1.0f, true, 0, false, 0, true},
      {"touching bounds", 2.0f, true, 0, false, 0, true},
      {"apart", 2.01f, true, 0, false, 0, false},
      {"two body-less geometries", 1.0f, false, 0, false, 0, false},
      {"one asleep", 1.0f, true, 1, false, 0, true},
      {"both asleep", 1.0f, true, 2, false, 0, false},
      {"categories miss", 1.0f, true, 0, true, 0, false},
      {"head geometry disabled", 1.0f, true, 0, false, 2, false},
      {"later geometry disabled", 1.0f, true, 0, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim;
    PhysGeom* g1;
    PhysGeom* g2;
    if (c.secondBody) {
      PhysBody* b1 = sim.AddBox(0, 0, 0, 2, 2, 2);
      PhysBody* b2 = sim.AddBox(c.offset, 0, 0, 2, 2, 2);
      if (c.asleep >= 1) Phys_BodyDisable(b1);
      if (c.asleep >= 2) Phys_BodyDisable(b2);
      g1 = b1->firstGeom;
      g2 = b2->firstGeom;
    } else {
      g1 = sim.AddStaticBox(0, 0, 0, 2, 2, 2);
      g2 = sim.AddStaticBox(c.offset, 0, 0, 2, 2, 2);
    }
    if (c.maskMiss) {
      g1->categoryBits = 1;
      g1->collideBits = 1;
      g2->categoryBits = 2;
      g2->collideBits = 2;
    }
    if (c.geomDisabled) (c.geomDisabled == 1 ? g1 : g2)->flags &= ~PHYS_GEOM_ENABLED;
    PairLog log;
    Phys_SpaceCollideAllPairs(sim.space(), &log, &PairLog::Near);
    EXPECT_EQ(log.pairs.size(), c.offered ? 1u : 0u);
  }
}

TEST_F(PhysSpaceTest, SleepingAndDisabledMembersAreNeverOfferedAgainstAGeometryOrTheWorld) {
  PhysBody* awake = sim_.AddBox(0, 0, 0, 2, 2, 2);
  PhysBody* asleep = sim_.AddBox(0, 0, 0, 2, 2, 2);
  PhysGeom* loose = sim_.AddStaticBox(0, 0, 0, 2, 2, 2);
  PhysBody* off = sim_.AddBox(0, 0, 0, 2, 2, 2);
  off->firstGeom->flags &= ~PHYS_GEOM_ENABLED;  // a geometry taken out of collision
  Phys_BodyDisable(asleep);
  // A body-less probe over all of them, outside the space.
  GeomSlot slot;
  PhysBoxGeom* probe = Phys_CreateBoxGeom(&slot, nullptr, nullptr, 4, 4, 4);
  float position[4] = {0, 0, 0, 0}, rotation[12];
  Phys_MatrixSetIdentity(rotation);
  probe->position = position;
  probe->rotation = rotation;
  PairLog withGeom;
  Phys_SpaceCollideWithGeom(sim_.space(), &withGeom, probe, &PairLog::Near);
  // The loose geometry shares the probe's (absent) body; the sleeping and the disabled ones are not offered.
  ASSERT_EQ(withGeom.pairs.size(), 1u);
  EXPECT_EQ(withGeom.pairs[0].first, awake->firstGeom);
  PairLog withWorld;
  Phys_CollideSpaceWithWorld(sim_.space(), Phys_GetWorldGeom(), &withWorld, &PairLog::Near);
  ASSERT_EQ(withWorld.pairs.size(), 2u);
  for (const auto& p : withWorld.pairs) {
    EXPECT_NE(p.first, asleep->firstGeom);
    EXPECT_NE(p.first, off->firstGeom);
    EXPECT_EQ(p.second, Phys_GetWorldGeom());
  }
  EXPECT_TRUE(withWorld.pairs[0].first == loose || withWorld.pairs[1].first == loose);
}

TEST_F(PhysSpaceTest, CollidingInTheReverseOrderOfTheTableNegatesTheNormals) {
  PhysBody* b = sim_.AddBox(0, 0, 0, 2, 2, 2);
  PhysContact forward, backward;
  ASSERT_EQ(Phys_CollideGeoms(Phys_GetWorldGeom(), b->firstGeom, 1, &forward, sizeof(PhysContact)), 1);
  ASSERT_EQ(Phys_CollideGeoms(b->firstGeom, Phys_GetWorldGeom(), 1, &backward, sizeof(PhysContact)), 1);
  EXPECT_EQ(forward.normal[2], -1.0f);
  EXPECT_EQ(backward.normal[2], 1.0f);
  EXPECT_EQ(backward.surfaceFlags, kWorldSurfaceFlags);
  // Classes without a routine for each other produce nothing.
  PhysUserGeom* cyl = Phys_InitUserGeom(sim_.NextSlot(), PHYS_GEOM_CYLINDER, sim_.space(), sim_.AddBody(0, 0, 0));
  EXPECT_EQ(Phys_CollideGeoms(b->firstGeom, cyl, 1, &forward, sizeof(PhysContact)), 0);
}

TEST_F(PhysSpaceTest, TheSpaceColliderStopsWhenTheContactsRunOut) {
  Sim inner;
  for (int32_t i = 0; i < 3; ++i) inner.AddBox(0, 0, 1.9f, 2, 2, 2);
  PhysGeom* floor = sim_.AddStaticBox(0, 0, 0, 20, 20, 2);
  PhysContact c[12];
  EXPECT_EQ(Phys_CollideGeoms(floor, inner.space(), 12, c, sizeof(PhysContact)), 12);
  EXPECT_EQ(Phys_CollideGeoms(floor, inner.space(), 6, c, sizeof(PhysContact)), 6);
  // The space comes second: the normals point from its boxes towards the floor.
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c[i].normal[2], -1.0f);
  EXPECT_EQ(Phys_CollideGeoms(floor, inner.space(), 3, c, sizeof(PhysContact)), 3);
}

TEST_F(PhysSpaceTest, TransformGeometriesCarryTheirChildAtAnOffset) {
  PhysBody* b = sim_.AddBody(0, 0, 10);
  PhysGeomTransform* t = Phys_CreateTransformGeom(sim_.NextSlot(), sim_.space(), b);
  Phys_GeomComputeBounds(t);
  for (float v : t->bounds) EXPECT_EQ(v, 0.0f);  // no child yet
  PhysGeom* floor = sim_.AddStaticBox(0, 0, 0, 40, 40, 2);
  PhysContact c[8];
  EXPECT_EQ(Phys_CollideGeoms(t, floor, 8, c, sizeof(PhysContact)), 0);

  PhysBoxGeom* child = Phys_CreateBoxGeom(sim_.NextSlot(), sim_.space(), b, 2, 2, 2);
  Phys_TransformSetChild(t, child);
  EXPECT_EQ(child->parentSpace, nullptr);
  EXPECT_EQ(b->firstGeom, t);
  const float offset[3] = {5, 0, -8.1f};
  const float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Phys_TransformSetRelativePose(t, offset, axis);
  Phys_GeomMoved(t);
  Phys_GeomComputeBounds(t);
  EXPECT_FLOAT_EQ(t->bounds[0], 4.0f);
  EXPECT_NEAR(t->bounds[4], 0.9f, 1e-5f);
  const int32_t n = Phys_CollideGeoms(t, floor, 8, c, sizeof(PhysContact));
  ASSERT_EQ(n, 4);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_NEAR(c[i].position[0], 5.0f, 1.0f + 1e-5f);
    EXPECT_NEAR(c[i].depth, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(c[i].normal[2], 1.0f);
  }
  EXPECT_EQ(child->body, nullptr);  // restored after the collision
  PhysGeomCenterAndHalfSize ch;
  Phys_GeomGetCenterAndHalfSize(t, &ch);
  EXPECT_FLOAT_EQ(ch.offset[0], 5.0f);
  EXPECT_FLOAT_EQ(ch.halfSize[0], 1.0f);
}

// A body turned a third of a way round (1, 1, 1): its x axis lies along world y, y along z, z along x.
void TurnAboutTheDiagonal(PhysBody* b) {
  const float r = 1.0f / std::sqrt(3.0f);
  float q[4];
  phystest::AxisAngleQuat(q, r, r, r, 2.0943951f);
  Phys_BodySetQuaternion(b, q);
}

TEST_F(PhysSpaceTest, ABoxIsBoundedByItsSidesAsTheyLieInTheWorld) {
  PhysBody* b = sim_.AddBox(10, 20, 30, 2, 4, 6);
  TurnAboutTheDiagonal(b);
  PhysGeom* g = b->firstGeom;
  Phys_GeomComputeBounds(g);
  // World x takes the 6 side, y the 2 side, z the 4 side.
  const float expected[6] = {7, 13, 19, 21, 28, 32};
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(g->bounds[i], expected[i], 1e-4f) << i;
}

TEST_F(PhysSpaceTest, ATransformPlacesItsChildByTheBodysTurnAndItsOwnAxes) {
  PhysBody* b = sim_.AddBody(0, 0, 10);
  float q[4];
  phystest::AxisAngleQuat(q, 0, 0, 1, 1.5707964f);  // the body's x along world y
  Phys_BodySetQuaternion(b, q);
  PhysGeomTransform* t = Phys_CreateTransformGeom(sim_.NextSlot(), sim_.space(), b);
  PhysBoxGeom* child = Phys_CreateBoxGeom(sim_.NextSlot(), sim_.space(), b, 2, 4, 6);
  Phys_TransformSetChild(t, child);
  // The child's own axes in body coordinates: x along body y, y along body z, z along body x.
  const float offset[3] = {5, 0, 0};
  const float axis[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  Phys_TransformSetRelativePose(t, offset, axis);
  Phys_GeomMoved(t);
  Phys_GeomComputeBounds(t);
  // Centre: the body turns the offset onto world y. The child's 2 side (along body y) lies along
  // world -x, its 6 side (body x) along world y, its 4 side (body z) along z.
  const float expected[6] = {-1, 1, 2, 8, 8, 12};
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(t->bounds[i], expected[i], 1e-4f) << i;
  // The size a trace takes: the offset in body coordinates, half the smallest side.
  PhysGeomCenterAndHalfSize ch;
  Phys_GeomGetCenterAndHalfSize(t, &ch);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(ch.offset[i], offset[i]) << i;
    EXPECT_FLOAT_EQ(ch.halfSize[i], 1.0f) << i;
  }
}

TEST_F(PhysSpaceTest, SpaceBoundsListOrderAndCursor) {
  Sim sim;
  Phys_SpaceComputeBounds(sim.space());
  for (float v : sim.space()->bounds) EXPECT_EQ(v, 0.0f);
  PhysBody* a = sim.AddBox(0, 0, 0, 2, 2, 2);
  PhysBody* b = sim.AddBox(10, 0, 0, 2, 2, 2);
  Phys_SpaceComputeBounds(sim.space());
  EXPECT_FLOAT_EQ(sim.space()->bounds[0], -1.0f);
  EXPECT_FLOAT_EQ(sim.space()->bounds[1], 11.0f);
  // Cleaning leaves members clean; moving one puts it at the head, dirty.
  Phys_SpaceCleanGeoms(sim.space());
  EXPECT_EQ(sim.space()->first->flags & PHYS_GEOM_DIRTY, 0u);
  EXPECT_EQ(Phys_SpaceGeomAtIndex(sim.space(), 0), b->firstGeom);
  Phys_BodySetPosition(a, 0, 0, 1);
  EXPECT_EQ(sim.space()->first, a->firstGeom);
  EXPECT_TRUE(a->firstGeom->flags & PHYS_GEOM_DIRTY);
  EXPECT_EQ(Phys_SpaceGeomAtIndex(sim.space(), 0), a->firstGeom);
  EXPECT_EQ(Phys_SpaceGeomAtIndex(sim.space(), 1), b->firstGeom);
  EXPECT_EQ(Phys_SpaceGeomAtIndex(sim.space(), 2), nullptr);
}

TEST_F(PhysSpaceTest, TheClassTableHoldsSixClasses) {
  const PhysGeomClass extra = {4, nullptr, nullptr, nullptr, 1};
  EXPECT_EQ(Phys_RegisterGeomClass(&extra), -1);
  EXPECT_EQ(Phys_GetGeomClass(PHYS_GEOM_WORLD)->dataSize, 0);
  EXPECT_EQ(Phys_GetGeomClass(PHYS_GEOM_WORLD + 1), nullptr);
}

// The classes start-up registers: their data sizes, placeable bytes, bounds functions, and
// which other classes their collider lookups answer for.
class PhysStartupClassesTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
  }
  void TearDown() override {
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }
  Sim sim_;
};

TEST_F(PhysStartupClassesTest, SixClassesAnswerForTheirPartners) {
  using BoundsFn = void (*)(PhysGeom*, float*);
  const struct {
    int32_t cls;
    int32_t dataSize;
    uint8_t placeable;
    BoundsFn bounds;
    uint32_t partners;  // bit i: the class's lookup gives a routine against class i
  } rows[] = {
      {PHYS_GEOM_BRUSHMODEL, 24, 1, Phys_BrushModelGeomBounds, 0},
      {PHYS_GEOM_COLLMAP, 24, 1, Phys_CollmapGeomBounds, 0},
      {PHYS_GEOM_CYLINDER, 12, 1, Phys_CylinderGeomBounds, 0},
      {PHYS_GEOM_CAPSULE, 12, 1, Phys_CapsuleGeomBounds, 1u << PHYS_GEOM_CAPSULE},
      {PHYS_GEOM_GLASS, 24, 1, Phys_GlassGeomBounds, 0},
      // The world meets every shape with a body, never a transform, a space or itself.
      {PHYS_GEOM_WORLD, 0, 0, Phys_WorldGeomBounds, 0xF9u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cls);
    const PhysGeomClass* c = Phys_GetGeomClass(r.cls);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->dataSize, r.dataSize);
    EXPECT_EQ(c->placeable, r.placeable);
    EXPECT_EQ(c->bounds, r.bounds);
    EXPECT_EQ(c->testBounds, nullptr);
    for (int32_t other = 0; other < PHYS_GEOM_CLASS_COUNT; ++other) {
      const bool routine = c->getCollider && c->getCollider(other);
      EXPECT_EQ(routine, ((r.partners >> other) & 1u) != 0) << "against " << other;
    }
  }
  EXPECT_EQ(Phys_GetGeomClass(PHYS_GEOM_WORLD + 1), nullptr);

  // Through the resolved table: two capsules meet; a box and a capsule, or two cylinders, never.
  const PhysShapeGeomData shape = {3, 2.0f, 5.0f};
  PhysGeom* cap1 = Phys_CreateCapsuleGeom(sim_.space(), sim_.AddBody(0, 0, 0), &shape);
  PhysGeom* cap2 = Phys_CreateCapsuleGeom(sim_.space(), sim_.AddBody(3, 0, 0), &shape);
  PhysGeom* cyl1 = Phys_CreateCylinderGeom(sim_.space(), sim_.AddBody(0, 0, 0), &shape);
  PhysGeom* cyl2 = Phys_CreateCylinderGeom(sim_.space(), sim_.AddBody(3, 0, 0), &shape);
  PhysBody* box = sim_.AddBox(3, 0, 0, 4, 4, 4);
  PhysContact c[8];
  EXPECT_GT(Phys_CollideGeoms(cap1, cap2, 8, c, sizeof(PhysContact)), 0);
  EXPECT_EQ(Phys_CollideGeoms(box->firstGeom, cap1, 8, c, sizeof(PhysContact)), 0);
  EXPECT_EQ(Phys_CollideGeoms(cap1, box->firstGeom, 8, c, sizeof(PhysContact)), 0);
  EXPECT_EQ(Phys_CollideGeoms(cyl1, cyl2, 8, c, sizeof(PhysContact)), 0);
  for (PhysGeom* g : {cap1, cap2, cyl1, cyl2}) Phys_GeomDestroy(g);
}

}  // namespace
