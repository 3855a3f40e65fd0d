// Placeholders for the parts of the vehicles that are not built yet: path nodes and the path
// cursor, helicopters, submarines, spawners, the vehicle script fields.
#include <initializer_list>

#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_services.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"

// not built yet: there are no vehicle nodes, so every cursor is empty.
void VEH_PathCursorReset(VehiclePathCursor* cursor) {
  *cursor = VehiclePathCursor{};
  cursor->node = -1;
  for (VehicleNode* n : {&cursor->startNode, &cursor->startNodeBackup}) {
    n->index = n->next = n->prev = n->notifyNode = -1;
  }
}
// not built yet
void VEH_PathCursorReleaseStrings(VehiclePathCursor*) {}
// not built yet
int32_t VEH_GetNodeCount() { return 0; }
// not built yet
void VEH_InitNodes() {}
// not built yet
void VEH_StartNodes() {}
// not built yet
void VEH_ShutdownNodes() {}
// not built yet: the cursor stays where it is.
void VEH_PathCursorAdvance(VehiclePathCursor*, int32_t) {}
// not built yet: the cursor takes the target's place and no node is passed.
bool VEH_PathCursorMoveTo(VehicleInstance* veh, const VehiclePathCursor* target) {
  veh->pathCursor = *target;
  return false;
}
// not built yet: the look-ahead point is the cursor's own position.
void VEH_PathCursorLookahead(VehiclePathCursor* cursor, float, int32_t, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = cursor->position[i];
}
// not built yet
void VEH_PathCursorProject(VehicleInstance*, const float*) {}
// not built yet: helicopters and submarines do not move by themselves.
void VEH_HeliGoalFrame(VehicleInstance* veh) { VEH_StopMotion(veh); }
// not built yet
void VEH_HeliPlayerFrame(VehicleInstance* veh) { VEH_StopMotion(veh); }
// not built yet
void VEH_HeliIdleFrame(VehicleInstance* veh) { VEH_StopMotion(veh); }
// not built yet
void VEH_SubmarinePlayerFrame(VehicleInstance* veh) { VEH_StopMotion(veh); }
// not built yet: a spawner keeps its fields and spawns nothing.
void VEH_SetupSpawner(gentity* ent, const char*) {
  ent->entityState.kind = ET_VEHICLE_SPAWNER;
  ent->world.type = ET_VEHICLE_SPAWNER;
}
// not built yet: there are no vehicle nodes.
void VEH_SpawnVehicleNode() {}

#include "game/world/g_script_field_services.h"

// not built yet: there are no vehicle nodes.
void VEH_ReadNodeField(int32_t, int32_t, ScrValue* out) { *out = Scr_MakeUndefined(); }

struct AIState;
// not built yet: no vehicle definition uses the turret aiming model.
bool VEH_GetTurretAimOrigin(const gentity*, const AIState*, float*) { return false; }
// not built yet: nothing can be placed; the placement is the player's own position.
int32_t G_PlayerGroundPlacementTest(gentity* player, const float*, float* origin, float* angles) {
  for (int32_t i = 0; i < 3; ++i) {
    origin[i] = player->world.origin[i];
    angles[i] = 0.0f;
  }
  return 0;
}
