#pragma once
// Kinematic movement of vehicles without a physics vehicle: the path step, rotate-to-yaw, the
// player drive and the wheel-ground following.
#include <cstdint>

struct gentity;
struct TraceResult;
struct VehicleDef;
struct VehicleInstance;

// The shared ground trace of the kinematic drive.
void VEH_ClearGroundTrace();
const TraceResult* VEH_GroundTrace();
bool VEH_OnGround();
bool VEH_OnSteepGround();
void VEH_ClearOnGround();

void VEH_RotateToYaw(VehicleInstance* veh, const VehicleDef* def);
void VEH_DriveAccel(gentity* ent, const int32_t* moves, float* localAccel, float* angularAccel);
float VEH_GroundCheck(gentity* ent);
void VEH_ClipVelocity(const float* in, const float* normal, float* out);
bool VEH_NudgeOutOfSolid(gentity* ent, TraceResult* trace);
void VEH_GroundMove(gentity* ent, float step);
bool VEH_SlideMoveCheck(gentity* ent, bool gravity, float step, int32_t* hitEntity);
void VEH_FollowGround(gentity* ent, VehicleInstance* veh, bool allowFalling);
void VEH_UpdateWheelHeights(gentity* ent, VehicleInstance* veh);
