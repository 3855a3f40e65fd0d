// A player who drives a vehicle through his player state: after each move the vehicle entity
// takes the pose the movement gave it, and a helicopter flying to a goal hears when it is there.
#include "ai/nav/ai_ent_handle.h"
#include "core/math.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_vm.h"
#include "vehicles/veh_services.h"

namespace {

constexpr float kLeavingSpeedSq = 5.0f;
constexpr float kArrivalDistanceSq = 2500.0f;  // 50 units

}  // namespace

bool G_VehicleGoalReached(const PlayerState* ps) {
  const int32_t goal = ps->vehicleTargetEnt;
  if (goal == NoEntityNumber || goal < 0 || goal >= ENTITY_COUNT) return false;
  float toGoal[3];
  Math_Vec3Sub(g_entities[goal].world.origin, ps->vehicleOrigin, toGoal);
  // Moving away from it counts as having passed it.
  if (Math_Vec3LengthSq(ps->vehicleMove) > kLeavingSpeedSq && Math_Vec3Dot(ps->vehicleMove, toGoal) < 0.0f) return true;
  return Math_Vec3LengthSq(toGoal) < kArrivalDistanceSq;
}

void G_ClientVehicleThink(gentity* ent) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  if (!client) return;
  PlayerState* ps = &client->playerState;
  const int32_t num = ps->vehicleEnt;
  if (num == NoEntityNumber) return;
  if (G_GetRiddenVehicle(ent)) {
    gentity* vehicle = &g_entities[num];
    BG_VehicleStateToEntity(ps, &vehicle->entityState);
    Vehicle_SetPoseFromPlayerState(vehicle, ps->vehicleOrigin, ps->vehicleAngles, ps->vehicleMove);
    if (G_VehicleGoalReached(ps)) {
      ps->vehicleTargetEnt = NoEntityNumber;
      if (Scr_IsRunning()) G_EntityNotify(vehicle, G_ScrConstString("goal_reached"), 0);
    }
    return;
  }
  // The vehicle is gone. Its slot may hold another entity by now, whose owner is not ours to
  // clear.
  if (num >= 0 && num < ENTITY_COUNT) {
    gentity* slot = &g_entities[num];
    if (EntHandle_Get(&slot->ownerHandle) == ent) EntHandle_Set(&slot->ownerHandle, nullptr);
  }
  ps->vehicleEnt = NoEntityNumber;
}
