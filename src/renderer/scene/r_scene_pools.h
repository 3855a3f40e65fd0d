#pragma once
// Per-frame reservations made by several workers at once: the skinning cache, the motion-blur
// work buffer and the motion-blur scene pool. Every counter advances with one atomic add; a
// reservation that overflows leaves its counter advanced, so every later one of the frame is
// refused too until the frame set-up resets it.
#include <atomic>
#include <cstdint>

constexpr int32_t R_SURF_HEADER_HIDDEN = -3;
constexpr uint32_t R_SURF_HIDDEN_SIZE = 4;
constexpr uint32_t R_SURF_SKINNED_SIZE = 48;
constexpr uint32_t R_SURF_RIGID_BASE_SIZE = 52;
constexpr uint32_t R_SURF_RIGID_BONE_SIZE = 32;
// Fields of a surface record read here (offsets in bytes; records are packed back to back).
constexpr uint32_t R_SURF_POOL_REF_OFFSET = 4;      // u16 of skinned and rigid records, 0xFFFF none
constexpr uint32_t R_SURF_BLUR_ENTRY_OFFSET = 6;    // u16 of skinned records, 0xFFFF none
constexpr uint16_t R_NO_ENTRY = 0xFFFF;

constexpr uint32_t R_SKINNED_VERTEX_SIZE = 32;
constexpr uint32_t R_SCENE_POOL_BYTES = 65536;
constexpr int32_t R_WARN_SKINNED_CACHE = 8;
constexpr int32_t R_WARN_SCENE_POOL = 87;
constexpr int32_t R_WARN_MOTION_BLUR_BUFFER = 88;

// Size of the record that starts with this header.
uint32_t R_SurfRecordSize(int32_t header);

struct SkinningCache {
  bool exists;
  std::atomic<uint32_t> usedBytes;
  uint32_t capacityBytes;  // the cache-size setting x 32
  uint32_t frame;          // the renderer's current frame number
};

// Kept with the model instance between frames.
struct ModelCacheRecord {
  uint32_t frame;
  uint32_t offset;
  uint32_t vertCount;
};

struct MotionBlurBuffer {
  uint8_t* data;
  std::atomic<uint32_t> usedBytes;
  uint32_t capacityBytes;
};

struct ScenePool {
  std::atomic<uint32_t> usedBytes;
  alignas(16) uint8_t data[R_SCENE_POOL_BYTES];
};

// Reserves n vertices for the records; skinned headers become cache offsets. With motion blur
// and the same count last frame, each skinned record gets an entry pointing at its old place.
bool R_ReserveSkinnedVerts(SkinningCache* cache, MotionBlurBuffer* blur, uint8_t* records, uint32_t recordCount,
                           uint32_t vertCount, ModelCacheRecord* model, bool motionBlur);
// Stores value at entry + 4 x index, or in a new entry; the entry, or 0xFFFF when full.
uint16_t R_AddMotionBlurEntry(MotionBlurBuffer* blur, uint16_t entry, uint32_t value, uint32_t index);
bool R_CopyToScenePool(ScenePool* pool, uint8_t* records, uint32_t recordCount, const void* data, uint32_t length);
int32_t R_ReserveScenePool(ScenePool* pool, uint32_t length);
