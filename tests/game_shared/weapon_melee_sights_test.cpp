// Melee in the weapon step (swing, the lunge's follow-through, the same charge on both sides) and
// aiming down sights with breath.
#include <memory>

#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "database/assets/models.h"
#include <cstring>
#include "move_world.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// Drives melee, aiming and breath holding on a player state with weapons loaded from a test zone.
// Some tests advance the weapon alone with Step or call a single update function; the AimedMoves
// tests run the whole movement driver on a floor. Hand state, timers, aim fraction and breath time
// live in the player state and carry over between calls, so the tables of cases reset or replace
// the player before each independent case. Button presses are judged against the previous command,
// which makes a held button differ from a new press.
constexpr uint32_t kFire = 0x1, kMelee = 0x4, kAds = 0x800, kHoldBreath = 0x2000;
constexpr uint32_t kBreathAlt = 0x2, kThirdPersonAds = 0x10000000;

// The third-person camera setting for one test; off again afterwards.
struct ThirdPersonSetting {
  explicit ThirdPersonSetting(bool on) {
    // The setting has to be registered before it can be set.
    BG_RegisterTeamDvars();
    Dvar_SetBool(camera_thirdPerson, on);
  }
  ~ThirdPersonSetting() { Dvar_SetBool(camera_thirdPerson, false); }
};
using Events = std::vector<int32_t>;

// The weapons are copies of one rifle with a few fields changed, so a different result between two
// of them can be traced to those fields.
class WeaponMeleeSightsTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 1, 10, 100);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_MELEE_DAMAGE, 50);
    SetTime(&rifle, 10, 400);  // melee time
    SetTime(&rifle, 1, 150);   // melee delay: a swing has none
    SetTime(&rifle, kTQuickRaise, 500);
    FFW_PutU8(&rifle.def, FFW_WEAPDEF_USES_ADS, 1);
    // Aim rates are fractions per millisecond: the sights take 200 ms to come up and 100 ms to go
    // down.
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_ADS_IN_RATE, 1.0f / 200.0f);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_ADS_OUT_RATE, 1.0f / 100.0f);
    // The copies take the rifle as it is at this point, so fields meant for all the weapons have
    // to be set above.
    FFWWeaponDescription knife = rifle;
    knife.name = "knife";
    // This flag makes a finished swing go on to the recovery state instead of straight to idle.
    FFW_PutU8(&knife.def, FFW_WEAPDEF_ACTION_FLAGS + 9, 1);
    FFWWeaponDescription sniper = rifle;
    sniper.name = "sniper";
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_CAN_HOLD_BREATH, 1);
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_FLAGS + 9, 1);  // a variable zoom
    FFWWeaponDescription mounted = rifle;
    mounted.name = "mounted";
    FFW_PutU8(&mounted.def, FFW_WEAPDEF_FREEZES_MOVEMENT, 1);
    FFWWeaponDescription heavy = rifle;
    heavy.name = "heavy";
    FFW_PutF32(&heavy.def, FFW_WEAPDEF_MOVE_SPEED_SCALES, 0.8f);      // carried
    FFW_PutF32(&heavy.def, FFW_WEAPDEF_MOVE_SPEED_SCALES + 4, 0.5f);  // aimed
    // Lungers: lunge time 450 ms, lunge delay 300 or 50 ms.
    FFWWeaponDescription lunger = rifle;
    lunger.name = "lunger";
    SetTime(&lunger, 11, 450);
    SetTime(&lunger, 2, 300);
    // Copied from lunger, not from rifle, so that it keeps the 450 ms lunge time and differs in
    // the delay alone.
    FFWWeaponDescription quickLunger = lunger;
    quickLunger.name = "quick_lunger";
    SetTime(&quickLunger, 2, 50);
    Load({rifle, knife, sniper, mounted, heavy, lunger, quickLunger});
    rifle_ = Packed(Register("rifle"));
    knife_ = Packed(Register("knife"));
    sniper_ = Packed(Register("sniper"));
    mounted_ = Packed(Register("mounted"));
    heavy_ = Packed(Register("heavy"));
    lunger_ = Packed(Register("lunger"));
    quickLunger_ = Packed(Register("quick_lunger"));
  }
  uint32_t rifle_ = 0, knife_ = 0, sniper_ = 0, mounted_ = 0, heavy_ = 0;
  uint32_t lunger_ = 0, quickLunger_ = 0;
};

TEST_F(WeaponMeleeSightsTest, SwingWithoutATargetRunsItsTimeAndReturnsToReady) {
  Hold(rifle_, 10, 0);
  EXPECT_EQ(Step(kMelee, 16), Events{EV_FIRE_MELEE_SWIPE});
  EXPECT_EQ(Hand().state, WS_MELEE_SWING);
  // The step that starts the swing takes nothing off its timer.
  EXPECT_EQ(Hand().stateTimer, 400);
  EXPECT_EQ(Hand().delayTimer, 0);
  EXPECT_EQ(AnimNumber(), WANIM_MELEE_SWING);
  EXPECT_EQ(ps_->spreadScale, 255.0f);  // a melee opens the spread
  EXPECT_EQ(Step(kMelee, 100), Events{});  // held, not pressed anew
  // The 100 ms of the held step and these 300 ms use up the 400 ms swing.
  Step(0, 300);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(AnimNumber(), 0);
}

TEST_F(WeaponMeleeSightsTest, KnifeSwingRecoversWithTheQuickRaiseAtMost350) {
  Hold(knife_, 10, 0);
  Step(kMelee, 16);
  Step(0, 400);
  EXPECT_EQ(Hand().state, WS_MELEE_RECOVER);
  // The weapon's quick raise is 500 ms, so the recovery is cut to its limit.
  EXPECT_EQ(Hand().stateTimer, 350);
  EXPECT_EQ(AnimNumber(), WANIM_QUICK_RAISE);
  Step(0, 350);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

// A running state timer refuses the melee while shooting but not while reloading. The trigger case
// has no timer at all and is refused for the held fire button.
TEST_F(WeaponMeleeSightsTest, MeleeRefusedByRunningTimersTheTriggerOrTheSights) {
  struct Case {
    const char* name;
    int32_t state, stateTimer;
    uint32_t extraButtons;
    bool melees;
  } cases[] = {
      {"ready", WS_IDLE, 0, 0, true},
      {"reloading: its timers may run", WS_RELOAD, 500, 0, true},
      {"shooting", WS_SHOOT, 80, 0, false},
      {"trigger held with a fire time", WS_IDLE, 0, kFire, false},
      {"flinching", WS_FLINCH_HOLD, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(rifle_, 10, 5);
    ps_->weaponHands[0].state = c.state;
    ps_->weaponHands[0].stateTimer = c.stateTimer;
    // The flinch gets an end one second ahead so that it is still going on during the step; the
    // other cases have none.
    BG_SetPlayerStateWord(ps_.get(), PS_WEAPON_FLINCH_END_OFFSET, c.state == WS_FLINCH_HOLD ? time_ + 1000 : 0);
    // The melee button of the case before would otherwise count as held, and a held button starts
    // no melee.
    pm_.command.buttonBits = 0;
    Step(kMelee | c.extraButtons, 16);
    EXPECT_EQ(Hand().state == WS_MELEE_SWING, c.melees);
  }
}

// A melee press with a target in reach lunges: the lunge times of its animation, the delay at
// least 200 ms, the crouched animation and event for a crouched target (entity 7, 60 units
// ahead on the same floor, found through the side callbacks).
class LungeStart : public WeaponMeleeSightsTest {
 protected:
  void SetUp() override {
    WeaponMeleeSightsTest::SetUp();
    world_.Install();
    // The callbacks are plain function pointers, so their lambdas cannot capture the fixture; the
    // record callback reaches the target through this pointer instead.
    s_lunge = this;
    EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
    row.entityOrigin = [](int32_t, int32_t e, float* out) {
      if (e != 7) return false;
      Math_Vec3Set(out, 60.0f, 0.0f, 0.0f);
      return true;
    };
    row.entityVelocity = [](int32_t, int32_t e, float* out) {
      if (e != 7) return false;
      Math_Vec3Set(out, 0.0f, 0.0f, 0.0f);
      return true;
    };
    row.entityRecord = [](int32_t, int32_t e) -> const void* { return e == 7 ? &s_lunge->target_ : nullptr; };
    // The member has no initializer, so it is cleared before the ground word is written.
    std::memset(&target_, 0, sizeof(target_));
    reinterpret_cast<int32_t*>(&target_)[ES_WORD_GROUND] = 2046;
  }
  void TearDown() override {
    MoveWorld::Uninstall();
    WeaponMeleeSightsTest::TearDown();
  }
  // Holds the weapon with the lunge animation in its hand table (an animation without frames:
  // no "contact" note) and presses melee at entity 7.
  std::vector<int32_t> Press(uint32_t weapon) {
    Hold(weapon, 10, 0);
    ps_->eyeHeightGoal = 55;
    ps_->moverEnt = 2047;
    // The lunge takes its times from the weapon's animation, so the hand table needs entries
    // before melee is pressed.
    ps_->weaponAnimTables[0][0] = &kAnim;
    ps_->weaponAnimTables[0][1] = &kAnim;
    ps_->weaponAnimTables[0][10] = &kAnim;
    pm_.command.meleeTarget = 7;
    // Matches the 60 units at which the origin callback places entity 7.
    pm_.command.meleeParam = 60;
    return Step(kMelee, 16);
  }
  static inline LungeStart* s_lunge = nullptr;
  static inline XAnim kAnim{};
  MoveWorld world_;
  EntityState target_;
};

TEST_F(LungeStart, AMeleeAtATargetInReachLungesWithItsDelayAtLeast200) {
  struct Case {
    const char* name;
    int32_t lungeDelay;
    uint32_t targetFlags;
    int32_t event, anim, delay;
  } cases[] = {
      {"a standing target", 300, 0, EV_FIRE_MELEE_STAND, WANIM_MELEE_LUNGE, 300},
      {"a short delay is lengthened", 50, 0, EV_FIRE_MELEE_STAND, WANIM_MELEE_LUNGE, 200},
      {"a crouched target", 300, 0x4, EV_FIRE_MELEE_CROUCH, WANIM_MELEE_LUNGE_LOW, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    // Set again for each case, after the player has been reset.
    pml_.onGround = true;
    target_.stateFlags = c.targetFlags;
    // The delay in the case picks the weapon: 300 is lunger, 50 is quick_lunger.
    const uint32_t weapon = c.lungeDelay == 300 ? lunger_ : quickLunger_;
    const std::vector<int32_t> events = Press(weapon);
    EXPECT_EQ(events, (Events{c.event}));
    EXPECT_EQ(Hand().state, WS_MELEE_LUNGE);
    EXPECT_EQ(AnimNumber(), c.anim);
    // The lunge's own 450 ms, not the 400 ms of a swing.
    EXPECT_EQ(Hand().stateTimer, 450);
    EXPECT_EQ(Hand().delayTimer, c.delay);
  }
  // A prone target is no lunge: a swing.
  ResetPlayer();
  // The target is as near as before and the weapon can lunge; the prone flag alone turns the
  // attack into a swing.
  target_.stateFlags = 0x8;
  EXPECT_EQ(Press(lunger_), Events{EV_FIRE_MELEE_SWIPE});
  EXPECT_EQ(Hand().state, WS_MELEE_SWING);
}

// The server and a predicting client start the same melee from the same command, also when the
// command asks for a charge past the lunge range (as a client with a longer charge range does).
TEST_F(WeaponMeleeSightsTest, BothSidesKeepTheChargeDistanceTheCommandAsksFor) {
  struct {
    int32_t target, param;
  } cases[] = {{2047, 200}, {5, 200}, {5, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " " << c.param);
    // Indexed by side, which works because the two side constants are 0 and 1.
    int32_t distance[2] = {}, state[2] = {};
    for (int32_t side : {PMOVE_SIDE_SERVER, PMOVE_SIDE_CLIENT}) {
      // The second side has to start from the same player as the first, or the comparison would
      // show the first side's leftovers.
      ResetPlayer();
      pm_.side = side;
      Hold(rifle_, 10, 0);
      pm_.command.meleeTarget = static_cast<uint16_t>(c.target);
      pm_.command.meleeParam = static_cast<uint8_t>(c.param);
      Step(kMelee, 16);
      distance[side] = ps_->chargeDistance;
      state[side] = Hand().state;
    }
    EXPECT_EQ(distance[PMOVE_SIDE_SERVER], distance[PMOVE_SIDE_CLIENT]);
    // Comparing the sides is not enough, since both could shorten the charge alike; the distance
    // must also be the one in the command.
    EXPECT_EQ(distance[PMOVE_SIDE_SERVER], c.param);
    EXPECT_EQ(state[PMOVE_SIDE_SERVER], state[PMOVE_SIDE_CLIENT]);
  }
}

// The cases put the hand in the middle of a lunge and supply the melee result directly. Results 1
// and 2 end the charge, while 0 and 3 leave its target in place. Blood comes with 2 and 3,
// standing or crouched according to the lunge animation that is playing.
TEST_F(WeaponMeleeSightsTest, LungeResultsGiveBloodAndKeepTheLungesTime) {
  struct Case {
    int32_t meleeResult, anim;
    Events events;
    int32_t chargeTarget;
  } cases[] = {
      {0, WANIM_MELEE_LUNGE, {}, 7},
      {1, WANIM_MELEE_LUNGE, {}, 2047},
      {2, WANIM_MELEE_LUNGE, {EV_MELEE_BLOOD_STAND}, 2047},
      {2, WANIM_MELEE_LUNGE_LOW, {EV_MELEE_BLOOD_CROUCH}, 2047},
      {3, WANIM_MELEE_LUNGE, {EV_MELEE_BLOOD_STAND}, 7},  // the charge goes on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meleeResult);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    WeaponHandState& w = ps_->weaponHands[0];
    w.state = WS_MELEE_LUNGE;
    w.stateTimer = 300;
    // The step below lasts exactly this delay, so the result is handled in it, and 300 - 200
    // leaves the 100 ms with which the swing carries on.
    w.delayTimer = 200;
    BG_WriteHandAnim(ps_.get(), c.anim, 0);
    ps_->chargeTarget = 7;
    ps_->meleeResult = c.meleeResult;
    EXPECT_EQ(Step(0, 200), c.events);
    EXPECT_EQ(Hand().state, WS_MELEE_SWING);
    EXPECT_EQ(Hand().stateTimer, 100);
    EXPECT_EQ(ps_->chargeTarget, c.chargeTarget);
  }
}

TEST_F(WeaponMeleeSightsTest, SightsComeUpAndGoDownAtTheWeaponsRates) {
  Hold(rifle_, 10, 0);
  ps_->statusFlags |= 0x4000;
  // At 1/200 per ms the fraction goes 0.25, 0.75 and then 1.25, held at 1. At 1/100 per ms it
  // falls to 0.5 and would then reach -0.3, held at 0.
  struct Frame {
    uint32_t buttons;
    int32_t msec;
    float ads;
  } frames[] = {{kAds, 50, 0.25f}, {kAds, 100, 0.75f}, {kAds, 100, 1.0f}, {0, 50, 0.5f}, {0, 80, 0.0f}};
  for (const Frame& f : frames) {
    pm_.previousCommand = pm_.command;
    pm_.command.buttonBits = f.buttons;
    // The flag is worked out from the buttons first; the step then moves the aim fraction up or
    // down by it.
    BG_UpdateAdsFlag(&pm_);
    Step(f.buttons, f.msec);
    EXPECT_FLOAT_EQ(ps_->adsFraction, f.ads);
  }
}

// Moves of 50 ms through the movement driver on a floor, the rifle held, the command's buttons
// given; the player state carries on from move to move.
class AimedMoves : public WeaponMeleeSightsTest {
 protected:
  void SetUp() override {
    WeaponMeleeSightsTest::SetUp();
    world_.Install();
    world_.AddFloor(0);
    // This replaces the player made by the base fixture, so the weapon and the status bit must be
    // set afterwards.
    ps_ = MakeRestingPlayer();
    Hold(rifle_, 10, 0);
    ps_->statusFlags |= 0x4000;  // a weapon may be aimed
  }
  void TearDown() override {
    MoveWorld::Uninstall();
    WeaponMeleeSightsTest::TearDown();
  }
  // Runs one 50 ms move with a context of its own. The buttons of the last move become the
  // previous command, so a button given twice in a row is held and not pressed again.
  void Move(uint32_t buttons, int8_t forward = 0) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps_.get(), 50, forward, 0, buttons);
    pm.previousCommand.buttonBits = lastButtons_;
    // Both commands select the weapon already in hand, so no weapon change gets in the way.
    pm.command.selectedWeapon = ps_->currentWeapon;
    pm.previousCommand.selectedWeapon = ps_->currentWeapon;
    BG_PlayerMove(&pm);
    lastButtons_ = buttons;
  }
  MoveWorld world_;
  uint32_t lastButtons_ = 0;
};

// Four moves of 50 ms at 1/200 per ms bring the sights fully up at time 1200. The fifth move keeps
// 1200 instead of moving on with the clock, and the first move that lowers the sights sets it back
// to 0.
TEST_F(AimedMoves, TheFullAimTimeIsTheCommandTimeOfTheStepThatReachedFullAimAndClearsWhenTheSightsDrop) {
  struct Frame {
    uint32_t buttons;
    float ads;
    int32_t fullTime;
  } frames[] = {{kAds, 0.25f, 0},    {kAds, 0.5f, 0},    {kAds, 0.75f, 0},
                {kAds, 1.0f, 1200}, {kAds, 1.0f, 1200}, {0, 0.5f, 0}};
  for (const Frame& f : frames) {
    Move(f.buttons);
    EXPECT_FLOAT_EQ(ps_->adsFraction, f.ads) << ps_->lastCommandTime;
    EXPECT_EQ(ps_->adsFullTime, f.fullTime) << ps_->lastCommandTime;
  }
}

// Each case starts with the sights up and the slow aim on, makes one change and runs one more
// move. State 7 and the other perk bit are there as counterparts, to show that it is the
// particular state or bit that matters.
TEST_F(AimedMoves, OnlyALivingUprightPlayerAimingHisOwnWeaponMovesSlowlyWhileAiming) {
  struct Case {
    const char* name;
    uint32_t buttons;
    void (*change)(PlayerState*);
    bool slow;
  } cases[] = {
      {"aiming", kAds, [](PlayerState*) {}, true},
      {"the aim button let go", 0, [](PlayerState*) {}, false},
      {"dead", kAds, [](PlayerState* ps) { ps->moveType = MOVE_DEAD; }, false},
      {"prone", kAds, [](PlayerState* ps) { ps->moveFlags |= MOVEF_PRONE; }, false},
      {"on a turret", kAds, [](PlayerState* ps) { ps->entityFlags |= 0x800; }, false},
      {"hand in state 8", kAds, [](PlayerState* ps) { ps->weaponHands[0].state = 8; }, false},
      {"hand in state 12", kAds, [](PlayerState* ps) { ps->weaponHands[0].state = 12; }, false},
      {"hand in state 7", kAds, [](PlayerState* ps) { ps->weaponHands[0].state = 7; }, true},
      {"perk bit 0x100000", kAds, [](PlayerState* ps) { ps->perks[0] |= 0x100000; }, false},
      {"another perk bit", kAds, [](PlayerState* ps) { ps->perks[0] |= 0x80000; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps_ = MakeRestingPlayer();
    Hold(rifle_, 10, 0);
    ps_->statusFlags |= 0x4000;
    // 250 ms in all, more than the 200 ms the sights need.
    for (int32_t i = 0; i < 5; ++i) Move(kAds);  // the sights are up
    ASSERT_TRUE(ps_->moveFlags & MOVEF_SIGHTS);
    // Both flags must be on before the change, or a case that expects no slow aim would pass
    // without testing anything.
    ASSERT_TRUE(ps_->moveFlags & MOVEF_SLOW_AIM);
    c.change(ps_.get());
    Move(c.buttons);
    EXPECT_EQ((ps_->moveFlags & MOVEF_SLOW_AIM) != 0, c.slow);
  }
}

TEST_F(AimedMoves, AWeaponThatFreezesMovementHoldsThePlayerWhileItsShotRuns) {
  for (bool freezes : {false, true}) {
    SCOPED_TRACE(freezes ? "freezes" : "does not freeze");
    ps_ = MakeRestingPlayer();
    Hold(freezes ? mounted_ : rifle_, 10, 0);
    Move(kFire, 127);  // the shot starts at the end of this move
    ASSERT_EQ(Hand().state, WS_SHOOT);
    // The first move has already pushed the player forward, so the speed is cleared to leave what
    // the move during the shot adds.
    ps_->velocity[0] = 0.0f;
    Move(kFire, 127);
    if (freezes) {
      EXPECT_EQ(ps_->velocity[0], 0.0f);
    } else {
      EXPECT_GT(ps_->velocity[0], 0.0f);
    }
  }
}

// One 50 ms walk from rest: acceleration 9 x 0.05 x the wish speed (at least 100), at most the
// wish speed. The heavy weapon carries at 0.8 (152: 68.4) and aims at 0.5 on top of the slow
// aim's 0.4 (38: all 38); a weapon without scales walks at 190 (85.5) and aims at 76 (45).
TEST_F(AimedMoves, TheWeaponsCarryScaleAndItsAimedScaleSetTheWalkingPace) {
  struct Case {
    bool heavy, aimed;
    float speed;
  } cases[] = {{true, false, 68}, {true, true, 38}, {false, false, 86}, {false, true, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.heavy ? "heavy" : "rifle") << (c.aimed ? " aimed" : " at the hip"));
    ps_ = MakeRestingPlayer();
    Hold(c.heavy ? heavy_ : rifle_, 10, 0);
    ps_->statusFlags |= 0x4000;
    const uint32_t buttons = c.aimed ? kAds : 0;
    // These moves have no forward input; they give the sights time to come up before the walk is
    // measured.
    for (int32_t i = 0; i < 5; ++i) Move(buttons);
    ASSERT_EQ((ps_->moveFlags & MOVEF_SLOW_AIM) != 0, c.aimed);
    Math_Vec3Set(ps_->velocity, 0.0f, 0.0f, 0.0f);
    Move(buttons, 127);
    // The speeds come out as whole units: 68.4 gives 68 and 85.5 gives 86.
    EXPECT_FLOAT_EQ(ps_->velocity[0], c.speed);
  }
}

// The flag needs the fire button, a round in the clip and a move type that can shoot; each
// refusing case takes away one of the three.
TEST_F(AimedMoves, TheFiringFlagMarksAShotHeldWithAmmoFromTheReadyOrShootingHand) {
  struct Case {
    const char* name;
    int32_t clip;
    uint32_t buttons;
    int32_t moves;  // 1: from the ready hand, 2: from the shooting hand
    int32_t moveType;
    bool firing;
  } cases[] = {
      {"ready, fire held", 10, kFire, 1, MOVE_NORMAL, true},
      {"shooting, fire held", 10, kFire, 2, MOVE_NORMAL, true},
      {"no fire button", 10, 0, 1, MOVE_NORMAL, false},
      {"an empty clip", 0, kFire, 1, MOVE_NORMAL, false},
      {"frozen move type", 10, kFire, 1, MOVE_FROZEN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps_ = MakeRestingPlayer();
    ps_->moveType = c.moveType;
    Hold(rifle_, c.clip, 0);
    for (int32_t i = 0; i < c.moves; ++i) Move(c.buttons);
    // Makes sure the first move really started a shot, so that the second one ran from the
    // shooting hand.
    if (c.moves == 2) {
      ASSERT_EQ(Hand().state, WS_SHOOT);
    }
    EXPECT_EQ((ps_->entityFlags & PS_EFLAG_FIRING) != 0, c.firing);
  }
}

// The flag is worked out anew on each call, so with the button held it can be lost to one
// condition and gained again. Each refusal is undone before the next is tried, which leaves a
// single reason for each answer.
TEST_F(WeaponMeleeSightsTest, NoSightsWhenDualWieldedDisabledOrProneAndMoving) {
  Hold(rifle_, 10, 0);
  ps_->statusFlags |= 0x4000;
  pm_.command.buttonBits = kAds;
  BG_UpdateAdsFlag(&pm_);
  EXPECT_TRUE(ps_->moveFlags & MOVEF_SIGHTS);
  ps_->dualWieldActive = 1;
  BG_UpdateAdsFlag(&pm_);
  EXPECT_FALSE(ps_->moveFlags & MOVEF_SIGHTS);
  ps_->dualWieldActive = 0;
  ps_->weaponModeBits |= WMB_ADS_DISABLED;
  BG_UpdateAdsFlag(&pm_);
  EXPECT_FALSE(ps_->moveFlags & MOVEF_SIGHTS);
  ps_->weaponModeBits = 0;
  // Prone and moving, the player keeps crawling while the button is merely held. A new press wins
  // over the crawl instead.
  ps_->moveFlags |= MOVEF_PRONE;
  pm_.command.moveForward = 100;
  pm_.previousCommand.buttonBits = kAds;  // held, not pressed anew
  BG_UpdateAdsFlag(&pm_);
  EXPECT_FALSE(ps_->moveFlags & MOVEF_SIGHTS);
  pm_.previousCommand.buttonBits = 0;  // pressed anew: sights, and the crawl stops
  BG_UpdateAdsFlag(&pm_);
  EXPECT_TRUE(ps_->moveFlags & MOVEF_SIGHTS);
  EXPECT_TRUE(ps_->moveFlags & MOVEF_PRONE_STILL);
}

TEST_F(WeaponMeleeSightsTest, ScriptSeesTheWeaponPositionWhateverEndsTheSights) {
  auto context = std::make_unique<BgContext>();
  // Puts the old context back even when an ASSERT leaves the test early. It is declared after the
  // new context, so it is destroyed first and the global pointer never refers to freed memory. It
  // must also be created before BG_SetContext, since it saves the context current at that moment.
  struct Restore {
    BgContext* saved = BG_GetContext();
    ~Restore() { BG_SetContext(saved); }
  } restore;
  BG_SetContext(context.get());
  ClientAnimInfo* ci = BG_GetClientAnimInfo(ps_->entityNumber);
  ASSERT_NE(ci, nullptr);
  Hold(rifle_, 10, 0);
  ps_->statusFlags |= 0x4000;
  pm_.command.buttonBits = kAds;
  BG_UpdateAdsFlag(&pm_);
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_WEAPON_POSITION), 1);
  // The button stays down here, so the pose has to follow the sights and not the command.
  ps_->dualWieldActive = 1;  // refused: the sights drop and so does the pose
  BG_UpdateAdsFlag(&pm_);
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_WEAPON_POSITION), 0);
  ps_->dualWieldActive = 0;
  BG_UpdateAdsFlag(&pm_);
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_WEAPON_POSITION), 1);
  pm_.command.buttonBits = 0;  // released
  BG_UpdateAdsFlag(&pm_);
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_WEAPON_POSITION), 0);
}

TEST_F(WeaponMeleeSightsTest, BreathHoldsUpToItsLimitThenRecoversBeforeAnotherHold) {
  Hold(sniper_, 10, 0);
  // A hold starts only with the sights fully up.
  ps_->adsFraction = 1.0f;
  ps_->weaponSwayScale = 1.0f;
  pm_.command.buttonBits = kHoldBreath;
  pml_.stepSeconds = 0.1f;
  BG_UpdateBreath(&pm_, 100, 0.1f);
  EXPECT_TRUE(ps_->weaponModeBits & WMB_HOLD_BREATH);
  EXPECT_EQ(ps_->breathHeldTime, 100);
  EXPECT_LT(ps_->weaponSwayScale, 1.0f);  // steadier toward 1 - adsFraction
  // 100 ms from the first update and 44 x 100 more make 4500, the limit without perks.
  for (int32_t i = 0; i < 44; ++i) BG_UpdateBreath(&pm_, 100, 0.1f);
  EXPECT_EQ(ps_->breathHeldTime, 4500);
  BG_UpdateBreath(&pm_, 100, 0.1f);  // out of breath: the recovery penalty
  EXPECT_FALSE(ps_->weaponModeBits & WMB_HOLD_BREATH);
  // 4500 plus a penalty of 1000.
  EXPECT_EQ(ps_->breathHeldTime, 5500);
  BG_UpdateBreath(&pm_, 100, 0.1f);  // still held, but no new hold until recovered
  EXPECT_FALSE(ps_->weaponModeBits & WMB_HOLD_BREATH);
  EXPECT_EQ(ps_->breathHeldTime, 5400);
  EXPECT_GT(ps_->weaponSwayScale, 1.0f);  // a stronger sway afterwards
  // The recovery counts down with time: 5400 takes 54 updates of 100 ms.
  for (int32_t i = 0; i < 54; ++i) BG_UpdateBreath(&pm_, 100, 0.1f);
  EXPECT_EQ(ps_->breathHeldTime, 0);
  // The button was never let go; at 0 the hold starts again without a new press.
  BG_UpdateBreath(&pm_, 100, 0.1f);
  EXPECT_TRUE(ps_->weaponModeBits & WMB_HOLD_BREATH);
}

// One 100 ms breath update from a sway scale of 1: a hold steadies toward 1 - adsFraction at
// rate 1; afterwards the sway grows toward (k - 1) x adsFraction + 1, k = held / 5500 x 3.5 + 1,
// at rate 6.
TEST_F(WeaponMeleeSightsTest, TheSwayScaleMovesTowardTheBreathsTarget) {
  struct Case {
    const char* name;
    bool holding;
    float ads;
    int32_t held;
    float scale;
  } cases[] = {
      {"holding, fully aimed", true, 1.0f, 0, 1.0f + (0.0f - 1.0f) * 0.1f},
      {"holding, half aimed", true, 0.5f, 0, 1.0f},  // a hold needs the sights fully up
      {"out of breath, fully aimed", false, 1.0f, 5500, 1.0f + (4.5f - 1.0f) * 0.6f},
      {"recovering, half aimed", false, 0.5f, 2750, 1.0f + (1.875f - 1.0f) * 0.6f},
  };
  // For the last case k is 2750 / 5500 x 3.5 + 1 = 2.75, the target 1.75 x 0.5 + 1 = 1.875, and
  // 0.6 of the way there from 1 gives 1.525.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(sniper_, 10, 0);
    ps_->adsFraction = c.ads;
    ps_->weaponSwayScale = 1.0f;
    ps_->breathHeldTime = c.held;
    pm_.command.buttonBits = c.holding ? kHoldBreath : 0;
    // Without a hold the update gets 0 ms, so the recovery does not lower the held time and k
    // stays at the case's value; the 0.1 s still moves the sway.
    BG_UpdateBreath(&pm_, c.holding ? 100 : 0, 0.1f);
    EXPECT_NEAR(ps_->weaponSwayScale, c.scale, 1e-5f);
  }
}

TEST_F(WeaponMeleeSightsTest, FullyAimedMeleeButtonMeleesOnlyWithoutSightOrBreathUse) {
  Hold(sniper_, 10, 0);
  ps_->adsFraction = 1.0f;
  ps_->moveFlags |= MOVEF_SIGHTS;  // the sights stay up through the step
  // The sniper can hold breath and has a variable zoom; the rifle has neither, which is why its
  // answer below is 1.
  EXPECT_EQ(BG_WeaponMeleeWhileAimed(ps_.get()), 0);
  Step(kMelee, 16);
  EXPECT_NE(Hand().state, WS_MELEE_SWING);
  ResetPlayer();
  Hold(rifle_, 10, 0);
  ps_->adsFraction = 1.0f;
  EXPECT_EQ(BG_WeaponMeleeWhileAimed(ps_.get()), 1);
}

TEST_F(WeaponMeleeSightsTest, TheThirdPersonCameraRaisesTheSightsTwiceAsFast) {
  struct Case {
    bool thirdPerson;
    float afterFifty;
  } cases[] = {{false, 0.25f}, {true, 0.5f}};
  for (const Case& c : cases) {
    ResetPlayer();
    // Lives for one pass of the loop, so the camera setting is off again before the next case.
    ThirdPersonSetting setting(c.thirdPerson);
    Hold(rifle_, 10, 0);
    ps_->statusFlags |= 0x4000;
    pm_.command.buttonBits = kAds;
    BG_UpdateAdsFlag(&pm_);
    Step(kAds, 50);
    // 50 ms at 1/200 per ms is 0.25, doubled in third person.
    EXPECT_FLOAT_EQ(ps_->adsFraction, c.afterFifty) << "third person " << c.thirdPerson;
  }
}

TEST_F(WeaponMeleeSightsTest, TheShoulderSwapPressKeepsTheSightsOnlyInThirdPersonWhileTheyRise) {
  struct Case {
    const char* what;
    bool thirdPerson;
    float ads;
    bool sights;
  } cases[] = {
      {"first person, sights rising", false, 0.5f, false},
      {"third person, sights down", true, 0.0f, false},
      {"third person, sights rising", true, 0.5f, true},
  };
  for (const Case& c : cases) {
    ResetPlayer();
    ThirdPersonSetting setting(c.thirdPerson);
    Hold(rifle_, 10, 0);
    ps_->statusFlags |= 0x4000;
    ps_->adsFraction = c.ads;
    pm_.previousCommand.buttonBits = kAds | kThirdPersonAds;
    // The aim buttons are the same in both commands, so the swap button is the only new press.
    pm_.command.buttonBits = kAds | kThirdPersonAds | kBreathAlt;
    BG_UpdateAdsFlag(&pm_);
    EXPECT_EQ((ps_->moveFlags & MOVEF_SIGHTS) != 0, c.sights) << c.what;
  }
}

TEST_F(WeaponMeleeSightsTest, TheVariableZoomGivesTheFieldOfViewOfItsLevel) {
  Hold(sniper_, 10, 0);
  // The rifle is held too, so its 0 below comes from having no variable zoom and not from being
  // absent.
  Hold(rifle_, 10, 0, false);
  struct Case {
    int32_t level;
    float fov;
  } cases[] = {{0, 25.0f}, {1, 15.0f}, {2, 8.0f}};
  for (const Case& c : cases) {
    // The zoom level belongs to the slot that holds the weapon, so the weapon must be held before
    // its state can be changed.
    BG_GetWeaponSlotState(ps_.get(), sniper_)->zoomLevel = c.level;
    EXPECT_FLOAT_EQ(BG_GetVariableZoomFov(ps_.get(), sniper_), c.fov) << "level " << c.level;
  }
  EXPECT_FLOAT_EQ(BG_GetVariableZoomFov(ps_.get(), rifle_), 0.0f);  // no variable zoom
  EXPECT_FLOAT_EQ(BG_GetVariableZoomFov(ps_.get(), 0), 0.0f);
  ResetPlayer();
  EXPECT_FLOAT_EQ(BG_GetVariableZoomFov(ps_.get(), sniper_), 0.0f);  // not held
}

// The extra breath settings are seconds from the console, up to the largest float: the longest
// hold stays a count of milliseconds with room for the recovery penalty above it.
TEST_F(WeaponMeleeSightsTest, ExtraBreathSettingsAtAnySizeKeepTheHoldInRange) {
  BG_RegisterDvars();
  // The settings outlast the test, so they are put back however it ends.
  struct Restore {
    ~Restore() {
      Dvar_SetFloat(g_perkDvars.extraBreath, 5.0f);
      Dvar_SetFloat(g_perkDvars.improvedExtraBreath, 5.0f);
    }
  } restore;
  // The largest 32-bit value less the 1000 ms penalty, so that adding the penalty to the longest
  // hold just fits.
  constexpr int32_t kLongest = 0x7FFFFFFF - 1000;
  struct Case {
    const char* what;
    bool holdBreath, improved;
    float extra, improvedExtra;
    int32_t max;
  } cases[] = {
      {"no perk", false, false, 5.0f, 5.0f, 4500},
      {"the perk", true, false, 5.0f, 5.0f, 9500},
      {"both perks", true, true, 5.0f, 2.5f, 12000},
      {"a billion seconds", true, false, 1e9f, 5.0f, kLongest},
      {"the largest floats", true, true, 3.4e38f, 3.4e38f, kLongest},
  };
  // Each perk adds its setting in milliseconds to the 4500: 4500 + 5000 is 9500, and 2500 more is
  // 12000. A billion seconds would be 10^12 ms, far past 32 bits, so the sum is held at the
  // longest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloat(g_perkDvars.extraBreath, c.extra);
    Dvar_SetFloat(g_perkDvars.improvedExtraBreath, c.improvedExtra);
    ResetPlayer();
    Hold(sniper_, 10, 0);
    // Perk bits are spread over 32-bit words: the number divided by 32 picks the word and the
    // remainder the bit, so bit 37 would be bit 5 of word 1.
    if (c.holdBreath) ps_->perks[PERKBIT_HOLDBREATH >> 5] |= 1u << (PERKBIT_HOLDBREATH & 31);
    if (c.improved) ps_->perks[PERKBIT_IMPROVEDHOLDBREATH >> 5] |= 1u << (PERKBIT_IMPROVEDHOLDBREATH & 31);
    EXPECT_EQ(BG_GetMaxBreathTime(ps_.get()), c.max);
    // A hold up to the longest and past it: the penalty is added without leaving the range.
    ps_->adsFraction = 1.0f;
    ps_->weaponSwayScale = 1.0f;
    pm_.command.buttonBits = kHoldBreath;
    BG_UpdateBreath(&pm_, 100, 0.1f);
    EXPECT_TRUE(ps_->weaponModeBits & WMB_HOLD_BREATH);
    // The hold has to be running already; jumping to the limit then makes the next update the one
    // that runs out of breath, without simulating the whole hold.
    ps_->breathHeldTime = c.max;
    BG_UpdateBreath(&pm_, 100, 0.1f);
    EXPECT_FALSE(ps_->weaponModeBits & WMB_HOLD_BREATH);
    EXPECT_EQ(ps_->breathHeldTime, c.max + 1000);
  }
}

}  // namespace
