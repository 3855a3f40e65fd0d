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
// Destroys the physics object of an item or script mover (physics world 4).
void G_DestroyEntityPhysicsObject(gentity* ent);
// The world origin of the entity's tag; false when it has none.
bool G_EntityTagOrigin(gentity* ent, ScrStringId tag, float* out);
// Builds the model of a player, agent, corpse, item, missile or scriptable-bound entity; false
// when the entity is of none of these kinds (its own model fields are used).
bool G_CreateKindEntityModel(gentity* ent);
// The model of an item: its weapon's world model for the weapon's model variant (none when the
// weapon has no world model).
bool G_CreateItemEntityModel(gentity* ent);
// The entities riding on tags of this one follow its rebuilt model.
void G_RefreshLinkedChildrenTags(gentity* ent, bool hasModel);
int32_t G_GetUsedEntityWeapon(const PlayerState* ps, int32_t localClient);
// The script string of a hit location's name.
ScrStringId G_HitLocationName(int32_t hitLocation);
// Spawn functions of the level's classnames kept by the kinds they spawn.
void SP_InfoNotNull(gentity* ent);
void SP_Light(gentity* ent);
void G_SpawnTriggerUse(gentity* ent);
void G_SpawnTriggerMultiple(gentity* ent);
void G_SpawnTriggerDisk(gentity* ent);
void G_SpawnTriggerHurt(gentity* ent);
void G_SpawnTriggerOnce(gentity* ent);
void G_SpawnTriggerDamage(gentity* ent);
void G_SpawnTriggerRadius(gentity* ent);
void G_SpawnMiscTurret(gentity* ent);
// Turns the entity into an item of the weapon.
void G_SetupWeaponItem(gentity* ent, uint32_t weapon);
// Whether the entity is bound to a scriptable instance.
bool G_ScriptableOwnsEntity(const gentity* ent);
// A weapon was first registered while the level loads: its hint strings and pickup item.
void G_OnWeaponRegistered(int32_t weaponIndex);
// The eye of an entity that has no sentient.
void G_EntityEyePosition(const gentity* ent, float* out);
