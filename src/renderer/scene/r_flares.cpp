/*
 * Collects flare quads in two steps: geometry is written straight into the frame's buffer, while
 * the elements that draw it wait in a pending list. R_BeginFlares copies the buffer's fill levels
 * into one shared build state, reservations advance that state, and R_EndFlares writes the levels
 * back and lets the next build open. R_AddFlaresToFrame later empties the pending list, sorted by
 * material, into the frame's list. A buffer must be set before the first build, and each
 * successful begin needs its end.
 */
#include "renderer/scene/r_flares.h"

#include <atomic>

#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_scene.h"

namespace {
FlareBuildState s_state;
FlareBuffer* s_buffer;
std::atomic<uint32_t> s_building;
FlareElement s_pending[R_MAX_PENDING_FLARES];
uint32_t s_pendingCount;

uint32_t KeyOf(const FlareElement& e) { return R_MaterialSortIndex(e.material) & 0x1FFFu; }
}  // namespace

void R_SetFlareBuffer(FlareBuffer* buffer) { s_buffer = buffer; }

FlareBuildState* R_BeginFlares() {
  if (!s_buffer) return nullptr;
  uint32_t expected = 0;
  if (!s_building.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return nullptr;
  FlareBuffer* b = s_buffer;
  // The buffer counts bytes but the build counts vertices: 640 bytes at stride 32 are 20 vertices.
  // A stride of 0 becomes 1 to keep the divisions valid.
  const uint32_t stride = b->vertStride ? b->vertStride : 1;
  s_state.startElementCount = b->elementCount;
  s_state.verts = b->verts;
  s_state.indices = b->indices;
  s_state.vertCount = b->vertBytes / stride;
  s_state.vertBase = s_state.vertCount;
  s_state.indexCount = b->indexCount;
  s_state.maxVerts = b->vertCapacityBytes / stride;
  s_state.maxIndices = b->indexCapacity;
  s_state.vertStride = stride;
  s_state.vertWarning = R_WARN_FLARE_VERTS;
  s_state.indexWarning = R_WARN_FLARE_INDICES;
  s_state.buffer = b;
  return &s_state;
}

// Both limits are tested before anything changes, so a refused request leaves the build as it was.
bool R_ReserveFlareGeometry(FlarePlacement* out, FlareBuildState* st, uint32_t verts, uint32_t indices) {
  if (st->vertCount + verts > st->maxVerts) {
    R_SceneLimitWarning(st->vertWarning);
    return false;
  }
  if (st->indexCount + indices > st->maxIndices) {
    R_SceneLimitWarning(st->indexWarning);
    return false;
  }
  // Indices are 16 bits wide, so a quad that would end 65,536 or more vertices past the base
  // starts a new one. With base 0 and 65,530 vertices, 8 more move the base to 65,530 and the
  // index offset to 0.
  if (st->vertCount + verts - st->vertBase >= 0x10000) st->vertBase = st->vertCount;
  out->vertBase = st->vertBase;
  out->indexOffset = static_cast<uint16_t>(st->vertCount - st->vertBase);
  out->indices = st->indices + st->indexCount;
  st->vertCount += verts;
  st->indexCount += indices;
  return true;
}

uint8_t* R_GetFlareVertex(FlareBuildState* st, uint32_t vertex) { return st->verts + vertex * st->vertStride; }

void R_PushFlareElement(const Material* material, uint32_t firstIndex, uint32_t indexCount, uint32_t vertBase) {
  if (s_pendingCount >= R_MAX_PENDING_FLARES) {
    R_SceneLimitWarning(R_WARN_FLARE_ELEMENTS);
    return;
  }
  s_pending[s_pendingCount++] = {material, firstIndex, indexCount, vertBase};
}

void R_EndFlares(FlareBuildState* st) {
  st->buffer->vertBytes = st->vertCount * st->vertStride;
  st->buffer->indexCount = st->indexCount;
  st->buffer->elementCount = s_pendingCount;
  uint32_t expected = 1;
  s_building.compare_exchange_strong(expected, 0, std::memory_order_release);
}

// Keeps one range per key, from its first to its last occurrence, in ascending key order, then
// rescans each range for its key. Keys 5, 2, 5 come out as elements 1, 0, 2, so equal keys keep
// their push order. dest must not overlap pending.
uint32_t R_SortFlares(const FlareElement* pending, uint32_t count, FlareElement* dest) {
  struct KeyRange {
    uint32_t key, first, last;
  };
  KeyRange keys[R_MAX_PENDING_FLARES];
  uint32_t keyCount = 0;
  if (count > R_MAX_PENDING_FLARES) count = R_MAX_PENDING_FLARES;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = KeyOf(pending[i]);
    uint32_t lo = 0, hi = keyCount;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (keys[mid].key < k) lo = mid + 1;
      else hi = mid;
    }
    if (lo < keyCount && keys[lo].key == k) {
      keys[lo].last = i;
      continue;
    }
    for (uint32_t j = keyCount; j > lo; --j) keys[j] = keys[j - 1];
    keys[lo] = {k, i, i};
    ++keyCount;
  }
  uint32_t n = 0;
  for (uint32_t j = 0; j < keyCount; ++j)
    for (uint32_t i = keys[j].first; i <= keys[j].last; ++i)
      if (KeyOf(pending[i]) == keys[j].key) dest[n++] = pending[i];
  return n;
}

void R_AddFlaresToFrame(FlareFrameList* list) {
  const uint32_t all = s_pendingCount;
  uint32_t pending = all;
  s_pendingCount = 0;
  const uint32_t r = list->total;
  if (pending + r > R_MAX_FRAME_FLARES - 1) {
    R_SceneLimitWarning(R_WARN_FLARE_ELEMENTS, static_cast<int32_t>(pending + r));
    pending = r < R_MAX_FRAME_FLARES ? R_MAX_FRAME_FLARES - r : 0;
  }
  FlareElement sorted[R_MAX_PENDING_FLARES];
  // All elements are sorted before the cut, so those with the highest keys are dropped: at a total
  // of 760, 20 pending flares fill only the last 8 places.
  const uint32_t n = R_SortFlares(s_pending, all, sorted);
  const uint32_t take = n < pending ? n : pending;
  for (uint32_t i = 0; i < take; ++i) list->elements[r + i] = sorted[i];
  list->first = r;
  list->count = take;
  list->total = r + take;
}

uint32_t R_PendingFlareCount() { return s_pendingCount; }

void R_ResetFlares() {
  s_pendingCount = 0;
  s_building.store(0, std::memory_order_relaxed);
}
