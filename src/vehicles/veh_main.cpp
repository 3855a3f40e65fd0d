// The vehicles' steps in the game module's start, frame and shutdown.
#include "game/world/g_entity.h"
#include "game/world/g_module_services.h"
#include "game/world/g_run_services.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

// Forwards the game module's vehicle hooks to the routines that do the work and keeps no state of
// its own. Level start sets up the defs first, then the instances, then the ride callbacks.
void VEH_RegisterDvars() { VEH_DefineDvars(); }
void VEH_ClearDefSlots() { VEH_ClearDefTable(); }

void VEH_InitLevel() {
  VEH_InitLevelDefs();
  VEH_InitLevelInstances();
  VEH_InstallRideCallbacks();
}

void VEH_RegisterLevelDefs() { VEH_InitLevel(); }
void VEH_ResetSpawnedVehicles() { VEH_InitCollmaps(); }
void VEH_RunPhysicsStep(float seconds) { VEH_PhysicsSubstep(seconds); }
void VEH_LevelShutdown() { VEH_ShutdownLevel(); }

// Writes zeros when the entity has no def, so out is filled either way.
void VEH_GetCameraOffset(const gentity* vehicle, float* out) {
  const VehicleDef* def = VEH_EntityDef(vehicle);
  for (int32_t i = 0; i < 3; ++i) out[i] = def ? def->cameraOffset[i] : 0.0f;
}
