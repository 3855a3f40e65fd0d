// Aim accessors and the offhand values of a definition.
#include "game/shared/weapons/bg_weapon_aim.h"

#include "game/shared/movement/bg_move_services.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_overrides.h"

namespace {

// View kick group: hipKickFactor (int32) first, adsKickFactor (int32) at +44.
constexpr size_t kGroupHipKickFactor = 0, kGroupAdsKickFactor = 44;
// Hip spread group: hipSpreadFireAdd is its seventh float; the definition's eighth.
constexpr size_t kGroupFireAdd = 24, kDefFireAdd = 7 * 4;
// Mode block: ADS times in seconds.
constexpr float kDefaultInRate = 1.0f / 300.0f, kDefaultOutRate = 1.0f / 500.0f;

// Reads one int32 from the view kick group, with the definition's value as the fallback, so
// groupAt and defAt have to address the same factor in the two layouts.
int32_t KickFactor(uint32_t weapon, bool alt, size_t groupAt, size_t defAt) {
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  const int32_t v = BG_OverrideFirst<int32_t>(list, ad::kViewKickGroup, groupAt,
                                              BG_WeaponDefValue<int32_t>(weapon, alt, defAt));
  // The scale applies to an overriding value as much as to the definition's, and the cast
  // truncates toward zero: 50 at a scale of 0.75 is 37.5 and returns 37.
  return static_cast<int32_t>(static_cast<float>(v) * BG_OverrideScale(list, ad::kViewKickScale));
}

}  // namespace

// Rates are fractions of the transition per millisecond. A mode block replaces both of the
// definition's rates at once, and the scale multiplies whichever pair was chosen, so a scale of 2
// halves both times.
void BG_GetWeaponAdsTransitionRates(const PlayerState* ps, uint32_t weapon, bool alt, float* inRate, float* outRate) {
  const float scale = BG_ModeBlockScale(BG_OverrideListFor(weapon, alt), alt);
  float in, out;
  if (const uint8_t* block = BG_FindModeBlock(ps, weapon, alt, false)) {
    // The block holds times in seconds where the definition holds rates, hence the inversion: 0.25
    // s gives 1 / 250 = 0.004 per millisecond. A time of zero or less cannot be inverted and takes
    // the default rate.
    const float ti = BG_RecordValue<float>(block, amb::kAdsInTime);
    const float to = BG_RecordValue<float>(block, amb::kAdsOutTime);
    in = ti > 0.0f ? 1.0f / (ti * 1000.0f) : kDefaultInRate;
    out = to > 0.0f ? 1.0f / (to * 1000.0f) : kDefaultOutRate;
  } else {
    in = BG_WeaponDefValue<float>(weapon, alt, wd::kAdsInRate);
    out = BG_WeaponDefValue<float>(weapon, alt, wd::kAdsOutRate);
  }
  *inRate = in * scale;
  *outRate = out * scale;
}

// The movement rules' form: the rates of the player's current mode.
bool BG_GetWeaponAdsTransitionRates(const PlayerState* ps, uint32_t weapon, float* inRate, float* outRate) {
  BG_GetWeaponAdsTransitionRates(ps, weapon, BG_PlayerAltMode(ps), inRate, outRate);
  return true;
}

// The scale multiplies a time here, so a value above 1 lengthens it, the opposite of its effect on
// the transition rates.
int32_t BG_GetWeaponReloadAdsTime(const PlayerState* ps, uint32_t weapon, bool alt) {
  const float scale = BG_ModeBlockScale(BG_OverrideListFor(weapon, alt), alt);
  const uint8_t* block = BG_FindModeBlock(ps, weapon, alt, false);
  const int32_t t = block ? BG_RecordValue<int32_t>(block, amb::kReloadAdsTime)
                          : BG_WeaponDefValue<int32_t>(weapon, alt, wd::kReloadAdsTime);
  return static_cast<int32_t>(static_cast<float>(t) * scale);
}

float BG_GetWeaponAdsFireThreshold(const PlayerState* ps, uint32_t weapon, bool alt) {
  const float scale = BG_ModeBlockScale(BG_OverrideListFor(weapon, alt), alt);
  const uint8_t* block = BG_FindModeBlock(ps, weapon, alt, false);
  // The scale moves the threshold too: 0.5 at a scale of 1.5 asks for an ADS fraction above 0.75.
  return scale * (block ? BG_RecordValue<float>(block, amb::kAdsFireThreshold)
                        : BG_WeaponDefValue<float>(weapon, alt, wd::kAdsFireThreshold));
}

bool BG_WeaponAdsFireReady(const PlayerState* ps) {
  const bool alt = (ps->weaponModeBits & 0x4000) != 0;
  // The comparison is strict: a fraction equal to the threshold is not ready, so even a threshold
  // of 0 needs a fraction above 0.
  return BG_GetWeaponAdsFireThreshold(ps, ps->currentWeapon, alt) < ps->adsFraction;
}

int32_t BG_GetWeaponAdsKickFactor(uint32_t weapon, bool alt) {
  return KickFactor(weapon, alt, kGroupAdsKickFactor, wd::kAdsKickFactor);
}
int32_t BG_GetWeaponHipKickFactor(uint32_t weapon, bool alt) {
  return KickFactor(weapon, alt, kGroupHipKickFactor, wd::kHipKickFactor);
}

float BG_GetWeaponHipSpreadFireAdd(uint32_t weapon, bool alt) {
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  // The group and the definition place this float differently, at bytes 24 and 28 of their blocks,
  // so each needs its own offset.
  const float v = BG_OverrideFirst<float>(list, ad::kHipSpreadGroup, kGroupFireAdd,
                                          BG_WeaponDefValue<float>(weapon, alt, wd::kHipSpread + kDefFireAdd));
  return v * BG_OverrideScale(list, ad::kHipSpreadScale);
}

int32_t BG_GetWeaponPlayerAnimType(uint32_t w, bool alt) { return BG_WeaponDefValue<int32_t>(w, alt, wd::kPlayerAnimType); }
int32_t BG_GetWeaponFuseTime(uint32_t w, bool alt) { return BG_WeaponDefValue<int32_t>(w, alt, wd::kFuseTime); }
int32_t BG_GetWeaponOffhandPrepareTime(uint32_t w, bool alt) {
  return BG_WeaponDefValue<int32_t>(w, alt, wd::kOffhandPrepareTime);
}
int32_t BG_GetWeaponOffhandHoldTime(uint32_t w, bool alt) {
  return BG_WeaponDefValue<int32_t>(w, alt, wd::kOffhandHoldTime);
}
int32_t BG_GetWeaponPrimedHoldTime(uint32_t w, bool alt) {
  return BG_WeaponDefValue<int32_t>(w, alt, wd::kPrimedHoldTime);
}
// Both outputs are written on every call, so neither pointer may be null.
void BG_GetWeaponDetonateTimes(uint32_t w, bool alt, int32_t* time, int32_t* delay) {
  *time = BG_WeaponDefValue<int32_t>(w, alt, wd::kDetonateTime);
  *delay = BG_WeaponDefValue<int32_t>(w, alt, wd::kDetonateDelay);
}
bool BG_WeaponHasActionFlag(uint32_t w, bool alt, wd::ActionFlag flag) {
  return BG_DefActionFlag(BG_GetWeaponDef(w, alt), flag);
}
