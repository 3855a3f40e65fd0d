// What AIs see and notice of the sentients: the eye, view cones, sight traces, the periodic
// visibility sweep and the notice memory.
#include "ai/nav/ai_perception.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math.h"

#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/sentient.h"
#include "collision/cm_trace.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_turret.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// The zero box makes the sweep a plain line. A nonzero answer from the server means the segment is
// blocked.
bool ServerSightTrace(const float* from, const float* to, int32_t pass, int32_t ignored, int32_t mask) {
  const Bounds zero{};
  int32_t word = 0;
  return SV_TraceWorldAndEntities(&word, from, to, &zero, pass, ignored, mask) != 0;
}

// Shared by all AIs. AI_SetSightTrace turns null into the server trace, so AI_CanSeePoint can call
// this without a check.
AISightTraceFn s_sightTrace = ServerSightTrace;

bool IsBotAI(const AIState* ai) { return ai->head.entity && Bot_IsBotEntity(ai->head.entity); }

float DistSq(const float* a, const float* b) {
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

void NotifySelf(AIState* ai, const char* name) {
  if (!Scr_IsRunning() || !ai->head.entity) return;
  G_EntityNotify(ai->head.entity, ScrStr_FromText(name, 1), 0);
}

// Null without a sentient, so callers must test their own entity before comparing, or null would
// match null.
const gentity* EnemyEntity(const AIState* ai) {
  return ai->head.sentient ? EntHandle_Get(&ai->head.sentient->targetEnt) : nullptr;
}

// A bot's own cone, without a target to widen it.
float BotSightConeCos(AIState* ai) { return Bot_GetSightConeCos(ai, nullptr); }

}  // namespace

void AI_SetSightTrace(AISightTraceFn fn) { s_sightTrace = fn ? fn : ServerSightTrace; }

// Null when the sentient's index lies outside the table. AI_CanSeeSentientCached, AI_IsNoticeStale
// and AI_UpdateSight use the result unchecked and so need a sentient from the table.
SentientInfo* AI_GetSentientInfo(AIState* ai, const Sentient* s) {
  const int32_t i = Sentient_GetIndex(s);
  return i >= 0 && i < SENTIENT_COUNT ? &ai->head.sentientInfo[i] : nullptr;
}

// Refreshes eyePos and viewForward from the first source that applies: the bot code, the player
// state, the eye tag, then the bare origin. Outside the bot branch the forward has no vertical
// part.
void AI_UpdateEye(AIState* ai) {
  gentity* ent = ai->head.entity;
  if (!ent) return;
  AIStateHead& h = ai->head;
  if (IsBotAI(ai)) {
    Bot_UpdateEye(ent);
    return;
  }
  // The brain is read only while agentAIMark is 0, and agentAI below only while it is set.
  if (const PlayerState* ps = ai->agentAIMark == 0 ? ai->brain.ps : nullptr) {
    // Brain-driven AIs look from the player's eye along its view yaw.
    G_GetPlayerEyePosition(ps, h.eyePos);
    // Degrees to radians: a yaw of 90 gives the forward (0, 1, 0).
    const float yaw = ps->viewAngles[1] * 0.017453292f;
    h.viewForward[0] = std::cos(yaw);
    h.viewForward[1] = std::sin(yaw);
    h.viewForward[2] = 0.0f;
    return;
  }
  // Worked out once per level time: the tag transform poses the model.
  if (ai->agentAIMark) {
    if (ai->agentAI.eyeUpdateTime == level.time) return;
    // Stamped before the lookup, so whichever answer comes first, even the fallback without a tag,
    // holds for the rest of this level time.
    ai->agentAI.eyeUpdateTime = level.time;
  }
  float axis[3][3];
  if (G_EntityTagTransform(ent, G_ScrConstString("tag_eye"), axis, h.eyePos)) {
    h.viewForward[0] = axis[0][0];
    h.viewForward[1] = axis[0][1];
    h.viewForward[2] = 0.0f;
    // Dropping the vertical part shortens the vector: a tag pitched 60 degrees down leaves a
    // length of 0.5. The cone tests compare against cosines and need a unit vector.
    Math_Vec2Normalize(h.viewForward);
    return;
  }
  // Without an eye tag there is no facing. The zero forward makes each dot product 0, so a
  // positive cone rejects any point away from the eye.
  for (int32_t i = 0; i < 3; ++i) h.eyePos[i] = ent->world.origin[i];
  h.eyePos[2] += 64.0f;
  h.viewForward[0] = h.viewForward[1] = h.viewForward[2] = 0.0f;
}

void AI_GetEyePosition(const AIState* ai, const gentity* ent, float* out) {
  if (ai && ai->head.entity) {
    // The cast is needed because even a const caller gets a fresh eye, which is written into the
    // AI's own state.
    AI_UpdateEye(const_cast<AIState*>(ai));
    std::memcpy(out, ai->head.eyePos, 12);
    return;
  }
  if (const PlayerState* ps = G_EntityClientOrAgent(ent)) {
    G_GetPlayerEyePosition(ps, out);
    return;
  }
  // Neither an AI nor a player: the bare origin, with no eye height added.
  for (int32_t i = 0; i < 3; ++i) out[i] = ent->world.origin[i];
}

void AI_GetViewForward(AIState* ai, float* out) {
  AI_UpdateEye(ai);
  std::memcpy(out, ai->head.viewForward, 12);
}

// For AIs that are not bots, the current enemy is judged by the normal cone even while the
// alternative one is in force.
float AI_GetViewConeFor(AIState* ai, const gentity* ent) {
  if (IsBotAI(ai)) return Bot_GetSightConeCos(ai, ent);
  if (!ai->head.useAltViewCone || (ent && ent == EnemyEntity(ai))) return ai->head.viewConeCos;
  return ai->head.viewConeCosAlt;
}

// Works in the horizontal plane alone, so height plays no part. The cone is a cosine: 0.5 accepts
// points less than 60 degrees to either side. A point straight above the eye gives 0 and passes
// only a negative cone.
bool AI_IsPointInViewCone(AIState* ai, const float* p) {
  AI_UpdateEye(ai);
  float u[2] = {p[0] - ai->head.eyePos[0], p[1] - ai->head.eyePos[1]};
  const float len = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  if (len > 0.0f) {
    u[0] /= len;
    u[1] /= len;
  }
  float cone;
  if (IsBotAI(ai)) cone = BotSightConeCos(ai);
  else cone = ai->head.useAltViewCone ? ai->head.viewConeCosAlt : ai->head.viewConeCos;
  return u[0] * ai->head.viewForward[0] + u[1] * ai->head.viewForward[1] > cone;
}

// r is a squared distance, and 0 lifts the limit. c is a cosine, and 0 accepts all directions,
// those behind included.
bool AI_IsInViewAndRange(AIState* ai, const float* eye, const float* p, float c, float r) {
  const float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
  const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (r != 0.0f && s > r) return false;
  if (c == 0.0f) return true;
  AI_UpdateEye(ai);
  const float* f3 = ai->head.viewForward;
  const float f = f3[0] * d[0] + f3[1] * d[1] + f3[2] * d[2];
  // Compares squares to avoid a root, so the sign of f has to be tested first. With c 0.5, forward
  // (1, 0, 0) and d (3, 4, 0), f is 3 and s is 25: 6.25 <= 9, so the point is in view.
  return f >= 0.0f && s * c * c <= f * f;
}

bool AI_CanSeePoint(AIState* ai, const float* a, const float* b, int32_t ignored, bool targetIgnoresFoliage) {
  // AI_UpdateSight watches this counter to learn whether a candidate cost a trace. It rises by one
  // per call, even when two segments are traced below.
  ++ai->head.sightTraceCount;
  const bool mounted = IsBotAI(ai) && Bot_IsUsingMountedWeapon(ai->head.entity);
  const int32_t m = mounted ? AI_SIGHT_MASK_MOUNTED : AI_SIGHT_MASK;
  const int32_t noFoliage = m & ~AI_CONTENTS_FOLIAGE;
  const int32_t pass = AI_EntityNumber(ai);
  // Within 128 units foliage does not block. This also keeps the length below at 128 or more, so
  // the division is sound and c falls between a and b.
  if (targetIgnoresFoliage || DistSq(a, b) < 16384.0f) return !s_sightTrace(a, b, pass, ignored, noFoliage);
  if (!ai->head.ignoreCloseFoliage) return !s_sightTrace(a, b, pass, ignored, m);
  // Foliage right at the eye does not hide what lies beyond it.
  const float len = std::sqrt(DistSq(a, b));
  float c[3];
  for (int32_t i = 0; i < 3; ++i) c[i] = a[i] + 128.0f * (b[i] - a[i]) / len;
  // Both parts must be clear: from c onward foliage blocks, while in the first 128 units it does
  // not. For points 512 apart, the last 384 are traced with foliage.
  if (s_sightTrace(c, b, pass, ignored, m)) return false;
  return !s_sightTrace(a, c, pass, ignored, noFoliage);
}

// Tests range and line of sight but no view cone. r is squared, and 0 means no limit.
bool AI_CanSeeBetween(AIState* ai, const float* a, const float* b, float r, int32_t ignored) {
  if (r != 0.0f && DistSq(a, b) > r) return false;
  return AI_CanSeePoint(ai, a, b, ignored, false);
}

namespace {

// The turret the AI mans: its script target, linked to it.
gentity* MannedTurret(const AIState* ai) {
  gentity* t = AI_GetScriptTargetEntity(ai);
  return t && t->turretInfo && AI_IsScriptTargetLinkedToSelf(ai) ? t : nullptr;
}

}  // namespace

bool AI_CanSeePointFromEye(AIState* ai, const float* p, float c, float r, int32_t ignored) {
  AI_UpdateEye(ai);
  float eye[3], angles[3];
  // On a turret the AI looks from the gun when the point lies within its arcs.
  gentity* turret = MannedTurret(ai);
  // The gun's position replaces the eye only as the start of the line. The cone is still measured
  // around the AI's own forward.
  if (!turret || !G_TurretPointInArcs(turret, p, eye, angles)) std::memcpy(eye, ai->head.eyePos, 12);
  // The arithmetic test goes first, so a point out of view costs no trace and leaves
  // sightTraceCount alone.
  return AI_IsInViewAndRange(ai, eye, p, c, r) && AI_CanSeePoint(ai, eye, p, ignored, false);
}

bool AI_CanSeePointInView(AIState* ai, const float* p) {
  float cone;
  if (IsBotAI(ai)) cone = BotSightConeCos(ai);
  else cone = ai->head.useAltViewCone ? ai->head.viewConeCosAlt : ai->head.viewConeCos;
  return AI_CanSeePointFromEye(ai, p, cone, ai->head.maxSightDistSq, ENTITY_COUNT - 1);
}

// ent must lie in g_entities, since its number comes from the pointer difference. It is passed as
// the entity to ignore, so that the target's own body does not block the line to it.
bool AI_CanSeeTarget(AIState* ai, const float* p, const gentity* ent) {
  return AI_CanSeePointFromEye(ai, p, AI_GetViewConeFor(ai, ent), ai->head.maxSightDistSq,
                               static_cast<int32_t>(ent - g_entities));
}

namespace {

void AI_RecordVisibility(AIState* ai, gentity* ent, SentientInfo* info, bool seen) {
  // A bot takes in only the targets its sighting rules let it consider; what the test
  // itself answered stays the caller's.
  if (seen && IsBotAI(ai)) seen = Bot_CanConsiderTarget(ai, ent);
  // Read before the timer update, which is handed the same record; the notifies below depend on
  // the change from the old state.
  const bool wasVisible = info->visible != 0;
  AI_UpdateStateTimer(info, seen);
  const int32_t selfNum = AI_EntityNumber(ai);
  // Bot-brain agents hear of a hostile client only when its visibility changes, not on each test.
  if (Agent_IsBotBrainAgentNum(selfNum) && wasVisible != seen && ent->gameClient && ai->head.sentient &&
      !Sentient_IsFriendlyTo(ai->head.sentient, ent->sentientRec)) {
    NotifySelf(ai, seen ? "enemy_sighted" : "enemy_sighted_lost");
    if (!seen) return;
  }
  // Losing sight leaves the notice memory as it was, so the last known position survives.
  if (!seen) return;
  if (!wasVisible && ent == EnemyEntity(ai)) NotifySelf(ai, "enemy_visible");
  // Runs on each successful test, not just the first, which keeps the notice time and position
  // current while the target stays in view.
  AI_NoticeSentient(ai, ent->sentientRec, 24);
}

}  // namespace

// Treats the box as centred on t and turned with the vehicle. t is left unchanged when no face is
// found, as when eye and target coincide.
void AI_ClipSightPointToVehicle(const gentity* vehicle, const float* eye, float* t) {
  Axis3 axis;
  Math_AnglesToAxisFast(vehicle->world.angles, axis);
  const float w[3] = {eye[0] - t[0], eye[1] - t[1], eye[2] - t[2]};
  float v[3];
  // The line from target to eye, expressed in the vehicle's own axes so that the half sizes can be
  // compared directly.
  for (int32_t i = 0; i < 3; ++i) v[i] = w[0] * axis[i][0] + w[1] * axis[i][1] + w[2] * axis[i][2];
  const float* h = vehicle->world.box.halfSize;
  float k = 0.0f;
  bool found = false;
  for (int32_t f = 0; f < 3 && !found; ++f) {
    if (v[f] == 0.0f) continue;
    // k scales the line to reach this pair of faces; the hit counts when the other two coordinates
    // stay inside. With half sizes (100, 40, 30) and v (200, 50, 0), k is 0.5 and the point (100,
    // 25, 0) is on the front face.
    k = h[f] / std::fabs(v[f]);
    const int32_t a = (f + 1) % 3, b = (f + 2) % 3;
    found = h[a] > std::fabs(v[a] * k) && h[b] > std::fabs(v[b] * k);
  }
  if (!found) return;
  const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len <= 0.0f) return;
  // With k 0.5 the point ends up halfway between eye and target.
  const float l = len * std::fabs(k - 1.0f);
  // Toward the target from the eye, stopping where the line enters the box around it.
  for (int32_t i = 0; i < 3; ++i) t[i] = eye[i] + l * (-w[i] / len);
}

// c is a cone cosine and r a squared range. Sentients are tested from the eye or the manned gun
// and may update the AI's memory; other entities get a plain point test and leave no record.
bool AI_CanSeeEntity(AIState* ai, gentity* ent, float c, float r) {
  bool result;
  SentientInfo* info = nullptr;
  const int32_t number = static_cast<int32_t>(ent - g_entities);
  if (Sentient* s = ent->sentientRec) {
    info = AI_GetSentientInfo(ai, s);
    AI_UpdateEye(ai);
    float eye[3], t[3];
    std::memcpy(eye, ai->head.eyePos, 12);
    Sentient_GetSightPosition(s, t);
    if (gentity* turret = MannedTurret(ai)) {
      const float zero[3] = {0.0f, 0.0f, 0.0f};
      float aim[3], tag[3], angles[3];
      std::memcpy(aim, t, sizeof(aim));
      if (G_TurretTargetAngles(turret, ent, zero, aim, tag, angles)) {
        std::memcpy(eye, tag, sizeof(eye));
      } else if (level.time - info->lastNoticeTime >= 1000 &&
                 Math_Vec2DistanceSq(aim, ai->head.entity->world.origin) >= 262144.0f) {
        // Long unnoticed and far outside the gun's arcs: not seen, and nothing learnt.
        return false;
      }
    }
    if (ent->vehicleInstance) AI_ClipSightPointToVehicle(ent, eye, t);
    // Other AIs see a sentient in any direction here, since cone 0 turns the test off. The
    // caller's c still decides below whether the result is recorded.
    const float cone = IsBotAI(ai) ? c : 0.0f;
    // The sentient can shorten the range: with maxVisibleDist 1000 and r 4000000 it is seen up to
    // 1000 units, not 2000.
    const float range = std::min(r, s->maxVisibleDist * s->maxVisibleDist);
    result = AI_IsInViewAndRange(ai, eye, t, cone, range) &&
             AI_CanSeePoint(ai, eye, t, number, (s->flags & SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING) != 0);
  } else {
    float t[3];
    if (!G_EntityTagOrigin(ent, G_ScrConstString("tag_eye"), t) && !G_EntityTagOrigin(ent, G_ScrConstString("tag_aim"), t))
      G_EntityEyePosition(ent, t);
    if (ent->vehicleInstance) {
      AI_UpdateEye(ai);
      AI_ClipSightPointToVehicle(ent, ai->head.eyePos, t);
    }
    result = AI_CanSeePointFromEye(ai, t, c, r, number);
  }
  if (info) {
    const float c0 = AI_GetViewConeFor(ai, ent);
    // A larger cosine is a narrower cone. With c0 at 0.5, success at c 0.2 proves nothing, because
    // the target may stand outside the real cone, but failure at 0.2 with enough range does count.
    const float r0 = ai->head.maxSightDistSq;
    // Only tests at least as strict (seen) or as lenient (not seen) as the AI's own sight
    // speak for it.
    if ((result && c >= c0 && r <= r0) || (!result && c <= c0 && r >= r0)) AI_RecordVisibility(ai, ent, info, result);
  }
  return result;
}

bool AI_CanSeeEntityDefault(AIState* ai, gentity* ent) {
  return AI_CanSeeEntity(ai, ent, AI_GetViewConeFor(ai, ent), ai->head.maxSightDistSq);
}

bool AI_CanSeeSentientCached(AIState* ai, const Sentient* s, int32_t age) {
  const SentientInfo* info = AI_GetSentientInfo(ai, s);
  // A test time of 0 means never tested. With a test at 5000 and an age of 250, the stored answer
  // serves through 5250. For a bot the stored flag may be false where the test itself succeeded,
  // as AI_RecordVisibility filters it.
  if (info->lastVisibilityTestTime != 0 && info->lastVisibilityTestTime + age >= level.time) return info->visible != 0;
  return AI_CanSeeEntityDefault(ai, s->ent);
}

void AI_UpdateSight(AIState* ai) {
  const Sentient* self = ai->head.sentient;
  if (!self || !ai->head.entity) return;
  const int32_t mask = AI_EnemyTeamMask(self->eTeam);
  if (!mask) return;
  struct Candidate {
    Sentient* s;
    float distSq;
    float priority;
  };
  // A sentient is listed at most once, so one slot per sentient is enough.
  Candidate list[SENTIENT_COUNT];
  int32_t count = 0;
  bool anyClose = false;
  const float* origin = ai->head.entity->world.origin;
  const int32_t now = level.time;
  for (Sentient* s = Sentient_FirstInTeamMask(mask); s; s = Sentient_NextInTeamMask(s, mask)) {
    if (s == self || !s->ent || s->ent->entityState.kind == ET_INVISIBLE) continue;
    if (s->ent->gameClient && s->ent->gameClient->session.connectState != CON_CONNECTED) continue;
    float o[3];
    Sentient_GetOrigin(s, o);
    const float d = DistSq(o, origin);
    // Skips a sentient at exactly the same spot, which would put 0 into the inverse square root
    // below.
    if (d == 0.0f) continue;
    const SentientInfo* info = AI_GetSentientInfo(ai, s);
    const float stale = static_cast<float>(std::max(now - info->lastVisibilityTestTime - 100, 0));
    // Priority is staleness over distance, with the first 100 ms free. A test 1100 ms old at 500
    // units scores about 2, one 600 ms old at 100 units about 5, so the nearer goes first.
    list[count++] = {s, d, stale * Math_FastInvSqrt(d)};
    if (d <= 262144.0f) anyClose = true;
  }
  std::sort(list, list + count, [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
  const int32_t before = ai->head.sightTraceCount;
  const bool bot = IsBotAI(ai);
  for (int32_t i = 0; i < count; ++i) {
    const SentientInfo* info = AI_GetSentientInfo(ai, list[i].s);
    // Within 512 units a sentient is due again as soon as level time has advanced; farther ones
    // wait sightRetestMs.
    const int32_t interval = list[i].distSq <= 262144.0f ? 0 : ai->head.sightRetestMs;
    if (info->lastVisibilityTestTime == 0 || info->lastVisibilityTestTime + interval < now)
      AI_CanSeeEntityDefault(ai, list[i].s->ent);
    // The sweep ends after the first candidate that cost a sight trace; those rejected by range or
    // cone do not use up the turn. A bot with an enemy within 512 units goes through the whole
    // list.
    if (ai->head.sightTraceCount != before && !(bot && anyClose)) break;
  }
}

void AI_NoticeSentient(AIState* ai, const Sentient* s, int32_t kind) {
  if (!s || !s->ent) return;
  // Bots ignore the dead, and their own hook can refuse the notice before anything is written.
  if (IsBotAI(ai) && (s->ent->health <= 0 || !Bot_OnNoticeSentient(ai->head.entity, s, kind))) return;
  SentientInfo* info = AI_GetSentientInfo(ai, s);
  if (!info) return;
  info->lastNoticeTime = level.time;
  float origin[3];
  Sentient_GetOrigin(s, origin);
  // Kept relative to what the sentient stands on, so a mover carries the belief along.
  AI_SentientInfoSetLastKnownPos(info, s, origin);
  info->nearestNodeAtNotice = Sentient_GetNearestNode(const_cast<Sentient*>(s));
  info->noticeKind = static_cast<uint8_t>(kind);
  AI_NotifySentientEvent(ai, s->ent, origin, kind, info->lastNoticeTime);
}

void AI_NoticeSentientFar(AIState* ai, const Sentient* s, const float* position, int32_t kind) {
  SentientInfo* info = AI_GetSentientInfo(ai, s);
  // A report from afar may not overwrite a notice from the last 10 seconds.
  if (!info || level.time - info->lastNoticeTime <= 10000) return;
  info->lastNoticeTime = level.time;
  AI_SentientInfoSetLastKnownPos(info, s, position);
  // The position comes from the caller and need not be where the sentient stands, so its nearest
  // node would not fit.
  info->nearestNodeAtNotice = nullptr;
  info->noticeKind = static_cast<uint8_t>(kind);
  AI_NotifySentientEvent(ai, s ? s->ent : nullptr, position, kind, level.time);
}

bool AI_IsNoticeStale(AIState* ai, const Sentient* s) {
  const SentientInfo* info = AI_GetSentientInfo(ai, s);
  // Stale when never noticed or at least 2 seconds old: 1999 ms is fresh, 2000 is not.
  return info->lastNoticeTime <= 0 || level.time - info->lastNoticeTime >= 2000;
}

void AI_MarkSentientSighted(AIState* ai, const Sentient* s) {
  if (SentientInfo* info = AI_GetSentientInfo(ai, s)) info->lastSightingTime = level.time;
}

// On false, out is left untouched.
bool AI_GetSentientNotice(const AIState* ai, const Sentient* other, SentientNotice* out) {
  const int32_t i = Sentient_GetIndex(other);
  if (!ai || i < 0 || i >= SENTIENT_COUNT) return false;
  const SentientInfo& info = ai->head.sentientInfo[i];
  out->visible = info.visible != 0;
  out->lastNoticeTime = info.lastNoticeTime;
  AI_SentientInfoGetLastKnownPos(&info, out->lastKnownPos);
  return true;
}

float AI_GetMaxSightDistSq(const AIState* ai) { return ai->head.maxSightDistSq; }
void AI_SetMaxSightDistSq(AIState* ai, float value) { ai->head.maxSightDistSq = value; }

void AI_ForgetSentient(AIState* ai, const Sentient* other) {
  if (IsBotAI(ai)) Bot_ClearSentientRecord(ai->head.sentient, other);
  if (SentientInfo* info = AI_GetSentientInfo(ai, other)) {
    // Forgetting zeroes the whole record, the notice kind too: a forgotten sentient is not one
    // that was never noticed.
    std::memset(info, 0, sizeof(*info));
    // Zero is a real entity number, so the cleared field would otherwise point at entity 0 as the
    // ground.
    info->lastKnownGround = ENTITY_COUNT - 1;
  }
}

// Puts the AI back on its normal cone for all targets.
void AI_ClearThreatUpdateFlag(AIState* ai) { ai->head.useAltViewCone = 0; }
