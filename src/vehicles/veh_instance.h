/*
 * Defines the plain-data record that the movement code reads and writes, with the enums that index
 * its arrays and the entity state's words. An entity points to its record and the record points
 * back through entity, so a function can start from either side. Path stepping, player driving and
 * ground following share the motion fields: a step blends from prevAngles, writes origin and
 * angles, and leaves wheel heights as the starting point of the next one. The static asserts pin
 * fields to byte offsets, so an added or resized field must be matched there and in the motion
 * block constants.
 */
#pragma once
// The vehicle records: eight per level, each owned by one vehicle entity. The game-state
// archive writes a record as its bytes, so the layout is fixed.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "physics/phys_vehicle.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_path.h"

struct gentity;
struct MemFile;
struct VehicleDef;

constexpr int32_t VEH_INSTANCE_COUNT = 8;
constexpr int32_t VEH_WHEELS = 6;

enum VehicleMoveMode : int32_t {
  VEH_MOVE_IDLE = 0,
  VEH_MOVE_PATH_CONSTRAINED = 1,
  VEH_MOVE_PATH_FOLLOW = 2,
  // Holds the number 3 so that the goal and player modes stay 4 and 5, the values that archived
  // records contain.
  VEH_MOVE_UNUSED3 = 3,
  VEH_MOVE_GOAL = 4,
  VEH_MOVE_PLAYER = 5,
  VEH_MOVE_MODE_COUNT = 6,
};

enum VehicleTagSlot : int32_t {
  VEH_SLOT_PLAYER = 0,
  VEH_SLOT_DETACH = 1,
  VEH_SLOT_POPOUT = 2,
  VEH_SLOT_BODY = 3,
  VEH_SLOT_TURRET = 4,
  VEH_SLOT_TURRET_BASE = 5,
  VEH_SLOT_BARREL = 6,
  VEH_SLOT_FLASH = 7,
  VEH_SLOT_FLASH_11 = 8,
  VEH_SLOT_FLASH_2 = 9,
  VEH_SLOT_FLASH_22 = 10,
  VEH_SLOT_FLASH_3 = 11,
  // First of VEH_WHEELS consecutive slots: wheel i is at 12 + i, so six wheels fill 12 to 17 and
  // end exactly at VEH_SLOT_COUNT.
  VEH_SLOT_WHEEL0 = 12,
  VEH_SLOT_COUNT = 18,
};
extern const char* const g_vehTagNames[VEH_SLOT_COUNT];

struct VehicleInstance {
  gentity* entity;
  int32_t moveMode;
  int32_t transmission;
  VehiclePathCursor pathCursor;
  int32_t pathDir;
  // The number in a reserved field's name is its byte offset: pathDir is at 220 and takes four
  // bytes, so this one starts at 224.
  uint8_t reserved224[16];
  float origin[3];
  float prevOrigin[3];
  float angles[3];
  float prevAngles[3];
  float moveBounds[6];  // mid point, half size
  float velocity[3];
  float localVelocity[3];
  float accel[3];
  float localAccel[3];
  float angularVelocity[3];
  float tiltPitchRate;
  float tiltRollRate;
  // In use despite the name: ground following keeps six floats here, and 6 * 4 bytes fill the 24
  // exactly.
  uint8_t reserved380[24];
  float wheelHeight[6];
  // Five-bit surface number, 0 to 31, taken from the ground trace; 0 also stands for no ground
  // found.
  int32_t wheelSurface[6];
  float wheelCompression[6];
  float prevWheelCompression[6];
  float heliTilt[3];
  float heliTiltRate[2];
  uint8_t reserved520[8];
  PhysVehicle* physVehicle;
  PhysVehDriveCmd driveCmd;
  int32_t boostReadyTime;
  int32_t defIndex;
  int32_t team;
  int32_t useHintIndex;
  HeliMoveState heli;
  float speed;
  float pathSpeed;
  // A negative node turns off the wait-node notify; likewise a negative waitSpeed turns off the
  // wait-speed notify.
  int16_t waitNode;
  int16_t reserved1338;
  float waitSpeed;
  int32_t turretCooldown;
  int32_t barrelToggle;
  float reserved1352;
  int32_t barrelBlocked;
  uint8_t turretRotating;
  uint8_t reserved1361[3];
  HeliJitter hoverJitter;
  float bobPhase;
  float bounceAccum;
  float bounceTarget;
  int32_t camToggleState;
  uint32_t scriptLabel;
  uint32_t scriptLabelLocalized;
  // 0 takes the path's own speed, 2 eases back to the path's speed and then becomes 0, and other
  // values ease toward scriptSpeed.
  int32_t speedMode;
  float scriptSpeed;
  float scriptAccel;
  float scriptDecel;
  // Fraction of the way from the cursor's position to the next one; whole steps are moved into the
  // cursor, which leaves it below 1.
  float pathProgress;
  int32_t rotatingToYaw;
  float targetYaw;
  // Zero means no ramp: the turn runs at the definition's maximum yaw rate from the first step.
  float yawAccel;
  int32_t targetActive;
  int32_t targetEnt;
  EntHandle targetHandle;
  float targetPos[3];
  float targetOffset[3];
  float goalPos[3];
  float recoil[2];
  float recoilTime;
  float recoilPhase;
  float recoilSpeedLimit;
  float recoilAccelLimit;
  float throttle;
  float brake;
  float maxImpact;
  // Bone index by VehicleTagSlot, negative where the model has no such tag, so test it before use.
  int32_t tagBones[VEH_SLOT_COUNT];
  int32_t targetHidden;
  int32_t interceptsLeft;
  int32_t nextInterceptTime;
  int32_t pathType;
  int32_t pushEntities;
  int32_t droneFollow;
  EntHandle droneTarget;
  int32_t botAimSet;
  int32_t botAimCleared;
};
// Holds only with 8-byte pointers: entity takes 8 bytes and the two int32 fields after it 4 each,
// which puts pathCursor at 16.
static_assert(sizeof(VehicleInstance) == 1672, "vehicle record size");
static_assert(offsetof(VehicleInstance, pathCursor) == 16 && offsetof(VehicleInstance, pathDir) == 220);
static_assert(offsetof(VehicleInstance, origin) == 240 && offsetof(VehicleInstance, moveBounds) == 288);
static_assert(offsetof(VehicleInstance, velocity) == 312 && offsetof(VehicleInstance, angularVelocity) == 360);
static_assert(offsetof(VehicleInstance, tiltPitchRate) == 372 && offsetof(VehicleInstance, wheelHeight) == 404);
static_assert(offsetof(VehicleInstance, wheelSurface) == 428 && offsetof(VehicleInstance, prevWheelCompression) == 476);
static_assert(offsetof(VehicleInstance, heliTilt) == 500 && offsetof(VehicleInstance, heliTiltRate) == 512);
static_assert(offsetof(VehicleInstance, physVehicle) == 528 && offsetof(VehicleInstance, driveCmd) == 536);
static_assert(offsetof(VehicleInstance, boostReadyTime) == 560 && offsetof(VehicleInstance, useHintIndex) == 572);
static_assert(offsetof(VehicleInstance, heli) == 576 && offsetof(VehicleInstance, speed) == 1328);
static_assert(offsetof(VehicleInstance, waitNode) == 1336 && offsetof(VehicleInstance, waitSpeed) == 1340);
static_assert(offsetof(VehicleInstance, turretCooldown) == 1344 && offsetof(VehicleInstance, barrelBlocked) == 1356);
static_assert(offsetof(VehicleInstance, turretRotating) == 1360 && offsetof(VehicleInstance, hoverJitter) == 1364);
static_assert(offsetof(VehicleInstance, bobPhase) == 1424 && offsetof(VehicleInstance, camToggleState) == 1436);
static_assert(offsetof(VehicleInstance, scriptLabel) == 1440 && offsetof(VehicleInstance, speedMode) == 1448);
static_assert(offsetof(VehicleInstance, pathProgress) == 1464 && offsetof(VehicleInstance, targetActive) == 1480);
static_assert(offsetof(VehicleInstance, targetHandle) == 1488 && offsetof(VehicleInstance, targetPos) == 1492);
static_assert(offsetof(VehicleInstance, goalPos) == 1516 && offsetof(VehicleInstance, recoil) == 1528);
static_assert(offsetof(VehicleInstance, recoilAccelLimit) == 1548 && offsetof(VehicleInstance, throttle) == 1552);
static_assert(offsetof(VehicleInstance, maxImpact) == 1560 && offsetof(VehicleInstance, tagBones) == 1564);
static_assert(offsetof(VehicleInstance, targetHidden) == 1636 && offsetof(VehicleInstance, pathType) == 1648);
static_assert(offsetof(VehicleInstance, droneTarget) == 1660 && offsetof(VehicleInstance, botAimCleared) == 1668);

// The motion block that a motion reset clears and the frame pass keeps a scratch copy of.
constexpr size_t VEH_MOTION_BEGIN = offsetof(VehicleInstance, origin);
// Ends at 240 + 284 = 524, past heliTiltRate and four bytes short of physVehicle at 528, so
// clearing the block leaves that pointer alone.
constexpr size_t VEH_MOTION_SIZE = 284;

extern VehicleInstance g_vehicleInstances[VEH_INSTANCE_COUNT];

// The entity state's vehicle words (type words of an ET_VEHICLE or ET_HELICOPTER).
enum VehicleStateWord : int32_t {
  VEH_ES_SLOT_AND_DEF = 0,
  VEH_ES_FLAGS = 1,
  VEH_ES_BODY_PITCH = 2,  // floats stored by their bits
  VEH_ES_BODY_ROLL = 3,
  VEH_ES_STEER_YAW = 4,
  VEH_ES_GUN_PITCH = 5,
  VEH_ES_GUN_YAW = 6,
  VEH_ES_CREATOR = 7,
  VEH_ES_SUSPENSION_TRAVEL = 17,
};
// Single bits, so they combine with OR: third person together with throttle is 0x5.
constexpr int32_t VEHF_THIRD_PERSON = 0x1;
constexpr int32_t VEHF_AIRBORNE_WORD = 0x2;
constexpr int32_t VEHF_THROTTLE = 0x4;
constexpr int32_t VEHF_BRAKE = 0x8;

float VEH_GetStateFloat(const gentity* ent, int32_t word);
void VEH_SetStateFloat(gentity* ent, int32_t word, float value);

// The entity's definition (its record's slot).
const VehicleDef* VEH_DefOf(const VehicleInstance* veh);
const VehicleDef* VEH_EntityDef(const gentity* ent);

// Spawning and records.
void VEH_InitVehicle(gentity* ent, const char* defName, const gentity* creator, bool deferCollmap);
bool VEH_HasFreeSlot();
gentity** VEH_GetInstanceEntityRef(int32_t slot);
void VEH_FreeInstance(gentity* ent);
void VEH_ClearTargetOnFree(const gentity* ent);
void VEH_InitLevelInstances();
void VEH_InitCollmaps();
void VEH_ShutdownLevel();
void VEH_ApplyCollmap(gentity* ent);
void VEH_CacheTagIndices(VehicleInstance* veh);
void VEH_ResetMotion(VehicleInstance* veh);
int32_t VEH_CountWheelTags(const gentity* ent);
void VEH_SaveInstances(MemFile* file);
void VEH_LoadInstances(MemFile* file);
bool VEH_CheckDeployPlacement(gentity* player, float radius, float height, float ahead, float raise, float drop,
                              float minNormalZ, float* origin, float* angles);
