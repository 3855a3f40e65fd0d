// Trajectory evaluation.
#include "game/shared/bg_trajectory.h"

#include <cmath>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "core/math.h"

namespace {

// Computes where a moving entity is, and how fast it moves, directly from its trajectory record
// and a time in milliseconds. Nothing is accumulated between calls, so any time can be asked for
// in any order. BG_EvaluateEntityTrajectories is the entry for a position and angle pair: it sends
// animated entities to the animation-driven path and evaluates the two records separately
// otherwise. Times are turned into seconds here, after the integer subtraction, which keeps
// millisecond precision at large clock values.
float Elapsed(int32_t time, int32_t start) { return static_cast<float>(time - start) * 0.001f; }

void Copy(const float* in, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = in[i];
}

// Direction and acceleration of types 7 and 8.
float DirectionAndAccel(const Trajectory* tr, float* dir) {
  const float* d = tr->delta;
  const float speed = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero delta is divided by 1, giving a zero direction in place of a division by zero.
  const float length = speed == 0.0f ? 1.0f : speed;
  for (int32_t i = 0; i < 3; ++i) dir[i] = tr->delta[i] / length;
  // The acceleration that covers the whole speed within the duration: speed 100 over 500 ms gives
  // 200 per second squared. The caller must have ruled out a zero duration.
  return speed / (static_cast<float>(tr->duration) * 0.001f);
}

// Only the upper end is limited. A time before the start gives a negative result, which type 3
// raises to 0 itself.
float ClampedElapsed(const Trajectory* tr, int32_t time) {
  const int32_t end = tr->startTime + tr->duration;
  return Elapsed(time < end ? time : end, tr->startTime);
}

}  // namespace

void BG_EvaluateTrajectory(const Trajectory* tr, int32_t time, float* out) {
  switch (tr->type) {
    case 2:
    case 11: {
      const float e = Elapsed(time, tr->startTime);
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + tr->delta[i] * e;
      return;
    }
    case 3: {
      // With delta 100 and a duration of 2000 ms, the offset stops growing at 200, however late
      // the time.
      float e = ClampedElapsed(tr, time);
      if (e < 0.0f) e = 0.0f;
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + tr->delta[i] * e;
      return;
    }
    case 4: {
      // One full period per duration; it keeps oscillating after the duration. A zero
      // duration leaves it at its start.
      if (tr->duration == 0) {
        Copy(tr->base, out);
        return;
      }
      const float phase =
          static_cast<float>(time - tr->startTime) / static_cast<float>(tr->duration) * 3.1415927f * 2.0f;
      const float s = std::sin(phase);
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + tr->delta[i] * s;
      return;
    }
    case 5:
    case 6:
    case 12: {
      const float e = Elapsed(time, tr->startTime);
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + tr->delta[i] * e;
      // Gravity acts on the vertical axis only: after half a second the drop is 0.5 * 800 * 0.25 =
      // 100 units.
      out[2] -= 0.5f * TRAJ_GRAVITY_ACCEL * e * e;
      return;
    }
    case 7:
    case 8: {
      if (tr->duration == 0) {
        Copy(tr->base, out);
        return;
      }
      float dir[3];
      const float accel = DirectionAndAccel(tr, dir);
      const float e = ClampedElapsed(tr, time);
      // Type 7 starts at rest and type 8 ends at rest, so both cover half of delta times duration:
      // speed 100 over 500 ms ends 25 units from the base either way.
      if (tr->type == 7) {
        for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + dir[i] * (accel * 0.5f * e * e);
      } else {
        for (int32_t i = 0; i < 3; ++i) out[i] = tr->base[i] + tr->delta[i] * e + dir[i] * (accel * -0.5f * e * e);
      }
      return;
    }
    // The remaining types rest at their base, type 10 included when it is evaluated without its
    // model.
    default: Copy(tr->base, out); return;
  }
}

void BG_EvaluateTrajectoryDelta(const Trajectory* tr, int32_t time, float* out) {
  const int32_t end = tr->startTime + tr->duration;
  switch (tr->type) {
    case 0:
    case 1:
    case 13:
      for (int32_t i = 0; i < 3; ++i) out[i] = 0.0f;
      return;
    case 2:
    case 11: Copy(tr->delta, out); return;
    case 3:
      // The last millisecond of the duration still counts as moving.
      for (int32_t i = 0; i < 3; ++i) out[i] = time <= end ? tr->delta[i] : 0.0f;
      return;
    case 4: {
      if (tr->duration == 0) {  // stationary, never divided by
        for (int32_t i = 0; i < 3; ++i) out[i] = 0.0f;
        return;
      }
      // Kept as the clients compute it: not the exact derivative.
      const float phase =
          static_cast<float>(time - tr->startTime) / static_cast<float>(tr->duration) * 3.1415927f * 2.0f;
      const float c = std::cos(phase) * 0.5f;
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->delta[i] * c;
      return;
    }
    case 5:
    case 6:
    case 12:
      Copy(tr->delta, out);
      out[2] -= TRAJ_GRAVITY_ACCEL * Elapsed(time, tr->startTime);
      return;
    case 7:
    case 8: {
      const float e = Elapsed(time, tr->startTime);
      const float f = time <= end ? (tr->type == 7 ? e * e : e) : 0.0f;
      for (int32_t i = 0; i < 3; ++i) out[i] = tr->delta[i] * f;
      return;
    }
    default: Com_RaiseError(ERR_DROP, ERR_LITERAL "BG_EvaluateTrajectoryDelta: unknown trType: %i", tr->type); return;
  }
}

namespace {

void BG_EvaluateAnimatedTrajectory(const Trajectory* pos, const Trajectory* ang, const DObj* obj, int32_t time,
                                   float* origin, float* angles) {
  // Without a model, an animation tree or a duration there is no animation time to sample, so the
  // entity rests at its base.
  if (!obj || !obj->tree || pos->duration == 0) {
    Copy(pos->base, origin);
    Copy(ang->base, angles);
    return;
  }
  const XAnimSet* set = obj->tree->anims;
  float frac = static_cast<float>(time - pos->startTime) / static_cast<float>(pos->duration);
  // A looped animation wraps, 2.25 becoming 0.25, while one that does not loop is held near its
  // last frame by the cap below.
  if (XAnim_IsLooped(set, 1)) frac = std::fmod(frac, 1.0f);
  if (frac >= 0.999f) frac = 0.999f;
  if (frac <= 0.0f) frac = 0.0f;
  float q[4], d[3];
  XAnim_GetDeltaAtTime(set, 1, q, d, frac);
  Axis3 base;
  // The animation's movement is relative to the entity's base orientation and has to be rotated by
  // it before it is added to the base position.
  Math_AnglesToAxisFast(ang->base, base);
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] == 0.0f) {
    Copy(pos->base, origin);
  } else {
    float rotated[3];
    Math_AxisLocalToWorld(d, base, rotated);
    for (int32_t i = 0; i < 3; ++i) origin[i] = pos->base[i] + rotated[i];
  }
  // An identity rotation returns the base angles untouched, avoiding a conversion to axes and back
  // that could yield different numbers for the same orientation.
  if (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 1.0f) {
    Copy(ang->base, angles);
    return;
  }
  Axis3 turn, result;
  Math_QuatToAxis(q, turn);
  Math_AxisMultiply(turn, base, result);
  Math_AxisToAngles(result, angles);
}

}  // namespace

void BG_EvaluateEntityTrajectories(const Trajectory* pair, const DObj* obj, int32_t time, float* origin,
    float* angles) {
  // Only the position's type is tested; the animated path takes just the base from the angle
  // record, and its timing from the position.
  if (pair[0].type == TRAJ_ANIMATED) {
    BG_EvaluateAnimatedTrajectory(&pair[0], &pair[1], obj, time, origin, angles);
    return;
  }
  BG_EvaluateTrajectory(&pair[0], time, origin);
  BG_EvaluateTrajectory(&pair[1], time, angles);
}
