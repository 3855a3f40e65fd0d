// Switching in the weapon step: the put-away, the change when it is down and the raise, with
// the quick timing of pistols and mantles, the first raise, re-selection during a put-away and
// the quick-swap perk.
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

using Events = std::vector<int32_t>;

FFWWeaponDescription Timed(const char* name, int32_t weaponClass) {
  FFWWeaponDescription w = Gun(name, 1, 10, 100);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, weaponClass);
  FFW_PutI32(&w.def, FFW_WEAPDEF_PLAYER_ANIM_TYPE, weaponClass + 1);
  SetTime(&w, kTDrop, 200);
  SetTime(&w, kTRaise, 300);
  SetTime(&w, kTQuickDrop, 100);
  SetTime(&w, kTQuickRaise, 150);
  SetTime(&w, kTEmptyDrop, 120);
  SetTime(&w, kTEmptyRaise, 180);
  FFW_PutI32(&w.header, FFW_WEAPON_FIRST_RAISE_TIME, 500);
  FFW_PutI32(&w.header, FFW_WEAPON_DUAL_FIRST_RAISE_TIME, 500);
  return w;
}

class WeaponSwitchTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    // A rifle with a launcher as its alt mode: alt drop 250 ms, alt raise 350 ms either way.
    FFWWeaponDescription m4 = Timed("m4", 0), launcher = Timed("m4_gl", 7);
    m4.altWeaponName = "m4_gl";
    for (FFWWeaponDescription* w : {&m4, &launcher}) {
      SetTime(w, kTAltDrop, 250);
      FFW_PutI32(&w->header, FFW_WEAPON_ALT_RAISE_TIME, 350);
      FFW_PutI32(&w->header, FFW_WEAPON_DUAL_ALT_RAISE_TIME, 350);
    }
    // The two weapons whose raise ends at the interruptible note; these have no animations.
    Load({Timed("rifle", 0), Timed("smg", 3), Timed("pistol", 5), m4, launcher, Timed("venomxgun_mp", 0),
          Timed("qz9_aliendlc11_mp", 0)});
    rifle_ = Packed(Register("rifle"));
    smg_ = Packed(Register("smg"));
    pistol_ = Packed(Register("pistol"));
    m4_ = Packed(Register("m4"));
    Register("m4_gl");
    BG_RelinkWeaponDefs();  // links the alt weapon
  }
  uint32_t rifle_ = 0, smg_ = 0, pistol_ = 0, m4_ = 0;
};

constexpr uint32_t kAltButton = 0x400000;
constexpr uint32_t kFire = 0x1;

TEST_F(WeaponSwitchTest, PutAwayChangeAndRaiseByTargetAndClip) {
  struct Case {
    const char* name;
    bool targetRaisedBefore;
    bool pistol;
    int32_t currentClip, targetClip;
    bool quickSwapPerk;
    int32_t dropState, dropAnim, dropTime;
    int32_t raiseAnim, raiseTime, raiseEvent;
  } cases[] = {
      {"plain", true, false, 10, 10, false, WS_LOWER, WANIM_DROP, 200, WANIM_RAISE, 300, EV_RAISE_WEAPON},
      {"first raise", false, false, 10, 10, false, WS_LOWER, WANIM_DROP, 200, WANIM_FIRST_RAISE, 500,
       EV_FIRST_RAISE_WEAPON},
      {"empty clips", true, false, 0, 0, false, WS_LOWER, WANIM_EMPTY_DROP, 120, WANIM_EMPTY_RAISE, 180,
       EV_RAISE_WEAPON},
      {"pistol: quick", true, true, 10, 10, false, WS_LOWER_QUICK, WANIM_QUICK_DROP, 100, WANIM_QUICK_RAISE, 150,
       EV_RAISE_WEAPON},
      {"two primaries with quick swap: halved", true, false, 10, 10, true, WS_LOWER, WANIM_DROP, 100, WANIM_RAISE,
       150, EV_RAISE_WEAPON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    const uint32_t target = c.pistol ? pistol_ : smg_;
    Hold(rifle_, c.currentClip, 0);
    Hold(target, c.targetClip, 0, false);
    BG_GetWeaponSlotState(ps_.get(), target)->raisedBefore = c.targetRaisedBefore ? 1 : 0;
    if (c.quickSwapPerk) ps_->perks[1] |= 1u << (44 - 32);  // specialty_quickswap
    EXPECT_EQ(StepSelecting(0, 16, target), (Events{EV_WEAPON_SWITCH_STARTED, EV_PUTAWAY_WEAPON}));
    EXPECT_EQ(ps_->events.events[(ps_->events.sequence - 2) & 3].parameter, static_cast<int32_t>(target));
    EXPECT_EQ(Hand().state, c.dropState);
    EXPECT_EQ(AnimNumber(), c.dropAnim);
    EXPECT_EQ(Hand().stateTimer, c.dropTime);
    EXPECT_EQ(ps_->currentWeapon, rifle_);
    EXPECT_EQ(Step(0, c.dropTime), Events{c.raiseEvent});
    EXPECT_EQ(ps_->events.events[(ps_->events.sequence - 1) & 3].parameter, 0) << "a raise names no weapon";
    EXPECT_EQ(ps_->currentWeapon, target);
    EXPECT_EQ(Hand().state, WS_RAISE);
    EXPECT_EQ(AnimNumber(), c.raiseAnim);
    EXPECT_EQ(Hand().stateTimer, c.raiseTime);
    EXPECT_EQ(ps_->spreadScale, 255.0f);
    EXPECT_EQ(BG_GetWeaponSlotState(ps_.get(), target)->raisedBefore, 1);
    Step(0, c.raiseTime);
    EXPECT_EQ(Hand().state, WS_IDLE);
    EXPECT_EQ(AnimNumber(), 0);
    EXPECT_EQ(ps_->weaponModeBits & WMB_QUICK_SWAP_PAIR, 0u);
  }
}

// The alt-mode toggle lowers and raises with the alt animations and times, flips the slot's alt
// byte and the alt bit at the change, and keeps at least half the spread open.
TEST_F(WeaponSwitchTest, AnAltToggleLowersAndRaisesWithTheAltAnimationsAndFlipsTheMode) {
  struct Case {
    float spreadBefore, spreadAfter;
  } cases[] = {{200.0f, 200.0f}, {50.0f, 128.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spreadBefore);
    ResetPlayer();
    Hold(m4_, 10, 0);
    ps_->spreadScale = c.spreadBefore;
    EXPECT_EQ(Step(kAltButton, 16), (Events{EV_WEAPON_SWITCH_STARTED, EV_WEAPON_ALT}));
    EXPECT_EQ(Hand().state, WS_LOWER_ALT);
    EXPECT_EQ(AnimNumber(), WANIM_ALT_DROP);
    EXPECT_EQ(Hand().stateTimer, 250);
    EXPECT_FALSE(ps_->weaponModeBits & WMB_ALT_MODE);
    Step(kAltButton, 250);
    EXPECT_EQ(ps_->currentWeapon, m4_);
    EXPECT_EQ(Hand().state, WS_RAISE_ALT);
    EXPECT_EQ(AnimNumber(), WANIM_ALT_RAISE);
    EXPECT_EQ(Hand().stateTimer, 350);
    EXPECT_TRUE(ps_->weaponModeBits & WMB_ALT_MODE);
    EXPECT_EQ(BG_GetWeaponSlotState(ps_.get(), m4_)->altMode, 1);
    EXPECT_EQ(ps_->spreadScale, c.spreadAfter);
    Step(kAltButton, 350);
    EXPECT_EQ(Hand().state, WS_IDLE);
  }
  // A weapon never raised before only takes the alt flag.
  ResetPlayer();
  Hold(m4_, 10, 0);
  BG_GetWeaponSlotState(ps_.get(), m4_)->raisedBefore = 0;
  EXPECT_EQ(Step(kAltButton, 16), Events{});
  EXPECT_TRUE(ps_->weaponModeBits & WMB_ALT_MODE);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

TEST_F(WeaponSwitchTest, SelectingTheWeaponAgainDuringThePutAwayRaisesItQuickly) {
  Hold(rifle_, 10, 0);
  Hold(smg_, 10, 0, false);
  StepSelecting(0, 16, smg_);
  StepSelecting(0, 50, rifle_);
  EXPECT_EQ(ps_->currentWeapon, rifle_);
  EXPECT_EQ(Hand().state, WS_RAISE);
  EXPECT_EQ(AnimNumber(), WANIM_QUICK_RAISE);
  EXPECT_EQ(Hand().stateTimer, 150);
}

// The two named weapons end their raise at the interruptible note; without one the whole raise
// time holds, on a switch and on a re-selection during the put-away alike.
TEST_F(WeaponSwitchTest, TheNamedWeaponsRaiseForTheWholeTimeWithoutTheNote) {
  struct Case {
    const char* name;
    bool reselect;
    int32_t anim, time;
  } cases[] = {
      {"venomxgun_mp", false, WANIM_RAISE, 300},
      {"qz9_aliendlc11_mp", false, WANIM_RAISE, 300},
      {"venomxgun_mp", true, WANIM_QUICK_RAISE, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.reselect ? ": selected again" : ": switched to"));
    ResetPlayer();
    const uint32_t named = Packed(Register(c.name));
    if (c.reselect) {
      Hold(named, 10, 0);
      Hold(rifle_, 10, 0, false);
      StepSelecting(0, 16, rifle_);
      StepSelecting(0, 50, named);
    } else {
      Hold(rifle_, 10, 0);
      Hold(named, 10, 0, false);
      StepSelecting(0, 16, named);
      StepSelecting(0, 200, named);
    }
    ASSERT_EQ(ps_->currentWeapon, named);
    EXPECT_EQ(Hand().state, WS_RAISE);
    EXPECT_EQ(AnimNumber(), c.anim);
    EXPECT_EQ(Hand().stateTimer, c.time);
    // Still raising, and so not firing, until the raise time is up.
    EXPECT_EQ(StepSelecting(kFire, c.time - 1, named), Events{});
    EXPECT_EQ(Hand().state, WS_RAISE);
    EXPECT_EQ(Step(kFire, 1), Events{});
    EXPECT_EQ(Hand().state, WS_IDLE);
  }
}

TEST_F(WeaponSwitchTest, SwitchFromNoWeaponSkipsThePutAwayAndRaisesSilently) {
  Hold(smg_, 10, 0, false);
  BG_GetWeaponSlotState(ps_.get(), smg_)->raisedBefore = 0;
  ps_->currentWeapon = 0;
  // No drop: the lowering state has no time, so the same step's hand run raises the weapon,
  // without a raise event since nothing was held before.
  EXPECT_EQ(StepSelecting(0, 16, smg_), Events{});
  EXPECT_EQ(ps_->currentWeapon, smg_);
  EXPECT_EQ(Hand().state, WS_RAISE);
  EXPECT_EQ(AnimNumber(), WANIM_FIRST_RAISE);
  EXPECT_EQ(Hand().stateTimer, 500);
}

TEST_F(WeaponSwitchTest, LadderAndDisabledWeaponsPutTheWeaponAwayToNothing) {
  struct Case {
    const char* name;
    uint32_t moveFlags, modeBits;
    int32_t dropState, dropTime;
  } cases[] = {
      {"ladder: quick", MOVEF_LADDER, 0, WS_LOWER_QUICK, 100},
      {"weapons disabled", 0, WMB_WEAPONS_DISABLED, WS_LOWER, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(rifle_, 10, 0);
    Hold(smg_, 10, 0, false);
    ps_->moveFlags = c.moveFlags;
    ps_->weaponModeBits = c.modeBits;
    StepSelecting(0, 16, smg_);  // the command's choice is ignored
    EXPECT_EQ(Hand().state, c.dropState);
    EXPECT_EQ(Hand().stateTimer, c.dropTime);
    Step(0, c.dropTime);
    EXPECT_EQ(ps_->currentWeapon, 0u);
  }
}

TEST_F(WeaponSwitchTest, NoSwitchWhileShootingOrInMelee) {
  Hold(rifle_, 10, 0);
  Hold(smg_, 10, 0, false);
  Step(0x1, 16);
  StepSelecting(0x1, 16, smg_);
  EXPECT_EQ(Hand().state, WS_SHOOT);
  ps_->weaponHands[0].state = WS_MELEE_SWING;
  EXPECT_FALSE(BG_WeaponChangeAllowed(&pm_));
}

}  // namespace

namespace {

TEST_F(WeaponSwitchTest, ScriptLearnsTheNextWeaponAtThePutAwayAndTheNewOneAtTheRaise) {
  Hold(rifle_, 10, 0);
  Hold(pistol_, 10, 0, false);
  auto context = std::make_unique<BgContext>();  // the per-client records, without a script
  struct Restore {
    BgContext* saved = BG_GetContext();
    ~Restore() { BG_SetContext(saved); }
  } restore;
  BG_SetContext(context.get());
  ClientAnimInfo* ci = BG_GetClientAnimInfo(ps_->entityNumber);
  ASSERT_NE(ci, nullptr);
  BG_SetConditionValue(ci, ANIM_COND_NEXTWEAPON_AKIMBO, 1);
  StepSelecting(0, 16, pistol_);
  ASSERT_EQ(Hand().state, WS_LOWER_QUICK);
  EXPECT_EQ(ci->conditions[ANIM_COND_NEXTWEAPON][0], 1u << 6);  // the pistol's animation type
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_NEXTWEAPON_AKIMBO), 0);
  // The drop event was matched against the weapon going away.
  EXPECT_EQ(ci->conditions[ANIM_COND_PLAYERANIMTYPE][0], 1u << 1);  // still the rifle's until the change
  EXPECT_EQ(ci->conditions[ANIM_COND_WEAPONCLASS][0], 1u << 0);
  StepSelecting(0, 100, pistol_);
  ASSERT_EQ(ps_->currentWeapon, pistol_);
  EXPECT_EQ(ci->conditions[ANIM_COND_PLAYERANIMTYPE][0], 1u << 6);
  EXPECT_EQ(ci->conditions[ANIM_COND_PLAYERANIMTYPEPRIMARY][0], 1u << 6);
  EXPECT_EQ(ci->conditions[ANIM_COND_WEAPONCLASS][0], 1u << 5);
}

}  // namespace
