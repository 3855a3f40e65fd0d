// Missile danger notices and grenade landing predictions.
#include "game/world/missiles/g_missile_prediction.h"

#include <algorithm>
#include <cmath>

#include "ai/nav/ai_events.h"
#include "collision/cm_world_sectors.h"
#include "core/math.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_glass.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_missile_impact.h"
#include "server/sv_world.h"

namespace {

// Warns the AI of missiles in flight and works out where a grenade will come to rest.
// G_BroadcastMissileDanger pings for a missile and, for offhand class 1 grenades, first refreshes
// the stored landing, which is predicted once and later replaced by the real position. The
// prediction walks a local copy of the trajectory in 50 ms steps; Prover traces each step and
// G_PredictMissileBounce rewrites the copy at a hit. The results are kept in the MissileEntity,
// and the missile's clip mask is changed only while a prediction runs.
constexpr int32_t kStepMs = 50;
constexpr float kFloorZ = 0.7f;
constexpr uint32_t kPredictionClearedMask = 0x2000000u | 0x4000u;
constexpr int32_t kAllTeams = -1;

// The ground probe of an open step reaches this far below its point and starts this far above.
constexpr float kProbeBelow = 1.5f;
constexpr float kProbeAbove = 0.135f;
// Steps of the flight ahead that one proof covers, and the distance every geometry bound keeps
// from a proven box (far more than any trace's back-off, so rounding never matters).
constexpr int32_t kProofSteps = 8;
constexpr float kProofMargin = 1.0f;
// Widens the proven box itself, so a trace that ends right at the edge of the path's extent still
// counts as inside.
constexpr float kProofPad = 0.05f;

// A box that no brush, terrain or static model reaches. Most of a prediction is flight through
// open air, known in advance until the next hit, so one proof over the steps ahead spares the
// world part of the traces in them; traces that stay inside still meet the entities.
struct ClearBox {
  bool valid = false;
  // Means something only while valid is true: a failed proof clears valid and leaves this as it
  // was.
  bool noEntities = false;  // and no entity but the pass entity in the sectors it reaches
  float mins[3] = {0.0f, 0.0f, 0.0f};
  float maxs[3] = {0.0f, 0.0f, 0.0f};

  // Testing the two ends covers the whole segment because a box is convex. The comparisons are
  // written so that a NaN coordinate fails them.
  bool Holds(const float* a, const float* b) const {
    if (!valid) return false;
    for (int32_t i = 0; i < 3; ++i) {
      if (!(a[i] >= mins[i] && a[i] <= maxs[i] && b[i] >= mins[i] && b[i] <= maxs[i])) return false;
    }
    return true;
  }
};

// Keeps the last proven box and picks the cheapest trace it allows. The mask and pass entity must
// be set before the first proof, since the box holds only for them.
struct Prover {
  ClearBox box;
  int32_t steps = kProofSteps;
  int32_t mask = 0;
  int32_t pass = 0;

  // The box over the segment from prev and the next steps of the path from t, their ground
  // probes included; kept when nothing of the world comes near it.
  void Prove(const Trajectory& path, const float* prev, int32_t t) {
    float lo[3], hi[3];
    Math_Vec3Copy(prev, lo);
    Math_Vec3Copy(prev, hi);
    for (int32_t k = 0; k < steps; ++k) {
      float p[3];
      BG_EvaluateTrajectory(&path, t + k * kStepMs, p);
      for (int32_t i = 0; i < 3; ++i) {
        // Only the vertical axis grows, because the ground probe is vertical: a point at z 100
        // needs 98.5 to 100.135.
        const float down = i == 2 ? kProbeBelow : 0.0f, up = i == 2 ? kProbeAbove : 0.0f;
        lo[i] = std::min(lo[i], p[i] - down);
        hi[i] = std::max(hi[i], p[i] + up);
      }
    }
    Bounds query;
    for (int32_t i = 0; i < 3; ++i) {
      lo[i] -= kProofPad;
      hi[i] += kProofPad;
      query.midPoint[i] = 0.5f * (lo[i] + hi[i]);
      // The world is asked about a larger box than the one stored: a stored span of -0.05 to 10.05
      // is queried as -1.05 to 11.05.
      query.halfSize[i] = 0.5f * (hi[i] - lo[i]) + kProofMargin;
    }
    // Far-off or broken numbers prove nothing.
    bool sane = true;
    for (int32_t i = 0; i < 3; ++i) sane = sane && std::fabs(query.midPoint[i]) < 1e6f && query.halfSize[i] < 1e5f;
    if (sane && CM_BoxClearOfWorld(&query, mask) && CM_BoxClearOfStaticModels(&query, mask)) {
      box.valid = true;
      // Entities in the way do not spoil the proof; they only decide whether Trace may skip
      // tracing altogether.
      box.noEntities = CM_BoxClearOfEntities(&query, mask, pass == WORLD_NO_ENTITY ? -1 : pass);
      Math_Vec3Copy(lo, box.mins);
      Math_Vec3Copy(hi, box.maxs);
      steps = kProofSteps;
      return;
    }
    box.valid = false;
    // After a failure the next attempt looks less far ahead, 8, 4, 2, then 1 step, so that a short
    // clear stretch near geometry can still be proven. A success goes back to 8.
    steps = std::max(1, steps / 2);
  }

  // Inside a box without entities the reset result stands for a miss. Inside a box that may hold
  // entities only the world part is spared, and a segment that leaves the box gets the full trace.
  void Trace(TraceResult* tr, const float* from, const float* to) const {
    if (box.Holds(from, to) && box.noEntities) {
      CM_ResetTraceResult(tr);
    } else if (box.Holds(from, to)) {
      G_TraceWorldPointPastClearWorld(tr, from, to, pass, mask, nullptr);
    } else {
      G_TraceWorldPoint(tr, from, to, pass, mask, nullptr);
    }
  }
};

int32_t OffhandClass(uint32_t weapon, bool alt) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, alt);
  return def ? BG_RecordValue<int32_t>(def, wd::kOffhandClass) : 0;
}

}  // namespace

// Missiles whose handler row is not a grenade's ping on every call. Grenades of an offhand class
// other than 1 give neither a ping nor a prediction. The landing is refreshed on each call, while
// the ping waits 250 ms: after one at 1000 the next comes at 1250 or later.
void G_BroadcastMissileDanger(gentity* m) {
  const int32_t row = m->handlerRow < ENT_HANDLER_COUNT ? m->handlerRow : 0;
  if (g_entityHandlers[row].meansOfDeath != MOD_GRENADE) {
    AIEvent_Broadcast(m, AI_EVENT_PROJECTILE_PING, kAllTeams, m->world.origin);
    return;
  }
  if (OffhandClass(m->entityState.weapon, m->entityState.weaponAlternate != 0) != 1) return;
  G_UpdateGrenadeLandingPrediction(m);
  MissileEntity* me = G_Missile(m);
  if (level.time - me->lastDangerTime >= GRENADE_PING_INTERVAL_MS) {
    AIEvent_Broadcast(m, AI_EVENT_GRENADE_PING, kAllTeams, m->world.origin);
    me->lastDangerTime = level.time;
  }
}

// A landing time of 0 means nothing was predicted yet. Once set, the prediction is kept until its
// time has passed; from then on each later call stores the current time and the missile's real
// origin.
void G_UpdateGrenadeLandingPrediction(gentity* m) {
  MissileEntity* me = G_Missile(m);
  if (me->predictedLandingTime != 0) {
    if (level.time > me->predictedLandingTime) {
      me->predictedLandingTime = level.time;
      Math_Vec3Copy(m->world.origin, me->predictedLanding);
    }
    return;
  }
  const uint32_t mask = m->moveClipMask;
  // G_PredictMissileLanding reads its mask from the missile, so the bits must be out before the
  // call and the saved mask put back after it.
  m->moveClipMask &= ~kPredictionClearedMask;
  float position[3];
  int32_t time = 0;
  const int32_t result = G_PredictMissileLanding(m, m->nextThinkTime - level.time, position, true, &time);
  me->predictedLandingTime = time;
  // With no usable prediction the current origin stands in, yet the time is still stored, so the
  // prediction is not tried again.
  Math_Vec3Copy(result != 0 ? position : m->world.origin, me->predictedLanding);
  m->moveClipMask = mask;
}

// Velocity is taken at the impact time, but the new path starts at t, the end of the step. A path
// type of 0 tells the caller that the missile has stopped.
void G_PredictMissileBounce(gentity* m, Trajectory* path, const TraceResult* trace, int32_t t, int32_t impactTime,
                            const float* prev, const float* hit) {
  const bool alt = m->entityState.weaponAlternate != 0;
  const uint32_t weapon = m->entityState.weapon;
  float v[3];
  BG_EvaluateTrajectoryDelta(path, impactTime, v);
  const float d = G_ReflectMissileVelocity(v, trace->normal, weapon, alt, path->delta);
  bool stops = false;
  if (m->gameFlags & GFL_CLIPS_TO_GROUND) {
    float speed = 0.0f, direction[3];
    const bool rolls = G_ApplyMissileSurfaceBounce(v, d, trace->normal, G_TraceSurfaceType(trace), weapon, alt,
                                                   path->delta, &speed, direction);
    // A grenade that would roll on counts as landed where it touched; the roll's speed and
    // direction are dropped.
    stops = (BG_GetWeaponClass(weapon, alt) == WEAPCLASS_GRENADE && rolls) ||
            G_MissileCanStick(weapon, alt, trace, path->delta);
  }
  if (stops) {
    path->type = 0;
    path->startTime = 0;
    path->duration = 0;
    Math_Vec3Copy(hit, path->base);
    Math_Vec3Set(path->delta, 0.0f, 0.0f, 0.0f);
    return;
  }
  float nudge[3];
  Math_Vec3Scale(trace->normal, 0.1f, nudge);
  // The new start moves 0.1 off the surface, but never upwards: a wall with normal (1,0,0) pushes
  // it 0.1 along x, a flat floor not at all, a ceiling 0.1 down.
  if (nudge[2] > 0.0f) nudge[2] = 0.0f;
  Math_Vec3Add(prev, nudge, path->base);
  path->startTime = t;
}

// Returns 0, with position unwritten, when a step starts in solid or hits sky. With bounces in
// force the return value is just the next think time; the landing time comes out through the time
// pointer, which keeps the think time if the missile never stops.
int32_t G_PredictMissileLanding(gentity* m, int32_t horizon, float* position, bool bounce, int32_t* time) {
  const bool alt = m->entityState.weaponAlternate != 0;
  const uint32_t weapon = m->entityState.weapon;
  const int32_t pass = G_MissilePassEntity(m);
  const int32_t mask = static_cast<int32_t>(m->moveClipMask);
  const int32_t stickiness = BG_GetWeaponStickiness(weapon, alt);
  const bool bounces = bounce && (m->gameFlags & GFL_CLIPS_TO_GROUND);
  Trajectory path = m->entityState.positionTrajectory;
  float prev[3];
  BG_EvaluateTrajectory(&path, level.time, prev);
  *time = m->nextThinkTime;
  Prover prover;
  prover.mask = mask;
  prover.pass = pass;
  // The end is exclusive: a horizon of 200 ms checks 50, 100 and 150 ms ahead. A horizon of 50 or
  // less checks nothing and yields the present position.
  int32_t t = level.time + kStepMs;
  for (; t < level.time + horizon; t += kStepMs) {
    float next[3];
    BG_EvaluateTrajectory(&path, t, next);
    // A box proven before a bounce stays good after it, as it describes space and not the path; a
    // new proof is needed only once a step leaves it.
    if (!prover.box.Holds(prev, next)) prover.Prove(path, prev, t);
    TraceResult tr;
    prover.Trace(&tr, prev, next);
    if (tr.startSolid) return 0;
    if (G_TraceSurfaceType(&tr) == SURF_TYPE_GLASS && tr.fraction < 1.0f)
      G_MissilePassThrough(&tr, m, prev, next, BG_GetWeaponDamage(weapon, alt), true,
                           BG_WeaponAlwaysBreaksGlass(weapon, alt));
    float hit[3];
    G_MissileLerp(prev, next, tr.fraction, hit);
    Math_Vec3Copy(hit, prev);
    float fraction = tr.fraction;
    // Weapons that always stick do so at any slope; other sticky ones only on floors, with a
    // normal z above 0.7, up to about 45 degrees.
    const bool sticks = G_MissileAlwaysSticks(weapon, alt) || (stickiness != 0 && tr.normal[2] > kFloorZ);
    if (sticks && tr.fraction < 1.0f) {
      float from[3], to[3];
      // The sticking probe runs along the surface normal instead of straight down, so it works on
      // walls and ceilings too.
      Math_Vec3MA(hit, kProbeAbove, tr.normal, from);
      Math_Vec3MA(hit, -kProbeBelow, tr.normal, to);
      TraceResult probe;
      prover.Trace(&probe, from, to);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      if (CM_TraceHitEntityNum(&probe) == WorldEntityNumber) {
        float p[3];
        G_MissileLerp(from, to, probe.fraction, p);
        // Mirrors the probe's end about the contact: with a floor at z 10 the probe ends at 8.5,
        // and 2 * 10 - 8.5 leaves the missile at 11.5, 1.5 clear of the surface.
        for (int32_t i = 0; i < 3; ++i) prev[i] = 2.0f * p[i] - to[i];
      }
    } else if (tr.fraction == 1.0f || tr.normal[2] > kFloorZ) {
      // Open steps are probed as well, so a missile passing within 1.5 units above ground counts
      // as touching it.
      float from[3], to[3];
      Math_Vec3Copy(hit, from);
      Math_Vec3Copy(hit, to);
      from[2] += kProbeAbove;
      to[2] -= kProbeBelow;
      TraceResult probe;
      prover.Trace(&probe, from, to);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      float p[3];
      G_MissileLerp(from, to, probe.fraction, p);
      // Sets the missile 1.5 above the contact: with ground at z 10 and the missile at 10.5 the
      // correction is 1.0, giving 11.5.
      const float correction = p[2] + kProbeBelow - prev[2];
      prev[2] += correction;
      path.base[2] += correction;
      // The sky test and the bounce below must see the ground's normal and surface, not those of
      // the step's own trace.
      tr = probe;
    }
    if (fraction == 1.0f) continue;
    if (tr.surfaceFlags & SURF_FLAG_SKY) return 0;
    if (bounces) {
      G_PredictMissileBounce(m, &path, &tr, t, t - kStepMs + static_cast<int32_t>(fraction * kStepMs), prev, hit);
      path.startTime = t;
      if (path.type != 0) continue;
    }
    *time = t;
    break;
  }
  Math_Vec3Copy(prev, position);
  return bounces ? m->nextThinkTime : t;
}
