#pragma once
// Whether a player may take a weapon item or a thrown weapon lying in the world, and whether
// he stands close enough to touch one.
#include <cstdint>

struct EntityState;
struct PlayerState;

// ammoOnly is set for a touch (walking over the item), clear for a use.
bool BG_CanPickupItem(const EntityState* item, const PlayerState* ps, bool ammoOnly);
// A riot shield item while the player already holds one.
bool BG_ItemIsSecondRiotShield(const EntityState* item, const PlayerState* ps);
// Whether the item's position at the time lies within the player's reach: 36 units across
// in x and y, from 88 below to 18 above his origin.
bool BG_PlayerTouchesItem(const PlayerState* ps, const EntityState* item, int32_t time);
