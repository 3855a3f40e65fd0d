// The trace front end: set-up of a trace's work record, the bounds tests, world and
// inline-model traces and the hit accessors.
#include <cmath>
#include <cstring>

#include "collision/cm_trace_work.h"
#include "core/math.h"
#include "core/threads.h"
#include "game/world/g_glass_filter.h"
#include "ui/cg_trace_services.h"

// Prepares moving shapes for the collision walkers and runs them against the world or one inline
// model. A trace goes through CM_SetupTrace, then gets its capsule offset, then enters
// CM_RunTrace, which picks a position test or a sweep and lowers the fraction in the TraceResult.
// Model traces first move the ends into model space, and rotated ones turn the normal back
// afterwards. Each trace takes a new number from its thread's record, which lets partition stamps
// tell one trace from the next. Glass filters are passed as addresses of these slots.
const TraceGlassFilterFn CM_GlassFilterGame = &G_GlassPieceIsSolid;
const TraceGlassFilterFn CM_GlassFilterClient = &CG_EntityTraceFilter;

// Clears the caller's positionTest and modelAxesCapsule as well, so those must be set after this
// call.
void CM_ResetTraceResult(TraceResult* result) {
  std::memset(result, 0, sizeof(*result));
  result->fraction = 1.0f;
}

// Needs start and end filled in. For 0 to 10 on an axis it gives midpoint 5, half delta 5 and
// inverse 0.1; a near-zero length gets inverse 0 in place of a huge or infinite value.
void CM_SetupTraceExtents(TraceExtents* e) {
  for (int i = 0; i < 3; ++i) {
    e->midPoint[i] = (e->start[i] + e->end[i]) * 0.5f;
    e->halfDelta[i] = (e->end[i] - e->start[i]) * 0.5f;
    e->halfDeltaAbs[i] = std::fabs(e->halfDelta[i]);
    const float full = std::fabs(e->end[i] - e->start[i]);
    e->invDeltaAbs[i] = full < 1e-6f ? 0.0f : 1.0f / full;
  }
  e->midPoint[3] = e->halfDelta[3] = e->halfDeltaAbs[3] = e->start[3] = e->end[3] = 0.0f;
  e->invDeltaAbs[3] = 0.0f;
}

namespace {
// Separating axes of a segment (centre c relative to the box, half delta d) and a box.
bool SegmentMissesBox(const float* c, const float* d, const float* dAbs, const float* half, bool crossAxes) {
  for (int i = 0; i < 3; ++i) {
    if (dAbs[i] + half[i] < std::fabs(c[i])) return true;
  }
  if (!crossAxes) return false;
  // Catches diagonal segments that pass a corner. With c (6, -6, 0), d (5, 5, 0) and half-sizes 2,
  // the box axes all overlap (5 + 2 >= 6), but on the z cross axis 20 < 60 proves a miss. Skipping
  // these tests can keep a box that is missed, but cannot reject one that is hit.
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    if (half[j] * dAbs[k] + half[k] * dAbs[j] < std::fabs(c[j] * d[k] - c[k] * d[j])) return true;
  }
  return false;
}
}  // namespace

bool CM_TraceMissesBounds(const TraceExtents* e, const Bounds* box, float fraction) {
  // The cut segment's own half delta on both sides of every test: a cross-axis test with the
  // whole half delta on one side only rejects segments that clip a corner.
  float c[3], d[3], dAbs[3];
  // Fraction 0.5 of a move from 0 to 100 leaves half delta 25 centred on 25, which covers 0..50.
  for (int i = 0; i < 3; ++i) {
    d[i] = fraction * e->halfDelta[i];
    c[i] = e->start[i] + d[i] - box->midPoint[i];
    dAbs[i] = fraction * e->halfDeltaAbs[i];
  }
  return SegmentMissesBox(c, d, dAbs, box->halfSize, true);
}

// Tests the whole move, whatever has been hit so far. It reads axialCullOnly, so that field must
// be set before the walk.
bool CM_TraceMissesNode(const TraceWork* tw, const float* centre, const float* half) {
  float c[3], h[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = tw->extents.midPoint[i] - centre[i];
    h[i] = std::fabs(half[i]) + tw->size[i];
  }
  return SegmentMissesBox(c, tw->extents.halfDelta, tw->extents.halfDeltaAbs, h, !tw->axialCullOnly);
}

// Measures from the sphere's centre to the nearest point of the cut segment. A zero-length segment
// is measured from its start. Exact contact counts as a miss here, unlike in the box tests.
bool CM_TraceMissesSphere(const TraceExtents* e, const float* centre, float radius, float fraction) {
  float d[3], w[3];
  CM_Sub(e->end, e->start, d);
  CM_Sub(centre, e->start, w);
  float lenSq = CM_Dot(d, d);
  if (lenSq == 0.0f) lenSq = 1.0f;
  float t = CM_Dot(w, d) / lenSq;
  t = t < 0.0f ? 0.0f : (t > fraction ? fraction : t);
  float off[3];
  for (int i = 0; i < 3; ++i) off[i] = w[i] - t * d[i];
  return std::sqrt(CM_Dot(off, off)) >= radius;
}

namespace {
thread_local TraceThreadRecord t_unslottedRecord;

TraceThreadRecord* CurrentThreadRecord() {
  auto* record = static_cast<TraceThreadRecord*>(Sys_GetThreadValue(THREAD_VALUE_TRACE));
  // A thread without a slot gets a record without stamps: it tests shared partitions again.
  return record ? record : &t_unslottedRecord;
}
}  // namespace

// The number is raised in the thread's own record first, then copied, so the trace keeps its
// number while both records point at the same stamps.
void CM_BeginTraceThreadRecord(TraceThreadRecord* out) {
  TraceThreadRecord* record = CurrentThreadRecord();
  // Counted in unsigned arithmetic: a long map's traces wrap the count. 0 is the stamp of a
  // partition no trace has met, so the count never takes it.
  uint32_t next = static_cast<uint32_t>(record->checkCount) + 1u;
  if (next == 0) next = 1;
  record->checkCount = static_cast<int32_t>(next);
  *out = *record;
}

void CM_BeginTraceWork(TraceWork* tw) { CM_BeginTraceThreadRecord(&tw->threadInfo); }

// Folds the shape's centre into both ends, leaving a shape centred on the segment. The swept
// bounds cover a sphere of the radius alone; the caller must add the capsule's offset to them.
// radiusOffset and the thread record are left for later steps.
void CM_SetupTrace(TraceWork* tw, const float* start, const float* end, const Bounds* bounds, int32_t contentMask,
                   TraceGlassFilter glassFilter) {
  tw->contents = contentMask;
  tw->glassFilter = glassFilter;
  for (int i = 0; i < 3; ++i) tw->size[i] = bounds->halfSize[i];
  tw->size[3] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    tw->extents.start[i] = start[i] + bounds->midPoint[i];
    tw->extents.end[i] = end[i] + bounds->midPoint[i];
  }
  CM_SetupTraceExtents(&tw->extents);
  CM_Sub(tw->extents.end, tw->extents.start, tw->delta);
  tw->deltaLenSq = CM_Dot(tw->delta, tw->delta);
  tw->deltaLen = std::sqrt(tw->deltaLenSq);
  tw->deltaXYLenSq = tw->delta[0] * tw->delta[0] + tw->delta[1] * tw->delta[1];
  tw->deltaXYLen = std::sqrt(tw->deltaXYLenSq);
  for (int i = 0; i < 3; ++i) tw->deltaZero[i] = tw->delta[i] == 0.0f;
  tw->radius = std::min(tw->size[0], tw->size[1]);
  tw->boundingRadius = std::sqrt(CM_Dot(tw->size, tw->size));
  for (int i = 0; i < 3; ++i) {
    tw->sweptBounds.midPoint[i] = tw->extents.midPoint[i];
    tw->sweptBounds.halfSize[i] = std::fabs(tw->extents.start[i] - tw->extents.midPoint[i]) + tw->radius;
  }
  tw->offset[0] = tw->offset[1] = tw->offset[2] = 0.0f;
  tw->isPoint = false;
  tw->axialCullOnly = false;
  tw->brushSet = &cm().brushSetData;
}

// The offset runs from the shape's centre to the centre of an end sphere. Half-size (15, 15, 36)
// gives radius 15 and offset 21, so the swept half height grows by 21. Calling this twice would
// add it twice.
void CM_SetUprightCapsule(TraceWork* tw) {
  tw->offset[0] = 0.0f;
  tw->offset[1] = 0.0f;
  tw->offset[2] = tw->size[2] - tw->radius;
  tw->sweptBounds.halfSize[2] += tw->offset[2];
}

// Compares the shape's box volume times twice the move length with the swept box's volume.
// Half-size (15, 15, 36) moved 10 along x gives 1296000 against 40 * 30 * 72 = 86400, so true. A
// point has no volume and gets false, keeping the cross-axis tests.
bool CM_AxialCullOnly(const TraceWork* tw) {
  const float swept = (2.0f * tw->sweptBounds.halfSize[0]) * (2.0f * tw->sweptBounds.halfSize[1]) *
                      (2.0f * tw->sweptBounds.halfSize[2]);
  return 16.0f * tw->size[0] * tw->size[1] * tw->size[2] * tw->deltaLen > swept;
}

namespace {
const ClipBrushSet* ModelBrushSet(const ClipModel& model) {
  return model.brushSet ? model.brushSet : &cm().brushSetData;
}
}  // namespace

// Expects the offset to be set and the result to hold a valid fraction. A zero-length move has no
// direction to sweep, so it takes the position test even if the caller did not ask for one.
void CM_RunTrace(TraceWork* tw, TraceResult* result, ClipHandle model) {
  tw->axialCullOnly = CM_AxialCullOnly(tw);
  CM_BeginTraceWork(tw);
  for (int i = 0; i < 3; ++i) tw->radiusOffset[i] = std::fabs(tw->offset[i]) + tw->radius;
  if (tw->deltaLen == 0.0f || result->positionTest) {
    tw->isPoint = false;
    if (model == 0) {
      CM_PositionTestWorld(tw, result);
    } else if (!result->allSolid) {
      const ClipModel& m = cm().cmodels[model];
      tw->brushSet = ModelBrushSet(m);
      CM_PositionTestLeaf(tw, &m.leaf, result);
    }
  } else {
    tw->isPoint = tw->size[0] + tw->size[1] + tw->size[2] == 0.0f;
    if (model != 0) {
      const ClipModel& m = cm().cmodels[model];
      tw->brushSet = ModelBrushSet(m);
      CM_TraceLeaf(tw, &m.leaf, result);
    } else {
      tw->brushSet = &cm().brushSetData;
      TracePoint p1{{tw->extents.start[0], tw->extents.start[1], tw->extents.start[2], 0.0f}};
      TracePoint p2{{tw->extents.end[0], tw->extents.end[1], tw->extents.end[2], result->fraction}};
      // An unloaded map has no tree to walk.
      if (cm().numNodes) CM_TraceTreeNode(tw, 0, p1, p2, result);
    }
  }
  // The limit of 0.7 allows slopes up to about 45 degrees. A reset result has a zero normal and
  // stays unwalkable.
  if (!result->walkable && !result->startSolid) result->walkable = result->normal[2] >= 0.7f;
}

void CM_TraceWorldBox(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                      int32_t contentMask, TraceGlassFilter glassFilter, const uint8_t* flags) {
  CM_ResetTraceResult(result);
  if (flags) {
    result->positionTest = flags[0];
    result->modelAxesCapsule = flags[1];
    if (flags[2]) return;
  }
  TraceWork tw;
  CM_SetupTrace(&tw, start, end, bounds, contentMask, glassFilter);
  CM_SetUprightCapsule(&tw);
  CM_RunTrace(&tw, result, 0);
  if (result->fraction > 1.0f) result->fraction = 1.0f;
}

namespace {
bool AnglesZero(const float* angles) { return angles[0] == 0.0f && angles[1] == 0.0f && angles[2] == 0.0f; }

// The capsule's axis must be expressed in model space too: normally that is world up rotated into
// the model, with modelAxesCapsule it is the model's own up.
void ClipTraceToRotatedModel(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                             ClipHandle model, int32_t contentMask, const float* origin, const float* angles) {
  Axis3 axis;
  Math_AnglesToAxisFast(angles, axis);
  float p1[3], p2[3];
  for (int i = 0; i < 3; ++i) {
    p1[i] = start[i] + bounds->midPoint[i] - origin[i];
    p2[i] = end[i] + bounds->midPoint[i] - origin[i];
  }
  float local1[3], local2[3], dir[3];
  if (!result->modelAxesCapsule) {
    Math_AxisWorldToLocal(p1, axis, local1);
    Math_AxisWorldToLocal(p2, axis, local2);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    Math_AxisWorldToLocal(up, axis, dir);
  } else {
    const float hz = bounds->halfSize[2];
    // Rotating the shape's bottom instead of its centre keeps the bottom in place relative to the
    // model; the half height is added back along the model's up axis.
    p1[2] -= hz;
    p2[2] -= hz;
    Math_AxisWorldToLocal(p1, axis, local1);
    Math_AxisWorldToLocal(p2, axis, local2);
    local1[2] += hz;
    local2[2] += hz;
    dir[0] = dir[1] = 0.0f;
    dir[2] = 1.0f;
  }
  const Bounds local{{0.0f, 0.0f, 0.0f}, {bounds->halfSize[0], bounds->halfSize[1], bounds->halfSize[2]}};
  TraceWork tw;
  CM_SetupTrace(&tw, local1, local2, &local, contentMask, &CM_GlassFilterGame);
  float length = tw.size[2] - tw.radius;
  // A capsule is the same with its axis reversed, so the sign is chosen to keep the offset's z
  // from going negative: dir (0, 0, -1) with length 21 gives offset (0, 0, 21).
  if (dir[2] < 0.0f) length = -length;
  for (int i = 0; i < 3; ++i) {
    tw.offset[i] = dir[i] * length;
    tw.sweptBounds.halfSize[i] += std::fabs(tw.offset[i]);
  }
  const float before = result->fraction;
  CM_RunTrace(&tw, result, model);
  // Without a nearer hit the normal belongs to an earlier trace and must not be rotated. After a
  // hit, walkable is decided again because CM_RunTrace judged the slope by the model-space normal.
  if (result->fraction < before) {
    float world[3];
    Math_AxisLocalToWorld(result->normal, axis, world);
    std::memcpy(result->normal, world, sizeof(world));
    if (!result->startSolid) result->walkable = world[2] >= 0.7f;
  }
}
}  // namespace

// Keeps the incoming result and its flags, so several models can be clipped in turn. Without
// rotation, moving the ends by the origin is enough and normals need no turning.
void CM_ClipTraceToInlineModelAt(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                                 ClipHandle model, int32_t contentMask, const float* origin, const float* angles) {
  if (!AnglesZero(angles)) {
    ClipTraceToRotatedModel(result, start, end, bounds, model, contentMask, origin, angles);
    return;
  }
  float s[3], e[3];
  CM_Sub(start, origin, s);
  CM_Sub(end, origin, e);
  TraceWork tw;
  CM_SetupTrace(&tw, s, e, bounds, contentMask, &CM_GlassFilterGame);
  CM_SetUprightCapsule(&tw);
  CM_RunTrace(&tw, result, model);
}

void CM_TraceInlineModelAt(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                           ClipHandle model, int32_t contentMask, const float* origin, const float* angles,
                           const uint8_t* flags) {
  CM_ResetTraceResult(result);
  if (flags) {
    result->positionTest = flags[0];
    result->modelAxesCapsule = flags[1];
  }
  CM_ClipTraceToInlineModelAt(result, start, end, bounds, model, contentMask, origin, angles);
}

// A dynent or glass hit keeps its own kind of id in hitId, so 12 there must not be read as entity
// 12; the world's number is given instead.
uint16_t CM_TraceHitEntityNum(const TraceResult* result) {
  switch (result->hitType) {
    case TRACE_HITTYPE_ENTITY: return result->hitId;
    case TRACE_HITTYPE_DYNENT_MODEL:
    case TRACE_HITTYPE_DYNENT_BRUSH:
    case TRACE_HITTYPE_GLASS: return ENTITYNUM_WORLD;
    default: return ENTITYNUM_NONE;
  }
}

uint16_t CM_TraceHitGlassId(const TraceResult* result) {
  return result->hitType == TRACE_HITTYPE_GLASS ? result->hitId : 0;
}

// Word 0 means the surface is not glass, so it blocks, as does glass when the slot or its function
// is null. Word 5 asks the filter about piece 4.
bool CM_GlassBlocks(const TraceWork* tw, uint16_t glassWord) {
  if (!glassWord) return true;
  if (!tw->glassFilter || !*tw->glassFilter) return true;
  return (*tw->glassFilter)(static_cast<int32_t>(glassWord) - 1);
}
