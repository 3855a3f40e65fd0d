/*
 * Describes the fixed 1552-byte record of one vehicle, with the 200-byte physics section embedded
 * by value and five 16-byte sound event rows near its end. Member order, member width and the
 * reserved rows are all part of the stored format. The static_asserts stop the build when a
 * checked field moves or a size changes, and they hold only where pointers take 8 bytes. The
 * number in a name such as effect544 is the field's byte offset within its struct.
 */
#pragma once
// The vehicle definition asset: a vehicle's tuning as stored in the fastfile. Reserved rows are
// part of the stored form and are loaded as they stand; the vehicle code does not read them.
#include <cstddef>
#include <cstdint>

// Only pointers to these two are held here, so neither definition is needed. weapons.h defines
// WeaponCompleteDef and then includes this header.
struct PhysPreset;
struct WeaponCompleteDef;

// The physics section: most of it is read by the physics vehicle alone.
struct VehiclePhysDef {
  int32_t physicsEnabled;
  // Takes up the four bytes in front of physName, which has to start on a multiple of 8.
  int32_t reserved4;
  const char* physName;
  PhysPreset* physPreset;
  const char* curveName;  // the torque curve is the raw file "vehicle/<curveName>"
  int32_t driveAxles;     // 0 front, 1 rear, 2 both
  int32_t wheelFlags[2];
  // The 38 floats run from byte 44 to byte 196.
  float tuning[38];  // tuning[VEH_PHYS_MIN_IMPACT] is the smallest impact per mass that counts
  int32_t reserved196;
};
static_assert(sizeof(VehiclePhysDef) == 200, "vehicle physics section size");
static_assert(offsetof(VehiclePhysDef, physPreset) == 16 && offsetof(VehiclePhysDef, curveName) == 24);
static_assert(offsetof(VehiclePhysDef, driveAxles) == 32 && offsetof(VehiclePhysDef, tuning) == 44);
// An index worked out from byte offsets: the value lies at 148, the array starts at 44 and a float
// takes 4 bytes, so 104 / 4 = 26. If tuning moves, both the 44 here and the one in the assertion
// above have to follow.
constexpr int32_t VEH_PHYS_MIN_IMPACT = (148 - 44) / 4;

// These numbers are stored in the asset, so an existing kind must keep its value.
enum VehicleDefType : int32_t {
  VEH_WHEELED = 0,
  VEH_TURN_IN_PLACE = 1,
  VEH_PATH_ONLY = 2,
  VEH_BOAT = 3,
  VEH_STATIC = 4,
  VEH_HELICOPTER = 5,
  VEH_FREE_VIEW = 6,
  VEH_SUBMARINE = 7,
  VEH_PHYSICS_ONLY = 8,
  // One past the last kind: a valid type is 0 to 8.
  VEH_TYPE_COUNT = 9,
};

// Sound events: 1 soft suspension, 2 hard suspension, 3 collision; value is the trigger level.
struct VehicleSoundEvent {
  const void* sound;
  float value;
  // Brings the row to 16 bytes (8 + 4 + 4), so the pointer of the next row in an array is aligned
  // again.
  int32_t reserved;
};
static_assert(sizeof(VehicleSoundEvent) == 16);
enum : int32_t { VEH_SOUND_SUSPENSION_SOFT = 1, VEH_SOUND_SUSPENSION_HARD = 2, VEH_SOUND_COLLISION = 3 };

// Pointers sit between 4-byte fields and must land on multiples of 8. A newly named field
// therefore has to take its bytes out of a reserved row, with the rest of that row shortened or
// split to match; inserting it would shift everything behind it.
struct VehicleDef {
  const char* name;
  // Held as a plain int32_t, so a stored number outside the enum arrives unchanged. Compare it
  // with 0 and VEH_TYPE_COUNT before using it as an index.
  int32_t type;  // VehicleDefType
  int32_t reserved12;
  const char* useHintString;
  int32_t maxHealth;
  int32_t quadBarrel;
  uint8_t reserved32[8];
  float topSpeed;
  float maxAccel;
  float maxYawRate;
  float maxYawAccel;
  float maxBodyPitch;
  float maxBodyRoll;
  float pitchFromAccel;
  float rollFromSideAccel;
  float pitchFromSpeed;
  float rollFromSideSpeed;
  float pitchFromSideSpeed;
  float pitchSpring;
  float rollSpring;
  float pitchDamping;
  float rollDamping;
  float bobAmplitude;
  float bobPeriod;
  float bobSpinPeriod;
  float bobMaxSpeed;
  float bounceMin;
  float bounceMax;
  float bounceRate;
  float bounceFullSpeed;
  float bounceMaxSteer;
  float touchDamage;
  float touchDamageSpeed;
  uint8_t reserved144[12];
  int32_t driverImmune;
  int32_t takeBulletDamage;
  int32_t takePiercingDamage;
  int32_t takeGrenadeDamage;
  int32_t takeProjectileDamage;
  int32_t takeProjectileSplashDamage;
  int32_t takeSpecialGrenadeDamage;
  // Covers bytes 184 to 384. Offsets inside the section add to 184, so the smallest impact, at 148
  // in the section, is at 332 in the whole record.
  VehiclePhysDef phys;
  float boostDuration;
  float boostRecharge;
  float boostSpeedOverride;
  float suspensionTravel;
  float maxSteerAngle;
  float steerSpeed;
  float highSpeedSteerScale;
  float highSpeedSteerSpeed;
  int32_t reserved416;
  int32_t heliIdleMode;
  uint8_t reserved424[120];
  const void* effect544;
  const void* effect552;
  uint8_t reserved560[132];
  int32_t cameraRelativeControl;
  int32_t viewFromCameraTag;
  uint8_t reserved700[12];
  float viewFollowScale[3];
  float viewFov;
  float cameraLookahead;
  float cameraLookaheadSpeed;
  uint8_t reserved736[24];
  float seatViewAngleOffset[3];
  float eyeOffset[3];
  uint8_t reserved784[8];
  float viewYawRate;
  float viewYawClamp;
  float viewPitchRate;
  float viewPitchClamp;
  int32_t chaseCamera;
  uint8_t reserved812[12];
  float cameraOffset[3];
  float chaseDistance;
  int32_t reserved840;
  float chaseYawRate;
  float chaseYawClamp;
  float chasePitchRate;
  float chasePitchClamp;
  int32_t cameraOffsetMode;
  const char* string864;
  WeaponCompleteDef* turretWeapon;
  float turretLeftArc;
  float turretRightArc;
  float turretTopArc;
  float turretBottomArc;
  uint8_t reserved896[16];
  float turretRotateRate;
  int32_t dualFireMode;
  const void* sound920;
  const void* sound928;
  int32_t interceptEnabled;
  float interceptRange;
  float interceptMinDist;
  int32_t interceptCount;
  float interceptDelay;
  // Four 32-bit values, not pointers. They end at 972, and reserved972 then brings effect976 to a
  // multiple of 8.
  uint32_t scriptStrings956[4];
  int32_t reserved972;
  const void* effect976;
  const void* effect984;
  const void* materials992[4];
  uint8_t reserved1024[8];
  const void* sounds1032[4];
  int32_t reserved1064;
  // Shares one 8-byte slot with reserved1064, so the pointers at 1072 follow without hidden
  // padding.
  uint32_t scriptString1068;
  const void* sounds1072[4];
  int32_t reserved1104;
  uint32_t scriptString1108;
  const void* sounds1112[3];
  uint8_t reserved1136[8];
  const void* sounds1144[4];
  uint8_t reserved1176[8];
  // Five rows of 16 bytes fill 1184 to 1264, so adding a row would move string1264 and all that
  // follows.
  VehicleSoundEvent eventSounds[5];
  const char* string1264;
  const void* sounds1272[31];
  uint8_t reserved1520[16];
  const char* string1536;
  uint8_t reserved1544[8];
};
// The total also covers the tail after string1536, which no offset check below reaches.
static_assert(sizeof(VehicleDef) == 1552, "vehicle header size");
// The offset checks are anchors, not a full list. Swapping two unchecked neighbours of equal size,
// such as maxAccel and maxYawRate, still compiles but exchanges their loaded values.
static_assert(offsetof(VehicleDef, name) == 0 && offsetof(VehicleDef, type) == 8);
static_assert(offsetof(VehicleDef, useHintString) == 16 && offsetof(VehicleDef, maxHealth) == 24);
static_assert(offsetof(VehicleDef, quadBarrel) == 28 && offsetof(VehicleDef, topSpeed) == 40);
static_assert(offsetof(VehicleDef, maxBodyPitch) == 56 && offsetof(VehicleDef, pitchSpring) == 84);
static_assert(offsetof(VehicleDef, bobAmplitude) == 100 && offsetof(VehicleDef, bounceMin) == 116);
static_assert(offsetof(VehicleDef, touchDamage) == 136 && offsetof(VehicleDef, touchDamageSpeed) == 140);
static_assert(offsetof(VehicleDef, driverImmune) == 156 && offsetof(VehicleDef, takeSpecialGrenadeDamage) == 180);
static_assert(offsetof(VehicleDef, phys) == 184 && offsetof(VehicleDef, boostDuration) == 384);
static_assert(offsetof(VehicleDef, suspensionTravel) == 396 && offsetof(VehicleDef, highSpeedSteerSpeed) == 412);
static_assert(offsetof(VehicleDef, heliIdleMode) == 420 && offsetof(VehicleDef, effect544) == 544);
static_assert(offsetof(VehicleDef, cameraRelativeControl) == 692 && offsetof(VehicleDef, viewFromCameraTag) == 696);
static_assert(offsetof(VehicleDef, viewFollowScale) == 712 && offsetof(VehicleDef, viewFov) == 724);
static_assert(offsetof(VehicleDef, cameraLookaheadSpeed) == 732 && offsetof(VehicleDef, seatViewAngleOffset) == 760);
static_assert(offsetof(VehicleDef, eyeOffset) == 772 && offsetof(VehicleDef, viewYawRate) == 792);
static_assert(offsetof(VehicleDef, chaseCamera) == 808 && offsetof(VehicleDef, cameraOffset) == 824);
static_assert(offsetof(VehicleDef, chaseDistance) == 836 && offsetof(VehicleDef, chaseYawRate) == 844);
static_assert(offsetof(VehicleDef, cameraOffsetMode) == 860 && offsetof(VehicleDef, turretWeapon) == 872);
static_assert(offsetof(VehicleDef, turretLeftArc) == 880 && offsetof(VehicleDef, turretBottomArc) == 892);
static_assert(offsetof(VehicleDef, turretRotateRate) == 912 && offsetof(VehicleDef, dualFireMode) == 916);
static_assert(offsetof(VehicleDef, interceptEnabled) == 936 && offsetof(VehicleDef, interceptDelay) == 952);
static_assert(offsetof(VehicleDef, scriptStrings956) == 956 && offsetof(VehicleDef, effect976) == 976);
static_assert(offsetof(VehicleDef, materials992) == 992 && offsetof(VehicleDef, sounds1032) == 1032);
static_assert(offsetof(VehicleDef, scriptString1068) == 1068 && offsetof(VehicleDef, sounds1072) == 1072);
static_assert(offsetof(VehicleDef, scriptString1108) == 1108 && offsetof(VehicleDef, sounds1112) == 1112);
static_assert(offsetof(VehicleDef, sounds1144) == 1144 && offsetof(VehicleDef, eventSounds) == 1184);
static_assert(offsetof(VehicleDef, string1264) == 1264 && offsetof(VehicleDef, sounds1272) == 1272);
static_assert(offsetof(VehicleDef, string1536) == 1536);
