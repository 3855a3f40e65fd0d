// Placeholders for the parts of the vehicles that are not built yet: spawners.

#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_services.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"

// not built yet: a spawner keeps its fields and spawns nothing.
void VEH_SetupSpawner(gentity* ent, const char*) {
  ent->entityState.kind = ET_VEHICLE_SPAWNER;
  ent->world.type = ET_VEHICLE_SPAWNER;
}
struct AIState;
// not built yet: no vehicle definition uses the turret aiming model.
bool VEH_GetTurretAimOrigin(const gentity*, const AIState*, float*) { return false; }
