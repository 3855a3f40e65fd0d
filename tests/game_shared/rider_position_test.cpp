// Riders of movers placed after the mover moved: carried along, dropped to the floor, moved to
// a free spot nearby or reported blocked.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "core/math.h"
#include "game/shared/movement/bg_rider.h"
#include "move_world.h"

namespace {

// Each placement test moves a platform under a resting player and checks where the rider ends up.
// SetUp fills one query with the rider's box, the mover and the player; a test adds obstacles,
// sets the mover's old and new origin with Move and then runs the placement. Results come back in
// the same query: the new origin, the blocking entity and whether an entity was in the way. The
// last two tests check the turning helpers directly.
class RiderPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ps = MakeRestingPlayer();
    ps->entityNumber = 2;
    world.AddFloor(0).entity = 100;  // the platform
    std::memset(&q, 0, sizeof(q));
    // A centre and half sizes: the box is 30 wide and reaches from 0 to 70 above the rider's
    // origin.
    q.box = {{0, 0, 35}, {15, 15, 35}};
    q.moverNumber = 100;
    q.side = PMOVE_SIDE_SERVER;
    q.contentMask = 0x2814011 & ~0x2000000;
    q.dropStepFactor = 0.05f;
    q.player = ps.get();
    Math_Vec3Set(q.riderOrigin, 0, 0, MoveWorld::kBackOff);
    q.blockingEntity = ENTITYNUM_NONE;
  }
  void TearDown() override { MoveWorld::Uninstall(); }
  // Sets only the two origins, whose difference carries the rider; the rest of the query stays as
  // SetUp left it.
  void Move(float dx, float dy) {
    Math_Vec3Set(q.moverOldOrigin, 0, 0, 0);
    Math_Vec3Set(q.moverOrigin, dx, dy, 0);
  }

  MoveWorld world;
  std::unique_ptr<PlayerState> ps;
  BodyPositionQuery q;
};

TEST_F(RiderPlacement, ATranslatingMoverCarriesTheRiderAlong) {
  Move(10, -4);
  ASSERT_TRUE(BG_PlaceRiderAfterMove(&q));
  EXPECT_NEAR(q.newOrigin[0], 10.0f, 1e-3f);
  EXPECT_NEAR(q.newOrigin[1], -4.0f, 1e-3f);
  EXPECT_NEAR(q.newOrigin[2], MoveWorld::kBackOff, 0.01f);
}

TEST_F(RiderPlacement, PushedIntoAWallTakesTheFirstFreeOffset) {
  world.AddBox(25, -512, 0, 200, 512, 512).entity = 200;
  // The carried box reaches x = 25.5, half a unit into the wall at 25. One unit back it ends at
  // 24.5.
  Move(10.5f, 0);
  ASSERT_TRUE(BG_PlaceRiderAfterMove(&q));
  // (0, 0, 1) is still in the wall; (-1, 0, 1) is free and drops back onto the floor.
  EXPECT_NEAR(q.newOrigin[0], 9.5f, 1e-3f);
  EXPECT_NEAR(q.newOrigin[2], MoveWorld::kBackOff, 0.01f);
}

TEST_F(RiderPlacement, DeepInsideAWallIsReportedWithTheBlocker) {
  // The box would reach x = 25, 13 units into this wall, so a one-unit nudge can't free it. Even
  // at its old origin it reaches 15, past the wall's face at 12.
  world.AddBox(12, -512, -64, 200, 512, 512).entity = 200;
  Move(10, 0);
  EXPECT_FALSE(BG_PlaceRiderAfterMove(&q));
  EXPECT_EQ(q.blockingEntity, 200);
}

TEST_F(RiderPlacement, SideStepsAroundABlockingBody) {
  world.AddBox(20, -15, 0, 50, 15, 70).entity = 300;
  // The transform must describe the same box as the one added to the world: centre x 35 with half
  // size 15 spans 20 to 50. The bounds are static because the caller reads them through a pointer
  // after the callback has returned.
  g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityTransform = [](int32_t, int32_t entity, EntityTransform* out) {
    static const Bounds body = {{0, 0, 35}, {15, 15, 35}};
    if (entity != 300) return false;
    Math_Vec3Set(out->origin, 35, 0, 0);
    Math_Vec3Set(out->angles, 0, 0, 0);
    out->collisionModel = &body;
    return true;
  };
  Move(10, 0);
  ASSERT_TRUE(BG_PlaceRiderAfterMove(&q));
  // Overlap (15 + 15) - 25 = 5, stepped straight away from the body with 0.125 to spare.
  EXPECT_NEAR(q.newOrigin[0], 10.0f - 5.125f, 1e-3f);
  EXPECT_NEAR(q.newOrigin[2], MoveWorld::kBackOff, 0.01f);
  // Set even though the placement succeeded: it records that an entity was in the way.
  EXPECT_EQ(q.blockedByEntity, 1);
}

// A turn of 0.0005 counts as none, yet the applied angles are still written, replacing the 9s with
// zero. A real turn of 30 is added to the view offset and, for a prone player, to the body yaw: 5
// becomes 35 and 10 becomes 40.
TEST_F(RiderPlacement, AZeroTurnLeavesTheViewAlone) {
  const float none[3] = {0.0005f, 0, 0};
  float applied[3] = {9, 9, 9};
  ps->angleOffsets[1] = 5.0f;
  BG_ApplyMoverYawToRider(ps.get(), none, applied);
  EXPECT_FLOAT_EQ(ps->angleOffsets[1], 5.0f);
  EXPECT_FLOAT_EQ(applied[0], 0.0f);
  const float turn[3] = {0, 30, 0};
  ps->moveFlags |= MOVEF_PRONE;
  ps->proneBodyYaw = 10.0f;
  BG_ApplyMoverYawToRider(ps.get(), turn, applied);
  EXPECT_FLOAT_EQ(ps->angleOffsets[1], 35.0f);
  EXPECT_FLOAT_EQ(ps->proneBodyYaw, 40.0f);
  EXPECT_FLOAT_EQ(applied[1], 30.0f);
}

TEST(RiderTransform, TurningAboutTheMoverOrigin) {
  float v[3] = {10, 0, 0};
  const float angles[3] = {0, 90, 0}, rotation[3] = {0, 90, 0};
  BG_RotateByMoverDelta(v, angles, rotation);
  EXPECT_NEAR(v[0], 0.0f, 1e-4f);
  EXPECT_NEAR(v[1], 10.0f, 1e-4f);
  float out[3];
  const float point[3] = {15, 0, 3}, origin[3] = {5, 0, 0}, move[3] = {0, 0, 0};
  // The offset from the mover's origin, (10, 0, 3), turns to (0, 10, 3); adding the origin (5, 0,
  // 0) back gives (5, 10, 3).
  BG_TransformByMoverDelta(out, point, angles, rotation, origin, move);
  EXPECT_NEAR(out[0], 5.0f, 1e-4f);
  EXPECT_NEAR(out[1], 10.0f, 1e-4f);
  EXPECT_NEAR(out[2], 3.0f, 1e-4f);
}

}  // namespace
