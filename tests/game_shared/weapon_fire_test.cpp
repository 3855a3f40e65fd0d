// The weapon step's firing: trigger discipline of single shots and bursts, fire delays, dry
// fire and unlimited clips, rechambering, and the hand records' animation writes.
#include <algorithm>
#include <functional>

#include "game/shared/bg_dvars.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_perks.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

constexpr uint32_t kFire = 0x1;
using Events = std::vector<int32_t>;

class WeaponFireTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription semi = Gun("semi", 1, 10, 100);
    SetTime(&semi, kTReload, 700);
    SetTime(&semi, kTReloadEmpty, 1000);
    FFWWeaponDescription burst = Gun("burst", 3, 30, 80);
    FFW_PutF32(&burst.def, FFW_WEAPDEF_BURST_COOLDOWN, 249.6f);
    FFWWeaponDescription slow = Gun("slow", 0, 30, 100);
    SetTime(&slow, kTFireDelay, 50);
    FFWWeaponDescription bolt = Gun("bolt", 1, 5, 100);
    FFW_PutU8(&bolt.def, FFW_WEAPDEF_RECHAMBER, 1);
    SetTime(&bolt, kTRechamber, 400);
    SetTime(&bolt, kTRechamberEject, 150);
    // Brass ejected no earlier than the rechamber ends, or at no set time: at once.
    FFWWeaponDescription lever = bolt;
    lever.name = "lever";
    SetTime(&lever, kTRechamberEject, 450);
    FFWWeaponDescription slide = bolt;
    slide.name = "slide";
    SetTime(&slide, kTRechamberEject, 0);
    FFWWeaponDescription pairBolt = bolt;
    pairBolt.name = "pairbolt";
    SetTime(&pairBolt, 5, 300);  // the rechamber time of a pair
    FFWWeaponDescription ground = Gun("ground", 0, 30, 100);
    FFW_PutU8(&ground.def, FFW_WEAPDEF_ACTION_FLAGS + 1, 1);  // fires only on the ground
    FFWWeaponDescription groundBurst = burst;
    groundBurst.name = "groundburst";
    FFW_PutU8(&groundBurst.def, FFW_WEAPDEF_ACTION_FLAGS + 1, 1);
    FFWWeaponDescription clipless = Gun("clipless", 1, 0, 100);
    FFWWeaponDescription clacker = Gun("clacker", 0, 1, 100);
    FFW_PutI32(&clacker.def, FFW_WEAPDEF_WEAPON_TYPE, 2);
    FFW_PutU8(&clacker.def, FFW_WEAPDEF_ACTION_FLAGS + 2, 1);  // detonator
    FFW_PutI32(&clacker.def, FFW_WEAPDEF_DETONATE_TIME, 500);
    FFW_PutI32(&clacker.def, FFW_WEAPDEF_DETONATE_DELAY, 100);
    // A single shot whose fire delay outlasts its fire time.
    FFWWeaponDescription lagging = Gun("lagging", 1, 10, 80);
    SetTime(&lagging, kTFireDelay, 120);
    // A grenade used as the current weapon.
    FFWWeaponDescription nade = Gun("nade", 0, 1, 100);
    FFW_PutI32(&nade.def, FFW_WEAPDEF_WEAPON_TYPE, 2);
    FFW_PutI32(&nade.def, FFW_WEAPDEF_FUSE_TIME, 3000);
    FFW_PutI32(&nade.def, FFW_WEAPDEF_OFFHAND_PREPARE_TIME, 200);
    // Hip spread and kick for each shot.
    FFWWeaponDescription kicker = Gun("kicker", 1, 10, 100);
    FFW_PutF32(&kicker.def, FFW_WEAPDEF_HIP_SPREAD + 7 * 4, 0.2f);
    FFW_PutI32(&kicker.def, FFW_WEAPDEF_HIP_KICK_FACTOR, 3);
    FFW_PutI32(&kicker.def, FFW_WEAPDEF_ADS_KICK_FACTOR, 2);
    SetTime(&kicker, kTFireDelay, 0);
    FFWWeaponDescription autoKicker = kicker;
    autoKicker.name = "autokicker";
    FFW_PutI32(&autoKicker.def, FFW_WEAPDEF_FIRE_TYPE, 0);
    FFWWeaponDescription locked = Gun("locked", 1, 10, 100);
    FFW_PutU8(&locked.def, FFW_WEAPDEF_ACTION_FLAGS + 4, 1);  // needs a lock
    FFWWeaponDescription clearing = Gun("clearing", 1, 10, 100);
    FFW_PutU8(&clearing.def, FFW_WEAPDEF_ACTION_FLAGS + 5, 1);  // needs clearance
    // Shots that wait for the sights: 200 ms from hip to aimed.
    FFWWeaponDescription sniper = Gun("sniper", 1, 10, 100);
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_WAITS_FOR_ADS, 1);
    FFW_PutF32(&sniper.def, FFW_WEAPDEF_ADS_IN_RATE, 1.0f / 200.0f);
    FFW_PutI32(&sniper.def, FFW_WEAPDEF_WEAPON_CLASS, 1);
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_CAN_HOLD_BREATH, 1);
    FFWWeaponDescription marksman = sniper;
    marksman.name = "marksman";
    FFW_PutI32(&marksman.def, FFW_WEAPDEF_WEAPON_CLASS, 0);
    FFWWeaponDescription coach = Gun("coach", 5, 2, 100);
    // Weapons whose raise ends at the interruptible note, and names that only look like them.
    FFWWeaponDescription venom = Gun("venomxgun_mp", 0, 30, 100);
    FFW_PutI32(&venom.header, FFW_WEAPON_FIRE_ANIM_TIME, 250);
    FFWWeaponDescription heavy = Gun("heavy", 1, 5, 100);
    FFW_PutI32(&heavy.header, FFW_WEAPON_FIRE_ANIM_TIME, 250);
    FFWWeaponDescription alien = Gun("qz9_aliendlc11_mp_b", 0, 30, 100);
    FFWWeaponDescription venomShort = Gun("venomxgun", 0, 30, 100);
    FFWWeaponDescription venomInside = Gun("my_venomxgun_mp", 0, 30, 100);
    Load({semi, burst, slow, bolt, ground, clacker, lagging, nade, kicker, locked, clearing, sniper, marksman, coach,
          venom, alien, venomShort, venomInside, heavy, lever, slide, pairBolt, groundBurst, clipless, autoKicker});
    semi_ = Packed(Register("semi"));
    burst_ = Packed(Register("burst"));
    slow_ = Packed(Register("slow"));
    bolt_ = Packed(Register("bolt"));
    ground_ = Packed(Register("ground"));
    clacker_ = Packed(Register("clacker"));
    lagging_ = Packed(Register("lagging"));
    nade_ = Packed(Register("nade"));
    kicker_ = Packed(Register("kicker"));
    locked_ = Packed(Register("locked"));
    clearing_ = Packed(Register("clearing"));
    sniper_ = Packed(Register("sniper"));
    marksman_ = Packed(Register("marksman"));
    coach_ = Packed(Register("coach"));
    heavy_ = Packed(Register("heavy"));
    venom_ = Packed(Register("venomxgun_mp"));
    lever_ = Packed(Register("lever"));
    slide_ = Packed(Register("slide"));
    pairBolt_ = Packed(Register("pairbolt"));
    groundBurst_ = Packed(Register("groundburst"));
    clipless_ = Packed(Register("clipless"));
    autoKicker_ = Packed(Register("autokicker"));
  }
  uint32_t autoKicker_ = 0;
  uint32_t heavy_ = 0, venom_ = 0, lever_ = 0, slide_ = 0, pairBolt_ = 0, groundBurst_ = 0, clipless_ = 0;

  void HoldPair(uint32_t weapon, int32_t clip) {
    Hold(weapon, clip, 20);
    BG_GetWeaponSlotState(ps_.get(), weapon)->dualWield = 1;
    ps_->dualWieldActive = 1;
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipIndex(weapon, false), 1, clip);
  }
  uint32_t kicker_ = 0, locked_ = 0, clearing_ = 0, sniper_ = 0, marksman_ = 0, coach_ = 0;
  uint32_t semi_ = 0, burst_ = 0, slow_ = 0, bolt_ = 0, ground_ = 0, clacker_ = 0, lagging_ = 0, nade_ = 0;
};

struct Frame {
  uint32_t buttons;
  int32_t msec;
  Events events;
  int32_t state, stateTimer, burstShots, clip;
};

void RunFrames(WeaponStepFixture* f, std::initializer_list<Frame> frames,
               const std::function<std::vector<int32_t>(uint32_t, int32_t)>& step,
               const std::function<const WeaponHandState&()>& hand, const std::function<int32_t()>& clip) {
  int32_t n = 0;
  for (const Frame& fr : frames) {
    SCOPED_TRACE(testing::Message() << "frame " << n++);
    EXPECT_EQ(step(fr.buttons, fr.msec), fr.events);
    EXPECT_EQ(hand().state, fr.state);
    EXPECT_EQ(hand().stateTimer, fr.stateTimer);
    EXPECT_EQ(hand().burstShots, fr.burstShots);
    EXPECT_EQ(clip(), fr.clip);
  }
  (void)f;
}

#define RUN(...)                                                                                   \
  RunFrames(                                                                                       \
      this, {__VA_ARGS__}, [this](uint32_t b, int32_t m) { return Step(b, m); },                   \
      [this]() -> const WeaponHandState& { return Hand(); }, [this] { return Clip(); })

TEST_F(WeaponFireTest, SingleShotFiresOncePerPressAndStaysBusyWhileHeld) {
  Hold(semi_, 10, 20);
  RUN({kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 100, 1, 9},
      {kFire, 100, {}, WS_IDLE, 1, 1, 9},  // held past the shot: kept busy at 1 ms
      {kFire, 50, {}, WS_IDLE, 1, 1, 9},
      {0, 16, {}, WS_IDLE, 0, 0, 9},  // the release ends the trigger pull
      {kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 100, 1, 8});
  EXPECT_EQ(AnimNumber(), WANIM_FIRE);
}

TEST_F(WeaponFireTest, ThreeRoundBurstFromOnePressThenCooldown) {
  Hold(burst_, 30, 0);
  RUN({kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 1, 29},
      {kFire, 80, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 2, 28},
      {kFire, 80, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 3, 27},
      {kFire, 80, {}, WS_IDLE, 250, 3, 27},  // cooldown, rounded to the ms; no fourth shot
      {kFire, 250, {}, WS_IDLE, 1, 3, 27},   // still held: the next burst needs a release
      {0, 16, {}, WS_IDLE, 0, 0, 27},
      {kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 1, 26});
}

TEST_F(WeaponFireTest, PressDuringABurstLatchesTheTriggerSoTheCountResets) {
  Hold(burst_, 30, 0);
  Step(kFire, 16);
  Step(0, 80);
  Step(kFire, 80);  // pressed anew during the burst
  EXPECT_EQ(Hand().triggerFlags & 1u, 1u);
  EXPECT_EQ(Hand().burstShots, 3);
  Step(kFire, 80);  // cooldown starts
  // Held through the cooldown, but the latch lets the count reset: a new burst begins.
  EXPECT_EQ(Step(kFire, 250), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Hand().burstShots, 1);
  EXPECT_EQ(Hand().triggerFlags & 1u, 0u);
}

TEST_F(WeaponFireTest, BurstRunsOnAfterTheButtonIsLetGo) {
  Hold(burst_, 30, 0);
  RUN({kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 1, 29},
      {0, 80, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 2, 28},
      {0, 80, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 3, 27},
      {0, 80, {}, WS_IDLE, 250, 3, 27},
      {0, 250, {}, WS_IDLE, 0, 0, 27});
}

TEST_F(WeaponFireTest, FireDelayShotHappensWhenTheDelayRunsOut) {
  Hold(slow_, 30, 0);
  RUN({kFire, 16, {}, WS_SHOOT, 100, 0, 30},  // the press only starts the delay
      {kFire, 50, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 50, 0, 29});
  EXPECT_EQ(Hand().delayTimer, 0);
  EXPECT_EQ(AnimNumber(), WANIM_FIRE);
}

// A fire delay at least as long as the fire time: the held trigger has set the hand idle by
// the time the delay runs out, and the shot still comes, once per press.
TEST_F(WeaponFireTest, ASingleShotWhoseDelayOutlastsItsFireTimeFiresWhileHeld) {
  Hold(lagging_, 10, 0);
  auto shotsOver = [this](uint32_t buttons, int32_t ms) {
    int32_t shots = 0;
    for (int32_t t = 0; t < ms; t += 16)
      for (int32_t e : Step(buttons, 16)) shots += e == EV_SV_FIRE_WEAPON;
    return shots;
  };
  EXPECT_EQ(shotsOver(kFire, 320), 1);
  EXPECT_EQ(Clip(), 9);
  EXPECT_EQ(shotsOver(0, 48), 0);
  EXPECT_EQ(shotsOver(kFire, 320), 1);
  EXPECT_EQ(Clip(), 8);
}

// An unlimited clip holds a round for a grenade used as the current weapon too.
TEST_F(WeaponFireTest, AnUnlimitedGrenadeClipPullsThePinBack) {
  struct {
    int32_t clip;
    bool pulled;
  } cases[] = {{-1, true}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    ResetPlayer();
    Hold(nade_, c.clip, 0);
    const Events events = Step(kFire, 16);
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_PULLBACK_WEAPON), c.pulled ? 1 : 0);
    EXPECT_EQ(ps_->fuseTimeLeft, c.pulled ? 3000 : 0);
    EXPECT_EQ(Hand().delayTimer, 200);
  }
}

TEST_F(WeaponFireTest, EmptyClipDryFiresReloadsOrFiresUnlimited) {
  struct Case {
    const char* name;
    int32_t clip, reserve;
    uint32_t modeBits;
    Events events;
    int32_t state, stateTimer, clipAfter;
  } cases[] = {
      {"no reserve: dry fire", 0, 0, 0, {EV_NOAMMO}, WS_IDLE, 500, 0},
      {"reserve: automatic reload", 0, 5, 0, {EV_RESET_ADS, EV_RELOAD_START_NOTIFY, EV_RELOAD_FROM_EMPTY}, WS_RELOAD,
       1000, 0},
      {"automatic reload off: dry fire", 0, 5, WMB_NO_AUTO_RELOAD, {}, WS_IDLE, 500, 0},
      {"unlimited clip", -1, 0, 0, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(semi_, c.clip, c.reserve);
    ps_->weaponModeBits = c.modeBits;
    EXPECT_EQ(Step(kFire, 16), c.events);
    EXPECT_EQ(Hand().state, c.state);
    EXPECT_EQ(Hand().stateTimer, c.stateTimer);
    EXPECT_EQ(Clip(), c.clipAfter);
  }
}

// One trigger press of a hand: what the shot costs and adds, or the hint that holds it back.
TEST_F(WeaponFireTest, AShotTakesARoundKicksAndSpreadsUnlessItsLockOrTurretSaysOtherwise) {
  struct Case {
    const char* what;
    uint32_t* weapon;
    float ads, spread;
    int32_t lock;
    uint32_t entityFlags;
    Events events;
    int32_t clip;
    float spreadAfter;
    int32_t kick;
  } cases[] = {
      {"from the hip: spread grows by its add", &kicker_, 0.0f, 10.0f, 0, 0, {EV_SV_FIRE_WEAPON}, 9, 61.0f, 300},
      {"the spread stops at 255", &kicker_, 0.0f, 230.0f, 0, 0, {EV_SV_FIRE_WEAPON}, 9, 255.0f, 300},
      {"almost aimed: the hip kick", &kicker_, 0.99f, 10.0f, 0, 0, {EV_SV_FIRE_WEAPON}, 9, 61.0f, 300},
      {"fully aimed: aimed kick, no spread", &kicker_, 1.0f, 10.0f, 0, 0, {EV_SV_FIRE_WEAPON}, 9, 10.0f, 200},
      {"from a remote turret: no round taken", &kicker_, 0.0f, 10.0f, 0, 0x2000, {EV_SV_FIRE_WEAPON}, 10, 61.0f, 300},
      {"needs a lock and has none", &locked_, 0.0f, 10.0f, 0x1, 0, {EV_LOCKON_REQUIRED_HINT}, 10, 10.0f, 0},
      {"needs a lock and holds one", &locked_, 0.0f, 10.0f, 0x2, 0, {EV_SV_FIRE_WEAPON}, 9, 10.0f, 0},
      {"needs clearance: locked too close", &clearing_, 0.0f, 10.0f, 0x12, 0, {EV_TARGET_TOO_CLOSE_HINT}, 10, 10.0f, 0},
      {"needs clearance: too close counts only locked", &clearing_, 0.0f, 10.0f, 0x10, 0, {EV_SV_FIRE_WEAPON}, 9, 10.0f,
       0},
      {"needs clearance: none", &clearing_, 0.0f, 10.0f, 0x20, 0, {EV_TARGET_NOT_ENOUGH_CLEARANCE_HINT}, 10, 10.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 10, 20);
    ps_->adsFraction = c.ads;
    ps_->spreadScale = c.spread;
    ps_->lockOn[0] = c.lock;
    ps_->entityFlags = c.entityFlags;
    pm_.command.buttonBits = kFire;
    pml_.stepSeed = 1;
    BG_FireWeapon(&pm_, 0, &pml_.stepSeed, 0);
    const int32_t after = ps_->events.sequence;
    Events events;
    for (int32_t e = 0; e < after; ++e) events.push_back(ps_->events.events[e & 3].event);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(Clip(), c.clip);
    EXPECT_FLOAT_EQ(ps_->spreadScale, c.spreadAfter);
    EXPECT_EQ(Hand().kickTimer, c.kick);
    EXPECT_EQ(Hand().state, WS_SHOOT);
  }
}

// A shot that waits for the sights is held back by the time the sights still need, shortened
// by the quick draw perk; it comes when that delay runs out, and it lets go of a held breath.
TEST_F(WeaponFireTest, AShotWaitingForTheSightsIsDelayedByTheRestOfTheAimTime) {
  BG_RegisterDvars();
  struct Case {
    const char* what;
    uint32_t* weapon;
    float ads;
    bool quickdraw;
    int32_t delay;
  } cases[] = {
      {"half aimed", &sniper_, 0.5f, false, 100},
      {"half aimed, quick draw on a sniper rifle", &sniper_, 0.5f, true, 80},
      {"half aimed, quick draw on another class", &marksman_, 0.5f, true, 66},
      {"aimed: at once", &sniper_, 1.0f, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 10, 20);
    ps_->adsFraction = c.ads;
    ps_->breathHeldTime = 1001;
    ps_->weaponModeBits |= WMB_HOLD_BREATH;
    ps_->perks[PERKBIT_FASTSNIPE >> 5] |= 1u << (PERKBIT_FASTSNIPE & 31);
    if (c.quickdraw) ps_->perks[PERKBIT_QUICKDRAW >> 5] |= 1u << (PERKBIT_QUICKDRAW & 31);
    pm_.command.buttonBits = kFire;
    uint32_t seed = 1;
    BG_FireWeapon(&pm_, 0, &seed, 0);
    EXPECT_EQ(Hand().delayTimer, c.delay);
    EXPECT_EQ(Clip(), c.delay == 0 ? 9 : 10);
    // The breath goes with the shot, not with the press; fast snipe halves what was held (2.0).
    EXPECT_EQ(ps_->breathHeldTime, c.delay == 0 ? 501 : 1001);
    EXPECT_EQ((ps_->weaponModeBits & WMB_HOLD_BREATH) != 0, c.delay != 0);
    if (c.delay == 0) continue;
    ps_->weaponHands[0].delayTimer = 0;
    BG_FireWeapon(&pm_, 1, &seed, 0);  // the delay ran out
    EXPECT_EQ(Clip(), 9);
    EXPECT_EQ(ps_->breathHeldTime, 501);
  }
}

// A double barrel fires one barrel per button, or both at once while both are held and two
// rounds are in; the both-barrels mode follows the second barrel's button.
TEST_F(WeaponFireTest, ADoubleBarrelFiresOneOrBothBarrels) {
  struct Case {
    const char* what;
    uint32_t buttons;
    int32_t clip;
    int32_t shots, clipAfter;
    bool both, second;
  } cases[] = {
      {"first barrel", kFire, 2, 1, 1, false, false},
      {"second barrel", WBUTTON_ATTACK_LEFT, 2, 1, 1, true, false},
      {"both barrels", kFire | WBUTTON_ATTACK_LEFT, 2, 2, 0, true, true},
      {"both buttons, one round", kFire | WBUTTON_ATTACK_LEFT, 1, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(coach_, c.clip, 0);
    const Events events = Step(c.buttons, 16);
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_SV_FIRE_WEAPON), c.shots);
    EXPECT_EQ(std::count(events.begin(), events.end(), EV_SV_FIRE_WEAPON_LASTSHOT), 0);
    EXPECT_EQ(Clip(), c.clipAfter);
    EXPECT_EQ((ps_->weaponModeBits & WMB_BOTH_BARRELS) != 0, c.both);
    EXPECT_EQ((ps_->weaponModeBits & WMB_SECOND_BARREL) != 0, c.second);
  }
}

// Two weapons end their raise at the interruptible note and may not fire while raising; the
// names are compared from their start.
TEST_F(WeaponFireTest, RaisingBlocksFiringOnlyForTheTwoNamedWeapons) {
  struct {
    const char* name;
    bool blocked;
  } cases[] = {{"venomxgun_mp", true},
               {"qz9_aliendlc11_mp_b", true},
               {"venomxgun", false},
               {"my_venomxgun_mp", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(Packed(Register(c.name)), 30, 0);
    EXPECT_EQ(BG_WeaponRaiseEndsAtInterruptible(ps_.get()), c.blocked);
    for (int32_t raising : {WS_RAISE, WS_RAISE_ALT}) {
      ps_->weaponHands[0].state = raising;
      ps_->weaponHands[0].stateTimer = 200;
      pm_.command.buttonBits = kFire;
      EXPECT_EQ(BG_ShouldFireWeapon(&pm_, 0, 0, true, true), !c.blocked);
    }
  }
}

// The view kick is armed by the first shot of a trigger pull; the shots an automatic weapon
// fires while the trigger stays held let it run down, and a new pull arms it again.
TEST_F(WeaponFireTest, AHeldTriggerKeepsTheFirstShotsKick) {
  Hold(autoKicker_, 10, 0);
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Hand().kickTimer, 300);  // hip kick factor 3 x fire time 100
  EXPECT_EQ(Step(kFire, 100), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Clip(), 8);
  EXPECT_EQ(Hand().kickTimer, 200);
  Step(0, 100);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Hand().kickTimer, 300);
}

// The last round holds the hand for the fire animation's time; the two named weapons end it at
// the animation's interruptible note, and without one the full time holds.
TEST_F(WeaponFireTest, TheLastShotHoldsTheHandForItsFireAnimation) {
  struct Case {
    const char* what;
    uint32_t* weapon;
    int32_t clip, reserve;
    int32_t stateTimer;
  } cases[] = {
      {"a round left: the fire time", &heavy_, 5, 0, 100},
      {"the last round: the animation's time", &heavy_, 1, 0, 250},
      {"the last round with reserve ammo", &heavy_, 1, 10, 250},
      {"no animation time: the fire time", &semi_, 1, 0, 100},
      {"a named weapon without the note: the full time", &venom_, 1, 0, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, c.clip, c.reserve);
    const Events events = Step(kFire, 16);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], c.clip == 1 ? EV_SV_FIRE_WEAPON_LASTSHOT : EV_SV_FIRE_WEAPON);
    EXPECT_EQ(Hand().stateTimer, c.stateTimer);
  }
}

// A weapon without a clip has nothing to run out of: its dry fire holds the hand silently.
TEST_F(WeaponFireTest, AWeaponWithoutAClipDryFiresWithoutTheOutOfAmmoEvent) {
  Hold(clipless_, 0, 0);
  EXPECT_EQ(Step(kFire, 16), Events{});
  EXPECT_EQ(Hand().stateTimer, 500);
}

TEST_F(WeaponFireTest, LastRoundRaisesTheLastShotEventAndOutOfAmmo) {
  Hold(semi_, 1, 0);
  EXPECT_EQ(Step(kFire, 16), (Events{EV_SV_FIRE_WEAPON_LASTSHOT, EV_NOAMMO}));
  EXPECT_EQ(AnimNumber(), WANIM_LASTSHOT);
}

TEST_F(WeaponFireTest, BoltActionRechambersAndEjectsBrassAtTheEjectTime) {
  Hold(bolt_, 5, 0);
  Step(kFire, 16);
  EXPECT_EQ(BG_GetWeaponSlotState(ps_.get(), bolt_)->rechamberPending[0], 1);
  // The shot ends; the released trigger lets the rechamber start in the same step.
  EXPECT_EQ(Step(0, 100), Events{EV_RECHAMBER_WEAPON});
  EXPECT_EQ(Hand().state, WS_CYCLE);
  EXPECT_EQ(Hand().stateTimer, 400);
  EXPECT_EQ(Hand().delayTimer, 150);
  EXPECT_EQ(AnimNumber(), WANIM_RECHAMBER);
  EXPECT_EQ(Step(kFire, 150), Events{EV_EJECT_BRASS});  // fire is ignored while cycling
  EXPECT_EQ(BG_GetWeaponSlotState(ps_.get(), bolt_)->rechamberPending[0], 0);
  EXPECT_EQ(Clip(), 4);
  Step(0, 250);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
}

TEST_F(WeaponFireTest, TheBrassComesAtTheEjectTimeOrAtOnceWhenThatTimeDoesNotFit) {
  struct {
    const char* what;
    uint32_t* weapon;
    int32_t delay;
  } cases[] = {{"inside the rechamber", &bolt_, 150}, {"past its end", &lever_, 1}, {"not set", &slide_, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 5, 0);
    Step(kFire, 16);
    EXPECT_EQ(Step(0, 100), Events{EV_RECHAMBER_WEAPON});
    EXPECT_EQ(Hand().stateTimer, 400);
    EXPECT_EQ(Hand().delayTimer, c.delay);
    EXPECT_EQ(Step(0, c.delay), Events{EV_EJECT_BRASS});
  }
}

// A burst that empties the clip stops there: the cooldown follows, no dry fire.
TEST_F(WeaponFireTest, ABurstEndsWithTheClip) {
  Hold(burst_, 2, 0);
  RUN({kFire, 16, {EV_SV_FIRE_WEAPON}, WS_SHOOT, 80, 1, 1},
      {kFire, 80, {EV_SV_FIRE_WEAPON_LASTSHOT, EV_NOAMMO}, WS_SHOOT, 80, 2, 0},
      {kFire, 80, {}, WS_IDLE, 250, 2, 0});
}

// A grenade held as the weapon is thrown on the release after its prepare time, and holds
// the hand for its fire time; empty, it dry-fires without a sound or a hold. A detonator's
// charge thrown last says nothing of ammo: the detonator still has work.
TEST_F(WeaponFireTest, AGrenadeInHandThrowsOnReleaseAndAnEmptyOneStaysQuiet) {
  Hold(nade_, 1, 0);
  EXPECT_EQ(Step(kFire, 16), Events{EV_PULLBACK_WEAPON});
  EXPECT_EQ(Step(kFire, 200), Events{});  // prepared, still held
  EXPECT_EQ(Clip(), 1);
  EXPECT_EQ(Step(0, 16), (Events{EV_SV_FIRE_WEAPON_LASTSHOT, EV_NOAMMO}));
  EXPECT_EQ(Clip(), 0);
  EXPECT_EQ(Hand().stateTimer, 100);
  ResetPlayer();
  Hold(nade_, 0, 0);
  EXPECT_EQ(Step(kFire, 16), Events{});
  EXPECT_EQ(Hand().stateTimer, 0);
  ResetPlayer();
  Hold(clacker_, 1, 0);
  EXPECT_EQ(Step(WBUTTON_ATTACK_LEFT, 16), (Events{EV_PULLBACK_WEAPON, EV_SV_FIRE_WEAPON_LASTSHOT}));
  EXPECT_EQ(Clip(), 0);
}

// A right hand that fires while both hands are still raising takes the left hand out of its raise.
TEST_F(WeaponFireTest, FiringTheRightHandEndsTheLeftHandsRaise) {
  struct {
    const char* what;
    int32_t right, left, hand;
    int32_t leftState, leftTimer;
  } cases[] = {
      {"both raising, right fires", WS_RAISE, WS_RAISE_ALT, 0, WS_IDLE, 0},
      {"only the left raising", WS_IDLE, WS_RAISE, 0, WS_RAISE, 300},
      {"both raising, left fires", WS_RAISE, WS_RAISE, 1, WS_SHOOT, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(semi_, 10, 0);
    ps_->weaponHands[0].state = c.right;
    ps_->weaponHands[0].stateTimer = 300;
    ps_->weaponHands[1].state = c.left;
    ps_->weaponHands[1].stateTimer = 300;
    uint32_t seed = 1;
    BG_StartFiring(ps_.get(), 0, &seed, c.hand);
    EXPECT_EQ(ps_->weaponHands[1].state, c.leftState);
    EXPECT_EQ(ps_->weaponHands[1].stateTimer, c.leftTimer);
    EXPECT_EQ(ps_->weaponHands[c.hand].state, WS_SHOOT);
  }
}

// A pair of weapons: the left hand fires on its own button from its own clip with the left
// events, and only while the command still selects the weapon.
TEST_F(WeaponFireTest, TheLeftHandOfAPairFiresOnItsButtonFromItsClip) {
  struct {
    const char* what;
    uint32_t buttons;
    int32_t leftClip;
    Events events;
    int32_t right, left;
  } cases[] = {
      {"left button", WBUTTON_ATTACK_LEFT, 10, {EV_SV_FIRE_WEAPON_LEFT}, 10, 9},
      {"left button, last round", WBUTTON_ATTACK_LEFT, 1, {EV_SV_FIRE_WEAPON_LASTSHOT_LEFT}, 10, 0},
      {"both buttons", kFire | WBUTTON_ATTACK_LEFT, 10, {EV_SV_FIRE_WEAPON, EV_SV_FIRE_WEAPON_LEFT}, 9, 9},
      {"right button", kFire, 10, {EV_SV_FIRE_WEAPON}, 9, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    HoldPair(semi_, 10);
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipIndex(semi_, false), 1, c.leftClip);
    EXPECT_EQ(Step(c.buttons, 16), c.events);
    EXPECT_EQ(Clip(0), c.right);
    EXPECT_EQ(Clip(1), c.left);
  }
  // The command already names another weapon: the left hand holds its fire, the right does not.
  pm_.command.buttonBits = kFire | WBUTTON_ATTACK_LEFT;
  pm_.command.selectedWeapon = bolt_;
  ps_->weaponHands[0] = WeaponHandState{};
  ps_->weaponHands[1] = WeaponHandState{};
  EXPECT_FALSE(BG_ShouldFireWeapon(&pm_, 0, 1, true, true));
  EXPECT_TRUE(BG_ShouldFireWeapon(&pm_, 0, 0, true, true));
}

// The left hand of a pair rechambers over the pair's time and ejects its brass on the left, and
// a new press of its button during its burst latches its own trigger.
TEST_F(WeaponFireTest, TheLeftHandOfAPairRechambersAndLatchesItsOwnBurst) {
  HoldPair(pairBolt_, 5);
  EXPECT_EQ(Step(WBUTTON_ATTACK_LEFT, 16), Events{EV_SV_FIRE_WEAPON_LEFT});
  EXPECT_EQ(Step(0, 100), Events{EV_RECHAMBER_WEAPON});
  EXPECT_EQ(Hand(1).state, WS_CYCLE);
  EXPECT_EQ(Hand(1).stateTimer, 300);
  EXPECT_EQ(Step(0, 150), Events{EV_EJECT_BRASS_LEFT});
  EXPECT_EQ(BG_GetWeaponSlotByte(ps_.get(), pairBolt_, 1), 0);
  EXPECT_EQ(Hand(0).state, WS_IDLE);

  ResetPlayer();
  HoldPair(burst_, 30);
  Step(WBUTTON_ATTACK_LEFT, 16);
  Step(0, 80);
  EXPECT_EQ(Hand(1).triggerFlags & 1u, 0u);
  Step(WBUTTON_ATTACK_LEFT, 80);  // pressed anew during the burst
  EXPECT_EQ(Hand(1).triggerFlags & 1u, 1u);
  EXPECT_EQ(Hand(0).triggerFlags & 1u, 0u);
}

// Letting go after a shot puts the hand back to rest without its fire animation; a double
// barrel that fired both barrels keeps it.
TEST_F(WeaponFireTest, ReleasingTheTriggerEndsTheFireAnimationExceptAfterBothBarrels) {
  struct {
    const char* what;
    uint32_t* weapon;
    uint32_t buttons;
    int32_t anim;
  } cases[] = {{"single shot", &semi_, kFire, 0},
               {"one barrel", &coach_, kFire, 0},
               {"both barrels", &coach_, kFire | WBUTTON_ATTACK_LEFT, WANIM_LASTSHOT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    Hold(*c.weapon, 2, 0);
    Step(c.buttons, 16);
    EXPECT_NE(AnimNumber(), 0);
    Step(0, 100);
    EXPECT_EQ(Hand().state, WS_IDLE);
    EXPECT_EQ(AnimNumber(), c.anim);
  }
}

TEST_F(WeaponFireTest, DetonatorTriggersOnTheAttackButtonAndDetonatesAfterItsDelay) {
  Hold(clacker_, 0, 0);
  EXPECT_EQ(Step(kFire, 16), Events{});
  EXPECT_EQ(Hand().state, WS_TRIGGER_DETONATOR);
  EXPECT_EQ(Hand().stateTimer, 500);
  EXPECT_EQ(Hand().delayTimer, 100);
  EXPECT_EQ(AnimNumber(), WANIM_DETONATE);
  EXPECT_EQ(Step(0, 100), Events{EV_DETONATE});
  EXPECT_EQ(Hand().state, WS_TRIGGER_DETONATOR);
  EXPECT_EQ(Step(0, 400), Events{});
  EXPECT_EQ(Hand().state, WS_IDLE);
}

// Held through the detonation, the button does not start the detonator again until its time
// is up: one detonation, then the hand is ready.
TEST_F(WeaponFireTest, AHeldDetonatorButtonDetonatesOnce) {
  Hold(clacker_, 0, 0);
  EXPECT_EQ(Step(kFire, 16), Events{});
  EXPECT_EQ(Step(kFire, 100), Events{EV_DETONATE});
  EXPECT_EQ(Step(kFire, 200), Events{});
  EXPECT_EQ(Hand().state, WS_TRIGGER_DETONATOR);
  EXPECT_EQ(Step(kFire, 200), Events{});
  EXPECT_EQ(Hand().state, WS_IDLE);
}

TEST_F(WeaponFireTest, DetonateStateEndsOnTheRightHandWhicheverHandReachesIt) {
  Hold(clacker_, 0, 0);
  ps_->weaponHands[1].state = WS_TRIGGER_DETONATOR;
  ps_->weaponHands[0].state = WS_TRIGGER_DETONATOR;
  ps_->weaponHands[0].stateTimer = 30;
  ps_->weaponModeBits |= WMB_OFFHAND_ACTIVE;
  pm_.command.buttonBits = 0;
  EXPECT_EQ(BG_RunWeaponStateTimeout(&pm_, &pml_, 0, 1), 1);
  EXPECT_EQ(ps_->weaponHands[0].state, WS_IDLE);
  EXPECT_EQ(ps_->weaponHands[0].stateTimer, 0);
  EXPECT_EQ(ps_->weaponModeBits & WMB_OFFHAND_ACTIVE, 0u);
}

TEST_F(WeaponFireTest, GroundOnlyWeaponDoesNotFireInTheAir) {
  Hold(ground_, 30, 0);
  ps_->groundEntity = 2047;
  EXPECT_EQ(Step(kFire, 16), Events{});
  ps_->groundEntity = 2046;
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
}

// Leaving the ground does not cut a burst started on it short; a new one waits for the ground.
TEST_F(WeaponFireTest, AGroundOnlyBurstRunsOnInTheAir) {
  Hold(groundBurst_, 30, 0);
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
  ps_->groundEntity = 2047;
  EXPECT_EQ(Step(kFire, 80), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Step(0, 80), Events{EV_SV_FIRE_WEAPON});
  EXPECT_EQ(Clip(), 27);
  Step(0, 80);
  Step(0, 250);  // the cooldown
  EXPECT_EQ(Step(kFire, 16), Events{});
  ps_->groundEntity = 2046;
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
}

TEST_F(WeaponFireTest, BusyRightHandBlocksFiring) {
  Hold(semi_, 10, 0);
  for (int32_t busy : {WS_OFFHAND_LOWER, WS_OFFHAND_RECOVER, WS_BLOCKED}) {
    SCOPED_TRACE(busy);
    ps_->weaponHands[0].state = busy;
    EXPECT_FALSE(BG_ShouldFireWeapon(&pm_, 0, 0, true, true));
  }
}

TEST_F(WeaponFireTest, BlockedStateEndsWhenItsTimerRunsOut) {
  Hold(semi_, 10, 0);
  ps_->weaponHands[0].state = WS_BLOCKED;
  ps_->weaponHands[0].stateTimer = 100;
  EXPECT_EQ(Step(kFire, 50), Events{});
  EXPECT_EQ(Hand().state, WS_BLOCKED);
  EXPECT_EQ(Step(0, 50), Events{});
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(Step(kFire, 16), Events{EV_SV_FIRE_WEAPON});
}

TEST_F(WeaponFireTest, AnimationWritesFlipTheRestartToggleAndNeverWhileDead) {
  Hold(semi_, 10, 0);
  BG_WriteHandAnim(ps_.get(), WANIM_FIRE, 0);
  EXPECT_EQ(Hand().anim, WANIM_FIRE | 0x800);
  BG_WriteHandAnim(ps_.get(), WANIM_FIRE, 0);
  EXPECT_EQ(Hand().anim, WANIM_FIRE);
  BG_SetHandAnim(ps_.get(), WANIM_FIRE, 0);  // same number: left alone
  EXPECT_EQ(Hand().anim, WANIM_FIRE);
  ps_->moveType = MOVE_DEAD;
  BG_WriteHandAnim(ps_.get(), WANIM_IDLE, 0);
  BG_SetHandReady(ps_.get(), 0);
  EXPECT_EQ(Hand().anim, WANIM_FIRE);
  Step(kFire, 16);  // the dead step puts the weapon away without firing
  EXPECT_EQ(ps_->currentWeapon, 0u);
  EXPECT_EQ(Clip(), 0);
}

}  // namespace
