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
    // Every timed position holds 1000 + position (dual-wield 2000 + position), and the
    // attachment at the third place (id 128) replaces each slot's time with 3000 + slot.
    FFWWeaponDescription t = Weapon("timed");
    for (int32_t position = 0; position < 51; ++position) Time(&t, position, 1000 + position, 2000 + position);
    FFW_PutI32(&t.header, FFW_WEAPON_FIRST_RAISE_TIME, 1100);
    FFW_PutI32(&t.header, FFW_WEAPON_DUAL_FIRST_RAISE_TIME, 2100);
    FFW_PutI32(&t.header, FFW_WEAPON_ALT_RAISE_TIME, 1101);
    FFW_PutI32(&t.header, FFW_WEAPON_DUAL_ALT_RAISE_TIME, 2101);
    FFW_PutI32(&t.header, FFW_WEAPON_FIRE_ANIM_TIME, 1102);
    FFW_PutI32(&t.header, FFW_WEAPON_DUAL_FIRE_ANIM_TIME, 2102);
    FFWAttachmentDescription half = Attachment("half");
    FFW_PutF32(&half.bytes, FFW_ATTACH_SCALES + 4 * 4, 0.5f);  // fire time scale
    t.others[0] = half;
    FFWAttachmentDescription grip = Attachment("steady");  // its own name: attachments are shared by name
    FFW_PutF32(&grip.bytes, FFW_ATTACH_SCALES + 4 * 4, 1.0f);
    t.others[2] = grip;
    for (int32_t slot = 1; slot < 60; ++slot) t.animOverrides.push_back({128, 0, slot, 3000 + slot, 0});
    Load({w, Weapon("slow"), t});
    spas = Register("spas");
    slow = Register("slow");
    timed = Register("timed");
  }
  int32_t spas = 0, slow = 0, timed = 0;
};

TEST_F(WeaponTimingTest, DualWieldFieldsWinAndAZeroReplacementFallsBack) {
  const uint32_t grip = Packed(spas, 0, 0, 0, 0x4);
  EXPECT_EQ(BG_GetWeaponReloadTime(grip, false, false), 1500);
  EXPECT_EQ(BG_GetWeaponReloadTime(grip, false, true), 1800);
  EXPECT_EQ(BG_GetWeaponReloadTime(Packed(spas), false, false), 2000);
  EXPECT_EQ(BG_GetWeaponRaiseTime(grip, false, false), 600);
  EXPECT_EQ(BG_GetWeaponRaiseTime(grip, false, true), 550);
}

// Each time reads its own place in both timing sets, and an attachment's replacement of its own
// animation slot; the complete definition's raise times are read the same way.
TEST_F(WeaponTimingTest, EachTimeReadsItsPositionAndItsAnimationsSlot) {
  using Accessor = int32_t (*)(uint32_t, bool, bool);
  struct Case {
    const char* name;
    Accessor time;
    int32_t position, slot;
  } cases[] = {
      {"rechamber", &BG_GetWeaponRechamberTime, 4, 6},
      {"reload", &BG_GetWeaponReloadTime, 12, 16},
      {"reload empty", &BG_GetWeaponReloadEmptyTime, 14, 17},
      {"reload start", &BG_GetWeaponReloadStartTime, 17, 18},
      {"reload end", &BG_GetWeaponReloadEndTime, 19, 19},
      {"raise", &BG_GetWeaponRaiseTime, 21, 24},
      {"first raise", &BG_GetWeaponFirstRaiseTime, 100, 25},
      {"drop", &BG_GetWeaponDropTime, 20, 27},
      {"alt raise",
       [](uint32_t w, bool alt, bool dual) { return BG_GetWeaponAltRaiseTime(nullptr, w, alt, dual); }, 101, 28},
      {"alt drop", &BG_GetWeaponAltDropTime, 22, 29},
      {"quick raise", &BG_GetWeaponQuickRaiseTime, 24, 34},
      {"quick drop", &BG_GetWeaponQuickDropTime, 23, 35},
      {"empty raise", &BG_GetWeaponEmptyRaiseTime, 26, 36},
      {"empty drop", &BG_GetWeaponEmptyDropTime, 27, 37},
      {"sprint in", &BG_GetWeaponSprintInTime, 28, 38},
      {"sprint out", &BG_GetWeaponSprintOutTime, 30, 41},
      {"flinch in", &BG_GetWeaponFlinchInTime, 31, 42},
      {"flinch out", &BG_GetWeaponFlinchOutTime, 33, 44},
      {"hit reaction", &BG_GetWeaponHitReactionTime, 46, 53},
      {"slide in", &BG_GetWeaponSlideInTime, 48, 55},
      {"slide out", &BG_GetWeaponSlideOutTime, 50, 57},
  };
  const uint32_t plain = Packed(timed), grip = Packed(timed, 0, 0, 0, 0x4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.time(plain, false, false), 1000 + c.position);
    EXPECT_EQ(c.time(plain, false, true), 2000 + c.position);
    EXPECT_EQ(c.time(grip, false, false), 3000 + c.slot);
    EXPECT_EQ(c.time(grip, false, true), 2000 + c.position);
  }
  EXPECT_EQ(BG_GetWeaponRechamberTimeB(grip, false, false), 1005);
  EXPECT_EQ(BG_GetWeaponRechamberTimeB(grip, false, true), 2005);
  EXPECT_EQ(BG_GetWeaponRechamberEjectTime(grip, false, false), 1006);
  EXPECT_EQ(BG_GetWeaponRechamberEjectTime(grip, false, true), 2006);
}

// The fire animation's time takes its slot's replacement and the attachments' fire time scale;
// its delay is the fire delay of the set in use.
TEST_F(WeaponTimingTest, TheFireAnimationTimeTakesItsSlotAndTheFireTimeScale) {
  struct Case {
    uint32_t others;
    bool dual;
    int32_t slot, time, delay;
  } cases[] = {
      {0x0, false, 3, 1102, 1000},
      {0x0, true, 3, 2102, 2000},
      {0x1, false, 3, 551, 1000},   // half of 1102
      {0x4, false, 3, 3003, 1000},  // the grip's fire animation
      {0x4, false, 48, 3048, 1000},  // and its aimed fire animation
      {0x5, false, 48, 1524, 1000},
      {0x5, true, 48, 1051, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.others << " " << c.dual << " " << c.slot);
    int32_t time = -1, delay = -1;
    BG_GetWeaponAnimFireTime(Packed(timed, 0, 0, 0, c.others), false, c.dual, c.slot, &time, &delay);
    EXPECT_EQ(time, c.time);
    EXPECT_EQ(delay, c.delay);
  }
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
