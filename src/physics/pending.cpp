// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "physics/phys_pose.h"

// not built yet: no ragdoll drives a pose's bones.
void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask) {}

#include "physics/phys_preset.h"

// not built yet: the preset record's values are not read; every preset acts as a unit body.
void Phys_GetPresetValues(const PhysPreset*, PhysPresetValues* out) { *out = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, false}; }

#include "physics/phys_vehicle.h"

// not built yet: physics vehicles. No physics vehicle is ever created, so a physics-driven
// vehicle definition fails its set-up; the other operations act on nothing.
void PhysVeh_InitPool() {}
PhysVehicle* PhysVeh_Create(const float*, const float*, int32_t, int32_t, const VehiclePhysDef*, const GraphFloat*) {
  return nullptr;
}
void PhysVeh_Destroy(PhysVehicle*) {}
PhysBody* PhysVeh_GetBody(const PhysVehicle*) { return nullptr; }
void PhysVeh_SetWheel(PhysVehicle*, int32_t, const float*) {}
bool PhysVeh_FinishWheels(PhysVehicle*) { return true; }
void PhysVeh_SetTurnRates(PhysVehicle*, float, float) {}
void PhysVeh_Save(MemFile*, const PhysVehicle*) {}
PhysVehicle* PhysVeh_Load(MemFile*, const VehiclePhysDef*, const GraphFloat*) { return nullptr; }
void PhysVeh_CollidePair(PhysVehicle*, PhysVehicle*, float) {}
bool PhysVeh_IsActive(const PhysVehicle*) { return false; }
void PhysVeh_StepWheels(PhysVehicle*, float, int32_t*, float*) {}
void PhysVeh_UpdateKinematics(PhysVehicle*, float) {}
void PhysVeh_GetPlacement(const PhysVehicle*, float* origin, float* angles, float* velocity, bool) {
  for (int32_t i = 0; i < 3; ++i) origin[i] = angles[i] = velocity[i] = 0.0f;
}
void PhysVeh_GetLocalVelocity(const PhysVehicle*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
void PhysVeh_GetLocalAccel(const PhysVehicle*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
void PhysVeh_GetForward(const PhysVehicle*, float* out) {
  out[0] = 1.0f;
  out[1] = out[2] = 0.0f;
}
void PhysVeh_GetPivotPoint(const PhysVehicle*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
float PhysVeh_GetAxleDistance(const PhysVehicle*) { return 0.0f; }
bool PhysVeh_OnGround(const PhysVehicle*) { return true; }
bool PhysVeh_FrontWheelsAirborne(const PhysVehicle*) { return false; }
void PhysVeh_EndFrame(PhysVehicle*) {}
float PhysVeh_GetReverseSpeed(const PhysVehicle*) { return 0.0f; }
float PhysVeh_GetHalfTrackWidth(const PhysVehicle*) { return 0.0f; }
void PhysVeh_GetAxleOffsets(const PhysVehicle*, float* front, float* rear) { *front = *rear = 0.0f; }
void PhysVeh_GetAxlePoints(const PhysVehicle*, float* front, float* rear) {
  for (int32_t i = 0; i < 3; ++i) front[i] = rear[i] = 0.0f;
}
void PhysVeh_SetPathTarget(PhysVehicle*, const float*, const float*, float, float) {}
void PhysVeh_SetDriveCommand(PhysVehicle*, const PhysVehDriveCmd*, bool) {}
void PhysVeh_Detach(PhysVehicle*) {}
bool PhysVeh_IsDetached(const PhysVehicle*) { return false; }
void PhysVeh_DetachAndLaunch(PhysVehicle*) {}
void PhysVeh_DetachAndPush(PhysVehicle*, const float*, float) {}
void PhysVeh_ApplyImpulseAt(PhysVehicle*, const float*, const float*) {}
void PhysVeh_ApplyImpulse(PhysVehicle*, const float*, const float*) {}
void PhysVeh_SetHold(PhysVehicle*) {}
void PhysVeh_ClearHold(PhysVehicle*) {}
void PhysVeh_SetForwardSpeed(PhysVehicle*, float) {}
void PhysVeh_SetPlanarVelocity(PhysVehicle*, float, float) {}
void PhysVeh_SetVelocity(PhysVehicle*, const float*) {}
void PhysVeh_SetTopSpeed(PhysVehicle*, float) {}
float PhysVeh_GetTopSpeed(const PhysVehicle*) { return 0.0f; }
void PhysVeh_Teleport(PhysVehicle*, const float*, const float*, const float*, const float*) {}
void PhysVeh_NotifyCollision(PhysVehicle*, int32_t, const float*) {}
