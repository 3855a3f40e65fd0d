// A vehicle's collision radius set by script: the vehicle becomes a solid cylinder-like box and
// backs away from the entity it names when that stands inside the new radius.
#include <cmath>

#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

constexpr uint8_t kVehicleLinkFlag = 0x4;
constexpr int32_t kVehicleContents = 0x8020C0;
constexpr uint32_t kVehicleClipMask = 0x800211u;
constexpr float kClearance = 15.125f;
// Set while the vehicle is not solid to what it moves through.
constexpr uint32_t kPassThroughClipBit = 0x10000u;

}  // namespace

void G_SetVehicleCollisionRadius(gentity* ent, float radius) {
  ent->world.serverFlags |= kVehicleLinkFlag;
  ent->world.contents |= kVehicleContents;
  ent->moveClipMask = kVehicleClipMask;
  const int32_t other = ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD];
  // The no-entity number names nothing to back away from.
  if (other == 0 || other < 0 || other >= NoEntityNumber) return;
  const float* from = ent->world.origin;
  const float* to = g_entities[other].world.origin;
  const float dx = to[0] - from[0], dy = to[1] - from[1];
  const float distance = std::sqrt(dx * dx + dy * dy);
  const float shortfall = radius + kClearance - distance;
  if (shortfall <= 0.0f) return;
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(ent->world.angles, forward, right, up);
  float moved[3];
  Math_Vec3MA(ent->world.origin, shortfall, forward, moved);
  G_SetEntityOrigin(ent, moved);
}

void GScr_VehicleSetCollisionRadius(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent || !ent->vehicleInstance || Scr_ArgCount() < 1) {
    Scr_RaiseError();
    return;
  }
  const float radius = Scr_ArgFloat(0);
  const float height = Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : 0.0f;
  G_SetVehicleCollisionRadius(ent, radius);
  ent->world.box = Bounds{{0.0f, 0.0f, height}, {radius, radius, radius}};
  SV_LinkWorldEntity(&ent->world);
}

// Without an argument, or with a non-zero one, the vehicle is solid again.
void GScr_VehicleSetSolid(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  if (!ent->vehicleInstance || Scr_ArgCount() > 1) {
    Scr_RaiseError();
    return;
  }
  const bool solid = Scr_ArgCount() == 0 || Scr_ArgInt(0) != 0;
  if (solid)
    ent->moveClipMask &= ~kPassThroughClipBit;
  else
    ent->moveClipMask |= kPassThroughClipBit;
}
