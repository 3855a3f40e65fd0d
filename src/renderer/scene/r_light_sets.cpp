/*
 * Finds the record for a list of light indices through a chained hash, and tests a box against a
 * light's volumes. The index list is sorted before hashing, so any order of the same lights leads
 * to the same record. The hash is built at the first lookup after the table is set or the hash is
 * forgotten, under a lock, with s_built telling other threads that the buckets and nodes are ready
 * to read.
 */
#include "renderer/scene/r_light_sets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {
constexpr uint32_t kNoNode = 0xFFFFFFFFu;
struct ChainNode {
  uint32_t record;
  uint32_t next;
};
uint32_t s_tableCount;
const LightSetRecord* s_table;
uint32_t s_buckets[R_LIGHT_SET_BUCKETS];
std::vector<ChainNode> s_nodes;
std::atomic<bool> s_built;
std::mutex s_buildLock;

// Depends on order, so both sides must pass sorted lists. The shift runs 0, 11, 22, 1: lights {3,
// 5} give 3 ^ (5 << 11) = 10243, which is also the bucket.
uint32_t HashLights(int32_t count, const uint16_t* lights) {
  uint32_t h = 0, shift = 0;
  for (int32_t i = 0; i < count; ++i) {
    h ^= static_cast<uint32_t>(lights[i]) << shift;
    shift = (shift + 11) % 32;
  }
  return h % R_LIGHT_SET_BUCKETS;
}
}  // namespace

void R_SetLightSetTable(uint32_t count, const LightSetRecord* records) {
  std::lock_guard<std::mutex> guard(s_buildLock);
  s_tableCount = records ? count : 0;
  s_table = records;
  // The chains hold record numbers of the previous table, so the next lookup has to build them
  // again.
  s_built = false;
}

void R_ForgetLightSetHash() {
  std::lock_guard<std::mutex> guard(s_buildLock);
  s_built = false;
}

void R_BuildLightSetHash() {
  std::fill(std::begin(s_buckets), std::end(s_buckets), kNoNode);
  s_nodes.clear();
  s_nodes.reserve(s_tableCount);
  // Record 0 stays out of the chains because 0 is the answer for no match.
  for (uint32_t r = 1; r < s_tableCount; ++r) {
    const LightSetRecord& rec = s_table[r];
    const int32_t n = rec.count > 4 ? 4 : rec.count;
    const uint32_t b = HashLights(n, rec.lights);
    // New nodes go to the head of the chain, so of two records with equal lists the later one is
    // found.
    s_nodes.push_back({r, s_buckets[b]});
    s_buckets[b] = static_cast<uint32_t>(s_nodes.size() - 1);
  }
  s_built.store(true, std::memory_order_release);
}

uint32_t R_FindSortedLightSet(int32_t count, const uint16_t* sorted) {
  if (!s_built.load(std::memory_order_acquire)) {
    // Lookups run on several workers; the first one builds.
    std::lock_guard<std::mutex> guard(s_buildLock);
    // Another worker may have finished the build while this one waited for the lock.
    if (!s_built.load(std::memory_order_relaxed)) R_BuildLightSetHash();
  }
  if (count <= 0) return 0;
  for (uint32_t i = s_buckets[HashLights(count, sorted)]; i != kNoNode; i = s_nodes[i].next) {
    const LightSetRecord& rec = s_table[s_nodes[i].record];
    if (rec.count != count) continue;
    if (std::equal(sorted, sorted + count, rec.lights)) return s_nodes[i].record;
  }
  return 0;
}

void R_SortLightIndices(uint16_t* out, int32_t count, const uint16_t* in) {
  auto order = [out](int a, int b) {
    if (out[b] < out[a]) std::swap(out[a], out[b]);
  };
  std::copy(in, in + count, out);
  switch (count) {
    case 0:
    case 1:
      return;
    case 2:
      order(0, 1);
      return;
    case 3:
      order(0, 1);
      order(1, 2);
      order(0, 1);
      return;
    // Four pairs put the smallest first and the largest last, and the fifth settles the middle:
    // {9, 4, 7, 2} becomes {2, 7, 4, 9}, then {2, 4, 7, 9}.
    case 4:
      order(0, 1);
      order(2, 3);
      order(0, 2);
      order(1, 3);
      order(1, 2);
      return;
    default:
      std::sort(out, out + count);
  }
}

uint32_t R_FindLightSet(int32_t count, const uint16_t* lights) {
  // No record holds more than four lights: a longer list is only sorted for the lookup's sake.
  if (count <= 0 || count > 4) {
    if (count > 4) {
      std::vector<uint16_t> sorted(static_cast<size_t>(count));
      R_SortLightIndices(sorted.data(), count, lights);
      return R_FindSortedLightSet(count, sorted.data());
    }
    return R_FindSortedLightSet(0, lights);
  }
  uint16_t sorted[4];
  R_SortLightIndices(sorted, count, lights);
  return R_FindSortedLightSet(count, sorted);
}

// One separating axis or plane is enough to miss a volume, and touching counts as a miss. A null
// light or one without volumes returns false, so the box is kept.
bool R_BoxMissesLightVolumes(const LightVolumes* light, const float* lightOrigin, const float* centre,
                             const float* halfSize) {
  if (!light || light->count == 0) return false;
  const float p[3] = {centre[0] - lightOrigin[0], centre[1] - lightOrigin[1], centre[2] - lightOrigin[2]};
  const float* h = halfSize;
  // The diagonal axes are left at length √2, so the volume's centre and halfExtent must use the
  // same scale.
  const float pa[9] = {p[0], p[1], p[2], p[0] + p[1], p[0] - p[1], p[0] + p[2], p[0] - p[2], p[1] + p[2], p[1] - p[2]};
  const float ha[9] = {h[0], h[1], h[2], h[0] + h[1], h[0] + h[1], h[0] + h[2], h[0] + h[2], h[1] + h[2], h[1] + h[2]};
  for (uint32_t v = 0; v < light->count; ++v) {
    const LightVolume& vol = light->volumes[v];
    bool separated = false;
    for (int a = 0; a < 9 && !separated; ++a)
      separated = std::fabs(pa[a] - vol.centre[a]) >= ha[a] + vol.halfExtent[a];
    for (uint32_t k = 0; k < vol.planeCount && !separated; ++k) {
      const LightVolumePlane& pl = vol.planes[k];
      const float d = pl.normal[0] * p[0] + pl.normal[1] * p[1] + pl.normal[2] * p[2] - pl.dist;
      // This is the box's reach along the plane normal, widened by the slab's half width.
      const float r = std::fabs(pl.normal[0]) * h[0] + std::fabs(pl.normal[1]) * h[1] + std::fabs(pl.normal[2]) * h[2] +
                      pl.halfWidth;
      separated = std::fabs(d) >= r;
    }
    if (!separated) return false;
  }
  return true;
}
