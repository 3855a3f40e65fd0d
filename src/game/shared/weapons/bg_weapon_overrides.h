#pragma once
// How a packed value's attachments change the values of its weapon: the override list, the
// four combining rules, the mode blocks and the per-attachment tables.
#include <cstddef>
#include <cstdint>

#include "database/assets/weapons.h"

struct PlayerState;

struct WeaponOverrideList {
  AttachmentDef* places[4];
};

void BG_GetWeaponOverrideList(uint32_t weapon, bool alt, WeaponOverrideList* list);
void BG_CollectWeaponAttachments(uint32_t weapon, WeaponOverrideList* list);

bool BG_WeaponHasAltToggle(uint32_t weapon);
uint32_t BG_GetWeaponAltWeapon(uint32_t weapon);
bool BG_AttachmentSharesAmmo(uint32_t weapon);
int32_t BG_IsUnderbarrelGrenadeLauncher(uint32_t weapon);
int32_t BG_IsUnderbarrelShotgun(uint32_t weapon);
int32_t BG_WeaponHasSpecialAltAttachment(uint32_t weapon);
int32_t BG_HasOtherAltModeAttachment(uint32_t weapon);
int32_t BG_PlayerHasUnderbarrelWeapon(const uint32_t* heldWeapons);
int32_t BG_UnderbarrelOffhandAvailable(const PlayerState* ps, uint32_t buttons);

const uint8_t* BG_SelectModeBlock(const PlayerState* ps, const AttachmentDef* a, bool alt);
float BG_GetAdsSpreadScale(uint32_t weapon, bool alt, bool skipSights);
const uint8_t* BG_FindAdsSpreadBlock(const PlayerState* ps, uint32_t weapon, bool alt, bool skipSights);

// The packed value's attachment ids (at most four, the fourth replaced by later ones).
int32_t BG_CollectAttachmentIds(uint32_t weapon, int32_t ids[4]);
int32_t BG_GetWeaponAnimTimeOverride(uint32_t weapon, bool alt, int32_t slot, bool* found);
bool BG_GetWeaponComboValues(uint32_t weapon, bool alt, int32_t* value1, int32_t* value2, int32_t* value3);

// The rules over the override list, for the accessors. The group is the attachment's
// reference at groupAt; a value lies at valueAt in the group.
// Rule 1: the first attachment carrying the group gives the value.
template <class T>
T BG_OverrideFirst(const WeaponOverrideList& list, size_t groupAt, size_t valueAt, T defValue);
// Rule 2: a byte flag that any attachment carrying the group can raise.
uint8_t BG_OverrideFlag(const WeaponOverrideList& list, size_t groupAt, size_t valueAt, uint8_t defValue);
// Rule 3's scale: product of the attachments' scale, a missing attachment or a 0 counting as 1.
float BG_OverrideScale(const WeaponOverrideList& list, size_t scaleAt);
// Rule 4's scale.
float BG_ModeBlockScale(const WeaponOverrideList& list, bool alt);
// Rule 4's block: after the underbarrel-shotgun switch, the first block found.
const uint8_t* BG_FindModeBlock(const PlayerState* ps, uint32_t weapon, bool alt, bool skipSights);

#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

inline WeaponOverrideList BG_OverrideListFor(uint32_t weapon, bool alt) {
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(weapon, alt, &list);
  return list;
}

// A value of the definition chosen by the mode rule (zero without one).
template <class T>
T BG_WeaponDefValue(uint32_t weapon, bool alt, size_t at) {
  const WeaponDef* d = BG_GetWeaponDef(weapon, alt);
  return d ? BG_RecordValue<T>(d, at) : T{};
}

template <class T>
T BG_OverrideFirst(const WeaponOverrideList& list, size_t groupAt, size_t valueAt, T defValue) {
  for (const AttachmentDef* a : list.places) {
    if (!a) continue;
    if (const uint8_t* g = BG_RecordPointer<const uint8_t>(a, groupAt)) return BG_RecordValue<T>(g, valueAt);
  }
  return defValue;
}
