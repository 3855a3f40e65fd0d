#pragma once
// Physics vehicles: a rigid body in physics world 3 carried on up to six wheels, driven by a
// drive command or pulled along a kinematic path. The vehicles subsystem owns one per physics
// vehicle record and talks to it only through these operations.
#include <cstdint>

struct MemFile;
struct PhysBody;
struct VehiclePhysDef;
struct GraphFloat;
struct PhysVehicle;

constexpr int32_t PHYSVEH_POOL_SIZE = 8;
constexpr int32_t PHYSVEH_WHEEL_COUNT = 6;

// The drive command: steer in degrees, throttle, reverse, speed override (0 = the torque
// curve), brake, pitch input.
struct PhysVehDriveCmd {
  float steer;
  float throttle;
  float reverse;
  float speedOverride;
  float brake;
  float pitchInput;
};
static_assert(sizeof(PhysVehDriveCmd) == 24);

void PhysVeh_InitPool();
PhysVehicle* PhysVeh_Create(const float* origin, const float* angles, int32_t modelIndex, int32_t entityNumber,
                            const VehiclePhysDef* def, const GraphFloat* torqueCurve);
void PhysVeh_Destroy(PhysVehicle* veh);
PhysBody* PhysVeh_GetBody(const PhysVehicle* veh);
void PhysVeh_SetWheel(PhysVehicle* veh, int32_t wheel, const float* localPosition);
bool PhysVeh_FinishWheels(PhysVehicle* veh);
void PhysVeh_SetTurnRates(PhysVehicle* veh, float yawRate, float yawAccel);
void PhysVeh_Save(MemFile* file, const PhysVehicle* veh);
PhysVehicle* PhysVeh_Load(MemFile* file, const VehiclePhysDef* def, const GraphFloat* torqueCurve);

void PhysVeh_CollidePair(PhysVehicle* a, PhysVehicle* b, float step);
bool PhysVeh_IsActive(const PhysVehicle* veh);
void PhysVeh_StepWheels(PhysVehicle* veh, float step, int32_t* surfaces, float* compressions);
void PhysVeh_UpdateKinematics(PhysVehicle* veh, float rate);
void PhysVeh_GetPlacement(const PhysVehicle* veh, float* origin, float* angles, float* velocity, bool limit);
void PhysVeh_GetLocalVelocity(const PhysVehicle* veh, float* out);
void PhysVeh_GetLocalAccel(const PhysVehicle* veh, float* out);
void PhysVeh_GetForward(const PhysVehicle* veh, float* out);
void PhysVeh_GetPivotPoint(const PhysVehicle* veh, float* out);
float PhysVeh_GetAxleDistance(const PhysVehicle* veh);
bool PhysVeh_OnGround(const PhysVehicle* veh);
bool PhysVeh_FrontWheelsAirborne(const PhysVehicle* veh);
void PhysVeh_EndFrame(PhysVehicle* veh);
float PhysVeh_GetReverseSpeed(const PhysVehicle* veh);
float PhysVeh_GetHalfTrackWidth(const PhysVehicle* veh);
// Offsets of the front and rear axles along the body from its pivot.
void PhysVeh_GetAxleOffsets(const PhysVehicle* veh, float* front, float* rear);
// World points of the front and rear axles.
void PhysVeh_GetAxlePoints(const PhysVehicle* veh, float* front, float* rear);

void PhysVeh_SetPathTarget(PhysVehicle* veh, const float* point, const float* planarVelocity, float yaw,
                           float yawRate);
void PhysVeh_SetDriveCommand(PhysVehicle* veh, const PhysVehDriveCmd* cmd, bool brakeToReverse);

void PhysVeh_Detach(PhysVehicle* veh);
bool PhysVeh_IsDetached(const PhysVehicle* veh);
void PhysVeh_DetachAndLaunch(PhysVehicle* veh);
void PhysVeh_DetachAndPush(PhysVehicle* veh, const float* force, float radius);
void PhysVeh_ApplyImpulseAt(PhysVehicle* veh, const float* point, const float* impulse);
void PhysVeh_ApplyImpulse(PhysVehicle* veh, const float* impulse, const float* point);
void PhysVeh_SetHold(PhysVehicle* veh);
void PhysVeh_ClearHold(PhysVehicle* veh);
void PhysVeh_SetForwardSpeed(PhysVehicle* veh, float speed);
void PhysVeh_SetPlanarVelocity(PhysVehicle* veh, float x, float y);
void PhysVeh_SetVelocity(PhysVehicle* veh, const float* velocity);
void PhysVeh_SetTopSpeed(PhysVehicle* veh, float speed);
float PhysVeh_GetTopSpeed(const PhysVehicle* veh);
void PhysVeh_Teleport(PhysVehicle* veh, const float* position, const float* angles, const float* velocity,
                      const float* angularVelocity);
// Unless detached: "veh_collision" on the entity with the body velocity in mph and the normal.
void PhysVeh_NotifyCollision(PhysVehicle* veh, int32_t entityNumber, const float* normal);
