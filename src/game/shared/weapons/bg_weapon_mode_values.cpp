// Mode-block values: the scale of the attachments' modes times the first block's value, else
// the definition's.
#include "game/shared/weapons/bg_weapon_mode_values.h"

#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// The scale applies whichever record supplies the value: a scale of 0.5 turns a block's 0.8 into
// 0.4, and without a block a definition's 1.0 into 0.5. The two offsets belong to different
// records, so they must name the same quantity, stored as a float in both.
float ModeValue(const PlayerState* ps, uint32_t weapon, bool alt, size_t blockAt, size_t defAt) {
  const float scale = BG_ModeBlockScale(BG_OverrideListFor(weapon, alt), alt);
  const uint8_t* block = BG_FindModeBlock(ps, weapon, alt, false);
  return scale * (block ? BG_RecordValue<float>(block, blockAt) : BG_WeaponDefValue<float>(weapon, alt, defAt));
}

}  // namespace

// Kept apart from ModeValue because its fallback is the complete definition. With neither a block
// nor a complete definition the result is 0.
float BG_GetWeaponAdsZoomFov(const PlayerState* ps, uint32_t weapon, bool alt) {
  const float scale = BG_ModeBlockScale(BG_OverrideListFor(weapon, alt), alt);
  if (const uint8_t* block = BG_FindModeBlock(ps, weapon, alt, false))
    return scale * BG_RecordValue<float>(block, amb::kAdsZoomFov);
  // A variant's own field of view: the complete definition's.
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  return scale * (cd ? BG_RecordValue<float>(cd, wcd::kAdsZoomFov) : 0.0f);
}

float BG_GetWeaponFireTimeScale(const PlayerState* ps, uint32_t weapon, bool alt) {
  return ModeValue(ps, weapon, alt, amb::kFireTimeScale, wd::kFireTimeScale);
}

float BG_GetWeaponRangeScale(const PlayerState* ps, uint32_t weapon, bool alt) {
  return ModeValue(ps, weapon, alt, amb::kRangeScale, wd::kRangeScale);
}

// Both pointers are written unconditionally, so neither may be null.
void BG_GetWeaponModeValuePair(const PlayerState* ps, uint32_t weapon, bool alt, float* a, float* b) {
  *a = ModeValue(ps, weapon, alt, amb::kModeValueA, wd::kModeValueA);
  *b = ModeValue(ps, weapon, alt, amb::kModeValueB, wd::kModeValueB);
}

// The fallback field has a different name from the block's, but it takes the same place in the
// product.
float BG_GetWeaponAdsBobScale(const PlayerState* ps, uint32_t weapon, bool alt) {
  return ModeValue(ps, weapon, alt, amb::kAdsBobScale, wd::kAdsBobAmount);
}

float BG_GetWeaponAdsViewOffsetScale(const PlayerState* ps, uint32_t weapon, bool alt) {
  return ModeValue(ps, weapon, alt, amb::kAdsViewOffsetScale, wd::kAdsViewOffsetScale);
}
