#pragma once
// Turret records: one slot per mounted or sentry gun, pointed to by its entity's turretInfo.
#include <cstddef>
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"

struct gentity;
struct SaveField;

constexpr int32_t TURRET_SLOT_COUNT = 32;

// turretFlags
constexpr uint32_t TURRET_JUST_MOUNTED = 0x1;
constexpr uint32_t TURRET_FIRE_BLOCKED = 0x2;
constexpr uint32_t TURRET_AUTOMATIC = 0x4;
constexpr uint32_t TURRET_SENTRY = 0x8;
constexpr uint32_t TURRET_READINESS = 0x10;
constexpr uint32_t TURRET_AIM_VALID = 0x20;
constexpr uint32_t TURRET_MISS_CHOSEN = 0x40;
constexpr uint32_t TURRET_SWEEPING = 0x80;
constexpr uint32_t TURRET_SWEEP_TO_MIN = 0x100;
constexpr uint32_t TURRET_SCRIPT_ONLY = 0x200;
constexpr uint32_t TURRET_NO_SWEEP = 0x400;
constexpr uint32_t TURRET_NO_AUTO_TARGETS = 0x800;
constexpr uint32_t TURRET_KEEP_SPINNING = 0x100000;
constexpr uint32_t TURRET_NEVER_SPIN = 0x200000;
constexpr uint32_t TURRET_HOLD_AFTER_MODE = 0x400000;
constexpr uint32_t TURRET_BUDDY = 0x8000000;

struct TurretInfo {
  uint8_t inUse;
  uint8_t pad1[3];
  uint32_t turretFlags;
  int32_t fireDelay;
  float minPitch;
  float minYaw;
  float maxPitch;
  float maxYaw;
  float restPitch;
  int32_t requiredStance;
  int32_t savedUserStance;
  int32_t firingSoundTime;
  float savedUserOrigin[3];
  float spread;
  int32_t targetState;
  EntHandle currentTarget;
  float currentTargetOffset[3];
  EntHandle scriptTarget;
  float scriptTargetOffset[3];
  int32_t targetTime;
  int32_t stateTime;
  int32_t modeTime;
  float maxRangeSq;
  int32_t sentientCursor;
  int32_t turretTeam;
  int32_t pitchConvergenceTime;
  int32_t yawConvergenceTime;
  float accuracy;
  float aimPoint[3];
  float missDirection[3];
  float sweepSpeed;
  float sweepBrakeDistance;
  int32_t sweepStartTime;
  uint8_t triggerHeld;
  uint8_t pad165[3];
  float heat;
  int32_t overheatEndTime;
  float spin;
  int32_t spinDownTime;
  int32_t lastSpinTime;
  uint16_t firingLoopSound;
  uint16_t sweepLoopSound;
  uint16_t fireEndSound;
  uint8_t pad198[2];
};
static_assert(sizeof(TurretInfo) == 200, "turret slot size");
static_assert(offsetof(TurretInfo, currentTarget) == 64 && offsetof(TurretInfo, heat) == 172, "turret layout");

extern TurretInfo g_turrets[TURRET_SLOT_COUNT];

// The turret record's archive field list (its two entity handles).
extern const SaveField g_turretSaveFields[];

void G_InitTurretSlots();
bool G_TurretSlotAvailable();
// Makes the entity a turret of the named weapon in a free slot; flag as the scripts pass it.
void G_SpawnTurret(gentity* ent, const char* weaponName, int32_t flag);
// Slot index of a record, -1 for one outside the slots.
int32_t G_TurretSlotIndex(const TurretInfo* turret);
