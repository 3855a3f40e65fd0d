// Root motion of animations for the scripts: the move, yaw and rotation between two normalised
// times, and where and facing which way an animation played from a point starts.
#include <cmath>
#include <cstdint>

#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/math.h"
#include "game/builtins/gscr_handlers.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// The primitive animation of argument i: its set and index, else a script error.
const XAnimSet* ArgPrimitiveAnim(int32_t i, uint16_t* index) {
  const uint32_t value = Scr_ArgAnim(i);
  const XAnimSet* set = Scr_GetAnimTreeAnims(static_cast<int32_t>(value >> 16));
  const int32_t n = static_cast<int32_t>(value & 0xFFFF);
  if (!set || n >= set->count || !XAnim_IsPrimitive(set, n)) {
    Scr_RaiseError();
    return nullptr;
  }
  *index = static_cast<uint16_t>(n);
  return set;
}

// An optional normalised time; outside 0..1 (or not a number) it is a script error.
bool ArgTime(int32_t i, float fallback, float* out) {
  *out = i < Scr_ArgCount() ? Scr_ArgFloat(i) : fallback;
  if (*out >= 0.0f && *out <= 1.0f) return true;
  Scr_RaiseError();
  return false;
}

// Animation, start (default 0) and end (default 1).
const XAnimSet* DeltaArgs(uint16_t* index, float* t1, float* t2) {
  const XAnimSet* set = ArgPrimitiveAnim(0, index);
  if (!set || !ArgTime(1, 0.0f, t1) || !ArgTime(2, 1.0f, t2)) return nullptr;
  return set;
}

void QuatToAngles(float* quat, float* angles) {
  if (Math_QuatNormalize(quat) == 0.0f) {
    angles[0] = angles[1] = angles[2] = 0.0f;
    return;
  }
  Math_QuatToAngles(quat, angles);
}

// The placement (origin, angles) and the animation's delta at its start, for the start builtins;
// false when the animation argument was refused.
bool StartDeltaArgs(float* origin, float* angles, float* quat, float* trans) {
  Scr_ArgVector(0, origin);
  Scr_ArgVector(1, angles);
  uint16_t index;
  const XAnimSet* set = ArgPrimitiveAnim(2, &index);
  if (!set) return false;
  XAnim_GetDeltaAtTime(set, index, quat, trans, 0.0f);
  return true;
}

}  // namespace

void GScr_GetAnimMoveDelta() {
  uint16_t index;
  float t1, t2, quat[4], trans[3];
  const XAnimSet* set = DeltaArgs(&index, &t1, &t2);
  if (!set) return;
  XAnim_GetDeltaBetween(set, index, quat, trans, t1, t2);
  Scr_ReturnVector(trans);
}

void GScr_GetAnimYawDelta() {
  uint16_t index;
  float t1, t2, yaw[2], trans[3];
  const XAnimSet* set = DeltaArgs(&index, &t1, &t2);
  if (!set) return;
  XAnim_GetYawDeltaBetween(set, index, yaw, trans, t1, t2);
  Scr_ReturnFloat(Math_YawFromQuatZW(yaw));
}

void GScr_GetAnimAngleDelta() {
  uint16_t index;
  float t1, t2, quat[4], trans[3], angles[3];
  const XAnimSet* set = DeltaArgs(&index, &t1, &t2);
  if (!set) return;
  XAnim_GetDeltaBetween(set, index, quat, trans, t1, t2);
  QuatToAngles(quat, angles);
  Scr_ReturnVector(angles);
}

void GScr_GetAnimStartOrigin() {
  float origin[3], angles[3], quat[4], trans[3];
  if (!StartDeltaArgs(origin, angles, quat, trans)) return;
  Axis3 axis;
  Math_AnglesToAxis(angles, axis);
  float out[3];
  for (int32_t k = 0; k < 3; ++k) out[k] = origin[k] + trans[0] * axis[0][k] + trans[1] * axis[1][k] + trans[2] * axis[2][k];
  Scr_ReturnVector(out);
}

void GScr_GetAnimStartAngles() {
  float origin[3], angles[3], quat[4], trans[3];
  if (!StartDeltaArgs(origin, angles, quat, trans)) return;
  float out[3];
  if (Math_QuatNormalize(quat) == 0.0f) {
    Scr_ReturnVector(angles);
    return;
  }
  // The animation's own turn first, then the placement's.
  Axis3 start, place, combined;
  Math_UnitQuatToAxis(quat, start);
  Math_AnglesToAxis(angles, place);
  Math_AxisMultiply(start, place, combined);
  Math_AxisToAngles(combined, out);
  Scr_ReturnVector(out);
}
