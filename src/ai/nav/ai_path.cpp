// Path records: building from the search's parent chain, following with the area-budget
// lookahead, re-planning of truncated and disconnected routes, bad-place cuts and walk tests.
#include "ai/nav/ai_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/bot_clients.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"

namespace {

// The highest entity number doubles as "none" for goalEntity: AIPath_InitRecord stores it, and
// AIPath_ShrinkLookArea tests for it to pick the milder factor.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
constexpr uint32_t kAIBodyContents = 0x2000000;
constexpr uint32_t kMovingPlatformFlag = 0x40000;
constexpr float kStandCentre = 36.0f;
constexpr float kStandHalf = 36.0f;

// A parent number alone does not select the parent-aware trace: it must be a general entity with
// the moving-platform flag set. Anything else gets the plain world trace.
void GameWalkTrace(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t pass, int32_t mask,
                   int32_t parent) {
  const bool platform = parent >= ENTITY_FIRST_GENERAL && parent < WorldEntityNumber &&
                        (g_entities[parent].entityState.stateFlags & kMovingPlatformFlag);
  if (platform)
    G_TraceWorldWithParent(r, start, end, box, pass, mask, parent);
  else
    G_TraceWorld(r, start, end, box, pass, mask);
}

// Every ground probe and sweep in this file goes through this pointer, so a replacement has to
// fill in the fraction, normal, surface flags, solid flags and hit entity that the walk tests
// read.
AIWalkTraceFn s_walkTrace = GameWalkTrace;

bool Is3D(const AIPath* p) { return (p->flags & AIPATH_3D) != 0; }

// Number 0 means no parent, which is what AIPath_Clear leaves in parentEntity. An entity that is
// no longer live also yields null, and the path's coordinates are then read as world coordinates.
const gentity* ParentOf(int32_t number) {
  if (number <= 0 || number >= ENTITY_COUNT || !g_entities[number].isLive) return nullptr;
  return &g_entities[number];
}

// With point false the origin is left out, so directions are only rotated. The result is built in
// r first, which lets in and out be the same array.
void ToWorld(const gentity* parent, const float* in, float* out, bool point) {
  if (!parent) {
    Math_Vec3Copy(in, out);
    return;
  }
  Axis3 axis;
  Math_AnglesToAxis(parent->world.angles, axis);
  float r[3];
  for (int32_t i = 0; i < 3; ++i) r[i] = in[0] * axis[0][i] + in[1] * axis[1][i] + in[2] * axis[2][i];
  if (point) Math_Vec3Add(r, parent->world.origin, r);
  Math_Vec3Copy(r, out);
}

void ToLocal(const gentity* parent, const float* in, float* out, bool point) {
  if (!parent) {
    Math_Vec3Copy(in, out);
    return;
  }
  Axis3 axis;
  Math_AnglesToAxis(parent->world.angles, axis);
  float d[3];
  if (point)
    Math_Vec3Sub(in, parent->world.origin, d);
  else
    Math_Vec3Copy(in, d);
  // The axes are perpendicular unit vectors, so dot products undo the rotation in ToWorld without
  // a matrix inverse.
  for (int32_t i = 0; i < 3; ++i) out[i] = Math_Vec3Dot(d, axis[i]);
}

float Dot2(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1]; }
float Cross2(const float* a, const float* b) { return a[0] * b[1] - a[1] * b[0]; }
float LenSq2(const float* v) { return v[0] * v[0] + v[1] * v[1]; }

// A waypoint without a node holds -1, as an exact goal away from its node does, or the single
// point left by AIPath_DropGoalWaypoints. Callers have to handle null.
pathnode* WaypointNode(const AIPath* p, int32_t i) {
  if (i < 0 || i >= AI_PATH_MAX_WAYPOINTS) return nullptr;
  const int32_t n = p->waypoints[i].node;
  return n >= 0 && n < PathNode_GetSpawnedCount() ? PathNode_FromIndex(n) : nullptr;
}

// Horizontal distance of P from the line of waypoint i's segment.
float Lateral(const AIPath* p, int32_t i, const float* P) {
  // Waypoints are stored backwards: 0 is the goal end, and segment i runs from waypoint i + 1 to
  // waypoint i. Its dir is a horizontal unit vector, so the cross product is already a distance:
  // with dir (1, 0) and v (4, 3) the result is 3.
  const AIPathWaypoint& w = p->waypoints[i];
  const float v[2] = {w.pos[0] - P[0], w.pos[1] - P[1]};
  return std::fabs(Cross2(v, w.dir));
}

// Direction from P to aim: 3D unit vector on a 3D path, else a horizontal unit vector whose
// height is divided by the horizontal length.
void AimFrom(const AIPath* p, const float* P, const float* aim, float* dir, float* dist) {
  Math_Vec3Sub(aim, P, dir);
  if (Is3D(p)) {
    *dist = Math_Vec3Length(dir);
    if (*dist > 0.0f) Math_Vec3Scale(dir, 1.0f / *dist, dir);
    return;
  }
  *dist = std::sqrt(LenSq2(dir));
  if (*dist > 0.0f)
    Math_Vec3Scale(dir, 1.0f / *dist, dir);
  else
    dir[2] = 0.0f;
}

const gentity* GoalFrame(const AIPath* p) {
  int32_t i = 0;
  // An exact goal has no node of its own, so the node next to it supplies the frame. Waypoints use
  // the path's parentEntity instead, so goalPos and the waypoints can be in different frames.
  if (p->waypoints[0].node < 0 && p->count > 1) i = 1;
  if (const pathnode* n = WaypointNode(p, i)) return PathNode_GetParent(n);
  return ParentOf(p->parentEntity);
}

// goalPos, held in world space, goes into the frame of the goal end's moving parent.
void AIPath_StoreGoalRelative(AIPath* p) {
  float world[3];
  Math_Vec3Copy(p->goalPos, world);
  ToLocal(GoalFrame(p), world, p->goalPos, true);
}

// Gives recovered area back to the budget. Without a clear last walk test only three quarters
// count: u 400 with factor 0.75 adds 225.
void Grow(AIPath* p, float u, float factor) {
  if (u <= 0.0f) return;
  if (!(p->flags & AIPATH_WALK_CLEAR)) u *= 0.75f;
  p->lookArea = std::min(p->lookArea + u * factor, AI_PATH_LOOK_AREA_MAX);
}

// Puts segStart at P's projection on the segment from waypoint back to waypoint back - 1.
void ProjectOnSegment(AIPath* p, int32_t back, const float* P) {
  // The caller must pass back >= 1. Afterwards waypoint back is again the one just behind the
  // mover, and count, segStart and segRemaining agree on the same spot. Clamping t keeps that spot
  // on the segment when P lies beyond either end.
  const AIPathWaypoint& b = p->waypoints[back];
  const AIPathWaypoint& f = p->waypoints[back - 1];
  float t;
  if (Is3D(p)) {
    float d[3], rel[3];
    Math_Vec3Sub(f.pos, b.pos, d);
    const float len = Math_Vec3Normalize(d);
    Math_Vec3Sub(P, b.pos, rel);
    t = std::clamp(Math_Vec3Dot(rel, d), 0.0f, f.segLen);
    const float frac = len > 0.0f ? t / len : 0.0f;
    for (int32_t k = 0; k < 3; ++k) p->segStart[k] = b.pos[k] + frac * (f.pos[k] - b.pos[k]);
  } else {
    const float rel[2] = {P[0] - b.pos[0], P[1] - b.pos[1]};
    t = std::clamp(Dot2(rel, f.dir), 0.0f, f.segLen);
    p->segStart[0] = b.pos[0] + t * f.dir[0];
    p->segStart[1] = b.pos[1] + t * f.dir[1];
    // segLen is horizontal on a 2D path, so height is interpolated by fraction instead of being
    // advanced along dir.
    const float frac = f.segLen > 0.0f ? t / f.segLen : 0.0f;
    p->segStart[2] = b.pos[2] + frac * (f.pos[2] - b.pos[2]);
  }
  p->count = static_cast<uint8_t>(back + 1);
  p->segRemaining = f.segLen - t;
}

void AIPath_ShrinkLookArea(AIPath* p, float area) {
  float factor;
  // The factor is read from AIPATH_WALK_CLEAR before that flag is cleared below. The floor of
  // 0.001 keeps the budget above zero, the value at which AIPath_BuildFromSearch skips the
  // lookahead altogether.
  if (p->flags & AIPATH_OWNER_SHRINK)
    factor = (p->flags & AIPATH_WALK_CLEAR) ? 0.75f : 0.5625f;
  else
    factor = p->goalEntity == kNoEntity ? 0.8f : 0.5625f;
  p->lookArea = std::max(area * factor, 0.001f);
  p->flags &= ~(AIPATH_LOOK_AT_END | AIPATH_WALK_CLEAR | AIPATH_WALK_CLEAR_TWICE);
}

void AIPath_SetLookTarget(AIPath* p, const float* moverPos, const float* target, bool forceShrink, float t, int32_t i,
                   float area, const Bounds* box) {
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  // The old look point can lie on a part of the path that has since been passed. It is moved to
  // the waypoint behind the mover before the comparison further down uses it.
  if (p->lookIndex >= p->count - 1) {
    p->lookFraction = 0.0f;
    p->lookIndex = static_cast<int8_t>(p->count - 1);
  }
  const float* aim = target;
  // A forced shrink skips the walk test, still turns towards the target, and drops the remembered
  // clear point so that a later failure cannot fall back on it.
  if (forceShrink) {
    AIPath_ShrinkLookArea(p, area);
    Math_Vec3Set(p->lastClearTarget, 0, 0, 0);
  } else {
    float world[3];
    AIPath_LocalToWorld(p, target, world);
    if (AIPath_CanWalkTo(p, moverPos, world, box)) {
      Math_Vec3Copy(target, p->lastClearTarget);
      // Each clear test raises the budget by about 18 percent plus 6.4, so 1000 becomes about
      // 1183. The look point thus creeps further along the path until a test fails and
      // AIPath_ShrinkLookArea cuts it back.
      p->lookArea = std::min(p->lookArea * 1.1764705f + 6.4f, AI_PATH_LOOK_AREA_MAX);
      p->flags |= AIPATH_WALKED;
      p->flags |= (p->flags & AIPATH_WALK_CLEAR) ? AIPATH_WALK_CLEAR_TWICE : AIPATH_WALK_CLEAR;
    } else {
      // When the new target is blocked, the last point that tested clear is used if it is more
      // than one unit away. Closer than that it gives no useful direction and is forgotten.
      const float* c = p->lastClearTarget;
      const float d[2] = {c[0] - P[0], c[1] - P[1]};
      if ((c[0] != 0.0f || c[1] != 0.0f) && LenSq2(d) > 1.0f) {
        aim = c;
      } else {
        Math_Vec3Set(p->lastClearTarget, 0, 0, 0);
      }
      // lookFraction is a distance back from waypoint lookIndex, so it has to be compared with
      // what is left of that segment: segRemaining on the current one, the full segLen further on.
      const float v = p->count == p->lookIndex + 2 ? p->segRemaining
                                                    : p->waypoints[std::max<int32_t>(p->lookIndex, 0)].segLen;
      // Must be worked out before AIPath_ShrinkLookArea, which clears AIPATH_WALK_CLEAR. If the
      // previous test was clear and its look point has not been passed, the old direction stands
      // for one more update; the next failure finds the flag gone.
      const bool keepDir = (p->flags & AIPATH_WALK_CLEAR) && p->lookIndex < p->count && v >= p->lookFraction;
      AIPath_ShrinkLookArea(p, area);
      if (keepDir) return;
    }
  }
  float aimCopy[3];
  Math_Vec3Copy(aim, aimCopy);
  AimFrom(p, P, aimCopy, p->lookDir, &p->lookDist);
  p->lookIndex = static_cast<int8_t>(i);
  p->lookFraction = t;
}

// Acts on the second segment ahead only. If the segment after it lies within 30 degrees of the
// chord across both, and the two turn less than about 80 degrees, the minimum rises from 2 to 3
// and the look point must lie one segment further on.
void AIPath_CountCornerWaypoint(AIPath* p, int32_t i) {
  if (i + 3 != p->count || i < 1) return;
  const AIPathWaypoint* w = p->waypoints;
  float v[2] = {w[i - 1].pos[0] - w[i + 1].pos[0], w[i - 1].pos[1] - w[i + 1].pos[1]};
  const float len = std::sqrt(LenSq2(v));
  if (len <= 0.0f) return;
  v[0] /= len;
  v[1] /= len;
  if (Dot2(w[i - 1].dir, v) >= 0.866f && Dot2(w[i].dir, w[i - 1].dir) >= 0.173f) ++p->minLookWaypoints;
}

// The budget reaches past the usable route: look at its end.
void AIPath_LookaheadToEnd(AIPath* p, const float* moverPos, bool forceShrink, float area, const Bounds* box) {
  p->flags |= AIPATH_LOOK_AT_END | AIPATH_LOOK_AT_END2;
  float target[3];
  // The usable route ends at the next traversal's start node, or at waypoint 0 when there is none.
  // If that waypoint is already the one behind the mover, segStart is the end.
  Math_Vec3Copy(p->traversalIndex == p->count - 1 ? p->segStart : p->waypoints[p->traversalIndex].pos, target);
  AIPath_SetLookTarget(p, moverPos, target, forceShrink, 0.0f, p->traversalIndex, area, box);
  // Near the end the area left keeps falling while clear tests would still raise the budget, so it
  // is capped at the larger of that area and the starting value.
  p->lookArea = std::min(p->lookArea, std::max(area, AI_PATH_LOOK_AREA_START));
}

// Walks from the mover towards the goal, adding each segment's length times its sideways distance
// from the mover, and looks at the point where the sum reaches lookArea. Straight stretches add
// little, so the look point runs far ahead; a bend adds area quickly and pulls it in, which limits
// how much of a corner is cut.
void AIPath_UpdateLookahead(AIPath* p, const float* moverPos, bool forceShrink, const Bounds* box) {
  const float B = p->lookArea;
  float area = 0.0f;
  if (p->segRemaining > 0.0f && p->count >= 2) {
    float P[3];
    AIPath_WorldToLocal(p, moverPos, P);
    for (int32_t i = p->count - 2; i >= p->traversalIndex && i >= 0; --i) {
      const AIPathWaypoint& w = p->waypoints[i];
      const bool first = i == p->count - 2;
      const float L = first ? p->segRemaining : w.segLen;
      const float o = Lateral(p, i, P);
      area += L * o;
      if (p->minLookWaypoints == 2) AIPath_CountCornerWaypoint(p, i);
      // With minLookWaypoints at 2, the first two segments cannot hold the look point even when
      // the budget is already spent on them.
      if (p->count - 2 < i + p->minLookWaypoints || area < B) continue;
      // t is the overshoot measured back from the segment's goal-side end. With budget 600, offset
      // 10 and length 100, the area is 1000 and t is 40, so the look point lies 60 along. A zero
      // offset would divide by zero, so the segment's near end is taken.
      const float t = o > 0.0f ? std::min((area - B) / o, L) : L;
      const float* far = first ? p->segStart : p->waypoints[i + 1].pos;
      float target[3];
      if (Is3D(p)) {
        float d[3];
        Math_Vec3Sub(w.pos, far, d);
        Math_Vec3Normalize(d);
        Math_Vec3MA(w.pos, -t, d, target);
      } else {
        target[0] = w.pos[0] - t * w.dir[0];
        target[1] = w.pos[1] - t * w.dir[1];
        target[2] = w.pos[2] + (L > 0.0f ? t / L : 0.0f) * (far[2] - w.pos[2]);
      }
      p->flags &= ~(AIPATH_LOOK_AT_END | AIPATH_LOOK_AT_END2);
      AIPath_SetLookTarget(p, moverPos, target, forceShrink, t, i, B, box);
      return;
    }
  }
  AIPath_LookaheadToEnd(p, moverPos, forceShrink, area, box);
}

// Drops the waypoints that lie behind the mover along its heading, then slides segStart forward to
// the plane through the mover at right angles to that heading. Without a moveDir, the look
// direction serves as the heading.
void AIPath_ConsumePassed(AIPath* p, const float* moverPos, const float* moveDir) {
  float P[3], h[3];
  AIPath_WorldToLocal(p, moverPos, P);
  if (moveDir) {
    AIPath_WorldDirToLocal(p, moveDir, h);
    Math_Vec3Normalize(h);
  } else {
    Math_Vec3Copy(p->lookDir, h);
  }
  AIPathWaypoint* w = p->waypoints;
  int32_t k = 0;
  for (int32_t j = p->count - 2; j >= p->traversalIndex && j >= 0; --j) {
    float d[3];
    Math_Vec3Sub(w[j].pos, P, d);
    if (Math_Vec3Dot(d, h) > 0.0f) break;
    ++k;
  }
  if (k > 0) {
    const int32_t j = p->count - k - 2;
    // The usable end must stay in front, so when dropping k waypoints would pass it, nothing is
    // changed at all.
    if (j < p->traversalIndex || j < 0) return;
    Math_Vec3Copy(w[j + 1].pos, p->segStart);
    p->segRemaining = w[j].segLen;
    p->count = static_cast<uint8_t>(p->count - k);
  }
  const int32_t j = p->count - 2;
  if (j < p->traversalIndex || j < 0) return;
  float dj[3], ds[3];
  Math_Vec3Sub(w[j].pos, P, dj);
  Math_Vec3Sub(p->segStart, P, ds);
  const float a = Math_Vec3Dot(dj, h);
  // a and b are the distances along the heading to the next waypoint and to segStart. With b =
  // -30, a = 70 and 100 units remaining, f is 0.3 and segStart moves 30. The small bias keeps b
  // below zero when segStart is exactly level with the mover.
  const float b = Math_Vec3Dot(ds, h) - 0.0001f;
  if (b - a == 0.0f) return;
  const float f = b / (b - a);
  const float d = f * p->segRemaining;
  if (d >= p->segRemaining) {
    if (j > p->traversalIndex) {
      Math_Vec3Copy(w[j].pos, p->segStart);
      p->segRemaining = w[j - 1].segLen;
      --p->count;
    }
    return;
  }
  if (Is3D(p)) {
    float v[3];
    Math_Vec3Sub(w[j].pos, p->segStart, v);
    Math_Vec3Normalize(v);
    Math_Vec3MA(p->segStart, d, v, p->segStart);
  } else {
    p->segStart[0] += d * w[j].dir[0];
    p->segStart[1] += d * w[j].dir[1];
    p->segStart[2] += f * (w[j].pos[2] - p->segStart[2]);
  }
  p->segRemaining -= d;
}

// Takes the area of the stretch already covered, measured from the mover's present position, off
// the budget. With count equal to builtCount no waypoint has been passed yet and nothing is
// deducted. The floor of 64 is also the least budget at which AIPath_Update allows a rewind.
void AIPath_DeductTravelledArea(AIPath* p, const float* moverPos) {
  if (p->builtCount == p->count || p->count < 2) return;
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  const int32_t c = p->count - 2;
  float d = Lateral(p, c, P) * (p->waypoints[c].segLen - p->segRemaining);
  for (int32_t k = p->count - 1; k < p->builtCount; ++k) d += Lateral(p, k, P) * p->waypoints[k].segLen;
  p->lookArea = std::max(p->lookArea - d, 64.0f);
}

// Used when segStart is ahead of the mover, for example after it was pushed back. Passed waypoints
// remain stored up to builtCount, so the search steps back through them until one lies behind the
// mover, and progress resumes from there.
void AIPath_RewindToMover(AIPath* p, const float* moverPos, const float* moveDir) {
  if (p->count < 2) return;
  float P[3], h[3];
  AIPath_WorldToLocal(p, moverPos, P);
  if (moveDir) {
    AIPath_WorldDirToLocal(p, moveDir, h);
    Math_Vec3Normalize(h);
  } else {
    Math_Vec3Copy(p->lookDir, h);
  }
  const AIPathWaypoint* w = p->waypoints;
  // Starting at minus the area still ahead on the current segment means that a short step back
  // gives no growth: Grow ignores values of zero or less.
  float u = -(Lateral(p, p->count - 2, P) * p->segRemaining);
  // The same 17.6 percent by which one clear walk test raises the budget. Once that much area is
  // recovered, the rewind stops even if the waypoint is not behind the mover.
  const float threshold = p->lookArea * 0.176471f;
  for (int32_t back = p->count - 1;; ++back) {
    const float dxy[2] = {w[back].pos[0] - P[0], w[back].pos[1] - P[1]};
    // More than 256 units away horizontally, or more than 72 in height on a 2D path, means the
    // mover has left the route. AIPATH_STRAYED reports this, and the path goes back only as far as
    // the last waypoint within range.
    const bool strayed = LenSq2(dxy) > 65536.0f || (!Is3D(p) && std::fabs(w[back].pos[2] - P[2]) > 72.0f);
    if (strayed) {
      p->flags |= AIPATH_STRAYED;
      if (back > p->count - 1 && back >= 2) {
        Math_Vec3Copy(w[back - 1].pos, p->segStart);
        p->count = static_cast<uint8_t>(back);
        p->segRemaining = w[back - 2].segLen;
      }
      if (!(p->flags & AIPATH_OWNER_NO_STRAY_AREA)) {
        u += Lateral(p, p->count - 2, P) * p->segRemaining;
        Grow(p, u, 0.75f);
      }
      return;
    }
    float rel[3];
    Math_Vec3Sub(P, w[back].pos, rel);
    if (Math_Vec3Dot(rel, h) >= 0.0f || u >= threshold) {
      ProjectOnSegment(p, back, P);
      p->flags |= AIPATH_REWOUND;
      Grow(p, u, 1.0f);
      return;
    }
    // The built start is reached without finding a waypoint behind the mover, so the whole path is
    // restored from its first point.
    if (back + 1 >= p->builtCount) {
      const int32_t top = p->builtCount - 1;
      Math_Vec3Copy(w[top].pos, p->segStart);
      p->count = p->builtCount;
      p->segRemaining = top >= 1 ? w[top - 1].segLen : 0.0f;
      p->flags |= AIPATH_REWOUND;
      Grow(p, u, 1.0f);
      return;
    }
    u += Lateral(p, back, P) * w[back].segLen;
  }
}

// Runs on the old route just before a rebuild. It finds the passed waypoint nearest the mover and
// adds the area up to it, plus the covered part of the current segment, to the budget that the new
// route inherits.
void AIPath_CarryOverProgress(AIPath* p, const float* moverPos) {
  if (p->count - 1 <= p->traversalIndex || p->count < 2) return;
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  const AIPathWaypoint* w = p->waypoints;
  const int32_t c = p->count - 2;
  const float d0[2] = {w[c].pos[0] - P[0], w[c].pos[1] - P[1]};
  float best = LenSq2(d0), bestArea = 0.0f, area = 0.0f;
  for (int32_t k = p->count - 1; k < p->builtCount; ++k) {
    const float d[2] = {w[k].pos[0] - P[0], w[k].pos[1] - P[1]};
    if (LenSq2(d) < best) {
      best = LenSq2(d);
      bestArea = area;
    }
    area += Lateral(p, k, P) * w[k].segLen;
    if (area > AI_PATH_LOOK_AREA_START) break;
  }
  p->lookArea = std::min(p->lookArea + bestArea + Lateral(p, c, P) * (w[c].segLen - p->segRemaining),
                         AI_PATH_LOOK_AREA_MAX);
}

void AIPath_RestartLookahead(AIPath* p, const float* moverPos, bool deduct) {
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  // AIPath_Update is called without a moveDir and then takes lookDir as the heading, so lookDir
  // has to point at the start of the new route first.
  AimFrom(p, P, p->segStart, p->lookDir, &p->lookDist);
  p->lookFraction = 0.0f;
  p->lookIndex = static_cast<int8_t>(p->count - 1);
  p->agentMark = 255;
  AIPath_Update(p, moverPos, false, deduct, true, nullptr, nullptr);
}

// If the walk test after the restart was not clear, the budget is cut to the area of the waypoint
// that best matched the old heading, but not below 64.
void RestartWithReduction(AIPath* p, const float* moverPos, float bestArea) {
  AIPath_RestartLookahead(p, moverPos, true);
  if (!(p->flags & AIPATH_WALK_CLEAR) && p->lookArea > bestArea) p->lookArea = std::max(bestArea, 64.0f);
}

float Sign(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

// After a rebuild, keeps the lookahead close to the heading the mover already had.
void AIPath_KeepHeading(AIPath* p, const float* moverPos) {
  const float D[2] = {p->lookDir[0], p->lookDir[1]};
  // Without an earlier look direction there is no heading to keep, so the lookahead starts afresh.
  if (p->lookDist == 0.0f || (D[0] == 0.0f && D[1] == 0.0f)) {
    AIPath_RestartLookahead(p, moverPos, false);
    return;
  }
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  float U[2] = {p->segStart[0] - P[0], p->segStart[1] - P[1]};
  const float ul = std::sqrt(LenSq2(U));
  if (ul > 0.0f) U[0] /= ul, U[1] /= ul;
  float best = Dot2(U, D), bestArea = 0.0f, area = 0.0f;
  for (int32_t i = p->count - 2; i >= p->traversalIndex && i >= 0; --i) {
    const AIPathWaypoint& w = p->waypoints[i];
    const float L = i == p->count - 2 ? p->segRemaining : w.segLen;
    const float W[2] = {w.pos[0] - P[0], w.pos[1] - P[1]};
    const float c = Cross2(w.dir, W);
    // True when the old heading crosses this segment: equal signs put the crossing in front of the
    // mover, and opposite signs put the waypoint and segStart on either side of the heading. The
    // old direction already leads onto the route, so an ordinary update is enough.
    if (Sign(Cross2(w.dir, D)) == Sign(c) && Sign(Cross2(D, W)) * Sign(Cross2(D, U)) < 0.0f) {
      AIPath_Update(p, moverPos, false, true, true, nullptr, nullptr);
      return;
    }
    area += std::fabs(c) * L;
    if (area >= p->lookArea) {
      const float t = c != 0.0f ? std::min((area - p->lookArea) / std::fabs(c), L) : L;
      float q[2] = {w.pos[0] - t * w.dir[0] - P[0], w.pos[1] - t * w.dir[1] - P[1]};
      const float ql = std::sqrt(LenSq2(q));
      const float align = ql > 0.0f ? Dot2(q, D) / ql : 0.0f;
      // If a nearer waypoint, or segStart, fits the old heading better than the point the full
      // budget would choose, the budget is reduced towards that nearer point.
      if (best > align)
        RestartWithReduction(p, moverPos, bestArea);
      else
        AIPath_RestartLookahead(p, moverPos, false);
      return;
    }
    const float wl = std::sqrt(LenSq2(W));
    const float dot = wl > 0.0f ? Dot2(W, D) / wl : 0.0f;
    if (dot >= best) {
      best = dot;
      bestArea = area;
    }
  }
  if (bestArea != area)
    RestartWithReduction(p, moverPos, bestArea);
  else
    AIPath_RestartLookahead(p, moverPos, false);
}

const pathlink* FindLink(const pathnode* from, int32_t to) {
  // Searches totalLinkCount rather than activeLinkCount, so a link that is currently disconnected
  // is still found. AIPath_IsCurrentLinkDisconnected depends on this.
  for (int32_t i = 0; i < from->totalLinkCount; ++i)
    if (from->links[i].nodeNum == to) return &from->links[i];
  return nullptr;
}

bool IsTraversalLink(const pathnode* s, const pathnode* r) {
  if (!PathNode_IsTraversalSource(s) || !PathNode_IsTraversalDest(r)) return false;
  return r->targetname == s->target || (PathNode_IsJumpType(s) && PathNode_IsJumpType(r));
}

bool IsCoverLike(const pathnode* n) {
  const uint16_t t = n->type;
  return (t >= 2 && t <= 13) || t == 16 || t == 19 || t == 20 || (t >= 22 && t <= 26);
}

bool IsSlope(const TraceResult& tr) {
  // The second test accepts surfaces tilted by about 32 to 57 degrees. The first accepts a flagged
  // surface at any angle that still faces upwards.
  return ((tr.surfaceFlags & 0x200) && tr.normal[2] > 0.0f) || (tr.normal[2] > 0.55f && tr.normal[2] < 0.85f);
}

Bounds StandingBox() { return {{0, 0, kStandCentre}, {15, 15, kStandHalf}}; }

bool IsStandingBox(const Bounds* box) {
  return !box || (box->midPoint[2] == kStandCentre && box->halfSize[2] == kStandHalf);
}

// Sweeps the standing box down from 18 above the point; point becomes the ground contact.
bool AIPath_ProbeGround(float* point, int32_t pass, int32_t mask, int32_t parent, bool* slope) {
  const Bounds box = StandingBox();
  const float start[3] = {point[0], point[1], point[2] + 18.0f};
  // The sweep ends 54 below the point, so a deeper drop counts as no ground.
  const float end[3] = {point[0], point[1], point[2] + 18.0f - 72.0f};
  TraceResult tr{};
  s_walkTrace(&tr, start, end, &box, pass, mask, parent);
  // The point is overwritten even when the probe fails, so callers that still need the old
  // position must pass a copy.
  for (int32_t k = 0; k < 3; ++k) point[k] = start[k] + tr.fraction * (end[k] - start[k]);
  if (tr.fraction >= 1.0f) return false;
  if (IsSlope(tr)) {
    // Set to true on a slope but not cleared otherwise; a caller that passes it has to initialise
    // it.
    if (slope) *slope = true;
    return true;
  }
  return tr.normal[2] > 0.7f;
}

}  // namespace

void AI_SetWalkTraceFunction(AIWalkTraceFn fn) { s_walkTrace = fn ? fn : GameWalkTrace; }

void AIPath_WorldToLocal(const AIPath* p, const float* in, float* out) {
  ToLocal(ParentOf(p->parentEntity), in, out, true);
}
void AIPath_LocalToWorld(const AIPath* p, const float* in, float* out) {
  ToWorld(ParentOf(p->parentEntity), in, out, true);
}
void AIPath_WorldDirToLocal(const AIPath* p, const float* in, float* out) {
  ToLocal(ParentOf(p->parentEntity), in, out, false);
}
void AIPath_LocalDirToWorld(const AIPath* p, const float* in, float* out) {
  ToWorld(ParentOf(p->parentEntity), in, out, false);
}

void AIPath_InitRecord(AIPath* p) {
  std::memset(p, 0, sizeof(*p));
  p->lookArea = AI_PATH_LOOK_AREA_START;
  p->goalEntity = kNoEntity;
}

void AIPath_Clear(AIPath* p) {
  // Must come before traversalIndex is reset, because the release finds its node through that
  // index.
  AIPath_ReleaseTraversalUse(p);
  p->traversalIndex = 0;
  p->count = 0;
  p->builtCount = 0;
  Math_Vec3Set(p->lastClearTarget, 0, 0, 0);
  p->agentMark = 255;
  p->parentEntity = 0;
}

bool AIPath_HasPath(const AIPath* p) { return p->count > 0; }
bool AIPath_HasTraversalAhead(const AIPath* p) { return p->count > 0 && p->traversalIndex > 0; }

pathnode* AIPath_GetTraversalNode(const AIPath* p) {
  // Index 0 can stand for "no traversal" because a traversal's start node has its destination
  // nearer the goal and so sits at 1 or higher.
  return p->traversalIndex > 0 ? WaypointNode(p, p->traversalIndex) : nullptr;
}

// Each use added here is matched by AIPath_ReleaseTraversalUse when the path is cleared, resumed
// or cut short of the traversal. Code that changes traversalIndex to another node has to release
// the old one first.
void AIPath_AddTraversalUse(AIPath* p) {
  if (pathnode* n = AIPath_GetTraversalNode(p)) ++n->pathUseCount;
}

void AIPath_ReleaseTraversalUse(AIPath* p) {
  pathnode* n = AIPath_GetTraversalNode(p);
  if (n && n->pathUseCount > 0) --n->pathUseCount;
}

void AIPath_GetWaypointPos(const AIPath* p, int32_t i, float* out) { AIPath_LocalToWorld(p, p->waypoints[i].pos, out); }

void AIPath_GetGoalWorldPos(const AIPath* p, float* out) { ToWorld(GoalFrame(p), p->goalPos, out, true); }

void AIPath_GetLookDirWorld(const AIPath* p, float* out) { AIPath_LocalDirToWorld(p, p->lookDir, out); }

bool AIPath_IsLookAreaOutOfRange(const AIPath* p) { return p->lookArea < 1024.0f || p->lookArea > 32768.0f; }

int32_t AIPath_GetAllowedStances(const AIPath* p) {
  if (p->count == 0) return 7;
  const AIPathWaypoint* w = p->waypoints;
  int32_t c = p->count - 1;
  // Once segStart has left the waypoint behind the mover, that node no longer decides the stance
  // and the search begins with the next one.
  if (c >= 1 && std::memcmp(p->segStart, w[c].pos, sizeof(p->segStart)) != 0) --c;
  const pathnode* node = nullptr;
  for (; c >= p->traversalIndex && c >= 0; --c) {
    const pathnode* n = WaypointNode(p, c);
    if (n && !IsCoverLike(n)) {
      node = n;
      break;
    }
  }
  if (!node) {
    node = WaypointNode(p, p->count - 1);
    if (!node || IsCoverLike(node)) return 7;
  }
  // Bits 2 and 3 of the spawn flags are subtracted from the full mask 7: a value of 1 there gives
  // 6, and PNF_DONT_PRONE then leaves 2.
  int32_t stances = 7 - static_cast<int32_t>((node->spawnflags >> 2) & 3);
  if (node->spawnflags & PNF_DONT_PRONE) stances &= ~4;
  return stances;
}

int32_t AIPath_GetTeam(const AIPath* p) { return p->team; }
int32_t AIPath_GetClipMask(const AIPath* p) { return static_cast<int32_t>(p->clipMask); }
int32_t AIPath_GetJitterRange(const AIPath* p) { return p->jitterRange; }
void AIPath_SetOwnerEntity(AIPath* p, int32_t entityNum) { p->ownerEntity = entityNum; }

// Turns the searchParent chain from G back to S into waypoints and starts the lookahead. Returns 1
// on success. It returns 0 when the route needs a traversal that is not allowed, and the record is
// then empty because the old route has already been cleared.
int32_t AIPath_BuildFromSearch(AIPath* p, const float* startPos, const float* goalPos, pathnode* S, pathnode* G,
                               int32_t exactGoal, int32_t allowTraversals, int32_t randomizePenalties) {
  // Reads the old waypoints, so it has to run before any of them is overwritten.
  AIPath_CarryOverProgress(p, startPos);
  const gentity* sParent = PathNode_GetParent(S);
  const int32_t sParentNum = sParent ? G_EntityNumber(sParent) : 0;
  p->parentEntity = sParentNum;

  AIPathWaypoint& w0 = p->waypoints[0];
  bool extra = false;
  if (exactGoal) {
    AIPath_WorldToLocal(p, goalPos, w0.pos);
    const float d[3] = {w0.pos[0] - G->origin[0], w0.pos[1] - G->origin[1], w0.pos[2] - G->origin[2]};
    const bool g3D = G->type >= NODE_PATH_3D && G->type <= NODE_END_3D;
    const float distSq = g3D ? Math_Vec3LengthSq(d) : LenSq2(d);
    // A goal within about 0.0017 units of the last node shares that node's waypoint. Otherwise the
    // goal takes waypoint 0 without a node, and G moves to waypoint 1.
    extra = !(distSq < 3e-6f);
    w0.node = extra ? -1 : PathNode_GetIndex(G);
  } else {
    Math_Vec3Copy(G->origin, w0.pos);
    w0.node = PathNode_GetIndex(G);
  }

  // The owner's option bits are cleared together with the state bits. F keeps the old set, from
  // which the parent flag and the three start options are read below.
  const uint32_t F = p->flags;
  p->flags = 0;
  const bool sameGoal = p->count > 0 && !(F & AIPATH_ON_PARENT) && !sParent &&
                        std::memcmp(w0.pos, p->goalPos, sizeof(p->goalPos)) == 0;
  if (!sameGoal) {
    if (exactGoal)
      AIPath_LocalToWorld(p, w0.pos, p->goalPos);
    else
      ToWorld(PathNode_GetParent(G), w0.pos, p->goalPos, true);
  }
  // The old traversal's use count is released here, while its waypoint is still in place. Only
  // waypoint 0 has been overwritten so far, and that index is not used for a traversal.
  AIPath_Clear(p);
  p->parentEntity = sParentNum;

  // Reverse the parent chain so that each node points towards the goal.
  int32_t i = extra ? 2 : 1;
  int32_t t = 0;
  pathnode* next = nullptr;
  int32_t guard = 0;
  for (pathnode* n = G; n; ) {
    pathnode* parent = n == S ? nullptr : n->searchParent;
    n->searchParent = next;
    next = n;
    if (parent) {
      if (IsTraversalLink(parent, n)) {
        if (!allowTraversals) return 0;
        // i is the waypoint index the parent node will get. The walk goes from goal to start, so
        // the last value stored belongs to the traversal the mover meets first.
        t = i;
      }
      ++i;
    }
    n = parent;
    if (++guard > PATH_NODE_MAX) break;  // a chain longer than the graph is not a route
  }
  if (i >= AI_PATH_MAX_WAYPOINTS + 1) {
    p->flags |= AIPATH_TRUNCATED;
    // The goal end is what gets dropped, so every index shifts down by the excess: with 5 nodes
    // too many, a traversal at 12 moves to 7. One that falls at or below 0 is beyond the kept part
    // and counts as none.
    t = std::max(t - i + AI_PATH_MAX_WAYPOINTS, 0);
    i = AI_PATH_MAX_WAYPOINTS;
  }
  pathnode* n = S;
  for (int32_t j = i - 1; j >= 1 && n; --j) {
    Math_Vec3Copy(n->origin, p->waypoints[j].pos);
    p->waypoints[j].node = PathNode_GetIndex(n);
    if (PathNode_IsJumpType(n) && n->target) p->flags |= AIPATH_3D;
    n = n->searchParent;
  }
  // The chain was cut before reaching the goal, so waypoint 0 becomes the next node on the way.
  // goalPos still holds the real goal, which AIPath_Update needs to plan the rest.
  if ((p->flags & AIPATH_TRUNCATED) && n) {
    Math_Vec3Copy(n->origin, w0.pos);
    w0.node = PathNode_GetIndex(n);
  }
  auto is3DType = [](const pathnode* x) { return x->type >= NODE_PATH_3D && x->type <= NODE_END_3D; };
  if (is3DType(S) || is3DType(G)) p->flags |= AIPATH_3D;
  if (sParent) p->flags |= AIPATH_ON_PARENT;

  p->traversalIndex = static_cast<int8_t>(t);
  if (t > 0) AIPath_AddTraversalUse(p);

  AIPathWaypoint* w = p->waypoints;
  w[i - 1].dir[0] = w[i - 1].dir[1] = 0.0f;
  w[i - 1].segLen = 0.0f;
  Math_Vec3Copy(w[i - 1].pos, p->segStart);
  // AIPATH_3D has to be settled before this loop, since it decides whether segLen includes height.
  // Nodes directly above each other get a zero dir instead of a division by zero.
  for (int32_t j = 0; j < i - 1; ++j) {
    float d[3];
    Math_Vec3Sub(w[j].pos, w[j + 1].pos, d);
    const float h = std::sqrt(LenSq2(d));
    w[j].segLen = (p->flags & AIPATH_3D) ? Math_Vec3Length(d) : h;
    w[j].dir[0] = h > 0.0f ? d[0] / h : 0.0f;
    w[j].dir[1] = h > 0.0f ? d[1] / h : 0.0f;
  }
  p->segRemaining = i >= 2 ? w[i - 2].segLen : 0.0f;
  p->count = p->builtCount = static_cast<uint8_t>(i);
  if (allowTraversals) p->flags |= AIPATH_TRAVERSALS;
  if (randomizePenalties) p->flags |= AIPATH_RANDOMIZED;
  p->buildTime = level.time;

  AIPath_StoreGoalRelative(p);

  if (p->lookArea == 0.0f) return 1;
  if (!(F & (AIPATH_OWNER_START_FULL | AIPATH_OWNER_START_CAREFUL | AIPATH_OWNER_START_SMALL))) {
    AIPath_KeepHeading(p, startPos);
    return 1;
  }
  p->minLookWaypoints = 0;
  if (F & AIPATH_OWNER_START_FULL) {
    p->lookArea = AI_PATH_LOOK_AREA_START;
  } else {
    p->lookArea = 4096.0f;
    if (F & AIPATH_OWNER_START_CAREFUL) p->minLookWaypoints = 2;
  }
  // A zero heading makes the projection in AIPath_Update zero, so no rewind takes place, and the
  // fresh buildTime keeps it from consuming waypoints. minLookWaypoints applies to this first
  // update only.
  Math_Vec3Set(p->lookDir, 0, 0, 0);
  AIPath_Update(p, startPos, false, false, true, nullptr, nullptr);
  p->minLookWaypoints = 0;
  return 1;
}

bool AIPath_ResumeOnParent(AIPath* p) {
  if (p->count < 2 || !ParentOf(p->parentEntity)) return false;
  const pathnode* behind = WaypointNode(p, p->count - 1);
  const gentity* parent = behind ? PathNode_GetParent(behind) : nullptr;
  // The waypoint behind the mover must belong to the same parent as the path, because the
  // remaining waypoints are read in that parent's frame.
  if (!parent || G_EntityNumber(parent) != p->parentEntity) return false;
  // Restart the following with the passed waypoint gone.
  AIPath_ReleaseTraversalUse(p);
  Math_Vec3Set(p->lastClearTarget, 0, 0, 0);
  p->agentMark = 255;
  p->flags &= ~(AIPATH_STRAYED | AIPATH_REWOUND);
  p->count = static_cast<uint8_t>(p->count - 1);
  // Lowering builtCount as well prevents a later rewind from returning to the removed waypoint.
  p->builtCount = std::min(p->builtCount, p->count);
  p->traversalIndex = 0;
  // Searching from the mover's end finds the nearest traversal first, in line with what
  // AIPath_BuildFromSearch stores.
  for (int32_t i = p->count - 1; i >= 1; --i) {
    const pathnode* s = WaypointNode(p, i);
    const pathnode* r = WaypointNode(p, i - 1);
    if (s && r && IsTraversalLink(s, r)) {
      p->traversalIndex = static_cast<int8_t>(i);
      AIPath_AddTraversalUse(p);
      break;
    }
  }
  // The lookahead segment runs from the new last waypoint to the next one.
  const int32_t from = std::clamp(p->count - 1, 0, AI_PATH_MAX_WAYPOINTS - 1);
  const int32_t to = std::clamp(p->count - 2, 0, AI_PATH_MAX_WAYPOINTS - 1);
  AIPathWaypoint& last = p->waypoints[from];
  last.dir[0] = last.dir[1] = 0.0f;
  last.segLen = 0.0f;
  Math_Vec3Copy(last.pos, p->segStart);
  float length = 0.0f;
  AimFrom(p, p->segStart, p->waypoints[to].pos, p->lookDir, &length);
  p->segRemaining = from != to ? p->waypoints[to].segLen : 0.0f;
  p->lookIndex = static_cast<int8_t>(to);
  p->lookFraction = 0.0f;
  p->lookDist = 64.0f;
  return true;
}

bool AIPath_IsCurrentLinkDisconnected(const AIPath* p) {
  if (p->count < 2) return false;
  const pathnode* a = WaypointNode(p, p->count - 1);
  const pathnode* b = WaypointNode(p, p->count - 2);
  // When all links are active none can be disconnected, so the search through them is skipped.
  if (!a || !b || a->activeLinkCount >= a->totalLinkCount) return false;
  const pathlink* link = FindLink(a, PathNode_GetIndex(b));
  return link && link->disconnectCount != 0;
}

void AIPath_Update(AIPath* p, const float* moverPos, bool forceShrink, bool deductTravelled, bool allowRewind,
                   const float* moveDir, const Bounds* box) {
  if (p->count == 0) return;  // nothing to follow
  float P[3];
  AIPath_WorldToLocal(p, moverPos, P);
  p->flags &= ~(AIPATH_STRAYED | AIPATH_REWOUND);

  // The mover is on its way to the last usable point, either a traversal's start or the final
  // waypoint. There is no segment left to look along, so it aims straight at segStart.
  if (p->traversalIndex == p->count - 1) {
    AimFrom(p, P, p->segStart, p->lookDir, &p->lookDist);
    p->lookIndex = p->traversalIndex;
    p->flags |= AIPATH_LOOK_AT_END | AIPATH_LOOK_AT_END2;
    p->lookFraction = 0.0f;
    return;
  }

  float H[3];
  bool turning = false;
  if (moveDir && (moveDir[0] != 0.0f || moveDir[1] != 0.0f || moveDir[2] != 0.0f)) {
    AIPath_WorldDirToLocal(p, moveDir, H);
    const float l = std::sqrt(LenSq2(H));
    if (l > 0.0f) Math_Vec3Scale(H, 1.0f / l, H);
    if (p->parentEntity) H[2] = 0.0f;
    // A heading about 85 degrees or more away from the look direction counts as turning. Waypoints
    // are not consumed then, because positions projected on such a heading say little about
    // progress.
    turning = Dot2(H, p->lookDir) <= 0.08f;
  } else {
    Math_Vec3Copy(p->lookDir, H);
  }
  // A route younger than 250 ms without a clear walk test is treated the same way, as the mover
  // may still be facing along its previous route.
  if (!(p->flags & AIPATH_WALKED) && level.time - p->buildTime < 250) turning = true;

  float ahead[3];
  Math_Vec3Sub(p->segStart, P, ahead);
  // Along the whole heading: on a 2D path its height is the rise per horizontal unit.
  const float along = Math_Vec3Dot(H, ahead);
  if (along <= 0.0f) {
    // A truncated route is planned again once 8 or fewer waypoints remain, before the mover
    // reaches its artificial end. An owner with AIPATH_OWNER_REPLANS only gets the request flag,
    // and following goes on with the old route.
    if (AIPath_IsCurrentLinkDisconnected(p) || ((p->flags & AIPATH_TRUNCATED) && p->count <= 8)) {
      if (p->flags & AIPATH_OWNER_REPLANS) {
        p->flags |= AIPATH_REPATH_REQUESTED;
      } else {
        float start[3], goal[3];
        Math_Vec3Copy(moverPos, start);
        AIPath_GetGoalWorldPos(p, goal);
        AIPathQuery q = AIPathQuery_Neutral();
        q.path = p;
        q.startPos = start;
        q.goalPos = goal;
        q.allowTraversals = (p->flags & AIPATH_TRAVERSALS) ? 1 : 0;
        q.randomizePenalties = (p->flags & AIPATH_RANDOMIZED) ? 1 : 0;
        AIPath_RunQuery(&q);
        // The query was given this same record, so the local values computed above may no longer
        // describe it.
        return;
      }
    }
    if (!turning && ((p->flags & AIPATH_WALK_CLEAR) || p->lookArea <= 16384.0f)) AIPath_ConsumePassed(p, moverPos, moveDir);
    if (deductTravelled) AIPath_DeductTravelledArea(p, moverPos);
  } else if (allowRewind && p->lookArea >= 64.0f) {
    AIPath_RewindToMover(p, moverPos, moveDir);
  }
  AIPath_UpdateLookahead(p, moverPos, forceShrink, box);
}

void AIPath_UpdateSimple(AIPath* p, const float* moverPos, bool forceShrink, bool deductTravelled, bool allowRewind,
                         const float* moveDir) {
  AIPath_Update(p, moverPos, forceShrink, deductTravelled, allowRewind, moveDir, nullptr);
}

// Removes k waypoints from the goal end and shifts all indices down by k. A traversal among the
// removed ones has its use released before the array moves, since its old index is needed to find
// the node.
void AIPath_DropGoalWaypoints(AIPath* p, int32_t k, bool keepGoal) {
  if (k <= 0) return;
  k = std::min<int32_t>(k, p->count);
  p->count = static_cast<uint8_t>(p->count - k);
  p->builtCount = static_cast<uint8_t>(std::max<int32_t>(p->builtCount - k, 0));
  p->lookIndex = static_cast<int8_t>(p->lookIndex - k);
  if (p->lookIndex < 0) {
    p->lookIndex = 0;
    p->lookFraction = 0.0f;
  }
  if (p->traversalIndex - k > 0) {
    p->traversalIndex = static_cast<int8_t>(p->traversalIndex - k);
  } else {
    AIPath_ReleaseTraversalUse(p);
    p->traversalIndex = 0;
  }
  // Without a segment left, the path shrinks to the point reached so far, which has no node.
  if (p->count < 2) {
    AIPathWaypoint& w = p->waypoints[0];
    Math_Vec3Copy(p->segStart, w.pos);
    w.node = -1;
    w.dir[0] = w.dir[1] = 0.0f;
    w.segLen = 0.0f;
    p->builtCount = 1;
    p->segRemaining = 0.0f;
  } else {
    // builtCount entries are moved, not count, so that the passed waypoints AIPath_RewindToMover
    // relies on come along.
    std::memmove(p->waypoints, p->waypoints + k, sizeof(AIPathWaypoint) * p->builtCount);
  }
  if (!keepGoal) Math_Vec3Copy(p->waypoints[0].pos, p->goalPos);
  // With the flag cleared, AIPath_Update no longer plans again merely because few waypoints
  // remain.
  p->flags &= ~AIPATH_TRUNCATED;
}

void AIPath_CutAtBadPlace(AIPath* p, int32_t team) {
  if (team < 1 || team > 3) return;
  // Goes from the mover towards the goal, so the nearest blocked link decides. For i = 3,
  // waypoints 0 to 3 are dropped and the node before the blocked link becomes the new end. goalPos
  // is kept, so the real goal is not lost.
  for (int32_t i = p->count - 2; i >= 0; --i) {
    const pathnode* to = WaypointNode(p, i);
    const pathnode* from = WaypointNode(p, i + 1);
    if (!to || !from) continue;
    const pathlink* link = FindLink(from, PathNode_GetIndex(to));
    if (!link || link->badPlaceCount[team - 1] == 0) continue;
    if (p->flags & AIPATH_OWNER_REPLANS)
      p->flags |= AIPATH_REPATH_REQUESTED;
    else
      AIPath_DropGoalWaypoints(p, i + 1, true);
    return;
  }
}

bool AIPath_CanWalkTo(AIPath* p, const float* from, const float* to, const Bounds* box) {
  const pathnode* node = p->lookIndex >= 0 ? WaypointNode(p, p->lookIndex) : nullptr;
  // The arc test is limited to a look node that some team has marked as a bad place. The range
  // check on team protects the shift that builds the team bit.
  if (!(p->flags & AIPATH_OWNER_NO_ARC_TEST) && p->lookIndex != 0 && node && node->badPlaceTeams != 0 &&
      p->team >= 0 && p->team < 31 && AI_SegmentNearArcBadPlace(from, to, 1 << p->team))
    return false;
  Bounds nodeBox;
  if (!box) {
    nodeBox = PathNode_GetTraceBox(node);
    box = &nodeBox;
  }
  // The body contents are masked out of the sweep, and starting in solid is allowed.
  return AI_WalkTest(from, to, p->ownerEntity, static_cast<int32_t>(p->clipMask & ~kAIBodyContents), nullptr, 10.0f,
                     Is3D(p), box, p->parentEntity, true);
}

bool AI_StraightMoveTest(const float* from, const float* to, int32_t pass, int32_t mask, float* outPoint,
                         bool* outSlope, bool use3D, const Bounds* box, int32_t movingParent) {
  // In 3D the box is centred on the point itself. In 2D its underside is raised by 10, so the
  // standing box covers heights 10 to 72 and low steps do not stop it. Other boxes get a height
  // equal to their width.
  Bounds b;
  if (use3D) {
    b = box ? *box : StandingBox();
    b.midPoint[2] = 0.0f;
    b.halfSize[2] = 36.0f;
  } else if (IsStandingBox(box)) {
    b = StandingBox();
    b.midPoint[2] = 41.0f;
    b.halfSize[2] = 31.0f;
  } else {
    b = *box;
    b.halfSize[2] = box->halfSize[0];
    b.midPoint[2] = b.halfSize[2] + 10.0f;
  }
  const float end[3] = {to[0], to[1], use3D ? to[2] : from[2]};
  TraceResult tr{};
  s_walkTrace(&tr, from, end, &b, pass, mask, movingParent);
  const bool slope = tr.fraction < 1.0f && IsSlope(tr);
  if (outSlope) *outSlope = slope;
  // Both outputs are written before the solid-start check, so they are set on failure too.
  if (outPoint)
    for (int32_t k = 0; k < 3; ++k) outPoint[k] = from[k] + tr.fraction * (end[k] - from[k]);
  if (tr.startSolid) return false;
  return tr.fraction >= 1.0f || slope;
}

// Sweeps level from one point to the other. After each obstacle it finds the ground, adjusts its
// height and goes on. Every pass gains at least 15 units, uses up the single slope retry or
// removes the body bit from the mask, so the loop comes to an end.
bool AI_WalkTest(const float* from, const float* to, int32_t pass, int32_t mask, float* outPoint, float step,
                 bool use3D, const Bounds* box, int32_t movingParent, bool allowStartSolid) {
  if (use3D) return AI_StraightMoveTest(from, to, pass, mask, outPoint, nullptr, true, box, movingParent);
  Bounds b = IsStandingBox(box) ? StandingBox() : *box;
  if (IsStandingBox(box)) {
    // The underside rises by step while the top stays at 72: step 10 gives centre 41 and half
    // height 31.
    b.midPoint[2] = kStandCentre + step * 0.5f;
    b.halfSize[2] = kStandHalf - step * 0.5f;
  } else {
    b.halfSize[2] = b.halfSize[0];
    b.midPoint[2] = b.halfSize[2] + step;
  }
  float A[3], E[3] = {to[0], to[1], from[2]}, out[3];
  Math_Vec3Copy(from, A);
  bool slopeRetried = false;
  for (;;) {
    TraceResult tr{};
    s_walkTrace(&tr, A, E, &b, pass, mask, movingParent);
    if (tr.startSolid && !allowStartSolid) return false;
    // Stopping at 99 percent of the distance keeps the next sweep from starting in contact with
    // the surface just hit.
    for (int32_t k = 0; k < 3; ++k) out[k] = A[k] + 0.99f * tr.fraction * (E[k] - A[k]);
    if (outPoint) Math_Vec3Copy(out, outPoint);
    if (tr.fraction >= 1.0f && !tr.allSolid) {
      // A clear level sweep is not enough: the target must not be more than 72 higher, and there
      // must be ground under the end point.
      if (to[2] - out[2] > 72.0f) return false;
      return AIPath_ProbeGround(out, pass, mask, movingParent, nullptr);
    }
    const bool slope = IsSlope(tr);
    const uint16_t hit = CM_TraceHitEntityNum(&tr);
    if (hit < ENTITYNUM_WORLD && g_entities[hit].sentientRec) {
      // A bot on the move will be out of the way; anyone standing, and any scripted agent, blocks.
      const Sentient* other = g_entities[hit].sentientRec;
      float v[3];
      Sentient_GetVelocity(other, v);
      // Removing the body bit below allows one repeat without bodies. If the bit is already
      // absent, as in calls from AIPath_CanWalkTo, a sentient that is still hit blocks the way.
      if (!Bot_IsBotEntity(&g_entities[hit]) || Math_Vec3LengthSq(v) <= 0.01f || !(mask & kAIBodyContents))
        return false;
      mask &= ~kAIBodyContents;
      continue;
    }
    const float adv[2] = {out[0] - A[0], out[1] - A[1]};
    bool retry = false;
    // Less than 15 units gained means the obstacle blocks, unless it is a slope, which gets one
    // further try from a greater height.
    if (LenSq2(adv) < 225.0f) {
      if (!slope || slopeRetried) return false;
      retry = true;
    }
    slopeRetried = retry;
    float ground[3];
    Math_Vec3Copy(out, ground);
    if (!AIPath_ProbeGround(ground, pass, mask, movingParent, nullptr)) return false;
    const float climb = slope ? 30.0f : step;
    Math_Vec3Copy(out, A);
    // Lower ground pulls the box down to it; otherwise it climbs by step, or by 30 on a slope.
    // From height 100 with step 10, ground at 96 gives 96 and ground at 100 gives 110. E takes the
    // same height so that the next sweep is level again.
    A[2] = ground[2] < A[2] ? ground[2] : A[2] + climb;
    E[2] = A[2];
  }
}
