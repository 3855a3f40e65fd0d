// Notifies the game sends to entities on behalf of the core and the shared rules.
#include "game/g_notify.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_script_constants.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kSplinePlaneReachedNode = 731;

void SplineNodeNotify(int32_t vehicleEntity, const char* label) {
  // The entity number comes from outside, so it is checked before it indexes the array.
  if (!Scr_IsRunning() || vehicleEntity < 0 || vehicleEntity >= ENTITY_COUNT) return;
  // The label is pushed first, and the count of 1 in the notify below passes it on as the single
  // argument.
  Scr_ReturnText(label);
  G_EntityNotify(&g_entities[vehicleEntity], g_scriptConstants[kSplinePlaneReachedNode], 1);
}

}  // namespace

void G_NotifyEntityCommand(int32_t entityNumber, ScrStringId name) {
  if (!Scr_IsRunning() || entityNumber < 0 || entityNumber >= ENTITY_COUNT) return;
  G_EntityNotify(&g_entities[entityNumber], name, 0);
}

// Hands the shared vehicle code a callback, so it can raise this notify without calling the game
// directly.
void G_InstallSplineNodeNotify() { BG_SetSplineNodeNotify(SplineNodeNotify); }
