#pragma once
// Weapon items: map weapons, dropped weapons and scavenger bags lying in the world, the pool
// of dropped-weapon slots with its replacement policy, and the ammunition an item carries.
#include <cstdint>

struct XModel;
struct gentity;

constexpr int32_t ITEM_CONTENTS = 0x407C0108;
constexpr int32_t ITEM_NO_CLIENT = 42;  // no player or agent has this number
constexpr uint32_t GFL_WEAPON_ITEM = 0x20;
constexpr uint32_t GFL_PICKUP_IN_PROGRESS = 0x4000;
constexpr int32_t ITEM_SPAWN_SUSPENDED = 0x1;
constexpr int32_t ITEM_SPAWN_DUAL_WIELD = 0x4;
constexpr int32_t ITEM_CLIENT_WORD = 36 - 21;
constexpr int32_t ITEM_GROUND_WORD = 32 - 21;

struct ItemAmmoRecord {
  int32_t stock;
  int32_t clip;  // -1: the pickup fills the clip from the stock
  int32_t leftClip;
  uint32_t weapon;
  uint8_t dualWield;
};
static_assert(sizeof(ItemAmmoRecord) == 20);

// The item's own fields, laid over the entity's per-kind area.
struct WeaponItem {
  uint32_t itemWeapon;
  ItemAmmoRecord ammo[2];  // the weapon, its alt mode
};

WeaponItem* G_WeaponItem(gentity* ent);

// The world model an item of the weapon shows: the model of the weapon's model variant (its
// camouflage), else that of variant 0; null when the weapon has neither.
const XModel* G_GetWeaponItemWorldModel(uint32_t weapon);

// The values of a weapon definition that items use. The weapon records do not lay these out
// yet; the source can be replaced (tests, and the definitions once they carry them).
struct WeaponItemValues {
  bool hasWorldModel;
  bool replaceable;
  bool dualWieldAllowed;
  bool dualWieldExcluded;
  int32_t dropAmmoMin;  // the two range bounds: the smaller is the minimum
  int32_t dropAmmoMax;
  int32_t clipPercentMin;
  int32_t clipPercentMax;
};
using WeaponItemValuesFn = void (*)(uint32_t weapon, bool alt, WeaponItemValues* out);
void G_SetWeaponItemValuesSource(WeaponItemValuesFn fn);
void G_GetWeaponItemValues(uint32_t weapon, bool alt, WeaponItemValues* out);

void G_SpawnWeaponItem(gentity* ent, uint32_t weapon);
gentity* G_SpawnDroppedWeapon(uint32_t weapon, gentity* dropper);
int32_t G_TakeDroppedWeaponSlot();
gentity* G_DropPlayerWeapon(gentity* ent, uint32_t weapon);
gentity* G_DropScavengerBag(gentity* ent, uint32_t weapon);
void G_GetItemDropPlacement(gentity* ent, const char* tag, gentity* item, float axis[3][3], float* origin);
void G_PlaceDroppedItemAtTag(gentity* ent, const char* tag, gentity* item);
void G_SetItemDropVelocity(gentity* ent, gentity* item);
void G_FillItemAmmoFromPlayer(gentity* dropper, gentity* item, uint32_t weapon);
int32_t G_GetDroppedStockAmmo(gentity* dropper, uint32_t weapon, bool alt);
bool G_PlayerWeaponHasAmmoToDrop(gentity* dropper, uint32_t weapon, bool alt);
int32_t G_SetItemRandomAmmo(gentity* item, uint32_t weapon);
int32_t G_RollItemAmmoRecord(gentity* item, uint32_t weapon, int32_t record);
int32_t G_RollDroppedClipAmmo(uint32_t weapon);
void G_DroppedWeaponThink(gentity* item);
void G_SetScavengerBagVisibility(gentity* item);
