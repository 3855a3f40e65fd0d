#pragma once
// What the vehicles send to the game scripts: notifies on the vehicle entity. Arguments are
// pushed before the notify; the value pushed last is the script's first parameter.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

struct VehicleScriptCalls {
  void (*notify)(gentity* ent, ScrStringId name, int32_t argCount);
  // A notify on a vehicle node's script object.
  void (*nodeNotify)(int32_t node, ScrStringId name, int32_t argCount);
  // Starts a script callback on the entity with the pushed arguments; returns its thread.
  uint16_t (*runOnEntity)(gentity* ent, uint32_t function, int32_t argCount);
};
// The game's entity notify; tests point it at a recorder.
extern VehicleScriptCalls g_vehScriptCalls;

// A notify that no script can wait for (its name was never made a string) is skipped whole.
void VEH_Notify(gentity* ent, const char* name);
void VEH_NotifyFloat(gentity* ent, const char* name, float value);
// Two arguments: the script's first parameter is first.
void VEH_NotifyVectorVector(gentity* ent, const char* name, const float* first, const float* second);
void VEH_NotifyVector(gentity* ent, const char* name, const float* value);
void VEH_NotifyText(gentity* ent, const char* name, const char* value);
// "veh_collision": the script receives (velocity, unit deviation, entity hit or undefined).
void VEH_NotifyCollision(gentity* ent, int32_t hitEntity, const float* deviation, const float* velocity);
// "trigger" on a node with the vehicle entity as its argument.
void VEH_NotifyNodeTrigger(int32_t node, int32_t vehicleEnt);
