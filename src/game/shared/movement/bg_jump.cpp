// Jumps from the walk and ladder moves, the jump rise limit, the slowdown after a landing and
// the fall damage of a landing.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/entity_state.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"

namespace {

// Launches jumps, caps how high they rise and turns landings into slowdown, damage, animation and
// sounds. BG_TryJump checks the conditions and BG_StartJump records the start height that the rise
// limit and step height are measured from. ps->moveTimer is shared by the slowdown after a jump
// and by hard landings, with MOVEF_JUMPED and MOVEF_HARD_LANDING telling them apart.
// BG_CountDownMoveTimer runs it down and clears those flags when it expires.
constexpr int32_t kJumpRepeatMsec = 500;
constexpr int32_t kSlowdownLow = 1800;
constexpr int32_t kSlowdownHigh = 1200;
constexpr float kLowLandingRise = 18.0f;
constexpr float kFallDamageHeight = 128.0f;
constexpr float kFullDamageHeight = 300.0f;

// While the slowdown after a landing runs, a new jump rises less.
float SlowdownFactor(int32_t timer) {
  // Grows from 1 at timer 0 to 2.5 at 1700: a timer of 850 gives 1.75.
  if (timer < 1700) return 1.0f + static_cast<float>(timer) * 1.5f / 1700.0f;
  return 2.5f;
}

// Returns -1 for no entity, the world or a missing record, which matches no vehicle kind, so such
// ground does not stop a jump.
int32_t GroundEntityKind(const PlayerMoveContext* pm, int32_t entity) {
  auto record = g_entitySideCallbacks[pm->side].entityRecord;
  if (!record || entity == ENTITYNUM_NONE || entity == ENTITYNUM_WORLD) return -1;
  const void* e = record(BG_SideLocalClient(pm), entity);
  return e ? static_cast<const EntityState*>(e)->kind : -1;
}

}  // namespace

float BG_GetMaxJumpRise() { return BG_JUMP_HEIGHT; }

void BG_ClearJumpState(PlayerState* ps) {
  ps->moveFlags &= ~MOVEF_JUMPED;
  ps->jumpStartHeight = 0.0f;
}

void BG_StartProneSlowdown(PlayerMoveContext* pm) {
  PlayerState* ps = pm->player;
  // A timer that is already running is left as it is, so the slowdown cannot be prolonged by
  // calling this again.
  if (ps->moveTimer != 0) return;
  ps->moveFlags |= MOVEF_JUMPED;
  ps->moveTimer = kSlowdownLow;
}

bool BG_ReachedMaxJumpRise(const PlayerState* ps) { return ps->position[2] >= ps->jumpStartHeight + BG_JUMP_HEIGHT; }

void BG_StartJump(PlayerMoveContext* pm, PlayerMoveLocals* pml, float height) {
  PlayerState* ps = pm->player;
  float v2 = static_cast<float>(ps->gravityAccel) * 2.0f * height;
  // Has to read the flag and timer before they are reset below. With gravity 800 and height 40, v2
  // is 64000 and the launch speed about 253. A factor of 2.5 leaves 25600, so 160, and the rise
  // shrinks from 40 to 16.
  if ((ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer <= kSlowdownLow) v2 /= SlowdownFactor(ps->moveTimer);
  pml->onGround = 0;
  pml->hitGroundPlane = 0;
  pml->nearGround = 0;
  ps->groundEntity = ENTITYNUM_NONE;
  ps->jumpStartTime = pm->command.time;
  ps->jumpStartHeight = ps->position[2];
  ps->velocity[2] = std::sqrt(v2);
  ps->spreadScale = std::min(ps->spreadScale + 64.0f, 255.0f);
  ps->moveFlags &= ~(MOVEF_HARD_LANDING | MOVEF_KNOCKBACK);
  ps->moveFlags |= MOVEF_JUMPED;
  ps->moveTimer = 0;
  ps->sprint.sprintNeedsRelease = 0;
}

void BG_LadderJump(PlayerState* ps, PlayerMoveLocals* pml) {
  ps->velocity[2] *= 0.75f;
  float d[3] = {pml->viewForward[0], pml->viewForward[1], 0.0f};
  Math_Vec3Normalize(d);
  // Looking into the ladder mirrors the jump direction off it: with ladderFacing (1,0,0) and a
  // view along (-1,0,0), along is -1 and d becomes (1,0,0), away from the ladder. Looking outwards
  // keeps the view direction.
  if (Math_Vec3Dot(ps->ladderFacing, pml->viewForward) < 0.0f) {
    float along = Math_Vec3Dot(d, ps->ladderFacing);
    Math_Vec3MA(d, -2.0f * along, ps->ladderFacing, d);
    Math_Vec3Normalize(d);
  }
  ps->velocity[0] = d[0] * 128.0f;
  ps->velocity[1] = d[1] * 128.0f;
  ps->moveFlags &= ~MOVEF_LADDER;
}

bool BG_TryJump(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  if (ps->moveFlags & (MOVEF_NO_JUMP | MOVEF_SPAWN_HOLD | MOVEF_MANTLE)) return false;
  if (cmd->time - ps->jumpStartTime < kJumpRepeatMsec) return false;
  if (BG_IsDeadMoveType(ps->moveType) || BG_StanceIndex(ps) != STANCE_STAND) return false;
  if (!(cmd->buttonBits & BUTTON_JUMP)) return false;
  // A held button does not jump again. The bit is removed from the command, so later readers of
  // this command do not see a jump either.
  if (pm->previousCommand.buttonBits & BUTTON_JUMP) {
    cmd->buttonBits &= ~BUTTON_JUMP;
    return false;
  }
  const int32_t kind = GroundEntityKind(pm, CM_TraceHitEntityNum(&pml->groundHit));
  if (kind == ET_HELICOPTER || kind == ET_VEHICLE) return false;
  BG_StartJump(pm, pml, BG_JUMP_HEIGHT);
  const int32_t material = BG_SurfaceMaterial(pml->groundHit.surfaceFlags);
  if (material != 0) BG_QueuePlayerEvent(EV_JUMP, BG_PackStepSoundParam(ps, material), ps);
  // Must follow BG_StartJump, since it scales the vertical speed set there.
  if (ps->moveFlags & MOVEF_LADDER) BG_LadderJump(ps, pml);
  BG_UpdateConditionsFromPlayerState(pm);
  BG_AnimScriptEventChoice(ps, cmd->moveForward < 0 ? ANIM_ET_JUMPBK : ANIM_ET_JUMP, false, false, &pml->stepSeed);
  return true;
}

// Only a landing with no timer running starts a slowdown. Landing less than 18 above the jump's
// start costs 35% of the speed for 1800 ms, landing higher costs half for 1200 ms, and a landing
// during the slowdown changes nothing.
void BG_ApplyJumpLanding(PlayerMoveContext* pm, PlayerMoveLocals*) {
  PlayerState* ps = pm->player;
  float factor;
  if (ps->moveTimer > kSlowdownLow) {
    BG_ClearJumpState(ps);
    factor = 0.65f;
  } else if (ps->moveTimer > 0) {
    factor = 1.0f;
  } else if (ps->position[2] < ps->jumpStartHeight + kLowLandingRise) {
    ps->moveTimer = kSlowdownLow;
    factor = 0.65f;
  } else {
    ps->moveTimer = kSlowdownHigh;
    factor = 0.5f;
  }
  Math_Vec3Scale(ps->velocity, factor, ps->velocity);
}

float BG_JumpSlowdownScale(PlayerState* ps) {
  if (ps->moveTimer > kSlowdownLow) {
    BG_ClearJumpState(ps);
    return 1.0f;
  }
  return SlowdownFactor(ps->moveTimer);
}

float BG_JumpStepHeight(const PlayerMoveContext* pm, const float* start) {
  const PlayerState* ps = pm->player;
  const float top = ps->jumpStartHeight + BG_JUMP_HEIGHT;
  const float z = start[2];
  if (z >= top) return 0.0f;
  float height = 18.0f;
  // The step may not lift the player past the jump's top: 10 below it the step is 10, 30 below it
  // the full 18.
  if (z + height > top) height = top - z;
  return height;
}

void BG_ClampJumpRise(PlayerMoveContext* pm, const float* start) {
  PlayerState* ps = pm->player;
  if (ps->position[2] <= start[2]) return;
  const float room = ps->jumpStartHeight + BG_JUMP_HEIGHT - ps->position[2];
  if (room < 0.1f) {
    ps->velocity[2] = 0.0f;
    return;
  }
  // The speed whose rise ends exactly at the top: gravity 800 and 9 units of room give 120.
  const float cap = std::sqrt(static_cast<float>(ps->gravityAccel) * room * 2.0f);
  if (ps->velocity[2] > cap) ps->velocity[2] = cap;
}

void BG_ResolveLanding(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const float g = static_cast<float>(ps->gravityAccel);
  const float vz = pml->startVelocity[2];
  const float dz = pml->startOrigin[2] - ps->position[2];
  // Impact speed squared from the speed and height at the start of the move. With vz -200, gravity
  // 800 and 5 units dropped it is 40000 + 8000 = 48000, which equals a fall of 30. A negative
  // value has no real speed, and zero gravity would divide by zero, so both leave early.
  const float disc = vz * vz + 2.0f * g * dz;
  if (disc < 0.0f || g <= 0.0f) return;
  // The height of the fall from the impact speed s, squared again as the predicting side does.
  const float speed = std::sqrt(disc);
  const float fall = speed * speed / (2.0f * g);
  const int32_t surface = pml->groundHit.surfaceFlags;
  const bool soft = (surface & SURF_SOFT_LANDING) != 0;

  int32_t damage = 0;
  if (fall > kFallDamageHeight && !(surface & SURF_NO_FALL_DAMAGE) && !BG_IsDeadMoveType(ps->moveType)) {
    const int32_t base = soft ? 10 : 100;
    // Rises linearly between 128 and 300: a fall of 214 is halfway, so 50 damage, or 5 on a soft
    // surface.
    damage = fall >= kFullDamageHeight
                 ? base
                 : static_cast<int32_t>((fall - kFallDamageHeight) / (kFullDamageHeight - kFallDamageHeight) *
                                        static_cast<float>(base));
  }
  int32_t intensity = 0;
  if (fall > 12.0f) intensity = std::min(static_cast<int32_t>((fall - 12.0f) / 26.0f * 4.0f + 4.0f), 24);
  if (intensity > 0) BG_AnimScriptEventChoice(ps, ANIM_ET_LAND, false, false, &pml->stepSeed);
  const int32_t material = (surface & SURF_NO_MATERIAL) ? 0 : (surface >> 20) & 0x1F;

  if (damage > 0) {
    if (damage < 100 && !(surface & SURF_SLICK)) {
      // Damage 10 gives 850 ms and a speed factor of 0.395. From 43 damage on the time is held at
      // 2000 ms and the factor at 0.2.
      int32_t t = damage * 35 + 500;
      float factor;
      if (t > 2000) {
        t = 2000;
        factor = 0.2f;
      } else if (t <= 500) {
        factor = 0.5f;
      } else if (t >= 1500) {
        factor = 0.2f;
      } else {
        factor = 0.5f - static_cast<float>(t - 500) / 1000.0f * 0.3f;
      }
      ps->moveFlags |= MOVEF_HARD_LANDING;
      ps->moveTimer = t;
      Math_Vec3Scale(ps->velocity, factor, ps->velocity);
    } else {
      Math_Vec3Scale(ps->velocity, 0.67f, ps->velocity);
    }
    BG_QueuePlayerEvent(EV_LANDING_PAIN_FIRST0 + material, BG_PackLandingSoundParam(ps, damage, soft), ps);
    return;
  }
  if (fall <= 4.0f) return;
  if (fall < 12.0f) {
    if (material != 0)
      BG_QueuePlayerEvent(fall < 8.0f ? EV_FOOTSTEP_WALK : EV_FOOTSTEP_RUN, BG_PackStepSoundParam(ps, material), ps);
    return;
  }
  Math_Vec3Scale(ps->velocity, 0.67f, ps->velocity);
  if (material != 0) BG_QueuePlayerEvent(EV_LANDING_FIRST0 + material, BG_PackStepSoundParam(ps, intensity), ps);
}

void BG_CountDownMoveTimer(PlayerState* ps, PlayerMoveLocals* pml) {
  if (ps->moveTimer != 0) {
    if (pml->stepMsec >= ps->moveTimer) {
      if (ps->moveFlags & MOVEF_JUMPED) BG_ClearJumpState(ps);
      ps->moveFlags &= ~(MOVEF_HARD_LANDING | MOVEF_KNOCKBACK | MOVEF_JUMPED);
      ps->moveTimer = 0;
    } else {
      ps->moveTimer -= pml->stepMsec;
    }
  }
  // Hands the request to this move and clears it, so it is consumed once.
  pml->pendingFlinchReq = ps->flinchRequest;
  ps->flinchRequest = 0;
}
