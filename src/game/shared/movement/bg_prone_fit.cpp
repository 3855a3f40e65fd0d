// The prone body fit: a fixed sequence of box and point traces along the body.
#include "game/shared/movement/bg_prone_fit.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_pmove.h"

namespace {

// Holds the settings that all traces of one fit check share. Each trace overwrites lastHit, so
// what the check reports belongs to the trace made just before it returned, not to the first
// obstacle met.
struct ProneTracer {
  int32_t side;
  int32_t passEntity;
  int32_t mask;
  int32_t lastHit = ENTITYNUM_NONE;

  // Traces and returns the point reached.
  void Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, float* reached) {
    const uint8_t options[3] = {0, 0, 0};
    g_entitySideCallbacks[side].trace(result, start, end, bounds, passEntity, mask, options);
    lastHit = CM_TraceHitEntityNum(result);
    if (reached)
      for (int32_t i = 0; i < 3; ++i) reached[i] = start[i] + (end[i] - start[i]) * result->fraction;
  }
};

// Bounds hold a midpoint and half sizes, so this cube is 12 units wide and its faces lie 6 units
// from the traced point. The 6.0f terms in the check convert between the cube's center and its
// faces.
const Bounds kCube = {{0.0f, 0.0f, 0.0f}, {6.0f, 6.0f, 6.0f}};
const Bounds kPoint = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

float Wrap180(float angle) { return Math_AngleDiff180(angle, 0.0f); }

float PitchOf(const float* from, const float* to) {
  float d[3];
  Math_Vec3Sub(to, from, d);
  return Wrap180(Math_VecToPitch(d));
}

}  // namespace

// Sweeps the cube along the body, then drops it at two places to find the ground points N and F;
// the pitches come from the lines joining origin, N and F. Early failures leave the pitch outputs
// untouched.
bool BG_CheckProneFit(int32_t passEntity, const float* origin, float radius, float height, float yaw,
                      float* torsoPitch, float* waistPitch, bool spotKnownClear, bool onGround, bool groundUsable,
                      int32_t side, bool alternateMask, float bodyLength, bool reverse, int32_t* hitEntity) {
  ProneTracer tracer{side, passEntity, alternateMask ? 0x820015 : 0x10011};
  TraceResult trace;
  bool failed = false;
  auto finish = [&](bool ok) {
    if (hitEntity) *hitEntity = tracer.lastHit;
    return ok;
  };
  // A failure found late: on the ground the body does not fit, in the air it falls flat.
  auto failAtEnd = [&]() {
    if (onGround) return finish(false);
    if (torsoPitch) *torsoPitch = 0.0f;
    if (waistPitch) *waistPitch = 0.0f;
    return finish(true);
  };

  if (!spotKnownClear) {
    // The midpoint is raised by half the height, so the box stands on the origin. Only a trace
    // that is solid throughout rejects the spot; one merely stopped on its way up passes.
    const Bounds body = {{0.0f, 0.0f, height * 0.5f}, {radius, radius, height * 0.5f}};
    float up[3] = {origin[0], origin[1], origin[2] + 10.0f};
    tracer.Trace(&trace, origin, up, &body, nullptr);
    if (trace.allSolid) return finish(false);
  }
  if (onGround && !groundUsable) return finish(false);

  float dir[3], right[3];
  Math_YawToVectors(reverse ? yaw - 180.0f : yaw, dir, right);
  dir[2] = 0.0f;
  // Puts the cube's top face at body height: for height 30 the center is at 24 and the cube spans
  // 18 to 30.
  const float c = height - 6.0f;
  // The center stops 6 units early so that the front face ends at the body length: for 50 it
  // travels 44.
  const float L = bodyLength - 6.0f;
  float A[3] = {origin[0], origin[1], origin[2] + c};
  float bodyEnd[3], B[3];
  Math_Vec3MA(A, L, dir, bodyEnd);
  tracer.Trace(&trace, A, bodyEnd, &kCube, B);
  bool blocked = false;
  float reach = bodyLength;
  if (trace.fraction < 1.0f) {
    if (!onGround) return finish(false);
    blocked = true;
    // Distance from the origin to the cube's front face: with L 44 and a fraction of 0.5 it is 28.
    reach = L * trace.fraction + 6.0f;
    if (reach < radius + 2.0f) return finish(false);
    const float limit = c * 0.7f + 18.0f;
    // For height 30 the limit is 24 * 0.7 + 18 = 34.8. A shorter reach gets a second sweep whose
    // far end is 22 units higher, for ground that rises.
    if (reach < limit) {
      float raised[3] = {bodyEnd[0], bodyEnd[1], bodyEnd[2] + 22.0f};
      float along[3];
      Math_Vec3Sub(raised, A, along);
      // This overwrites dir with the inclined direction, so the points computed from it below
      // follow the slope as well.
      float length = Math_Vec3NormalizeTo(along, dir);
      tracer.Trace(&trace, A, raised, &kCube, B);
      if (trace.fraction < 1.0f) {
        reach = length * trace.fraction + 6.0f;
        if (reach < limit) return finish(false);
      } else {
        blocked = false;
        reach = bodyLength;
      }
    }
  }

  float K0[3] = {origin[0] + dir[0] * 18.0f, origin[1] + dir[1] * 18.0f, origin[2] + dir[2] * 18.0f + c};
  // For radius 15 and height 30 the drop is 55.5 on the ground and 33 in the air. The cube's
  // bottom starts 18 above the origin on a level sweep, so it searches 37.5 or 15 units below it.
  const float kneeDrop = (onGround ? 2.5f * radius : radius) + c - 6.0f;
  float kneeEnd[3] = {K0[0], K0[1], K0[2] - kneeDrop};
  float N[3];
  tracer.Trace(&trace, K0, kneeEnd, &kCube, N);
  if (trace.fraction == 1.0f) return failAtEnd();
  if (!trace.walkable) return finish(false);
  const float kneeLength = kneeDrop * trace.fraction + 6.0f;
  // Moves the point from the cube's center to its bottom face, where it touches the ground.
  N[2] -= 6.0f;

  float F0[3];
  if (blocked) {
    if (reach < kneeLength * 0.25f) return failAtEnd();
    float v[3];
    // Aims from the ground point N at the upper front edge of the stopped cube, so the rest of the
    // body is laid along the rise.
    for (int32_t i = 0; i < 3; ++i) v[i] = B[i] - N[i] + dir[i] * 6.0f;
    v[2] += 6.0f;
    Math_Vec3Normalize(v);
    const float V = bodyLength - 24.0f;
    float end[3] = {((origin[0] + dir[0] * L) + (K0[0] + v[0] * V)) * 0.5f,
                    ((origin[1] + dir[1] * L) + (K0[1] + v[1] * V)) * 0.5f, K0[2] + v[2] * V};
    tracer.Trace(&trace, K0, end, &kCube, F0);
    if (trace.fraction < 1.0f) {
      // One retry runs 18 units higher and replaces F0; a second stop counts as a late failure.
      float from[3] = {F0[0], F0[1], F0[2] + 18.0f};
      float to[3] = {end[0], end[1], end[2] + 18.0f};
      tracer.Trace(&trace, from, to, &kCube, F0);
      if (trace.fraction < 1.0f) return failAtEnd();
    }
  } else {
    Math_Vec3MA(A, L, dir, F0);
  }

  // Ends as far below N as F0 lies above it, plus the radius: 24 above with radius 15 gives a drop
  // of 63, ending 39 below N.
  float feetEnd[3] = {F0[0], F0[1], F0[2] - (2.0f * (F0[2] - N[2]) + radius)};
  float F[3];
  tracer.Trace(&trace, F0, feetEnd, &kCube, F);
  if (trace.fraction == 1.0f) return failAtEnd();
  if (!trace.walkable) return finish(false);
  F[2] -= 6.0f;

  // Reversing swaps the two ends, so the pitch is measured in the same facing sense for both
  // layouts.
  float torso = reverse ? PitchOf(N, origin) : PitchOf(origin, N);
  if (torso > 45.0f || torso < -45.0f) {
    torso = torso > 0.0f ? 45.0f : -45.0f;
    // The flag defers the result, so the remaining traces still run and the pitches are still
    // written before failAtEnd decides.
    failed = true;
  }
  float waist = reverse ? PitchOf(F, N) : PitchOf(N, F);
  if (waist > torso + 10.0f) waist = torso + 10.0f;
  // A torso at 45 with a waist at -30 bends by 75 and fails.
  float bend = Wrap180(torso - waist);
  if (bend < -50.0f || bend > 70.0f) failed = true;
  // Raised 5 units off the ground points, the two point traces find ridges lying between them that
  // the cube drops did not touch.
  float p0[3] = {origin[0], origin[1], origin[2] + 5.0f};
  float p1[3] = {N[0], N[1], N[2] + 5.0f};
  float p2[3] = {F[0], F[1], F[2] + 5.0f};
  tracer.Trace(&trace, p0, p1, &kPoint, nullptr);
  if (trace.fraction < 1.0f) failed = true;
  tracer.Trace(&trace, p1, p2, &kPoint, nullptr);
  if (trace.fraction < 1.0f) failed = true;
  if (torsoPitch) *torsoPitch = torso;
  if (waistPitch) *waistPitch = waist;
  return failed ? failAtEnd() : finish(true);
}

bool BG_ProneTurnAllowed(PlayerMoveContext* pm, const PlayerState* ps, float yaw, bool groundUsable) {
  // For a view at 0 and a yaw of 120, c is 0.5: the fit is tested at yaw 60 with a length of 47.5.
  const float d = Math_AngleDiff180(yaw, ps->viewAngles[1]);
  const float c = std::fabs(d) / 240.0f;
  return BG_CheckProneFit(ps->entityNumber, ps->position, 15.0f, 30.0f, Math_AngleWrap360(yaw - (1.0f - c) * d),
                          pm ? &pm->proneUpperPitch : nullptr, pm ? &pm->proneLowerPitch : nullptr, false,
                          ps->groundEntity != ENTITYNUM_NONE, groundUsable, pm ? pm->side : PMOVE_SIDE_SERVER, false,
                          (1.0f - c) * 50.0f + c * 45.0f, BG_IsNotLastStand(ps), nullptr);
}
