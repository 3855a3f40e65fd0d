#pragma once
// What the game's entities need of the vehicles.

struct gentity;

// Frees the entity's vehicle record.
void VEH_FreeVehicle(gentity* ent);
// Vehicle records that target the entity drop it.
void VEH_ClearEntityTargets(const gentity* ent);
