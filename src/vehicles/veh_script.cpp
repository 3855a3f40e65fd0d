// Vehicle notifies.
#include "vehicles/veh_script.h"

#include "game/world/g_script_fields.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"

namespace {

// Sends named notifies to the game scripts, for vehicle entities and for path nodes. The senders
// share one pattern: look the name up, stop if it has no string, push the arguments in reverse
// order, then call through g_vehScriptCalls with the number pushed.
void NotifyNodeObject(int32_t node, ScrStringId name, int32_t argCount) {
  Scr_NotifyEntity(node, SCR_CLASS_VEHICLENODE, name, argCount);
}

ScrStringId NameOf(const char* name) { return ScrStr_FindText(name); }

}  // namespace

// Both kinds of notify go through this table, so replacing an entry redirects them without
// touching the senders.
VehicleScriptCalls g_vehScriptCalls = {G_EntityNotify, NotifyNodeObject, G_RunScriptOnEntity};

void VEH_Notify(gentity* ent, const char* name) {
  if (const ScrStringId id = NameOf(name)) g_vehScriptCalls.notify(ent, id, 0);
}

void VEH_NotifyFloat(gentity* ent, const char* name, float value) {
  const ScrStringId id = NameOf(name);
  // The test has to come before the push, or a skipped notify would leave its argument behind for
  // the next one.
  if (!id) return;
  Scr_ReturnFloat(value);
  g_vehScriptCalls.notify(ent, id, 1);
}

void VEH_NotifyVector(gentity* ent, const char* name, const float* value) {
  const ScrStringId id = NameOf(name);
  if (!id) return;
  Scr_ReturnVector(value);
  g_vehScriptCalls.notify(ent, id, 1);
}

void VEH_NotifyText(gentity* ent, const char* name, const char* value) {
  const ScrStringId id = NameOf(name);
  if (!id) return;
  Scr_ReturnText(value);
  g_vehScriptCalls.notify(ent, id, 1);
}

void VEH_NotifyVectorVector(gentity* ent, const char* name, const float* first, const float* second) {
  const ScrStringId id = NameOf(name);
  if (!id) return;
  Scr_ReturnVector(second);
  Scr_ReturnVector(first);
  g_vehScriptCalls.notify(ent, id, 2);
}

void VEH_NotifyNodeTrigger(int32_t node, int32_t vehicleEnt) {
  const ScrStringId id = NameOf("trigger");
  if (!id) return;
  Scr_ReturnEntityRef(vehicleEnt, SCR_CLASS_ENTITY);
  g_vehScriptCalls.nodeNotify(node, id, 1);
}

void VEH_NotifyCollision(gentity* ent, int32_t hitEntity, const float* deviation, const float* velocity) {
  const ScrStringId id = NameOf("veh_collision");
  if (!id) return;
  // Something is pushed even when no entity was hit, because the count of 3 below is fixed and the
  // later parameters would otherwise shift.
  if (hitEntity >= 0 && hitEntity < 2046) Scr_ReturnEntityRef(hitEntity, SCR_CLASS_ENTITY);
  else Scr_ReturnUndefined();
  Scr_ReturnVector(deviation);
  Scr_ReturnVector(velocity);
  g_vehScriptCalls.notify(ent, id, 3);
}
