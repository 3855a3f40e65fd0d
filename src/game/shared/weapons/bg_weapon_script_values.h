#pragma once
// Weapon definition values that only the scripts' weapon and ammunition methods read: the
// model lists a camouflage needs, the dual-wield lock, how a start-ammo fraction is measured,
// the reference ammunition amount and the offhand class test.
#include <cstddef>
#include <cstdint>

struct WeaponDef;
struct XModel;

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
// The scripts' flag byte C, the last free byte before the missile flags, and their count C
// (int32), in the free word after the overlay kind.
constexpr size_t kScriptFlagC = 2631;
constexpr size_t kScriptCountC = 180;
}  // namespace wd

namespace ad {
// An attachment's count C (int32, 0 leaves the weapon's) and the scale it puts on the count
// (float, 0 counts as 1): a free word among the header values and the word after the two bytes
// at 272.
constexpr size_t kScriptCountCOverride = 28;
constexpr size_t kScriptCountCScale = 276;
}  // namespace ad

enum WeaponCamoList : int32_t { CAMO_LIST_MODELS, CAMO_LIST_SECOND, CAMO_LIST_OVERRIDES };

// True when the definition's list has a model at the camouflage index.
bool BG_WeaponDefHasCamoEntry(const WeaponDef* def, WeaponCamoList list, int32_t camo);
// The definition's world model in a slot 0..63 of its world-model list, or null.
const XModel* BG_WeaponDefWorldModel(const WeaponDef* def, int32_t slot);
bool BG_WeaponDefDualWieldLocked(const WeaponDef* def);
bool BG_WeaponDefClipFraction(const WeaponDef* def);
// The ammunition cap with the attachments' multipliers: what a start-ammo fraction is of.
int32_t BG_GetWeaponAmmoReference(uint32_t weapon, bool alt);
// Weapon 0, or a registered weapon whose offhand class is 1..5.
bool BG_WeaponHasOffhandClass(uint32_t weapon);
// The definition's flag byte C (the mode rule only; no attachment changes it).
uint8_t BG_GetWeaponFlagC(uint32_t weapon, bool alt);
// The count C: the first attachment's non-zero override, else the definition's, times the
// product of the attachments' scales, truncated.
int32_t BG_GetWeaponScaledCount(uint32_t weapon, bool alt);
