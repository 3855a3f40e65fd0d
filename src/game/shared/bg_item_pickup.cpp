// The shared pickup rule for weapon items and thrown weapons, and the reach within which a
// player touches an item.
#include "game/shared/bg_item_pickup.h"

#include <cmath>

#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Tested against weaponModeBits before anything about the item, so while it is set no pickup
// succeeds, scavenger bags included.
constexpr uint32_t kWeaponsDisabled = 0x80;
constexpr float kTouchReach = 36.0f;
constexpr float kTouchBelow = 88.0f;
constexpr float kTouchAbove = 18.0f;

// Looks at the low eight bits alone, so a value with attachment bits but index 0 still counts as
// no weapon.
bool IsWeapon(uint32_t weapon) { return BG_PackedWeaponIndex(weapon) != 0; }

bool HasPerk(const PlayerState* ps, const char* name) {
  const int32_t perk = BG_PerkIndexForName(name);
  // PERK_UNKNOWN is one past the last perk bit, so it must be turned away before the bit test.
  return perk != PERK_UNKNOWN && BG_PlayerHasPerkBit(ps, perk);
}

}  // namespace

bool BG_ItemIsSecondRiotShield(const EntityState* item, const PlayerState* ps) {
  if (!IsWeapon(item->weapon) || !BG_IsWeaponRiotShield(item->weapon, false)) return false;
  for (uint32_t held : ps->heldWeapons) {
    if (IsWeapon(held) && BG_IsWeaponRiotShield(held, false)) return true;
  }
  return false;
}

bool BG_CanPickupItem(const EntityState* item, const PlayerState* ps, bool ammoOnly) {
  const uint32_t weapon = item->weapon;
  if (ps->weaponModeBits & kWeaponsDisabled) return false;
  // A dropped weapon names its dropper here for its first second.
  if (BG_EntityWordValue(item, ES_WORD_NUMBER) == ps->entityNumber) return false;
  if (BG_ItemIsSecondRiotShield(item, ps)) return false;
  if (!IsWeapon(weapon)) return false;
  if (!BG_IsScavengerWeapon(weapon)) {
    if (BG_CanPickUpWeaponAmmo(item, ps, ammoOnly, weapon)) return true;
    // An item refused for its main mode can still be taken for the ammunition of its alternate
    // weapon.
    const uint32_t alt = BG_GetWeaponAltWeapon(weapon);
    return IsWeapon(alt) && BG_CanPickUpWeaponAmmo(item, ps, ammoOnly, alt);
  }
  // Scavenger bags refill bullets and throwing knives, by touch and with the perk only.
  return ammoOnly && HasPerk(ps, "specialty_scavenger") && BG_PlayerHasBulletStock(ps);
}

bool BG_PlayerTouchesItem(const PlayerState* ps, const EntityState* item, int32_t time) {
  float at[3];
  // Evaluated at the given time, so an item still in flight is tested where it is then.
  BG_EvaluateTrajectory(&item->positionTrajectory, time, at);
  const float dx = at[0] - ps->position[0], dy = at[1] - ps->position[1], dz = at[2] - ps->position[2];
  // The reach is a box with its limits included: an item 36 off in both x and y still counts,
  // though about 51 units away. In height, dz of -88 and 18 pass, while -89 and 19 fail.
  return std::fabs(dx) <= kTouchReach && std::fabs(dy) <= kTouchReach && dz >= -kTouchBelow && dz <= kTouchAbove;
}
