// The pose of a vehicle that its rider moves through his player state: the movement code has
// already moved it, so the record and the entity only take the result.
#include "core/math.h"
#include "game/world/g_entity.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

void Vehicle_SetPoseFromPlayerState(gentity* vehicle, const float* origin, const float* angles,
                                    const float* velocity) {
  VehicleInstance* veh = vehicle ? vehicle->vehicleInstance : nullptr;
  if (!veh || veh->entity != vehicle) return;
  // The record keeps the motion too: when the ride ends the vehicle's own think goes on from
  // where the rider left it, not from where he boarded.
  Math_Vec3Copy(origin, veh->origin);
  Math_Vec3Copy(angles, veh->angles);
  Math_Vec3Copy(velocity, veh->velocity);
  VEH_SetEntityPlacement(vehicle, origin, angles);
}
