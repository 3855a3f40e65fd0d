/*
 * Answers questions about one weapon from its definition record and keeps no state of its own.
 * Some functions take a WeaponDef pointer and treat null as having nothing; the others take a
 * packed weapon value and look the definition up through the registry helpers. Each field is read
 * at a byte offset from the record's start, so the asserts on neighbouring offsets are part of the
 * code's correctness. Only the scaled count walks the attachments here.
 */
#include "game/shared/weapons/bg_weapon_script_values.h"

#include "game/shared/bg_packed_weapon.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

bool BG_WeaponDefHasCamoEntry(const WeaponDef* def, WeaponCamoList list, int32_t camo) {
  if (!def || camo < 0) return false;
  size_t at = wd::kCamoModels;
  int32_t count = wd::kCamoModelCount;
  if (list == CAMO_LIST_SECOND) {
    at = wd::kSecondCamoModels;
  } else if (list == CAMO_LIST_OVERRIDES) {
    at = wd::kCamoOverrides;
    count = wd::kCamoOverrideCount;
  }
  // The bound follows the list chosen above: index 63 is valid for both model lists but refused
  // for the overrides, which hold 63 entries.
  if (camo >= count) return false;
  const void* const* entries = BG_RecordPointer<const void* const>(def, at);
  return entries && entries[camo];
}

const XModel* BG_WeaponDefWorldModel(const WeaponDef* def, int32_t slot) {
  if (!def || slot < 0 || slot >= wd::kCamoModelCount) return nullptr;
  const XModel* const* models = BG_RecordPointer<const XModel* const>(def, wd::kSecondCamoModels);
  return models ? models[slot] : nullptr;
}

bool BG_WeaponDefDualWieldLocked(const WeaponDef* def) {
  return def && BG_RecordValue<uint8_t>(def, wd::kDualWieldLock) != 0;
}

bool BG_WeaponDefClipFraction(const WeaponDef* def) {
  return def && BG_RecordValue<uint8_t>(def, wd::kClipFraction) != 0;
}

int32_t BG_GetWeaponAmmoReference(uint32_t weapon, bool alt) { return BG_GetWeaponAmmoCap(weapon, alt); }

bool BG_WeaponHasOffhandClass(uint32_t weapon) {
  const int32_t index = BG_PackedWeaponIndex(weapon);
  // Weapon 0 passes before the registry range is tested and without its definition being read.
  if (index == 0) return true;
  if (index >= BG_GetWeaponCount()) return false;
  const int32_t offhandClass = BG_WeaponDefValue<int32_t>(weapon, false, wd::kOffhandClass);
  return offhandClass >= 1 && offhandClass <= 5;
}

uint8_t BG_GetWeaponFlagC(uint32_t weapon, bool alt) { return BG_WeaponDefValue<uint8_t>(weapon, alt, wd::kScriptFlagC); }

int32_t BG_GetWeaponScaledCount(uint32_t weapon, bool alt) {
  const WeaponOverrideList list = BG_OverrideListFor(weapon, alt);
  int32_t count = BG_WeaponDefValue<int32_t>(weapon, alt, wd::kScriptCountC);
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    // Zero means no override, so an attachment cannot set the count to 0. With a definition count
    // of 10, overrides 0 then 5 and a scale product of 1.5, the result is 7.5, cut to 7.
    if (const int32_t own = BG_RecordValue<int32_t>(a, ad::kScriptCountCOverride)) {
      count = own;
      break;
    }
  }
  return static_cast<int32_t>(static_cast<float>(count) * BG_OverrideScale(list, ad::kScriptCountCScale));
}

// These offsets are written as plain numbers, so moving a neighbouring field stops the build
// instead of making two fields overlap silently.
static_assert(wd::kScriptFlagC == wd::kClipFraction + 1 && wd::kScriptFlagC < wd::kMissileFlags, "flag C place");
static_assert(wd::kScriptCountC == wd::kOverlayKind + 4 && wd::kScriptCountC + 4 <= 184, "count C place");
static_assert(ad::kScriptCountCOverride == ad::kWeaponClassOverride + 4 && ad::kScriptCountCOverride + 4 <= 32,
              "the count override lies before the model lists");
static_assert(ad::kScriptCountCScale == ad::kSharesAmmo + 3 && ad::kScriptCountCScale + 4 <= sizeof(AttachmentDef),
              "the count scale ends the header");

static_assert(wd::kFlags + wd::kFlagCount <= wd::kDualWieldLock && wd::kClipFraction < wd::kMissileFlags,
              "the two bytes lie between the byte flags and the missile flags");
