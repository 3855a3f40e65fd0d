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
  int32_t minPeriodMs;
  int32_t maxPeriodMs;
  int32_t nextChangeTime;
  float amplitude[3];
  float step[3];
  float current[3];
  float smoothed[3];
};
static_assert(sizeof(HeliJitter) == 60);

enum HeliGoalState : int32_t {
  HELI_GOAL_NONE = 0,
  HELI_GOAL_MOVING = 1,
  HELI_GOAL_REACHED = 2,
};

// The options of a goal with options: speeds in mph, yaw mode 0 none, 1 goal yaw, 2 target yaw.
struct HeliGoalOptions {
  float point[3];
  bool hasSpeed, hasAccel, hasDecel, hasFullTiltSpeed;
  float speed, accel, decel, fullTiltSpeed;
  int32_t yawMode;
  float yaw;
  bool stop;
};

// Goal flight: one step toward a point, the orientation step it ends with, and the spring that
// moves one angle (0 pitch, 1 yaw, 2 roll) toward a target.
void VEH_HeliFlyTo(HeliMoveState* h, const float* point);
void VEH_HeliOrient(HeliMoveState* h, const float* dir, float dist);
// The goal check at the distance: "goal", and the reached state for a stop at the goal.
void VEH_HeliCheckGoal(HeliMoveState* h, float dist);
void VEH_HeliAngleSpring(HeliMoveState* h, int32_t axis, float target, float acc, float dec, float overshoot);
// The helicopter block takes the vehicle's script limits, motion and look-at entity.
void VEH_HeliSyncFromVehicle(VehicleInstance* veh);
bool VEH_HeliSlotAvailable();
void VEH_SpawnHelicopter(gentity* ent, gentity* owner, const char* defName, const char* model);

// The script setters; each writes the helicopter block only.
void VEH_HeliSetGoal(HeliMoveState* h, const float* point, bool stop);
void VEH_HeliSetGoalEx(HeliMoveState* h, const HeliGoalOptions& options);
void VEH_HeliSetSpeed(HeliMoveState* h, float mph, float accelMph);
void VEH_HeliSetSpeedEx(HeliMoveState* h, float mph, float accelMph, float decelMph);
void VEH_HeliSetGoalYaw(HeliMoveState* h, float yaw);
void VEH_HeliClearGoalYaw(HeliMoveState* h);
void VEH_HeliSetTargetYaw(HeliMoveState* h, float yaw);
void VEH_HeliClearTargetYaw(HeliMoveState* h);
void VEH_HeliSetYawProfile(HeliMoveState* h, float speed, float accel, float decel, float overshoot);
void VEH_HeliSetTurningAbility(HeliMoveState* h, const char* name);
void VEH_HeliSetFullTiltSpeed(HeliMoveState* h, float mph);

// Drone following: the two goal-mode steps of a helicopter that follows a player.
void VEH_DroneFollow(VehicleInstance* veh);
void VEH_DroneHold(VehicleInstance* veh);

// Player flight: the stick shaping (a Vec4 from the four input bytes), the controls (local
// acceleration and the angle command: pitch target, yaw acceleration, roll target), the hover
// jitter step and the look-ahead collision steps.
void VEH_HeliShapeStick(const int8_t* bytes, float* out);
void VEH_HeliPlayerControls(gentity* ent, const gentity* driver, bool remote, const int8_t* bytes, float* accel,
                            float* command);
void VEH_HeliUpdateJitter(HeliJitter* jitter);
void VEH_HeliSoftCollision(gentity* ent, float* accel);
void VEH_HeliPredictCollision(gentity* ent);
bool VEH_HeliProbeMove(gentity* ent, float* end);
// The common slide move of the player helicopter and the submarine, with "veh_collision".
void VEH_NotifySlideCollision(gentity* ent, const float* before, const float* velocity, int32_t hitEntity);

// Handlers of the helicopter, submarine and player-helicopter rows.
void VEH_HeliGoalFrame(VehicleInstance* veh);
void VEH_HeliPlayerFrame(VehicleInstance* veh);
void VEH_HeliIdleFrame(VehicleInstance* veh);
void VEH_SubmarinePlayerFrame(VehicleInstance* veh);
