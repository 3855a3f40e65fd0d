#pragma once
// The working record of one trace and the internal steps that the trace files share.
#include <cstdint>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"

struct alignas(16) TraceWork {
  TraceExtents extents;
  float size[4];  // trace half-size, fourth lane 0
  float delta[3];
  float deltaLen;
  float deltaLenSq;
  float deltaXYLen;
  float deltaXYLenSq;
  Bounds sweptBounds;
  int32_t contents;
  bool isPoint;
  bool axialCullOnly;
  bool deltaZero[3];
  const ClipBrushSet* brushSet;
  float radius;
  float offset[3];        // half-segment of the capsule's axis
  float radiusOffset[3];  // |offset| + radius per axis
  float boundingRadius;
  TraceThreadRecord threadInfo;
  TraceGlassFilter glassFilter;
};

// A point of a walk: x, y, z and the trace fraction there.
struct TracePoint {
  float p[4];
};

void CM_SetupTrace(TraceWork* tw, const float* start, const float* end, const Bounds* bounds, int32_t contentMask,
                   TraceGlassFilter glassFilter);
// Upright capsule offset (0, 0, size.z - radius), added to the swept half-size z.
void CM_SetUprightCapsule(TraceWork* tw);
void CM_RunTrace(TraceWork* tw, TraceResult* result, ClipHandle model);
void CM_BeginTraceWork(TraceWork* tw);
bool CM_AxialCullOnly(const TraceWork* tw);

// Brushes and the plane tree.
void CM_TraceTreeNode(TraceWork* tw, int32_t node, const TracePoint& p1, const TracePoint& p2, TraceResult* result);
void CM_TraceLeaf(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result);
void CM_TraceLeafBrushes(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result);
void CM_TraceBrush(TraceWork* tw, uint32_t brush, TraceResult* result);
void CM_PositionTestWorld(TraceWork* tw, TraceResult* result);
void CM_PositionTestLeaf(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result);
int32_t CM_CollectLeavesInBox(const Bounds* box, uint16_t* list, int32_t capacity, bool* overflow);
int32_t CM_SightTreeNode(TraceWork* tw, int32_t node, const TracePoint& p1, const TracePoint& p2);
int32_t CM_SightLeafBrushes(TraceWork* tw, const ClipLeaf* leaf);
int32_t CM_SightBrush(TraceWork* tw, uint32_t brush);
bool CM_GlassBlocks(const TraceWork* tw, uint16_t glassWord);
// The whole-segment cull of a tree node widened by the trace size.
bool CM_TraceMissesNode(const TraceWork* tw, const float* centre, const float* half);

// Triangle partitions.
void CM_PositionTestLeafTriangles(TraceWork* tw, const ClipLeaf* leaf, TraceResult* result);
void CM_TraceAabbTree(TraceWork* tw, uint32_t treeNode, TraceResult* result);

inline float CM_Sign(float x) { return x >= 0.0f ? 1.0f : -1.0f; }
inline float CM_Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void CM_Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline void CM_Sub(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
