// Sight traces (blocked or not, and by what), the visibility fraction round a blocker, and
// traces against the map's placed static models.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/xmodel_static_trace.h"
#include "collision/cm_trace_work.h"
#include "core/math.h"

namespace {
// Decides whether anything lies between two points and names the blocker by a code that later
// traces take as a hint. CM_SightTrace sends one TraceWork to the world tree or an inline model's
// leaf. CM_SightFraction turns the returned code back into a box, gets a point on either side from
// CM_SightDetourPoints and traces again in two legs. Static models have their own tree, walked
// with a StaticWalk whose result pointer selects between clipping a trace and stopping at the
// first hit.
constexpr float kDetourMinimum = 64.0f;
constexpr float kDetourMaximum = 200.0f;
constexpr float kDetourWidening = 30.0f;
}  // namespace

// Codes start at 1 so that 0 can mean clear. With 100 brushes in the map's set, brush 4 gives 5
// and tree node 0 gives 101. CM_SightFraction reverses this numbering, so the two must change
// together. The hint is used for model 0 alone.
int32_t CM_SightTrace(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                      int32_t contentMask, TraceGlassFilter glassFilter) {
  TraceWork tw;
  CM_SetupTrace(&tw, start, end, bounds, contentMask, glassFilter);
  CM_SetUprightCapsule(&tw);
  // This path bypasses CM_RunTrace, so the fields derived there are filled here. For half-size
  // (15, 15, 36) both ways give radiusOffset (15, 15, 36).
  tw.radiusOffset[0] = tw.radius;
  tw.radiusOffset[1] = tw.radius;
  tw.radiusOffset[2] = tw.size[2];
  tw.axialCullOnly = CM_AxialCullOnly(&tw);
  tw.isPoint = tw.size[0] + tw.size[1] + tw.size[2] == 0.0f;
  CM_BeginTraceWork(&tw);
  const ClipMap& map = cm();
  if (model == 0) {
    tw.brushSet = &map.brushSetData;
    if (hint > 0 && hint <= static_cast<int32_t>(map.brushSetData.brushCount)) {
      if (const int32_t code = CM_SightBrush(&tw, static_cast<uint32_t>(hint - 1))) return code;
    }
    if (!map.numNodes) return 0;
    const TracePoint p1{{tw.extents.start[0], tw.extents.start[1], tw.extents.start[2], 0.0f}};
    const TracePoint p2{{tw.extents.end[0], tw.extents.end[1], tw.extents.end[2], 1.0f}};
    return CM_SightTreeNode(&tw, 0, p1, p2);
  }
  const ClipModel& m = map.cmodels[model];
  tw.brushSet = m.brushSet ? m.brushSet : &map.brushSetData;
  if (contentMask & m.leaf.brushContents) {
    // Growing the box by the shape's half-size lets the moving shape be tested as the segment of
    // its centre.
    Bounds widened = m.leaf.bounds;
    for (int i = 0; i < 3; ++i) widened.halfSize[i] += tw.size[i];
    if (!CM_TraceMissesBounds(&tw.extents, &widened, 1.0f)) {
      if (const int32_t code = CM_SightLeafBrushes(&tw, &m.leaf)) return code;
    }
  }
  if (contentMask & m.leaf.terrainContents) {
    for (uint32_t i = 0; i < m.leaf.collAabbCount; ++i) {
      TraceResult local;
      CM_ResetTraceResult(&local);
      CM_TraceAabbTree(&tw, m.leaf.firstCollAabbIndex + i, &local);
      if (local.fraction < 1.0f) {
        // A node code is an offset from the map's own brush count, so it would be ambiguous for a
        // model with another brush set.
        if (tw.brushSet != &map.brushSetData) return -1;
        return static_cast<int32_t>(tw.brushSet->brushCount) + m.leaf.firstCollAabbIndex + static_cast<int32_t>(i) + 1;
      }
    }
  }
  return 0;
}

// The shape's centre is folded into both ends before they are rotated, so the bounds handed on
// have a zero centre; otherwise CM_SetupTrace would add it again.
int32_t CM_SightTraceModelAt(int32_t hint, const float* start, const float* end, const Bounds* bounds,
                             ClipHandle model, int32_t contentMask, const float* origin, const float* angles) {
  float p1[3], p2[3];
  for (int i = 0; i < 3; ++i) {
    p1[i] = start[i] + bounds->midPoint[i] - origin[i];
    p2[i] = end[i] + bounds->midPoint[i] - origin[i];
  }
  if (angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f) {
    Axis3 axis;
    Math_AnglesToAxisFast(angles, axis);
    Math_AxisWorldToLocal(p1, axis, p1);
    Math_AxisWorldToLocal(p2, axis, p2);
  }
  const Bounds local{{0.0f, 0.0f, 0.0f}, {bounds->halfSize[0], bounds->halfSize[1], bounds->halfSize[2]}};
  return CM_SightTrace(hint, p1, p2, &local, model, contentMask, &CM_GlassFilterGame);
}

// Left and right detour points round a box seen from start along dir, each at least
// `minimum` aside; their distances aside are returned in dLeft and dRight.
void CM_SightDetourPoints(const float* start, const float* dir, const Bounds* box, float minimum, float* left,
                          float* dLeft, float* right, float* dRight) {
  float horizontal = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
  if (horizontal == 0.0f) horizontal = 1.0f;
  // Unit vector to the right of the view: looking along (1, 0) it is (0, -1). Projections on it
  // are positive on the right, negative on the left.
  const float n[2] = {dir[1] / horizontal, -dir[0] / horizontal};
  const float minX = box->midPoint[0] - box->halfSize[0] - kDetourWidening;
  const float maxX = box->midPoint[0] + box->halfSize[0] + kDetourWidening;
  const float minY = box->midPoint[1] - box->halfSize[1] - kDetourWidening;
  const float maxY = box->midPoint[1] + box->halfSize[1] + kDetourWidening;
  const float corners[4][2] = {{maxX, maxY}, {minX, minY}, {maxX, minY}, {minX, maxY}};
  int32_t best = 0, worst = 0;
  float bestProj = 0.0f, worstProj = 0.0f;
  // The corners furthest along and against n become the right and left points. From (0, 0) along
  // +x, a box at (50, 0) with half-size 10 grows to x 10..90 and y -40..40, giving right (10, -40)
  // and left (90, 40). On a tie the earlier corner stays.
  for (int32_t k = 0; k < 4; ++k) {
    const float proj = (corners[k][0] - start[0]) * n[0] + (corners[k][1] - start[1]) * n[1];
    if (k == 0 || proj > bestProj) {
      bestProj = proj;
      best = k;
    }
    if (k == 0 || proj < worstProj) {
      worstProj = proj;
      worst = k;
    }
  }
  right[0] = corners[best][0];
  right[1] = corners[best][1];
  left[0] = corners[worst][0];
  left[1] = corners[worst][1];
  // A point too near the view line is pushed out by the missing distance: with minimum 64 the
  // right point above moves 24 units to (10, -64).
  if (bestProj < minimum) {
    right[0] += (minimum - bestProj) * n[0];
    right[1] += (minimum - bestProj) * n[1];
    bestProj = minimum;
  }
  if (worstProj > -minimum) {
    left[0] += (-minimum - worstProj) * n[0];
    left[1] += (-minimum - worstProj) * n[1];
    worstProj = -minimum;
  }
  const float slope = dir[2] / horizontal;
  // Each point takes the view line's height at its distance along: with dir (100, 0, 50) the slope
  // is 0.5, so a point 90 along rises by 45.
  for (float* p : {left, right}) {
    const float along = ((p[0] - start[0]) * dir[0] + (p[1] - start[1]) * dir[1]) / horizontal;
    p[2] = start[2] + slope * along;
  }
  *dLeft = -worstProj;
  *dRight = bestProj;
}

// The first detour with both legs clear sets the score, so left wins even when right is nearer.
// With no such detour the answer is 0.
float CM_SightFraction(const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                       int32_t contentMask, TraceGlassFilter glassFilter) {
  const int32_t code = CM_SightTrace(0, start, end, bounds, model, contentMask, glassFilter);
  if (!code) return 1.0f;
  const ClipMap& map = cm();
  Bounds box;
  const int32_t brushes = map.brushSetData.brushCount;
  if (code > 0 && code <= brushes) {
    box = map.brushSetData.brushBounds[code - 1];
  } else if (code > brushes && static_cast<uint32_t>(code - brushes - 1) < map.aabbTreeCount) {
    const CollisionAabbNode& node = map.aabbTrees[code - brushes - 1];
    std::memcpy(box.midPoint, node.midPoint, sizeof(box.midPoint));
    std::memcpy(box.halfSize, node.halfSize, sizeof(box.halfSize));
  } else {
    return 0.0f;  // a blocker outside the map's own brush set has no box to go round
  }
  float dir[3];
  CM_Sub(end, start, dir);
  float left[3], right[3], dLeft, dRight;
  CM_SightDetourPoints(start, dir, &box, kDetourMinimum, left, &dLeft, right, &dRight);
  const struct {
    const float* point;
    float distance;
  } detours[2] = {{left, dLeft}, {right, dRight}};
  for (const auto& detour : detours) {
    if (detour.distance > kDetourMaximum) continue;
    if (CM_SightTrace(code, start, detour.point, bounds, model, contentMask, glassFilter)) continue;
    if (CM_SightTrace(code, detour.point, end, bounds, model, contentMask, glassFilter)) continue;
    // The distance is within 64..200 here: nearer points were pushed out and farther ones skipped.
    // A point 98 aside scores 1 - 34 / 136 = 0.75.
    return 1.0f - (detour.distance - kDetourMinimum) / (kDetourMaximum - kDetourMinimum);
  }
  return 0.0f;
}

// ---------------------------------------------------------------- static models

namespace {

// State shared by one whole walk. With a result, its shrinking fraction culls farther boxes;
// without one, the full segment is tested until blocked is set.
struct StaticWalk {
  TraceExtents extents;
  int32_t contentMask;
  TraceResult* result;  // null for the sight walk
  bool blocked;
};

// Returns false once the sight walk is blocked.
bool TraceStaticModel(StaticWalk* walk, const StaticModelRecord& model) {
  float d1[3], d2[3], local1[3], local2[3];
  CM_Sub(walk->extents.start, model.origin, d1);
  CM_Sub(walk->extents.end, model.origin, d2);
  // Both ends go through the same linear map, so a fraction found in model space also holds for
  // the world segment.
  Math_AxisLocalToWorld(d1, model.invScaledAxis, local1);
  Math_AxisLocalToWorld(d2, model.invScaledAxis, local2);
  if (!walk->result) {
    TraceResult local;
    CM_ResetTraceResult(&local);
    if (XModel_TraceStatic(model.xmodel, &local, local1, local2, walk->contentMask) >= 0) {
      walk->blocked = true;
      return false;
    }
    return true;
  }
  TraceResult* result = walk->result;
  if (XModel_TraceStatic(model.xmodel, result, local1, local2, walk->contentMask) >= 0) {
    result->hitType = TRACE_HITTYPE_ENTITY;
    result->hitId = ENTITYNUM_WORLD;
    float n[3];
    // The normal goes back through the same matrix the other way and is then brought to unit
    // length again; a zero vector stays zero.
    Math_AxisWorldToLocal(result->normal, model.invScaledAxis, n);
    float len = std::sqrt(CM_Dot(n, n));
    if (len == 0.0f) len = 1.0f;
    for (int i = 0; i < 3; ++i) result->normal[i] = n[i] / len;
  }
  return true;
}

// The value of first tells what a node holds: below numStaticModels it indexes models, otherwise
// child nodes offset by that count. With 100 models, first 97 and count 3 mean models 97..99,
// while first 104 and count 2 mean nodes 4 and 5. A false return unwinds the whole recursion.
bool WalkStaticNode(StaticWalk* walk, uint32_t index) {
  const ClipMap& map = cm();
  const StaticModelTreeNode& node = map.smodelNodes[index];
  if (node.first < map.numStaticModels) {
    for (uint32_t i = 0; i < node.count; ++i) {
      const StaticModelRecord& model = map.staticModelList[node.first + i];
      if (!(XModel_GetContents(model.xmodel) & walk->contentMask)) continue;
      const float now = walk->result ? walk->result->fraction : 1.0f;
      if (CM_TraceMissesBounds(&walk->extents, &model.absBounds, now)) continue;
      if (!TraceStaticModel(walk, model)) return false;
    }
    return true;
  }
  const uint32_t first = node.first - map.numStaticModels;
  for (uint32_t i = 0; i < node.count; ++i) {
    const StaticModelTreeNode& child = map.smodelNodes[first + i];
    const float now = walk->result ? walk->result->fraction : 1.0f;
    if (CM_TraceMissesBounds(&walk->extents, &child.bounds, now)) continue;
    if (!WalkStaticNode(walk, first + i)) return false;
  }
  return true;
}

void SetupStaticWalk(StaticWalk* walk, const float* start, const float* end, int32_t contentMask, TraceResult* result) {
  std::memset(&walk->extents, 0, sizeof(walk->extents));
  std::memcpy(walk->extents.start, start, 3 * sizeof(float));
  std::memcpy(walk->extents.end, end, 3 * sizeof(float));
  CM_SetupTraceExtents(&walk->extents);
  walk->contentMask = contentMask;
  walk->result = result;
  walk->blocked = false;
}

}  // namespace

// The result must already be initialised, because its fraction limits the search from the first
// box on.
void CM_TraceStaticModels(TraceResult* result, const float* start, const float* end, int32_t contentMask) {
  if (!cm().smodelNodeCount) return;
  StaticWalk walk;
  SetupStaticWalk(&walk, start, end, contentMask, result);
  WalkStaticNode(&walk, 0);
}

namespace {
// Uses the tree layout of WalkStaticNode but compares bounds alone, so false may come from a model
// whose actual shape stays outside the box.
bool StaticNodeClear(uint32_t index, const Bounds& box, int32_t contentMask) {
  const ClipMap& map = cm();
  const StaticModelTreeNode& node = map.smodelNodes[index];
  const auto touches = [&box](const Bounds& b) {
    for (int i = 0; i < 3; ++i) {
      // The comparison is strict: half-sizes 10 and 5 with centres 15 apart count as touching.
      if (std::fabs(b.midPoint[i] - box.midPoint[i]) > b.halfSize[i] + box.halfSize[i]) return false;
    }
    return true;
  };
  if (node.first < map.numStaticModels) {
    for (uint32_t i = 0; i < node.count; ++i) {
      const StaticModelRecord& model = map.staticModelList[node.first + i];
      if ((XModel_GetContents(model.xmodel) & contentMask) && touches(model.absBounds)) return false;
    }
    return true;
  }
  const uint32_t first = node.first - map.numStaticModels;
  for (uint32_t i = 0; i < node.count; ++i) {
    if (touches(map.smodelNodes[first + i].bounds) && !StaticNodeClear(first + i, box, contentMask)) return false;
  }
  return true;
}
}  // namespace

bool CM_BoxClearOfStaticModels(const Bounds* box, int32_t contentMask) {
  if (!cm().smodelNodeCount) return true;
  return StaticNodeClear(0, *box, contentMask);
}

// The sense is the reverse of CM_SightTrace, where 0 means clear.
int32_t CM_SightStaticModels(const float* start, const float* end, int32_t contentMask) {
  if (!cm().smodelNodeCount) return 1;
  StaticWalk walk;
  SetupStaticWalk(&walk, start, end, contentMask, nullptr);
  WalkStaticNode(&walk, 0);
  return walk.blocked ? 0 : 1;
}
