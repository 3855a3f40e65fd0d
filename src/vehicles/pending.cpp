// Placeholders for the parts of the vehicles that are not built yet.

#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_services.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"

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
