#pragma once
// Whether a player may take a weapon item or a thrown weapon lying in the world.
#include <cstdint>

struct EntityState;
struct PlayerState;

// ammoOnly is set for a touch (walking over the item), clear for a use.
bool BG_CanPickupItem(const EntityState* item, const PlayerState* ps, bool ammoOnly);
// A riot shield item while the player already holds one.
bool BG_ItemIsSecondRiotShield(const EntityState* item, const PlayerState* ps);
