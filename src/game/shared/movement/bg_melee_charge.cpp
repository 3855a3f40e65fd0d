// The lunge of a melee attack: the player is driven toward the target's predicted position,
// with the charge's own friction in place of the ground rules.
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "game/shared/bg_melee.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/bg_spawn_mod.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/world/g_antilag.h"

namespace {

// Slowing at this rate ties launch speed to distance: covering d units takes sqrt(2 * d * 1200),
// so a chargeDistance of 150 starts at 600 units per second and stops after 500 ms.
constexpr float kChargeDecel = 1200.0f;
// Horizontal gap kept to the target: steering aims this far short of it, and BG_ChargeFriction
// halts a step that would end inside it.
constexpr float kStopDistance = 30.0f;
constexpr float kChargeSpeedCap = 600.0f;
constexpr float kVerticalCap = 50.0f;

// Tested when a charge begins and again on every update, so starting a mantle, ladder or slide
// midway ends the charge.
bool ChargeMayRun(const PlayerState* ps) {
  return ps->moveType == MOVE_NORMAL && !(ps->entityFlags & PS_EFLAG_TURRET_MODES) &&
         !(ps->moveFlags & (MOVEF_MANTLE | MOVEF_LADDER | MOVEF_SLIDE)) && !(ps->weaponModeBits & 0x2) &&
         BG_IsNotLastStand(ps);
}

// Reads the goal height, so a stance counts as low as soon as it is the goal, before the view has
// settled there.
bool LowStance(const PlayerState* ps) {
  const int32_t h = ps->eyeHeightGoal;
  return h == VIEW_HEIGHT_LAST_STAND || h == VIEW_HEIGHT_CROUCH || h == VIEW_HEIGHT_SLIDE || h == VIEW_HEIGHT_PRONE;
}

// An all-zero origin and velocity is the mark BG_FetchMeleeChargeTarget leaves after a failed
// read. A target at rest still counts, since its origin is nonzero.
bool Fetched(const PlayerMoveContext* pm) {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  return !(Math_Vec3Equal(pm->chargeTargetOrigin, zero) && Math_Vec3Equal(pm->chargeTargetVelocity, zero));
}

int32_t GroundEntityOf(const PlayerMoveContext* pm, int32_t entity) {
  auto record = g_entitySideCallbacks[pm->side].entityRecord;
  const void* e = record ? record(BG_SideLocalClient(pm), entity) : nullptr;
  return e ? reinterpret_cast<const int32_t*>(e)[ES_WORD_GROUND] & 0xFFFF : ENTITYNUM_NONE;
}

// Launch for a charge without a target, so the yaw comes from the view. Speed is set once here and
// vertical velocity is kept. The timer lasts at least as long as the weapon's delay timer.
void BG_StartMeleeCharge(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  const float yaw = BG_ChargeYaw(pm);
  const float speed = std::sqrt(static_cast<float>(ps->chargeDistance) * 2.0f * kChargeDecel);
  float forward[3], right[3];
  Math_YawToVectors(yaw, forward, right);
  ps->velocity[0] = forward[0] * speed;
  ps->velocity[1] = forward[1] * speed;
  int32_t time = static_cast<int32_t>(speed / kChargeDecel * 1000.0f);
  if (time < ps->weaponHands[0].delayTimer) time = ps->weaponHands[0].delayTimer;
  ps->chargeTime = time;
}

// Recomputes horizontal velocity from scratch on each call so that the player arrives as the timer
// runs out. With a still target 130 units away and 0.2 s left, the 100 units to the stop point
// give 500 units per second; with 0.1 s left, the 1000 needed is scaled down to 600.
void BG_SteerMeleeCharge(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  float target[3], velocity[3];
  if (!BG_GetChargeTarget(pm, target, velocity)) return;
  float t = static_cast<float>(ps->weaponHands[0].delayTimer) * 0.001f;
  if (ps->weaponHands[0].delayTimer == 0) t = static_cast<float>(ps->chargeTime) * 0.001f;
  // Guards the divisions by t below; the velocity is left as it was.
  if (t <= 0.0f) return;
  ps->velocity[0] = 0.0f;
  ps->velocity[1] = 0.0f;
  float away[3] = {ps->position[0] - target[0], ps->position[1] - target[1], 0.0f};
  const float d = Math_Vec2Normalize(away);
  // Within the stop distance the zeroed horizontal velocity stands, so the player is not pushed
  // back out.
  if (d > kStopDistance) {
    float aim[3];
    for (int32_t i = 0; i < 2; ++i) aim[i] = target[i] + away[i] * kStopDistance + velocity[i] * t;
    float vx = (aim[0] - ps->position[0]) / t, vy = (aim[1] - ps->position[1]) / t;
    const float lenSq = vx * vx + vy * vy;
    if (lenSq > kChargeSpeedCap * kChargeSpeedCap) {
      const float scale = Math_FastInvSqrt(lenSq) * kChargeSpeedCap;
      vx *= scale;
      vy *= scale;
    }
    ps->velocity[0] = vx;
    ps->velocity[1] = vy;
  }
  if (ps->velocity[2] > kVerticalCap) ps->velocity[2] = kVerticalCap;
}

}  // namespace

bool BG_CanMeleeCharge(const PlayerMoveContext* pm, const PlayerMoveLocals* pml, const UserCmd* melee) {
  const PlayerState* ps = pm->player;
  if (!ChargeMayRun(ps)) return false;
  if (!pml->onGround && !pml->nearGround) return false;
  if (melee->meleeTarget < ENTITYNUM_NONE) {
    const int32_t theirs = GroundEntityOf(pm, melee->meleeTarget);
    // Both must stand on the same entity, or neither on a mover: two players on one lift pass, one
    // on the lift and one beside it do not.
    return theirs == ps->moverEnt || (!BG_IsMover(theirs) && !BG_IsMover(ps->moverEnt));
  }
  return melee->meleeParam != 0;
}

void BG_BeginMeleeCharge(PlayerMoveContext* pm, const PlayerMoveLocals* pml, const UserCmd* melee) {
  PlayerState* ps = pm->player;
  if (BG_CanMeleeCharge(pm, pml, melee)) {
    ps->moveFlags |= MOVEF_MELEE_CHARGE;
    // Zero means not launched yet; BG_UpdateMeleeCharge fills in the time on its first step.
    ps->chargeTime = 0;
    ps->chargeTarget = melee->meleeTarget;
    ps->chargeDistance = melee->meleeParam;
    return;
  }
  // A refused command also drops a charge already running. With the flag gone, the next
  // BG_UpdateMeleeCharge resets chargeTime.
  ps->moveFlags &= ~MOVEF_MELEE_CHARGE;
  ps->chargeDistance = 0;
  ps->chargeTarget = ENTITYNUM_NONE;
}

void BG_FetchMeleeChargeTarget(PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  if (ps->chargeTarget >= ENTITYNUM_NONE) return;
  const EntitySideCallbacks& row = g_entitySideCallbacks[pm->side];
  const int32_t local = BG_SideLocalClient(pm);
  // The server reads the target where the charging client saw it, as that client predicts;
  // an agent has no view of its own to go back to.
  AntilagState antilag{};
  const bool rewound = pm->side == PMOVE_SIDE_SERVER && ps->entityNumber >= 0 && ps->entityNumber < ENT_FIRST_AGENT;
  if (rewound) G_AntilagRewindForEntity(ps->entityNumber, &antilag);
  const bool origin = row.entityOrigin && row.entityOrigin(local, ps->chargeTarget, pm->chargeTargetOrigin);
  const bool velocity = origin && row.entityVelocity && row.entityVelocity(local, ps->chargeTarget, pm->chargeTargetVelocity);
  // Must come after both reads and before the early return, or the rewind would outlast this
  // function.
  if (rewound) G_AntilagRestore(&antilag);
  if (!origin || !velocity) {
    Math_Vec3Set(pm->chargeTargetOrigin, 0.0f, 0.0f, 0.0f);
    Math_Vec3Set(pm->chargeTargetVelocity, 0.0f, 0.0f, 0.0f);
    return;
  }
  // On a mover the target is taken as still, so steering aims at its present position without
  // leading it.
  if (BG_IsMover(ps->moverEnt)) Math_Vec3Set(pm->chargeTargetVelocity, 0.0f, 0.0f, 0.0f);
}

// Either output may be null, and neither is written when the result is false.
bool BG_GetChargeTarget(const PlayerMoveContext* pm, float* origin, float* velocity) {
  if (pm->player->chargeTarget >= ENTITYNUM_NONE || !Fetched(pm)) return false;
  if (origin) Math_Vec3Copy(pm->chargeTargetOrigin, origin);
  if (velocity) Math_Vec3Copy(pm->chargeTargetVelocity, velocity);
  return true;
}

void BG_ClearMeleeCharge(PlayerState* ps) {
  ps->moveFlags &= ~MOVEF_MELEE_CHARGE;
  ps->chargeTarget = ENTITYNUM_NONE;
  ps->chargeDistance = 0;
  ps->chargeTime = 0;
}

float BG_ChargeYaw(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  float target[3];
  if (!BG_GetChargeTarget(pm, target, nullptr)) return ps->viewAngles[1];
  float d[3] = {target[0] - ps->position[0], target[1] - ps->position[1], 0.0f};
  return Math_AngleWrap360(Math_VecToYaw(d));
}

// Runs one movement step of the charge. Without a target the launch happens once and friction does
// the rest; with one, the velocity is steered anew each step until the hit. A low stance gets no
// drive, but its timer still runs down.
void BG_UpdateMeleeCharge(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  if (!ChargeMayRun(ps) || !(ps->moveFlags & MOVEF_MELEE_CHARGE)) {
    BG_ClearMeleeCharge(ps);
    return;
  }
  const bool hasTarget = ps->chargeTarget < ENTITYNUM_NONE;
  if (!LowStance(ps)) {
    if (ps->chargeTime == 0) {
      // chargeTime has to be set before steering, which falls back on it when the delay timer is
      // zero.
      if (!hasTarget) BG_StartMeleeCharge(pm, pml);
      else ps->chargeTime = ps->weaponHands[0].stateTimer;
    }
    if (hasTarget) {
      if (!BG_MeleeChargeBeforeHit(ps, pm->side)) {
        Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
        BG_ClearMeleeCharge(ps);
        return;
      }
      BG_SteerMeleeCharge(pm, pml);
    }
  } else if (ps->chargeTime == 0) {
    ps->chargeTime = ps->weaponHands[0].stateTimer;
    ps->velocity[0] = 0.0f;
    ps->velocity[1] = 0.0f;
  }
  ps->chargeTime -= pml->stepMsec;
  if (ps->chargeTime <= 0) {
    // Friction comes before the clear, while the charge flag and target are still set.
    BG_ApplyFriction(pm, pml);
    BG_ClearMeleeCharge(ps);
  }
}

// With a target there is no gradual slowing: the player keeps full speed until the next step would
// end within the stop distance, then halts.
void BG_ChargeFriction(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  float target[3];
  if (BG_GetChargeTarget(pm, target, nullptr)) {
    const float nx = ps->position[0] + ps->velocity[0] * pml->stepSeconds - target[0];
    const float ny = ps->position[1] + ps->velocity[1] * pml->stepSeconds - target[1];
    if (nx * nx + ny * ny <= kStopDistance * kStopDistance) {
      ps->velocity[0] = 0.0f;
      ps->velocity[1] = 0.0f;
    }
    return;
  }
  const float speed = std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
  // Snapping slow speeds to zero also keeps the divisions by speed below away from zero.
  if (speed < 1.0f) {
    ps->velocity[0] = 0.0f;
    ps->velocity[1] = 0.0f;
    return;
  }
  float next = speed - kChargeDecel * pml->stepSeconds;
  // Without this clamp a negative ratio would reverse the motion. At 600 units per second a 0.05 s
  // step leaves 540, scaling both axes by 0.9; at 40 it would give -20, so the player stops.
  if (next < 0.0f) next = 0.0f;
  ps->velocity[0] *= next / speed;
  ps->velocity[1] *= next / speed;
}
