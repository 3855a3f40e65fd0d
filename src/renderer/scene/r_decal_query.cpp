/*
 * Finds the world surfaces and static models near a sphere, for decals. R_DecalQueryCells marks
 * the cells the sphere reaches through the BSP node stream, then walks those cells' trees and sets
 * a bit for each element of the leaves it touches. The collect functions run afterwards, testing
 * each marked element's own box and asking the caller's accept function. The cell step uses the
 * query's radius and the box tests its radiusSq, so the caller must keep the two in agreement.
 */
#include "renderer/scene/r_decal_query.h"

#include <cmath>
#include <cstring>

#include "renderer/scene/r_cells.h"

namespace {
constexpr int32_t kMaxDepth = 256;  // damaged data cannot recurse without end

// Zero when the point is inside the box. An axis adds only the part beyond the half-size: 5 away
// with half-size 3 adds 4.
float BoxDistSq(const float* centre, const float* boxCentre, const float* half) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float d = std::fabs(centre[i] - boxCentre[i]) - half[i];
    if (d > 0.0f) sum += d * d;
  }
  return sum;
}
// A plain read and write, so a query must not be filled by two threads at once.
void SetBit(uint32_t* bits, uint32_t n) { bits[n >> 5] |= R_VisBit(n); }
uint32_t Words(uint32_t count) { return (count + 31) / 32; }

void MarkCells(const CellWorld* w, uint32_t node, DecalQuery* q, int32_t depth) {
  // With 10 cells the first plane value is 11, so a node value of 13 means plane 2, 4 means cell 3
  // and 0 means outside.
  const uint32_t firstPlane = static_cast<uint32_t>(w->cellCount) + 1;
  // The depth also counts steps taken by this loop, so it bounds the length of a path and not just
  // the recursion.
  while (depth++ < kMaxDepth && node < w->nodeValueCount) {
    const uint32_t a = w->nodes[node];
    if (a < firstPlane) {
      if (a > 0) SetBit(q->cellBits, a - 1);
      return;
    }
    if (a - firstPlane >= w->planeCount || node + 1 >= w->nodeValueCount) return;
    const CellNodePlane& p = w->planes[a - firstPlane];
    const uint32_t back = node + w->nodes[node + 1];
    // An offset of 0 would lead back to the same node.
    if (back <= node) return;
    const float d = p.normal[0] * q->centre[0] + p.normal[1] * q->centre[1] + p.normal[2] * q->centre[2] - p.dist;
    if (d >= q->radius) {
      node += 2;
    } else if (d <= -q->radius) {
      node = back;
    } else {
      // The sphere crosses the plane, so both sides are needed: the front by recursion, the back
      // by continuing the loop. With radius 8, a distance of 3 comes here, while 8 takes only the
      // front and -8 only the back.
      MarkCells(w, node + 2, q, depth);
      node = back;
    }
  }
}

void WalkTree(const DecalWorld* w, const DecalTreeNode* n, DecalQuery* q, int32_t depth) {
  if (!n || depth > kMaxDepth || BoxDistSq(q->centre, n->centre, n->halfSize) > q->radiusSq) return;
  // Only leaves add elements. Indices at or past the world's counts are skipped, which keeps the
  // writes inside the bit arrays.
  if (n->childCount == 0) {
    for (uint32_t i = 0; i < n->smodelCount; ++i)
      if (n->smodelFirst + i < w->smodelCount) SetBit(q->modelBits, n->smodelFirst + i);
    for (uint32_t i = 0; i < n->surfaceCount; ++i)
      if (n->surfaces[i] < w->surfaceCount) SetBit(q->surfaceBits, n->surfaces[i]);
    return;
  }
  for (uint32_t i = 0; i < n->childCount; ++i) WalkTree(w, &n->children[i], q, depth + 1);
}

// Calls fn(index) for every set bit, most significant first; fn returns false to stop.
template <typename Fn>
void ForEachBit(const uint32_t* bits, uint32_t count, Fn fn) {
  for (uint32_t word = 0; word < Words(count); ++word)
    for (uint32_t b = 0; b < 32; ++b) {
      const uint32_t n = word * 32 + b;
      if (n >= count) return;
      if ((bits[word] & R_VisBit(n)) && !fn(n)) return;
    }
}
}  // namespace

void R_DecalMarkCells(const CellWorld* cells, uint32_t node, DecalQuery* query) { MarkCells(cells, node, query, 0); }

void R_DecalWalkCellTree(const DecalWorld* world, const DecalTreeNode* node, DecalQuery* query) {
  WalkTree(world, node, query, 0);
}

void R_DecalQueryCells(const DecalWorld* w, DecalQuery* q) {
  const uint32_t cellCount = w->cells ? static_cast<uint32_t>(w->cells->cellCount) : 0;
  std::memset(q->cellBits, 0, Words(cellCount) * 4);
  if (w->cells && w->cells->nodes) R_DecalMarkCells(w->cells, 0, q);
  std::memset(q->modelBits, 0, Words(w->smodelCount) * 4);
  std::memset(q->surfaceBits, 0, Words(w->surfaceCount) * 4);
  // An element reached through several cells sets the same bit again, so the collect functions see
  // it once.
  ForEachBit(q->cellBits, cellCount, [&](uint32_t cell) {
    R_DecalWalkCellTree(w, w->cellTrees[cell], q);
    return true;
  });
}

uint32_t R_DecalCollectSurfaces(const DecalWorld* w, const DecalQuery* q, DecalAccept accept, void* user,
                                uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  ForEachBit(q->surfaceBits, w->surfaceCount, [&](uint32_t s) {
    // Tested before the write so that a capacity of 0 stores nothing.
    if (n >= capacity) return false;
    const SurfaceBounds& b = w->surfaceBounds[s];
    if (BoxDistSq(q->centre, b.centre, b.halfSize) <= q->radiusSq && accept(s, user)) out[n++] = s;
    return n < capacity;
  });
  return n;
}

void R_DecalCollectModels(const DecalWorld* w, const DecalQuery* q, const DecalAccept accept[2], void* user,
                          uint32_t* const out[2], uint32_t capacity, uint32_t counts[2], int32_t mode) {
  counts[0] = counts[1] = 0;
  // Mode 1 fills only the first list. Otherwise both accept functions are asked, and one model may
  // go into both lists.
  const int32_t lists = mode == 1 ? 1 : 2;
  ForEachBit(q->modelBits, w->smodelCount, [&](uint32_t m) {
    const StaticModelBounds& b = w->smodelBounds[m];
    if (BoxDistSq(q->centre, b.centre, b.halfSize) > q->radiusSq) return true;
    for (int32_t l = 0; l < lists; ++l) {
      if (counts[l] >= capacity) return false;
      if (accept[l](m, user)) {
        out[l][counts[l]++] = m;
        // The first list to fill up ends the search for both, so the other may hold fewer models
        // than would match.
        if (counts[l] >= capacity) return false;
      }
    }
    return true;
  });
}
