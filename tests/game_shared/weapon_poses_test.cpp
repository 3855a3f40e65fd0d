// The weapon poses of movement: sprint in and out, slide, flinch and hit reactions.
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_entity.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

class WeaponPosesTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription w = Gun("rifle", 1, 10, 100);
    SetTime(&w, 28, 250);  // sprint in
    SetTime(&w, 30, 300);  // sprint out
    SetTime(&w, 31, 120);  // flinch in
    SetTime(&w, 33, 180);  // flinch out
    SetTime(&w, 46, 150);  // hit reaction
    SetTime(&w, 48, 200);  // slide in
    SetTime(&w, 50, 220);  // slide out
    SetTime(&w, kTReload, 1500);
    Load({w, Gun("burst", WEAPON_FIRETYPE_BURST3, 30, 80)});
    rifle_ = Packed(Register("rifle"));
    burst_ = Packed(Register("burst"));
    Hold(rifle_, 10, 0);
  }
  uint32_t rifle_ = 0, burst_ = 0;
};

TEST_F(WeaponPosesTest, SprintEntersHoldsAndExitsThenTheWeaponFires) {
  ps_->moveFlags |= MOVEF_SPRINT;
  Step(0x1, 16);  // sprinting: the pose starts and the trigger does nothing
  EXPECT_EQ(Hand().state, WS_SPRINT_ENTER);
  EXPECT_EQ(Hand().stateTimer, 250);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_IN);
  EXPECT_EQ(Clip(), 10);
  Step(0, 250);
  EXPECT_EQ(Hand().state, WS_SPRINT_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_LOOP);
  ps_->moveFlags &= ~MOVEF_SPRINT;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SPRINT_EXIT);
  EXPECT_EQ(Hand().stateTimer, 300);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_OUT);
  Step(0, 300);
  EXPECT_EQ(Hand().state, WS_IDLE);
  Step(0x1, 16);
  EXPECT_EQ(Clip(), 9);
}

TEST_F(WeaponPosesTest, SprintOutIsShortenedInTheAirWhileFiringWithAmmo) {
  struct Case {
    const char* what;
    int32_t ground;
    bool jumped;
    int32_t moveTimer;
    bool firing;
    int32_t time;
  } cases[] = {
      {"no ground", 2047, false, 0, true, 225},
      {"just jumped", 2046, true, 0, true, 225},
      {"jumped, still on the jump's timer", 2046, true, 100, true, 300},
      {"no ground, not firing", 2047, false, 0, false, 300},
      {"on the ground", 2046, false, 0, true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    ps_->weaponHands[0].state = WS_SPRINT_HOLD;
    ps_->groundEntity = c.ground;
    if (c.jumped) ps_->moveFlags |= MOVEF_JUMPED;
    ps_->moveTimer = c.moveTimer;
    if (c.firing) ps_->entityFlags |= 0x800000;
    Step(0, 16);
    EXPECT_EQ(Hand().state, WS_SPRINT_EXIT);
    EXPECT_EQ(Hand().stateTimer, c.time);
  }
}

TEST_F(WeaponPosesTest, SlideStartsOnlyFromTheSprintPose) {
  // A slide running along the view with time left.
  ps_->moveFlags |= MOVEF_SLIDE;
  ps_->slideEndTime = time_ + 10000;
  ps_->velocity[0] = 300.0f;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_IDLE);
  ps_->moveFlags |= MOVEF_SPRINT;
  Step(0, 16);  // the sprint pose first
  EXPECT_EQ(Hand().state, WS_SPRINT_ENTER);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SLIDE_ENTER);
  EXPECT_EQ(Hand().stateTimer, 200);
  Step(0, 200);
  EXPECT_EQ(Hand().state, WS_SLIDE_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_SLIDE_LOOP);
  ps_->moveFlags &= ~(MOVEF_SLIDE | MOVEF_SPRINT);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SLIDE_EXIT);
  EXPECT_EQ(Hand().stateTimer, 220);
  Step(0, 220);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

// The hold ends when the slide's main phase is over, while the movement still eases the slide
// out with its flag set; a slide cancelled by a held button ends it too.
TEST_F(WeaponPosesTest, TheSlideHoldEndsWithTheSlidesMainPhase) {
  struct Case {
    int32_t endAfter;  // ms of the main phase left after the hold began
    uint32_t buttons;
    int32_t state;
  } cases[] = {
      {1000, 0, WS_SLIDE_HOLD},
      {10, 0, WS_SLIDE_EXIT},
      {1000, BUTTON_FIRE, WS_SLIDE_EXIT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endAfter);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    ps_->moveFlags |= MOVEF_SLIDE | MOVEF_SPRINT;
    ps_->velocity[0] = 300.0f;
    ps_->slideEndTime = time_ + 10000;
    Step(0, 16);
    Step(0, 16);
    Step(0, 200);
    ASSERT_EQ(Hand().state, WS_SLIDE_HOLD);
    ps_->slideEndTime = time_ + c.endAfter;
    Step(c.buttons, 16);
    EXPECT_EQ(Hand().state, c.state);
    EXPECT_TRUE(ps_->moveFlags & MOVEF_SLIDE);
  }
}

TEST_F(WeaponPosesTest, FlinchLastsUntilItsEndTimeHasPassed) {
  BG_SetPlayerStateWord(ps_.get(), PS_WEAPON_FLINCH_END_OFFSET, time_ + 500);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_FLINCH_ENTER);
  EXPECT_EQ(Hand().stateTimer, 120);
  Step(0, 120);
  EXPECT_EQ(Hand().state, WS_FLINCH_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_FLINCH_LOOP);
  Step(0, 364);  // exactly at the end time: still flinching
  EXPECT_EQ(Hand().state, WS_FLINCH_HOLD);
  Step(0, 1);
  EXPECT_EQ(Hand().state, WS_FLINCH_EXIT);
  EXPECT_EQ(Hand().stateTimer, 180);
  Step(0, 180);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

TEST_F(WeaponPosesTest, HitReactionWithoutTheDirectionalAnimationIsSkipped) {
  ps_->weaponModeBits |= WMB_HIT_REACT_PENDING;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(ps_->weaponModeBits & WMB_HIT_REACT_PENDING, 0u);
}

}  // namespace

namespace {

TEST_F(WeaponPosesTest, HitReactionAnimationByTheDamageDirection) {
  static const int kAnimation = 0;  // any non-empty table entry
  struct Case {
    int32_t damageYawByte;
    float viewYaw;
    int32_t anim;
  } cases[] = {
      {128, 0.0f, 55},   // 180 degrees: from behind
      {32, 0.0f, 58},    // exactly 45
      {224, 0.0f, 57},   // exactly 315
      {0, 0.0f, 57},     // ahead
      {178, 0.0f, 56},   // 250.3
      {64, 90.0f, 57},   // relative 0
      {0, 270.0f, 58},   // relative 90
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damageYawByte);
    ps_->weaponHands[0] = {};
    for (int32_t slot = 51; slot <= 54; ++slot) ps_->weaponAnimTables[0][slot] = &kAnimation;
    ps_->lastDamageYaw = c.damageYawByte;
    ps_->viewAngles[1] = c.viewYaw;
    BG_StartHitReaction(&pm_);
    EXPECT_EQ(Hand().state, WS_HIT_REACT);
    EXPECT_EQ(AnimNumber(), c.anim);
  }
  for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
}

}  // namespace

#include <cstring>

#include "anim/xanim_play.h"
#include "database/assets/models.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "script/scr_string.h"

namespace {

// Up mantle animations of 1000 ms that allow firing from 500 ms on; over animations of 1600 ms.
int32_t MantleLength(int32_t anim) { return anim <= 7 ? 1000 : 1600; }
float MantleNote(int32_t anim, const char* note) {
  return anim <= 7 && std::strcmp(note, "begin_firing") == 0 ? 0.5f : -1.0f;
}
void MantleRoot(int32_t anim, float fraction, float* out) {
  out[0] = 16.0f * fraction;
  out[1] = 0.0f;
  out[2] = (anim <= 7 ? 40.0f : -18.0f) * fraction;
}
const MantleAnimSource kMantleAnims = {&MantleLength, &MantleNote, &MantleRoot};

class WeaponMantleTest : public WeaponPosesTest {
 protected:
  void SetUp() override {
    WeaponPosesTest::SetUp();
    BG_MantleSetAnimSource(&kMantleAnims);
    blendNote_ = ScrStr_FromText("start_blend", 0);
  }
  void TearDown() override {
    for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
    ScrStr_ReleaseReference(blendNote_);
    BG_MantleClearAnimSet();
    WeaponPosesTest::TearDown();
  }
  // An up mantle of row 0 (1000 ms) started now, at the given speed step, with the weapon in
  // its mantle pose for the whole climb.
  void StartUpMantle(int32_t speedStep) {
    ps_->moveFlags |= MOVEF_MANTLE;
    MantleState* ms = BG_GetMantleState(ps_.get());
    ms->row = 0;
    ms->flags = 0;
    ms->speedStep = speedStep;
    ms->startTime = time_;
    BG_StartMantleWeapon(ps_.get(), 1000, WANIM_MANTLE_FIRST);
  }
  // The hand's mantle animation, with its blend note at the fraction given (none when negative).
  void SetMantleWeaponAnim(float blendFraction) {
    anim_ = XAnim{};
    anim_.numframes = 30;
    anim_.frameRate = 30.0f;
    note_ = {blendNote_, blendFraction};
    anim_.notify = &note_;
    anim_.notifyCount = blendFraction < 0.0f ? 0 : 1;
    const int32_t slot = BG_GetWeaponAnimSlot(ps_.get(), WANIM_MANTLE_FIRST, rifle_, false, 0, pm_.side);
    ps_->weaponAnimTables[0][0] = &idle_;  // filled: the step keeps the table as it is
    ps_->weaponAnimTables[0][1] = &idle_;
    ps_->weaponAnimTables[0][slot] = &anim_;
  }
  bool AtBlendAfter(int32_t msec) {
    pm_.command.time = time_ + msec;
    return BG_MantleAnimAtBlend(&pm_, 0);
  }
  ScrStringId blendNote_{};
  XAnimNotifyInfo note_{};
  XAnim anim_{};
  XAnim idle_{};
};

TEST_F(WeaponMantleTest, BlendPointFollowsTheNoteAndTheMantleSpeed) {
  struct Case {
    float blendFraction;  // negative: the animation has no blend note
    bool slotEmpty;
    int32_t speedStep;
    int32_t msec;
    bool atBlend;
  } cases[] = {
      {0.6f, false, 0, 599, false},  // 0.6 of the 1000 ms climb
      {0.6f, false, 0, 600, true},
      {0.6f, false, 15, 399, false},  // 1.5 times faster: 598 ms of the climb
      {0.6f, false, 15, 400, true},
      {0.0f, false, 0, 0, true},      // a note at the start blends at once
      {-1.0f, false, 0, 5000, false},  // no note: never blends while the pose lasts
      {0.6f, true, 0, 5000, false},    // no mantle animation in the weapon: the idle's notes don't count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blendFraction << " " << c.slotEmpty << " " << c.speedStep << " "
                                    << c.msec);
    for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
    StartUpMantle(c.speedStep);
    SetMantleWeaponAnim(c.blendFraction);
    if (c.slotEmpty) {
      const int32_t slot = BG_GetWeaponAnimSlot(ps_.get(), WANIM_MANTLE_FIRST, rifle_, false, 0, pm_.side);
      ps_->weaponAnimTables[0][slot] = nullptr;
      idle_.notify = &note_;
      idle_.notifyCount = 1;
    }
    EXPECT_EQ(AtBlendAfter(c.msec), c.atBlend);
    idle_ = XAnim{};
  }
}

TEST_F(WeaponMantleTest, PoseOverOrOtherAnimationCountsAsBlended) {
  StartUpMantle(0);
  SetMantleWeaponAnim(-1.0f);
  EXPECT_FALSE(AtBlendAfter(100));
  ps_->weaponHands[0].anim = WANIM_IDLE;
  EXPECT_TRUE(AtBlendAfter(100));
  ps_->weaponHands[0].anim = WANIM_MANTLE_FIRST;
  ps_->weaponHands[0].stateTimer = 0;
  EXPECT_TRUE(AtBlendAfter(100));
}

TEST_F(WeaponMantleTest, MantlePoseBlendsToIdleAtTheNote) {
  StartUpMantle(0);
  SetMantleWeaponAnim(0.5f);
  Step(0, 300);
  EXPECT_EQ(Hand().state, WS_MANTLE);
  EXPECT_EQ(AnimNumber(), WANIM_MANTLE_FIRST);
  Step(0, 300);  // 600 ms into the climb: past the blend note
  EXPECT_EQ(Hand().state, WS_MANTLE);
  EXPECT_EQ(AnimNumber(), WANIM_IDLE);
}

// A climb made while sprinting hands the weapon back to the sprint: straight into the sprint
// loop when the pose blended into it, else through the sprint-in.
TEST_F(WeaponMantleTest, ASprintingClimbEndsInTheSprintPose) {
  struct Case {
    float blendFraction;
    int32_t state, stateTimer, anim;
  } cases[] = {
      {0.5f, WS_SPRINT_HOLD, 0, WANIM_SPRINT_LOOP},
      {-1.0f, WS_SPRINT_ENTER, 250, WANIM_SPRINT_IN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blendFraction);
    for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
    ps_->moveFlags |= MOVEF_SPRINT;
    StartUpMantle(0);
    SetMantleWeaponAnim(c.blendFraction);
    Step(0, 600);
    EXPECT_EQ(AnimNumber(), c.blendFraction < 0.0f ? WANIM_MANTLE_FIRST : WANIM_SPRINT_LOOP);
    Step(0, 400);  // the pose's time is over
    EXPECT_EQ(Hand().state, c.state);
    EXPECT_EQ(Hand().stateTimer, c.stateTimer);
    EXPECT_EQ(AnimNumber(), c.anim);
  }
}

// Without a sprint the climb hands the weapon back ready, or, with the underbarrel offhand
// still up, ends that offhand with its recovery.
TEST_F(WeaponMantleTest, AClimbEndsReadyOrEndsTheUnderbarrelOffhand) {
  for (const bool underbarrel : {false, true}) {
    SCOPED_TRACE(underbarrel);
    for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
    ps_->moveFlags &= ~MOVEF_SPRINT;
    if (underbarrel) ps_->weaponModeBits |= WMB_UNDERBARREL_OFFHAND;
    StartUpMantle(0);
    SetMantleWeaponAnim(0.5f);
    Step(0, 600);
    Step(0, 400);
    EXPECT_EQ(Hand().state, underbarrel ? WS_OFFHAND_RECOVER : WS_IDLE);
    ps_->weaponModeBits &= ~WMB_UNDERBARREL_OFFHAND;
  }
}

TEST_F(WeaponMantleTest, TriggerWaitsForTheMantleToAllowFiring) {
  StartUpMantle(0);
  ps_->weaponHands[0] = WeaponHandState{};  // the pose is over; the climb goes on
  ps_->weaponHands[0].state = WS_IDLE;
  Step(0x1, 400);  // before the climb's firing note at 500 ms
  EXPECT_EQ(Clip(), 10);
  Step(0x1, 200);
  EXPECT_EQ(Clip(), 9);
}

}  // namespace

namespace {

// The damage feedback of the game records where the damage came from, and the hit reaction
// that follows it turns the weapon that way.
TEST_F(WeaponPosesTest, HitReactionFollowsTheDamageFeedbacksDirection) {
  static const int kAnimation = 0;
  struct Case {
    const char* name;
    float direction[3];
    bool undirected;
    int32_t anim;
  } cases[] = {
      {"from the left", {0.0f, 1.0f, 0.0f}, false, 58},
      {"from behind", {-1.0f, 0.0f, 0.0f}, false, 55},
      {"from the right", {0.0f, -1.0f, 0.0f}, false, 56},
      {"from the world", {0.0f, 0.0f, 0.0f}, true, 57},
  };
  GameClient* client = &g_clients[0];
  gentity* ent = &g_entities[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(static_cast<void*>(client), 0, sizeof(GameClient));
    client->playerState = *ps_;
    ent->gameClient = client;
    PlayerState* ps = &client->playerState;
    ps->viewAngles[1] = 0.0f;
    PS_SetFloat(ps, PS_DAMAGE_KICK_SCALE_OFFSET, 1.0f);
    client->session.maxHealth = 100;
    client->frame.frameDamage = 30;
    std::memcpy(client->frame.frameDamageDir, c.direction, sizeof(c.direction));
    client->frame.frameDamageUndirected = c.undirected ? 1 : 0;
    G_ClientDamageFeedback(ent);
    *ps_ = *ps;
    ps_->weaponHands[0] = {};
    for (int32_t slot = 51; slot <= 54; ++slot) ps_->weaponAnimTables[0][slot] = &kAnimation;
    BG_StartHitReaction(&pm_);
    EXPECT_EQ(Hand().state, WS_HIT_REACT);
    EXPECT_EQ(AnimNumber(), c.anim);
    for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
  }
  ent->gameClient = nullptr;
  std::memset(static_cast<void*>(client), 0, sizeof(GameClient));
}

}  // namespace

#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_perks.h"

namespace {

constexpr int32_t kFastSprintRecovery = 17;  // "specialty_fastsprintrecovery"
void GivePerk(PlayerState* ps, int32_t bit) { ps->perks[bit >> 5] |= 1u << (bit & 31); }

// A sprint begun during a reload takes the sprint pose and drops the reload, unless the player
// reloads while sprinting.
TEST_F(WeaponPosesTest, ASprintCutsAReloadShortUnlessThePlayerReloadsWhileSprinting) {
  for (const bool perk : {false, true}) {
    SCOPED_TRACE(perk);
    ResetPlayer();
    Hold(rifle_, 4, 20);
    if (perk) GivePerk(ps_.get(), PERKBIT_SPRINTRELOAD);
    Step(WBUTTON_RELOAD, 16);
    ASSERT_EQ(Hand().state, WS_RELOAD);
    ps_->moveFlags |= MOVEF_SPRINT;
    Step(0, 16);
    EXPECT_EQ(Hand().state, perk ? WS_RELOAD : WS_SPRINT_ENTER);
    EXPECT_EQ(AnimNumber(), perk ? WANIM_RELOAD : WANIM_SPRINT_IN);
  }
}

// Leaving the sprint while the sprint-in still plays takes the short sprint-out when the weapon
// has one; from the sprint loop, or without it, the full one. The fast recovery perk shortens
// either.
TEST_F(WeaponPosesTest, TheSprintOutTakesTheShortAnimationOnlyFromTheSprintIn) {
  BG_RegisterDvars();
  static const XAnim kAnimation{};  // no notes: never interruptible
  const int32_t shortSlot = BG_GetWeaponAnimSlot(ps_.get(), WANIM_SPRINT_OUT_SHORT, rifle_, false, 0, pm_.side);
  struct Case {
    const char* what;
    int32_t fromState;
    bool hasShort, perk;
    int32_t anim, time;
  } cases[] = {
      {"during the sprint-in", WS_SPRINT_ENTER, true, false, WANIM_SPRINT_OUT_SHORT, 300},
      {"during the sprint-in, no short animation", WS_SPRINT_ENTER, false, false, WANIM_SPRINT_OUT, 300},
      {"from the loop", WS_SPRINT_HOLD, true, false, WANIM_SPRINT_OUT, 300},
      {"fast recovery", WS_SPRINT_HOLD, true, true, WANIM_SPRINT_OUT, 180},  // 300 x 0.6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    ps_->weaponAnimTables[0][0] = &kAnimation;  // a filled table: the step keeps it
    ps_->weaponAnimTables[0][1] = &kAnimation;
    if (c.hasShort) ps_->weaponAnimTables[0][shortSlot] = &kAnimation;
    if (c.perk) GivePerk(ps_.get(), kFastSprintRecovery);
    ps_->moveFlags |= MOVEF_SPRINT;
    Step(0, 16);
    if (c.fromState == WS_SPRINT_HOLD) Step(0, 250);
    ASSERT_EQ(Hand().state, c.fromState);
    ps_->moveFlags &= ~MOVEF_SPRINT;
    Step(0, 16);
    EXPECT_EQ(Hand().state, WS_SPRINT_EXIT);
    EXPECT_EQ(AnimNumber(), c.anim);
    EXPECT_EQ(Hand().stateTimer, c.time);
  }
}

// A pending hit reaction plays for the weapon's hit reaction time, and is dropped (never kept
// for later) while the hand raises, reloads, melees, throws or already reacts.
TEST_F(WeaponPosesTest, AHitReactionPlaysForItsTimeUnlessTheHandIsBusy) {
  static const XAnim kAnimation{};  // no notes: never interruptible
  struct Case {
    int32_t state;
    bool plays;
  } cases[] = {
      {WS_IDLE, true},         {WS_SPRINT_HOLD, true},  {WS_RAISE, false},      {WS_LOWER_ALT, false},
      {WS_RELOAD, false},      {WS_RELOAD_CLOSE, false}, {WS_MELEE_SWING, false}, {WS_OFFHAND_READY, false},
      {WS_BLOCKED_ALT, false}, {WS_HIT_REACT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ResetPlayer();
    Hold(rifle_, 10, 20);
    ps_->weaponAnimTables[0][0] = &kAnimation;
    for (int32_t slot = 51; slot <= 54; ++slot) ps_->weaponAnimTables[0][slot] = &kAnimation;
    ps_->weaponHands[0].state = c.state;
    ps_->weaponHands[0].stateTimer = 5000;
    ps_->weaponHands[0].anim = 0;
    ps_->lastDamageYaw = 128;  // from behind
    ps_->weaponModeBits |= WMB_HIT_REACT_PENDING;
    Step(0, 16);
    EXPECT_EQ(ps_->weaponModeBits & WMB_HIT_REACT_PENDING, 0u);
    if (c.plays) {
      EXPECT_EQ(Hand().state, WS_HIT_REACT);
      EXPECT_EQ(Hand().stateTimer, 150);
      EXPECT_EQ(AnimNumber(), 55);
    } else {  // the hand goes on with what it did
      if (c.state != WS_HIT_REACT) {
        EXPECT_NE(Hand().state, WS_HIT_REACT);
      }
      EXPECT_NE(Hand().stateTimer, 150);
      EXPECT_NE(AnimNumber(), 55);
    }
  }
}

// The mantle puts the weapon in the pose of the climb's animation set, keeps a burst that has
// shots left, and leaves the idle left hand without an animation (a second weapon climbs too).
TEST_F(WeaponPosesTest, TheMantlePoseFollowsTheClimbAndKeepsAnUnfinishedBurst) {
  struct Case {
    const char* what;
    bool burstWeapon, over, dual;
    int32_t shotsBefore, shotsAfter;
  } cases[] = {
      {"up", false, false, false, 1, 0},
      {"over", false, true, false, 1, 0},
      {"a burst with shots left", true, false, false, 2, 2},
      {"a finished burst", true, false, false, 3, 0},
      {"dual-wielded", false, true, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(c.burstWeapon ? burst_ : rifle_, 10, 0);
    BG_GetWeaponSlotState(ps_.get(), ps_->currentWeapon)->dualWield = c.dual ? 1 : 0;
    ps_->weaponHands[0].burstShots = c.shotsBefore;
    ps_->weaponHands[1].anim = WANIM_IDLE;
    BG_GetMantleState(ps_.get())->flags = c.over ? MANTLE_FLAG_OVER : 0;
    const int32_t anim = c.over ? WANIM_MANTLE_ALT_FIRST + 2 : WANIM_MANTLE_FIRST + 2;
    BG_StartMantleWeapon(ps_.get(), 900, anim);
    EXPECT_EQ(Hand().state, c.over ? WS_MANTLE_ALT : WS_MANTLE);
    EXPECT_EQ(Hand().stateTimer, 900);
    EXPECT_EQ(AnimNumber(), anim);
    EXPECT_EQ(Hand().burstShots, c.shotsAfter);
    if (c.dual) {  // both hands climb
      EXPECT_EQ(Hand(1).state, Hand().state);
      EXPECT_EQ(Hand(1).stateTimer, 900);
      EXPECT_EQ(AnimNumber(1), anim);
    } else {
      EXPECT_EQ(ps_->weaponHands[1].anim, 0);
    }
  }
}

}  // namespace

#include <map>
#include <string>

#include "core/parse.h"
#include "game/shared/anim/bg_anim_script.h"

namespace {

std::map<std::string, std::string>* g_scriptFiles;
const char* ReadScriptFile(const char* path) {
  auto it = g_scriptFiles->find(path);
  return it == g_scriptFiles->end() ? nullptr : it->second.c_str();
}

// A flinch starts the player's FLINCH script event once: the body shows it while the weapon
// flinches, and a flinch in progress does not play it again.
TEST_F(WeaponPosesTest, AFlinchPlaysTheFlinchEventOfThePlayersScriptOnce) {
  std::map<std::string, std::string> files;
  for (const char* base : {"defines", "states_0", "states_1"})
    files["mp/playeranim_mp_" + std::string(base) + ".script"] = "";
  files["mp/playeranim_mp_events.script"] = "events\nFLINCH\n{\ndefault\n{\ntorso flinch\n}\n}\n";
  g_scriptFiles = &files;
  auto data = std::make_unique<AnimScriptData>();
  auto context = std::make_unique<BgContext>();
  context->animScriptData = data.get();
  context->frameMsec = 50;
  struct Restore {
    BgContext* saved = BG_GetContext();
    ~Restore() {
      BG_SetAnimScriptFileReader(nullptr);
      BG_SetContext(saved);
      g_scriptFiles = nullptr;
    }
  } restore;
  BG_SetContext(context.get());
  BG_SetAnimScriptFileReader(&ReadScriptFile);
  data->numAnimations = 2;
  data->animations[0].name = "root";
  data->animations[0].flags = PANIMFLAG_NOT_PRIMITIVE | PANIMFLAG_UNREFERENCED;
  data->animations[1].name = "flinch";
  data->animations[1].nameHash = BG_StringHashValue("flinch");
  data->animations[1].duration = 600;
  data->animations[1].blendTime = -1;
  Com_InitParse();
  static uint8_t markers[MAX_PLAYER_ANIMATIONS];
  ASSERT_FALSE(QzTest_Unwound([&] { BG_AnimParseAnimScript(data.get(), "mp_test", nullptr, nullptr, markers); }));

  // The event waits its turn on a busy torso, as any event does.
  for (const int32_t torsoTimer : {0, 5000}) {
    SCOPED_TRACE(torsoTimer);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    ps_->upperAnimTimer = torsoTimer;
    BG_SetPlayerStateWord(ps_.get(), PS_WEAPON_FLINCH_END_OFFSET, time_ + 500);
    Step(0, 16);
    ASSERT_EQ(Hand().state, WS_FLINCH_ENTER);
    EXPECT_EQ(ps_->upperAnim & ~ANIM_TOGGLEBIT, torsoTimer ? 0 : 1);
    const int32_t word = ps_->upperAnim;
    ps_->upperAnimTimer = 0;  // a free torso would take the event again
    Step(0, 120);
    EXPECT_EQ(Hand().state, WS_FLINCH_HOLD);
    EXPECT_EQ(ps_->upperAnim, word);
  }
}

}  // namespace
