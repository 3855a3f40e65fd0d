#pragma once
// Physics vehicles: a rigid body in physics world 3 carried on up to six wheels, driven by a
// drive command or pulled along a kinematic path. The vehicles subsystem owns one per physics
// vehicle record and talks to it only through these operations.
#include <cstddef>
#include <cstdint>

#include "physics/dynamics/phys_joint.h"

struct MemFile;
struct PhysBody;
struct VehiclePhysDef;
struct GraphFloat;

constexpr int32_t PHYSVEH_POOL_SIZE = 8;
constexpr int32_t PHYSVEH_WHEEL_COUNT = 6;

// Scripts speak miles per hour; the simulation units per second.
constexpr float PHYSVEH_MPH_TO_UPS = 17.6f;
constexpr float PHYSVEH_UPS_TO_MPH = 0.056818184f;

// Wheel flags.
constexpr uint32_t PHYSVEH_WHEEL_PRESENT = 0x1;
constexpr uint32_t PHYSVEH_WHEEL_DRIVEN = 0x2;
constexpr uint32_t PHYSVEH_WHEEL_STEERED = 0x4;
constexpr uint32_t PHYSVEH_WHEEL_BRAKED = 0x8;
constexpr uint32_t PHYSVEH_WHEEL_TOUCHING = 0x10;

// Vehicle flags.
constexpr uint32_t PHYSVEH_BOTTOMED_OUT = 0x1;
constexpr uint32_t PHYSVEH_TOUCHED = 0x2;
constexpr uint32_t PHYSVEH_WRECKED = 0x4;
constexpr uint32_t PHYSVEH_UNPUSHABLE = 0x8;
constexpr uint32_t PHYSVEH_SKID_STEER = 0x10;

struct PhysVehicleWheel {
  float localPos[3];  // body axes
  uint32_t flags;
  float rollDir[3];  // body axes
  float driveScale;
  float driveShare;
  float lateralFriction;
  uint8_t sliding;
  uint8_t pad41[3];
};
static_assert(sizeof(PhysVehicleWheel) == 44, "wheel record size");

// The embedded upright and path joints sit in 152-byte slots of the saved record.
struct alignas(8) PhysVehJointSlot {
  uint8_t bytes[152];
};
static_assert(sizeof(PhysUprightJoint) <= sizeof(PhysVehJointSlot) && sizeof(PhysPathJoint) <= sizeof(PhysVehJointSlot),
              "joints fit their slots");

// Saved byte for byte in game saves: the layout is fixed, pointers are rebuilt on load.
struct PhysVehicle {
  PhysBody* body;
  PhysVehicleWheel wheels[PHYSVEH_WHEEL_COUNT];  // FL, FR, RL, RR, ML, MR
  PhysVehJointSlot upright;
  PhysVehJointSlot path;
  int32_t wheelsTouching;
  float driveShareScale;
  float driveForce;
  float throttle;  // signed target speed along the roll direction
  float brakeForce;
  float steerAngle;  // degrees
  float airPitch;
  float prevVelocity[3];
  float accel[3];
  float prevAccel[3];
  float localVelocity[3];
  float localAccel[3];
  uint8_t unused664[12];
  float frontAxle[3];
  float rearAxle[3];
  float steerPivot[3];
  float wheelBase;
  float halfTrack;
  uint32_t flags;
  uint8_t unused724[4];
  const VehiclePhysDef* def;
  const GraphFloat* torqueCurve;
  float maxSpeed;
  int32_t entityNum;
  int32_t model;
  float skidTurnRate;   // radians
  float skidTurnForce;  // radians
  float platformVelocity[2];
  uint8_t unused772[4];
};
static_assert(sizeof(PhysVehicle) == 776, "physics vehicle record size");
static_assert(offsetof(PhysVehicle, wheels) == 8 && offsetof(PhysVehicle, upright) == 272 &&
                  offsetof(PhysVehicle, path) == 424 && offsetof(PhysVehicle, wheelsTouching) == 576 &&
                  offsetof(PhysVehicle, airPitch) == 600 && offsetof(PhysVehicle, prevVelocity) == 604 &&
                  offsetof(PhysVehicle, localAccel) == 652 && offsetof(PhysVehicle, frontAxle) == 676 &&
                  offsetof(PhysVehicle, wheelBase) == 712 && offsetof(PhysVehicle, flags) == 720 &&
                  offsetof(PhysVehicle, def) == 728 && offsetof(PhysVehicle, torqueCurve) == 736 &&
                  offsetof(PhysVehicle, maxSpeed) == 744 && offsetof(PhysVehicle, skidTurnForce) == 760 &&
                  offsetof(PhysVehicle, platformVelocity) == 764,
              "physics vehicle record layout");

// Where the physics model's values lie in the definition's tuning block. The drive mode is the
// definition's driveAxles, the steer and brake modes its two wheel-flag words. The slot at
// VEH_PHYS_MIN_IMPACT belongs to the vehicle code.
enum PhysVehTuning : int32_t {
  PVT_MAX_SPEED = 0,
  PVT_MAX_REVERSE_SPEED,
  PVT_SPEED_CAP,
  PVT_PITCH_DEAD_ZONE,
  PVT_ROLL_DEAD_ZONE,
  PVT_TRAVEL_FRONT,
  PVT_TRAVEL_REAR,
  PVT_SPRING_FRONT,
  PVT_DAMP_FRONT,
  PVT_SPRING_REAR,
  PVT_DAMP_REAR,
  PVT_BRAKE_STRENGTH,
  PVT_IDLE_BRAKE,
  PVT_OVERSPEED_BRAKE,
  PVT_FRICTION_FRONT,
  PVT_FRICTION_REAR,
  PVT_LATERAL_SLIP,
  PVT_COM_LOWERING,
  PVT_UPRIGHT_DAMPING_X,
  PVT_UPRIGHT_DAMPING_Y,
  PVT_UPRIGHT_DAMPING_Z,
  PVT_UPRIGHT_PITCH_STRENGTH,
  PVT_UPRIGHT_ROLL_STRENGTH,
  PVT_AIR_TARGET_PITCH,
  PVT_AIR_YAW_TORQUE,
  PVT_AIR_PITCH_TORQUE,
  PVT_RESERVED_MIN_IMPACT,
  PVT_EXPLODE_IMPULSE_SCALE,
  PVT_WRECK_MASS_SCALE,
  PVT_AIR_FRICTION,
  PVT_JOLT_THRESHOLD,
  PVT_SLIDE_THRESHOLD_FRONT,
  PVT_SLIDE_THRESHOLD_REAR,
  PVT_SLIDE_FRICTION_FRONT,
  PVT_SLIDE_FRICTION_REAR,
  PVT_SLIDE_DECAY_FRONT,
  PVT_SLIDE_DECAY_REAR,
  PVT_SLIDE_YAW_TORQUE,
  PVT_COUNT,
};
static_assert(PVT_COUNT == 38, "one tuning slot each");

// How the vehicle's notifies reach its entity: name, then up to two vector arguments in argument
// order (null: none).
using PhysVehNotifyFn = void (*)(int32_t entityNum, const char* name, const float* first, const float* second);
void PhysVeh_SetNotifyHook(PhysVehNotifyFn hook);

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
// The impulse of an explosion; a null point picks one about the body's centre at random.
void PhysVeh_ApplyExplosionImpulse(PhysVehicle* veh, const float* impulse, const float* point);
void PhysVeh_AddForceAtPos(PhysVehicle* veh, const float* force, const float* position);
// True when neither front wheel touches the ground.
bool PhysVeh_IsAirborne(const PhysVehicle* veh);
bool PhysVeh_IsWrecked(const PhysVehicle* veh);
void PhysVeh_SetUnpushable(PhysVehicle* veh, bool on);
void PhysVeh_SetPlatformVelocity(PhysVehicle* veh, float x, float y);
void PhysVeh_ClearPathTarget(PhysVehicle* veh);
int32_t PhysVeh_GetWheelsTouching(const PhysVehicle* veh);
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
