/*
 * Hands out space in the frame's glass vertex and index pool and collects the surfaces drawn from
 * it. A pass begins by mapping the pool and resuming the frame's counts, then reserves geometry
 * and adds surfaces, and ends by saving the counts for the next pass. The sort calls then move a
 * list into a view, grouped by key, and empty it. State is one static block shared by these
 * functions, and the reserve functions at the end wrap the allocators for the effects code.
 */
#include "renderer/backend/r_glass_meshes.h"

#include <algorithm>
#include <cstring>

#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_scene.h"

namespace {
GlassMeshState s_glass;
// What the frame keeps between passes: the pool's counts (vertex bytes) and the list counts.
uint32_t s_frameVertexBytes;
// Vertices are carried over in bytes but indices as a count: 10 vertices are kept as 320.
uint32_t s_frameIndices;

// One bit wider than the 13-bit sort value; R_AddGlassSurface clears that extra bit.
uint32_t KeyOf(const GlassSurface& s) { return s.keyLow & 0x3FFF; }

uint32_t SortList(GlassSurface* list, std::atomic<uint32_t>* count, GlassViewList* view, uint32_t max) {
  // The fixed limit keeps the copy within the view's record array even if the caller passes a
  // larger maximum.
  const uint32_t n = std::min({max, count->load(std::memory_order_acquire), R_GLASS_SURFACE_LIMIT});
  view->count = R_GroupSurfacesByKey(list, n, view->records);
  count->store(0, std::memory_order_release);
  return view->count;
}
}  // namespace

GlassMeshState* R_GetGlassMeshState() { return &s_glass; }

void R_ResetGlassMeshFrame() {
  // Both copies of the counts are cleared, because the next begin reloads the working counts from
  // the frame's.
  s_frameVertexBytes = 0;
  s_frameIndices = 0;
  s_glass.vertexCount = s_glass.indexCount = 0;
  s_glass.countA.store(0, std::memory_order_relaxed);
  s_glass.countB.store(0, std::memory_order_relaxed);
  // A piece not drawn this frame must not keep the state its marks read.
  std::memset(s_glass.table, 0, sizeof s_glass.table);
}

bool R_BeginGlassMeshes() {
  DynamicMeshPool* pool = &R_GetFrameMeshPools()[R_GLASS_POOL];
  R_MapDynamicMesh(pool);
  s_glass.vertices = pool->mappedVertices;
  s_glass.indices = pool->mappedIndices;
  // Resuming behind the geometry of earlier passes keeps this pass from overwriting it. Skipping
  // R_EndGlassMeshes would make the next pass start at the old position again.
  s_glass.vertexCount = s_frameVertexBytes / R_GLASS_VERTEX_SIZE;
  s_glass.indexCount = s_frameIndices;
  return true;
}

void R_EndGlassMeshes() {
  s_frameVertexBytes = s_glass.vertexCount * R_GLASS_VERTEX_SIZE;
  s_frameIndices = s_glass.indexCount;
}

uint8_t* R_GetGlassVertex(uint16_t index) {
  return s_glass.vertices ? s_glass.vertices + static_cast<size_t>(index) * R_GLASS_VERTEX_SIZE : nullptr;
}

bool R_AllocGlassVertices(uint32_t count, uint16_t* first) {
  // With 170 vertices in use, 6 more just fit and 7 are refused. A refusal warns and leaves the
  // count unchanged.
  if (s_glass.vertexCount + count > R_GLASS_VERTEX_LIMIT) {
    R_SceneLimitWarning(R_WARN_GLASS_VERTS, static_cast<int32_t>(s_glass.vertexCount + count));
    return false;
  }
  *first = static_cast<uint16_t>(s_glass.vertexCount);
  s_glass.vertexCount += count;
  return true;
}

// Succeeds even when the pool has no storage, then giving a null pointer while still counting the
// indices. R_ReserveGlassIndices therefore tests the storage first.
bool R_AllocGlassIndices(uint32_t count, uint16_t** indices) {
  if (s_glass.indexCount + count > R_GLASS_INDEX_LIMIT) {
    R_SceneLimitWarning(R_WARN_GLASS_INDICES, static_cast<int32_t>(s_glass.indexCount + count));
    return false;
  }
  *indices = s_glass.indices ? s_glass.indices + s_glass.indexCount : nullptr;
  s_glass.indexCount += count;
  return true;
}

// Freeing just moves the end of the used range back, so it suits the most recent allocation. The
// amount is capped at what is in use, so the count cannot wrap below zero.
void R_FreeGlassVertices(uint32_t count) { s_glass.vertexCount -= std::min(count, s_glass.vertexCount); }
void R_FreeGlassIndices(uint32_t count) { s_glass.indexCount -= std::min(count, s_glass.indexCount); }

void R_AddGlassSurface(const void* keyRecord, uint16_t lightSet, uint8_t reflectionProbe, uint16_t lightingSlot,
                       const uint16_t* indices, uint32_t indexCount, uint32_t tableSlot, bool writeTable,
                       bool useListB) {
  // The limit applies to both lists together, and since either list alone has room for that many,
  // the slot chosen below is in range.
  if (s_glass.countA.load(std::memory_order_relaxed) + s_glass.countB.load(std::memory_order_relaxed) >=
      R_GLASS_SURFACE_LIMIT) {
    R_SceneLimitWarning(R_WARN_GLASS_SURFACES);
    return;
  }
  std::atomic<uint32_t>& count = useListB ? s_glass.countB : s_glass.countA;
  const uint32_t at = count.load(std::memory_order_relaxed);
  GlassSurface& s = (useListB ? s_glass.listB : s_glass.listA)[at];
  count.store(at + 1, std::memory_order_relaxed);
  uint64_t key = 0;
  if (keyRecord) std::memcpy(&key, static_cast<const uint8_t*>(keyRecord) + 16, 8);
  // The sort value is bits 30 to 42 of the draw key; a null key record sorts as 0.
  const uint32_t sort = static_cast<uint32_t>(key >> 30) & 0x1FFF;
  s.keyLow = (s.keyLow & ~0x1FFFFu) | sort;
  s.lightSet = lightSet;
  s.vertexKind = 0x0A;
  s.byte8 = 0;
  s.reflectionProbe = reflectionProbe;
  s.triCount = static_cast<uint16_t>(indexCount / 3);
  s.indices = indices;
  s.lightingSlot = lightingSlot;
  // Packs a used mark, the probe and the lighting slot into one word: probe 3 with slot 7 gives
  // 0x00070301. Slots beyond the table are skipped.
  if (writeTable && tableSlot < R_GLASS_TABLE_SIZE)
    s_glass.table[tableSlot] = 1u | static_cast<uint32_t>(reflectionProbe) << 8 | static_cast<uint32_t>(lightingSlot) << 16;
}

uint32_t R_SortGlassSurfacesA(GlassViewList* view, uint32_t max) { return SortList(s_glass.listA, &s_glass.countA, view, max); }
uint32_t R_SortGlassSurfacesB(GlassViewList* view, uint32_t max) { return SortList(s_glass.listB, &s_glass.countB, view, max); }

// Keeps groups sorted by key, each with the first and last position of its records, then copies
// them out group by group. Keys 5, 2, 5 give group 2 spanning 1 to 1 and group 5 spanning 0 to 2,
// so the output order is records 1, 0, 2.
uint32_t R_GroupSurfacesByKey(const GlassSurface* records, uint32_t count, GlassSurface* out) {
  struct Group {
    uint32_t key, first, last;
  };
  Group groups[R_GLASS_GROUPS];
  uint32_t groupCount = 0;
  int32_t current = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t key = KeyOf(records[i]);
    // A run of equal keys is looked up once. An insertion may shift groups, but it also resets the
    // current index, so that index stays right.
    if (i == 0 || key != KeyOf(records[i - 1])) {
      uint32_t lo = 0, hi = groupCount;
      while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (groups[mid].key < key)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (lo < groupCount && groups[lo].key == key) {
        current = static_cast<int32_t>(lo);
      } else if (groupCount < R_GLASS_GROUPS) {
        std::memmove(&groups[lo + 1], &groups[lo], (groupCount - lo) * sizeof(Group));
        groups[lo] = {key, i, i};
        ++groupCount;
        current = static_cast<int32_t>(lo);
      } else {
        current = -1;  // no room for another key: its records are left out
      }
    }
    if (current >= 0) groups[current].last = i;
  }
  uint32_t n = 0;
  for (uint32_t g = 0; g < groupCount; ++g)
    for (uint32_t i = groups[g].first; i <= groups[g].last; ++i)
      if (KeyOf(records[i]) == groups[g].key) out[n++] = records[i];
  return n;
}

#include "renderer/scene/r_fx_services.h"

// The effects' glass pass; a pool with no storage gives them nothing to write into.
bool R_BeginGlassMesh() { return R_BeginGlassMeshes(); }
void R_EndGlassMesh() { R_EndGlassMeshes(); }

uint8_t* R_ReserveGlassVerts(uint32_t count, uint32_t* firstVertex) {
  // On failure the caller gets null and its first-vertex value is left untouched.
  if (!s_glass.vertices) return nullptr;
  uint16_t first = 0;
  if (!R_AllocGlassVertices(count, &first)) return nullptr;
  *firstVertex = first;
  return R_GetGlassVertex(first);
}

uint16_t* R_ReserveGlassIndices(uint32_t count) {
  if (!s_glass.indices) return nullptr;
  uint16_t* at = nullptr;
  return R_AllocGlassIndices(count, &at) ? at : nullptr;
}

// Call this before the pass ends: the next begin replaces the working counts with the saved ones,
// so a later release would be lost.
void R_ReleaseGlassGeometry(uint32_t verts, uint32_t indices) {
  R_FreeGlassVertices(verts);
  R_FreeGlassIndices(indices);
}
