#pragma once
// The weapon registry: weapon assets registered under byte indices, the links between weapons
// sharing ammunition, clips and shared caps, the alternate-mode rule and full names.
#include <cstddef>
#include <cstdint>

#include "database/assets/weapons.h"
#include "game/shared/bg_packed_weapon.h"

struct PlayerState;

enum WeaponType : int32_t { WEAPTYPE_NONE, WEAPTYPE_BULLET, WEAPTYPE_GRENADE, WEAPTYPE_PROJECTILE,
    WEAPTYPE_RIOTSHIELD };
enum WeaponClass : int32_t {
  WEAPCLASS_RIFLE,
  WEAPCLASS_SNIPER,
  WEAPCLASS_MG,
  WEAPCLASS_SMG,
  WEAPCLASS_SPREAD,
  WEAPCLASS_PISTOL,
  WEAPCLASS_GRENADE,
  WEAPCLASS_ROCKETLAUNCHER,
  WEAPCLASS_TURRET,
  WEAPCLASS_THROWINGKNIFE,
  WEAPCLASS_NON_PLAYER,
  WEAPCLASS_ITEM
};
enum WeaponInventoryType : int32_t {
  WEAPINVENTORY_PRIMARY,
  WEAPINVENTORY_OFFHAND,
  WEAPINVENTORY_ITEM,
  WEAPINVENTORY_ALTMODE,
  WEAPINVENTORY_EXCLUSIVE,
  WEAPINVENTORY_SCAVENGER
};
enum WeaponFireType : int32_t {
  WEAPON_FIRETYPE_FULLAUTO,
  WEAPON_FIRETYPE_SINGLESHOT,
  WEAPON_FIRETYPE_BURST2,
  WEAPON_FIRETYPE_BURST3,
  WEAPON_FIRETYPE_BURST4,
  WEAPON_FIRETYPE_DOUBLEBARREL
};
enum WeaponPenetrateType : int32_t { PENETRATE_TYPE_NONE, PENETRATE_TYPE_SMALL, PENETRATE_TYPE_MEDIUM,
    PENETRATE_TYPE_LARGE };

struct WeaponRegistry {
  WeaponCompleteDef* completeDefs[MAX_WEAPONS];
  WeaponDef* defs[MAX_WEAPONS];
  int32_t count;
  uint8_t nameCache;
  int32_t defaultWeaponIndex;
  uint32_t generation;  // changes whenever the table does, so a name resolved earlier can be trusted
};
extern WeaponRegistry bg_weaponRegistry;

// Packed value fields.
inline int32_t BG_PackedCamo(uint32_t p) { return static_cast<int32_t>((p >> 8) & 0x3F); }
inline int32_t BG_PackedScope(uint32_t p) { return static_cast<int32_t>((p >> 14) & 0x7); }
inline int32_t BG_PackedAltMode(uint32_t p) { return static_cast<int32_t>((p >> 17) & 0x3); }
inline uint32_t BG_PackedOtherMask(uint32_t p) { return (p >> 19) & 0xFF; }
inline int32_t BG_PackedScopeVariant(uint32_t p) { return static_cast<int32_t>((p >> 27) & 0x1F); }

using WeaponRegisteredCallback = void (*)(int32_t weaponIndex);

int32_t BG_GetWeaponCount();
// The complete definition's alternate weapon index (its low byte), or 0 when it names no
// registered weapon: a weapon that takes attachments keeps its asset's stored value until the
// relink links it.
int32_t BG_CompleteDefAltWeaponIndex(const WeaponCompleteDef* cd);
void BG_ClearWeaponRegistry();
int32_t BG_RegisterWeaponDef(WeaponCompleteDef* cd, WeaponRegisteredCallback callback, bool linksDeferred);
int32_t BG_FindOrRegisterWeapon(const char* name, WeaponRegisteredCallback callback);
int32_t BG_WeaponIndexForName(const char* name);
void BG_RelinkWeaponDefs();

WeaponCompleteDef* BG_GetWeaponCompleteDef(uint32_t weapon, bool alt);
WeaponDef* BG_GetWeaponDef(uint32_t weapon, bool alt);
const char* BG_GetWeaponInternalName(uint32_t weapon, bool alt);
char* BG_GetWeaponFullName(uint32_t weapon, bool alt, char* buffer, size_t size);
char* BG_GetWeaponName(uint32_t weapon, char* buffer, size_t size);
uint32_t BG_GetPlayerActiveWeapon(const PlayerState* ps);

// The attachment records of a packed value (null when not selected or out of the list).
AttachmentDef* BG_GetScopeAttachment(uint32_t weapon);
AttachmentDef* BG_GetAltModeAttachment(uint32_t weapon);
AttachmentDef* BG_GetOtherAttachment(uint32_t weapon, int32_t j);
