// Vehicle notifies.
#include "vehicles/veh_script.h"

#include "game/world/g_script_fields.h"
#include "script/scr_vm.h"

VehicleScriptCalls g_vehScriptCalls = {G_EntityNotify};

namespace {

ScrStringId NameOf(const char* name) { return ScrStr_FindText(name); }

}  // namespace

void VEH_Notify(gentity* ent, const char* name) {
  if (const ScrStringId id = NameOf(name)) g_vehScriptCalls.notify(ent, id, 0);
}

void VEH_NotifyFloat(gentity* ent, const char* name, float value) {
  const ScrStringId id = NameOf(name);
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

void VEH_NotifyVectorVector(gentity* ent, const char* name, const float* first, const float* second) {
  const ScrStringId id = NameOf(name);
  if (!id) return;
  Scr_ReturnVector(second);
  Scr_ReturnVector(first);
  g_vehScriptCalls.notify(ent, id, 2);
}
