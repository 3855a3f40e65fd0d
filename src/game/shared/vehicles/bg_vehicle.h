#pragma once
// Vehicles ridden by players: the driver's player state carries the vehicle's position, angles,
// velocity and flight state, so the vehicle is predicted and moved by the driver's commands on
// the driver's side. Ground vehicles (types 0 and 1), the helicopter (type 5) and the spline
// plane (type 5 with the spline flag) share the collision functions here.
#include <cstdint>

#include "collision/cm_trace.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_pmove.h"

// The values of a vehicle definition that the riding movement reads; the vehicles subsystem
// keeps one per definition and hands it out through the vehicle side callbacks' slot 1.
// Speeds of the helicopter and the spline plane are in miles per hour (17.6 units per second
// each) unless said otherwise.
struct VehicleMoveDef {
  int32_t type;       // 0 steered, 1 directional, 5 helicopter; others are not driven here
  int32_t flagWord;   // zero: vehicle-flags bit 0 is set after each move
  // ground types
  float groundSpeed;  // units per second; 0 does not move
  float groundAccel;  // units per second squared
  float turnRate;     // degrees per second
  float brakeFactor;  // braking deceleration as a fraction of the acceleration
  float wheelTolerance;
  float boxHalfHeight;
  float boxHalfWidth;
  // helicopter
  float collisionRadius;
  int32_t splinePlane;
  int32_t hover;
  int32_t terrainFollow;
  float hoverHeightOffset;
  float pitchOffset;
  float maxSpeed;
  float maxVerticalSpeed;
  float maxAccel;
  float maxVerticalAccel;
  float decelForward;
  float decelSide;
  float decelUp;
  float maxYawRate;
  float maxYawAccel;
  float tiltFromVelocity;
  float tiltFromStick;
  float tiltFromAccel;
  float tiltFromDecel;
  float tiltFromForwardYaw;
  float tiltForwardYawSpeedFraction;
  float tiltSpeed;
  float tiltMomentum;
  float maxPitch;
  float maxRoll;
  float lookaheadTime;
  // spline plane
  float corridorSpeed[2];  // lateral, vertical (mph)
  float corridorAccel[2];  // mph per second
  float headingSmoothing;
  float rateLimit[3];  // pitch, yaw, roll, degrees per second
  float pitchGain;
  float yawGain;
  float rollGain;
  float rollGainEaseOut;
  float accelLimit[3];  // pitch, yaw, roll, degrees per second squared
  float yawRateToBank;
  float bankBlendFullBank;
  float bankFractionScale;
  float pitchLimit;
  float bankLimit;
  float pitchDropFullBank;
  float yawLead;
  float yawErrorScale;
  float tiltFromStickLateral;
  float tiltFromStickVertical;
  float tiltRateLateral;
  float tiltRateVertical;
  // mounted turret
  int32_t turretWeapon;  // 0: no turret
  float turretYawLimitA;
  float turretYawLimitB;
  float turretPitchLimitA;
  float turretPitchLimitB;
  float turretTurnRate;
};

enum VehicleType : int32_t {
  VEH_TYPE_STEERED = 0,
  VEH_TYPE_DIRECTIONAL = 1,
  VEH_TYPE_HELICOPTER = 5,
};

constexpr uint32_t VEHF_DEF_FLAG_CLEAR = 0x1;
constexpr uint32_t VEHF_AIRBORNE = 0x2;
constexpr uint32_t VEHF_ACCELERATING = 0x4;
constexpr uint32_t VEHF_BRAKING = 0x8;
constexpr uint32_t VEHF_MOVED = 0x40;

constexpr int32_t VEH_MASK_GROUND = 0x2810211;
constexpr int32_t VEH_MASK_HELICOPTER = 0x2800211;
constexpr float VEH_GRAVITY = 985.0f;
constexpr float VEH_STEP_HEIGHT = 12.0f;
constexpr float VEH_HOVER_STEP_HEIGHT = 150.0f;
constexpr float VEH_SLOPE_LIMIT = 0.8f;
constexpr float VEH_MPH = 17.6f;

// Tag kinds asked through the side callbacks' slot 2; wheel i is VEH_TAG_WHEEL + i.
enum VehicleTagKind : int32_t {
  VEH_TAG_PLAYER = 0,
  VEH_TAG_DETACH = 1,
  VEH_TAG_POPOUT = 2,
  VEH_TAG_BODY = 3,
  VEH_TAG_BARREL = 4,
  VEH_TAG_TURRET = 5,
  VEH_TAG_TURRET_BASE = 6,
  VEH_TAG_WHEEL = 12,
};
constexpr int32_t VEH_WHEEL_COUNT = 6;
constexpr int32_t VEH_CONTACT_CENTRE = 6;

// The vehicle words among an entity state's type words, in their order.
enum VehicleEntityWord : int32_t {
  VEH_WORD_SLOT_AND_DEF = 0,
  VEH_WORD_FLAGS = 1,
  VEH_WORD_BODY_PITCH = 2,
  VEH_WORD_BODY_ROLL = 3,
  VEH_WORD_STEER_YAW = 4,
  VEH_WORD_GUN_PITCH = 5,
  VEH_WORD_GUN_YAW = 6,
};

struct VehicleMoveState {
  int32_t passEntity;
  float origin[3];
  float angles[3];
  float velocity[3];
  float angularVelocity[3];
  float startOrigin[3];
  float startAngles[3];
  float localVelocity[3];
  float tilt[4];
  Bounds bounds;
  int32_t contentMask;
  float groundNormal[3];
  uint16_t splineIndex;
  uint16_t splineNode;
  float splineFraction;
  float lateralSpeed;
  float verticalSpeed;
  float acceleration[3];
};

struct VehicleGroundTrace {
  TraceResult trace;
  float endPosition[3];
  int32_t hasGround;
  int32_t groundPlane;
  int32_t walkable;
};

// Riding movement.
void BG_VehicleMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_VehicleGetBounds(PlayerMoveContext* pm, Bounds* out);
const VehicleMoveDef* BG_GetRiddenVehicleDef(PlayerMoveContext* pm);
void BG_VehicleTrace(int32_t side, TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                     int32_t passEntity, int32_t mask);
void BG_VehicleGroundTrace(PlayerMoveContext* pm, VehicleMoveState* ms, VehicleGroundTrace* out);
void BG_VehicleClipVelocity(const VehicleMoveDef* def, const float* in, const float* normal, float* out);
bool BG_VehicleSlideMove(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                         float time);
void BG_VehicleStepSlideMove(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                             float stepHeight, float time);
void BG_VehicleGroundSlide(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, bool gravity,
                           float time);
bool BG_VehicleNudgeOutOfSolid(PlayerMoveContext* pm, VehicleMoveState* ms, VehicleGroundTrace* gt);
bool BG_VehicleAlignToWheels(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, float time);
bool BG_VehicleWheelTripleRejected(int32_t a, int32_t b, int32_t c);
bool BG_VehicleGetWheelBasePosition(PlayerMoveContext* pm, int32_t wheel, float* out);
void BG_VehicleTurretAim(PlayerMoveContext* pm, const PlayerMoveLocals* pml);
bool BG_VehicleTurretAimAt(int32_t localClient, PlayerMoveContext* pm, const PlayerMoveLocals* pml,
                           const float* aimPoint);
void BG_VehicleStateToEntity(const PlayerState* ps, EntityState* vehicle);
// The hit point of a trace from start to end.
void BG_VehicleTraceEnd(const TraceResult* r, const float* start, const float* end, float* out);

// Ground drive models.
void BG_VehicleDriveSteered(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_VehicleDriveDirectional(PlayerMoveContext* pm, PlayerMoveLocals* pml);

// Helicopter.
void BG_HelicopterMove(PlayerMoveContext* pm, PlayerMoveLocals* pml);
void BG_HelicopterFreeFlight(PlayerMoveContext* pm, PlayerMoveLocals* pml, VehicleMoveState* ms);
void BG_HelicopterFlightModel(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                              const float* stick, float* localAccel, float* angles);
bool BG_HelicopterSteerToTarget(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                                int32_t target, float* stick);
float BG_HelicopterVerticalStick(float velocityZ, float maxAccel, float dz, float lookahead, float frameTime);
void BG_HelicopterShapeStick(bool scale, const int8_t* bytes, float* stick);
void BG_HelicopterCollisionMove(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                                const float* accel);
// The last world acceleration of a client-side helicopter move.
const float* BG_HelicopterLastAcceleration();

// Spline plane.
void BG_SplinePlaneMove(PlayerMoveContext* pm, PlayerMoveLocals* pml, VehicleMoveState* ms);
void BG_SplinePlaneShapeStick(bool scale, const int8_t* bytes, float* stick);
void BG_SplinePlaneFlightModel(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                               const float* stick, float* accel, float* angularAccel);
// Where a labelled node passed on the server is announced (the game's script notify).
using BgSplineNodeNotify = void (*)(int32_t vehicleEntity, const char* label);
void BG_SetSplineNodeNotify(BgSplineNodeNotify notify);
