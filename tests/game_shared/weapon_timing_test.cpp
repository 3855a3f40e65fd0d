// Weapon timings: the dual-wield set, per-attachment times, fire-time and melee scales, and
// the length of a counted reload.
#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

void Time(FFWWeaponDescription* w, int32_t position, int32_t normal, int32_t dual) {
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * position, normal);
  FFW_PutI32(&w->def, FFW_WEAPDEF_DUAL_TIMINGS + 4 * position, dual);
}

class WeaponTimingTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription w = Weapon("spas");
    FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, 8);
    FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, 400);
    FFW_PutI32(&w.header, FFW_WEAPON_DUAL_FIRE_TIME, 300);
    Time(&w, 0, 50, 40);     // fire delay
    Time(&w, 1, 100, 90);    // melee delay
    Time(&w, 10, 500, 450);  // melee time
    Time(&w, 12, 2000, 1800);  // reload
    Time(&w, 15, 300, 280);  // reload add
    Time(&w, 18, 700, 650);  // reload start add
    Time(&w, 19, 900, 850);  // reload end
    Time(&w, 21, 600, 550);  // raise
    FFWAttachmentDescription fast = Attachment("fast");
    FFW_PutF32(&fast.bytes, FFW_ATTACH_SCALES + 4 * 3, 0.5f);  // melee time scale
    FFW_PutF32(&fast.bytes, FFW_ATTACH_SCALES + 4 * 4, 0.5f);  // fire time scale
    w.others[0] = fast;
    FFWAttachmentDescription stuck = Attachment("stuck");  // fire time scale 0
    w.others[1] = stuck;
    w.others[2] = Attachment("grip");
    FFWAttachmentDescription gl = Attachment("gl");
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    FFW_PutF32(&gl.bytes, FFW_ATTACH_SCALES + 4 * 3, 1.0f);
    FFW_PutF32(&gl.bytes, FFW_ATTACH_SCALES + 4 * 4, 1.0f);
    w.altModes[0] = gl;
    // grip (id 128) replaces the raise with 0 (no replacement) and the reload with 1500; the
    // launcher (id 8) replaces the reload end.
    w.animOverrides = {{128, 0, 24, 0, 0}, {128, 0, 16, 1500, 0}, {8, 0, 19, 0, 333}};
    w.comboValues = {{8, 111, 222, 444}};
    FFW_PutU8(&w.def, FFW_WEAPDEF_FLAGS + 3, 1);  // fast reload allowed
    Load({w, Weapon("slow")});
    spas = Register("spas");
    slow = Register("slow");
  }
  int32_t spas = 0, slow = 0;
};

TEST_F(WeaponTimingTest, DualWieldFieldsWinAndAZeroReplacementFallsBack) {
  const uint32_t grip = Packed(spas, 0, 0, 0, 0x4);
  EXPECT_EQ(BG_GetWeaponReloadTime(grip, false, false), 1500);
  EXPECT_EQ(BG_GetWeaponReloadTime(grip, false, true), 1800);
  EXPECT_EQ(BG_GetWeaponReloadTime(Packed(spas), false, false), 2000);
  EXPECT_EQ(BG_GetWeaponRaiseTime(grip, false, false), 600);
  EXPECT_EQ(BG_GetWeaponRaiseTime(grip, false, true), 550);
}

TEST_F(WeaponTimingTest, FireTimesMultiplyEveryPresentScale) {
  struct Case {
    uint32_t others;
    bool dual;
    int32_t fireTime;
  } cases[] = {{0x0, false, 400}, {0x0, true, 300}, {0x1, false, 200}, {0x2, false, 0}, {0x3, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.others);
    int32_t time = -1, delay = -1;
    EXPECT_EQ(BG_GetWeaponFireTime(nullptr, Packed(spas, 0, 0, 0, c.others), false, c.dual, &time, &delay), c.fireTime);
    EXPECT_EQ(time, c.fireTime);
    EXPECT_EQ(delay, c.dual ? 40 : 50);  // the delay is not scaled
  }
}

TEST_F(WeaponTimingTest, MeleeTimesScaleAndTheFasterMeleePerk) {
  PlayerState ps{};
  struct Case {
    uint32_t others;
    uint32_t perks;
    int32_t time, delay;
  } cases[] = {{0x0, 0, 500, 100}, {0x0, 1u << 23, 325, 65}, {0x1, 0, 250, 50}, {0x1, 1u << 23, 162, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perks);
    ps.currentWeapon = Packed(spas, 0, 0, 0, c.others);
    ps.perks[0] = c.perks;
    int32_t time = 0, delay = 0;
    BG_GetWeaponMeleeTimes(&ps, false, false, &time, &delay);
    EXPECT_EQ(time, c.time);
    EXPECT_EQ(delay, c.delay);
  }
}

TEST_F(WeaponTimingTest, CountedReloadsTakeOneAddPerRoundAfterTheFirst) {
  struct Case {
    uint32_t weapon;
    bool alt;
    int32_t reserve, inClip, time;
  } cases[] = {
      {Packed(spas), false, 50, 7, 900 + 700},                    // one missing round
      {Packed(spas), false, 50, 5, 700 + 2 * 300 + 900},          // three
      {Packed(spas), false, 2, 0, 700 + 300 + 900},               // the reserve limits it
      {Packed(spas), false, 0, 0, 900 + 700},
      {Packed(spas, 0, 0, 1), true, 50, 5, 444 + 2 * 111 + 333},  // the launcher's triples and end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    PlayerState ps{};
    BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(c.weapon, c.alt), c.reserve);
    BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(c.weapon, c.alt), 0, c.inClip);
    EXPECT_EQ(BG_GetCountedReloadTime(&ps, c.weapon, c.alt), c.time);
  }
  EXPECT_EQ(BG_GetWeaponReloadAddTime(Packed(spas, 0, 0, 1), true, false), 111);
  EXPECT_EQ(BG_GetWeaponReloadAddTime(Packed(spas, 0, 0, 1), true, true), 280);
  EXPECT_EQ(BG_GetWeaponReloadAddTime(Packed(spas, 0, 0, 1), false, false), 300);
}

// The reload and rate perks divide the move's milliseconds by their multipliers; a multiplier
// of 0, or one so small that the quotient leaves the timers' range, ends both timers at once.
TEST_F(WeaponTimingTest, TheReloadAndRatePerksScaleTheHandsMilliseconds) {
  BG_RegisterDvars();
  struct Restore {
    ~Restore() {
      Dvar_SetFloat(g_perkDvars.weapReloadMultiplier, 0.5f);
      Dvar_SetFloat(g_perkDvars.weapRateMultiplier, 0.75f);
    }
  } restore;
  struct Case {
    const char* what;
    int32_t weapon, state;
    int32_t perk;
    float reload, rate;
    int32_t expected;
  } cases[] = {
      {"no perk", spas, WS_SHOOT, -1, 0.5f, 0.75f, 16},
      {"rate perk while shooting", spas, WS_SHOOT, PERKBIT_ROF, 0.5f, 0.75f, 21},
      {"rate perk while rechambering", spas, WS_CYCLE, PERKBIT_ROF, 0.5f, 0.75f, 21},
      {"rate perk while reloading", spas, WS_RELOAD, PERKBIT_ROF, 0.5f, 0.75f, 16},
      {"reload perk while reloading", spas, WS_RELOAD_OPEN, PERKBIT_FASTRELOAD, 0.5f, 0.75f, 32},
      {"reload perk, weapon without fast reloads", slow, WS_RELOAD, PERKBIT_FASTRELOAD, 0.5f, 0.75f, 16},
      {"reload perk while shooting", spas, WS_SHOOT, PERKBIT_FASTRELOAD, 0.5f, 0.75f, 16},
      {"rate multiplier 0: both timers end", spas, WS_SHOOT, PERKBIT_ROF, 0.5f, 0.0f, 300},
      {"a quotient past the timers' range", spas, WS_SHOOT, PERKBIT_ROF, 0.5f, 5e-9f, 300},
      {"a quotient past any integer's range", spas, WS_SHOOT, PERKBIT_ROF, 0.5f, 1e-30f, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloat(g_perkDvars.weapReloadMultiplier, c.reload);
    Dvar_SetFloat(g_perkDvars.weapRateMultiplier, c.rate);
    PlayerState ps{};
    if (c.perk >= 0) ps.perks[c.perk >> 5] |= 1u << (c.perk & 31);
    ps.weaponHands[0].state = c.state;
    ps.weaponHands[0].stateTimer = 300;
    ps.weaponHands[0].delayTimer = 120;
    EXPECT_EQ(BG_ScaleWeaponMsec(&ps, 16, 0, Packed(c.weapon)), c.expected);
  }
}

}  // namespace
