// The ground trace's classification near ledges, movers' up axes and spectator flight.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_pmove.h"
#include "move_world.h"

namespace {

class GroundClass : public ::testing::Test {
 protected:
  void SetUp() override { world.Install(); }
  void TearDown() override { MoveWorld::Uninstall(); }
  MoveWorld world;
};

TEST_F(GroundClass, NearGroundBelowTheFeet) {
  struct Case {
    const char* name;
    float height;  // of the box's bottom above the floor
    bool wasOnGround;
    int32_t onGround, nearGround, hitGroundPlane;
    uint32_t entityFlags = 0;
    float fraction = 0.5f;  // of the ground hit, when standing
  } cases[] = {
      {"standing", MoveWorld::kBackOff, true, 1, 1, 1},
      {"airborne just above", 0.6f, false, 0, 1, 0},
      {"airborne high", 30.0f, false, 0, 0, 0},
      {"stepped off, ground under an inch", 0.9f, true, 0, 1, 0},
      // 1.125 units of the 64-unit trace down: just over its 64th
      {"stepped off, ground just over an inch below", 1.25f, true, 0, 0, 0},
      {"stepped off, ground 40 below", 40.0f, true, 0, 0, 0},
      {"stepped off, ground far below", 100.0f, true, 0, 0, 0},
      // A turret's user is traced from his feet to one unit below: 0.475 of it.
      {"on a turret, 0.6 above", 0.6f, true, 1, 1, 1, 0x800, 0.475f},
      {"not on a turret, 0.6 above", 0.6f, true, 0, 1, 0},
  };
  world.AddFloor(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = MakeRestingPlayer();
    ps->position[2] = c.height;
    ps->groundEntity = c.wasOnGround ? 2046 : 2047;
    ps->entityFlags = c.entityFlags;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    pm.box = {{0, 0, 35}, {15, 15, 35}};
    PlayerMoveLocals pml{};
    Math_Vec3Set(pml.moverUp, 0, 0, 1);
    BG_TraceGround(&pm, &pml);
    EXPECT_EQ(pml.onGround, c.onGround);
    EXPECT_EQ(pml.nearGround, c.nearGround);
    EXPECT_EQ(pml.hitGroundPlane, c.hitGroundPlane);
    EXPECT_EQ(ps->groundEntity, c.onGround ? 2046 : 2047);
    if (c.onGround) {
      EXPECT_NEAR(pml.groundHit.fraction, c.fraction, 1e-5f) << "the +-0.25 trace meets the floor halfway";
    }
  }
}

TEST_F(GroundClass, RisingFastFromTheGroundLeavesIt) {
  world.AddFloor(0);
  auto ps = MakeRestingPlayer();
  ps->velocity[2] = 50;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
  pm.box = {{0, 0, 35}, {15, 15, 35}};
  PlayerMoveLocals pml{};
  BG_TraceGround(&pm, &pml);
  EXPECT_EQ(pml.onGround, 0);
  EXPECT_EQ(ps->groundEntity, 2047);
}

struct MoverRow {
  static inline float angles[3];
  static bool Transform(int32_t, int32_t entity, EntityTransform* out) {
    if (entity != 100) return false;
    for (int i = 0; i < 3; ++i) out->angles[i] = angles[i];
    return true;
  }
};

TEST(MoverUpAxis, TheMostUprightRowPointingUp) {
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
  g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityTransform = &MoverRow::Transform;
  struct Case {
    float angles[3];
    int32_t mover;
    bool found;
    float up[3];
  } cases[] = {
      {{0, 0, 0}, 100, true, {0, 0, 1}},
      {{0, 0, 180}, 100, true, {0, 0, 1}},    // upside down: the up row negated
      {{90, 0, 0}, 100, true, {0, 0, 1}},     // on its nose: the forward row, negated
      {{0, 0, 0}, 2047, false, {0, 0, 1}},    // not on a mover
      {{0, 0, 0}, 30, false, {0, 0, 1}},      // an entity number below the movers
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) MoverRow::angles[i] = c.angles[i];
    auto ps = MakeRestingPlayer();
    ps->moverEnt = c.mover;
    float up[3];
    EXPECT_EQ(BG_GetMoverUpAxis(ps.get(), PMOVE_SIDE_SERVER, up), c.found);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(up[i], c.up[i], 1e-5f) << c.angles[0] << " " << c.angles[2];
  }
  // A roll of 30 degrees keeps the tilted up row.
  MoverRow::angles[0] = 0;
  MoverRow::angles[2] = 30;
  auto ps = MakeRestingPlayer();
  ps->moverEnt = 100;
  float up[3];
  ASSERT_TRUE(BG_GetMoverUpAxis(ps.get(), PMOVE_SIDE_SERVER, up));
  EXPECT_NEAR(up[2], std::cos(30.0f * MATH_DEG2RAD), 1e-5f);
  EXPECT_NEAR(std::fabs(up[1]), 0.5f, 1e-5f);
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
}

// A slope too steep to stand on (normal z 0.6) is ground for a player on a mover tilted with
// it: the mover's up axis is the slope's normal.
TEST_F(GroundClass, OnATiltedMoverASlopeAlongItsUpAxisIsGround) {
  MoveBrush& slope = world.AddSlope(0.6f);
  slope.entity = 100;
  g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityTransform = &MoverRow::Transform;
  const float tilt = -std::asin(0.8f) / MATH_DEG2RAD;  // up axis (-0.8, 0, 0.6)
  for (bool onMover : {true, false}) {
    SCOPED_TRACE(onMover ? "on the mover" : "not on a mover");
    MoverRow::angles[0] = tilt;
    MoverRow::angles[1] = 0;
    MoverRow::angles[2] = 0;
    auto ps = MakeRestingPlayer();
    ps->moverEnt = onMover ? 100 : 2047;
    // The box's centre 0.1 outside the slope along its normal (support distance 12 + 21).
    ps->position[2] = (33.0f + MoveWorld::kBackOff + 0.1f) / 0.6f - 35.0f;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    pm.box = {{0, 0, 35}, {15, 15, 35}};
    PlayerMoveLocals pml{};
    if (onMover) {  // the step's up axis: the third row of the mover's axis
      Axis3 axis;
      Math_AnglesToAxis(MoverRow::angles, axis);
      Math_Vec3Copy(axis[2], pml.moverUp);
      ASSERT_NEAR(pml.moverUp[0], -0.8f, 1e-5f);
    } else {
      Math_Vec3Set(pml.moverUp, 0, 0, 1);
    }
    BG_TraceGround(&pm, &pml);
    EXPECT_EQ(pml.onGround, onMover ? 1 : 0);
    EXPECT_EQ(pml.hitGroundPlane, 1);
    EXPECT_EQ(ps->groundEntity, onMover ? 100 : 2047);
  }
}

TEST_F(GroundClass, SpectatorsFlyAlongTheView) {
  world.AddFloor(0);
  auto ps = MakeRestingPlayer();
  ps->moveType = MOVE_SPECTATE;
  ps->position[2] = 100;
  ps->groundEntity = 2047;
  for (int i = 0; i < 10; ++i) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
    pm.command.aimAngles[0] = (65536 - 16384) & 0xFFFF;  // pitch -90: looking straight up
    BG_PlayerMove(&pm);
  }
  // The view pitch is held at 70 degrees up, and the flight follows it.
  EXPECT_GT(ps->position[2], 150.0f);
  EXPECT_NEAR((ps->position[2] - 100.0f) / ps->position[0], std::tan(70.0f * MATH_DEG2RAD), 0.05f);
  EXPECT_EQ(ps->eyeHeight, 0.0f);
}

}  // namespace
