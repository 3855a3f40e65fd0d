// What the client's HUD asks of a weapon definition.
#include "game/shared/weapons/bg_weapon_hud.h"

#include "game/shared/bg_packed_weapon.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"

// The definition's own value: no attachment changes the overlay a weapon draws. The weapon
// comes from a received player state, so an index past the registered weapons has none.
int32_t BG_GetWeaponOverlayKind(uint32_t weapon, bool alt) {
  if (!BG_IsPackedWeaponInTables(weapon)) return 0;
  return BG_WeaponDefValue<int32_t>(weapon, alt, wd::kOverlayKind);
}
