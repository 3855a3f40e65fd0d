#pragma once
// Script markers and lights placed by the map, and the colour packing they use.
#include <cstdint>

struct gentity;
struct WeaponDef;

// Each channel to 0..255, rounded to nearest.
void G_PackColor(const float* color, uint8_t* out);
// Puts a player a turret lets go of back at the position with the view angles: one unit up, its
// body level unless it rides a tag, its entity state rebuilt; it is relinked only when it is in
// the world.
void G_PlacePlayerAfterTurret(gentity* player, const float* position, const float* viewAngles);
// A missile of the definition sticks to any surface it hits (stickiness 1, 2 or 5); false
// without a definition.
bool G_IsStickinessAlwaysStick(const WeaponDef* def);
// SP_InfoNotNull and SP_Light are the spawn table's; see g_entity_services.h.
