// Small shared AI helpers.
#include "ai/nav/ai_helpers.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_services.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

constexpr int32_t kDropMask = 0x820015;
constexpr int32_t kJumpMask = 0x800215;

// Callers without a box (a goal point dropped to the floor) trace a point; the world trace
// itself needs a box.
void WorldTrace(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t mask) {
  // Both halves are zero, so a null box makes the sweep a single point at the traced line.
  static const Bounds kPoint{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  G_TraceWorld(r, start, end, box ? box : &kPoint, NoEntityNumber, mask);
}

AIHelperTraceFn s_trace = WorldTrace;

// The range test comes first, so an index outside the table never reaches the isLive read. The
// last two slots never count as ground, even when live.
bool InUseGround(int32_t n) { return n >= 0 && n < ENTITY_COUNT - 2 && g_entities[n].isLive; }

// Turns a world point into the entity's own frame: the offset from its origin is projected on each
// axis row. With the entity at (100, 0, 0) and axis[0] equal to (0, 1, 0), the point (100, 10, 0)
// gives out[0] = 10.
void ToLocal(const gentity* e, const float* p, float* out) {
  Axis3 axis;
  Math_AnglesToAxis(e->world.angles, axis);
  const float d[3] = {p[0] - e->world.origin[0], p[1] - e->world.origin[1], p[2] - e->world.origin[2]};
  for (int32_t i = 0; i < 3; ++i) out[i] = d[0] * axis[i][0] + d[1] * axis[i][1] + d[2] * axis[i][2];
}

// A box sweep that ran its whole length in the open.
bool ClearSweep(const float* from, const float* to, const Bounds* box, int32_t mask) {
  TraceResult r;
  CM_ResetTraceResult(&r);
  s_trace(&r, from, to, box, mask);
  // The two solid flags are tested besides the fraction, so a sweep that begins inside something
  // counts as blocked even if it reports full length.
  return r.fraction >= 1.0f && !r.startSolid && !r.allSolid;
}

}  // namespace

// Null puts WorldTrace back, so s_trace always holds a function and the helpers call it without a
// check.
void AI_SetHelperTrace(AIHelperTraceFn fn) { s_trace = fn ? fn : WorldTrace; }

void AI_RegisterAgentJumpDvars() {
  constexpr uint32_t kFlags = 0x40;
  Dvar_DefineFloat("agent_jumpSpeed", 1.0f, 0.0f, FLT_MAX, kFlags, "Agent jump speed");
  Dvar_DefineFloat("agent_jumpWallSpeed", 1.12f, 0.0f, FLT_MAX, kFlags, "Agent jump speed when jumping on to a wall");
  Dvar_DefineFloat("agent_jumpGravity", 1550.0f, 0.0f, FLT_MAX, kFlags, "Agent jump gravity");
  Dvar_DefineFloat("agent_jumpWallGravity", 1100.0f, 0.0f, FLT_MAX, kFlags,
                   "Agent jump gravity when jumping on to a wall");
}

// Someone standing on a live entity is remembered relative to that entity, so the remembered spot
// travels with a moving platform. Otherwise the point is kept in world coordinates.
// lastKnownGround records which of the two forms lastKnownPos is in, so both fields have to be
// written together.
void AI_SentientInfoSetLastKnownPos(SentientInfo* info, const Sentient* other, const float* point) {
  const PlayerState* ps = other && other->ent ? G_EntityClientOrAgent(other->ent) : nullptr;
  const int32_t ground = ps ? ps->groundEntity : NoEntityNumber;
  if (InUseGround(ground)) {
    ToLocal(&g_entities[ground], point, info->lastKnownPos);
    info->lastKnownGround = static_cast<int16_t>(ground);
  } else {
    std::memcpy(info->lastKnownPos, point, sizeof(info->lastKnownPos));
    info->lastKnownGround = static_cast<int16_t>(NoEntityNumber);
  }
}

void AI_SentientInfoGetLastKnownPos(const SentientInfo* info, float* out) {
  // The ground entity's transform is applied as it is now, not as it was when the position was
  // stored.
  if (InUseGround(info->lastKnownGround))
    G_EntityLocalToWorld(&g_entities[info->lastKnownGround], info->lastKnownPos, out);
  else
    std::memcpy(out, info->lastKnownPos, sizeof(info->lastKnownPos));
}

void AI_NotifySentientEvent(AIState* ai, gentity* ent, const float* position, int32_t kind, int32_t time) {
  // This return has to come before the first push, or values would be left behind with no notify
  // to take them.
  if (!ai->head.entity || !Scr_IsRunning()) return;
  Scr_ReturnVector(position);
  Scr_ReturnInt(time);
  Scr_ReturnInt(kind);
  if (ent && ent->isLive)
    G_ScriptPushEntity(ent);
  else
    Scr_ReturnUndefined();
  G_EntityNotify(ai->head.entity, G_ScrConstString("known_event"), 4);
}

// Only bit 0 of the filter asks for open sky. An AI without a sentient or a nearest node passes,
// since nothing shows it to be under cover.
bool AI_IsNearestNodeSkyOk(int32_t filter, AIState* ai) {
  if (!(filter & 1) || !ai->head.sentient) return true;
  const pathnode* node = Sentient_GetNearestNode(ai->head.sentient);
  return !node || PathNode_IsOpenToSky(node);
}

gentity* AI_GetEnemyEntity(const AIState* ai) {
  return ai->head.sentient ? EntHandle_Get(&ai->head.sentient->targetEnt) : nullptr;
}

Sentient* AI_GetEnemySentient(const AIState* ai) {
  gentity* e = AI_GetEnemyEntity(ai);
  return e ? e->sentientRec : nullptr;
}

gentity* AI_GetScriptTargetEntity(const AIState* ai) {
  return ai->head.sentient ? EntHandle_Get(&ai->head.sentient->scriptTargetEnt) : nullptr;
}

bool AI_IsScriptTargetLinkedToSelf(const AIState* ai) {
  const gentity* target = AI_GetScriptTargetEntity(ai);
  // The AI's own entity is tested first; without that, an ownerless target and an AI with no
  // entity would compare as equal nulls.
  return target && ai->head.entity && EntHandle_Get(&target->ownerHandle) == ai->head.entity;
}

// The planes are vertical and pass through the AI's own origin; height is ignored. An enemy
// exactly on a plane counts as in front, and with no enemy or no planes the answer is true. For
// the normal (1, 0), an enemy at dx = -5 gives -5 and fails.
bool AI_IsEnemyInFrontOfPlanes(const AIState* ai, const float (*normals)[3], int32_t count) {
  const gentity* enemy = AI_GetEnemyEntity(ai);
  if (!enemy || !ai->head.entity) return true;
  const float dx = enemy->world.origin[0] - ai->head.entity->world.origin[0];
  const float dy = enemy->world.origin[1] - ai->head.entity->world.origin[1];
  for (int32_t i = 0; i < count; ++i)
    if (dx * normals[i][0] + dy * normals[i][1] < 0.0f) return false;
  return true;
}

bool AI_PointInArcShape(const float* point, const BadPlaceArc* arc) { return BadPlace_ArcContains(arc, point, 15.0f); }

void AI_ClearStateHandles(AIState* ai) {
  EntHandle_SetSentient(&ai->head.watchedSentient, -1);
  for (AIEntityWatch& w : ai->head.watches) EntHandle_Set(&w.ent, nullptr);
}

// The clamp is only a lower bound: a height of 50 becomes 80 with it and stays 50 without it,
// while 120 is kept either way.
void AI_SetGoalHeight(AIGoalShape* goal, float height, bool clampHeight) {
  goal->height = clampHeight && height < 80.0f ? 80.0f : height;
}

void AI_SetGoalShape(AIGoalShape* goal, const float* position, float radius, float height, bool clampHeight) {
  std::memcpy(goal->position, position, sizeof(goal->position));
  // Unlike the height, the radius has its minimum applied whatever clampHeight says.
  goal->radius = radius < 4.0f ? 4.0f : radius;
  AI_SetGoalHeight(goal, height, clampHeight);
}

void AI_UpdateStateTimer(SentientInfo* info, bool seen) {
  const int32_t now = level.time;
  info->visible = seen ? 1 : 0;
  // The previous test time must be read before it is overwritten, because the streak test below
  // compares against it.
  const int32_t previousTest = info->lastVisibilityTestTime;
  info->lastVisibilityTestTime = now;
  if (!seen) return;
  // lastVisibleTime equals previousTest exactly when the previous test also saw the target, so an
  // unbroken run of sightings never restarts, however far apart the tests are. After a miss, the
  // run restarts only past a gap of 4000: last seen at 1000 and again at 5000 keeps the old start,
  // at 5001 begins a new one.
  if (info->lastVisibleTime != previousTest && now - info->lastVisibleTime > 4000) info->visibleSinceTime = now;
  info->lastVisibleTime = now;
}

bool AI_IsSamePosition(const float* a, const float* b) { return AI_IsWithinRadius2D(a, b, 2.0f); }

// Height still matters despite the flat radius: 6400 is 80 squared, so points more than 80 apart
// vertically never match.
bool AI_IsWithinRadius2D(const float* a, const float* b, float r) {
  const float dz = a[2] - b[2], dx = a[0] - b[0], dy = a[1] - b[1];
  return dz * dz <= 6400.0f && dx * dx + dy * dy <= r * r;
}

// Sweeps from 18 ahead of the point to 18 behind it along a unit direction and moves the point to
// where the sweep stops. With direction (0, 0, 1) and z = 100, the sweep runs from 118 to 82, and
// a hit at fraction 0.25 gives 109. With no hit the point ends at the far end, 18 behind.
void AI_ProjectAlongDirection(float* point, const Bounds* box, const float* direction) {
  float from[3], to[3];
  for (int32_t i = 0; i < 3; ++i) {
    from[i] = point[i] + 18.0f * direction[i];
    to[i] = point[i] - 18.0f * direction[i];
  }
  TraceResult r;
  CM_ResetTraceResult(&r);
  s_trace(&r, from, to, box, kDropMask);
  if (r.startSolid || r.allSolid) return;
  for (int32_t i = 0; i < 3; ++i) point[i] = from[i] + r.fraction * (to[i] - from[i]);
}

void AI_DropPointToGround(float* point, const Bounds* box) {
  // Starting 18 higher lets a point slightly below the floor still come to rest on top of it.
  float from[3] = {point[0], point[1], point[2] + 18.0f};
  float to[3] = {point[0], point[1], point[2] - 1024.0f};
  TraceResult r;
  CM_ResetTraceResult(&r);
  s_trace(&r, from, to, box, kDropMask);
  // A start in solid leaves the point as it was. A drop that meets nothing still moves it, to 1024
  // below.
  if (r.startSolid || r.allSolid) return;
  for (int32_t i = 0; i < 3; ++i) point[i] = from[i] + r.fraction * (to[i] - from[i]);
}

// Builds a launch arc between the two offset ends and tests it as two straight box sweeps, start
// to apex and apex to end. The arc is written to out even when the result is false.
bool AI_TestJumpArc(const float* start, const float* startDir, const float* end, const float* endDir, float gravity,
                    float speedScale, AIJumpArc* out) {
  for (int32_t i = 0; i < 3; ++i) {
    out->start[i] = start[i] + 23.0f * startDir[i];
    out->end[i] = end[i] + 23.0f * endDir[i];
  }
  const float speed = Math_BallisticMinSpeed(out->start, out->end, gravity) * speedScale;
  const float dx = out->end[0] - out->start[0], dy = out->end[1] - out->start[1];
  const float distance = std::sqrt(dx * dx + dy * dy);
  // The launch angle comes in degrees.
  float angle = Math_BallisticLowAngle(speed, gravity, distance, out->end[2] - out->start[2]) * MATH_DEG2RAD;
  // At the minimum speed the two launch angles meet and the root under them is 0; rounding can
  // take it just below 0 and the angle to NaN, though that speed reaches the end by its making.
  if (std::isnan(angle) && speedScale >= 1.0f && gravity > 0.0f && distance > 0.0f)
    angle = std::atan(speed * speed / (gravity * distance));
  // The apex sits over the horizontal midpoint at the trajectory's height there.
  const float horizontalSpeed = speed * std::cos(angle);
  // Time to reach the horizontal midpoint. A jump with no horizontal distance gets 0, which puts
  // the apex at the start's height.
  const float t = horizontalSpeed > 0.0f ? 0.5f * distance / horizontalSpeed : 0.0f;
  // For a level jump of 100 at gravity 1000 and minimum speed, both speed components are about
  // 223.6 and t is about 0.2236, so the height is 50 - 25 = 25.
  const float height = speed * std::sin(angle) * t - 0.5f * gravity * t * t;
  out->apex[0] = out->start[0] + 0.5f * dx;
  out->apex[1] = out->start[1] + 0.5f * dy;
  out->apex[2] = out->start[2] + height;
  // A speed scale below 1 can leave no launch angle that reaches the end. The resulting NaN
  // carries through to the apex height and is turned into a refusal here, before any sweep uses
  // it.
  if (!std::isfinite(out->apex[2])) return false;
  const Bounds box{{0.0f, 0.0f, 0.0f}, {15.5f, 15.5f, 15.5f}};
  return ClearSweep(out->start, out->apex, &box, kJumpMask) && ClearSweep(out->apex, out->end, &box, kJumpMask);
}

bool AI_BallisticArcClear(const float* start, const float* startDir, const float* end, const float* endDir,
                          float gravity, float speedScale) {
  AIJumpArc arc;
  return AI_TestJumpArc(start, startDir, end, endDir, gravity, speedScale, &arc);
}

bool AI_BoxesOverlap(const Bounds* a, const Bounds* b) {
  for (int32_t i = 0; i < 3; ++i)
    if (std::fabs(a->midPoint[i] - b->midPoint[i]) > a->halfSize[i] + b->halfSize[i]) return false;
  return true;
}

// The notify and the new waypoint limit follow whether or not the node could be claimed, so a null
// node still announces a changed goal.
void AI_ClaimNodeAndNotify(AIState* ai, pathnode* node) {
  Sentient* s = ai->head.sentient;
  if (s && node && PathNode_CanClaim(node, s)) PathNode_Claim(s, node);
  if (ai->head.entity && Scr_IsRunning()) G_EntityNotify(ai->head.entity, G_ScrConstString("goal_changed"), 0);
  ai->head.coverPathWaypointLimit = static_cast<int8_t>(ai->head.path.count);
}

bool AI_IsPointInBadPlace(const float* point, const pathnode* node, int32_t clipMask, int32_t teams,
                          int32_t requiredFilter, int32_t excludedFilter, AIState* ai) {
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* b = BadPlace_Get(i);
    if (!b || !(b->teams & teams)) continue;
    // A place needs every required bit and no excluded one. With required 1 and excluded 2, filter
    // 1 passes and filter 3 does not; zero for both lets every filter through.
    if ((b->filter & requiredFilter) != requiredFilter || (b->filter & excludedFilter)) continue;
    switch (b->kind) {
      case BAD_PLACE_ARC:
        if (BadPlace_ArcContains(&b->arc, point, 15.0f)) return true;
        break;
      case BAD_PLACE_VOLUME:
        if (b->volume.ent && SV_PointTouchesEntity(point, &b->volume.ent->world)) return true;
        break;
      case BAD_PLACE_GLOBAL: {
        // The nearest-node search runs only for a global place and only when the caller gave no
        // node.
        const pathnode* at = node ? node : PathNode_FindNearest(point, clipMask, nullptr);
        if (ai && ai->head.entity && Bot_IsBotEntity(ai->head.entity) && !Bot_BadPlaceKindApplies(ai, BAD_PLACE_GLOBAL))
          break;
        // A sky-only place spares a point whose node is under cover. With no node found, the place
        // still applies.
        if (at && (b->filter & BAD_PLACE_FILTER_SKY) && !PathNode_IsOpenToSky(at)) break;
        return true;
      }
      default:
        break;
    }
  }
  return false;
}

bool AI_IsNodeInBadPlace(const pathnode* node, int32_t clipMask, int32_t teams, AIState* ai) {
  float origin[3];
  PathNode_GetOrigin(node, origin);  // already where a moving parent has taken the node
  // For a node under cover, sky-only places of every kind are dropped by the filter test, not just
  // the global ones.
  const int32_t excluded = PathNode_IsOpenToSky(node) ? 0 : BAD_PLACE_FILTER_SKY;
  return AI_IsPointInBadPlace(origin, node, clipMask, teams, 0, excluded, ai);
}
