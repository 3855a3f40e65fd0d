// The movement driver over analytic worlds: step splitting, walking, friction, air control,
// walls, stairs and slopes.
#include <gtest/gtest.h>

#include <cmath>

#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "move_world.h"

namespace {

class MoveDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ps = MakeRestingPlayer();
  }
  void TearDown() override { MoveWorld::Uninstall(); }

  // One command of msec after the player's command time.
  void Run(int32_t msec, int8_t forward, int8_t right, uint32_t buttons = 0, float yaw = 0.0f) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), msec, forward, right, buttons, yaw);
    pm.previousCommand.moveForward = lastForward;
    pm.previousCommand.moveRight = lastRight;
    pm.previousCommand.buttonBits = lastButtons;
    pm.proneUpperPitch = upperPitch;
    pm.proneLowerPitch = lowerPitch;
    BG_PlayerMove(&pm);
    upperPitch = pm.proneUpperPitch;
    lowerPitch = pm.proneLowerPitch;
    lastForward = forward;
    lastRight = right;
    lastButtons = buttons;
    box = pm.box;
    touches.assign(pm.touchList, pm.touchList + pm.touchCount);
  }
  void RunFor(int32_t steps, int8_t forward, int8_t right, uint32_t buttons = 0, float yaw = 0.0f) {
    for (int32_t i = 0; i < steps; ++i) Run(50, forward, right, buttons, yaw);
  }

  MoveWorld world;
  std::unique_ptr<PlayerState> ps;
  float upperPitch = 0, lowerPitch = 0;
  int8_t lastForward = 0, lastRight = 0;
  uint32_t lastButtons = 0;
  Bounds box{};
  std::vector<int32_t> touches;
};

TEST_F(MoveDriver, CommandTimeIsSplitIntoSteps) {
  world.AddFloor(0);
  struct Case {
    int32_t ahead;
    std::vector<float> steps;
  } cases[] = {
      {120, {0.066f, 0.054f}},
      {66, {0.066f}},
      {5000, {0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f, 0.066f,
              0.066f, 0.066f, 0.010f}},
  };
  for (const Case& c : cases) {
    ps = MakeRestingPlayer();
    ps->velocity[0] = 150.0f;  // every step slides
    world.feedbackSeconds.clear();
    int32_t target = ps->lastCommandTime + c.ahead;
    Run(c.ahead, 127, 0);
    EXPECT_EQ(ps->lastCommandTime, target) << c.ahead;
    ASSERT_EQ(world.feedbackSeconds.size(), c.steps.size()) << c.ahead;
    for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_FLOAT_EQ(world.feedbackSeconds[i], c.steps[i]) << i;
  }
}

TEST_F(MoveDriver, LateCommandIsDropped) {
  world.AddFloor(0);
  ps->velocity[0] = 100.0f;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), -10, 127, 0, 0);
  BG_PlayerMove(&pm);
  EXPECT_EQ(ps->lastCommandTime, 1000);
  EXPECT_EQ(ps->velocity[0], 100.0f);
  EXPECT_EQ(world.traceCount, 0);
}

TEST_F(MoveDriver, WalkingFrictionAndAirControl) {
  struct Case {
    const char* name;
    bool airborne;
    float startVelocity[3];
    int8_t forward, right;
    float yaw;
    float velocity[3];  // after one 50 ms step, rounded as the driver leaves it
    uint32_t moveFlags = 0;
    int32_t surfaceFlags = 0;  // of the floor
    int32_t moveType = MOVE_NORMAL;
    uint32_t buttons = 0;
    bool rounded = true;  // only the normal branch rounds
  } cases[] = {
      // accel 9 x 0.05 x 190 = 85.5
      {"run from rest", false, {0, 0, 0}, 127, 0, 0, {86, 0, 0}},
      {"run sideways at yaw 90", false, {0, 0, 0}, 127, 0, 90, {0, 86, 0}},
      {"strafe right", false, {0, 0, 0}, 0, 127, 0, {0, -85, 0}},  // -85.5 rounds up
      // full speed already: friction 190 x 5.5 x 0.05 = 52.25 taken, accel gives it back up to 190
      {"keep full speed", false, {190, 0, 0}, 127, 0, 0, {190, 0, 0}},
      {"diagonal is not faster", false, {134.35f, -134.35f, 0}, 127, 127, 0, {134, -134, 0}},
      {"diagonal input at yaw 45 runs along x", false, {0, 0, 0}, 127, 127, 45, {86, 0, 0}},
      // friction below the stop speed: 100 x 5.5 x 0.05 = 27.5 off 50
      {"stop speed floor", false, {50, 0, 0}, 0, 0, 0, {23, 0, 0}},
      {"slow dies at once", false, {0.5f, 0, 0.2f}, 0, 0, 0, {0, 0, 0}},
      {"fast slows by its own speed", false, {300, 0, 0}, 0, 0, 0, {218, 0, 0}},
      // air: accel 1 x 0.05 x 190 = 9.5; gravity 800 x 0.05
      {"air control", true, {0, 0, 0}, 127, 0, 0, {10, 0, -40}},
      {"air keeps speed", true, {300, 0, 0}, 0, 0, 0, {300, 0, -40}},
      // slick ground or knockback: acceleration 1 (9.5) and no ground friction
      {"slick ground from rest", false, {0, 0, 0}, 127, 0, 0, {10, 0, 0}, 0, SURF_SLICK},
      {"slick ground keeps speed", false, {190, 0, 0}, 0, 0, 0, {190, 0, 0}, 0, SURF_SLICK},
      {"knockback from rest", false, {0, 0, 0}, 127, 0, 0, {10, 0, 0}, MOVEF_KNOCKBACK},
      {"knockback keeps speed", false, {190, 0, 0}, 0, 0, 0, {190, 0, 0}, MOVEF_KNOCKBACK},
      // hard landing: acceleration 9 x 0.25 (21.375); friction control 300 x 0.3 = 90 (24.75 off)
      {"hard landing from rest", false, {0, 0, 0}, 127, 0, 0, {21, 0, 0}, MOVEF_HARD_LANDING},
      {"hard landing friction", false, {300, 0, 0}, 0, 0, 0, {275, 0, 0}, MOVEF_HARD_LANDING},
      // spectators: speed x 5 x 0.05 off the full speed, no rounding
      {"spectator friction", true, {300, 0, 40}, 0, 0, 0, {225, 0, 30}, 0, 0, MOVE_SPECTATE, 0, false},
      // ghost: scale 190 x 3 a full stick; x 15 with sprint or melee (8550: 3847.5 added), x 0.1
      // with crouch or prone (57: the stop speed gives 45)
      {"ghost", false, {0, 0, 0}, 127, 0, 0, {256.5f, 0, 0}, 0, 0, MOVE_GHOST, 0, false},
      {"ghost with sprint", false, {0, 0, 0}, 127, 0, 0, {3847.5f, 0, 0}, 0, 0, MOVE_GHOST, BUTTON_SPRINT, false},
      {"ghost with melee", false, {0, 0, 0}, 127, 0, 0, {3847.5f, 0, 0}, 0, 0, MOVE_GHOST, BUTTON_MELEE, false},
      {"ghost with crouch", false, {0, 0, 0}, 127, 0, 0, {45, 0, 0}, 0, 0, MOVE_GHOST, BUTTON_CROUCH, false},
      // fast ghost: x 6, halved by 0x8000, quartered by 0x4000
      {"fast ghost", false, {0, 0, 0}, 127, 0, 0, {513, 0, 0}, 0, 0, MOVE_GHOST_FAST, 0, false},
      // sprinting: the right input 127 becomes 84; wish 190 x 1.4 = 266 along (127, -84), 119.7 added
      {"sprint strafes at two thirds", false, {0, 0, 0}, 127, 127, 0, {100, -66, 0}, MOVEF_SPRINT, 0, MOVE_NORMAL,
       BUTTON_SPRINT},
      {"fast ghost at half", false, {0, 0, 0}, 127, 0, 0, {256.5f, 0, 0}, 0, 0, MOVE_GHOST_FAST, BUTTON_HALF_SPEED,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.brushes.clear();
    world.AddFloor(0).surfaceFlags = c.surfaceFlags;
    ps = MakeRestingPlayer();
    ps->moveFlags = c.moveFlags;
    ps->moveType = c.moveType;
    if (c.airborne) {
      ps->position[2] = 500.0f;
      ps->groundEntity = 2047;
    }
    for (int i = 0; i < 3; ++i) ps->velocity[i] = c.startVelocity[i];
    Run(50, c.forward, c.right, c.buttons, c.yaw);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ps->velocity[i], c.velocity[i], 0.01f) << i;
    if (c.rounded) {
      for (float v : ps->velocity) EXPECT_EQ(v, std::floor(v)) << "velocity is whole after a normal step";
    }
    EXPECT_EQ(ps->groundEntity, c.airborne ? 2047 : 2046);
  }
}

TEST_F(MoveDriver, DeadWalkingPlayerLosesSpeedPerStep) {
  world.AddFloor(0);
  // 20 units/s per step, whatever the step length; the ladder check lifts a dead body off the
  // ground for the move, so no ground friction is added.
  for (int32_t msec : {10, 50}) {
    ps = MakeRestingPlayer();
    ps->moveType = MOVE_DEAD;
    ps->velocity[0] = 400.0f;
    Run(msec, 0, 0);
    EXPECT_EQ(ps->velocity[0], 380.0f) << msec;
    EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_DEAD);
  }
}

TEST_F(MoveDriver, WallsStopAndSlide) {
  world.AddFloor(0);
  world.AddBox(40, -512, 0, 80, 512, 200);  // a wall facing -x
  // Running diagonally into the wall keeps only the speed along it.
  ps->velocity[0] = 134;
  ps->velocity[1] = 134;
  RunFor(10, 127, 0, 0, 45);
  EXPECT_NEAR(ps->position[0], 40 - 15 - MoveWorld::kBackOff, 0.01f);
  EXPECT_EQ(ps->velocity[0], 0.0f);
  EXPECT_GT(ps->velocity[1], 100.0f);
  EXPECT_GT(ps->position[1], 60.0f);
  // Straight into it: stopped dead.
  ps = MakeRestingPlayer();
  RunFor(10, 127, 0, 0, 0);
  EXPECT_NEAR(ps->position[0], 25 - MoveWorld::kBackOff, 0.01f);
  EXPECT_EQ(ps->velocity[0], 0.0f);
  EXPECT_EQ(ps->velocity[1], 0.0f);
}

TEST_F(MoveDriver, AcuteCornerStopsThePlayer) {
  world.AddFloor(0);
  // Two walls meeting ahead at a right angle; the player runs into the corner.
  world.AddBox(40, -512, 0, 80, 512, 200);
  world.AddBox(-512, 40, 0, 512, 80, 200);
  RunFor(20, 127, 0, 0, 45);
  EXPECT_NEAR(ps->position[0], 25 - MoveWorld::kBackOff, 0.1f);
  EXPECT_NEAR(ps->position[1], 25 - MoveWorld::kBackOff, 0.1f);
  // A plane met again within a move pushes out by its normal: at most 1 unit/s back.
  EXPECT_LE(std::fabs(ps->velocity[0]), 1.0f);
  EXPECT_LE(std::fabs(ps->velocity[1]), 1.0f);
}

TEST_F(MoveDriver, StairsClimbOrBlock) {
  struct Case {
    float height;
    bool climbs;
  } cases[] = {{8, true}, {16, true}, {18, true}, {19, false}, {30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    world.brushes.clear();
    world.AddFloor(0);
    world.AddBox(40, -512, 0, 400, 512, c.height);
    ps = MakeRestingPlayer();
    RunFor(10, 127, 0);
    if (c.climbs) {
      EXPECT_GT(ps->position[0], 40.0f);
      EXPECT_NEAR(ps->position[2], c.height + MoveWorld::kBackOff, 0.2f);
      EXPECT_EQ(ps->groundEntity, 2046);
    } else {
      EXPECT_NEAR(ps->position[0], 25 - MoveWorld::kBackOff, 0.01f);
      EXPECT_NEAR(ps->position[2], MoveWorld::kBackOff, 0.01f);
    }
  }
}

TEST_F(MoveDriver, ProneClimbsLowerSteps) {
  struct Case {
    float height;
    bool climbs;
  } cases[] = {{8, true}, {12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    world.brushes.clear();
    world.AddFloor(0);
    world.AddBox(20, -512, 0, 400, 512, c.height);
    ps = MakeRestingPlayer();
    ps->moveFlags |= MOVEF_PRONE;
    ps->entityFlags |= PS_EFLAG_PRONE;
    ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
    ps->eyeHeight = VIEW_HEIGHT_PRONE;
    RunFor(20, 127, 0, BUTTON_PRONE);
    EXPECT_EQ(ps->eyeHeightGoal, VIEW_HEIGHT_PRONE);
    if (c.climbs) EXPECT_NEAR(ps->position[2], c.height + MoveWorld::kBackOff, 0.2f);
    else EXPECT_NEAR(ps->position[0], 5 - MoveWorld::kBackOff, 0.01f);
  }
}

TEST_F(MoveDriver, AnotherPlayersHeadIsNoStep) {
  world.AddFloor(0);
  MoveBrush& head = world.AddBox(40, -16, 0, 72, 16, 16, 0x2000000);
  head.entity = 5;
  RunFor(10, 127, 0);
  EXPECT_NEAR(ps->position[0], 25 - MoveWorld::kBackOff, 0.01f);
  EXPECT_NEAR(ps->position[2], MoveWorld::kBackOff, 0.01f);
  ASSERT_FALSE(touches.empty());
  EXPECT_EQ(touches[0], 5);
}

TEST_F(MoveDriver, StepSlowsThePlayer) {
  world.AddFloor(0);
  world.AddBox(30, -512, 0, 400, 512, 16);
  ps->velocity[0] = 190;
  // The step that climbs keeps 0.8 x (1 - climbed / 18) + 0.2 of the speed.
  float before = 0;
  for (int i = 0; i < 10 && ps->position[2] < 1.0f; ++i) {
    before = ps->position[2];
    Run(50, 127, 0);
  }
  ASSERT_GT(ps->position[2], 15.0f);
  float climbed = ps->position[2] - before;
  float scale = (1.0f - climbed / 18.0f) * 0.8f + 0.2f;
  EXPECT_LT(ps->velocity[0], 190.0f * scale + 1.0f);
  EXPECT_NEAR(scale, 0.289f, 0.01f);
}

TEST_F(MoveDriver, WalkingDownStairsStaysOnTheGround) {
  // Steps of 8 going down along +x.
  for (int32_t i = 0; i < 8; ++i) world.AddBox(-512 + 32 * i, -512, -600, -480 + 32 * i, 512, -8.0f * i);
  world.AddBox(-256, -512, -600, 1024, 512, -64);
  ps->position[0] = -500;
  bool alwaysGrounded = true;
  for (int i = 0; i < 20; ++i) {
    Run(50, 127, 0);
    alwaysGrounded &= ps->groundEntity == 2046;
  }
  EXPECT_TRUE(alwaysGrounded);
  EXPECT_LT(ps->position[2], -20.0f);
}

TEST_F(MoveDriver, WalkableSlopeLimit) {
  struct Case {
    float normalZ;
    int32_t ground;
  } cases[] = {{0.69f, 2047}, {0.71f, 2046}, {1.0f, 2046}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalZ);
    world.brushes.clear();
    world.AddSlope(c.normalZ);
    ps = MakeRestingPlayer();
    // Rest the box's lowest corner on the slope at the origin's height.
    float nx = std::sqrt(1.0f - c.normalZ * c.normalZ);
    ps->position[2] = (15.0f * nx + MoveWorld::kBackOff) / c.normalZ;
    Run(50, 0, 0);
    EXPECT_EQ(ps->groundEntity, c.ground);
  }
}

TEST_F(MoveDriver, LedgeGivesNearGroundUnlessFarBelow) {
  // Walking off a ledge: the player leaves the ground.
  world.AddBox(-512, -512, -600, 30, 512, 0);
  world.AddBox(-512, -512, -600, 2048, 512, -300);
  ps->velocity[0] = 190;
  RunFor(8, 127, 0);
  EXPECT_GT(ps->position[0], 45.0f);
  EXPECT_EQ(ps->groundEntity, 2047);
  EXPECT_LT(ps->velocity[2], 0.0f);
}

TEST_F(MoveDriver, BodiesAreTouchedAndWalkedOutOf) {
  world.AddFloor(0);
  // Another player's body around the start position.
  MoveBrush& body = world.AddBox(-10, -10, 0, 10, 10, 70, 0x2000000);
  body.entity = 3;
  Run(50, 127, 0);
  ASSERT_FALSE(touches.empty());
  EXPECT_EQ(touches[0], 3);
  EXPECT_GT(ps->position[0], 0.0f) << "a body the player starts in does not hold him";
}

// While a knockback's timer runs, the slide hands back the velocity it started with: a push
// at 45 degrees into a wall keeps its push into the wall after sliding along it. The ground
// then takes gravity's 40 (knockback walks like slick ground); no friction.
TEST_F(MoveDriver, AKnockbackKeepsItsVelocityAlongAWallWhileItsTimerRuns) {
  for (int32_t timer : {500, 0}) {
    SCOPED_TRACE(timer);
    world.brushes.clear();
    world.AddFloor(0);
    world.AddBox(20, -512, -64, 64, 512, 512);  // a wall 5 units ahead of the box
    ps = MakeRestingPlayer();
    ps->moveFlags = MOVEF_KNOCKBACK;
    ps->moveTimer = timer;
    ps->velocity[0] = 200.0f;
    ps->velocity[1] = 200.0f;
    Run(50, 0, 0);
    EXPECT_NEAR(ps->position[0], 5.0f - MoveWorld::kBackOff, 0.01f) << "stopped by the wall";
    EXPECT_GT(ps->position[1], 9.0f) << "slid along it";
    if (timer != 0) {
      EXPECT_EQ(ps->velocity[0], 200.0f);
    } else {
      EXPECT_EQ(ps->velocity[0], 0.0f);
    }
    EXPECT_EQ(ps->velocity[1], 200.0f);
  }
}

TEST_F(MoveDriver, FrozenAndHeldCommandsDropMovement) {
  world.AddFloor(0);
  struct Case {
    uint32_t moveFlags;
    uint32_t buttons;
  } cases[] = {{MOVEF_FROZEN, 0}, {MOVEF_SPAWN_HOLD, 0}, {0, BUTTON_HOLD}, {MOVEF_NO_STEER, 0}, {0, BUTTON_NO_MOVE_INPUT}};
  for (const Case& c : cases) {
    ps = MakeRestingPlayer();
    ps->moveFlags = c.moveFlags;
    Run(50, 127, 127, c.buttons);
    EXPECT_EQ(ps->velocity[0], 0.0f) << c.moveFlags << " " << c.buttons;
    EXPECT_EQ(ps->velocity[1], 0.0f) << c.moveFlags << " " << c.buttons;
  }
}

TEST_F(MoveDriver, StepFlagsFromTheCommand) {
  world.AddFloor(0);
  struct Case {
    const char* name;
    int32_t moveType;
    uint32_t moveFlags, entityFlags;
    uint32_t buttons;
    int8_t forward, right;
    uint32_t flagMask, flags;        // of moveFlags
    uint32_t entityMask, entities;   // of entityFlags
  } cases[] = {
      {"backward input backpedals", MOVE_NORMAL, 0, 0, 0, -127, 0, MOVEF_BACKPEDAL, MOVEF_BACKPEDAL, 0, 0},
      {"sideways input ends it", MOVE_NORMAL, MOVEF_BACKPEDAL, 0, 0, 0, 127, MOVEF_BACKPEDAL, 0, 0, 0},
      {"no input keeps it", MOVE_NORMAL, MOVEF_BACKPEDAL, 0, 0, 0, 0, MOVEF_BACKPEDAL, MOVEF_BACKPEDAL, 0, 0},
      {"spawn hold stays while fire is held", MOVE_NORMAL, MOVEF_SPAWN_HOLD, 0, BUTTON_FIRE, 0, 0, MOVEF_SPAWN_HOLD,
       MOVEF_SPAWN_HOLD, 0, 0},
      {"spawn hold ends when released", MOVE_NORMAL, MOVEF_SPAWN_HOLD, 0, 0, 0, 0, MOVEF_SPAWN_HOLD, 0, 0, 0},
      {"the hold button is mirrored", MOVE_NORMAL, 0, 0, BUTTON_HOLD, 0, 0, 0, 0, PS_EFLAG_HOLD, PS_EFLAG_HOLD},
      {"and cleared again", MOVE_NORMAL, 0, PS_EFLAG_HOLD | PS_EFLAG_FIRING, 0, 0, 0, 0, 0,
       PS_EFLAG_HOLD | PS_EFLAG_FIRING, 0},
      {"a ladder is left outside the normal moves", MOVE_GHOST, MOVEF_LADDER, 0, 0, 0, 0,
       MOVEF_LADDER | MOVEF_OFF_LADDER, MOVEF_OFF_LADDER, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps = MakeRestingPlayer();
    ps->moveType = c.moveType;
    ps->moveFlags = c.moveFlags;
    ps->entityFlags = c.entityFlags;
    Run(50, c.forward, c.right, c.buttons);
    EXPECT_EQ(ps->moveFlags & c.flagMask, c.flags);
    EXPECT_EQ(ps->entityFlags & c.entityMask, c.entities);
  }
}

TEST_F(MoveDriver, LinkedPlayersStopUnlessTheyKeepVelocity) {
  world.AddFloor(0);
  for (uint32_t keep : {0u, static_cast<uint32_t>(PS_EFLAG_KEEP_VELOCITY)}) {
    ps = MakeRestingPlayer();
    ps->moveType = MOVE_LINKED;
    ps->entityFlags = keep;
    ps->velocity[0] = 120;
    Run(50, 127, 0);
    EXPECT_EQ(ps->velocity[0], keep ? 120.0f : 0.0f);
    EXPECT_EQ(ps->position[0], 0.0f) << "linked players do not move themselves";
    EXPECT_EQ(ps->groundEntity, 2047);
  }
}

TEST_F(MoveDriver, FrozenMoveTypeKeepsViewAndPosition) {
  world.AddFloor(0);
  ps->moveType = MOVE_FROZEN;
  ps->viewAngles[1] = 30.0f;
  Run(50, 127, 0, 0, 90);
  EXPECT_EQ(ps->viewAngles[1], 30.0f);
  EXPECT_EQ(ps->position[0], 0.0f);
  EXPECT_EQ(ps->lastCommandTime, 1050);
}

TEST_F(MoveDriver, GhostsFlyWithoutCollision) {
  world.AddFloor(0);
  world.AddBox(20, -512, -512, 40, 512, 512);
  ps->moveType = MOVE_GHOST_FAST;
  // No input stops a fast ghost at once.
  ps->velocity[0] = 500;
  Run(50, 0, 0);
  EXPECT_EQ(ps->velocity[0], 0.0f);
  // Input flies straight through the wall.
  RunFor(20, 127, 0);
  EXPECT_GT(ps->position[0], 40.0f);
}

// On a turret whose user runs the weapon step (0x2000, a remote use) the press toggles the
// goggles once, as on any other turret: on, then off at the next press, one event each.
TEST_F(MoveDriver, ANightVisionPressTogglesOnceOnEveryKindOfTurret) {
  world.AddFloor(0);
  for (uint32_t kind : {0x800u, 0x1000u, 0x2000u}) {
    SCOPED_TRACE(kind);
    ps = MakeRestingPlayer();
    ps->entityFlags = kind;
    lastButtons = 0;
    const int32_t first = ps->events.sequence;
    Run(50, 0, 0, BUTTON_NIGHT_VISION);
    EXPECT_EQ(ps->weaponModeBits & 0x40, 0x40u);
    ASSERT_EQ(ps->events.sequence, first + 1);
    EXPECT_EQ(ps->events.events[first & 3].event, EV_NIGHTVISION_WEAR);
    Run(50, 0, 0, 0);
    Run(50, 0, 0, BUTTON_NIGHT_VISION);
    EXPECT_EQ(ps->weaponModeBits & 0x40, 0u);
    ASSERT_EQ(ps->events.sequence, first + 2);
    EXPECT_EQ(ps->events.events[(first + 1) & 3].event, EV_NIGHTVISION_REMOVE);
  }
}

TEST_F(MoveDriver, NightVisionToggleOnTurret) {
  world.AddFloor(0);
  ps->entityFlags = 0x800;
  ps->velocity[0] = 50;
  Run(50, 0, 0, BUTTON_NIGHT_VISION);
  EXPECT_EQ(ps->weaponModeBits & 0x40, 0x40u);
  EXPECT_EQ(ps->events.events[0].event, EV_NIGHTVISION_WEAR);
  EXPECT_EQ(ps->velocity[0], 0.0f);
}

}  // namespace

