// The melee target lock of bots.
#include "anim/melee_lock.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/bg_melee.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"

namespace {

// Each command drives a lock through idle, acquired and charging. A fresh melee press picks a
// target from the lock's candidate list, the weapon entering a melee state starts the charging
// phase, and while the charge is in progress the lock's angles turn towards the target. Losing the
// weapon state or the target clears the lock back to idle. Entity numbers above 2046 count as no
// target throughout.
constexpr uint32_t kMeleeButton = BUTTON_MELEE;
constexpr int32_t kWeaponMeleeCharge = 13;
constexpr int32_t kWeaponMeleeStrike = 14;
constexpr uint32_t kNoChargeDistance = MOVEF_PRONE | MOVEF_CROUCH | MOVEF_JUMPED;
constexpr float kExtendedMeleeRange = 192.0f;
constexpr float kThirdPersonPitch = 15.0f;

bool Charging(int32_t weaponState) { return weaponState == kWeaponMeleeCharge || weaponState == kWeaponMeleeStrike; }
bool Alternate(const MeleeLockPlayerInfo* info) { return (info->weaponFlags & 0x4000) != 0; }

// Returns a pointer into the lock's own array, or null when the entity is not listed.
const MeleeLockCandidate* CandidateOf(const MeleeTargetLock* lock, int32_t entity) {
  for (int32_t i = 0; i < lock->candidateCount; ++i) {
    if (lock->candidates[i].entityNumber == entity) return &lock->candidates[i];
  }
  return nullptr;
}

}  // namespace

void MeleeLock_Clear(MeleeTargetLock* lock) {
  lock->state = MELEE_LOCK_IDLE;
  lock->target = MELEE_LOCK_NO_TARGET;
  lock->currentPitch = lock->desiredPitch = 0.0f;
  lock->currentYaw = lock->desiredYaw = 0.0f;
}

// The first candidate that passes wins, not the nearest, so the order of the array matters.
// Distances are compared squared, which saves a root.
const MeleeLockCandidate* MeleeLock_FindCandidate(const MeleeTargetLock* lock, float range, float a, float b) {
  for (int32_t i = 0; i < lock->candidateCount; ++i) {
    const MeleeLockCandidate& c = lock->candidates[i];
    if (c.distanceSq > range * range) continue;
    if (a >= c.window[0] && -a <= c.window[2] && b >= c.window[1] && -b <= c.window[3]) return &c;
  }
  return nullptr;
}

// A press with no suitable candidate clears the lock and leaves the output untouched.
void MeleeLock_Acquire(const MeleeLockCommandInput*, MeleeLockCommandOutput* output, const PlayerState* ps,
                       MeleeTargetLock* lock, const MeleeLockPlayerInfo* info) {
  const float range = info->extendedMelee ? kExtendedMeleeRange
                                          : BG_GetWeaponMeleeChargeRange(ps, info->activeWeapon, Alternate(info));
  const MeleeLockCandidate* c = MeleeLock_FindCandidate(lock, range, lock->windowOffsetA, lock->windowOffsetB);
  if (!c) {
    MeleeLock_Clear(lock);
    return;
  }
  lock->state = MELEE_LOCK_ACQUIRED;
  lock->target = c->entityNumber;
  // The turn starts from the present view, so the tracked angles move on from there without a
  // jump.
  lock->currentPitch = lock->viewAngles[0];
  lock->currentYaw = lock->viewAngles[1];
  lock->desiredPitch = lock->desiredYaw = 0.0f;
  if (!(info->movementFlags & kNoChargeDistance) && c->distanceSq > 0.0f) {
    // The charge stops short of the target's body.
    const float d = std::sqrt(c->distanceSq) - 30.0f;
    // The distance has to fit a byte. A target 130 units away gives 100, one 300 away gives 270
    // and is capped at 255. Within 30 units, or with one of the excluded movement flags, the field
    // keeps its value while the target is still reported.
    if (d > 0.0f) output->meleeChargeDistance = d > 255.0f ? 255 : static_cast<uint8_t>(d);
  }
  output->meleeChargeTarget = static_cast<uint16_t>(lock->target);
}

// The aim point comes from the neck of the player info's charge target if available, then from the
// locked candidate's aim point, then from the locked entity's neck. If none can be had, the angles
// stay as they are.
void MeleeLock_Track(const PlayerState*, int32_t side, const MeleeLockCommandInput* input, MeleeTargetLock* lock,
                     const MeleeLockPlayerInfo* info) {
  float aim[3];
  const bool playerTarget = info->meleeChargeTarget <= 2046 && BG_GetCharacterNeckPosition(side, info->meleeChargeTarget, aim);
  if (!playerTarget) {
    if (lock->target > 2046) return;
    if (const MeleeLockCandidate* c = CandidateOf(lock, lock->target)) {
      for (int k = 0; k < 3; ++k) aim[k] = c->aimPoint[k];
    } else if (!BG_GetCharacterNeckPosition(side, lock->target, aim)) {
      return;
    }
  }
  const float dir[3] = {aim[0] - lock->eyePosition[0], aim[1] - lock->eyePosition[1], aim[2] - lock->eyePosition[2]};
  float angles[3];
  Math_VecToAngles(dir, angles);
  lock->desiredPitch = info->thirdPerson ? angles[0] - kThirdPersonPitch : angles[0];
  lock->desiredYaw = angles[1];
  const float rate = BG_GetWeaponMeleeTurnRate(info->activeWeapon, Alternate(info));
  // The rate is scaled by the command's frame time, and desired angles are refreshed on every
  // call, so a moving target is followed.
  lock->currentPitch = Math_AngleDecayToward(lock->desiredPitch, lock->currentPitch, rate, input->frameTime);
  lock->currentYaw = Math_AngleDecayToward(lock->desiredYaw, lock->currentYaw, rate, input->frameTime);
}

void MeleeLock_UpdateForCommand(int32_t side, const MeleeLockCommandInput* input, MeleeLockCommandOutput* output,
                                const PlayerState* ps, MeleeTargetLock* lock, const MeleeLockPlayerInfo* info) {
  if ((info->activeWeapon & 0xFF) == 0 || info->weaponState == 27 || info->weaponState == 28) {
    MeleeLock_Clear(lock);
    return;
  }
  // Only the press itself counts, not a held button, so previousButtons must hold the buttons of
  // the command before; this function does not update it. Leaning or a charge already under way
  // blocks a new lock.
  if (ps->leanAmount == 0.0f && !(lock->previousButtons & kMeleeButton) && (input->buttons & kMeleeButton) &&
      lock->state != MELEE_LOCK_CHARGING && !(info->movementFlags & MOVEF_MELEE_CHARGE)) {
    MeleeLock_Acquire(input, output, ps, lock, info);
  }
  // Runs after the acquisition, so a lock can be taken and start charging within one command.
  if (lock->state == MELEE_LOCK_ACQUIRED && Charging(info->weaponState)) lock->state = MELEE_LOCK_CHARGING;
  if (lock->state != MELEE_LOCK_CHARGING) return;
  if (!Charging(info->weaponState)) {
    MeleeLock_Clear(lock);
    return;
  }
  const bool inProgress = BG_IsMeleeChargeInProgress(ps, side);
  // During the strike, a missing target or a finished charge ends the lock; in the charge state
  // before it, both are tolerated.
  if (info->weaponState == kWeaponMeleeStrike && (info->meleeChargeTarget > 2046 || !inProgress)) {
    MeleeLock_Clear(lock);
    return;
  }
  // Without a charge target in the player info, the lock survives only while its own target is
  // still among the candidates.
  if (info->meleeChargeTarget > 2046 && (lock->target > 2046 || !CandidateOf(lock, lock->target))) {
    MeleeLock_Clear(lock);
    return;
  }
  // Until the charge is in progress, the lock is held but its angles do not turn.
  if (inProgress) MeleeLock_Track(ps, side, input, lock, info);
}
