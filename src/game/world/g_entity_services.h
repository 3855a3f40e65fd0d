#pragma once
// What the entity pool's release and accessors need of the rest of the game world: tag links,
// turrets, corpse slots, client-mask groups, missile attractors, the physics object of items
// and movers, the entity's tags and the weapon of a used entity.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;
struct PlayerState;

void G_EntityUnlinkIfLinked(gentity* ent);
void G_FreeTurret(gentity* ent);
void G_ClearPlayerCorpseSlot(gentity* ent);
void G_ClearAgentCorpseSlot(gentity* ent);
// Drops the entity's client-mask group reference and clears its group slot and in-group bit.
void G_LeaveMaskGroup(gentity* ent);
void G_ClearMissileAttractorSlots(gentity* ent);
// Destroys the physics object of an item or script mover (physics world 4).
void G_DestroyEntityPhysicsObject(gentity* ent);
// The world origin of the entity's tag; false when it has none.
bool G_EntityTagOrigin(gentity* ent, ScrStringId tag, float* out);
int32_t G_GetUsedEntityWeapon(const PlayerState* ps, int32_t localClient);
// The script string of a hit location's name.
ScrStringId G_HitLocationName(int32_t hitLocation);
// A weapon was first registered while the level loads: its hint strings and pickup item.
void G_OnWeaponRegistered(int32_t weaponIndex);
