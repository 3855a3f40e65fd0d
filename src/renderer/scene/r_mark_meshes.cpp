/*
 * Collects mark geometry and its draw records in passes, hands the records out in sorted order,
 * and walks the visible models that marks may be cut from. A pass starts with
 * R_BeginMarkVertexWrites, which copies the published totals to working ones; the allocators and
 * R_AddMarkMeshDrawSurf advance those, and R_EndMarkVertexWrites publishes them for the take
 * functions. Vertices and indices go straight into the mapped buffers of the mark pool.
 */
#include "renderer/scene/r_mark_meshes.h"

#include <algorithm>
#include <cstring>

#include "renderer/backend/r_device.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {
MarkMeshState s_marks;
constexpr uint32_t kMaxBands = 64;
uint16_t s_bands[kMaxBands];
uint32_t s_bandCount;
uint32_t s_bandIndex;

uint32_t SortIndexOf(const MarkMeshRecord& r) { return r.sortWord & 0x3FFF; }

// Stable insertion of the records whose index lies in [lo, hi), ordered by index.
uint32_t InsertSorted(const MarkMeshRecord* records, uint32_t count, uint32_t lo, uint32_t hi, MarkMeshRecord* out) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t s = SortIndexOf(records[i]);
    if (s < lo || s >= hi) continue;
    uint32_t at = n;
    // The strict comparison leaves equal indices in arrival order. The output must not overlap the
    // input, since entries shift while records are still being read.
    while (at > 0 && SortIndexOf(out[at - 1]) > s) {
      out[at] = out[at - 1];
      --at;
    }
    out[at] = records[i];
    ++n;
  }
  return n;
}

// Taking empties the list, so records past the limit are dropped and not kept for a later call.
// The vertex and index totals stay, so a later pass writes behind the geometry that the taken
// records refer to.
void Take(int32_t list, MarkViewList* view, uint32_t limit) {
  const uint32_t count = std::min({limit, s_marks.publishedCount[list].load(std::memory_order_acquire),
                                   R_MARK_LIST_LIMIT});
  view->count = R_SortMarkSurfs(s_marks.lists[list], count, s_bandIndex, view->records);
  s_marks.publishedCount[list].store(0, std::memory_order_release);
}
}  // namespace

MarkMeshState* R_GetMarkMeshState() { return &s_marks; }

void R_ResetMarkMeshFrame() {
  for (int32_t l = 0; l < 2; ++l) {
    s_marks.publishedCount[l].store(0, std::memory_order_relaxed);
    s_marks.workingCount[l] = 0;
  }
  s_marks.publishedVertexBytes.store(0, std::memory_order_relaxed);
  s_marks.publishedIndices.store(0, std::memory_order_relaxed);
}

// Returns false when the device is lost, a pass is already open or the pool has no mapped buffers.
// Only a true result may be followed by allocations and R_EndMarkVertexWrites.
bool R_BeginMarkVertexWrites() {
  if (r_dx.deviceLost) return false;
  int32_t closed = 0;
  if (!s_marks.open.compare_exchange_strong(closed, 1, std::memory_order_acq_rel)) return false;
  DynamicMeshPool* pool = &R_GetFrameMeshPools()[R_MARK_POOL];
  R_MapDynamicMesh(pool);
  // A pass with no buffer to write into would hand out addresses of nothing.
  if (!pool->mappedVertices || !pool->mappedIndices) {
    // The flag was taken above and has to be given back here, or every later pass would be
    // refused.
    s_marks.open.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  for (int32_t l = 0; l < 2; ++l) s_marks.workingCount[l] = s_marks.publishedCount[l].load(std::memory_order_acquire);
  // The published total is in bytes while the working one counts vertices, so
  // R_EndMarkVertexWrites multiplies by the same size.
  s_marks.usedVerts = s_marks.publishedVertexBytes.load(std::memory_order_acquire) / R_MARK_VERTEX_SIZE;
  s_marks.usedIndices = s_marks.publishedIndices.load(std::memory_order_acquire);
  s_marks.vertexBase = pool->mappedVertices;
  s_marks.indexBase = pool->mappedIndices;
  return true;
}

void R_EndMarkVertexWrites() {
  s_marks.open.fetch_sub(1, std::memory_order_acq_rel);
  for (int32_t l = 0; l < 2; ++l) s_marks.publishedCount[l].store(s_marks.workingCount[l], std::memory_order_release);
  s_marks.publishedVertexBytes.store(s_marks.usedVerts * R_MARK_VERTEX_SIZE, std::memory_order_release);
  s_marks.publishedIndices.store(s_marks.usedIndices, std::memory_order_release);
}

bool R_AllocMarkIndices(uint32_t count, uint16_t** indices) {
  if (s_marks.usedIndices + count > R_MARK_INDEX_LIMIT) {
    R_SceneLimitWarning(R_WARN_MARK_INDICES);
    return false;
  }
  *indices = s_marks.indexBase + s_marks.usedIndices;
  s_marks.usedIndices += count;
  return true;
}

// Both limits are checked before either total moves, so a failed call reserves nothing. The
// returned pointer leads into the mapped index buffer, and firstVertex counts from the start of
// the vertex buffer, not of the pass.
bool R_AllocMarkVerts(uint32_t count, uint16_t* firstVertex, uint32_t indexCount, uint16_t** indices) {
  if (s_marks.usedVerts + count > R_MARK_VERTEX_LIMIT) {
    R_SceneLimitWarning(R_WARN_MARK_VERTS);
    return false;
  }
  if (s_marks.usedIndices + indexCount > R_MARK_INDEX_LIMIT) {
    R_SceneLimitWarning(R_WARN_MARK_INDICES);
    return false;
  }
  *firstVertex = static_cast<uint16_t>(s_marks.usedVerts);
  *indices = s_marks.indexBase + s_marks.usedIndices;
  s_marks.usedVerts += count;
  s_marks.usedIndices += indexCount;
  return true;
}

uint8_t* R_GetMarkVertex(uint32_t vertex) { return s_marks.vertexBase + vertex * R_MARK_VERTEX_SIZE; }
uint8_t* R_NextMarkVertex(uint8_t* vertex) { return vertex + R_MARK_VERTEX_SIZE; }

// Keeps the indices pointer without copying what it points to, so the indices must stay in place
// until the record has been used. A full list drops the surface with a warning.
void R_AddMarkMeshDrawSurf(const Material* material, const MarkMeshInfo* info, const uint16_t* indices,
                           uint32_t indexCount, const float* origin, float scalar) {
  const int32_t list = (info->kind == 4 && (info->flags & 0x80)) ? 1 : 0;
  if (s_marks.workingCount[list] >= R_MARK_LIST_LIMIT) {
    R_SceneLimitWarning(R_WARN_MARK_SURFS);
    return;
  }
  MarkMeshRecord& r = s_marks.lists[list][s_marks.workingCount[list]++];
  // Slots are used again after a take or reset, so fields not set below must not keep old values.
  std::memset(&r, 0, sizeof r);
  // Copying stops at the first entry without an image, and the remaining entries stay zero.
  if (info->kind == 1)
    for (int32_t i = 0; i < 8 && info->params[i].image; ++i) r.params[i] = info->params[i];
  r.origin[0] = origin[0], r.origin[1] = origin[1], r.origin[2] = origin[2];
  r.scalar = scalar;
  r.sortWord = (material ? R_MaterialSortIndex(material) : 0) & 0x1FFF;
  // The fixed bits add 0xB0000 to the value, or 0x8B0000 for the second list.
  r.infoWord = info->value | 1u << 16 | 1u << 17 | 1u << 19 | (list == 1 ? 1u << 23 : 0u);
  r.indices = indices;
  r.triCount = static_cast<uint16_t>(indexCount / 3);
  r.kind = info->kind;
  r.bytes[0] = info->bytes[0], r.bytes[1] = info->bytes[1];
  r.copied = info->copied;
}

// Null bounds leave the stored boundaries as they are and change only the count and the band
// index.
void R_SetMarkSortBands(const uint16_t* bounds, uint32_t count, uint32_t bandIndex) {
  s_bandCount = std::min(count, kMaxBands);
  if (bounds) std::memcpy(s_bands, bounds, s_bandCount * sizeof s_bands[0]);
  s_bandIndex = bandIndex;
}

// Writes three runs: indices below the band sorted, those inside it in arrival order, then those
// above it sorted. With bounds {0, 10, 20} and band 1, indices 25, 12, 3, 11 come out as 3, 12,
// 11, 25.
uint32_t R_SortMarkSurfs(const MarkMeshRecord* records, uint32_t count, uint32_t bandIndex, MarkMeshRecord* out) {
  // A band past the table has its boundaries at 0: everything below 128 is sorted.
  const uint32_t a = bandIndex + 1 < s_bandCount ? s_bands[bandIndex] : 0;
  // Taking the larger boundary makes the band empty when the bounds descend.
  const uint32_t b = bandIndex + 1 < s_bandCount ? std::max(s_bands[bandIndex + 1], s_bands[bandIndex]) : 0;
  uint32_t n = InsertSorted(records, count, 0, a, out);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t s = SortIndexOf(records[i]);
    if (s >= a && s < b && s < 128) out[n++] = records[i];
  }
  n += InsertSorted(records, count, std::max(b, a), 128, out + n);
  return n;
}

void R_TakeMarkSurfs(MarkViewList* view, uint32_t limit) { Take(0, view, limit); }
void R_TakeMarkSurfs2(MarkViewList* view, uint32_t limit) { Take(1, view, limit); }

// Reads the first record unchecked, so the caller must make sure that next is before end. The
// whole sort word is compared: for words 7, 7, 9 the first call returns 7 and moves two records
// on.
uint32_t R_NextMarkSortGroup(MarkSortIterator* it) {
  const uint32_t word = it->next->sortWord;
  do {
    ++it->next;
  } while (it->next < it->end && it->next->sortWord == word);
  return word;
}

// A null visibility array skips its whole group of models. The counts array goes through every
// callback.
void R_MarkVisibleModels(void* system, const MarkJob* job, uint32_t* counts, const MarkVisibleScene* scene,
                         const MarkModelServices* services) {
  const uint32_t entities = std::min(job->entityCount, scene->entityCount);
  for (uint32_t i = 0; i < entities; ++i) {
    if (!scene->entityVis || !(scene->entityVis[i] & 1)) continue;
    const MarkVisibleEntity& e = scene->entities[i];
    const bool own = static_cast<int32_t>(i) == job->ownEntity;
    // The job's own entity is exempt from the slot limit but still has to be visible.
    if (!own && R_SceneEntitySlot(e.ent) >= job->limit) continue;
    auto mark = own ? services->markOwnEntity : services->markEntity;
    mark(system, e.model, static_cast<int32_t>(i), counts, e.surfaceCount, e.firstMarkByte, e.value, e.ent->dobj);
  }
  for (uint32_t m = 0; m < scene->smodelCount; ++m) {
    if (!scene->smodelVis || !R_VisTest(scene->smodelVis, m)) continue;
    // Only the low 12 bits of a static model's value are held against the limit, while a brush
    // model's value is compared whole.
    if ((scene->smodelValues[m] & 0xFFF) >= job->limit || !scene->smodelModels[m]) continue;
    services->markStaticModel(system, scene->smodelModels[m], m, counts, scene->smodelPlacements[m]);
  }
  for (uint32_t b = 0; b < scene->brushCount; ++b) {
    if (!scene->brushVis || !R_VisTest(scene->brushVis, b)) continue;
    if (scene->brushValues[b] >= job->limit) continue;
    services->markBrushModel(system, b, counts);
  }
}
