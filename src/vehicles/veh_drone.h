#pragma once
// The drone route state of a following helicopter: it fills the helicopter block's 496 route
// bytes, whose layout the vehicle archive keeps.
#include <cstddef>
#include <cstdint>

struct gentity;
struct VehicleInstance;

enum DroneNavMode : int32_t {
  DRONE_NAV_NONE = 0,
  DRONE_NAV_DIRECT = 1,
  DRONE_NAV_ROUTE = 2,
};

constexpr int32_t DRONE_MAX_PATH = 32;
constexpr int32_t DRONE_MAX_LEGS = 4;

struct DroneRouteState {
  int32_t droneNav;
  float droneOffset[3];  // x sideways, y backward, z up
  float droneDirectPoint[3];
  float dronePath[DRONE_MAX_PATH][3];  // from the drone toward the player
  int32_t dronePathCount;
  int32_t dronePathIndex;
  float droneRoute[DRONE_MAX_LEGS][3];
  int32_t droneRouteCount;
  uint8_t droneRouteFinal;
  uint8_t pad[3];
  int32_t droneRouteIndex;
  int32_t droneRecheckFrames;
  float droneLastClear[3];
};

DroneRouteState* VEH_DroneState(VehicleInstance* veh);
const DroneRouteState* VEH_DroneState(const VehicleInstance* veh);
// The counts and indexes of a record read from an archive lie in the ranges the route steps
// index with.
bool VEH_DroneRouteInRange(const VehicleInstance* veh);
// Starts following; true when a route was planned.
bool VEH_DroneFollowPlayer(VehicleInstance* veh, gentity* player, const float* offset);
bool VEH_DroneBuildPath(VehicleInstance* veh, const float* offset);
void VEH_DroneMoveStep(VehicleInstance* veh, const float* point, bool hold, float half);
// Horizontal braking near the point of a move step: dv's horizontal part is cut back so that
// the drone stops there (forced in hold mode, for direct flight and near a route's end).
void VEH_DroneBrake(const VehicleInstance* veh, const float* d, bool hold, float* dv);
void VEH_DroneRedirect(VehicleInstance* veh, const float* point);
