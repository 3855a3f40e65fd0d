#pragma once
// What the client's HUD asks of a weapon definition beyond the weapon step's own fields.
#include <cstdint>

struct PlayerState;

// The definition's scope overlay kind (1 a lock-on launcher's, 2 a sniper scope's; 0 none).
int32_t BG_GetWeaponOverlayKind(uint32_t weapon, bool alt);
// The weapon's thermal view is on: fully aimed, with the thermal flag of its weapon slot.
bool BG_IsThermalViewActive(uint32_t weapon, const PlayerState* ps);
