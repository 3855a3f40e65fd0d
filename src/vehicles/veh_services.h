#pragma once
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
