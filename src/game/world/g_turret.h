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
// Slot index of a record, -1 for one outside the slots.
int32_t G_TurretSlotIndex(const TurretInfo* turret);
// Releases the record's entity handles through its archive field list.
void G_ReleaseTurretHandles(TurretInfo* turret);

// The turret's networked gun state. The gun angles are the first three floats of the type
// words (the spin and heat records follow, see bg_weapon_heat.h); the other words are whole
// entity-state word numbers.
constexpr int32_t TURRET_GUN_PITCH = 0, TURRET_GUN_YAW = 1, TURRET_PITCH_OFFSET = 2;
constexpr int32_t ES_WORD_TURRET_OWNER_FLAG = 28;
constexpr int32_t ES_WORD_TURRET_LOOP_SOUND = 30;
constexpr int32_t ES_WORD_TURRET_HINT_STRING = 31;
// The owner number shares the word that names a vehicle's or agent's owning player.
constexpr int32_t ES_WORD_TURRET_OWNER = 36;
// Entity state flag: the gun fired this frame.
constexpr uint32_t TURRET_ES_FIRING = 0x800000;
constexpr int32_t TURRET_THINK_MS = 50;
// Line-of-sight contents of the aiming traces.
constexpr int32_t TURRET_SIGHT_MASK = 0x801803;

float G_TurretGunAngle(const gentity* turret, int32_t which);
void G_TurretSetGunAngle(gentity* turret, int32_t which, float value);
int32_t G_TurretOwnerNumber(const gentity* turret);
// wrap180(x) = (x/360 - floor(x/360 + 0.5)) x 360.
float G_TurretWrap180(float angle);

void G_SpawnTurret(gentity* ent, const char* weaponName, bool scriptSpawned);
void G_SpawnMiscTurret(gentity* ent);
void G_FreeTurret(gentity* ent);

bool G_TurretCanBeUsedBy(gentity* turret, gentity* player);
bool G_TurretUserInArc(gentity* turret, gentity* player);
void G_TurretUse(gentity* turret, gentity* player, gentity* activator);
// Also takes the player entity: then the turret that player uses is released.
void G_TurretReleaseOwner(gentity* ent);
void G_TurretScriptMount(gentity* turret, gentity* player);
void G_TurretScriptDismount(gentity* turret, gentity* player);
void G_UpdateUsedTurret(gentity* turret);
void G_TurretUserThink(gentity* turret, gentity* user);
// Places a mounted user's body behind the gun from its turret animation.
void G_PlaceTurretUser(gentity* user, gentity* turret);

void G_TurretTryFire(gentity* turret, gentity* user);
void G_TurretScriptFire(gentity* turret);
void G_TurretFire(gentity* turret, gentity* user);
struct WeaponFireParams;
void G_TurretShotParams(gentity* turret, gentity* shooter, WeaponFireParams* out);
bool G_TurretCanFire(gentity* turret);

void G_TurretUpdateSpin(gentity* turret, gentity* user);
void G_TurretUpdateHeat(gentity* turret);
void G_TurretUpdateSoundState(gentity* turret);
void G_TurretComputeDropPitch(gentity* turret);

// Handler rows 14 and 15.
void G_TurretFirstThink(gentity* turret);
void G_TurretController(gentity* turret, uint32_t* boneMask);

// Accessors of the turret builtins.
float G_TurretGetSpinFraction(const gentity* turret);
bool G_TurretIsEngaged(const gentity* turret);
void G_TurretSetOwnerFlag(gentity* turret, gentity* owner);
void G_TurretSetSpinDownTime(gentity* turret, int32_t ms);
void G_TurretSetDropPitch(gentity* turret, float pitch);
void G_TurretSetKeepSpinning(gentity* turret, bool on);
void G_TurretSetScriptOnly(gentity* turret, bool on, const char* name);
void G_TurretSetMode(gentity* turret, uint32_t bits);
void G_TurretSetOwner(gentity* turret, gentity* owner);

// Aiming and automatic targeting of a turret nobody uses.
void G_TurretThink(gentity* turret);
bool G_TurretAutoThink(gentity* turret);
bool G_TurretManualThink(gentity* turret);
gentity* G_TurretSelectTarget(gentity* turret, float* offset);
gentity* G_TurretNextSentient(gentity* turret);
bool G_TurretCanEngage(gentity* turret, gentity* target, const float* offset, float* distanceSq);
bool G_TurretAimAtTarget(gentity* turret, gentity* target, const float* offset, bool readiness, int32_t missTime,
                         float* angles);
bool G_TurretAimAtPoint(gentity* turret, gentity* target, const float* offset, bool readiness);
bool G_TurretAimAtLeadPoint(gentity* turret, const float* point, bool readiness, float* angles);
bool G_TurretPointInArcs(gentity* turret, const float* point, float* tagOrigin, float* angles);
bool G_TurretTargetAngles(gentity* turret, gentity* target, const float* offset, float* aimPoint, float* tagOrigin,
                          float* angles);
float G_TurretAimPointAngles(gentity* target, const float* offset, const float frame[4][3], bool atEye, float* point,
                             float* angles);
bool G_TurretTurnToward(gentity* turret, const float* goal, bool converge);
void G_TurretTurnRates(gentity* turret, const float* goal, float* rates);
void G_TurretUpdateState(gentity* turret, bool readiness, const float* angles);
void G_TurretSetCurrentTarget(gentity* turret, gentity* target, const float* offset);
void G_TurretClearTarget(gentity* turret);
void G_TurretAccuracyOffset(gentity* turret, gentity* target, float* offset);
bool G_TurretTargetEyeVisible(gentity* turret, gentity* target, const float* offset);
void G_TurretSweep(gentity* turret);
void G_TurretSnapToScriptTarget(gentity* turret);
