// Sentry placement: a sight trace to the spot, a box dropped onto it, the ground it rests on and
// the four feet settled on the surface.
#include "game/world/g_sentry_placement.h"

#include <cfloat>
#include <cmath>

#include "collision/cm_trace.h"
#include "core/dvar.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"
#include "ui/cg_trace_services.h"

namespace {

// Decides whether a sentry fits ahead of a player and works out its origin, angles and ground. A
// line from the eye checks that the spot is in reach, a box dropped from standing height finds the
// surface, and the feet test then tilts and lowers the sentry onto it. Origin and angles are
// written on failure as well, so the return value alone tells whether the spot is good. The
// settings are read through pointers without a null check, so G_RegisterSentryPlacementDvars must
// run before any test.
constexpr int32_t PLACEMENT_CONTENTS = 0x2814011;
constexpr float GROUND_PROBE_EXTRA = 20.0f;

const Dvar* sentry_placement_debug;
const Dvar* sentry_placement_feet_offset;
const Dvar* sentry_placement_feet_trace_dist_z;
const Dvar* sentry_placement_trace_radius;
const Dvar* sentry_placement_trace_radius_canon_safety;
const Dvar* sentry_placement_trace_dist;
const Dvar* sentry_placement_trace_pitch;
const Dvar* sentry_placement_trace_min_normal;

using TraceFn = void (*)(TraceResult*, const float*, const float*, const Bounds*, int32_t, int32_t);
// The order matches SENTRY_TRACE_CLIENT and SENTRY_TRACE_GAME; Trace sends any other choice to the
// world trace.
const TraceFn kTraces[2] = {CG_Trace, G_TraceWorld};

void Trace(int32_t choice, TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t pass) {
  kTraces[choice == SENTRY_TRACE_CLIENT ? 0 : 1](r, start, end, box, pass, PLACEMENT_CONTENTS);
}

bool IsGeneralEntity(uint16_t n) { return n >= ENTITY_FIRST_GENERAL && n <= 2045; }

void MulAdd(const float* a, const float* dir, float s, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = a[i] + dir[i] * s;
}

}  // namespace

void G_RegisterSentryPlacementDvars() {
  sentry_placement_debug = Dvar_DefineBool("sentry_placement_debug", false, 0, "Enables sentry placement debug lines");
  // The three numbers are distances along the sentry's forward, left and up axes.
  sentry_placement_feet_offset = Dvar_DefineVec3("sentry_placement_feet_offset", 17.0f, 20.0f, 10.0f, 0.0f, FLT_MAX, 0,
                                                 "Position of the feet from the center axis.");
  sentry_placement_feet_trace_dist_z = Dvar_DefineFloat("sentry_placement_feet_trace_dist_z", 20.0f, 0.0f, FLT_MAX, 0,
                                                        "Max distance for a foot to be considered touching the ground");
  sentry_placement_trace_radius = Dvar_DefineFloat("sentry_placement_trace_radius", 30.0f, 0.0f, FLT_MAX, 0,
                                                   "Radius of the bound used for the placement trace");
  sentry_placement_trace_radius_canon_safety =
      Dvar_DefineFloat("sentry_placement_trace_radius_canon_safety", 5.0f, 0.0f, FLT_MAX, 0,
                       "Extra radius used in the forward direction to compensate for the canon length");
  sentry_placement_trace_dist =
      Dvar_DefineFloat("sentry_placement_trace_dist", 42.0f, 0.0f, FLT_MAX, 0,
                       "Distance along the trace axis where the sentry will attempt to position itself");
  sentry_placement_trace_pitch = Dvar_DefineFloat("sentry_placement_trace_pitch", 20.0f, 0.0f, FLT_MAX, 0,
                                                  "Pitch used for the trace axis");
  sentry_placement_trace_min_normal = Dvar_DefineFloat("sentry_placement_trace_min_normal", 0.7f, 0.0f, FLT_MAX, 0,
                                                       "Minimum normal to accept a sentry position");
}

bool G_PlayerCanPlaceSentry(const GameClient* client, float* origin, float* angles, int32_t* groundEntity,
                            float radius) {
  const PlayerState& ps = client->playerState;
  // The eye height is added to z alone, so the sight line starts straight above the player's
  // position.
  const float eye[3] = {ps.position[0], ps.position[1], ps.position[2] + ps.eyeHeight};
  return G_SentryPlacementTest(SENTRY_TRACE_GAME, ps.entityNumber, ps.position, eye, ps.viewAngles, origin, angles,
                               groundEntity, radius);
}

bool G_SentryPlacementTest(int32_t traceChoice, int32_t passEntity, const float* playerOrigin, const float* eye,
                           const float* viewAngles, float* origin, float* angles, int32_t* groundEntity, float radius) {
  // Set before the first return, so a caller never reads a stale number after a failure.
  if (groundEntity) *groundEntity = NoEntityNumber;
  angles[0] = 0.0f;
  angles[1] = viewAngles[1];
  angles[2] = 0.0f;
  const float r = radius < 0.0f ? sentry_placement_trace_radius->current.value : radius;
  // With the default settings the spot lies 5 + 42 = 47 units along the trace axis.
  const float d = sentry_placement_trace_radius_canon_safety->current.value + sentry_placement_trace_dist->current.value;
  // The pitch comes from the setting and only the yaw from the view, so looking up or down doesn't
  // move the spot.
  const float traceAngles[3] = {sentry_placement_trace_pitch->current.value, viewAngles[1], 0.0f};
  float f[3];
  Math_AnglesToVectors(traceAngles, f, nullptr, nullptr);
  const float standing = static_cast<float>(BG_GetStandingViewHeight());
  float p[3];
  MulAdd(playerOrigin, f, d, p);
  p[2] += standing;
  // The drop runs straight down from p by one standing view height.
  const float q[3] = {p[0], p[1], p[2] - standing};

  TraceResult sight;
  const Bounds point = {};
  // The line goes on for the radius beyond the spot, so a wall just behind it also blocks the
  // placement.
  const float sightEnd[3] = {p[0] + f[0] * r, p[1] + f[1] * r, p[2]};
  Trace(traceChoice, &sight, eye, sightEnd, &point, passEntity);
  if (sight.startSolid || sight.allSolid || CM_TraceHitEntityNum(&sight) != NoEntityNumber) {
    // A blocked view still yields a position: the spot, at the player's own height.
    origin[0] = p[0];
    origin[1] = p[1];
    origin[2] = playerOrigin[2];
    return false;
  }

  TraceResult drop;
  const Bounds box = {{0.0f, 0.0f, 0.0f}, {r, r, r}};
  Trace(traceChoice, &drop, p, q, &box, passEntity);
  for (int32_t i = 0; i < 3; ++i) origin[i] = p[i] + (q[i] - p[i]) * drop.fraction;
  // A normal with z below 0.7, the default, means a slope steeper than about 45 degrees.
  if (drop.startSolid || drop.allSolid || drop.normal[2] < sentry_placement_trace_min_normal->current.value) {
    origin[2] = playerOrigin[2];
    return false;
  }
  // The trace moved the centre of a box reaching r each way, so this lowers the origin to its
  // underside.
  origin[2] -= r;

  const uint16_t hit = CM_TraceHitEntityNum(&drop);
  if (hit == WorldEntityNumber) {
    // The box came to rest on the world, but a thin line reaching 20 units further down may still
    // find a general entity. That entity is reported; finding none doesn't fail the test.
    if (groundEntity) {
      TraceResult probe;
      const float probeEnd[3] = {q[0], q[1], q[2] - GROUND_PROBE_EXTRA};
      Trace(traceChoice, &probe, p, probeEnd, &point, passEntity);
      const uint16_t below = CM_TraceHitEntityNum(&probe);
      if (IsGeneralEntity(below)) *groundEntity = below;
    }
  } else {
    // Standing on an entity is allowed only when the caller asked to be told which one.
    if (!groundEntity || !IsGeneralEntity(hit)) return false;
    *groundEntity = hit;
  }
  if (CM_TraceHitGlassId(&drop)) return false;

  Axis3 axis;
  // Up is the surface normal. The two cross products then give a left and a forward that lie in
  // the surface while keeping the heading of the trace axis.
  for (int32_t i = 0; i < 3; ++i) axis[2][i] = drop.normal[i];
  Math_Vec3Cross(axis[2], f, axis[1]);
  Math_Vec3Cross(axis[1], axis[2], axis[0]);
  Math_AxisToAngles(axis, angles);
  if (!G_SentryFeetTest(traceChoice, passEntity, origin, axis)) return false;
  // The feet test has turned the axis, so the angles are taken again. If it fails, the angles from
  // the bare surface normal remain.
  Math_AxisToAngles(axis, angles);
  return true;
}

bool G_SentryFeetTest(int32_t traceChoice, int32_t passEntity, float* origin, Axis3 axis) {
  const float* offset = sentry_placement_feet_offset->current.vector;
  const float a = offset[0];
  const float b = offset[1];
  const float c = offset[2];
  const float* forward = axis[0];
  const float* left = axis[1];
  const float* up = axis[2];
  float feet[4][3];
  // The feet run round the rectangle: front left, back left, back right, front right. Feet 0 and
  // 2, and 1 and 3, are therefore diagonal pairs, which the code below relies on.
  for (int32_t i = 0; i < 3; ++i) {
    feet[0][i] = origin[i] + forward[i] * a + left[i] * b + up[i] * c;
    feet[1][i] = feet[0][i] - forward[i] * 2.0f * a;
    feet[2][i] = feet[1][i] - left[i] * 2.0f * b;
    feet[3][i] = feet[2][i] + forward[i] * 2.0f * a;
  }
  const float h = sentry_placement_feet_trace_dist_z->current.value;
  const Bounds point = {};
  float drops[4];
  bool onGround[4];
  int32_t misses = 0;
  for (int32_t k = 0; k < 4; ++k) {
    float end[3];
    MulAdd(feet[k], up, -h, end);
    TraceResult r;
    Trace(traceChoice, &r, feet[k], end, &point, passEntity);
    const bool hitSomething = CM_TraceHitEntityNum(&r) != NoEntityNumber && r.fraction < 1.0f;
    onGround[k] = hitSomething && !CM_TraceHitGlassId(&r);
    if (!onGround[k]) {
      ++misses;
      drops[k] = 0.0f;
    } else {
      // The drop is measured from the origin's plane, not from the raised start. With h 20 and c
      // 10, a fraction of 0.75 gives 5 below the plane and 0.25 gives 5 above it.
      drops[k] = h * r.fraction - c;
    }
    MulAdd(feet[k], up, -drops[k], feet[k]);
  }
  float sink = -FLT_MAX;
  for (int32_t pair = 0; pair < 2; ++pair) {
    const int32_t i = pair;
    const int32_t j = pair + 2;
    float di = drops[i];
    float dj = drops[j];
    // A foot without ground borrows the drop of its diagonal partner; a pair with no ground at all
    // counts as 0.
    if (!onGround[i]) di = dj;
    if (!onGround[j]) dj = di;
    const float mean = (onGround[i] || onGround[j]) ? (di + dj) * 0.5f : 0.0f;
    // The larger mean wins, so means of 3 and 1 lower the sentry by 3. A negative result raises
    // it.
    if (mean > sink) sink = mean;
  }
  // This must come before the axis is rewritten, because up points into it.
  MulAdd(origin, up, -sink, origin);

  float d02[3];
  float d13[3];
  for (int32_t i = 0; i < 3; ++i) {
    d02[i] = feet[0][i] - feet[2][i];
    d13[i] = feet[1][i] - feet[3][i];
  }
  float newUp[3];
  // The order of the diagonals makes the product point up; swapped, it would turn the sentry over.
  Math_Vec3Cross(d02, d13, newUp);
  const float length = std::sqrt(newUp[0] * newUp[0] + newUp[1] * newUp[1] + newUp[2] * newUp[2]);
  // Feet offsets of zero would give no length, and the division is skipped.
  if (length > 0.0f)
    for (float& v : newUp) v /= length;
  float oldForward[3] = {axis[0][0], axis[0][1], axis[0][2]};
  for (int32_t i = 0; i < 3; ++i) axis[2][i] = newUp[i];
  Math_Vec3Cross(axis[2], oldForward, axis[1]);
  Math_Vec3Cross(axis[1], axis[2], axis[0]);
  return misses < 2;
}

void G_TurretSetPlacementBox(gentity* ent) {
  ent->world.contents = static_cast<int32_t>((static_cast<uint32_t>(ent->world.contents) & ~0x1u) | 0x2040u);
  ent->world.serverFlags |= 4;
  // Centre and half size: 14 to each side, and from 0 to 56 in height.
  ent->world.box = {{0.0f, 0.0f, 28.0f}, {14.0f, 14.0f, 28.0f}};
  // Linked last, once the contents, flags and box are in place.
  SV_LinkWorldEntity(&ent->world);
}
