// Jumps, landings with fall damage, and ladders, driven through the movement step.
#include <cmath>
#include <cstring>

#include "move_rules_fixture.h"

namespace {

using JumpAndLanding = MoveRulesTest;

// A landing resolved from a fall of the given height onto a surface, as the ground trace does.
struct LandingResult {
  int32_t timer;
  uint32_t flags;
  float speedFactor;
  int32_t event = -1;
  int32_t parameter = 0;
};

LandingResult Land(float height, int32_t surfaceFlags, int32_t moveType = MOVE_NORMAL) {
  auto ps = MakeRestingPlayer();
  ps->moveType = moveType;
  ps->velocity[0] = 100.0f;
  PlayerMoveContext pm{};
  pm.player = ps.get();
  PlayerMoveLocals pml{};
  pml.startOrigin[2] = height;  // dropped from rest at this height
  pml.groundHit.surfaceFlags = surfaceFlags;
  ps->position[2] = 0.0f;
  const int32_t before = ps->events.sequence;
  BG_ResolveLanding(&pm, &pml);
  LandingResult r{ps->moveTimer, ps->moveFlags, ps->velocity[0] / 100.0f};
  if (ps->events.sequence != before) {
    r.event = ps->events.events[before & 3].event;
    r.parameter = ps->events.events[before & 3].parameter;
  }
  return r;
}

TEST(FallDamage, ByHeightAndSurface) {
  const int32_t rock = MaterialSurface(4);
  struct Case {
    float height;
    int32_t surface;
    int32_t event;
    int32_t damage;  // low 7 bits of a pain event's parameter; a landing's intensity, low 5 bits
    int32_t timer;
    float factor;
  } cases[] = {
      {3.0f, rock, -1, 0, 0, 1.0f},                          // too low for any sound
      {6.0f, rock, EV_FOOTSTEP_WALK, 0, 0, 1.0f},
      {10.0f, rock, EV_FOOTSTEP_RUN, 0, 0, 1.0f},
      {10.0f, 0x2000, -1, 0, 0, 1.0f},                        // no material: silent
      // exactly the threshold: no damage; intensity int((128 - 12) / 26 x 4 + 4) = 21
      {128.0f, rock, EV_LANDING_FIRST0 + 4, 21, 0, 0.67f},
      {20.0f, rock, EV_LANDING_FIRST0 + 4, 5, 0, 0.67f},  // int(8 / 26 x 4 + 4)
      // 214.0 itself comes out a hair lower through the impact speed's square.
      {214.01f, rock, EV_LANDING_PAIN_FIRST0 + 4, 50, 2000, 0.2f},
      {150.0f, rock, EV_LANDING_PAIN_FIRST0 + 4, 12, 920, 0.5f - 420.0f / 1000.0f * 0.3f},
      {300.0f, rock, EV_LANDING_PAIN_FIRST0 + 4, 100, 0, 0.67f},  // full damage: only slowed
      {300.0f, rock | 0x1000, EV_LANDING_PAIN_FIRST0 + 4, 10, 850, 0.5f - 350.0f / 1000.0f * 0.3f},
      {300.0f, rock | 0x1, EV_LANDING_FIRST0 + 4, 24, 0, 0.67f},  // no fall damage surface; intensity at most 24
      {214.01f, rock | 0x2, EV_LANDING_PAIN_FIRST0 + 4, 50, 0, 0.67f},  // slick
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " surface " << c.surface);
    LandingResult r = Land(c.height, c.surface);
    EXPECT_EQ(r.event, c.event);
    if (c.event >= EV_LANDING_PAIN_FIRST0 && c.event <= EV_LANDING_PAIN_FIRST30) {
      EXPECT_EQ(r.parameter & 0x7F, c.damage);
      EXPECT_EQ((r.parameter >> 7) & 1, (c.surface & 0x1000) ? 1 : 0);
    }
    if (c.event >= EV_LANDING_FIRST0 && c.event <= EV_LANDING_FIRST30) {
      EXPECT_EQ(r.parameter & 0x1F, c.damage);
    }
    EXPECT_EQ(r.timer, c.timer);
    EXPECT_EQ((r.flags & MOVEF_HARD_LANDING) != 0, c.timer != 0);
    EXPECT_NEAR(r.speedFactor, c.factor, 1e-4f);
  }
}

TEST(FallDamage, DeadPlayersTakeNone) {
  LandingResult r = Land(400.0f, MaterialSurface(4), MOVE_DEAD);
  EXPECT_EQ(r.event, EV_LANDING_FIRST0 + 4);
  EXPECT_EQ(r.timer, 0);
}

// A jump step measures from where the slide-and-step starts, which a mover push or an all-solid
// correction may have moved away from the move step's start: here the move started 15 units
// higher, which would leave only 4 units of step and keep the player off a 10-unit ledge.
TEST_F(JumpAndLanding, AJumpStepRisesFromTheSlideAndStepsOwnStart) {
  world.AddFloor(0);
  world.AddBox(16, -200, 0, 400, 200, 30);  // the ledge, 10 above the feet
  ps->position[2] = 20.0f;
  ps->velocity[0] = 200.0f;
  ps->groundEntity = ENTITYNUM_NONE;
  ps->moveFlags |= MOVEF_JUMPED;
  ps->jumpStartHeight = 0.0f;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
  pm.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  PlayerMoveLocals pml{};
  pml.stepMsec = 50;
  pml.stepSeconds = 0.05f;
  pml.startOrigin[2] = 35.0f;  // the move step's start, before the push
  BG_SlideAndStep(&pm, &pml, false, false);
  EXPECT_GT(ps->position[0], 5.0f) << "onto the ledge";
  EXPECT_NEAR(ps->position[2], 30.0f, 0.2f);
}

// The fall height is the impact speed squared over twice the gravity, as the predicting side
// computes it: these falls land on the other side of a damage step when the height is taken
// straight from the squared speed before its root.
TEST(FallDamage, TheFallHeightComesFromTheImpactSpeed) {
  struct {
    float vz, dz;
    int32_t damage;
  } cases[] = {{-132.0f, 235.79f, 69}, {-128.0f, 203.76f, 49}, {-608.0f, -27.36f, 44}, {-515.1f, 55.05f, 53}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vz << " " << c.dz);
    auto ps = MakeRestingPlayer();
    PlayerMoveContext pm{};
    pm.player = ps.get();
    PlayerMoveLocals pml{};
    pml.startOrigin[2] = c.dz;
    pml.startVelocity[2] = c.vz;
    pml.groundHit.surfaceFlags = MaterialSurface(4);
    ps->position[2] = 0.0f;
    const int32_t before = ps->events.sequence;
    BG_ResolveLanding(&pm, &pml);
    ASSERT_NE(ps->events.sequence, before);
    EXPECT_EQ(ps->events.events[before & 3].event, EV_LANDING_PAIN_FIRST0 + 4);
    EXPECT_EQ(ps->events.events[before & 3].parameter & 0x7F, c.damage);
  }
}

TEST_F(JumpAndLanding, FallFromALedgeHurtsOnLanding) {
  world.AddFloor(0).surfaceFlags = MaterialSurface(2);
  ps->position[2] = 250.0f;
  ps->groundEntity = ENTITYNUM_NONE;
  for (int32_t i = 0; i < 40 && ps->groundEntity == ENTITYNUM_NONE; ++i) Run(50, 0, 0);
  ASSERT_NE(ps->groundEntity, ENTITYNUM_NONE);
  const RaisedEvent* pain = Find(EV_LANDING_PAIN_FIRST0 + 2);
  ASSERT_NE(pain, nullptr);
  // About (250 - 128) / 172 of full damage, within the step integration's error.
  EXPECT_NEAR(pain->parameter & 0x7F, 71, 4);
  EXPECT_TRUE(ps->moveFlags & MOVEF_HARD_LANDING);
}

TEST_F(JumpAndLanding, JumpRisesToTheJumpHeightAndNeedsARelease) {
  world.AddFloor(0).surfaceFlags = MaterialSurface(3);
  ps->jumpStartTime = -10000;
  Run(50, 0, 0);  // settle on the floor
  Run(50, 0, 0, BUTTON_JUMP);
  ASSERT_TRUE(ps->moveFlags & MOVEF_JUMPED);
  ASSERT_NE(Find(EV_JUMP), nullptr);
  EXPECT_EQ(Find(EV_JUMP)->parameter & 0x1F, 3);
  float top = 0.0f;
  for (int32_t i = 0; i < 30; ++i) {
    Run(50, 0, 0, BUTTON_JUMP);  // held all along: no second jump
    top = std::max(top, ps->position[2]);
  }
  EXPECT_EQ(Count(EV_JUMP), 1);
  EXPECT_GT(top, 30.0f);
  EXPECT_LE(top, 39.0f + 0.2f);
  EXPECT_NE(ps->groundEntity, ENTITYNUM_NONE);
  Run(50, 0, 0);
  Run(50, 0, 0, BUTTON_JUMP);
  EXPECT_EQ(Count(EV_JUMP), 2);
}

TEST_F(JumpAndLanding, JumpStartConditions) {
  world.AddFloor(0);
  struct Case {
    const char* what;
    int32_t sinceLastJump;
    uint32_t moveFlags;
    int32_t eyeHeightGoal;
    uint32_t stanceButton;
    bool jumps;
  } cases[] = {
      {"499 ms after the last jump", 499, 0, 55, 0, false},
      {"500 ms after the last jump", 500, 0, 55, 0, true},
      {"crouched", 5000, MOVEF_CROUCH, 40, BUTTON_CROUCH, false},
      {"prone", 5000, MOVEF_PRONE, 11, BUTTON_PRONE, false},
      {"jumping not allowed", 5000, MOVEF_NO_JUMP, 55, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps = MakeRestingPlayer();
    ps->moveFlags = c.moveFlags;
    ps->eyeHeightGoal = c.eyeHeightGoal;
    ps->eyeHeight = static_cast<float>(c.eyeHeightGoal);
    ps->jumpStartTime = ps->lastCommandTime + 50 - c.sinceLastJump;
    last = UserCmd{};
    last.buttonBits = c.stanceButton;
    Run(50, 0, 0, BUTTON_JUMP | c.stanceButton);
    EXPECT_EQ(ps->velocity[2] > 100.0f, c.jumps);
  }
}

TEST_F(JumpAndLanding, JumpDuringLandingSlowdownRisesLess) {
  world.AddFloor(0);
  PlayerMoveContext pm{};
  pm.player = ps.get();
  PlayerMoveLocals pml{};
  ps->moveFlags |= MOVEF_JUMPED;
  ps->moveTimer = 1000;
  BG_StartJump(&pm, &pml, 39.0f);
  EXPECT_NEAR(ps->velocity[2], std::sqrt(2.0f * 800.0f * 39.0f / (1.0f + 1000.0f * 1.5f / 1700.0f)), 1e-3f);
  EXPECT_EQ(ps->moveTimer, 0);
  EXPECT_FLOAT_EQ(ps->spreadScale, 64.0f);
}

TEST(JumpLanding, SlowdownAfterALanding) {
  struct Case {
    int32_t timer;
    float landedAbove;  // height above the jump start
    int32_t newTimer;
    float factor;
    bool stillJumped;
  } cases[] = {
      {0, 5.0f, 1800, 0.65f, true}, {0, 30.0f, 1200, 0.5f, true}, {900, 5.0f, 900, 1.0f, true},
      {1900, 5.0f, 1900, 0.65f, false},
  };
  for (const Case& c : cases) {
    auto ps = MakeRestingPlayer();
    ps->moveFlags |= MOVEF_JUMPED;
    ps->moveTimer = c.timer;
    ps->jumpStartHeight = 10.0f;
    ps->position[2] = 10.0f + c.landedAbove;
    ps->velocity[0] = 100.0f;
    PlayerMoveContext pm{};
    pm.player = ps.get();
    BG_ApplyJumpLanding(&pm, nullptr);
    EXPECT_EQ(ps->moveTimer, c.newTimer);
    EXPECT_FLOAT_EQ(ps->velocity[0], 100.0f * c.factor);
    EXPECT_EQ((ps->moveFlags & MOVEF_JUMPED) != 0, c.stillJumped);
  }
}

// A ladder wall facing -x at x = 24 with a floor.
class Ladders : public MoveRulesTest {
 protected:
  void SetUp() override {
    MoveRulesTest::SetUp();
    world.AddFloor(0);
    world.AddBox(24, -64, 0, 40, 64, 512).surfaceFlags = 0x8;
    ps->jumpStartTime = -10000;
    ps->position[0] = 0.0f;
  }
};

TEST_F(Ladders, WalkingIntoALadderGrabsItAndClimbs) {
  RunFor(10, 127, 0);
  ASSERT_TRUE(ps->moveFlags & MOVEF_LADDER);
  EXPECT_FLOAT_EQ(ps->ladderFacing[0], -1.0f);
  const float z0 = ps->position[2];
  RunFor(20, 127, 0);
  EXPECT_GT(ps->position[2], z0 + 50.0f);
  // Forward 127 at run speed 190 aims for 95 units/s upward.
  EXPECT_NEAR(ps->velocity[2], 95.0f, 3.0f);
  EXPECT_TRUE(ps->moveFlags & MOVEF_LADDER);
}

// One 50 ms step on the ladder (facing -x, so the right direction is -y). Without forward input
// the climb loses 800 x 0.05 = 40; without right input the side speed t = -40 is taken off and
// t - t x 0.05 x 16 = -8 put back; then the climb is steeper than the rest, so 50 toward the
// ladder is added, which the wall takes. The right input alone asks for 190 / 127 x 0.2 x 127
// = 38 to the side: 9 x 0.05 x 38 = 17.1 of it.
TEST_F(Ladders, OnTheLadderTheClimbAndTheSideSpeedDieDownWithoutInput) {
  struct Case {
    const char* name;
    int8_t forward, right;
    float start[3], end[3];
  } cases[] = {
      {"no input", 0, 0, {0, 40, 100}, {0, 8, 60}},
      {"no input, climbing down", 0, 0, {0, 0, -30}, {0, 0, 0}},
      {"right input", 0, 127, {0, 0, 0}, {0, -17, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    RunFor(30, 127, 0);
    ASSERT_TRUE(ps->moveFlags & MOVEF_LADDER);
    ASSERT_EQ(ps->groundEntity, ENTITYNUM_NONE);
    for (int i = 0; i < 3; ++i) ps->velocity[i] = c.start[i];
    Run(50, c.forward, c.right);
    ASSERT_TRUE(ps->moveFlags & MOVEF_LADDER);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ps->velocity[i], c.end[i], 0.01f) << i;
  }
}

TEST_F(Ladders, StandingStillBesideALadderDoesNotGrab) {
  ps->position[0] = 24.0f - 15.0f - 0.5f;
  RunFor(5, 0, 0);
  EXPECT_FALSE(ps->moveFlags & MOVEF_LADDER);
  RunFor(2, 127, 0);
  EXPECT_TRUE(ps->moveFlags & MOVEF_LADDER);
}

TEST_F(Ladders, JumpingOffPushesAwayAndBlocksRegrabbing) {
  RunFor(30, 127, 0);
  ASSERT_TRUE(ps->moveFlags & MOVEF_LADDER);
  ASSERT_EQ(ps->groundEntity, ENTITYNUM_NONE);
  // Facing the ladder the push is mirrored on its plane: away from the wall.
  Run(50, 0, 0, BUTTON_JUMP);
  EXPECT_FALSE(ps->moveFlags & MOVEF_LADDER);
  EXPECT_LT(ps->velocity[0], -100.0f);
  RunFor(3, 127, 0);
  EXPECT_FALSE(ps->moveFlags & MOVEF_LADDER) << "a jump off the ladder blocks a grab for 300 ms";
}

TEST_F(Ladders, AJumpBesideALadderGrabsItOnly300msAfterTheJump) {
  ps->position[0] = 24.0f - 15.0f - 10.0f;  // 10 units off the ladder
  Run(50, 0, 0, BUTTON_JUMP);
  ASSERT_GT(ps->velocity[2], 100.0f);
  const int32_t jumped = ps->jumpStartTime;
  int32_t grabbedAfter = -1;
  for (int32_t i = 0; i < 10 && grabbedAfter < 0; ++i) {
    Run(50, 0, 0);
    if (ps->moveFlags & MOVEF_LADDER) grabbedAfter = ps->lastCommandTime - jumped;
  }
  EXPECT_EQ(grabbedAfter, 300);
}

TEST_F(Ladders, ProneNeverGrabs) {
  ps->position[0] = 24.0f - 15.0f - 0.5f;
  ps->moveFlags |= MOVEF_PRONE;
  ps->eyeHeightGoal = 11;
  ps->eyeHeight = 11.0f;
  RunFor(4, 127, 0, BUTTON_PRONE);
  EXPECT_FALSE(ps->moveFlags & MOVEF_LADDER);
}

TEST_F(Ladders, FallingPastALadderGrabsIt) {
  ps->position[0] = 24.0f - 15.0f - 20.0f;
  ps->position[2] = 200.0f;
  ps->groundEntity = ENTITYNUM_NONE;
  Run(50, 0, 0);
  EXPECT_TRUE(ps->moveFlags & MOVEF_LADDER);
}

}  // namespace
