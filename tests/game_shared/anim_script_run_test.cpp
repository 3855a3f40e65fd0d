// The player animation script at run time: item matching, move-type and event scripts, the
// legs and torso rule, transitions, the animation word and the playback rate.
#include <cstring>

#include "anim_script_fixture.h"
#include "game/shared/bg_random.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "move_world.h"

namespace {

using namespace animscripttest;

class AnimScriptRun : public AnimScriptFixture {
 protected:
  void SetUp() override {
    AnimScriptFixture::SetUp();
    files_[Path("defines")] = "transition_movetypes\nTRANS_A\nTRANS_B\n";
    files_[Path("states_0")] = State(
        "IDLE\n{\ntransitions\n{\nmovetype WALK\n{\ngoto TRANS_A\n}\n}\nFIRING\n{\nboth idle\nboth walk\nboth run\n}\n"
        "default\n{\nboth idle\n}\n}\nWALK\n{\ndefault\n{\nlegs walk\n}\n}\nRUN\n{\ndefault\n{\nboth run\n}\n}\n"
        "CLIMBUP\n{\ndefault\n{\ntorso reload\n}\n}\n"
        "TRANS_A choose_once\n{\ntransitions\n{\nanim_complete\n{\ngoto WALK\n}\n}\ndefault\n{\nlegs trans\n}\n}\n"
        "TRANS_B\n{\ntransitions\n{\nanim_complete\n{\ngoto RUN\n}\n}\ndefault\n{\nskip\n}\n}");
    files_[Path("events")] = Events(
        "DEATH\n{\ndefault\n{\nboth death\n}\n}\nJUMP\n{\ndefault\n{\nlegs trans duration 100\nlegs trans_b duration "
        "200\n}\n}\nFIREWEAPON\n{\ndefault\n{\ntorso fire\n}\n}");
    ASSERT_EQ(Parse(), "");
    BG_BuildCompactAnimIndices(markers_, static_cast<int32_t>(data_->numAnimations));
    std::memset(&ps_, 0, sizeof(ps_));
    ps_.entityNumber = 3;
  }
  ClientAnimInfo* Info() { return BG_GetClientAnimInfo(ps_.entityNumber); }
  void SetFiring(bool on) { BG_SetConditionValue(Info(), ANIM_COND_FIRING, on ? 1 : 0); }

  PlayerState ps_;
};

TEST_F(AnimScriptRun, EachPlayerKeepsToOneCommandOfAnItem) {
  struct Case {
    int32_t entity;
    int32_t anim;
  };
  const Case cases[] = {{0, kIdle}, {1, kWalk}, {2, kRun}, {4, kWalk}, {17, kRun}};
  for (const Case& c : cases) {
    std::memset(&ps_, 0, sizeof(ps_));
    ps_.entityNumber = c.entity;
    SetFiring(true);
    EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_IDLE, false, 0), 1) << c.entity;
    EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, c.anim) << c.entity;
  }
  // The first matching item wins: without the FIRING condition the default plays.
  std::memset(&ps_, 0, sizeof(ps_));
  ps_.entityNumber = 1;
  SetFiring(false);
  BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_IDLE, false, 0);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kIdle);
}

TEST_F(AnimScriptRun, BusyLegsKeepTheirAnimationButTheMoveTypeIsTaken) {
  ps_.lowerAnim = kIdle;
  ps_.lowerAnimTimer = 600;
  ps_.animMoveType = ANIM_MT_IDLE;
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_RUN, false, 0), 0);
  EXPECT_EQ(ps_.lowerAnim, kIdle);
  EXPECT_EQ(ps_.animMoveType, ANIM_MT_RUN);
  EXPECT_EQ(Info()->conditions[ANIM_COND_MOVETYPE][0], 1u << ANIM_MT_RUN);
  // Forced, the legs change and the toggle bit flips.
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_RUN, true, 0), 1);
  EXPECT_EQ(ps_.lowerAnim, kRun | ANIM_TOGGLEBIT);
  EXPECT_EQ(ps_.lowerAnimTimer, 0);  // not a transition: no timer
}

TEST_F(AnimScriptRun, ABothCommandClearsAFreeTorso) {
  struct Case {
    int32_t torsoTimer;
    int32_t torsoAfter;
  };
  const Case cases[] = {{0, ANIM_TOGGLEBIT}, {499, ANIM_TOGGLEBIT}, {500, kFire}};
  for (const Case& c : cases) {
    std::memset(&ps_, 0, sizeof(ps_));
    ps_.entityNumber = 3;
    ps_.upperAnim = kFire;
    ps_.upperAnimTimer = c.torsoTimer;
    BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_RUN, false, 0);
    EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kRun);
    EXPECT_EQ(ps_.upperAnim, c.torsoAfter) << c.torsoTimer;
  }
}

TEST_F(AnimScriptRun, ATorsoCommandReportsZeroAndLeavesTheLegs) {
  ps_.lowerAnim = kWalk;
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_CLIMBUP, false, 0), 0);
  EXPECT_EQ(ps_.upperAnim, kReload | ANIM_TOGGLEBIT);
  EXPECT_EQ(ps_.lowerAnim, kWalk);
}

TEST_F(AnimScriptRun, AMoveTypeTransitionLeadsIntoTheTransitionMoveType) {
  ps_.animMoveType = ANIM_MT_IDLE;
  ps_.lowerAnim = kIdle;
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_WALK, false, 0), 1);
  EXPECT_EQ(ps_.animMoveType, 22);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kTrans);
  EXPECT_EQ(ps_.lowerAnimTimer, (700 + 50) * 10);  // transitions run on the timer
  // choose_once: asking again while the legs are busy changes nothing.
  const int32_t legs = ps_.lowerAnim;
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, 22, false, 0), 0);
  EXPECT_EQ(ps_.lowerAnim, legs);
  // Once the timer has run out the anim_complete transition goes on to WALK.
  ps_.lowerAnimTimer = 0;
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, 22, false, 0), 1);
  EXPECT_EQ(ps_.animMoveType, ANIM_MT_WALK);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kWalk);
}

TEST_F(AnimScriptRun, ASkipCommandGoesOnToTheAnimCompleteTarget) {
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, 23, false, 0), 1);
  EXPECT_EQ(ps_.animMoveType, ANIM_MT_RUN);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kRun);
}

TEST_F(AnimScriptRun, KeepSameRestartsOnlyALoopingTransitionAnimation) {
  struct Case {
    int32_t anim;
    int32_t timerAfter;
  };
  const Case cases[] = {{kWalk, (1000 + 50) * 10}, {kTrans, 100}};
  for (const Case& c : cases) {
    ps_.lowerAnim = c.anim;
    ps_.lowerAnimTimer = 100;
    BG_SetPlayerAnim(&ps_, c.anim, ANIM_BP_LEGS, 0, true, true, false, false, 0);
    EXPECT_EQ(ps_.lowerAnim, c.anim) << c.anim;  // not restarted: the toggle bit stays
    EXPECT_EQ(ps_.lowerAnimTimer, c.timerAfter) << c.anim;
  }
}

TEST_F(AnimScriptRun, EventsChooseACommandBySeedAndLeaveATransition) {
  uint32_t seed = 12345;
  uint32_t expected = seed;
  const int32_t pick = BG_RandomRaw(&expected) % 2;
  ps_.animMoveType = 22;  // TRANS_A, which completes to WALK
  const int32_t duration = BG_AnimScriptEventChoice(&ps_, ANIM_ET_JUMP, false, false, &seed);
  EXPECT_EQ(seed, expected);
  EXPECT_EQ(duration, pick == 0 ? 150 : 250);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, pick == 0 ? kTrans : kTransB);
  EXPECT_EQ(ps_.lowerAnimTimer, duration * 10);
  EXPECT_EQ(ps_.animMoveType, ANIM_MT_WALK);
  // Busy legs refuse an unforced event.
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_JUMP, false, false, &seed), -1);
  // A torso event is never reported as a legs duration.
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_FIREWEAPON, false, false, &seed), -1);
  EXPECT_EQ(ps_.upperAnim & ~ANIM_TOGGLEBIT, kFire);
  EXPECT_EQ(ps_.upperAnimTimer, (500 + 50) * 10);
}

// A command of duration -50 plays its animation's own length (plus the 50 ms every command
// gets); one of -51 reports no legs duration and leaves the transition move type.
TEST_F(AnimScriptRun, NegativeCommandDurationsKeepTheirMeaning) {
  files_[Path("events")] = Events(
      "FIREWEAPON\n{\ndefault\n{\ntorso fire duration -50\n}\n}\nJUMP\n{\ndefault\n{\nlegs trans duration -51\n}\n}");
  ASSERT_EQ(Parse(), "");
  uint32_t seed = 1;
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_FIREWEAPON, false, false, &seed), -1);
  EXPECT_EQ(ps_.upperAnim & ~ANIM_TOGGLEBIT, kFire);
  EXPECT_EQ(ps_.upperAnimTimer, (500 + 50) * 10);
  ps_.animMoveType = 22;  // TRANS_A
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_JUMP, false, false, &seed), -1);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kTrans);
  EXPECT_EQ(ps_.animMoveType, 22);
}

// A jump in a movement step picks its command with the step's seed: the command time plus the
// bits of the view yaw, advanced four generator steps (x = x * 214013 + 2531011), then drawn.
TEST_F(AnimScriptRun, AJumpInAMoveStepPicksItsCommandWithTheStepsSeed) {
  struct InstalledWorld : MoveWorld {
    InstalledWorld() { Install(); }
    ~InstalledWorld() { Uninstall(); }
  } world;
  world.AddFloor(0);
  const float yaw = 30.3f;  // low mantissa bits set: the pick's bit 17 sees them
  uint32_t yawBits;
  std::memcpy(&yawBits, &yaw, sizeof(yawBits));
  for (int32_t time = 2000; time < 2800; time += 50) {
    SCOPED_TRACE(time);
    auto ps = MakeRestingPlayer();
    ps->entityNumber = ps_.entityNumber;
    ps->lastCommandTime = time - 50;
    ps->jumpStartTime = -10000;
    ps->viewAngles[1] = yaw;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, BUTTON_JUMP, yaw);
    pm.previousCommand.buttonBits = 0;
    BG_PlayerMove(&pm);
    ASSERT_GT(ps->velocity[2], 100.0f) << "jumped";
    uint32_t x = static_cast<uint32_t>(time) + yawBits;
    for (int32_t i = 0; i < 5; ++i) x = x * 214013u + 2531011u;  // four for the step, one drawn
    const int32_t pick = static_cast<int32_t>(x >> 17) % 2;
    EXPECT_EQ(ps->lowerAnim & ~ANIM_TOGGLEBIT, pick == 0 ? kTrans : kTransB);
  }
}

TEST_F(AnimScriptRun, ADeadPlayerPlaysOnlyDeath) {
  ps_.moveType = MOVE_DEAD;
  uint32_t seed = 1;
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_JUMP, false, true, &seed), -1);
  EXPECT_EQ(BG_PlayMoveTypeScript(&ps_, 0, ANIM_MT_IDLE, true, 0), -1);
  EXPECT_EQ(BG_AnimScriptEventChoice(&ps_, ANIM_ET_DEATH, false, true, &seed), 1550);
  EXPECT_EQ(ps_.lowerAnim & ~ANIM_TOGGLEBIT, kDeath);
}

TEST_F(AnimScriptRun, TorsoClearsFollowTheAnimationKind) {
  data_->animations[kReload].flags |= PANIMFLAG_RELOAD;
  struct Case {
    int32_t torso;
    void (*clear)(PlayerState*);
    bool cleared;
  };
  const Case cases[] = {{kReload, BG_ClearTorsoReloadAnim, true},
                        {kFire, BG_ClearTorsoReloadAnim, false},
                        {kFire, BG_ClearTorsoAnim, true},
                        {0, BG_ClearTorsoAnim, false}};
  for (const Case& c : cases) {
    ps_.upperAnim = c.torso;
    c.clear(&ps_);
    EXPECT_EQ(ps_.upperAnim, c.cleared ? ANIM_TOGGLEBIT : c.torso) << c.torso;
  }
}

TEST_F(AnimScriptRun, TheAnimationWordCarriesBothAnimationsWithTheirToggles) {
  EntityState es{};
  es.words51[1] = static_cast<int32_t>(0x80000001u);  // bits outside the two fields stay
  ps_.lowerAnim = kWalk | ANIM_TOGGLEBIT;
  ps_.upperAnim = kFire;
  BG_PackPlayerAnimsIntoEntity(&ps_, &es);
  EXPECT_EQ(BG_GetEntityLegsAnim(&es), kWalk | ANIM_TOGGLEBIT);
  EXPECT_EQ(BG_GetEntityTorsoAnim(&es), kFire);
  EXPECT_EQ(static_cast<uint32_t>(es.words51[1]) & 0x80000001u, 0x80000001u);
  ps_.lowerAnim = 0;
  ps_.upperAnim = ANIM_TOGGLEBIT;
  BG_PackPlayerAnimsIntoEntity(&ps_, &es);
  EXPECT_EQ(BG_GetEntityLegsAnim(&es), 0);
  EXPECT_EQ(BG_GetEntityTorsoAnim(&es), ANIM_TOGGLEBIT);
}

TEST_F(AnimScriptRun, PlaybackRatesFollowTheSpeedWithinTheirLimits) {
  // The idle block above plays walk and run too, which stops them; give them their speeds back.
  data_->animations[kWalk].moveSpeed = 60.0f;
  data_->animations[kRun].moveSpeed = 150.0f;
  data_->animations[kTransB].flags |= PANIMFLAG_SPEED_SCALED;
  data_->animations[kTransB].moveSpeed = 80.0f;
  struct Case {
    float speed;
    int32_t anim;
    float elapsed;
    float rate;
  };
  const Case cases[] = {
      {30, kFire, 1, 1.0f},                       // neither looping nor speed-scaled
      {30, kWalk, 1, 0.5f},                       // 30 / 60
      {3, kWalk, 1, 0.1f},                        // raised to 0.1
      {600, kWalk, 1, 3.0f - 40.0f / 130.0f},     // moveSpeed 60: the sliding cap
      {600, kRun, 1, 2.0f},                       // moveSpeed 150
      {40, kTransB, 0.1f, 1.0f},                  // speed-scaled, early and slow: 1
      {40, kTransB, 0.2f, 0.5f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(BG_GetAnimPlaybackRate(c.speed, c.anim, c.elapsed), c.rate) << c.speed << " " << c.anim;
}

// The strafe side of a move: none while the forward share of the stick is beyond one half either
// way, else left for a right move of 0 or less, right otherwise.
TEST(StrafeDirection, FollowsTheForwardShareOfTheStick) {
  struct Case {
    int8_t forward, right;
    int32_t direction;
  } cases[] = {{127, 0, 0},  {-127, 0, 0}, {0, 127, 2},  {0, -127, 1}, {64, 127, 2},
               {90, 90, 0},  {-90, 90, 0}, {63, 127, 2}, {-63, -127, 1}, {80, 120, 0},
               {-80, -120, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    PlayerMoveContext pm{};
    pm.command.moveForward = c.forward;
    pm.command.moveRight = c.right;
    EXPECT_EQ(BG_GetStrafeDirection(&pm), c.direction) << int(c.forward) << " " << int(c.right);
  }
}

TEST_F(AnimScriptRun, AnIndexOutsideTheTableIsADropError) {
  EXPECT_EQ(Run([&] { BG_GetAnimationForIndex(static_cast<int32_t>(data_->numAnimations)); }),
            "BG_GetAnimationForIndex: index out of bounds");
}

TEST(AnimStrafe, TheStrafeDirectionComesFromTheStick) {
  struct Case {
    int8_t forward, right;
    int32_t direction;
  };
  const Case cases[] = {{127, 0, 0}, {-127, 0, 0}, {0, 127, 2}, {0, -127, 1}, {50, 100, 2}, {100, 50, 0}};
  for (const Case& c : cases) {
    PlayerMoveContext pm{};
    pm.command.moveForward = c.forward;
    pm.command.moveRight = c.right;
    EXPECT_EQ(BG_GetStrafeDirection(&pm), c.direction) << int(c.forward) << " " << int(c.right);
  }
}

}  // namespace
