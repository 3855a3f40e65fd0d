// Offhand grenades in the weapon step: lower, prepare, hold, throw and the weapon's return;
// cooking past the fuse; a tap; no grenade of the class; the fast-offhand perk.
#include <algorithm>

#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// Drives the weapon step with chosen buttons and millisecond steps, then checks the hand's state,
// its timers, the ammo and the events each step returns. The fixture registers grenades that
// differ in one trait, such as cookable or cancelable, beside a rifle to return to. An offhand
// passes through lower, ready, held, release and recover, and the step lengths match the
// registered times so that each step ends one state. This button asks for a weapon of the player's
// first offhand class, while 0x8000 asks for the second. Two tests call the held timeout or the
// fuse functions directly instead of stepping.
constexpr uint32_t kFrag = 0x4000;
using Events = std::vector<int32_t>;

// Builds a first-class grenade on which the step timings of the tests rest: 300 to prepare, 500 to
// throw and a fuse of 3000. Changing a time here shifts the expected timers below. A holdTime of 0
// leaves the fuse without a hold period.
FFWWeaponDescription Grenade(const char* name, bool cookable, int32_t holdTime) {
  FFWWeaponDescription g = Weapon(name);
  FFW_PutI32(&g.def, FFW_WEAPDEF_WEAPON_TYPE, 2);
  FFW_PutI32(&g.def, FFW_WEAPDEF_WEAPON_CLASS, 6);
  FFW_PutI32(&g.def, FFW_WEAPDEF_INVENTORY_TYPE, 1);
  FFW_PutI32(&g.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
  FFW_PutI32(&g.def, FFW_WEAPDEF_MAX_AMMO, 4);
  FFW_PutI32(&g.header, FFW_WEAPON_CLIP_SIZE, 1);
  FFW_PutI32(&g.header, FFW_WEAPON_FIRE_TIME, 500);  // the throw
  // The release falls inside the throw: after these 200 ms, 300 of the 500 remain before the
  // offhand ends.
  SetTime(&g, kTFireDelay, 200);                     // the release
  FFW_PutI32(&g.def, FFW_WEAPDEF_PLAYER_ANIM_TYPE, 9);
  FFW_PutI32(&g.def, FFW_WEAPDEF_FUSE_TIME, 3000);
  FFW_PutI32(&g.def, FFW_WEAPDEF_OFFHAND_PREPARE_TIME, 300);
  FFW_PutI32(&g.def, FFW_WEAPDEF_OFFHAND_HOLD_TIME, holdTime);
  FFW_PutU8(&g.def, FFW_WEAPDEF_ACTION_FLAGS + 8, cookable ? 1 : 0);
  return g;
}

// Keeps packed weapon ids, as the player state and the ammo lookups take them, rather than the
// plain indices that Register returns.
class WeaponOffhandTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 1, 10, 100);
    // These two times bracket an offhand: 100 to put the rifle away and 150 to bring it back. The
    // tests read them as the timers of the lower and recover states.
    SetTime(&rifle, kTQuickDrop, 100);
    SetTime(&rifle, kTQuickRaise, 150);
    FFWWeaponDescription clacker = Grenade("clacker", false, 0);
    FFW_PutU8(&clacker.def, FFW_WEAPDEF_ACTION_FLAGS + 2, 1);  // detonator
    FFW_PutI32(&clacker.def, FFW_WEAPDEF_DETONATE_TIME, 400);
    FFWWeaponDescription pinned = Grenade("pinned", false, 0);
    FFW_PutU8(&pinned.def, FFW_WEAPDEF_ACTION_FLAGS + 3, 1);  // hold-fire
    FFW_PutU8(&pinned.def, FFW_WEAPDEF_ACTION_FLAGS + 7, 1);  // cancelable
    // A rifle with a grenade-launcher underbarrel.
    FFWWeaponDescription launcher = Gun("launcher", 1, 10, 100);
    FFWAttachmentDescription gl = Attachment("gl");
    // The two overrides make this alternate mode a grenade launcher although the base weapon is a
    // gun; the underbarrel test first asserts that the weapon counts as having such an attachment.
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, WEAPTYPE_PROJECTILE);
    FFW_PutF32(&gl.bytes, FFW_ATTACH_SCALES + 16, 1.0f);  // its fire time scale
    launcher.altModes[0] = gl;
    // A second-class offhand that is no grenade: the data is at fault.
    FFWWeaponDescription knife = Grenade("knife", false, 0);
    // Starting from a grenade and changing the type from 2 to 1 leaves a weapon that the second
    // offhand button can select but that fails the grenade check.
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_OFFHAND_CLASS, 2);
    Load({rifle, Grenade("frag", true, 0), Grenade("sticky", false, 0), Grenade("timed", true, 1000), clacker,
          pinned, launcher, knife});
    // Registration goes by name, so it follows the Load of the same definitions.
    rifle_ = Packed(Register("rifle"));
    frag_ = Packed(Register("frag"));
    sticky_ = Packed(Register("sticky"));
    timed_ = Packed(Register("timed"));
    clacker_ = Packed(Register("clacker"));
    pinned_ = Packed(Register("pinned"));
    launcher_ = Packed(Register("launcher"), 0, 0, 1);
    knife_ = Packed(Register("knife"));
  }
  // The rifle is held first, so that there is a weapon to lower and return to. The class is set to
  // 1 to match what Grenade writes; without a match the button would not find the grenade.
  void Arm(uint32_t grenade, int32_t count) {
    Hold(rifle_, 10, 0);
    Hold(grenade, count, 0, false);
    ps_->firstOffhandClass = 1;
    BG_SetReturnGrenadeEnt(ps_.get(), 2047);
  }
  int32_t Grenades(uint32_t g) const { return BG_GetPlayerClipAmmo(ps_.get(), g, false, 0); }
  uint32_t rifle_ = 0, frag_ = 0, sticky_ = 0, timed_ = 0, clacker_ = 0, pinned_ = 0, launcher_ = 0, knife_ = 0;
};

TEST_F(WeaponOffhandTest, ThrowLowersPreparesHoldsReleasesAndRaisesTheWeaponBack) {
  Arm(frag_, 2);
  EXPECT_EQ(Step(kFrag, 16), (Events{EV_SWITCH_OFFHAND, EV_WEAPON_SWITCH_STARTED_OFFHAND, EV_RESET_ADS}));
  EXPECT_EQ(ps_->offhandWeapon, frag_);
  EXPECT_EQ(Hand().state, WS_OFFHAND_LOWER);
  EXPECT_EQ(Hand().stateTimer, 100);
  EXPECT_EQ(AnimNumber(), WANIM_QUICK_DROP);
  // The 100 ms use up the quick drop exactly, so the preparing starts in this step with its full
  // 300.
  EXPECT_EQ(Step(kFrag, 100), Events{EV_PREP_OFFHAND});
  EXPECT_EQ(Hand().state, WS_OFFHAND_READY);
  EXPECT_EQ(Hand().stateTimer, 300);
  EXPECT_TRUE(ps_->weaponModeBits & WMB_OFFHAND_ACTIVE);
  Step(kFrag, 300);
  EXPECT_EQ(Hand().state, WS_OFFHAND_HELD);
  EXPECT_EQ(ps_->fuseTimeLeft, 3000);
  Step(kFrag, 500);  // cooking
  EXPECT_EQ(ps_->fuseTimeLeft, 2500);
  EXPECT_EQ(Hand().state, WS_OFFHAND_HELD);
  Step(0, 16);  // the release counts once the previous command had it off too
  EXPECT_EQ(Hand().state, WS_OFFHAND_HELD);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_OFFHAND_RELEASE);
  EXPECT_EQ(Hand().stateTimer, 500);
  EXPECT_EQ(Hand().delayTimer, 200);
  // The grenade leaves at the 200 ms delay, not at the start of the throw, and only then does the
  // count fall from 2 to 1.
  EXPECT_EQ(Step(0, 200), Events{EV_USE_OFFHAND});
  EXPECT_EQ(Grenades(frag_), 1);
  EXPECT_EQ(Step(0, 300), Events{EV_OFFHAND_END_NOTIFY});
  EXPECT_EQ(Hand().state, WS_OFFHAND_RECOVER);
  EXPECT_EQ(Hand().stateTimer, 150);
  EXPECT_EQ(AnimNumber(), WANIM_QUICK_RAISE);
  EXPECT_FALSE(ps_->weaponModeBits & WMB_OFFHAND_ACTIVE);
  Step(0, 150);
  EXPECT_EQ(Hand().state, WS_IDLE);
  // Firing afterwards shows that the rifle is usable again, not merely that the state reads idle.
  EXPECT_EQ(Step(0x1, 16), Events{EV_SV_FIRE_WEAPON});
}

// The button is let go during the lowering, yet the preparing still runs to its end. By the held
// state both the current and the previous command have it off, so one 16 ms step releases, where a
// grenade held until then needs two.
TEST_F(WeaponOffhandTest, ATapThrowsAtTheHeldStatesFirstTimeout) {
  Arm(frag_, 1);
  Step(kFrag, 16);
  Step(0, 100);
  Step(0, 300);
  EXPECT_EQ(Hand().state, WS_OFFHAND_HELD);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_OFFHAND_RELEASE);
}

TEST_F(WeaponOffhandTest, FuseRunsDownByGrenadeKind) {
  struct Case {
    const char* name;
    bool cookable, hold;
    // Not checked for the case that goes off in hand, hence its -1.
    int32_t fuseAfter;
    bool wentOff;
  } cases[] = {
      {"cookable: goes off in hand", true, false, -1, true},
      {"not cookable: the fuse waits for the throw", false, false, 3000, false},
      {"hold time: never below the full fuse", true, true, 3000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    // The hold case is tested first because its grenade is cookable too and would otherwise be
    // taken for the frag.
    const uint32_t g = c.hold ? timed_ : (c.cookable ? frag_ : sticky_);
    Arm(g, 1);
    Step(kFrag, 16);
    Step(kFrag, 100);
    Step(kFrag, 300);
    std::vector<int32_t> events;
    // Forty steps of 100 ms make 4000, past the 3000 fuse, and leave time for the offhand to end
    // and the rifle to come up in its 150.
    for (int32_t i = 0; i < 40; ++i) {
      const Events e = Step(kFrag, 100);
      // The step on which the grenade goes off is not fixed by the test, so the events of all the
      // steps are gathered and searched.
      events.insert(events.end(), e.begin(), e.end());
    }
    const bool suicide = std::find(events.begin(), events.end(), EV_GRENADE_SUICIDE) != events.end();
    EXPECT_EQ(suicide, c.wentOff);
    if (c.wentOff) {
      EXPECT_EQ(Grenades(g), 0);  // the round went with it
      // The next step ended the offhand and the weapon came back up.
      EXPECT_EQ(Hand().state, WS_IDLE);
      EXPECT_FALSE(ps_->weaponModeBits & WMB_OFFHAND_ACTIVE);
    } else {
      EXPECT_EQ(ps_->fuseTimeLeft, c.fuseAfter);
      EXPECT_EQ(Grenades(g), 1);
    }
  }
}

TEST_F(WeaponOffhandTest, NoGrenadeOfTheClassGivesTheEmptyEventAndTheHintWhenOneIsHeldEmpty) {
  // With no grenade held at all there is only the empty event; below, a held frag with a count of
  // 0 adds the hint.
  Hold(rifle_, 10, 0);
  ps_->firstOffhandClass = 1;
  EXPECT_EQ(Step(kFrag, 16), Events{EV_EMPTY_OFFHAND_PRIMARY});
  EXPECT_EQ(Hand().state, WS_IDLE);
  ResetPlayer();
  Arm(frag_, 0);
  EXPECT_EQ(Step(kFrag, 16), (Events{EV_EMPTY_OFFHAND_PRIMARY, EV_NO_PRIMARY_GRENADE_HINT}));
}

// The drop error names the weapon and is shown as it stands, not looked up as a text key.
TEST_F(WeaponOffhandTest, AnOffhandThatIsNoGrenadeIsADropErrorNamingTheWeapon) {
  Hold(rifle_, 10, 0);
  Hold(knife_, 1, 0, false);
  ps_->secondOffhandClass = 2;
  // The step does not return normally here: the drop error unwinds out of it, and the message and
  // kind are read afterwards.
  ASSERT_TRUE(QzTest_Unwound([&] { Step(0x8000, 16); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f[knife] Only grenades are currently supported for off hand use\n");
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  // The recorded error outlives the step, so it is cleared before other tests run.
  Com_ResetErrorStateForTest();
}

// Out of grenades of the class, the offhand is a held detonator of that class, not merely the
// first weapon of the class.
TEST_F(WeaponOffhandTest, AnEmptyClassFallsBackToItsDetonator) {
  Arm(frag_, 0);
  // The detonator is chosen although its own count is 0 as well.
  Hold(clacker_, 0, 0, false);
  const Events events = Step(kFrag, 16);
  EXPECT_EQ(std::count(events.begin(), events.end(), EV_SWITCH_OFFHAND), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), EV_EMPTY_OFFHAND_PRIMARY), 0);
  EXPECT_EQ(ps_->offhandWeapon, clacker_);
}

// Both offhand buttons bound to one class: a press with none left raises both hints.
TEST_F(WeaponOffhandTest, EqualOffhandClassesRaiseBothHints) {
  Arm(frag_, 0);
  ps_->secondOffhandClass = 1;
  // With equal classes the empty event is the secondary one, even though the button pressed is the
  // first class's.
  EXPECT_EQ(Step(kFrag, 16),
            (Events{EV_EMPTY_OFFHAND_SECONDARY, EV_NO_PRIMARY_GRENADE_HINT, EV_NO_SECONDARY_GRENADE_HINT}));
}

// A hold-fire offhand that is also cancelable: while its button is held in the ready state,
// the cancel button ends it.
TEST_F(WeaponOffhandTest, AHeldHoldFireOffhandIsCancelledInTheReadyState) {
  constexpr uint32_t kCancel = 0x200000;
  struct {
    const char* what;
    uint32_t buttons;
    bool ended;
  } cases[] = {
      {"held", kFrag, false},
      {"held and cancelled", kFrag | kCancel, true},
      {"released", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Arm(pinned_, 1);
    Step(kFrag, 16);
    Step(kFrag, 100);  // the quick drop
    ASSERT_EQ(Hand().state, WS_OFFHAND_READY);
    // Only 16 of the 300 ms of preparing pass, so a move to recover comes from the buttons and not
    // from the timer running out. A single command with the button off is enough here, unlike in
    // the held state.
    Step(c.buttons, 16);
    EXPECT_EQ(Hand().state == WS_OFFHAND_RECOVER, c.ended);
  }
}

// The underbarrel launcher held on the offhand button fires on its release while its clip has a
// round, an unlimited clip (-1) included; an empty clip only reports no ammo.
TEST_F(WeaponOffhandTest, AnUnderbarrelWithAnUnlimitedClipFiresOnTheRelease) {
  struct {
    int32_t clip;
    bool fires;
  } cases[] = {{-1, true}, {2, true}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    ResetPlayer();
    Hold(launcher_, 10, 0);
    ASSERT_TRUE(BG_WeaponHasSpecialAltAttachment(launcher_));
    // The count goes into the alternate mode's own clip; the rounds given by Hold do not decide
    // the outcome.
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipIndex(launcher_, true), 0, c.clip);
    ps_->weaponModeBits |= WMB_UNDERBARREL_OFFHAND;
    ps_->weaponHands[0].state = WS_OFFHAND_HELD;
    // Both commands have the button off, since a release counts only when the previous command had
    // it off too.
    pm_.command.buttonBits = 0;
    pm_.previousCommand.buttonBits = 0;
    const int32_t before = ps_->events.sequence;
    BG_OffhandHeldTimeout(&pm_, &pml_, 0);
    Events events;
    // The sequence wraps at 256 and the queue keeps four entries, so after 255 the walk goes on at
    // 0, and sequence 5 is read from slot 1.
    for (int32_t q = before; q != ps_->events.sequence; q = (q + 1) & 0xff) events.push_back(ps_->events.events[q & 3].event);
    // A shot may be reported by either event, the second being for the last round, so one of the
    // two is enough.
    const bool fired = std::count(events.begin(), events.end(), EV_SV_FIRE_WEAPON) +
                           std::count(events.begin(), events.end(), EV_SV_FIRE_WEAPON_LASTSHOT) >
                       0;
    EXPECT_EQ(fired, c.fires);
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_NOAMMO) > 0, !c.fires);
  }
}

TEST_F(WeaponOffhandTest, NoOffhandWhileSprintingOrBeforeALungesHit) {
  Arm(frag_, 1);
  ps_->moveFlags |= MOVEF_SPRINT;
  ps_->weaponHands[0].state = WS_SPRINT_HOLD;
  Step(kFrag, 16);
  EXPECT_NE(Hand().state, WS_OFFHAND_LOWER);
  ResetPlayer();
  Arm(frag_, 1);
  ps_->moveFlags |= MOVEF_MELEE_CHARGE;
  ps_->weaponHands[0].state = WS_MELEE_LUNGE;
  // The lunge has 300 ms left, so a 16 ms step cannot end it, and a changed state could only come
  // from the offhand button.
  ps_->weaponHands[0].stateTimer = 300;
  Step(kFrag, 16);
  EXPECT_EQ(Hand().state, WS_MELEE_LUNGE);
}

TEST_F(WeaponOffhandTest, FastOffhandHalvesEveryOffhandTime) {
  Arm(frag_, 1);
  ps_->perks[0] |= 1u << 19;  // specialty_fastoffhand
  Step(kFrag, 16);
  // The rifle's quick drop of 100 is halved to 50; likewise below, 300 becomes 150, the throw 500
  // becomes 250 and the release 200 becomes 100.
  EXPECT_EQ(Hand().stateTimer, 50);
  Step(kFrag, 50);
  EXPECT_EQ(Hand().stateTimer, 150);
  Step(kFrag, 150);
  Step(0, 16);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_OFFHAND_RELEASE);
  EXPECT_EQ(Hand().stateTimer, 250);
  EXPECT_EQ(Hand().delayTimer, 100);
}

TEST_F(WeaponOffhandTest, FuseTimesFollowTheHoldTimeAndTheScale) {
  Arm(timed_, 1);
  ps_->offhandWeapon = timed_;
  ps_->fuseTimeScale = 2.0f;
  // The scale of 2 shortens the 1000 hold time to 500 but leaves the 3000 fuse whole. Without a
  // hold time the fuse itself is divided, so the frag starts at 1500.
  EXPECT_EQ(BG_GetInitialFuseTime(ps_.get()), 500 + 3000);
  EXPECT_EQ(BG_GetThrownGrenadeFuse(ps_.get()), 3000);
  ps_->offhandWeapon = frag_;
  EXPECT_EQ(BG_GetInitialFuseTime(ps_.get()), 1500);
  ps_->fuseTimeLeft = 700;
  // The time left is turned back by the same scale: 700 x 2 = 1400.
  EXPECT_EQ(BG_GetThrownGrenadeFuse(ps_.get()), 1400);
  ps_->fuseTimeScale = 0.0f;  // not positive: 1
  EXPECT_EQ(BG_GetInitialFuseTime(ps_.get()), 3000);
}

}  // namespace
