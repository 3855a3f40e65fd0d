#pragma once
// The helicopter's movement state inside the vehicle record, and the helicopter handlers.
#include <cstddef>
#include <cstdint>

struct gentity;
struct VehicleInstance;

struct HeliMoveState {
  int32_t state;
  float speed;
  float origin[3];
  float angles[3];
  float velocity[3];
  float angularVelocity[3];
  float accel[3];
  float hoverRadius;
  float hoverSpeed;
  float hoverAccel;
  float hoverOffset[3];
  int32_t hoverSettled;
  int32_t droneLost;
  float droneWander[3];
  float droneWanderTime;
  int32_t braking;
  int32_t yawSettled;
  float lastDesiredYaw;
  gentity* entity;  // meaningless in an archive
  float goal[3];
  int32_t stopAtGoal;
  float maxSpeed;
  float maxAccel;
  float maxDecel;
  float fullTiltSpeed;
  float nearGoalDist;
  float prevOrigin[3];
  uint8_t droneRoute[496];
  float turnBrake;
  float lookAtPos[3];
  uint8_t hasLookAt;
  uint8_t pad697[3];
  int32_t hasGoalYaw;
  int32_t hasTargetYaw;
  float goalYaw;
  float targetYaw;
  float yawOvershoot;
  float maxAngleRate[3];
  float yawAccel;
  float yawDecel;
  float maxPitch;
  float maxRoll;
  float tiltAccelRef;
};
static_assert(sizeof(HeliMoveState) == 752, "helicopter state size");
static_assert(offsetof(HeliMoveState, entity) == 128 && offsetof(HeliMoveState, turnBrake) == 680);
static_assert(offsetof(HeliMoveState, maxAngleRate) == 720 && offsetof(HeliMoveState, tiltAccelRef) == 748);

struct HeliJitter {
  uint8_t bytes[60];
};
static_assert(sizeof(HeliJitter) == 60);

// Handlers of the helicopter, submarine and player-helicopter rows.
void VEH_HeliGoalFrame(VehicleInstance* veh);
void VEH_HeliPlayerFrame(VehicleInstance* veh);
void VEH_HeliIdleFrame(VehicleInstance* veh);
void VEH_SubmarinePlayerFrame(VehicleInstance* veh);
