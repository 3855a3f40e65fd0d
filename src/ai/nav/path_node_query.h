#pragma once
// Read-only questions about the path-node graph: nodes around a point, the node an actor stands
// at, visibility between nodes, exposure, traffic and sky openness.
#include <cstdint>

#include "ai/nav/path_data.h"
#include "collision/cm_trace.h"

struct NodeQueryHit {
  pathnode* node;
  float distSq;
};

// Up to four vertical half-planes; a node beyond any of them (x*nx + y*ny > dist) is deferred.
struct PathNodePlanes {
  float normal[4][2];
  float dist[4];
  int32_t count;
};

struct PathNodeQuery {
  const float* origin;
  int32_t clipMask;
  int32_t typeMask;  // -2: every type but 0, spawnflag-1 nodes left out
  float radius;
  const PathNodePlanes* planes;
  const Bounds* box;
  int32_t use3D;
  int32_t entityNum;  // 2047 none
  uint8_t allowCrouchBox;
  uint8_t allowProneBox;
  uint8_t deferUnusable;
};

constexpr int32_t PATH_DEFAULT_CLIP_MASK = 0x2820015;
constexpr int32_t PATH_QUERY_MAX_HITS = 1024;

// The box trace the nearest-node query uses; true when blocked. Replaceable for tools and tests.
using PathNodeTraceFn = bool (*)(const float* start, const float* end, const Bounds* box, int32_t clipMask);
void PathNode_SetTraceFunction(PathNodeTraceFn fn);  // null restores the world trace

int32_t PathNode_GetNodesInRadius(const float* origin, const float* facingPoint, float radius, float height,
                                  NodeQueryHit* hits, int32_t capacity, int32_t typeMask);
int32_t PathNode_GetNodesInRadiusNoHeight(const float* origin, float radius, NodeQueryHit* hits, int32_t capacity,
                                          int32_t typeMask);
// Nodes with an active link first, then nearer first.
void PathNode_SortHits(NodeQueryHit* hits, int32_t count);

pathnode* PathNode_QueryNearest(const PathNodeQuery* q, NodeQueryHit* hits, int32_t capacity, int32_t* count);
pathnode* PathNode_FindNearest(const float* origin, int32_t clipMask, const PathNodePlanes* planes);
pathnode* PathNode_FindNearestWithin(const float* point, float maxDist);
pathnode* PathNode_FindNearestFacing(const float* origin, int32_t clipMask, NodeQueryHit* hits, int32_t capacity,
                                     int32_t typeMask, float radius, float acceptDist, const float* direction,
                                     int32_t* count);
Bounds PathNode_GetTraceBox(const pathnode* node);

bool PathNode_CanSee(const pathnode* a, const pathnode* b);
bool PathNode_CanSeePair(const pathnode* a, const pathnode* b);
bool PathNode_CanSeeFromNodeOrLinks(const pathnode* node, const pathnode* other);

int32_t PathNode_YawToSector(float yaw);
int32_t PathNode_GetExposureToward(const pathnode* node, float yaw, int32_t layers);
float PathNode_GetExposureDistToward(const pathnode* node, float yaw, int32_t layers);
int32_t PathNode_GetMaxExposureInArc(const pathnode* node, float yaw, float halfArc, int32_t layers);
float PathNode_GetMaxExposureDistInArc(const pathnode* node, float yaw, float halfArc, int32_t layers);
int32_t PathNode_SumExposureInArc(const pathnode* node, float yaw, float halfArc, int32_t layers);
int32_t PathNode_GetLayerExposureSum(const pathnode* node, int32_t layer);
int32_t PathNode_GetMaxExposure(const pathnode* node, int32_t layers);
// The largest value of the chosen layers over all eight directions.
int32_t PathNode_GetPeakExposure(const pathnode* node, int32_t layers);
bool PathNode_IsPointWithinExposure(const pathnode* node, const float* point, int32_t layers);
bool PathNode_IsPointWithinExposureFrom(const pathnode* node, const float* from, const float* to, int32_t layers);
float Math_FastAtan2(float y, float x);

int32_t PathNode_GetTraffic(const pathnode* node);
bool PathNode_IsOpenToSky(const pathnode* node);
bool PathNode_IsIndexOpenToSky(int32_t index);
float PathNode_GetZoneIndoorShare(int32_t zone);
int32_t PathNode_GetZoneByte(int32_t index);
