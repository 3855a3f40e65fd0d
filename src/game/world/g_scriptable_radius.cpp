// Radius damage to scriptables: the movers near an explosion that can still change state, each
// hit by distance to its bounds when a sight line reaches its centre or a corner.
#include <cmath>

#include "collision/cm_trace.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_trace.h"

namespace {

// Sizes the result array in G_ScriptableRadiusDamage and is passed as the limit, so collected
// entities beyond it are left out.
constexpr int32_t kMaxCollected = 256;
constexpr int32_t kVisibilityMask = 0x802011;

// False once every part stands in its last state; such an instance has nothing left for damage to
// change.
bool CanChangeState(const ScriptableInstance* in) {
  for (int32_t p = 0; p < in->def->partCount; ++p)
    if (in->partStates[p].state + 1 < in->def->parts[p].stateCount) return true;
  return false;
}

// Adds up only the axes on which the point lies outside the box. A point 50 from the middle on one
// axis with half size 20, and within the box on the others, is 30 away; a point inside is 0 away.
float DistanceToBox(const Bounds& box, const float* origin) {
  float sq = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const float d = std::fabs(origin[i] - box.midPoint[i]) - box.halfSize[i];
    if (d > 0.0f) sq += d * d;
  }
  return std::sqrt(sq);
}

// Both tests must pass. The sight test comes first and can spare the full trace, whose fraction
// reaches 1 only if nothing stopped it.
bool PointClear(const float* from, const float* to, int32_t mask) {
  if (!G_SightTraceClear(from, to, NoEntityNumber, NoEntityNumber, mask, 0)) return false;
  TraceResult tr;
  G_TraceWorldPointSimple(&tr, from, to, NoEntityNumber, mask, nullptr);
  return tr.fraction >= 1.0f;
}

}  // namespace

// Fills out with entity numbers in ascending order and returns how many, stopping at maximum.
// Instances below the reserved index are skipped, and boxes that just touch count as overlapping.
int32_t G_CollectScriptableEntities(const Bounds* box, int32_t* out, int32_t maximum) {
  int32_t n = 0;
  for (int32_t e = 0; e < ENTITY_COUNT && n < maximum; ++e) {
    const gentity* ent = &g_entities[e];
    if (!ent->isLive || ent->entityState.kind != ET_SCRIPTMOVER) continue;
    uint32_t index;
    if (!G_GetEntityScriptableIndex(ent, &index) || static_cast<int32_t>(index) < g_scriptables.reserved) continue;
    const ScriptableInstance* in = &g_scriptables.instances[index];
    if (!in->def) continue;
    Bounds cull;
    Scriptable_GetCullBounds(in, &cull);
    bool overlaps = true;
    for (int32_t i = 0; i < 3; ++i)
      if (std::fabs(cull.midPoint[i] - box->midPoint[i]) > cull.halfSize[i] + box->halfSize[i]) overlaps = false;
    if (overlaps) out[n++] = e;
  }
  return n;
}

// Gives the box's centre and four corners of its outline as seen from origin, with flags for those
// worth tracing. Returns false when origin is within one unit of the centre.
bool Scriptable_GetVisibilityPoints(const float* origin, const Bounds* box, float points[5][3], bool keep[5]) {
  const float* c = box->midPoint;
  for (int32_t i = 0; i < 3; ++i) points[0][i] = c[i];
  keep[0] = true;
  float toward[3] = {c[0] - origin[0], c[1] - origin[1], 0.0f};
  float len = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1]);
  // s1: horizontal and across the line of sight; s2 completes the frame.
  float s1[3] = {1.0f, 0.0f, 0.0f};
  // Directly above or below the centre there is no horizontal direction, so the x axis set above
  // stays in use.
  if (len > 0.0f) {
    s1[0] = -toward[1] / len;
    s1[1] = toward[0] / len;
  }
  float line[3] = {c[0] - origin[0], c[1] - origin[1], c[2] - origin[2]};
  float s2[3] = {line[1] * s1[2] - line[2] * s1[1], line[2] * s1[0] - line[0] * s1[2], line[0] * s1[1] - line[1] * s1[0]};
  const float s2len = std::sqrt(s2[0] * s2[0] + s2[1] * s2[1] + s2[2] * s2[2]);
  if (s2len > 0.0f)
    for (float& v : s2) v /= s2len;
  else
    s2[0] = 0.0f, s2[1] = 0.0f, s2[2] = 1.0f;
  // Half the box's extent along s1 and s2. Seen along the x axis, u is the half size in y and v
  // the half size in z.
  float u = 0.0f, v = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    u += std::fabs(s1[i]) * box->halfSize[i];
    v += std::fabs(s2[i]) * box->halfSize[i];
  }
  const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int32_t k = 0; k < 4; ++k) {
    for (int32_t i = 0; i < 3; ++i) points[k + 1][i] = c[i] + signs[k][0] * u * s1[i] + signs[k][1] * v * s2[i];
    keep[k + 1] = true;
  }
  // On a side under 32 the opposite corners lie close together, so just one side is kept: a small
  // u leaves points 3 and 4, a small v leaves 2 and 4. If both are small, the centre alone is
  // traced.
  if (u < 32.0f) keep[1] = keep[2] = false;
  if (v < 32.0f) keep[1] = keep[3] = false;
  if (u < 32.0f && v < 32.0f) keep[4] = false;
  const float dx = c[0] - origin[0], dy = c[1] - origin[1], dz = c[2] - origin[2];
  return dx * dx + dy * dy + dz * dz > 1.0f;
}

bool Scriptable_IsVisibleFromPoint(const Bounds* box, const float* origin, float coneCos, const float* coneDir,
                                   int32_t mask) {
  float points[5][3];
  bool keep[5];
  // Too close for a useful direction, so it counts as visible without a trace.
  if (!Scriptable_GetVisibilityPoints(origin, box, points, keep)) return true;
  for (int32_t k = 0; k < 5; ++k) {
    if (!keep[k]) continue;
    if (coneDir) {
      float d[3] = {points[k][0] - origin[0], points[k][1] - origin[1], points[k][2] - origin[2]};
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // Skips points outside the cone. Only d is divided by its length, so coneDir must be a unit
      // vector; a coneCos of 0.5 allows 60 degrees to either side.
      if (len > 0.0f && (d[0] * coneDir[0] + d[1] * coneDir[1] + d[2] * coneDir[2]) / len < coneCos) continue;
    }
    if (PointClear(origin, points[k], mask)) return true;
  }
  return false;
}

void G_ScriptableRadiusDamage(gentity* inflictor, gentity* attacker, uint32_t weapon, bool alternate,
                              const float* origin, float radius, float maxDamage, float minDamage) {
  // Blasts from an entity that belongs to a scriptable do nothing here, so the hits below can
  // state that no instance inflicted them.
  if (G_ScriptableOwnsEntity(inflictor)) return;
  const int32_t inflictorNumber = inflictor ? G_EntityNumber(inflictor) : WorldEntityNumber;
  const int32_t attackerNumber = attacker ? G_EntityNumber(attacker) : WorldEntityNumber;
  // The clamp to 1 to 256 also keeps the division by r further down from dividing by zero.
  float r = radius;
  if (r < 1.0f) r = 1.0f;
  if (r > 256.0f) r = 256.0f;
  Bounds query{};
  for (int32_t i = 0; i < 3; ++i) {
    query.midPoint[i] = origin[i];
    // The box is wider than the radius and just gathers candidates; the distance test in the loop
    // decides.
    query.halfSize[i] = r * 1.4142135f;
  }
  int32_t found[kMaxCollected];
  const int32_t count = G_CollectScriptableEntities(&query, found, kMaxCollected);
  for (int32_t k = 0; k < count; ++k) {
    uint32_t index;
    ScriptableInstance* in = G_ScriptableForEntity(found[k], &index);
    // Tested just before each hit, so an instance that an earlier hit in this loop brought to its
    // end is passed over.
    if (!in || !in->def || !CanChangeState(in)) continue;
    Bounds box;
    Scriptable_GetWorldBounds(in, &box);
    const float d = DistanceToBox(box, origin);
    if (d * d > r * r) continue;
    // Falls off evenly from the maximum at the box to the minimum at r. With 200 and 50, r 256 and
    // d 128, that is 0.5 * 150 + 50 = 125.
    const int32_t damage = static_cast<int32_t>((1.0f - d / r) * (maxDamage - minDamage) + minDamage);
    if (damage < 1) continue;
    if (!Scriptable_IsVisibleFromPoint(&box, origin, -1.0f, nullptr, kVisibilityMask)) continue;
    const float point[3] = {in->origin[0], in->origin[1], in->origin[2] + 24.0f};
    ScriptableDamage hit{};
    hit.target = found[k];
    hit.inflictor = inflictorNumber;
    hit.attacker = attackerNumber;
    hit.inflictorInstance = SCRIPTABLE_NO_INSTANCE;
    for (int32_t i = 0; i < 3; ++i) {
      hit.point[i] = point[i];
      hit.sourcePoint[i] = origin[i];
    }
    hit.damage = damage;
    // This kind makes Scriptable_ApplyDamage hit every part with thirteen times the amount, so 125
    // becomes 1625 for each.
    hit.meansOfDeath = MOD_EXPLOSIVE;
    hit.weapon = weapon;
    hit.alternate = alternate;
    hit.word1 = 5;
    hit.word2 = 0;
    Scriptable_ApplyDamage(in, static_cast<int32_t>(index), &hit);
  }
}
