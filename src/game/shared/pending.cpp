// Placeholders for shared game rules that are not built yet: the least neutral behaviour.
#include "game/shared/weapons/bg_weapon_hud.h"

// not built yet: the overlay kind's place in the weapon definition is not laid out, so no weapon has one.
int32_t BG_GetWeaponOverlayKind(uint32_t weapon, bool alt) { return 0; }

// not built yet: the view zooms over the whole aiming movement.
void BG_GetWeaponZoomPortions(const PlayerState* ps, uint32_t weapon, bool alt, float* first, float* second) {
  *first = 1.0f;
  *second = 1.0f;
}

// not built yet: no weapon has a thermal view.
bool BG_IsThermalViewActive(uint32_t weapon, const PlayerState* ps) { return false; }

// not built yet: no weapon counts as out of ammunition.
bool BG_WeaponOutOfAmmo(const PlayerState* ps, uint32_t weapon) { return false; }
