// Ladders: grabbing a ladder surface, climbing it, and the climb animation with its steps.
#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"

namespace {

// Keeps the player attached to ladder surfaces, moves them along the ladder and drives the climb
// animation. BG_TryGrabLadder decides whether MOVEF_LADDER holds and stores the ladder's outward
// normal in ps->ladderFacing, which BG_MoveOnLadder and the next grab test rely on. Letting go
// sets MOVEF_OFF_LADDER, which blocks a new grab until the player is seen on the ground. Jumping
// off is left to BG_TryJump.
constexpr int32_t kGrabDelayMsec = 300;
constexpr float kClimbAccel = 9.0f;

void LeaveLadder(PlayerState* ps) {
  if (ps->moveFlags & MOVEF_LADDER) ps->moveFlags = (ps->moveFlags & ~MOVEF_LADDER) | MOVEF_OFF_LADDER;
}

// The box that probes for ladders: narrower than the body and lifted off the floor.
Bounds ProbeBox(const Bounds& box) {
  // Spans from 8 above the feet to the top of the box: a body from 0 to 70 gives centre 39 and
  // half size 31, so 8 to 70. If the top is below 8, the probe collapses to a flat slice at 8
  // instead of getting a negative size.
  Bounds probe = box;
  float centre = (box.midPoint[2] + box.halfSize[2] + 8.0f) * 0.5f;
  float half = centre - 8.0f;
  if (half < 0.0f) {
    centre -= half;
    half = 0.0f;
  }
  probe.midPoint[2] = centre;
  probe.halfSize[2] = half;
  probe.halfSize[0] = box.halfSize[0] - 6.0f;
  probe.halfSize[1] = box.halfSize[1] - 6.0f;
  return probe;
}

}  // namespace

void BG_TryGrabLadder(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const bool onLadder = (ps->moveFlags & MOVEF_LADDER) != 0;
  if (pml->onGround) ps->moveFlags &= ~MOVEF_OFF_LADDER;
  if (ps->moveTimer != 0 && !onLadder && (ps->moveFlags & (MOVEF_HARD_LANDING | MOVEF_KNOCKBACK))) return;
  const float dist = pml->onGround ? 8.0f : 30.0f;
  float dir[3];
  bool held = false;
  // While climbing, the probe goes into the stored ladder face and not along the view, so looking
  // around does not let go.
  if (onLadder && !pml->onGround) {
    Math_Vec3Scale(ps->ladderFacing, -1.0f, dir);
    held = true;
  } else {
    Math_Vec3Set(dir, pml->viewForward[0], pml->viewForward[1], 0.0f);
    Math_Vec3Normalize(dir);
  }
  if (BG_IsDeadMoveType(ps->moveType)) {
    ps->groundEntity = ENTITYNUM_NONE;
    pml->onGround = 0;
    pml->hitGroundPlane = 0;
    LeaveLadder(ps);
    return;
  }
  if (ps->moveFlags & MOVEF_OFF_LADDER) {
    LeaveLadder(ps);
    return;
  }
  const int32_t stance = BG_StanceIndex(ps);
  // The delay keeps a jump off the ladder from grabbing it again at once.
  if (stance == STANCE_PRONE || stance == STANCE_LAST_STAND || pm->command.time - ps->jumpStartTime < kGrabDelayMsec) {
    LeaveLadder(ps);
    return;
  }
  const Bounds probe = ProbeBox(pm->box);
  float end[3];
  Math_Vec3MA(ps->position, dist, dir, end);
  TraceResult trace;
  BG_MoveTrace(pm, &trace, ps->position, end, &probe, ps->entityNumber, pm->contentMask);
  bool accept = false;
  // From the ground a ladder is taken only while pressing forward, so walking past or backing into
  // one does nothing.
  if (trace.fraction < 1.0f && (trace.surfaceFlags & SURF_LADDER) && (!pml->onGround || pm->command.moveForward > 0)) {
    // A fixed ladder keeps its stored facing. A new or moving one takes the facing from the hit
    // and must be found again by a second trace straight into it.
    if (onLadder && !BG_IsMover(ps->moverEnt)) {
      accept = true;
    } else {
      Math_Vec3Copy(trace.normal, ps->ladderFacing);
      Math_Vec3MA(ps->position, -dist, ps->ladderFacing, end);
      TraceResult back;
      BG_MoveTrace(pm, &back, ps->position, end, &probe, ps->entityNumber, pm->contentMask);
      accept = back.fraction < 1.0f && (back.surfaceFlags & SURF_LADDER);
      if (accept) trace = back;
    }
  }
  if (accept) {
    // Lets the jump code read the ladder's material from the ground hit.
    pml->groundHit.surfaceFlags = trace.surfaceFlags;
    ps->moveFlags |= MOVEF_LADDER;
    return;
  }
  LeaveLadder(ps);
  if (held) BG_AnimScriptEventChoice(ps, ANIM_ET_JUMP, false, false, &pml->stepSeed);
}

void BG_MoveOnLadder(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  if (BG_TryJump(pm, pml)) {
    BG_MoveInAir(pm, pml);
    return;
  }
  float forward[3] = {pml->viewForward[0], pml->viewForward[1], 0.0f};
  Math_Vec3Normalize(forward);
  float right[3] = {-ps->ladderFacing[1], ps->ladderFacing[0], 0.0f};
  Math_Vec3Normalize(right);
  float climb[3] = {0.0f, 0.0f, 1.0f};
  const float scale = BG_StickScale(ps, cmd);
  const float vertical = cmd->moveForward ? scale * 0.5f * static_cast<float>(cmd->moveForward) : 0.0f;
  const float lateral = scale * 0.2f * static_cast<float>(cmd->moveRight);
  if (BG_IsMover(ps->moverEnt)) {
    auto slot = g_entitySideCallbacks[pm->side].entityTransform;
    EntityTransform t{};
    // On a rotated mover, up the ladder means the mover's own up axis, and the sideways axis is
    // rebuilt to match.
    if (slot && slot(BG_SideLocalClient(pm), ps->moverEnt, &t) &&
        (t.angles[0] != 0.0f || t.angles[1] != 0.0f || t.angles[2] != 0.0f)) {
      Axis3 axis;
      Math_AnglesToAxis(t.angles, axis);
      Math_Vec3Copy(axis[2], climb);
      Math_Vec3Cross(ps->ladderFacing, climb, right);
      Math_Vec3Normalize(right);
    }
  }
  float wish[3];
  Math_Vec3Scale(right, lateral, wish);
  Math_Vec3MA(wish, vertical, climb, wish);
  float wishSpeed = Math_Vec3Normalize(wish);
  BG_AccelerateToward(ps, pml, wish, wishSpeed, kClimbAccel);

  if (cmd->moveForward == 0) {
    const float drop = static_cast<float>(ps->gravityAccel) * pml->stepSeconds;
    // Without forward input the vertical speed runs towards zero from either side and stops there.
    // With gravity 800 and a step of 0.05 s the drop is 40: 100 becomes 60, and 30 becomes 0.
    if (ps->velocity[2] > 0.0f) ps->velocity[2] = ps->velocity[2] > drop ? ps->velocity[2] - drop : 0.0f;
    else ps->velocity[2] = ps->velocity[2] < -drop ? ps->velocity[2] + drop : 0.0f;
  }
  if (cmd->moveRight == 0) {
    const float t = ps->velocity[0] * right[0] + ps->velocity[1] * right[1];
    ps->velocity[0] -= t * right[0];
    ps->velocity[1] -= t * right[1];
    // Sideways braking, at least 1 per step. At 0.05 s a speed of 50 loses 40 and keeps 10. A
    // speed of 0.5 would lose only 0.4, so the loss is raised to 1 and the speed ends at zero.
    float u = t * pml->stepSeconds * 16.0f;
    if (std::fabs(u) < 1.0f) u = t < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(t) > std::fabs(u)) {
      ps->velocity[0] += (t - u) * right[0];
      ps->velocity[1] += (t - u) * right[1];
    }
  }
  if (!pml->onGround) {
    const bool onMover = BG_IsMover(ps->moverEnt);
    const float* n = ps->ladderFacing;
    const float along = onMover ? Math_Vec3Dot(ps->velocity, n) : ps->velocity[0] * n[0] + ps->velocity[1] * n[1];
    ps->velocity[0] -= along * n[0];
    ps->velocity[1] -= along * n[1];
    if (onMover) ps->velocity[2] -= along * n[2];
    const float* v = ps->velocity;
    // Mostly vertical motion gets a push of 50 into the ladder after the outward part is removed,
    // which holds the player against it. Mostly sideways motion gets none.
    if ((v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) && v[2] * v[2] >= v[0] * v[0] + v[1] * v[1]) {
      ps->velocity[0] -= n[0] * 50.0f;
      ps->velocity[1] -= n[1] * 50.0f;
      if (onMover) ps->velocity[2] -= n[2] * 50.0f;
    }
  }
  BG_SlideAndStep(pm, pml, false, true);
  BG_UpdateLegsYaw(pm, pml, false);
}

void BG_LadderSteps(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  if (!(ps->moveFlags & MOVEF_LADDER) || pm->command.time - ps->jumpStartTime < kGrabDelayMsec) return;
  const float vz = ps->velocity[2];
  BG_PlayMoveTypeScript(ps, 0, vz >= 0.0f ? ANIM_MT_CLIMBUP : ANIM_MT_CLIMBDOWN, false, 0);
  const float rate = (ps->moveFlags & MOVEF_SLOW_AIM) ? vz / 38.1f * 0.35f : vz / 95.25f * 0.45f;
  const int32_t old = ps->stepCycle;
  // Climbing down has a negative rate, so the cycle runs backwards, and the mask wraps both ways:
  // 260 becomes 4 and -5 becomes 251. At a vz of 95.25 a 50 ms step adds 22.5.
  ps->stepCycle = static_cast<int32_t>(static_cast<float>(ps->stepCycle) + static_cast<float>(pml->stepMsec) * rate) & 0xff;
  BG_CheckFootstep(pm, pml, old, ps->stepCycle, true);
}
