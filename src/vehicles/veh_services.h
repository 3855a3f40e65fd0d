#pragma once
#include <cstdint>
// What the game's entities need of the vehicles.

struct gentity;

// Frees the entity's vehicle record.
void VEH_FreeVehicle(gentity* ent);
// Spawn functions of the vehicle classnames, and the vehicle path's node of the current block.
void VEH_SpawnCollmap(gentity* ent);
void VEH_SpawnVehicle(gentity* ent);
void VEH_SpawnVehicleNode();
// Vehicle records that target the entity drop it.
void VEH_ClearEntityTargets(const gentity* ent);
// The pose the rider's movement gave the vehicle he drives through his player state: record
// and entity; the entity is neither touched nor relinked when its placement is unchanged.
void Vehicle_SetPoseFromPlayerState(gentity* vehicle, const float* origin, const float* angles,
                                    const float* velocity);

struct AIState;

// A helicopter or vehicle whose definition leaves its rider his own view: the view follows the
// seat's turn on no axis.
bool VEH_SeatKeepsRiderView(const gentity* vehicle);
// The camera offset of the vehicle's definition, in the frame of its camera tag.
void VEH_GetCameraOffset(const gentity* vehicle, float* out);
// A vehicle whose definition uses the turret aiming model: where its weapon's aim solution
// along the AI's view direction puts the eye. False for other vehicles.
bool VEH_GetTurretAimOrigin(const gentity* vehicle, const AIState* ai, float* out);

#include <cstdint>

#include "script/scr_string.h"

// A player riding a vehicle whose definition protects its riders.
bool VEH_IsPlayerProtected(const gentity* player);
// The vehicle's own damage handling.
void VEH_DamageEntity(gentity* vehicle, gentity* inflictor, gentity* attacker, const float* dir, const float* point,
                      int32_t damage, int32_t dflags, int32_t meansOfDeath, uint32_t weapon, bool alternate,
                      int32_t hitLocation, int32_t attachSlot, ScrStringId partName, int32_t timeOffset);
struct VehicleInstance;
// Archive index of a vehicle record (-1 when it is none of the records) and the record of an
// index (null when there is none).
int32_t VEH_GetVehicleIndex(const VehicleInstance* vehicle);
VehicleInstance* VEH_GetVehicleByIndex(int32_t index);

struct PhysBody;
// The impact hook of the vehicles' physics world.
void VEH_PhysImpactHook(PhysBody* body, const float* point, const float* normal, float impulse, int32_t bothBodies,
                        uint32_t surfaceFlags);

// A placement test from the player's eye point for the game's ground placements: its result,
// with the placement's origin and angles.
int32_t G_PlayerGroundPlacementTest(gentity* player, const float* values, float* origin, float* angles);
