#pragma once
// What the client's HUD asks of a weapon definition beyond the weapon step's own fields.
#include <cstdint>

struct PlayerState;

// The definition's scope overlay kind (1 a lock-on launcher's, 2 a sniper scope's; 0 none).
int32_t BG_GetWeaponOverlayKind(uint32_t weapon, bool alt);
// The two parts of the aiming movement over which the view zooms (attachment overrides first).
void BG_GetWeaponZoomPortions(const PlayerState* ps, uint32_t weapon, bool alt, float* first, float* second);
// The weapon's thermal view is on: fully aimed, with the thermal flag of its weapon slot.
bool BG_IsThermalViewActive(uint32_t weapon, const PlayerState* ps);
// The weapon needs ammunition and the player has none left for it.
bool BG_WeaponOutOfAmmo(const PlayerState* ps, uint32_t weapon);
