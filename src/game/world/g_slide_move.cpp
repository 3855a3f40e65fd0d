// Box slide and step moves of entities driven by velocity.
#include "game/world/g_slide_move.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"

namespace {

// Moves a velocity-driven box for one frame by tracing, advancing to the hit and turning the
// velocity along what was struck. The step move runs that slide first and, when it was blocked,
// repeats it from a raised position and settles back down. Both work through the caller's record,
// so origin and velocity change in place and its clipVelocity decides how a velocity is bent.
constexpr int32_t kMaxClipPlanes = 5;
constexpr int32_t kMaxBumps = 4;
constexpr float kGravity = 800.0f;
constexpr float kStepHeight = 18.0f;

void Copy(const float* in, float* out) { std::memcpy(out, in, 3 * sizeof(float)); }

void Trace(const SlideMoveRecord* m, TraceResult* tr, const float* start, const float* end) {
  *tr = TraceResult{};
  G_TraceWorld(tr, start, end, m->bounds, m->passEntity, m->clipMask);
}

}  // namespace

bool G_BoxSlideMove(SlideMoveRecord* m) {
  float* velocity = m->velocity;
  m->hitEntity = NoEntityNumber;
  float timeLeft = m->frameTime;
  float endVelocity[3];
  Copy(velocity, endVelocity);
  if (m->applyGravity) {
    endVelocity[2] -= timeLeft * kGravity;
    // Moving at the mean of the start and end velocity gives the exact fall under constant
    // gravity: from rest over 0.05 s the end speed is -40, the mean -20 and the drop 1 unit.
    velocity[2] = (endVelocity[2] + velocity[2]) * 0.5f;
    if (m->hasGroundPlane) m->clipVelocity(velocity, m->groundNormal, velocity);
  }
  float planes[kMaxClipPlanes][3];
  int32_t numPlanes = 0;
  if (m->hasGroundPlane) Copy(m->groundNormal, planes[numPlanes++]);
  // The starting direction counts as a plane too, so a clip that turns the move back against it is
  // caught.
  Math_Vec3NormalizeTo(velocity, planes[numPlanes++]);

  int32_t bump = 0;
  for (; bump < kMaxBumps; ++bump) {
    float end[3];
    for (int32_t i = 0; i < 3; ++i) end[i] = m->origin[i] + timeLeft * velocity[i];
    TraceResult tr;
    Trace(m, &tr, m->origin, end);
    if (tr.allSolid) {
      if (!m->keepVerticalOnStuck) velocity[2] = 0.0f;
      if (m->stuckFlag) *m->stuckFlag = 1;
      return true;
    }
    if (tr.fraction > 0.0f)
      for (int32_t i = 0; i < 3; ++i) m->origin[i] += (end[i] - m->origin[i]) * tr.fraction;
    if (tr.fraction == 1.0f) break;
    timeLeft -= timeLeft * tr.fraction;
    if (bump == 0) m->hitEntity = CM_TraceHitEntityNum(&tr);
    if (numPlanes >= kMaxClipPlanes) {
      velocity[0] = velocity[1] = velocity[2] = 0.0f;
      return true;
    }
    int32_t same = -1;
    for (int32_t i = 0; i < numPlanes; ++i)
      if (Math_Vec3Dot(tr.normal, planes[i]) > 0.99f) {
        same = i;
        break;
      }
    if (same >= 0) {
      m->clipVelocity(velocity, tr.normal, velocity);
      // A plane met again within about 8 degrees would stop the box once more, so the velocity is
      // also pushed one unit off it.
      for (int32_t k = 0; k < 3; ++k) velocity[k] += tr.normal[k];
      continue;
    }
    Copy(tr.normal, planes[numPlanes++]);
    for (int32_t i = 0; i < numPlanes; ++i) {
      if (Math_Vec3Dot(velocity, planes[i]) >= 0.1f) continue;
      float clipped[3], endClipped[3];
      m->clipVelocity(velocity, planes[i], clipped);
      m->clipVelocity(endVelocity, planes[i], endClipped);
      for (int32_t j = 0; j < numPlanes; ++j) {
        if (j == i || Math_Vec3Dot(clipped, planes[j]) >= 0.1f) continue;
        m->clipVelocity(clipped, planes[j], clipped);
        m->clipVelocity(endClipped, planes[j], endClipped);
        // Past this check, clipping to plane j has turned the move back into plane i, so what
        // remains is the part along their crease; a third plane against that stops the box.
        if (Math_Vec3Dot(clipped, planes[i]) >= 0.0f) continue;
        float dir[3];
        Math_Vec3Cross(planes[i], planes[j], dir);
        // Planes that meet in no line leave no direction to slide along.
        Math_Vec3Normalize(dir);
        float d = Math_Vec3Dot(dir, velocity);
        for (int32_t k = 0; k < 3; ++k) clipped[k] = dir[k] * d;
        d = Math_Vec3Dot(dir, endVelocity);
        for (int32_t k = 0; k < 3; ++k) endClipped[k] = dir[k] * d;
        for (int32_t k = 0; k < numPlanes; ++k) {
          if (k == i || k == j) continue;
          if (Math_Vec3Dot(clipped, planes[k]) < 0.1f) {
            velocity[0] = velocity[1] = velocity[2] = 0.0f;
            return true;
          }
        }
      }
      Copy(clipped, velocity);
      Copy(endClipped, endVelocity);
      break;
    }
  }
  // The mean velocity served for this frame's path; the next frame must start from the full end
  // velocity.
  if (m->applyGravity) Copy(endVelocity, velocity);
  return bump != 0;
}

void G_BoxStepSlideMove(SlideMoveRecord* m) {
  float startOrigin[3], startVelocity[3];
  Copy(m->origin, startOrigin);
  Copy(m->velocity, startVelocity);
  if (!G_BoxSlideMove(m)) return;

  TraceResult tr;
  float down[3] = {startOrigin[0], startOrigin[1], startOrigin[2] - kStepHeight};
  Trace(m, &tr, startOrigin, down);
  // While rising, a step needs ground within 18 units whose normal points at least 0.7 upward, a
  // slope of about 45 degrees.
  if (startVelocity[2] > 0.0f && (tr.fraction == 1.0f || tr.normal[2] < 0.7f)) return;

  float up[3] = {startOrigin[0], startOrigin[1], startOrigin[2] + kStepHeight};
  Trace(m, &tr, startOrigin, up);
  if (tr.allSolid) return;
  // A ceiling at fraction 0.5 lets the box rise 9 units, and the settling trace goes down by the
  // same 9.
  float climbed = kStepHeight * tr.fraction;
  for (int32_t i = 0; i < 3; ++i) m->origin[i] = startOrigin[i] + (up[i] - startOrigin[i]) * tr.fraction;
  // The retry starts from the untouched velocity, or gravity and the first slide's clips would
  // count twice.
  Copy(startVelocity, m->velocity);
  G_BoxSlideMove(m);

  float settle[3] = {m->origin[0], m->origin[1], m->origin[2] - climbed};
  Trace(m, &tr, m->origin, settle);
  if (!tr.allSolid)
    for (int32_t i = 0; i < 3; ++i) m->origin[i] += (settle[i] - m->origin[i]) * tr.fraction;
  if (tr.fraction < 1.0f) m->clipVelocity(m->velocity, tr.normal, m->velocity);
}
