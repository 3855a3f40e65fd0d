// Script mover motion: planning the phases of a move, stepping between them and the
// completion callback.
#include "game/builtins/gscr_mover.h"

#include <cmath>
#include <cstdint>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/math.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_main.h"
#include "server/sv_world.h"

namespace {

// The move records take the first 24 per-kind words; the mover run keeps its slide state in
// the last one.
constexpr int32_t kPosStateWord = 0;
constexpr int32_t kAngleStateWord = 12;
// The position state takes words 0 to 11 and the angle state words 12 to 23; a larger
// MoverMoveState would make the two overlap.
static_assert(sizeof(MoverMoveState) == 12 * sizeof(int32_t));

int32_t Msec(float seconds) { return Mover_Msec(seconds); }

bool Runs(const Trajectory* tr) { return tr->type != TRAJ_STATIONARY; }

void Evaluate(const Trajectory* tr, int32_t time, float* out) { BG_EvaluateTrajectory(tr, time, out); }

void Copy(const float* in, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = in[i];
}

// A move started at level time 0 would read as not started: it starts a millisecond later.
void ApplyStartTimeRule(Trajectory* tr) {
  if (tr->startTime != 0) return;
  tr->startTime = 1;
  // Taking the millisecond off the duration keeps the end time: start 0 with duration 50 becomes
  // start 1 with 49, both ending at 50.
  if (tr->duration > 1) --tr->duration;
}

// The sum is 64-bit because a late start plus a duration near Mover_Msec's limit can exceed int32.
// The end time itself counts as ended; a stationary trajectory never does.
bool Ended(const Trajectory& tr) {
  return tr.type != TRAJ_STATIONARY &&
         static_cast<int64_t>(level.time) >= static_cast<int64_t>(tr.startTime) + tr.duration;
}

float WrapHalfTurn(float a) {
  const float turns = a * 0.0027777778f;
  return (turns - std::floor(turns + 0.5f)) * 360.0f;
}

void WrapAngles(float* angles) {
  angles[0] = WrapHalfTurn(angles[0]);
  angles[1] = Math_AngleWrap360(angles[1]);
  angles[2] = WrapHalfTurn(angles[2]);
}

// The notify may run scripts that release the mover; false when it is gone.
bool Notify(gentity* ent, const char* name) {
  G_NotifyByName(ent, name, 0);
  return ent->isLive != 0;
}

}  // namespace

// Truncates to whole milliseconds, so 0.0335 seconds gives 33. NaN becomes 0 and large values are
// held at plus or minus 2^30 - 1, since casting a float outside the int32 range is undefined.
int32_t Mover_Msec(float seconds) {
  constexpr float kLimit = 1073741823.0f;
  const float ms = seconds * 1000.0f;
  if (std::isnan(ms)) return 0;
  if (ms >= kLimit) return 1073741823;
  if (ms <= -kLimit) return -1073741823;
  return static_cast<int32_t>(ms);
}

MoverMoveState* G_MoverPosState(gentity* mover) {
  return reinterpret_cast<MoverMoveState*>(&mover->kindData.words[kPosStateWord]);
}

MoverMoveState* G_MoverAngleState(gentity* mover) {
  return reinterpret_cast<MoverMoveState*>(&mover->kindData.words[kAngleStateWord]);
}

// Starts the first phase in tr and stores in state what Mover_AdvancePhase needs for the rest. A
// move has up to three phases: speeding up, cruising and slowing down. current is updated in place
// to the position at this instant.
void Mover_PlanMove(Trajectory* tr, const float* destination, float totalTime, float accelTime, float decelTime,
                    float* current, MoverMoveState* state) {
  const int32_t now = level.time;
  float delta[3];
  if (totalTime - 0.001f <= 0.05f) {
    Math_Vec3Sub(destination, current, delta);
    if (Runs(tr)) Evaluate(tr, now, current);
  } else {
    // Bringing current up to date first makes the delta start from where a running move has got
    // to, so a move replanned halfway continues from there and not from the last stored position.
    if (Runs(tr)) Evaluate(tr, now, current);
    Math_Vec3Sub(destination, current, delta);
  }

  // Ramps under 2 ms count as none. One linear phase then covers the whole move, and a decelTime
  // of 0 makes Mover_AdvancePhase finish right after it.
  if (accelTime < 0.002f && decelTime < 0.002f) {
    tr->startTime = now;
    tr->duration = Msec(totalTime);
    state->cruiseTime = totalTime;
    state->decelTime = 0.0f;
    Copy(destination, state->endPoint);
    Copy(current, tr->base);
    // A duration below a millisecond is not divided by: the move is then instantaneous.
    const float scale = tr->duration > 0 ? 1000.0f / static_cast<float>(tr->duration) : 0.0f;
    for (int32_t i = 0; i < 3; ++i) tr->delta[i] = delta[i] * scale;
    tr->type = TRAJ_LINEAR_FOR_DURATION;
    Evaluate(tr, now, current);
    ApplyStartTimeRule(tr);
    return;
  }

  state->decelTime = decelTime;
  state->cruiseTime = totalTime - accelTime - decelTime;
  const float length = Math_Vec3Length(delta);
  // Each ramp averages half the top speed, so length = topSpeed * (total - accel / 2 - decel / 2).
  // For 100 units in 2 seconds with ramps of 0.5 seconds this gives 200 / 3, about 66.7 units a
  // second.
  const float topSpeed = 2.0f * length / (2.0f * totalTime - accelTime - decelTime);
  state->topSpeed = topSpeed;
  const float inverse = length != 0.0f ? 1.0f / length : 1.0f;
  float velocity[3];
  for (int32_t i = 0; i < 3; ++i) velocity[i] = delta[i] * inverse * topSpeed;

  if (accelTime > 0.002f) {
    tr->startTime = now;
    tr->duration = Msec(accelTime);
    Copy(current, tr->base);
    Copy(velocity, tr->delta);
    tr->type = TRAJ_ACCELERATE;
    Evaluate(tr, now + tr->duration, state->cruiseStart);
  } else {
    Copy(current, state->cruiseStart);
    tr->startTime = now;
    Copy(current, tr->base);
    if (state->cruiseTime > 0.002f) {
      tr->duration = Msec(state->cruiseTime);
      // Msec drops the fraction, so the speed is raised to cover the same distance: a cruise of
      // 33.5 ms runs for 33 ms at 33.5 / 33 times the velocity.
      const float scale = tr->duration > 0 ? state->cruiseTime * 1000.0f / static_cast<float>(tr->duration) : 0.0f;
      for (int32_t i = 0; i < 3; ++i) tr->delta[i] = velocity[i] * scale;
      tr->type = TRAJ_LINEAR_FOR_DURATION;
    } else {
      tr->duration = Msec(decelTime);
      Copy(velocity, tr->delta);
      tr->type = TRAJ_DECELERATE;
    }
  }
  // In the example of 100 units, cruising starts 16.7 units in and adds 66.7, so slowing down
  // starts at 83.3 and covers the last 16.7.
  for (int32_t i = 0; i < 3; ++i) state->decelStart[i] = velocity[i] * state->cruiseTime + state->cruiseStart[i];
  Copy(destination, state->endPoint);
  ApplyStartTimeRule(tr);
  Evaluate(tr, now, current);
}

// Unlike Mover_PlanMove this gets no destination: velocity is the cruising rate and the end angles
// follow from it. Without ramps, 90 degrees a second for 2 seconds ends 180 degrees further on.
void Mover_PlanVelocityRotation(Trajectory* tr, const float* velocity, float totalTime, float accelTime,
                                float decelTime, float* currentAngles, MoverMoveState* state) {
  const int32_t now = level.time;
  if (Runs(tr)) Evaluate(tr, now, currentAngles);
  if (accelTime != 0.0f || decelTime != 0.0f) {
    state->decelTime = decelTime;
    state->cruiseTime = totalTime - accelTime - decelTime;
    state->topSpeed = Math_Vec3Length(velocity);
    tr->startTime = now;
    Copy(currentAngles, tr->base);
    Copy(velocity, tr->delta);
    if (accelTime != 0.0f) {
      tr->duration = Msec(accelTime);
      tr->type = TRAJ_ACCELERATE;
      Evaluate(tr, now + tr->duration, state->cruiseStart);
    } else {
      Copy(currentAngles, state->cruiseStart);
      if (state->cruiseTime != 0.0f) {
        tr->duration = Msec(state->cruiseTime);
        tr->type = TRAJ_LINEAR_FOR_DURATION;
      } else {
        tr->duration = Msec(decelTime);
        tr->type = TRAJ_DECELERATE;
      }
    }
    for (int32_t i = 0; i < 3; ++i) state->decelStart[i] = state->cruiseTime * velocity[i] + state->cruiseStart[i];
    if (decelTime != 0.0f) {
      // A scratch trajectory that starts at time 0, so evaluating it at its own duration gives the
      // angles where the slowdown comes to rest.
      Trajectory decel{};
      decel.type = TRAJ_DECELERATE;
      decel.startTime = 0;
      decel.duration = Msec(decelTime);
      Copy(state->decelStart, decel.base);
      Copy(velocity, decel.delta);
      Evaluate(&decel, decel.duration, state->endPoint);
    } else {
      Copy(state->decelStart, state->endPoint);
    }
    Evaluate(tr, now, currentAngles);
    return;
  }
  tr->startTime = now;
  tr->duration = Msec(totalTime);
  state->cruiseTime = totalTime;
  state->decelTime = 0.0f;
  Copy(currentAngles, tr->base);
  Copy(velocity, tr->delta);
  tr->type = TRAJ_LINEAR_FOR_DURATION;
  Evaluate(tr, now, currentAngles);
  Evaluate(tr, now + tr->duration, state->endPoint);
}

// Returns 0 after starting the next phase and 1 once the move is over. The trajectory's type tells
// which phase has just ended; a cruise shorter than a millisecond is skipped.
int32_t Mover_AdvancePhase(Trajectory* tr, float* /*current*/, MoverMoveState* state) {
  const int32_t now = level.time;
  const int32_t cruise = Msec(state->cruiseTime);
  if (tr->type == TRAJ_ACCELERATE && cruise > 0) {
    tr->startTime = now;
    tr->duration = cruise;
    Copy(state->cruiseStart, tr->base);
    for (int32_t i = 0; i < 3; ++i)
      tr->delta[i] = (state->decelStart[i] - state->cruiseStart[i]) * 1000.0f / static_cast<float>(cruise);
    tr->type = TRAJ_LINEAR_FOR_DURATION;
    return 0;
  }
  if ((tr->type == TRAJ_ACCELERATE || tr->type == TRAJ_LINEAR_FOR_DURATION) && state->decelTime > 0.0f) {
    tr->startTime = now;
    tr->duration = Msec(state->decelTime);
    Copy(state->decelStart, tr->base);
    float direction[3];
    Math_Vec3Sub(state->endPoint, state->decelStart, direction);
    Math_Vec3Normalize(direction);
    Math_Vec3Scale(direction, state->topSpeed, tr->delta);
    tr->type = TRAJ_DECELERATE;
    return 0;
  }
  // These two types stop wherever they are now. The others snap to the stored end point, so
  // rounding in the phases does not shift the final position.
  if (tr->type == TRAJ_GRAVITY || tr->type == 12) {
    float at[3];
    Evaluate(tr, now, at);
    Copy(at, tr->base);
  } else {
    Copy(state->endPoint, tr->base);
  }
  tr->type = TRAJ_STATIONARY;
  tr->startTime = now;
  return 1;
}

void Mover_Reached(gentity* ent) {
  Trajectory& pos = ent->entityState.positionTrajectory;
  Trajectory& ang = ent->entityState.angleTrajectory;
  const bool posEnded = Ended(pos);
  const bool angEnded = Ended(ang);
  if (pos.type == TRAJ_ANIMATED) {
    const DObj* obj = DObj_GetForEntity(ent);
    const bool looping = obj && obj->tree && XAnim_IsLooped(obj->tree->anims, 1);
    if (looping || (!posEnded && !angEnded)) return;
    Mover_StopScriptModelAnim(ent);
    SV_LinkWorldEntity(&ent->world);
    WrapAngles(ent->world.angles);
    if (Notify(ent, "movedone")) Notify(ent, "rotatedone");
    return;
  }
  if (posEnded) {
    const int32_t done = Mover_AdvancePhase(&pos, ent->world.origin, G_MoverPosState(ent));
    Evaluate(&pos, level.time, ent->world.origin);
    SV_LinkWorldEntity(&ent->world);
    // Scripts run by the notify may release the mover, and ang refers to memory inside it, so the
    // angle half must not run after that.
    if (done && !Notify(ent, "movedone")) return;
  }
  if (angEnded) {
    const int32_t done = Mover_AdvancePhase(&ang, ent->world.angles, G_MoverAngleState(ent));
    Evaluate(&ang, level.time, ent->world.angles);
    SV_LinkWorldEntity(&ent->world);
    if (done) {
      // Wrapped only when the rotation is over, and only in world.angles: a turn ending at yaw 450
      // shows as 90 there while the trajectory's base keeps 450.
      WrapAngles(ent->world.angles);
      Notify(ent, "rotatedone");
    }
  }
}

void Mover_StopScriptModelAnim(gentity* ent) {
  if (ent->entityState.positionTrajectory.type != TRAJ_ANIMATED) return;
  if (DObj* obj = DObj_GetForEntity(ent)) {
    if (obj->tree) XAnimTree_FreeSingle(obj->tree);
    DObj_SetAnimTree(obj, nullptr);
  }
  ent->entityState.positionTrajectory.type = TRAJ_STATIONARY;
  ent->entityState.angleTrajectory.type = TRAJ_STATIONARY;
  // The world pose the animation left behind becomes the resting pose. The setters get copies, so
  // they do not read from the entity they are changing.
  const float origin[3] = {ent->world.origin[0], ent->world.origin[1], ent->world.origin[2]};
  const float angles[3] = {ent->world.angles[0], ent->world.angles[1], ent->world.angles[2]};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
}
