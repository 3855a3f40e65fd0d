// Placeholders for the vehicles, which are not built yet.
#include "vehicles/veh_services.h"

// not built yet: no vehicle record is ever created.
void VEH_FreeVehicle(gentity*) {}
// not built yet: no vehicle definitions, so no camera offset.
void VEH_GetCameraOffset(const gentity*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
// not built yet: no vehicle definition uses the turret aiming model.
bool VEH_GetTurretAimOrigin(const gentity*, const AIState*, float*) { return false; }
// not built yet: no vehicle targets anything.
void VEH_ClearEntityTargets(const gentity*) {}

#include "game/world/g_script_field_services.h"

// not built yet: the vehicle field table is not built, so no vehicle field is registered.
void VEH_RegisterFields() {}
// not built yet: no vehicle record exists, so its fields read undefined.
void VEH_ReadField(VehicleInstance*, int32_t, ScrValue* out) { *out = Scr_MakeUndefined(); }
// not built yet
void VEH_WriteField(VehicleInstance*, int32_t, const ScrValue*) {}
// not built yet: there are no vehicle nodes.
void VEH_ReadNodeField(int32_t, int32_t, ScrValue* out) { *out = Scr_MakeUndefined(); }
// not built yet: vehicles are not spawned; the entity keeps its fields.
void VEH_SpawnCollmap(gentity*) {}
// not built yet
void VEH_SpawnVehicle(gentity*) {}
// not built yet: there is no vehicle path.
void VEH_SpawnVehicleNode() {}

#include "game/world/g_run_services.h"

// not built yet: no vehicle record moves.
bool VEH_MovedThisFrame(const gentity*) { return false; }

#include "game/world/g_module_services.h"

// not built yet: no vehicle settings.
void VEH_RegisterDvars() {}
// not built yet: there are no vehicle definition slots.
void VEH_ClearDefSlots() {}
// not built yet
void VEH_RegisterLevelDefs() {}
// not built yet: no vehicles are spawned.
void VEH_ResetSpawnedVehicles() {}
// not built yet
void VEH_RunFrame() {}
// not built yet
void VEH_RunPhysicsStep(float) {}
// not built yet
void VEH_LevelShutdown() {}
// not built yet: no vehicle definitions, so no rider is protected.
bool VEH_IsPlayerProtected(const gentity*) { return false; }
// not built yet: vehicles take no damage.
void VEH_DamageEntity(gentity*, gentity*, gentity*, const float*, const float*, int32_t, int32_t, int32_t, uint32_t,
                      bool, int32_t, int32_t) {}
// not built yet: no vehicle record exists, so none has an index.
int32_t VEH_GetVehicleIndex(const VehicleInstance*) { return -1; }
// not built yet
VehicleInstance* VEH_GetVehicleByIndex(int32_t) { return nullptr; }
// not built yet: no vehicle reacts to impacts.
void VEH_PhysImpactHook(PhysBody*, const float*, const float*, float, int32_t, uint32_t) {}

#include "game/world/g_combat_services.h"

// not built yet: vehicles are not pushed by damage.
void G_VehiclePushFromDamage(gentity*, const float*, int32_t, float, const float*) {}
