// The face polygons of the loaded map's brushes, built once per map load and copied out on
// every later query. A brush's polygons depend only on its planes, adjacency and bounds, which
// stay fixed while the map is loaded; intersecting the planes again on every contact query was
// most of a box-against-brush query's cost.
//
// Queries run on several worker threads at once. Each brush's entry is claimed by the first
// thread that builds its polygons and published with a release store of the cache's epoch;
// readers that see that epoch read the finished polygons. A new map record (a load or release
// of the collision map, or a different brush array) starts a new epoch, which makes every
// older entry stale without touching it. The map is never replaced while queries run.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "physics/collision/phys_world_query.h"

namespace {

constexpr uint32_t kBusy = 0x80000000u;  // entry claimed in the epoch of the low bits
constexpr int32_t kMaxEntries = 65536;   // brush numbers are 16-bit
constexpr uint32_t kPoolPoints = 1u << 19;
constexpr uint32_t kPoolFaces = 1u << 19;

struct Entry {
  std::atomic<uint32_t> stamp;  // the epoch whose polygons it holds; | kBusy while claimed
  uint32_t firstPoint;
  uint32_t firstFace;
  uint32_t total;
};

Entry s_entries[kMaxEntries];
float s_points[kPoolPoints][3];
uint8_t s_counts[kPoolFaces];  // a face polygon has at most 255 points (its edge count)
std::atomic<uint32_t> s_pointCursor{0};
std::atomic<uint32_t> s_faceCursor{0};

// The map record the current epoch was started for, read under the epoch as a sequence lock.
std::atomic<uint32_t> s_epoch{0};  // 0: being reset, nothing served
std::atomic<const ClipBrushSet*> s_set{nullptr};
std::atomic<const ClipBrush*> s_brushes{nullptr};
std::atomic<const Bounds*> s_bounds{nullptr};
std::atomic<uint32_t> s_brushCount{0};
std::atomic<uint32_t> s_generation{0};
std::atomic_flag s_resetLock = ATOMIC_FLAG_INIT;
uint32_t s_lastEpoch = 0;  // under the reset lock

// Acquire loads keep the epoch's second read after them (a fence would do the same, but the race
// checker cannot follow fences).
bool KeyMatches(const ClipBrushSet* set, uint32_t generation) {
  return s_set.load(std::memory_order_acquire) == set && s_brushes.load(std::memory_order_acquire) == set->brushes &&
         s_bounds.load(std::memory_order_acquire) == set->brushBounds &&
         s_brushCount.load(std::memory_order_acquire) == set->brushCount &&
         s_generation.load(std::memory_order_acquire) == generation;
}

// The epoch whose entries describe the loaded map, or 0 when the cache cannot serve it now.
uint32_t CurrentEpoch(const ClipBrushSet* set) {
  const uint32_t generation = CM_MapGeneration();
  const uint32_t seen = s_epoch.load(std::memory_order_acquire);
  if (seen) {
    const bool matches = KeyMatches(set, generation);
    if (matches && s_epoch.load(std::memory_order_relaxed) == seen) return seen;
  }
  // Another thread resetting: this query builds its own polygons.
  if (s_resetLock.test_and_set(std::memory_order_acquire)) return 0;
  uint32_t epoch = s_epoch.load(std::memory_order_relaxed);
  if (!epoch || !KeyMatches(set, generation)) {
    // The key's release stores below keep this store before them.
    s_epoch.store(0, std::memory_order_relaxed);
    if (++s_lastEpoch >= kBusy) {
      // Wrapped: old stamps could equal the new epochs.
      s_lastEpoch = 1;
      for (Entry& e : s_entries) e.stamp.store(0, std::memory_order_relaxed);
    }
    s_set.store(set, std::memory_order_release);
    s_brushes.store(set->brushes, std::memory_order_release);
    s_bounds.store(set->brushBounds, std::memory_order_release);
    s_brushCount.store(set->brushCount, std::memory_order_release);
    s_generation.store(generation, std::memory_order_release);
    s_pointCursor.store(0, std::memory_order_relaxed);
    s_faceCursor.store(0, std::memory_order_relaxed);
    epoch = s_lastEpoch;
    s_epoch.store(epoch, std::memory_order_release);
  }
  s_resetLock.clear(std::memory_order_release);
  return epoch;
}

int32_t Serve(const Entry& e, const ClipBrush* brush, PhysFacePolygon* polys, float (*buffer)[3]) {
  std::memcpy(buffer, s_points[e.firstPoint], sizeof(float) * 3 * e.total);
  int32_t used = 0;
  for (int32_t f = 0; f < brush->numSides + 6; ++f) {
    polys[f].points = buffer + used;
    polys[f].count = s_counts[e.firstFace + static_cast<uint32_t>(f)];
    used += polys[f].count;
  }
  return used;
}

void Keep(Entry& e, uint32_t epoch, const ClipBrush* brush, const PhysFacePolygon* polys, const float (*buffer)[3],
          int32_t total) {
  uint32_t stamp = e.stamp.load(std::memory_order_relaxed);
  if (stamp == epoch || stamp == (epoch | kBusy)) return;
  if (!e.stamp.compare_exchange_strong(stamp, epoch | kBusy, std::memory_order_acquire)) return;
  const uint32_t faces = static_cast<uint32_t>(brush->numSides) + 6u;
  const uint32_t points = static_cast<uint32_t>(total);
  const uint32_t p = s_pointCursor.fetch_add(points, std::memory_order_relaxed);
  const uint32_t f = s_faceCursor.fetch_add(faces, std::memory_order_relaxed);
  // A full pool leaves the entry claimed: this brush is built on every query until the next map.
  if (p > kPoolPoints - points || f > kPoolFaces - faces) return;
  std::memcpy(s_points[p], buffer, sizeof(float) * 3 * points);
  for (uint32_t i = 0; i < faces; ++i) s_counts[f + i] = static_cast<uint8_t>(polys[i].count);
  e.firstPoint = p;
  e.firstFace = f;
  e.total = points;
  e.stamp.store(epoch, std::memory_order_release);
}

// The map's brush number of a brush given with its own bounds, or -1 for any other brush.
int32_t MapBrushIndex(const ClipBrushSet* set, const Bounds* bounds, const ClipBrush* brush) {
  if (!set || !set->brushes || !set->brushBounds || brush->numSides + 6 > PHYS_MAX_BRUSH_FACES) return -1;
  const uintptr_t at = reinterpret_cast<uintptr_t>(brush);
  const uintptr_t first = reinterpret_cast<uintptr_t>(set->brushes);
  if (at < first || at >= first + sizeof(ClipBrush) * set->brushCount || (at - first) % sizeof(ClipBrush)) return -1;
  const int32_t index = static_cast<int32_t>((at - first) / sizeof(ClipBrush));
  return bounds == set->brushBounds + index ? index : -1;
}

}  // namespace

int32_t Phys_BuildBrushFacePolygons(const Bounds* bounds, const ClipBrush* brush, PhysFacePolygon* polys,
                                    int32_t capacity, float (*buffer)[3]) {
  const ClipBrushSet* set = cm().brushSet;
  // Only the map's own brushes with their own bounds are cached, built at the full buffer.
  const int32_t index = capacity == PHYS_POLY_BUFFER ? MapBrushIndex(set, bounds, brush) : -1;
  const uint32_t epoch = index >= 0 ? CurrentEpoch(set) : 0;
  if (!epoch) return Phys_RebuildBrushFacePolygons(bounds, brush, polys, capacity, buffer);
  Entry& e = s_entries[index];
  if (e.stamp.load(std::memory_order_acquire) == epoch) return Serve(e, brush, polys, buffer);
  const int32_t total = Phys_RebuildBrushFacePolygons(bounds, brush, polys, capacity, buffer);
  Keep(e, epoch, brush, polys, buffer, total);
  return total;
}

void Phys_BuildCachedBrushFacePolygon(const Bounds* bounds, const ClipBrush* brush, int32_t face, PhysFacePolygon* poly,
                                      int32_t capacity, const PhysPlane* axial) {
  const ClipBrushSet* set = cm().brushSet;
  const int32_t index = capacity == PHYS_POLY_BUFFER ? MapBrushIndex(set, bounds, brush) : -1;
  const uint32_t epoch = index >= 0 ? CurrentEpoch(set) : 0;
  if (epoch && face >= 0 && face < brush->numSides + 6) {
    Entry& e = s_entries[index];
    if (e.stamp.load(std::memory_order_acquire) != epoch) {
      // Build the whole brush once, so that later queries find it.
      PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
      float points[PHYS_POLY_BUFFER][3];
      Phys_BuildBrushFacePolygons(bounds, brush, polys, PHYS_POLY_BUFFER, points);
    }
    if (e.stamp.load(std::memory_order_acquire) == epoch) {
      const uint8_t* counts = s_counts + e.firstFace;
      // A face the whole brush's buffer left empty may still fit alone: that one is built below.
      if (counts[face]) {
        uint32_t offset = 0;
        for (int32_t f = 0; f < face; ++f) offset += counts[f];
        poly->count = counts[face];
        std::memcpy(poly->points, s_points[e.firstPoint + offset], sizeof(float) * 3 * counts[face]);
        return;
      }
    }
  }
  Phys_BuildBrushFacePolygon(brush, face, poly, capacity, axial);
}
