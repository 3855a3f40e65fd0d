/*
 * Shares out per-frame buffer space among workers by advancing an atomic byte counter, then
 * patches the packed surface records that refer to that space. A record's leading header decides
 * both its length and its kind, so the reservation calls walk records through one helper instead
 * of indexing them. Skinned reservations also remember where a model's vertices lay, which lets
 * the following frame link to them for motion blur. An overflow is reported through a scene
 * warning and an unset reference or a failure value.
 */
#include "renderer/scene/r_scene_pools.h"

#include <cstring>

#include "renderer/scene/r_scene.h"

namespace {
int32_t Header(const uint8_t* rec) {
  int32_t h;
  std::memcpy(&h, rec, sizeof h);
  return h;
}
void SetHeader(uint8_t* rec, int32_t h) { std::memcpy(rec, &h, sizeof h); }
uint16_t Get16(const uint8_t* rec, uint32_t at) {
  uint16_t v;
  std::memcpy(&v, rec + at, sizeof v);
  return v;
}
void Set16(uint8_t* rec, uint32_t at, uint16_t v) { std::memcpy(rec + at, &v, sizeof v); }

// The header is read before fn runs, so fn may overwrite it without changing the step to the next
// record.
template <typename Fn>
void ForEachRecord(uint8_t* records, uint32_t count, Fn fn) {
  uint8_t* rec = records;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t h = Header(rec);
    fn(rec, h);
    rec += R_SurfRecordSize(h);
  }
}
}  // namespace

// Each step below -3 adds one bone block: header -5 gives 52 + 32 * 2 = 116 bytes.
uint32_t R_SurfRecordSize(int32_t header) {
  if (header == R_SURF_HEADER_HIDDEN) return R_SURF_HIDDEN_SIZE;
  if (header < R_SURF_HEADER_HIDDEN)
    return R_SURF_RIGID_BASE_SIZE + R_SURF_RIGID_BONE_SIZE * static_cast<uint32_t>(R_SURF_HEADER_HIDDEN - header);
  return R_SURF_SKINNED_SIZE;
}

bool R_ReserveSkinnedVerts(SkinningCache* cache, MotionBlurBuffer* blur, uint8_t* records, uint32_t recordCount,
                           uint32_t vertCount, ModelCacheRecord* model, bool motionBlur) {
  if (!cache || !cache->exists) return false;
  const uint32_t bytes = R_SKINNED_VERTEX_SIZE * vertCount;
  // Relaxed order is enough to give callers disjoint ranges; it does not publish the bytes written
  // into them.
  const uint32_t offset = cache->usedBytes.fetch_add(bytes, std::memory_order_relaxed);
  const uint64_t end = static_cast<uint64_t>(offset) + bytes;
  if (end > cache->capacityBytes) {
    R_SceneLimitWarning(R_WARN_SKINNED_CACHE, static_cast<int32_t>(end));
    return false;
  }
  // The old offset only means something if it was reserved exactly one frame ago for the same
  // number of vertices; otherwise no blur link is made.
  const bool hasPrevious = motionBlur && blur && model->frame + 1 == cache->frame && model->vertCount == vertCount;
  const uint32_t previous = model->offset;
  model->frame = cache->frame;
  model->vertCount = vertCount;
  model->offset = offset;
  ForEachRecord(records, recordCount, [&](uint8_t* rec, int32_t h) {
    if (h < 0) return;
    const uint32_t first = static_cast<uint32_t>(h);
    // The header held a first-vertex index and now holds a byte offset: index 10 in a block at
    // 6400 becomes 6720.
    SetHeader(rec, static_cast<int32_t>(offset + R_SKINNED_VERTEX_SIZE * first));
    if (hasPrevious)
      Set16(rec, R_SURF_BLUR_ENTRY_OFFSET,
            R_AddMotionBlurEntry(blur, R_NO_ENTRY, previous + R_SKINNED_VERTEX_SIZE * first, 0));
  });
  return true;
}

uint16_t R_AddMotionBlurEntry(MotionBlurBuffer* blur, uint16_t entry, uint32_t value, uint32_t index) {
  if (entry != R_NO_ENTRY) {
    // Writing to an existing entry reserves nothing, and a value that would land past the buffer
    // is dropped while the entry is still returned.
    const uint32_t at = entry + 4u * index;
    if (at + 4 <= blur->capacityBytes) std::memcpy(blur->data + at, &value, sizeof value);
    return entry;
  }
  const uint32_t at = blur->usedBytes.fetch_add(4, std::memory_order_relaxed);
  // Entries are addressed by 16 bits: past that (or past the buffer) nothing more fits.
  if (static_cast<uint64_t>(at) + 4 > blur->capacityBytes || at >= R_NO_ENTRY) {
    R_SceneLimitWarning(R_WARN_MOTION_BLUR_BUFFER);
    return R_NO_ENTRY;
  }
  std::memcpy(blur->data + at, &value, sizeof value);
  return static_cast<uint16_t>(at);
}

bool R_CopyToScenePool(ScenePool* pool, uint8_t* records, uint32_t recordCount, const void* data, uint32_t length) {
  const uint32_t old = pool->usedBytes.fetch_add(length, std::memory_order_relaxed);
  if (static_cast<uint64_t>(old) + length > R_SCENE_POOL_BYTES) {
    R_SceneLimitWarning(R_WARN_SCENE_POOL);
    ForEachRecord(records, recordCount, [](uint8_t* rec, int32_t h) {
      // Hidden records are only 4 bytes long, so a write at offset 4 would land in the next
      // record.
      if (h != R_SURF_HEADER_HIDDEN) Set16(rec, R_SURF_POOL_REF_OFFSET, R_NO_ENTRY);
    });
    return false;
  }
  std::memcpy(pool->data + old, data, length);
  ForEachRecord(records, recordCount, [old](uint8_t* rec, int32_t h) {
    if (h == R_SURF_HEADER_HIDDEN) return;
    const uint16_t r = Get16(rec, R_SURF_POOL_REF_OFFSET);
    // References change from bytes within data to 4-byte units within the pool: old 4096 and r 32
    // give 1032. This keeps them well below the 0xFFFF marker.
    if (r != R_NO_ENTRY) Set16(rec, R_SURF_POOL_REF_OFFSET, static_cast<uint16_t>((old + r) / 4));
  });
  return true;
}

// Returns a byte offset into the pool for the caller to fill, or -1 when the range does not fit.
int32_t R_ReserveScenePool(ScenePool* pool, uint32_t length) {
  const uint32_t old = pool->usedBytes.fetch_add(length, std::memory_order_relaxed);
  if (static_cast<uint64_t>(old) + length > R_SCENE_POOL_BYTES) {
    R_SceneLimitWarning(R_WARN_SCENE_POOL);
    return -1;
  }
  return static_cast<int32_t>(old);
}
