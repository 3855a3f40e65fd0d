// Weapon count and weapon name configstrings.
#include "game/world/g_weapon_configstrings.h"

#include "core/strings.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_configstrings.h"
#include "net/net_const_strings.h"
#include "server/sv_local.h"

// Publishes the registry's weapon count and, slot by slot, the weapon names as configstrings, read
// afresh at each call.
void G_SetWeaponCountConfigstring() { SV_SetConfigstring(CS_WEAPON_COUNT, va("%i", BG_GetWeaponCount())); }

void G_SetWeaponNameConfigstrings() {
  const int32_t count = BG_GetWeaponCount();
  char name[256];
  // Starts at 1, so weapon 0 gets no name; a count of 3 writes weapons 1 and 2.
  for (int32_t weapon = 1; weapon < count; ++weapon) {
    const int32_t index = CS_FAMILY_WEAPON + weapon;
    if (NCS_IsConstStringIndex(index)) continue;
    SV_SetConfigstring(index, BG_GetWeaponName(static_cast<uint32_t>(weapon), name, sizeof(name)));
  }
}
