#pragma once
// Weapon definition values that only the scripts' weapon and ammunition methods read: the
// model lists a camouflage needs, the dual-wield lock, how a start-ammo fraction is measured,
// the reference ammunition amount and the offhand class test.
#include <cstddef>
#include <cstdint>

struct WeaponDef;

namespace wd {
// The three lists indexed by camouflage: the gun models, the world models and the camouflage
// material overrides (one entry fewer: camouflage 0 has no override).
constexpr size_t kCamoModels = 8;
constexpr size_t kSecondCamoModels = 840;
constexpr size_t kCamoOverrides = 56;
constexpr int32_t kCamoModelCount = 64;
constexpr int32_t kCamoOverrideCount = 63;
// Two bytes after the byte flags.
constexpr size_t kDualWieldLock = 2629;
constexpr size_t kClipFraction = 2630;
}  // namespace wd

enum WeaponCamoList : int32_t { CAMO_LIST_MODELS, CAMO_LIST_SECOND, CAMO_LIST_OVERRIDES };

// True when the definition's list has a model at the camouflage index.
bool BG_WeaponDefHasCamoEntry(const WeaponDef* def, WeaponCamoList list, int32_t camo);
bool BG_WeaponDefDualWieldLocked(const WeaponDef* def);
bool BG_WeaponDefClipFraction(const WeaponDef* def);
// The ammunition cap with the attachments' multipliers: what a start-ammo fraction is of.
int32_t BG_GetWeaponAmmoReference(uint32_t weapon, bool alt);
// Weapon 0, or a registered weapon whose offhand class is 1..5.
bool BG_WeaponHasOffhandClass(uint32_t weapon);
