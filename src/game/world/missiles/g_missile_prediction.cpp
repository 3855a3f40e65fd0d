// Missile danger notices and grenade landing predictions.
#include "game/world/missiles/g_missile_prediction.h"

#include "ai/nav/ai_events.h"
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

namespace {

constexpr int32_t kStepMs = 50;
constexpr float kFloorZ = 0.7f;
constexpr uint32_t kPredictionClearedMask = 0x2000000u | 0x4000u;
constexpr int32_t kAllTeams = -1;

int32_t OffhandClass(uint32_t weapon, bool alt) {
  const WeaponDef* def = BG_GetWeaponDef(weapon, alt);
  return def ? BG_RecordValue<int32_t>(def, wd::kOffhandClass) : 0;
}

}  // namespace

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
  m->moveClipMask &= ~kPredictionClearedMask;
  float position[3];
  int32_t time = 0;
  const int32_t result = G_PredictMissileLanding(m, m->nextThinkTime - level.time, position, true, &time);
  me->predictedLandingTime = time;
  Math_Vec3Copy(result != 0 ? position : m->world.origin, me->predictedLanding);
  m->moveClipMask = mask;
}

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
  if (nudge[2] > 0.0f) nudge[2] = 0.0f;
  Math_Vec3Add(prev, nudge, path->base);
  path->startTime = t;
}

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
  int32_t t = level.time + kStepMs;
  for (; t < level.time + horizon; t += kStepMs) {
    float next[3];
    BG_EvaluateTrajectory(&path, t, next);
    TraceResult tr;
    G_TraceWorldPoint(&tr, prev, next, pass, mask, nullptr);
    if (tr.startSolid) return 0;
    if (G_TraceSurfaceType(&tr) == SURF_TYPE_GLASS && tr.fraction < 1.0f)
      G_MissilePassThrough(&tr, m, prev, next, BG_GetWeaponDamage(weapon, alt), true,
                           BG_WeaponAlwaysBreaksGlass(weapon, alt));
    float hit[3];
    G_MissileLerp(prev, next, tr.fraction, hit);
    Math_Vec3Copy(hit, prev);
    float fraction = tr.fraction;
    const bool sticks = stickiness == 1 || stickiness == 2 || stickiness == 5 ||
                        (stickiness != 0 && tr.normal[2] > kFloorZ);
    if (sticks && tr.fraction < 1.0f) {
      float from[3], to[3];
      Math_Vec3MA(hit, 0.135f, tr.normal, from);
      Math_Vec3MA(hit, -1.5f, tr.normal, to);
      TraceResult probe;
      G_TraceWorldPoint(&probe, from, to, pass, mask, nullptr);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      if (CM_TraceHitEntityNum(&probe) == WorldEntityNumber) {
        float p[3];
        G_MissileLerp(from, to, probe.fraction, p);
        for (int32_t i = 0; i < 3; ++i) prev[i] = 2.0f * p[i] - to[i];
      }
    } else if (tr.fraction == 1.0f || tr.normal[2] > kFloorZ) {
      float from[3], to[3];
      Math_Vec3Copy(hit, from);
      Math_Vec3Copy(hit, to);
      from[2] += 0.135f;
      to[2] -= 1.5f;
      TraceResult probe;
      G_TraceWorldPoint(&probe, from, to, pass, mask, nullptr);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      float p[3];
      G_MissileLerp(from, to, probe.fraction, p);
      const float correction = p[2] + 1.5f - prev[2];
      prev[2] += correction;
      path.base[2] += correction;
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
