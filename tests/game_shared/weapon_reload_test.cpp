// Reloading in the weapon step: plain reloads with their add delay, partial and stepped adds,
// whole-add refusals, segmented reloads with their interrupts, and counted reloads.
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

constexpr uint32_t kFire = 0x1, kReload = 0x10;
using Events = std::vector<int32_t>;

class WeaponReloadTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 1, 10, 100);
    SetTime(&rifle, kTReload, 1000);
    SetTime(&rifle, kTReloadAdd, 600);
    SetTime(&rifle, kTReloadEmpty, 1200);
    SetTime(&rifle, kTReloadEmptyAdd, 900);
    // Rounds added only as the reload ends: the add delay runs out with the reload's time.
    FFWWeaponDescription snap = Gun("snap", 1, 10, 100);
    SetTime(&snap, kTReload, 700);
    FFWWeaponDescription snapAuto = snap, snapBurst = snap;
    snapAuto.name = "snapauto";
    FFW_PutI32(&snapAuto.def, FFW_WEAPDEF_FIRE_TYPE, 0);
    snapBurst.name = "snapburst";
    FFW_PutI32(&snapBurst.def, FFW_WEAPDEF_FIRE_TYPE, 3);
    // Add times that do not cut the reload, or only the plain one to fall back on when empty.
    FFWWeaponDescription lateAdd = Gun("lateadd", 1, 10, 100);
    SetTime(&lateAdd, kTReload, 500);
    SetTime(&lateAdd, kTReloadAdd, 600);
    SetTime(&lateAdd, kTReloadEmpty, 800);
    // Bolt rifles whose brass comes out inside the reload's add delay, or after it.
    FFWWeaponDescription bolt = rifle;
    bolt.name = "bolt";
    FFW_PutU8(&bolt.def, FFW_WEAPDEF_RECHAMBER, 1);
    SetTime(&bolt, kTRechamber, 400);
    SetTime(&bolt, kTRechamberEject, 150);
    FFWWeaponDescription lateBolt = bolt;
    lateBolt.name = "latebolt";
    SetTime(&lateBolt, kTRechamberEject, 700);
    FFWWeaponDescription launcher = rifle;
    launcher.name = "launcher";
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_PROJECTILE);
    FFWWeaponDescription stepped = rifle;
    stepped.name = "stepped";
    FFW_PutI32(&stepped.def, FFW_WEAPDEF_RELOAD_AMMO_ADD, 2);
    FFWWeaponDescription whole = Gun("whole", 0, 30, 100);
    SetTime(&whole, kTReload, 1000);
    FFW_PutI32(&whole.def, FFW_WEAPDEF_RELOAD_AMMO_ADD, 10);
    FFW_PutU8(&whole.def, FFW_WEAPDEF_RELOADS_WHOLE_ADDS, 1);
    FFWWeaponDescription pump = Gun("pump", 1, 6, 100);
    FFW_PutU8(&pump.def, FFW_WEAPDEF_SEGMENTED_RELOAD, 1);
    FFW_PutI32(&pump.def, FFW_WEAPDEF_RELOAD_AMMO_ADD, 1);
    SetTime(&pump, kTReloadStart, 400);
    SetTime(&pump, kTReload, 500);
    SetTime(&pump, kTReloadEmpty, 500);
    SetTime(&pump, kTReloadAdd, 300);
    SetTime(&pump, kTReloadEnd, 350);
    FFWWeaponDescription counted = Gun("counted", 1, 5, 100);
    FFW_PutU8(&counted.def, FFW_WEAPDEF_COUNTED_RELOAD, 1);
    FFW_PutI32(&counted.def, FFW_WEAPDEF_RELOAD_START_ADD, 1);
    SetTime(&counted, kTReloadStartAdd, 200);
    SetTime(&counted, kTReloadAdd, 300);
    SetTime(&counted, kTReloadEnd, 400);
    FFWWeaponDescription quickClose = counted;
    quickClose.name = "quickclose";
    SetTime(&quickClose, kTReloadEnd, 200);  // shorter than the add time
    // A rifle with a shotgun underbarrel on its own ammunition.
    FFWWeaponDescription under = rifle;
    under.name = "under";
    FFWAttachmentDescription shotgun = Attachment("shotgun");
    FFW_PutI32(&shotgun.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_SPREAD);
    under.altModes[0] = shotgun;
    Load({rifle, stepped, whole, pump, counted, under, snap, bolt, lateBolt, launcher, quickClose, lateAdd, snapAuto, snapBurst});
    rifle_ = Packed(Register("rifle"));
    stepped_ = Packed(Register("stepped"));
    whole_ = Packed(Register("whole"));
    pump_ = Packed(Register("pump"));
    counted_ = Packed(Register("counted"));
    under_ = Packed(Register("under"), 0, 0, 1);
    snap_ = Packed(Register("snap"));
    bolt_ = Packed(Register("bolt"));
    lateBolt_ = Packed(Register("latebolt"));
    launcher_ = Packed(Register("launcher"));
    quickClose_ = Packed(Register("quickclose"));
    lateAdd_ = Packed(Register("lateadd"));
    snapAuto_ = Packed(Register("snapauto"));
    snapBurst_ = Packed(Register("snapburst"));
  }
  uint32_t snapAuto_ = 0, snapBurst_ = 0;
  uint32_t lateAdd_ = 0;
  uint32_t snap_ = 0, bolt_ = 0, lateBolt_ = 0, launcher_ = 0, quickClose_ = 0;
  uint32_t rifle_ = 0, stepped_ = 0, whole_ = 0, pump_ = 0, counted_ = 0, under_ = 0;
};

// A reload asked for while the shotgun underbarrel is in use clears its alternate mode for the
// reload; when the hand's state refuses the reload, the mode comes back.
TEST_F(WeaponReloadTest, ARefusedReloadGivesTheUnderbarrelModeBack) {
  struct {
    const char* what;
    int32_t state;
    bool reloads;
  } cases[] = {{"idle: reloads", WS_IDLE, true}, {"detonating: refused", WS_TRIGGER_DETONATOR, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(under_, 5, 50);
    ASSERT_TRUE(BG_IsUnderbarrelShotgun(under_));
    BG_GetWeaponSlotState(ps_.get(), under_)->altMode = 1;
    ps_->weaponModeBits |= WMB_UNDERBARREL_OFFHAND | WMB_ALT_MODE;
    ps_->weaponHands[0].state = c.state;
    ps_->weaponHands[0].stateTimer = 500;
    pm_.command.buttonBits = kReload;
    uint32_t seed = 1;
    BG_CheckReload(&pm_, &seed);
    EXPECT_EQ(BG_IsReloadingState(Hand().state), c.reloads);
    const bool kept = !c.reloads;
    EXPECT_EQ((ps_->weaponModeBits & WMB_UNDERBARREL_OFFHAND) != 0, kept);
    EXPECT_EQ((ps_->weaponModeBits & WMB_ALT_MODE) != 0, kept);
    EXPECT_EQ(BG_GetWeaponSlotState(ps_.get(), under_)->altMode, kept ? 1 : 0);
  }
}

TEST_F(WeaponReloadTest, PlainReloadAddsAtTheAddTimeAndReadiesTheHandToFire) {
  Hold(rifle_, 3, 20);
  EXPECT_EQ(Step(kReload, 16), (Events{EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD}));
  EXPECT_EQ(Hand().state, WS_RELOAD);
  EXPECT_EQ(Hand().stateTimer, 1000);
  EXPECT_EQ(Hand().delayTimer, 600);
  EXPECT_EQ(AnimNumber(), WANIM_RELOAD);
  EXPECT_EQ(Step(0, 599), Events{});
  EXPECT_EQ(Clip(), 3);
  EXPECT_EQ(Step(0, 1), Events{EV_RELOAD_ADDAMMO});
  EXPECT_EQ(Clip(), 10);
  EXPECT_EQ(Reserve(), 13);
  EXPECT_EQ(Hand().state, WS_RELOAD);
  // The reload ends and the held trigger fires in the same step.
  EXPECT_EQ(Step(kFire, 400), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Hand().state, WS_SHOOT);
  EXPECT_EQ(Clip(), 9);
}

// The delay that brings the rounds is not a fire delay: a reload that adds them as it ends fires
// in that move only when the trigger is held.
TEST_F(WeaponReloadTest, AReloadEndingWithItsRoundsFiresOnlyOnAHeldTrigger) {
  struct {
    const char* what;
    uint32_t buttons;
    Events events;
    int32_t state, clip;
  } cases[] = {{"released: the hand is ready", 0, {EV_RELOAD_ADDAMMO}, WS_IDLE, 10},
               {"held: the shot comes at once", kFire, {EV_RELOAD_ADDAMMO, EV_SV_FIRE_WEAPON}, WS_SHOOT, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(snap_, 5, 20);
    Step(kReload, 16);
    ASSERT_EQ(Hand().delayTimer, 700);
    ASSERT_EQ(Hand().stateTimer, 700);
    EXPECT_EQ(Step(c.buttons, 700), c.events);
    EXPECT_EQ(Hand().state, c.state);
    EXPECT_EQ(Clip(), c.clip);
    EXPECT_EQ(Reserve(), 15);
  }
}

// A reload started before the rechamber ejects the brass first, at the eject time (cut to the
// add delay), and the rounds at the second expiry, at the add delay's end.
TEST_F(WeaponReloadTest, APendingRechamberReloadsInTwoExpiriesBrassFirst) {
  struct {
    const char* what;
    uint32_t* weapon;
    int32_t brassAt, roundsAfter;
  } cases[] = {{"brass inside the add delay", &bolt_, 150, 450}, {"brass past it", &lateBolt_, 600, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 5, 20);
    EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
    ASSERT_EQ(BG_GetWeaponSlotByte(ps_.get(), *c.weapon, 0), 1);
    EXPECT_EQ(Step(kReload, 16), (Events{EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD}));
    EXPECT_EQ(Hand().state, WS_RELOAD);
    EXPECT_EQ(Hand().delayTimer, c.brassAt);
    EXPECT_EQ(Step(0, c.brassAt), Events{EV_EJECT_BRASS});
    EXPECT_EQ(BG_GetWeaponSlotByte(ps_.get(), *c.weapon, 0), 0);
    EXPECT_EQ(Clip(), 4);
    EXPECT_EQ(Hand().delayTimer, c.roundsAfter);
    EXPECT_EQ(Step(0, c.roundsAfter), Events{EV_RELOAD_ADDAMMO});
    EXPECT_EQ(Clip(), 10);
  }
}

// What starts a reload and which kind it is: the button or the game's request, the empty
// reload only for bullet weapons, a new trigger pull after it, and each hand of a pair.
TEST_F(WeaponReloadTest, TheButtonOrTheGamesRequestStartsTheReloadOfItsKindOnEachHand) {
  struct Case {
    const char* what;
    uint32_t* weapon;
    uint32_t buttons, modeBits;
    int32_t clip, clipLeft;
    bool dual;
    int32_t event, stateTimer, leftStateTimer;
  } cases[] = {
      {"the button", &rifle_, kReload, 0, 3, 0, false, EV_RELOAD, 1000, 0},
      {"the game's request", &rifle_, 0, WMB_RELOAD_REQUEST, 3, 0, false, EV_RELOAD, 1000, 0},
      {"neither", &rifle_, 0, 0, 3, 0, false, 0, 0, 0},
      {"an empty bullet weapon: from empty", &rifle_, kReload, 0, 0, 0, false, EV_RELOAD_FROM_EMPTY, 1200, 0},
      {"an empty launcher: the plain reload", &launcher_, kReload, 0, 0, 0, false, EV_RELOAD, 1000, 0},
      {"a pair: each hand its own kind", &rifle_, kReload, 0, 3, 0, true, EV_RELOAD_FROM_EMPTY, 1000, 1200},
      {"a pair, the left hand full", &rifle_, kReload, 0, 3, 10, true, EV_RELOAD, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, c.clip, 50);
    if (c.dual) {
      BG_GetWeaponSlotState(ps_.get(), *c.weapon)->dualWield = 1;
      ps_->dualWieldActive = 1;
      BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipIndex(*c.weapon, false), 1, c.clipLeft);
    }
    ps_->weaponModeBits = c.modeBits;
    const Events events = Step(c.buttons, 16);
    EXPECT_EQ(events.empty() ? 0 : events.back(), c.event);
    EXPECT_EQ(Hand(0).stateTimer, c.stateTimer);
    EXPECT_EQ(Hand(1).stateTimer, c.leftStateTimer);
  }
}

// The trigger held through a reload does not carry the single shot's count past it.
TEST_F(WeaponReloadTest, AReloadEndsTheTriggerPull) {
  Hold(rifle_, 10, 50);
  Step(kFire, 16);
  ASSERT_EQ(Hand().burstShots, 1);
  Step(kFire | kReload, 16);
  EXPECT_EQ(Hand().state, WS_RELOAD);
  EXPECT_EQ(Hand().burstShots, 0);
}

// The rounds come at the add time when it is set and shorter than the reload; a reload from
// empty uses its own add time, or the plain one when it has none.
TEST_F(WeaponReloadTest, TheRoundsComeAtTheAddTimeOfTheReloadKind) {
  struct {
    const char* what;
    uint32_t* weapon;
    int32_t clip, delay;
  } cases[] = {
      {"plain: the add time", &rifle_, 3, 600},
      {"plain without an add time: the reload time", &snap_, 3, 700},
      {"plain with an add time past the reload: the reload time", &lateAdd_, 3, 500},
      {"from empty: its own add time", &rifle_, 0, 900},
      {"from empty without its own: the plain add time", &lateAdd_, 0, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, c.clip, 20);
    Step(kReload, 16);
    ASSERT_EQ(Hand().state, WS_RELOAD);
    EXPECT_EQ(Hand().delayTimer, c.delay);
    EXPECT_EQ(Step(0, c.delay - 1), Events{});
    EXPECT_EQ(Clip(), c.clip);
    EXPECT_EQ(Step(0, 1), Events{EV_RELOAD_ADDAMMO});
    EXPECT_EQ(Clip(), 10);
  }
}

// A trigger held through a reload whose rounds come as it ends fires one timed shot then, whatever
// the fire type.
TEST_F(WeaponReloadTest, ATriggerHeldThroughAReloadEndingWithItsRoundsFiresATimedShot) {
  const struct {
    const char* what;
    uint32_t* weapon;
  } cases[] = {{"single shot", &snap_}, {"automatic", &snapAuto_}, {"three-round burst", &snapBurst_}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 5, 20);
    Step(kReload | kFire, 16);
    ASSERT_EQ(Hand().state, WS_RELOAD);
    EXPECT_EQ(Step(kFire, 700), (Events{EV_RELOAD_ADDAMMO, EV_SV_FIRE_WEAPON}));
    EXPECT_EQ(Hand().state, WS_SHOOT);
    EXPECT_EQ(Hand().stateTimer, 100);
    EXPECT_EQ(Clip(), 9);
  }
}

TEST_F(WeaponReloadTest, RoundsMovedByReserveRoomAndAmmoAdd) {
  struct Case {
    const char* name;
    bool stepped;
    int32_t clip, reserve;
    int32_t clipAfter, reserveAfter, stateTimer, delayTimer;
    int32_t event;
  } cases[] = {
      {"fills the room", false, 3, 20, 10, 13, 1000, 600, EV_RELOAD},
      {"partial: reserve short", false, 3, 4, 7, 0, 1000, 600, EV_RELOAD},
      {"from empty: its own times", false, 0, 20, 10, 10, 1200, 900, EV_RELOAD_FROM_EMPTY},
      {"two per add", true, 3, 20, 5, 18, 1000, 600, EV_RELOAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(c.stepped ? stepped_ : rifle_, c.clip, c.reserve);
    const Events started = Step(kReload, 16);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), c.event);
    EXPECT_EQ(Hand().stateTimer, c.stateTimer);
    EXPECT_EQ(Hand().delayTimer, c.delayTimer);
    Step(0, c.delayTimer);
    EXPECT_EQ(Clip(), c.clipAfter);
    EXPECT_EQ(Reserve(), c.reserveAfter);
  }
}

TEST_F(WeaponReloadTest, ReloadRefusedWithoutRoomReserveOrAWholeAdd) {
  struct Case {
    const char* name;
    bool whole;
    int32_t clip, reserve;
    bool reloads;
  } cases[] = {
      {"full clip", false, 10, 20, false},  {"no reserve", false, 3, 0, false},
      {"whole add does not fit", true, 25, 50, false}, {"whole add fits", true, 20, 50, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(c.whole ? whole_ : rifle_, c.clip, c.reserve);
    Step(kReload, 16);
    EXPECT_EQ(Hand().state == WS_RELOAD, c.reloads);
  }
}

TEST_F(WeaponReloadTest, SegmentedReloadOpensLoadsOneRoundPerLoopAndCloses) {
  Hold(pump_, 4, 10);
  EXPECT_EQ(Step(kReload, 16), (Events{EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_START}));
  EXPECT_EQ(Hand().state, WS_RELOAD_OPEN);
  EXPECT_EQ(AnimNumber(), WANIM_RELOAD_START);
  EXPECT_EQ(Step(0, 400), Events{EV_RELOAD});  // the open step ends: the first loop
  EXPECT_EQ(Hand().state, WS_RELOAD);
  EXPECT_EQ(Hand().delayTimer, 300);
  EXPECT_EQ(Step(0, 300), Events{EV_RELOAD_ADDAMMO});
  EXPECT_EQ(Clip(), 5);
  EXPECT_EQ(Step(0, 200), Events{EV_RELOAD});  // the next loop
  EXPECT_EQ(Step(0, 300), Events{EV_RELOAD_ADDAMMO});
  EXPECT_EQ(Clip(), 6);
  EXPECT_EQ(Step(0, 200), Events{EV_RELOAD_END});  // full: the close step
  EXPECT_EQ(Hand().state, WS_RELOAD_CLOSE);
  EXPECT_EQ(AnimNumber(), WANIM_RELOAD_END);
  EXPECT_EQ(Hand().stateTimer, 350);
  Step(0, 350);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(AnimNumber(), 0);
  EXPECT_EQ(Reserve(), 8);
}

TEST_F(WeaponReloadTest, FireStopsASegmentedReloadAfterTheRunningRound) {
  Hold(pump_, 2, 10);
  Step(kReload, 16);
  Step(0, 400);
  Step(kFire, 100);  // pressed during a loop
  EXPECT_EQ(Hand().state, WS_RELOAD_STOP);
  Step(0, 200);
  EXPECT_EQ(Clip(), 3);  // the running round still goes in
  EXPECT_EQ(Step(0, 200), Events{EV_RELOAD_END});
  EXPECT_EQ(Hand().state, WS_RELOAD_CLOSE);
}

TEST_F(WeaponReloadTest, OpenStepInterruptNeedsFortyPercentAndLoadsOneRoundIntoAnEmptyClip) {
  struct Case {
    const char* name;
    int32_t clip, pressAt;
    int32_t stateAfterOpen;
    int32_t clipAtClose;
  } cases[] = {
      {"early press ignored", 2, 100, WS_RELOAD, -1},
      {"late press stops", 2, 200, WS_RELOAD_CLOSE, 2},
      {"late press, empty clip: one round", 0, 200, WS_RELOAD_STOP, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(pump_, c.clip, 10);
    Step(kReload, 16);
    Step(0, c.pressAt);
    Step(kFire, 1);
    Step(0, 400 - c.pressAt - 1);
    EXPECT_EQ(Hand().state, c.stateAfterOpen);
    if (c.stateAfterOpen == WS_RELOAD_STOP) {
      Step(0, 500);
      EXPECT_EQ(Hand().state, WS_RELOAD_CLOSE);
    }
    if (c.clipAtClose >= 0) {
      EXPECT_EQ(Clip(), c.clipAtClose);
    }
  }
}

TEST_F(WeaponReloadTest, CountedReloadTimesByRoundsAndAddsOneAtATime) {
  Hold(counted_, 2, 10);
  EXPECT_EQ(Step(kReload, 16), (Events{EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD}));
  EXPECT_EQ(Hand().stateTimer, 200 + 300 * 2 + 400);  // three rounds to load
  EXPECT_EQ(Hand().delayTimer, 200);
  const int32_t clipAfter[] = {3, 4, 5, 5};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Step(0, i == 0 ? 200 : 300);
    EXPECT_EQ(Clip(), clipAfter[i]);
  }
  EXPECT_EQ(Hand().state, WS_RELOAD);
  Step(0, 100);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(Reserve(), 7);
}

// The last round's add time reaching past the reload's end sets no further delay: the hand is
// ready when the counted time is up.
TEST_F(WeaponReloadTest, ACountedReloadEndsOnTimeWhenItsAddsOutlastTheClose) {
  Hold(quickClose_, 2, 10);
  Step(kReload, 16);
  EXPECT_EQ(Hand().stateTimer, 200 + 300 * 2 + 200);
  Step(0, 200);
  Step(0, 300);
  Step(0, 300);
  EXPECT_EQ(Clip(), 5);
  EXPECT_EQ(Hand().delayTimer, 0);
  Step(0, 200);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(Reserve(), 7);
}

TEST_F(WeaponReloadTest, AutomaticReloadWaitsOutASprintWithoutTheSprintReloadPerk) {
  Hold(rifle_, 0, 20);
  ps_->moveFlags |= MOVEF_SPRINT;
  ps_->weaponHands[0].state = WS_SPRINT_HOLD;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SPRINT_HOLD);
  Step(kReload, 16);  // the button still reloads
  EXPECT_EQ(Hand().state, WS_RELOAD);
  ResetPlayer();
  Hold(rifle_, 0, 20);
  ps_->moveFlags |= MOVEF_SPRINT;
  ps_->weaponHands[0].state = WS_SPRINT_HOLD;
  ps_->perks[1] |= 1u;  // specialty_sprintreload
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_RELOAD);
}

}  // namespace

namespace {

// The sample zones' rifle: a clip run dry with the trigger held starts one reload, which
// refills the clip from the reserve within the empty reload's time.
class SampleWeaponReloadTest : public WeaponStepFixture {};

TEST_F(SampleWeaponReloadTest, TheSampleRifleRunDryReloadsOnceAndRefills) {
  constexpr int32_t kClip = 30, kEmptyReloadMs = 2600;
  Load({FFW_SampleWeapon("rifle_mp")});
  const uint32_t rifle = Packed(Register("rifle_mp"));
  Hold(rifle, 1, 60);
  Step(kFire, 50);
  ASSERT_EQ(Clip(), 0);
  int32_t starts = 0, adds = 0, held = 0;
  for (; held < kEmptyReloadMs + 500 && Clip() == 0; held += 50) {
    for (int32_t e : Step(kFire, 50)) {
      starts += e == EV_RELOAD_START_NOTIFY;
      adds += e == EV_RELOAD_ADDAMMO;
    }
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(adds, 1);
  EXPECT_EQ(Clip(), kClip);
  EXPECT_EQ(Reserve(), 60 - kClip);
  EXPECT_LE(held, kEmptyReloadMs);
}

}  // namespace
