#pragma once
// The melee target lock of bots: on a fresh melee press the nearest listed enemy within the
// weapon's charge range is locked, the user command is told whom to charge and how far away,
// and during the charge and strike the lock turns its pitch and yaw toward the target.
#include <cstddef>
#include <cstdint>

struct PlayerState;

constexpr int32_t MELEE_LOCK_MAX_CANDIDATES = 64;
constexpr int32_t MELEE_LOCK_NO_TARGET = 2047;

enum MeleeLockState : int32_t { MELEE_LOCK_IDLE = 0, MELEE_LOCK_ACQUIRED = 1, MELEE_LOCK_CHARGING = 2 };

struct MeleeLockCandidate {
  int32_t entityNumber;
  float window[4];  // W1..W4
  float aimPoint[3];
  float distanceSq;
};
static_assert(sizeof(MeleeLockCandidate) == 36, "melee lock candidate");

struct MeleeTargetLock {
  float eyePosition[3];
  float viewAngles[3];
  uint32_t previousButtons;
  float windowOffsetA;
  float windowOffsetB;
  int32_t state;  // MeleeLockState
  int32_t target;
  float currentPitch;
  float desiredPitch;
  float currentYaw;
  float desiredYaw;
  MeleeLockCandidate candidates[MELEE_LOCK_MAX_CANDIDATES];
  int32_t candidateCount;
};

struct MeleeLockPlayerInfo {
  int32_t activeWeapon;
  int32_t weaponState;
  uint32_t weaponFlags;
  int32_t meleeChargeTarget;
  uint32_t movementFlags;
  uint8_t thirdPerson;
  uint8_t extendedMelee;
};

struct MeleeLockCommandInput {
  float frameTime;  // seconds
  uint32_t buttons;
};

struct MeleeLockCommandOutput {
  uint16_t meleeChargeTarget;
  uint8_t meleeChargeDistance;
};

void MeleeLock_Clear(MeleeTargetLock* lock);
void MeleeLock_UpdateForCommand(int32_t side, const MeleeLockCommandInput* input, MeleeLockCommandOutput* output,
                                const PlayerState* ps, MeleeTargetLock* lock, const MeleeLockPlayerInfo* info);
void MeleeLock_Acquire(const MeleeLockCommandInput* input, MeleeLockCommandOutput* output, const PlayerState* ps,
                       MeleeTargetLock* lock, const MeleeLockPlayerInfo* info);
void MeleeLock_Track(const PlayerState* ps, int32_t side, const MeleeLockCommandInput* input, MeleeTargetLock* lock,
                     const MeleeLockPlayerInfo* info);
const MeleeLockCandidate* MeleeLock_FindCandidate(const MeleeTargetLock* lock, float range, float offsetA,
                                                  float offsetB);
