// Melee charge: the lunge without a target, the steer toward a target, and when a charge may
// start.
#include <cmath>

#include "game/shared/anim/bg_player_entity.h"
#include "move_rules_fixture.h"

namespace {

// Starts melee charges on a flat floor and checks the speed, duration and end of the motion, and
// which charges are refused. The fixture answers the server side's entity callbacks from its own
// fields, so entity 7 is a target whose origin and ground a test can change. Begin starts the
// charge directly on the player state, and Run then carries it on through whole movement steps.
// The last test instead sets the charge up by hand and calls its update alone.
class MeleeCharge : public MoveRulesTest {
 protected:
  void SetUp() override {
    MoveRulesTest::SetUp();
    world.AddFloor(0);
    // The lambdas below capture nothing, so they reach the running fixture through this static
    // pointer.
    s_target = this;
    EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
    row.entityOrigin = [](int32_t, int32_t e, float* out) {
      if (e != 7) return false;
      Math_Vec3Copy(s_target->targetOrigin, out);
      return true;
    };
    row.entityVelocity = [](int32_t, int32_t e, float* out) {
      if (e != 7) return false;
      Math_Vec3Set(out, 0, 0, 0);
      return true;
    };
    row.entityRecord = [](int32_t, int32_t e) -> const void* { return e == 7 ? &s_target->targetState : nullptr; };
    std::memset(&targetState, 0, sizeof(targetState));
    reinterpret_cast<int32_t*>(&targetState)[ES_WORD_GROUND] = 2046;
  }
  void Begin(int32_t target, uint8_t param) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, BUTTON_MELEE);
    pm.command.meleeTarget = static_cast<uint16_t>(target);
    pm.command.meleeParam = param;
    PlayerMoveLocals pml{};
    // No movement step runs here to find the ground, so it is set by hand.
    pml.onGround = 1;
    BG_BeginMeleeCharge(&pm, &pml, &pm.command);
  }

  static inline MeleeCharge* s_target = nullptr;
  float targetOrigin[3] = {200.0f, 0.0f, 0.125f};
  EntityState targetState;
};

TEST_F(MeleeCharge, WithoutATargetLungesOverTheDistance) {
  ps->weaponHands[0].delayTimer = 100;
  Begin(ENTITYNUM_NONE, 60);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MELEE_CHARGE);
  Run(50, 0, 0);
  // sqrt(60 x 2400) = 379.5 units/s along the view, for int(379.5 / 1200 x 1000) = 316 ms.
  EXPECT_GT(ps->velocity[0], 300.0f);
  EXPECT_LE(ps->velocity[0], 380.0f);
  EXPECT_EQ(ps->chargeTime, 316 - 50);
  // Seven more steps take 350 ms, more than the 266 left, so the charge must be over.
  RunFor(7, 0, 0);
  EXPECT_FALSE(ps->moveFlags & MOVEF_MELEE_CHARGE);
  EXPECT_EQ(ps->chargeTarget, ENTITYNUM_NONE);
  EXPECT_GT(ps->position[0], 40.0f);
  EXPECT_LT(ps->position[0], 80.0f);
}

TEST_F(MeleeCharge, SteersTowardTheTargetAndStopsWithinThirty) {
  ps->weaponHands[0].stateTimer = 400;
  // The distance is to be covered within this delay: 170 / 0.3 = 566.7 units/s, just below the
  // cap.
  ps->weaponHands[0].delayTimer = 300;
  Begin(7, 0);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MELEE_CHARGE);
  Run(50, 0, 0);
  // (200 - 30) / 0.3 s is capped at 600.
  EXPECT_NEAR(ps->velocity[0], 567.0f, 2.0f);
  for (int32_t i = 0; i < 10 && (ps->moveFlags & MOVEF_MELEE_CHARGE); ++i) Run(50, 0, 0);
  EXPECT_LT(ps->position[0], 200.0f - 29.0f);
  EXPECT_GT(ps->position[0], 100.0f);
}

// A far target: (500 - 30) / 0.3 s would be 1567 units/s across, held to 600; a player thrown
// upward charges at most 50 units/s up before the step's gravity.
TEST_F(MeleeCharge, TheSteerIsHeldToSixHundredAcrossAndFiftyUp) {
  targetOrigin[0] = 500.0f;
  ps->weaponHands[0].stateTimer = 400;
  ps->weaponHands[0].delayTimer = 300;
  Begin(7, 0);
  ASSERT_TRUE(ps->moveFlags & MOVEF_MELEE_CHARGE);
  ps->groundEntity = ENTITYNUM_NONE;
  ps->position[2] = 40.0f;
  ps->velocity[2] = 300.0f;
  Run(50, 0, 0);
  EXPECT_NEAR(std::hypot(ps->velocity[0], ps->velocity[1]), 600.0f, 2.0f);
  EXPECT_NEAR(ps->velocity[1], 0.0f, 0.01f);
  EXPECT_LE(ps->velocity[2], 50.0f);
}

TEST_F(MeleeCharge, RefusedOnADifferentMoverOrWithoutDistance) {
  struct Case {
    // A target on ground 100 is charged only by the player whose mover is also 100; no mover or
    // 101 is refused.
    int32_t targetGround;
    int32_t playerMover;
    int32_t target;
    // Without a target this gives the lunge its distance: 0 refuses the charge and 1 is already
    // enough.
    uint8_t param;
    bool charges;
  } cases[] = {
      {2046, ENTITYNUM_NONE, 7, 0, true},
      {100, ENTITYNUM_NONE, 7, 0, false},
      {100, 100, 7, 0, true},
      {100, 101, 7, 0, false},
      {2046, ENTITYNUM_NONE, ENTITYNUM_NONE, 0, false},
      {2046, ENTITYNUM_NONE, ENTITYNUM_NONE, 1, true},
  };
  for (const Case& c : cases) {
    // The cases share one player, so a charge left from an earlier case would hide a refusal.
    ps->moveFlags = 0;
    ps->moverEnt = c.playerMover;
    reinterpret_cast<int32_t*>(&targetState)[ES_WORD_GROUND] = c.targetGround;
    Begin(c.target, c.param);
    EXPECT_EQ((ps->moveFlags & MOVEF_MELEE_CHARGE) != 0, c.charges) << c.targetGround << " " << c.playerMover;
  }
}

TEST_F(MeleeCharge, GoingProneStopsTheMotion) {
  ps->weaponHands[0].stateTimer = 300;
  ps->velocity[0] = 300.0f;
  ps->eyeHeightGoal = 11;
  ps->moveFlags |= MOVEF_MELEE_CHARGE;
  ps->chargeTarget = ENTITYNUM_NONE;
  ps->chargeDistance = 60;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
  PlayerMoveLocals pml{};
  pml.stepMsec = 50;
  pml.stepSeconds = 0.05f;
  BG_UpdateMeleeCharge(&pm, &pml);
  EXPECT_FLOAT_EQ(ps->velocity[0], 0.0f);
  // The time left follows the weapon's state timer, 300 - 50, and runs on although the motion has
  // stopped.
  EXPECT_EQ(ps->chargeTime, 250);
  EXPECT_TRUE(ps->moveFlags & MOVEF_MELEE_CHARGE);
}

}  // namespace
