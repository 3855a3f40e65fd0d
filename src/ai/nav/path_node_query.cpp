// Node gathering over the k-d trees, the nearest-node query and the visibility, exposure and
// sky readers. Every reader of an optional array falls back to a neutral answer without it.
#include "ai/nav/path_node_query.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "core/math.h"
#include "game/world/g_entity.h"
#include "server/sv_world.h"

namespace {

// Answers questions about path nodes in two ways: by walking the k-d trees for nodes near a point,
// and by reading packed per-node arrays of bits and bytes. A gather fills s_gather, walks the main
// tree and then the trees of moving parents, and appends to the caller's hit array. The
// nearest-node searches sort those hits and trace toward them through s_trace until one is clear.
// s_gather and s_nearestHits are shared statics, so a gather must not start inside another, and
// concurrent calls would overwrite each other.
constexpr Bounds kStandBox = {{0, 0, 36}, {15, 15, 36}};
constexpr Bounds kCrouchBox = {{0, 0, 24.5f}, {15, 15, 24.5f}};
constexpr Bounds kProneBox = {{0, 0, 14.5f}, {15, 15, 14.5f}};
constexpr uint32_t kSmallBoxTypes = 0x78260002;
// Counts both recursion and loop steps in GatherTree, so a branch deeper than this is cut off
// rather than followed.
constexpr int32_t kTreeDepthLimit = 66;

bool WorldTrace(const float* start, const float* end, const Bounds* box, int32_t clipMask) {
  int32_t word = 0;
  return SV_TraceWorldAndEntities(&word, start, end, box, ENTITY_COUNT - 1, ENTITY_COUNT - 1, clipMask) != 0;
}

PathNodeTraceFn s_trace = WorldTrace;

// Arguments and progress of the gather under way, kept here so the tree recursion passes just a
// node and a depth. For a parent's tree, origin and facing are rewritten in that parent's frame,
// while out and count carry on from the trees before it.
struct Gather {
  float origin[3];
  bool hasFacing;
  float facing[2];
  float radius;
  float radiusSq;
  float heightSq;
  bool heightTest;
  int32_t typeMask;
  NodeQueryHit* out;
  int32_t capacity;
  int32_t count;
  bool parented;
} s_gather;

// Hit buffer of PathNode_FindNearest; the next call overwrites it.
NodeQueryHit s_nearestHits[64];

// Filters one leaf into the hit array. Distance is horizontal except for a jump node with a
// target: with radius 100, a node 60 away and 90 up gives 3600 and passes, but as such a jump node
// it gives 3600 + 8100 = 11700 against 10000 and is dropped.
void GatherLeaf(const PathNodeTree* leaf) {
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (int32_t i = 0; i < leaf->count && s_gather.count < s_gather.capacity; ++i) {
    pathnode* node = PathNode_FromIndex(leaf->nodeIndices[i]);
    if (!node || leaf->nodeIndices[i] >= spawned) continue;
    const float dx = node->origin[0] - s_gather.origin[0];
    const float dy = node->origin[1] - s_gather.origin[1];
    const float dz = node->origin[2] - s_gather.origin[2];
    float d = dx * dx + dy * dy;
    if (PathNode_IsJumpType(node) && node->target) d += dz * dz;
    if (d > s_gather.radiusSq) continue;
    // Types of 31 and above get no bit and are never gathered. Bit 0 of the mask does double duty:
    // it selects type 0 and also admits nodes flagged PNF_GATHER_HIDDEN, so -2 refuses both.
    const uint32_t bit = node->type < 31 ? 1u << node->type : 0;
    if ((bit & static_cast<uint32_t>(s_gather.typeMask) & 0x7fffffffu) == 0) continue;
    if ((node->spawnflags & PNF_GATHER_HIDDEN) && !(s_gather.typeMask & 1)) continue;
    if (s_gather.heightTest && dz * dz > s_gather.heightSq) continue;
    if (s_gather.hasFacing) {
      float f[2];
      if (s_gather.parented && !PathNode_IsJumpType(node)) {
        f[0] = node->angles[1];
        f[1] = node->angles[2];
      } else {
        PathNode_GetForward2D(node, f);
      }
      // Tests which way the node faces, not the asker: a node with the facing point behind it is
      // dropped, one with the point exactly to its side stays.
      if (f[0] * (s_gather.facing[0] - node->origin[0]) + f[1] * (s_gather.facing[1] - node->origin[1]) < 0.0f)
        continue;
    }
    s_gather.out[s_gather.count++] = {node, d};
  }
}

// Recurses into the low child and loops on the high one. With origin 100 and split 60 on the axis,
// radius 30 leaves the low side out of reach (40 > 30), while radius 50 visits both. A distance
// equal to the radius also visits both, so nodes on the boundary are not missed.
void GatherTree(const PathNodeTree* tree, int32_t depth) {
  while (tree && depth < kTreeDepthLimit && s_gather.count < s_gather.capacity) {
    if (tree->axis < 0) {
      GatherLeaf(tree);
      return;
    }
    const float d = s_gather.origin[tree->axis] - tree->split;
    if (s_gather.radius < d) {
      tree = tree->high;
    } else if (d < -s_gather.radius) {
      tree = tree->low;
    } else {
      GatherTree(tree->low, depth + 1);
      tree = tree->high;
    }
    ++depth;
  }
}

bool HasActiveLink(const pathnode* n) { return n->activeLinkCount > 0; }

// The box of a node by its type and stances, before the query's options apply.
int32_t NodeBoxKind(const pathnode* node) {
  if (node->type < 31 && ((1u << node->type) & kSmallBoxTypes)) {
    // The four masked bits must match one of these patterns exactly; other combinations get the
    // standing box.
    const uint32_t f = node->spawnflags & 0x5c;
    if (f == 0x44 || f == 0x54) return 1;
    if (f == 0x4c) return 2;
  }
  return 0;
}

// Builds the sweep box with its bottom raised off the node's position. The standing box spans 17
// to 72, an allowed crouch box 9 to 58 and an allowed prone box 9 to 38. A smaller box the query
// does not allow falls back to the standing one.
Bounds NodeBox(const pathnode* node, const PathNodeQuery* q) {
  const int32_t kind = NodeBoxKind(node);
  Bounds b = kind == 1 ? kCrouchBox : kind == 2 ? kProneBox : kStandBox;
  const bool allowed = (kind == 1 && q->allowCrouchBox) || (kind == 2 && q->allowProneBox);
  if (!allowed) {
    b.midPoint[2] = 44.5f;
    b.halfSize[2] = 27.5f;
  } else {
    b.midPoint[2] = b.halfSize[2] + 9.0f;
  }
  return b;
}

// Accepts a point inside a 32 by 32 column around the node, from 1 below it to 73 above, which
// lets the callers skip the trace.
bool NearNode(const float* origin, const float* pos) {
  return std::fabs(origin[0] - pos[0]) <= 16.0f && std::fabs(origin[1] - pos[1]) <= 16.0f &&
         origin[2] >= pos[2] - 1.0f && origin[2] <= pos[2] + 73.0f;
}

bool BehindPlane(const PathNodeQuery* q, const float* pos) {
  if (!q->planes) return false;
  for (int32_t i = 0; i < q->planes->count && i < 4; ++i)
    if (pos[0] * q->planes->normal[i][0] + pos[1] * q->planes->normal[i][1] > q->planes->dist[i]) return true;
  return false;
}

// Clears two bits before tracing; the default mask 0x2820015 becomes 0x820015.
int32_t ReducedMask(int32_t clipMask) { return clipMask & ~(0x2000000 | 0x4000); }

// Each node owns 33 bytes: four layers of eight sectors, then the traffic byte. Layer 1, sector 3
// of node 2 is at 66 + 11 = 77.
const uint8_t* ExposureOf(const pathnode* node) {
  const uint8_t* e = PathNode_Arrays().exposure;
  return e ? e + static_cast<size_t>(PathNode_GetIndex(node)) * 33 : nullptr;
}

int32_t ExposureValue(const pathnode* node, int32_t sector, int32_t layers) {
  const uint8_t* e = ExposureOf(node);
  if (!e) return 0;
  int32_t best = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (layers & (1 << k)) best = std::max<int32_t>(best, e[k * 8 + sector]);
  return best;
}

// Reads a triangular bit table that stores each unordered pair once. Nodes 3 and 5 give 3 + 5 * 4
// / 2 = 13, so byte 1, bit 5.
bool PairBit(int32_t a, int32_t b) {
  const uint8_t* pairs = PathNode_Arrays().visPairs;
  if (!pairs) return false;
  // The table has no diagonal, so this must come before the index is formed: 2 with 2 would give
  // 3, which is the bit of pair 0 and 3.
  if (a == b) return true;
  const uint64_t lo = static_cast<uint64_t>(std::min(a, b));
  const uint64_t hi = static_cast<uint64_t>(std::max(a, b));
  const uint64_t n = lo + hi * (hi - 1) / 2;
  return (pairs[n / 8] >> (n % 8)) & 1;
}

// Rows are padded to whole bytes. With 100 nodes a row takes 13 bytes, so row 2, column 10 is byte
// 26 + 1, bit 2. The caller must already know that the row exists.
bool RowBit(int32_t row, int32_t column) {
  const PathNodeArrays& a = PathNode_Arrays();
  const uint64_t rowBytes = PathNode_GetData()->nodeCount / 8 + 1;
  const uint8_t* r = a.visRows + static_cast<uint64_t>(row) * rowBytes;
  return (r[column / 8] >> (column % 8)) & 1;
}

}  // namespace

// Affects both PathNode_QueryNearest and PathNode_FindNearestFacing, which call through s_trace
// without a null test.
void PathNode_SetTraceFunction(PathNodeTraceFn fn) { s_trace = fn ? fn : WorldTrace; }

// Fills hits in tree order, unsorted, and returns how many were written. When capacity runs out
// the rest are dropped whatever their distance, so a full buffer need not hold the nearest nodes.
int32_t PathNode_GetNodesInRadius(const float* origin, const float* facingPoint, float radius, float height,
                                  NodeQueryHit* hits, int32_t capacity, int32_t typeMask) {
  const PathData* d = PathNode_GetData();
  if (!d || capacity <= 0) return 0;
  s_gather = {};
  std::memcpy(s_gather.origin, origin, sizeof(s_gather.origin));
  if (facingPoint) {
    s_gather.hasFacing = true;
    s_gather.facing[0] = facingPoint[0];
    s_gather.facing[1] = facingPoint[1];
  }
  s_gather.radius = radius;
  s_gather.radiusSq = radius * radius;
  s_gather.heightSq = height * height;
  // Heights of a million or more switch the test off, which is how callers passing 1e9 ask for no
  // height limit.
  s_gather.heightTest = s_gather.heightSq < 1e12f;
  s_gather.typeMask = typeMask;
  s_gather.out = hits;
  s_gather.capacity = capacity;
  GatherTree(d->tree, 0);
  if (d->parentsResolved) {
    for (uint32_t t = 0; t < d->parentTreeCount && s_gather.count < capacity; ++t) {
      const PathNodeParentTree& pt = d->parentTrees[t];
      // Entity number 0 marks a tree without a parent here, and the upper bound keeps the
      // g_entities lookup in range.
      if (pt.parentEntity == 0 || pt.parentEntity >= ENTITY_COUNT) continue;
      const gentity* parent = &g_entities[pt.parentEntity];
      Axis3 axis;
      Math_AnglesToAxis(parent->world.angles, axis);
      float delta[3];
      // Nodes of a parented tree are stored relative to the parent, so the query point is moved
      // into that frame instead. It starts from the origin argument each time because
      // s_gather.origin still holds the previous parent's result.
      for (int32_t i = 0; i < 3; ++i) delta[i] = origin[i] - parent->world.origin[i];
      for (int32_t i = 0; i < 3; ++i)
        s_gather.origin[i] = delta[0] * axis[i][0] + delta[1] * axis[i][1] + delta[2] * axis[i][2];
      if (facingPoint) {
        s_gather.facing[0] = facingPoint[0] * axis[0][0] + facingPoint[1] * axis[0][1];
        s_gather.facing[1] = facingPoint[0] * axis[1][0] + facingPoint[1] * axis[1][1];
      }
      s_gather.parented = true;
      GatherTree(pt.root, 0);
    }
  }
  return s_gather.count;
}

int32_t PathNode_GetNodesInRadiusNoHeight(const float* origin, float radius, NodeQueryHit* hits, int32_t capacity,
                                          int32_t typeMask) {
  return PathNode_GetNodesInRadius(origin, nullptr, radius, 1e9f, hits, capacity, typeMask);
}

void PathNode_SortHits(NodeQueryHit* hits, int32_t count) {
  // The stable sort keeps gather order for hits that tie on both keys, so equal input gives the
  // same choice each time.
  std::stable_sort(hits, hits + count, [](const NodeQueryHit& a, const NodeQueryHit& b) {
    const bool la = HasActiveLink(a.node), lb = HasActiveLink(b.node);
    if (la != lb) return la;
    return a.distSq < b.distSq;
  });
}

// Tries the sorted hits in two passes. The first returns the first good node that is near or
// clear; less suitable ones are set aside in order and tried afterwards. hits must have room for
// capacity entries, and count receives the number gathered even when the result is null.
pathnode* PathNode_QueryNearest(const PathNodeQuery* q, NodeQueryHit* hits, int32_t capacity, int32_t* count) {
  // The clamp also bounds the deferred array on the stack, which can receive every hit.
  capacity = std::min(capacity, PATH_QUERY_MAX_HITS);
  int32_t n;
  if (q->use3D) {
    n = PathNode_GetNodesInRadius(q->origin, nullptr, q->radius, 1e9f, hits, capacity, q->typeMask);
  } else {
    // Lowering the point by 120 with a height of 184 makes the window lopsided: from 304 below the
    // real origin to 64 above it.
    const float low[3] = {q->origin[0], q->origin[1], q->origin[2] - 120.0f};
    n = PathNode_GetNodesInRadius(low, nullptr, q->radius, 184.0f, hits, capacity, q->typeMask);
    for (int32_t i = 0; i < n; ++i) {
      float pos[3];
      PathNode_GetOrigin(hits[i].node, pos);
      const float dx = pos[0] - q->origin[0], dy = pos[1] - q->origin[1], dz = pos[2] - q->origin[2];
      // The gather measured from the lowered point and mostly in two dimensions, so distances are
      // redone from the real origin before sorting.
      hits[i].distSq = dx * dx + dy * dy + dz * dz;
    }
  }
  if (count) *count = n;
  PathNode_SortHits(hits, n);

  Bounds queryBox{};
  if (q->box) {
    queryBox = *q->box;
    const float half = q->box->halfSize[2];
    // Raises the bottom of the caller's box by 17 and keeps its top: a half height of 36 becomes
    // centre 44.5, half 27.5, the same span as a standing node box. Half heights under 8.5 flatten
    // to zero instead of going negative.
    queryBox.midPoint[2] = half + 8.5f;
    queryBox.halfSize[2] = std::max(half - 8.5f, 0.0f);
  }
  const int32_t mask = ReducedMask(q->clipMask);
  pathnode* deferred[PATH_QUERY_MAX_HITS];
  int32_t deferredCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    pathnode* node = hits[i].node;
    float pos[3];
    PathNode_GetOrigin(node, pos);
    if (PathNode_IsJumpType(node) && !PathNode_IsUpright(node)) {
      deferred[deferredCount++] = node;
      continue;
    }
    Bounds box = q->box ? queryBox : NodeBox(node, q);
    if (node->type < 31 && ((1u << node->type) & PATH_TYPES_3D)) {
      // These types are swept with a box centred on the position, 36 up and down, instead of one
      // standing on it.
      box.midPoint[2] = 0.0f;
      box.halfSize[2] = 36.0f;
    }
    if (!HasActiveLink(node)) {
      deferred[deferredCount++] = node;
      continue;
    }
    if (q->entityNum != ENTITY_COUNT - 1 && !PathNode_IsUsableBy(node, q->entityNum)) {
      if (q->deferUnusable) deferred[deferredCount++] = node;
      continue;
    }
    // Comes before the plane test, so a node the point already stands at is returned even when it
    // lies beyond a plane.
    if (NearNode(q->origin, pos)) return node;
    if (BehindPlane(q, pos)) {
      deferred[deferredCount++] = node;
      continue;
    }
    // A blocked node is not set aside, so no node is traced twice.
    if (!s_trace(q->origin, pos, &box, mask)) return node;
  }
  // Last resort: links, usability and planes are not checked again, so the result may be a node
  // with no active link or one beyond a plane.
  for (int32_t i = 0; i < deferredCount; ++i) {
    pathnode* node = deferred[i];
    float pos[3];
    PathNode_GetOrigin(node, pos);
    if (NearNode(q->origin, pos)) return node;
    const Bounds box = q->box ? queryBox : NodeBox(node, q);
    if (!s_trace(q->origin, pos, &box, mask)) return node;
  }
  return nullptr;
}

// Uses a 192 radius, at most 64 gathered hits and the lowered height window. With no entity given,
// the usability test is skipped.
pathnode* PathNode_FindNearest(const float* origin, int32_t clipMask, const PathNodePlanes* planes) {
  PathNodeQuery q{};
  q.origin = origin;
  q.clipMask = clipMask;
  q.typeMask = -2;
  q.radius = 192.0f;
  q.planes = planes;
  q.entityNum = ENTITY_COUNT - 1;
  q.allowCrouchBox = q.allowProneBox = q.deferUnusable = 1;
  int32_t count = 0;
  return PathNode_QueryNearest(&q, s_nearestHits, 64, &count);
}

// Scans every spawned node without tree or trace. The strict comparison excludes a node exactly at
// maxDist and gives ties to the lower index.
pathnode* PathNode_FindNearestWithin(const float* point, float maxDist) {
  pathnode* best = nullptr;
  float bestSq = maxDist * maxDist;
  for (int32_t i = 0; i < PathNode_GetSpawnedCount(); ++i) {
    pathnode* node = PathNode_FromIndex(i);
    // Without path data there is no node, whatever the count says.
    if (!node) break;
    float pos[3];
    PathNode_GetOrigin(node, pos);
    const float dx = pos[0] - point[0], dy = pos[1] - point[1], dz = pos[2] - point[2];
    const float d = dx * dx + dy * dy + dz * dz;
    if (d < bestSq) {
      bestSq = d;
      best = node;
    }
  }
  return best;
}

// Returns the first sorted hit that faces along direction and is either close or in clear view.
// The radius also serves as height limit, direction should be unit length, and count reports nodes
// gathered, not nodes that matched.
pathnode* PathNode_FindNearestFacing(const float* origin, int32_t clipMask, NodeQueryHit* hits, int32_t capacity,
                                     int32_t typeMask, float radius, float acceptDist, const float* direction,
                                     int32_t* count) {
  const int32_t n = PathNode_GetNodesInRadius(origin, nullptr, radius, radius, hits, capacity, typeMask);
  PathNode_SortHits(hits, n);
  if (count) *count = n;
  const int32_t mask = ReducedMask(clipMask);
  const Bounds point{};
  for (int32_t i = 0; i < n; ++i) {
    pathnode* node = hits[i].node;
    float angles[3];
    PathNode_GetLocalAngles(node, angles);
    // The direction is the world's: a node riding a mover, jump nodes too, faces its yaw turned
    // with the mover.
    angles[1] = PathNode_GetWorldYaw(node);
    float forward[3];
    Math_AnglesToVectors(angles, forward, nullptr, nullptr);
    // For a unit direction, 0.85 allows the node to face up to about 32 degrees away from it.
    if (forward[0] * direction[0] + forward[1] * direction[1] + forward[2] * direction[2] < 0.85f) continue;
    float pos[3];
    PathNode_GetOrigin(node, pos);
    if (Math_Vec3Distance(pos, origin) < acceptDist) return node;
    float from[3], to[3];
    // Both ends move 10 units along the direction, so the line stays parallel to the one between
    // the two points.
    for (int32_t k = 0; k < 3; ++k) {
      from[k] = origin[k] + 10.0f * direction[k];
      to[k] = pos[k] + 10.0f * direction[k];
    }
    if (!s_trace(from, to, &point, mask)) return node;
  }
  return nullptr;
}

// Unlike the sweep boxes of NodeBox, these reach down to the node's position: the standing one
// spans 0 to 72.
Bounds PathNode_GetTraceBox(const pathnode* node) {
  if (!node) return kStandBox;
  const int32_t kind = NodeBoxKind(node);
  return kind == 1 ? kCrouchBox : kind == 2 ? kProneBox : kStandBox;
}

// Prefers a full row of either node and falls back to the pair table when neither has one. A
// negative row index means no row; a row that exists decides alone, even when its bit is clear.
bool PathNode_CanSee(const pathnode* a, const pathnode* b) {
  const int32_t ia = PathNode_GetIndex(a), ib = PathNode_GetIndex(b);
  const PathNodeArrays& arr = PathNode_Arrays();
  if (arr.visRowIndex) {
    if (arr.visRowIndex[ia] >= 0) return RowBit(arr.visRowIndex[ia], ib);
    if (arr.visRowIndex[ib] >= 0) return RowBit(arr.visRowIndex[ib], ia);
  }
  return PairBit(ia, ib);
}

bool PathNode_CanSeePair(const pathnode* a, const pathnode* b) {
  return PairBit(PathNode_GetIndex(a), PathNode_GetIndex(b));
}

bool PathNode_CanSeeFromNodeOrLinks(const pathnode* node, const pathnode* other) {
  if (PathNode_CanSee(node, other)) return true;
  // Runs over totalLinkCount, so links past activeLinkCount, which the route search does not
  // follow, still count here.
  for (int32_t i = 0; i < node->totalLinkCount; ++i) {
    const pathnode* m = PathNode_FromIndex(node->links[i].nodeNum);
    if (m && PathNode_CanSee(m, other)) return true;
  }
  return false;
}

// Wraps yaw into -180 to 180 and cuts it into eight 45 degree sectors starting at -180. Yaw 0
// gives 180 / 45 = 4, 90 gives 6 and 270 wraps to -90 and gives 2. The clamp catches a wrapped
// value that rounds up to 180.
int32_t PathNode_YawToSector(float yaw) {
  const float n = yaw / 360.0f;
  const float y180 = (n - std::floor(n + 0.5f)) * 360.0f;
  const int32_t sector = (180 - static_cast<int32_t>(std::trunc(-y180))) / 45;
  return std::clamp(sector, 0, 7);
}

int32_t PathNode_GetExposureToward(const pathnode* node, float yaw, int32_t layers) {
  return ExposureValue(node, PathNode_YawToSector(yaw), layers);
}

float PathNode_GetExposureDistToward(const pathnode* node, float yaw, int32_t layers) {
  // A stored step is 100 units, so the largest byte, 255, reaches 25500.
  return static_cast<float>(PathNode_GetExposureToward(node, yaw, layers)) * 100.0f;
}

// Samples every 45 degrees from the left edge: yaw 90 with half arc 60 reads 30, 75 and 120, and
// stops because 165 is past 150. A half arc of 0 reads one sector.
int32_t PathNode_GetMaxExposureInArc(const pathnode* node, float yaw, float halfArc, int32_t layers) {
  int32_t best = 0;
  for (float y = yaw - halfArc; y <= yaw + halfArc; y += 45.0f)
    best = std::max(best, PathNode_GetExposureToward(node, y, layers));
  return best;
}

float PathNode_GetMaxExposureDistInArc(const pathnode* node, float yaw, float halfArc, int32_t layers) {
  return static_cast<float>(PathNode_GetMaxExposureInArc(node, yaw, halfArc, layers)) * 100.0f;
}

int32_t PathNode_SumExposureInArc(const pathnode* node, float yaw, float halfArc, int32_t layers) {
  int32_t sum = 0;
  for (float y = yaw - halfArc; y <= yaw + halfArc; y += 45.0f) sum += PathNode_GetExposureToward(node, y, layers);
  return sum;
}

// Eight bytes sum to at most 2040, the divisor the bot cost policy uses to bring this to 0 to 1.
int32_t PathNode_GetLayerExposureSum(const pathnode* node, int32_t layer) {
  const uint8_t* e = ExposureOf(node);
  if (!e || layer < 0 || layer > 3) return 0;
  int32_t sum = 0;
  for (int32_t s = 0; s < 8; ++s) sum += e[layer * 8 + s];
  return sum;
}

// Picks the chosen layer with the largest sum and does not mix layers: sums of 300 and 500 with
// both chosen give 500.
int32_t PathNode_GetMaxExposure(const pathnode* node, int32_t layers) {
  int32_t best = 0;
  for (int32_t k = 0; k < 4; ++k)
    if (layers & (1 << k)) best = std::max(best, PathNode_GetLayerExposureSum(node, k));
  return best;
}

int32_t PathNode_GetPeakExposure(const pathnode* node, int32_t layers) {
  int32_t best = 0;
  for (int32_t s = 0; s < 8; ++s) best = std::max(best, ExposureValue(node, s, layers));
  return best;
}

bool PathNode_IsPointWithinExposure(const pathnode* node, const float* point, int32_t layers) {
  float pos[3];
  PathNode_GetOrigin(node, pos);
  float dir[3] = {point[0] - pos[0], point[1] - pos[1], point[2] - pos[2]};
  const float d = Math_Vec3Length(dir);
  // Avoids dividing by zero when the point is on the node; that point passes with any reach, even
  // 0.
  const float div = d > 0.0f ? d : 1.0f;
  for (float& c : dir) c /= div;
  return d <= PathNode_GetExposureDistToward(node, Math_VecToYaw(dir), layers);
}

// Takes direction and distance from the two points and just the reach from the node, as if the
// node's exposure were seen from the first point.
bool PathNode_IsPointWithinExposureFrom(const pathnode* node, const float* from, const float* to, int32_t layers) {
  float yaw = Math_FastAtan2(to[1] - from[1], to[0] - from[0]) * MATH_RAD2DEG;
  if (yaw < 0.0f) yaw += 360.0f;
  const float reach = PathNode_GetExposureDistToward(node, yaw, layers);
  const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
  return dx * dx + dy * dy + dz * dz <= reach * reach;
}

// Approximates the angle in radians with a cubic around 45 or 135 degrees: y equal to x gives r =
// 0 and so pi / 4. The tiny term added to y keeps the divisor from being zero when both inputs are
// zero, which yields about pi / 2.
float Math_FastAtan2(float y, float x) {
  const float ay = std::fabs(y) + 1e-10f;
  float r, base;
  if (x >= 0.0f) {
    r = (x - ay) / (x + ay);
    base = MATH_PI / 4.0f;
  } else {
    r = (x + ay) / (ay - x);
    base = 3.0f * MATH_PI / 4.0f;
  }
  const float angle = base + (0.1963f * r * r - 0.9817f) * r;
  return y < 0.0f ? -angle : angle;
}

int32_t PathNode_GetTraffic(const pathnode* node) {
  const uint8_t* e = ExposureOf(node);
  return e ? e[32] : 0;
}

bool PathNode_IsIndexOpenToSky(int32_t index) {
  const uint8_t* sky = PathNode_Arrays().skyBits;
  if (!sky || index < 0 || index >= PathNode_GetSpawnedCount()) return false;
  return (sky[index / 8] >> (index % 8)) & 1;
}

bool PathNode_IsOpenToSky(const pathnode* node) { return PathNode_IsIndexOpenToSky(PathNode_GetIndex(node)); }

// Share of a zone's ordinary nodes without an open-sky bit: 3 of 4 gives 0.75, and an empty zone
// gives 0. Without the sky array every counted node is taken as indoor.
float PathNode_GetZoneIndoorShare(int32_t zone) {
  int32_t all = 0, indoor = 0;
  for (int32_t i = 0; i < PathNode_GetOrdinaryCount(); ++i) {
    if (PathNode_GetZoneByte(i) != zone) continue;
    ++all;
    if (!PathNode_IsIndexOpenToSky(i)) ++indoor;
  }
  return all ? static_cast<float>(indoor) / static_cast<float>(all) : 0.0f;
}

// 255 stands for no zone, and the bot cost policy charges no zone cost for it.
int32_t PathNode_GetZoneByte(int32_t index) {
  const uint8_t* zones = PathNode_Arrays().zones;
  if (!zones || index < 0 || index >= static_cast<int32_t>(PathNode_GetData()->nodeCount)) return 255;
  return zones[index];
}
