// Physics objects in a built arena: the sweep keeps a fast body out of a wall, and a body
// outside the map's bounds is stopped.
#include <string>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "physics/phys_object_fixture.h"

namespace {

const char* const kArena = R"(
name maps/mp/mp_phys.d3dbsp
world -1024 -1024 -256 1024 1024 512
checksum 0x5eed4321
material concrete 0x200000 1
box -1024 -1024 -256 1024 1024 0 mat concrete
box 300 -200 0 340 200 200 mat concrete
entity classname worldspawn
)";

class PhysMapTest : public physobj::PhysLayerTest {
 protected:
  void SetUp() override {
    PhysLayerTest::SetUp();
    if (!g_hunk.base) Hunk_Init();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kArena, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
  }
  void TearDown() override {
    image_.reset();
    PhysLayerTest::TearDown();
  }

  static void Frame() {
    for (int32_t i = 0; i < 3; ++i) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f);
  }

  CmsImageHandle image_;
};

TEST_F(PhysMapTest, FastBodyIsStoppedAtTheWall) {
  PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 0, 8, 8, 10.0f);
  ASSERT_NE(box, nullptr);
  Phys_BodySetLinearVelocity(box, 6000, 0, 0);  // 100 units a step
  // The floor stand-in knows no walls, so only the sweep stops the box: a twin beside the
  // wall runs on.
  PhysBody* twin = CreateBox(PHYSICS_WORLD_ENTITIES, 0, 400, 8, 8, 10.0f);
  Phys_BodySetLinearVelocity(twin, 6000, 0, 0);
  float furthest = 0.0f;
  for (int32_t f = 0; f < 20; ++f) {
    Frame();
    furthest = std::fmax(furthest, box->position[0]);
  }
  EXPECT_GT(twin->position[0], 1000.0f);
  EXPECT_LT(furthest, 300.0f);
  EXPECT_GT(furthest, 250.0f);
  EXPECT_LT(box->linearVelocity[0], 1000.0f);
  EXPECT_EQ(Phys_GetObjectInfo(box)->solidState, PHYS_SOLID_CLEAR);
}

TEST_F(PhysMapTest, BodyOutsideTheMapIsStopped) {
  PhysBody* inside = CreateBox(PHYSICS_WORLD_ENTITIES, -500, 0, 100, 8, 10.0f);
  PhysBody* outside = CreateBox(PHYSICS_WORLD_ENTITIES, -500, 0, 700, 8, 10.0f);
  Frame();
  EXPECT_FALSE(Phys_BodyIsEnabled(outside));
  EXPECT_TRUE(Phys_BodyIsEnabled(inside));
  const float z = outside->position[2];
  Frame();
  EXPECT_FLOAT_EQ(outside->position[2], z);
  EXPECT_LT(inside->position[2], 100.0f);
}

TEST_F(PhysMapTest, RagdollBlockedTenSweepsInARowIsLetThrough) {
  Phys_SetWorldContentsMask(PHYSICS_WORLD_RAGDOLLS, 1);
  PhysBody* bone = CreateBox(PHYSICS_WORLD_RAGDOLLS, 200, 0, 100, 8, 10.0f);
  ASSERT_NE(bone, nullptr);
  const PhysObjectInfo* info = Phys_GetObjectInfo(bone);
  // Put past the wall (x 300..340) before every sweep: the first ten sweeps pull it back.
  for (int32_t sweep = 1; sweep <= 10; ++sweep) {
    Phys_BodySetPosition(bone, 400, 0, 100);
    Phys_SweepObject(PHYSICS_WORLD_RAGDOLLS, bone);
    EXPECT_LT(bone->position[0], 300.0f) << sweep;
    EXPECT_EQ(info->blockedSweeps, sweep);
  }
  Phys_BodySetPosition(bone, 400, 0, 100);
  Phys_SweepObject(PHYSICS_WORLD_RAGDOLLS, bone);
  EXPECT_FLOAT_EQ(bone->position[0], 400.0f);
  EXPECT_EQ(info->blockedSweeps, 11);
  EXPECT_FLOAT_EQ(info->sweepPoint[0], 400.0f);
  // A free sweep resets the count.
  Phys_BodySetPosition(bone, 450, 0, 100);
  Phys_SweepObject(PHYSICS_WORLD_RAGDOLLS, bone);
  EXPECT_EQ(info->blockedSweeps, 0);
  EXPECT_FLOAT_EQ(bone->position[0], 450.0f);

  // Any other world keeps pulling back however often it is blocked.
  PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 200, 0, 100, 8, 10.0f);
  for (int32_t sweep = 1; sweep <= 12; ++sweep) {
    Phys_BodySetPosition(box, 400, 0, 100);
    Phys_SweepObject(PHYSICS_WORLD_ENTITIES, box);
    EXPECT_LT(box->position[0], 300.0f) << sweep;
  }
  EXPECT_EQ(Phys_GetObjectInfo(box)->blockedSweeps, 12);
}

// A body swept into the wall stops where its sweep box meets the wall and bounces off it, with
// a restitution of 50 / speed capped at 0.2.
TEST_F(PhysMapTest, ASweptBodyStopsAtTheWallAndBouncesWithTheSpeedsRestitution) {
  struct Case {
    float speed;
    float after;  // x velocity after the sweep
  };
  const Case cases[] = {
      {1000.0f, -50.0f},  // r = 0.05
      {100.0f, -20.0f},   // r = 0.2
      {0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 200, 0, 100, 8, 10.0f);
    ASSERT_NE(box, nullptr);
    Phys_BodySetLinearVelocity(box, c.speed, 0, 0);
    Phys_BodySetPosition(box, 400, 0, 100);
    Phys_SweepObject(PHYSICS_WORLD_ENTITIES, box);
    // The 16-unit box sweeps as a box of 0.2 x 8 = 1.6 either side: it stops 1.6 short of x 300.
    EXPECT_NEAR(box->position[0], 298.4f, 0.2f);
    EXPECT_NEAR(box->linearVelocity[0], c.after, 1e-3f);
    EXPECT_EQ(Phys_GetObjectInfo(box)->blockedSweeps, 1);
    EXPECT_FLOAT_EQ(Phys_GetObjectInfo(box)->sweepPoint[0], box->position[0]);
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, box);
  }
}

// The sweep box by the body's size with the surface layer of phys_csl 0.3 (c = 0.6): a large
// box sweeps at 0.2 of its half size, one whose half size is within c / 0.8 at half size less c,
// and one thinner than c as a point pulled back a hundredth of its half size. The trace itself
// stops 0.125 short of the wall at x = 300.
TEST_F(PhysMapTest, TheSweepBoxFollowsTheBodysSizeAndTheSurfaceLayer) {
  PhysStepData data;
  Phys_PrepareWorldStep(PHYSICS_WORLD_ENTITIES, 1.0f / 60.0f, &data);
  ASSERT_FLOAT_EQ(Phys_GetWorldState(PHYSICS_WORLD_ENTITIES)->contactSurfaceLayer, 0.3f);
  struct Case {
    float half;  // of the box's sides; the sweep takes it as the half size
    float stopX;
  };
  const Case cases[] = {
      {8.0f, 300.0f - 0.125f - 1.6f},             // 0.2 x 8
      {1.0f, 300.0f - 0.125f - 0.2f},             // 0.2 x 1: c is not above 0.8
      {0.7f, 300.0f - 0.125f - 0.1f},             // c above 0.56: 0.7 - 0.6
      {0.45f, 300.0f - 0.125f - 0.001f - 0.0045f},  // thin: a point, pulled back 0.45 x 0.01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.half);
    PhysBody* box = CreateBox(PHYSICS_WORLD_ENTITIES, 200, 0, 100, c.half, 10.0f);
    ASSERT_NE(box, nullptr);
    Phys_BodySetPosition(box, 400, 0, 100);
    Phys_SweepObject(PHYSICS_WORLD_ENTITIES, box);
    EXPECT_NEAR(box->position[0], c.stopX, 0.001f);
    Phys_DestroyObject(PHYSICS_WORLD_ENTITIES, box);
  }
}

}  // namespace
