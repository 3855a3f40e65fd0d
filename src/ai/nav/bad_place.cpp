// Bad places and their per-team link marks.
#include "ai/nav/bad_place.h"

#include <cmath>
#include <cstring>

#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/world/g_entity.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Keeps a fixed table of bad places and turns each one into per-team counters on the path links
// that lead into it. Creation fills a free slot, raises the counters through BadPlace_Mark and
// then cuts AI paths; removal lowers the counters first and only then empties the slot, since
// unmarking reads the slot's own kind, area, teams and filter. Counting, rather than flagging,
// lets overlapping places share a link. A frame pass expires places and broadcasts their events.
constexpr int32_t kGatherMax = 512;
constexpr int32_t kEventArc = 21;
constexpr int32_t kEventVolume = 24;
constexpr int32_t kEventGlobal = 27;

BadPlace s_places[BAD_PLACE_COUNT];
NodeQueryHit s_hits[kGatherMax];
// Where each volume's entity stood when its links were marked: unmarking must take back the
// links it marked, wherever the entity has moved since. Derived state, renewed by every mark.
WorldEntity s_markedShape[BAD_PLACE_COUNT];
bool s_shapeMarked[BAD_PLACE_COUNT];

// The sky test is made afresh at each mark and unmark, so a node whose openness changes in between
// needs BadPlace_RemarkFiltered around the change.
bool PassesFilter(const BadPlace& b, const pathnode* node) {
  return !(b.filter & BAD_PLACE_FILTER_SKY) || PathNode_IsOpenToSky(node);
}

// Rebuilds the summary from every link, because one lowered counter doesn't tell whether another
// link still holds that team. Bit k stands for team k + 1, one lower than in BadPlace::teams: team
// 2 is bit 1 here and bit 2 there.
void RecountNodeTeams(pathnode* node) {
  uint8_t teams = 0;
  for (int32_t i = 0; i < node->totalLinkCount; ++i)
    for (int32_t k = 0; k < 3; ++k)
      if (node->links[i].badPlaceCount[k]) teams |= static_cast<uint8_t>(1 << k);
  node->badPlaceTeams = teams;
}

void MarkLink(const BadPlace& b, pathlink* link, int32_t delta) {
  for (int32_t k = 0; k < 3; ++k) {
    // Counter k belongs to team k + 1, so teams = 6 touches counters 0 and 1 and leaves counter 2
    // alone.
    if (!(b.teams & (1 << (k + 1)))) continue;
    uint8_t& count = link->badPlaceCount[k];
    // A counter never wraps: an unmark without its mark must not make the link bad for good.
    if (delta < 0 && count == 0) continue;
    count = static_cast<uint8_t>(count + delta);
  }
}

float Sweep(const BadPlaceArc& a) {
  float sweep = a.yawEnd - a.yawStart;
  // An arc may cross yaw 0: from 350 to 20 gives -330, which becomes a sweep of 30 degrees.
  if (sweep < 0.0f) sweep += 360.0f;
  return sweep;
}

bool FullCircle(const BadPlaceArc& a) { return a.yawStart == 0.0f && a.yawEnd == 360.0f; }

// Equal start and end yaws (other than the full circle) sweep nothing.
bool EmptyArc(const BadPlaceArc& a) { return !FullCircle(a) && Sweep(a) == 0.0f; }

// The normals of the sector's two straight edges face the swept side, so a negative dot product
// means a point lies beyond that edge.
void PlaneNormals(const BadPlaceArc& a, float* na, float* nb) {
  float forward[3], right[3];
  Math_YawToVectors(a.yawStart, forward, right);
  na[0] = -right[0];
  na[1] = -right[1];
  Math_YawToVectors(a.yawEnd, forward, right);
  nb[0] = right[0];
  nb[1] = right[1];
}

bool Unparented(const pathnode* n) { return PathNode_GetParent(n) == nullptr; }

void MarkArc(const BadPlace& b, int32_t delta) {
  const BadPlaceArc& a = b.arc;
  // Leaving here also keeps a zero sweep out of the division below.
  if (EmptyArc(a)) return;
  const float sweep = Sweep(a);
  float na[2], nb[2];
  PlaneNormals(a, na, nb);
  float forward[3], right[3];
  Math_YawToVectors(a.yawStart + sweep * 0.5f, forward, right);
  // Distance from the origin to the sector's centroid, 4r sin(angle / 2) / (3 angle) with the
  // angle in degrees. A half circle of radius 100 gives about 42.4; a full circle gives
  // practically 0.
  const float reach = (240.0f / MATH_PI) * a.radius * std::sin(sweep * MATH_PI / 360.0f) / sweep;
  const float c[2] = {a.origin[0] + forward[0] * reach, a.origin[1] + forward[1] * reach};
  const float w = a.radius + 15.0f, w2 = w * w;
  // The query reaches past the arc because the links that matter mostly start at nodes outside it.
  const int32_t n = PathNode_GetNodesInRadius(a.origin, nullptr, a.radius + 257.0f, a.halfHeight + 129.0f, s_hits,
                                              kGatherMax, -2);
  for (int32_t h = 0; h < n; ++h) {
    pathnode* p = s_hits[h].node;
    if (!Unparented(p) || !PassesFilter(b, p)) continue;
    const float v[3] = {p->origin[0] - a.origin[0], p->origin[1] - a.origin[1], p->origin[2] - a.origin[2]};
    const float D = v[0] * v[0] + v[1] * v[1];
    bool changed = false;
    for (int32_t i = 0; i < p->totalLinkCount; ++i) {
      const pathnode* s = PathNode_FromIndex(p->links[i].nodeNum);
      if (!s || !Unparented(s)) continue;
      const float u[3] = {s->origin[0] - p->origin[0], s->origin[1] - p->origin[1], s->origin[2] - p->origin[2]};
      const float sx = s->origin[0] - a.origin[0], sy = s->origin[1] - a.origin[1];
      const float J = sx * sx + sy * sy;
      const float pc = (p->origin[0] - c[0]) * (p->origin[0] - c[0]) + (p->origin[1] - c[1]) * (p->origin[1] - c[1]);
      const float sc = (s->origin[0] - c[0]) * (s->origin[0] - c[0]) + (s->origin[1] - c[1]) * (s->origin[1] - c[1]);
      // The target is farther from the centroid than the start, so the link heads outward. It is
      // skipped when both ends are inside the widened circle or when it also leads away from the
      // origin, which leaves ways out unmarked.
      if (sc > pc) {
        if (D < w2 && J < w2) continue;
        if (u[0] * v[0] + u[1] * v[1] + u[2] * v[2] > 0.0f) continue;
      }
      const float hp = v[2], hs = s->origin[2] - a.origin[2];
      if ((hp >= a.halfHeight && hs >= a.halfHeight) || (hp <= -a.halfHeight && hs <= -a.halfHeight)) continue;
      // Both ends are outside the circle, so the link counts only if its middle cuts through.
      // Entry and exit are the two roots for the fraction along the link. With v = (-100, 0), u =
      // (200, 0) and w = 50, M is 20000, N is 40000 and root is 10000, giving entry at 0.25 and
      // exit at 0.75.
      if (D > w2 && J > w2) {
        const float M = -(u[0] * v[0] + u[1] * v[1]);
        const float N = u[0] * u[0] + u[1] * u[1];
        // The link doesn't approach the origin. This also catches a vertical link, whose N of 0
        // would otherwise be a divisor below.
        if (M <= 0.0f) continue;
        const float disc = M * M - (D - w2) * N;
        if (disc <= 0.0f) continue;
        const float root = std::sqrt(disc);
        const float s1 = (M - root) / N;
        if (s1 >= 1.0f) continue;
        const float z1 = v[2] + u[2] * s1;
        // Entering the circle above or below the cylinder is a miss only if the exit is off on the
        // same side; a link that drops from over the top to under the bottom passes through.
        if (z1 > a.halfHeight || z1 < -a.halfHeight) {
          const float s2 = (M + root) / N;
          if (s2 >= 1.0f) continue;
          const float z2 = v[2] + u[2] * s2;
          if ((z2 > a.halfHeight && z1 > a.halfHeight) || (z2 < -a.halfHeight && z1 < -a.halfHeight)) continue;
        }
      }
      if (!FullCircle(a)) {
        const float ap = v[0] * na[0] + v[1] * na[1], as = sx * na[0] + sy * na[1];
        const float bp = v[0] * nb[0] + v[1] * nb[1], bs = sx * nb[0] + sy * nb[1];
        const bool outA = ap < 0.0f && as < 0.0f, outB = bp < 0.0f && bs < 0.0f;
        // Below 180 degrees the sector is the overlap of two half-planes, so both ends beyond one
        // edge miss it. From 180 up it is their union, and both ends must be beyond both edges.
        if (sweep < 180.0f ? (outA || outB) : (outA && outB)) continue;
      }
      MarkLink(b, &p->links[i], delta);
      changed = true;
    }
    if (changed) RecountNodeTeams(p);
  }
}

// Marks links from a node outside the entity to a node touching it. Links between inside nodes,
// and links leading out, stay unmarked.
void MarkVolume(int32_t index, int32_t delta) {
  const BadPlace& b = s_places[index];
  const gentity* ent = b.volume.ent;
  if (!ent) return;
  // An unmark reuses the shape saved by its mark; the live entity is copied then only if no mark
  // is on record.
  if (delta > 0 || !s_shapeMarked[index]) s_markedShape[index] = ent->world;
  s_shapeMarked[index] = delta > 0;
  const WorldEntity& shape = s_markedShape[index];
  const float maxsZ = shape.box.midPoint[2] + shape.box.halfSize[2];
  const int32_t n = PathNode_GetNodesInRadius(shape.origin, nullptr, b.volume.radius + 257.0f, 2.0f * maxsZ + 257.0f,
                                              s_hits, kGatherMax, -2);
  bool inside[kGatherMax];
  for (int32_t h = 0; h < n; ++h) {
    float pos[3];
    PathNode_GetOrigin(s_hits[h].node, pos);
    inside[h] = SV_PointTouchesEntity(pos, &shape);
  }
  for (int32_t h = 0; h < n; ++h) {
    pathnode* p = s_hits[h].node;
    if (!Unparented(p) || inside[h] || !PassesFilter(b, p)) continue;
    bool changed = false;
    for (int32_t i = 0; i < p->totalLinkCount; ++i) {
      const pathnode* s = PathNode_FromIndex(p->links[i].nodeNum);
      if (!s || !Unparented(s)) continue;
      bool in = false;
      for (int32_t k = 0; k < n && !in; ++k) in = s_hits[k].node == s && inside[k];
      if (!in) continue;
      MarkLink(b, &p->links[i], delta);
      changed = true;
    }
    if (changed) RecountNodeTeams(p);
  }
}

void MarkGlobal(const BadPlace& b, int32_t delta) {
  for (int32_t i = 0; i < PathNode_GetOrdinaryCount(); ++i) {
    pathnode* p = PathNode_FromIndex(i);
    if (!PassesFilter(b, p)) continue;
    for (int32_t k = 0; k < p->totalLinkCount; ++k) MarkLink(b, &p->links[k], delta);
    if (p->totalLinkCount) RecountNodeTeams(p);
  }
}

// Leaves AIs untold, so that a caller removing several places can recheck them once at the end.
void Free(int32_t index) {
  BadPlace& b = s_places[index];
  BadPlace_Mark(index, -1);
  if (b.name) ScrStr_Release(b.name);
  b = {};
}

void NotifyPathsChanged(int32_t kind) {
  for (Sentient& s : g_sentients)
    if (s.inUse && s.ai) AI_CutPathAtBadPlace(s.ai, kind);
}

void RecheckAIs() {
  for (Sentient& s : g_sentients)
    if (s.inUse && s.ai) AI_RecheckBadPlaceState(s.ai);
}

}  // namespace

void BadPlace_Mark(int32_t index, int32_t delta) {
  // Without path data there are no links to mark, yet the place itself stays in the table.
  if (index < 0 || index >= BAD_PLACE_COUNT || !PathNode_GetData()) return;
  const BadPlace& b = s_places[index];
  switch (b.kind) {
    case BAD_PLACE_ARC: MarkArc(b, delta); break;
    case BAD_PLACE_VOLUME: MarkVolume(index, delta); break;
    case BAD_PLACE_GLOBAL: MarkGlobal(b, delta); break;
    default: break;
  }
}

bool BadPlace_Create(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, int32_t kind,
                     const BadPlaceArc* arc, gentity* volumeEnt, int32_t* outIndex) {
  // The older place of this name goes before the other arguments are checked, so a call that then
  // returns false has still removed it.
  if (name) BadPlace_DeleteByName(name);
  int32_t expire;
  if (filter & BAD_PLACE_FILTER_OWNED) {
    if (name || durationMs > 0) return false;
    expire = BAD_PLACE_PERMANENT;
  } else if (durationMs > 0) {
    expire = level.time + durationMs;
  } else {
    if (!name) return false;
    expire = BAD_PLACE_PERMANENT;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < BAD_PLACE_COUNT && index < 0; ++i)
    if (s_places[i].kind == BAD_PLACE_FREE) index = i;
  if (index < 0) return false;
  BadPlace& b = s_places[index];
  b = {};
  b.name = name;
  if (name) ScrStr_AddRef(name);
  b.expireTime = expire;
  b.kind = static_cast<uint8_t>(kind);
  b.teams = static_cast<uint8_t>(teams);
  b.filter = static_cast<uint8_t>(filter);
  // With no arc given the cleared yaws stay 0 and 0, an empty arc that marks nothing.
  if (kind == BAD_PLACE_ARC && arc) b.arc = *arc;
  if (kind == BAD_PLACE_VOLUME && volumeEnt) {
    const Bounds& box = volumeEnt->world.box;
    const float minsX = box.midPoint[0] - box.halfSize[0], maxsX = box.midPoint[0] + box.halfSize[0];
    const float minsY = box.midPoint[1] - box.halfSize[1], maxsY = box.midPoint[1] + box.halfSize[1];
    b.volume.ent = volumeEnt;
    // The entity's release looks for its bad places only when it carries this mark.
    volumeEnt->gameFlags |= GFL_AI_TRACKED;
    // A generous bound: a box centred on 0 with half sizes 30 and 40 gives sqrt(60 * 60 + 80 * 80)
    // = 100, twice its half diagonal.
    b.volume.radius = std::sqrt((std::fabs(minsX) + maxsX) * (std::fabs(minsX) + maxsX) +
                                (std::fabs(minsY) + maxsY) * (std::fabs(minsY) + maxsY));
  }
  b.lastEventTime = level.time;
  BadPlace_Mark(index, 1);
  NotifyPathsChanged(kind);
  if (outIndex) *outIndex = index;
  return true;
}

bool BadPlace_AddArc(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, const BadPlaceArc* arc) {
  return BadPlace_Create(name, durationMs, teams, filter, BAD_PLACE_ARC, arc, nullptr, nullptr);
}

bool BadPlace_AddArcWithIndex(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter,
                              const BadPlaceArc* arc, int32_t* outIndex) {
  return BadPlace_Create(name, durationMs, teams, filter, BAD_PLACE_ARC, arc, nullptr, outIndex);
}

bool BadPlace_AddVolume(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter, gentity* ent) {
  return BadPlace_Create(name, durationMs, teams, filter, BAD_PLACE_VOLUME, nullptr, ent, nullptr);
}

bool BadPlace_AddGlobal(ScrStringId name, int32_t durationMs, int32_t teams, int32_t filter) {
  return BadPlace_Create(name, durationMs, teams, filter, BAD_PLACE_GLOBAL, nullptr, nullptr, nullptr);
}

void BadPlace_DeleteByName(ScrStringId name) {
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
    if (s_places[i].kind != BAD_PLACE_FREE && s_places[i].name == name) {
      Free(i);
      break;
    }
  RecheckAIs();
}

void BadPlace_DeleteByIndex(int32_t index) {
  if (index < 0 || index >= BAD_PLACE_COUNT || s_places[index].kind == BAD_PLACE_FREE) return;
  Free(index);
  RecheckAIs();
}

// Several volumes may use one entity, so the scan goes on after a match. AIs are not rechecked
// here.
void BadPlace_DeleteForEntity(const gentity* ent) {
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
    if (s_places[i].kind == BAD_PLACE_VOLUME && s_places[i].volume.ent == ent) Free(i);
}

void BadPlace_RunFrame() {
  bool ended = false;
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    BadPlace& b = s_places[i];
    if (b.kind == BAD_PLACE_FREE) continue;
    if (level.time >= b.expireTime) {
      Free(i);
      ended = true;
      continue;
    }
    // Events repeat at least 250 ms apart: after one at 1000, the next comes in the first frame at
    // or after 1250.
    if (level.time - b.lastEventTime < 250) continue;
    switch (b.kind) {
      case BAD_PLACE_ARC: AIEvent_BroadcastInArc(kEventArc, b.teams, &b.arc); break;
      case BAD_PLACE_VOLUME: AIEvent_BroadcastInVolume(kEventVolume, b.teams, b.volume.ent, b.volume.radius); break;
      default: AIEvent_BroadcastGlobal(kEventGlobal, b.teams, b.filter); break;
    }
    b.lastEventTime = level.time;
  }
  if (ended) RecheckAIs();
}

// Releases names and empties the slots but leaves the link counters as they are, unlike
// BadPlace_RemoveAll.
void BadPlace_ClearAll() {
  for (BadPlace& b : s_places) {
    if (b.kind != BAD_PLACE_FREE && b.name) ScrStr_Release(b.name);
    b = {};
  }
}

void BadPlace_RemoveAll() {
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
    if (s_places[i].kind != BAD_PLACE_FREE) Free(i);
}

// Meant for pairs: -1 while the filter still gives its old answers, then +1 once they have
// changed. The places themselves stay.
void BadPlace_RemarkFiltered(int32_t filterMask, int32_t delta) {
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
    if (s_places[i].kind != BAD_PLACE_FREE && (s_places[i].filter & filterMask)) BadPlace_Mark(i, delta);
}

// The first link to the target decides. A team outside 1 to 3, an unknown node or a missing link
// all read as not bad.
bool PathNode_IsLinkBadForTeam(int32_t nodeIndex, int32_t targetIndex, int32_t team) {
  const pathnode* n = PathNode_FromIndex(nodeIndex);
  if (!n || team < 1 || team > 3) return false;
  for (int32_t i = 0; i < n->totalLinkCount; ++i)
    if (n->links[i].nodeNum == targetIndex) return n->links[i].badPlaceCount[team - 1] != 0;
  return false;
}

float BadPlace_GetLargestRadius() {
  float largest = -1.0f;
  for (const BadPlace& b : s_places) {
    if (b.kind == BAD_PLACE_ARC && b.arc.radius > largest) largest = b.arc.radius;
    else if (b.kind == BAD_PLACE_VOLUME && b.volume.radius > largest) largest = b.volume.radius;
    else if (b.kind == BAD_PLACE_GLOBAL) largest = 2000.0f;
  }
  return largest;
}

bool BadPlace_ArcContains(const BadPlaceArc* a, const float* point, float margin) {
  if (EmptyArc(*a)) return false;
  const float dx = point[0] - a->origin[0], dy = point[1] - a->origin[1];
  const float r = a->radius + margin;
  if (dx * dx + dy * dy > r * r) return false;
  if (std::fabs(point[2] - a->origin[2]) > a->halfHeight + margin) return false;
  if (FullCircle(*a)) return true;
  float na[2], nb[2];
  PlaneNormals(*a, na, nb);
  // The margin also pushes both straight edges outward, so a point slightly beyond an edge still
  // counts.
  const float da = dx * na[0] + dy * na[1] + margin, db = dx * nb[0] + dy * nb[1] + margin;
  return Sweep(*a) < 180.0f ? (da >= 0.0f && db >= 0.0f) : (da >= 0.0f || db >= 0.0f);
}

bool AI_SegmentNearArcBadPlace(const float* from, const float* to, int32_t teamMask) {
  // A segment with no horizontal length would divide by zero below.
  if (from[0] == to[0] && from[1] == to[1]) return false;
  for (const BadPlace& b : s_places) {
    if (b.kind != BAD_PLACE_ARC || !(b.teams & teamMask) || !FullCircle(b.arc)) continue;
    const BadPlaceArc& a = b.arc;
    const float top = a.origin[2] + a.halfHeight, bottom = a.origin[2] - a.halfHeight;
    if ((from[2] > top && to[2] > top) || (from[2] < bottom && to[2] < bottom)) continue;
    const float sx = to[0] - from[0], sy = to[1] - from[1];
    float t = ((a.origin[0] - from[0]) * sx + (a.origin[1] - from[1]) * sy) / (sx * sx + sy * sy);
    // Clamping keeps the closest point on the segment. From (0, 0) to (100, 0) with an arc at
    // (150, 20), t falls from 1.5 to 1 and the squared distance is 2900, within reach for a radius
    // of 30, as 60 * 60 = 3600.
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const float cx = from[0] + sx * t - a.origin[0], cy = from[1] + sy * t - a.origin[1];
    const float reach = a.radius + 30.0f;
    if (cx * cx + cy * cy <= reach * reach) return true;
  }
  return false;
}

// Whatever the slot held is overwritten without unmarking or releasing its name, so the slot
// should be free beforehand.
void BadPlace_Store(int32_t index, const BadPlace* entry) {
  if (index < 0 || index >= BAD_PLACE_COUNT) return;
  s_places[index] = *entry;
}

// The pointer leads into the table itself, so its contents change once the slot is freed or
// reused.
const BadPlace* BadPlace_Get(int32_t index) {
  return index >= 0 && index < BAD_PLACE_COUNT && s_places[index].kind != BAD_PLACE_FREE ? &s_places[index] : nullptr;
}
