#pragma once
// The drive command of physics vehicles: steering rules and the view-relative controls.
#include <cstdint>

struct gentity;
struct UserCmd;
struct VehicleDef;
struct VehicleInstance;

void VEH_SteerWheeled(VehicleInstance* veh, const VehicleDef* def, float x);
void VEH_SteerTurnFraction(VehicleInstance* veh, const VehicleDef* def, float x);
void VEH_SteerTowardView(VehicleInstance* veh, const VehicleDef* def, const gentity* driver, int32_t forwardMove,
                         int32_t rightMove);
// True when the record brakes (the drive command's brake follows it).
bool VEH_ThrottleTowardView(VehicleInstance* veh, const VehicleDef* def, const gentity* driver, int32_t forwardMove,
                            int32_t rightMove);
bool VEH_WantsSpeedOverride(const VehicleInstance* veh, int32_t forwardMove, int32_t rightMove);
void VEH_StickToVehicleFrame(const float* viewAngles, const float* vehicleAngles, const float* stick, float* out);
