// Placeholders for shared game rules that are not built yet: the least neutral behaviour.
#include "game/shared/weapons/bg_weapon_hud.h"

// not built yet: the overlay kind's place in the weapon definition is not laid out, so no weapon has one.
int32_t BG_GetWeaponOverlayKind(uint32_t weapon, bool alt) { return 0; }

// not built yet: neither the weapon definition nor the weapon slot has a place for the thermal
// view and its flag, so no weapon has one.
bool BG_IsThermalViewActive(uint32_t weapon, const PlayerState* ps) { return false; }
