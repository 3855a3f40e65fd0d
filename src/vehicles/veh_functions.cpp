// The vehicle script functions: node lookups, vehicle lists and script-spawned vehicles.
#include <cstring>

#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_methods.h"
#include "vehicles/veh_path.h"

namespace {

// Answers script calls about vehicle nodes and vehicles, with arguments and results passing
// through the script VM. Node lookups turn a field name into a row of the node field table, then
// compare that field across the nodes. The list calls create the returned array first and then
// append entries one at a time. The two spawn calls check the owner and read their arguments
// before they take an entity, so a bad owner leaves none behind, and they place the entity before
// the vehicle setup runs.
gentity* ArgPlayerOrNull(int32_t i, bool* bad) {
  *bad = false;
  if (i >= Scr_ArgCount() || Scr_ArgType(i) == SCR_UNDEFINED) return nullptr;
  gentity* ent = G_EntityFromScriptValue(Scr_ArgValue(i));
  if (!ent || !ent->gameClient) {
    *bad = true;
    Scr_RaiseError();
  }
  return ent;
}

// The row of the node field the key names: -1 for none, -2 for a field that is no string.
int32_t StringFieldRow(const char* key) {
  const int32_t row = Scr_FindClassField(SCR_CLASS_VEHICLENODE, key);
  if (row < 0 || row >= VEH_NODE_FIELD_COUNT) return -1;
  return g_vehicleNodeFields[row].type == SF_SCRIPT_STRING ? row : -2;
}

// The row must be a non-negative result of StringFieldRow and the node a valid index, as neither
// is checked here. The id is copied from the field's byte offset in the node record.
ScrStringId NodeString(int32_t node, int32_t row) {
  ScrStringId id = 0;
  std::memcpy(&id, reinterpret_cast<const uint8_t*>(&g_vehicleNodes[node]) + g_vehicleNodeFields[row].offset,
              sizeof(id));
  return id;
}

void ReturnNode(int32_t node) { Scr_ReturnEntityRef(node, SCR_CLASS_VEHICLENODE); }

void NodesByKey(bool single) {
  const ScrStringId value = Scr_ArgStringId(0);
  const int32_t row = StringFieldRow(Scr_ArgText(1));
  // An unknown key ends the call before the array is created, so even the array form returns
  // nothing for it.
  if (row == -1) return;
  if (row == -2) {
    Scr_RaiseError();
    return;
  }
  if (!single) Scr_ReturnNewArray();
  int32_t found = -1;
  for (int32_t i = 0; i < g_vehicleNodeCount; ++i) {
    const ScrStringId s = NodeString(i, row);
    // An id of 0 counts as an unset field, so a search for 0 matches no node.
    if (!s || s != value) continue;
    if (!single) {
      ReturnNode(i);
      Scr_AppendToReturnedArray();
      continue;
    }
    // The single form demands a unique match. The node is returned after the loop, once a second
    // match has been ruled out.
    if (found >= 0) {
      Scr_RaiseError();
      return;
    }
    found = i;
  }
  if (single && found >= 0) ReturnNode(found);
}

}  // namespace

void GetVehicleNodeByKey() { NodesByKey(true); }
void GetVehicleNodeArrayByKey() { NodesByKey(false); }

void GetAllVehicleNodes() {
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < g_vehicleNodeCount; ++i) {
    ReturnNode(i);
    Scr_AppendToReturnedArray();
  }
}

void GetVehicleCount() {
  int32_t count = 0;
  // A slot with an entity counts whatever its kind, so the total can exceed the length of
  // GetVehicleArray, which leaves spawners out.
  for (const VehicleInstance& veh : g_vehicleInstances) count += veh.entity != nullptr;
  Scr_ReturnInt(count);
}

// Definitions are precached with the level's zones; the call is kept for old scripts.
void PrecacheVehicleDef() {}

void SpawnScriptVehicle() {
  bool bad = false;
  gentity* owner = ArgPlayerOrNull(5, &bad);
  if (bad) return;
  const char* model = Scr_ArgText(0);
  const ScrStringId targetname = Scr_ArgStringId(1);
  const char* defName = Scr_ArgText(2);
  float origin[3], angles[3];
  Scr_ArgVector(3, origin);
  Scr_ArgVector(4, angles);
  gentity* ent = G_Spawn();
  G_SetStringField(&ent->code_classname, "script_vehicle");
  G_SetStringField(&ent->classname, "script_vehicle");
  G_SetEntityModelName(ent, model);
  // The new reference is taken before the old one is released, so the string survives when both
  // are the same id.
  ScrStr_AddRef(targetname);
  if (ent->targetname) ScrStr_Release(ent->targetname);
  ent->targetname = targetname;
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  VEH_InitVehicle(ent, defName, owner, false);
  Scr_ReturnEntityRef(G_EntityNumber(ent), SCR_CLASS_ENTITY);
}

void GetVehicleArray() {
  if (Scr_ArgCount() > 0) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnNewArray();
  for (const VehicleInstance& veh : g_vehicleInstances) {
    if (!veh.entity || veh.entity->entityState.kind == ET_VEHICLE_SPAWNER) continue;
    Scr_ReturnEntityRef(G_EntityNumber(veh.entity), SCR_CLASS_ENTITY);
    Scr_AppendToReturnedArray();
  }
}

void GetVehicleSpawnerArray() {
  if (Scr_ArgCount() > 0) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnNewArray();
  // Both bounds are needed: the level's count ends the search early and ENTITY_COUNT keeps the
  // index inside the table. The index doubles as the entity number returned.
  for (int32_t n = 0; n < level.numEntities && n < ENTITY_COUNT; ++n) {
    const gentity& ent = g_entities[n];
    if (!ent.isLive || ent.entityState.kind != ET_VEHICLE_SPAWNER) continue;
    Scr_ReturnEntityRef(n, SCR_CLASS_ENTITY);
    Scr_AppendToReturnedArray();
  }
}

void GScr_SpawnHelicopter() {
  gentity* owner = Scr_ArgCount() > 0 ? G_EntityFromScriptValue(Scr_ArgValue(0)) : nullptr;
  if (!owner || !owner->gameClient) {
    Scr_RaiseError();
    return;
  }
  float origin[3], angles[3];
  Scr_ArgVector(1, origin);
  Scr_ArgVector(2, angles);
  const char* defName = Scr_ArgText(3);
  const char* model = Scr_ArgText(4);
  // The slot is checked before G_Spawn, so a full vehicle table costs no entity; the script then
  // gets no value and no error.
  if (!VEH_HeliSlotAvailable()) return;
  gentity* ent = G_Spawn();
  G_SetStringField(&ent->code_classname, "script_vehicle");
  G_SetStringField(&ent->classname, "script_vehicle");
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  VEH_SpawnHelicopter(ent, owner, defName, model);
  Scr_ReturnEntityRef(G_EntityNumber(ent), SCR_CLASS_ENTITY);
}
