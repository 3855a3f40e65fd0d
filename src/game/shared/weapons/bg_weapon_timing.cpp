// Weapon timings.
#include "game/shared/weapons/bg_weapon_timing.h"

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

constexpr uint32_t kFasterMeleeBit = 1u << 23;  // "specialty_fastermelee", first perk word

// Indexes of 4-byte integers inside a timing set, not byte offsets: Field multiplies them by 4, so
// kReloadTime = 12 is read 48 bytes into the set. One index serves both the normal and the dual
// set, so the two must keep the same layout.
enum Timing : int32_t {
  kFireDelay = 0,
  kMeleeDelay = 1,
  kLungeDelay = 2,
  kRechamberTime = 4,
  kRechamberTimeB = 5,
  kRechamberEjectTime = 6,
  kMeleeTime = 10,
  kLungeTime = 11,
  kReloadTime = 12,
  kReloadEmptyTime = 14,
  kReloadAddTime = 15,
  kReloadEmptyAddTime = 16,
  kReloadStartTime = 17,
  kReloadStartAddTime = 18,
  kReloadEndTime = 19,
  kDropTime = 20,
  kRaiseTime = 21,
  kAltDropTime = 22,
  kQuickDropTime = 23,
  kQuickRaiseTime = 24,
  kEmptyRaiseTime = 26,
  kEmptyDropTime = 27,
  kSprintInTime = 28,
  kSprintOutTime = 30,
  kFlinchInTime = 31,
  kFlinchOutTime = 33,
  kHitReactionTime = 46,
  kSlideInTime = 48,
  kSlideOutTime = 50,
};

// A weapon without a definition gives 0, so callers need no null check of their own.
int32_t Field(uint32_t weapon, bool alt, bool dual, Timing t) {
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  return d ? BG_RecordValue<int32_t>(d, (dual ? wd::kDualTimings : wd::kTimings) + 4 * t) : 0;
}

// Reads the complete definition instead, and `at` is already a byte offset, so a Timing index must
// not be passed here.
int32_t CompleteField(uint32_t weapon, bool alt, size_t at) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  return cd ? BG_RecordValue<int32_t>(cd, at) : 0;
}

// The dual value wins before any attachment is asked. An override of 0 counts as none: with a
// normal time of 800, an override of 650 gives 650 and an override of 0 gives 800.
int32_t Overridden(uint32_t weapon, bool alt, bool dual, int32_t slot, int32_t normal, int32_t dualValue) {
  if (dual) return dualValue;
  if (const int32_t t = BG_GetWeaponAnimTimeOverride(weapon, alt, slot, nullptr)) return t;
  return normal;
}

// `slot` numbers the animation and `t` the definition entry. The two numberings are separate, as
// in slot 16 with entry 12 for the reload time, so each wrapper below has to pair them correctly.
int32_t Timed(uint32_t weapon, bool alt, bool dual, int32_t slot, Timing t) {
  return Overridden(weapon, alt, dual, slot, Field(weapon, alt, false, t), Field(weapon, alt, true, t));
}

// Every present attachment's scale multiplies, 0 included.
float PresentScale(uint32_t weapon, bool alt, size_t scaleAt) {
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, alt, &list);
  float scale = 1.0f;
  for (const AttachmentDef* a : list.places) {
    if (a) scale *= BG_RecordValue<float>(a, scaleAt);
  }
  return scale;
}

// `which` must match `t`: 0 for reload add, 1 for empty reload add, 2 for reload start add.
// Combination values that are found are used even when 0, unlike the animation overrides, and the
// dual set skips them.
int32_t Combo(uint32_t weapon, bool alt, bool dual, Timing t, int32_t which) {
  if (dual) return Field(weapon, alt, true, t);
  int32_t v[3];
  if (BG_GetWeaponComboValues(weapon, alt, &v[0], &v[1], &v[2])) return v[which];
  return Field(weapon, alt, false, t);
}

// Applies the slot override, then the attachment scale, then the perk, cutting to whole
// milliseconds after each scaling. This shows in the result: 1007 with a scale of 0.5 becomes 503,
// then 326 with the perk, while a single cut at the end would give 327.
void MeleeTimes(const PlayerState* ps, bool alt, bool dual, int32_t slot, Timing time, Timing delay, int32_t* outTime,
                int32_t* outDelay) {
  const uint32_t w = ps->currentWeapon;
  int32_t t = Timed(w, alt, dual, slot, time);
  // The delay comes straight from the definition, so an animation override changes the time but
  // not the delay.
  int32_t d = Field(w, alt, dual, delay);
  const float scale = PresentScale(w, alt, ad::kMeleeTimeScale);
  t = static_cast<int32_t>(static_cast<float>(t) * scale);
  d = static_cast<int32_t>(static_cast<float>(d) * scale);
  if (ps->perks[0] & kFasterMeleeBit) {
    t = static_cast<int32_t>(static_cast<float>(t) * 0.65f);
    d = static_cast<int32_t>(static_cast<float>(d) * 0.65f);
  }
  *outTime = t;
  *outDelay = d;
}

}  // namespace

int32_t BG_GetWeaponRechamberTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 6, kRechamberTime); }
int32_t BG_GetWeaponReloadTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 16, kReloadTime); }
int32_t BG_GetWeaponReloadEmptyTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 17,
    kReloadEmptyTime); }
int32_t BG_GetWeaponReloadStartTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 18,
    kReloadStartTime); }
int32_t BG_GetWeaponReloadEndTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 19, kReloadEndTime); }
int32_t BG_GetWeaponRaiseTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 24, kRaiseTime); }
// This time and the alt raise time live in the complete definition, so they go to Overridden
// directly instead of through Timed.
int32_t BG_GetWeaponFirstRaiseTime(uint32_t w, bool alt, bool dual) {
  return Overridden(w, alt, dual, 25, CompleteField(w, alt, wcd::kFirstRaiseTime), CompleteField(w, alt,
      wcd::kDualFirstRaiseTime));
}
int32_t BG_GetWeaponDropTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 27, kDropTime); }
int32_t BG_GetWeaponAltRaiseTime(const PlayerState*, uint32_t w, bool alt, bool dual) {
  return Overridden(w, alt, dual, 28, CompleteField(w, alt, wcd::kAltRaiseTime), CompleteField(w, alt,
      wcd::kDualAltRaiseTime));
}
int32_t BG_GetWeaponAltDropTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 29, kAltDropTime); }
int32_t BG_GetWeaponQuickRaiseTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 34, kQuickRaiseTime); }
int32_t BG_GetWeaponQuickDropTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 35, kQuickDropTime); }
int32_t BG_GetWeaponEmptyRaiseTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 36, kEmptyRaiseTime); }
int32_t BG_GetWeaponEmptyDropTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 37, kEmptyDropTime); }
int32_t BG_GetWeaponSprintInTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 38, kSprintInTime); }
int32_t BG_GetWeaponSprintOutTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 41, kSprintOutTime); }
int32_t BG_GetWeaponFlinchInTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 42, kFlinchInTime); }
int32_t BG_GetWeaponFlinchOutTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 44, kFlinchOutTime); }
int32_t BG_GetWeaponHitReactionTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 53,
    kHitReactionTime); }
int32_t BG_GetWeaponSlideInTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 55, kSlideInTime); }
int32_t BG_GetWeaponSlideOutTime(uint32_t w, bool alt, bool dual) { return Timed(w, alt, dual, 57, kSlideOutTime); }

// These two read the definition without an animation slot, so no attachment entry replaces them.
int32_t BG_GetWeaponRechamberTimeB(uint32_t w, bool alt, bool dual) { return Field(w, alt, dual, kRechamberTimeB); }
int32_t BG_GetWeaponRechamberEjectTime(uint32_t w, bool alt, bool dual) { return Field(w, alt, dual,
    kRechamberEjectTime); }

int32_t BG_GetWeaponReloadAddTime(uint32_t w, bool alt, bool dual) { return Combo(w, alt, dual, kReloadAddTime, 0); }
int32_t BG_GetWeaponReloadEmptyAddTime(uint32_t w, bool alt, bool dual) {
  return Combo(w, alt, dual, kReloadEmptyAddTime, 1);
}
int32_t BG_GetWeaponReloadStartAddTime(uint32_t w, bool alt, bool dual) {
  return Combo(w, alt, dual, kReloadStartAddTime, 2);
}

// Adds up a round-by-round reload from the normal set. With a clip size of 8, 3 rounds loaded and
// 10 in reserve, 5 rounds go in; a start of 500, an add of 400 and an end of 600 give 500 + 4 *
// 400 + 600 = 2700.
int32_t BG_GetCountedReloadTime(const PlayerState* ps, uint32_t weapon, bool alt) {
  const int32_t reserve = BG_GetReserveAmmo(ps, weapon, alt);
  const int32_t inClip = BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
  const int32_t clip = BG_GetWeaponClipSize(ps, weapon, alt);
  const int32_t endOverride = BG_GetWeaponAnimTimeOverride(weapon, alt, 19, nullptr);
  const int32_t end = endOverride ? endOverride : Field(weapon, alt, false, kReloadEndTime);
  const int32_t start = Combo(weapon, alt, false, kReloadStartAddTime, 2);
  const int32_t add = Combo(weapon, alt, false, kReloadAddTime, 0);
  int32_t rounds = clip - inClip < reserve ? clip - inClip : reserve;
  // One round costs just the start and the end. A full clip or an empty reserve gives a count of 0
  // and must take this path too, or the formula below would subtract an add time.
  if (rounds < 2) return end + start;
  return start + add * (rounds - 1) + end;
}

// Multiplies attachment and mode scales into one factor and cuts once: 120 * 0.75 * 0.5 gives 45.
// The delay stays unscaled, no animation override takes part, and either output pointer may be
// null.
int32_t BG_GetWeaponFireTime(const PlayerState* ps, uint32_t weapon, bool alt, bool dual, int32_t* fireTime,
                             int32_t* fireDelay) {
  const int32_t t = CompleteField(weapon, alt, dual ? wcd::kDualFireTime : wcd::kFireTime);
  float scale = PresentScale(weapon, alt, ad::kFireTimeScale);
  // A mode scale of 0 means the mode leaves the fire time alone.
  if (const float mode = BG_GetWeaponFireTimeScale(ps, weapon, alt); mode != 0.0f) scale *= mode;
  const int32_t scaled = static_cast<int32_t>(static_cast<float>(t) * scale);
  if (fireTime) *fireTime = scaled;
  if (fireDelay) *fireDelay = Field(weapon, alt, dual, kFireDelay);
  return scaled;
}

// Starts from the slot's animation time, scales an override as well and leaves the mode out. Both
// outputs are written unconditionally, so neither pointer may be null.
void BG_GetWeaponAnimFireTime(uint32_t weapon, bool alt, bool dual, int32_t slot, int32_t* time, int32_t* fireDelay) {
  const int32_t t = Overridden(weapon, alt, dual, slot, CompleteField(weapon, alt, wcd::kFireAnimTime),
                               CompleteField(weapon, alt, wcd::kDualFireAnimTime));
  *time = static_cast<int32_t>(static_cast<float>(t) * PresentScale(weapon, alt, ad::kFireTimeScale));
  *fireDelay = Field(weapon, alt, dual, kFireDelay);
}

float BG_GetWeaponBurstCooldown(uint32_t weapon, bool alt) {
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  return d ? BG_RecordValue<float>(d, wd::kBurstCooldown) : 0.0f;
}

void BG_GetWeaponMeleeTimes(const PlayerState* ps, bool alt, bool dual, int32_t* time, int32_t* delay) {
  MeleeTimes(ps, alt, dual, 9, kMeleeTime, kMeleeDelay, time, delay);
}
void BG_GetWeaponLungeTimes(const PlayerState* ps, bool alt, bool dual, int32_t* time, int32_t* delay, int32_t slot) {
  MeleeTimes(ps, alt, dual, slot, kLungeTime, kLungeDelay, time, delay);
}
