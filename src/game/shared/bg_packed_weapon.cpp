/*
 * Keeps a weapon value whole or replaces it with 0.
 */
#include "game/shared/bg_packed_weapon.h"

uint32_t BG_SanitizePackedWeapon(uint32_t weapon) {
  if (BG_PackedWeaponIndex(weapon) >= MAX_WEAPONS || !BG_IsPackedWeaponInTables(weapon)) return 0;
  return weapon;
}
