// Surface preparation of animated scene entities and the scene-surface pool.
#include "renderer/scene/r_entity_surfaces.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "core/math.h"
#include "core/worker.h"
#include "database/assets/models.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"

namespace {
constexpr size_t kBoneMaskOffset = 164;  // of a surface: its eight part-bit words
constexpr uint32_t kPlacementBytes = 28;
constexpr uint32_t kPoolSurfaceBytes = 24;

EntitySurfaceFrame s_frame;
void (*s_queueForTest)(const SkinModelCmd* cmd) = nullptr;

void Put(uint8_t* at, const void* value, size_t size) { std::memcpy(at, value, size); }
template <typename T>
void Put(uint8_t* at, T value) {
  // Copied bytewise because record fields need not be aligned: a pool record's 8-byte pointers
  // follow a 28-byte placement.
  std::memcpy(at, &value, sizeof value);
}

// Bit (31 - b mod 32) of word b / 32.
bool MaskTest(const uint32_t* mask, uint32_t bit) { return (mask[bit / 32] >> (31 - bit % 32)) & 1; }

// The surface's mask moved by the model's first bone.
void ShiftedMask(const uint32_t* in, uint32_t offset, uint32_t* out) {
  std::memset(out, 0, 32);
  // Bone 3 of a model whose first bone is 40 becomes bit 43, which is word 1 shifted by 20. Bits
  // that would land past 255 are dropped.
  for (uint32_t b = 0; b + offset < 256; ++b)
    if (MaskTest(in, b)) out[(b + offset) / 32] |= 1u << (31 - (b + offset) % 32);
}

// Rotation of v by a quaternion whose scale is 2 / |q|^2.
void Rotate(const float* q, float s, const float* v, float* out) {
  // v is multiplied as a row vector. A quarter turn about z, (0, 0, 0.707, 0.707) with scale 2,
  // takes (1, 0, 0) to (0, 1, 0).
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float m[3][3] = {{1 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)},
                         {s * (x * y - w * z), 1 - s * (x * x + z * z), s * (y * z + w * x)},
                         {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y)}};
  for (int32_t c = 0; c < 3; ++c) out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c];
}
float ScaleOf(const DObjBoneMatrix& b) {
  // A weight of 0 means the scale has to be worked out from the quaternion. An all-zero quaternion
  // gives 0, which makes Rotate's matrix the identity instead of dividing by zero.
  if (b.transWeight != 0.0f) return b.transWeight;
  const float n = b.quat[0] * b.quat[0] + b.quat[1] * b.quat[1] + b.quat[2] * b.quat[2] + b.quat[3] * b.quat[3];
  return n > 0.0f ? 2.0f / n : 0.0f;
}

// The base pose inverse first, then the bone's pose; the translation relative to the scene origin.
void Combine(const DObjBoneMatrix& pose, const DObjBoneMatrix& base, const float* origin, float* quat, float* trans) {
  // The rotation is the product pose * base. The translation turns the base's by the pose and then
  // adds the pose's: with no rotation, a base at x = -10, a pose at 110 and a scene origin at 100
  // give 0. Only the product is normalized; Rotate copes with unnormalized input through its
  // scale.
  const float* a = pose.quat;
  const float* b = base.quat;
  quat[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
  quat[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
  quat[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
  quat[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  Math_QuatNormalize(quat);
  float rotated[3];
  Rotate(pose.quat, ScaleOf(pose), base.trans, rotated);
  for (int32_t i = 0; i < 3; ++i) trans[i] = rotated[i] + pose.trans[i] - origin[i];
}

// The frame's pool unless one was given.
SceneSurfacePool* Pool() {
  if (s_frame.surfaces) return s_frame.surfaces;
  FrameData* frame = R_GetFrameData();
  return frame ? &frame->sceneSurfaces : nullptr;
}

void QueueSkinModel(const SkinModelCmd* cmd) {
  if (s_queueForTest)
    s_queueForTest(cmd);
  else
    Worker_QueueCmd(WRKCMD_SKIN_MODEL, cmd);
}
}  // namespace

EntitySurfaceFrame* R_GetEntitySurfaceFrame() { return &s_frame; }
void R_SetSkinModelQueueForTest(void (*queue)(const SkinModelCmd* cmd)) { s_queueForTest = queue; }

uint8_t* R_SceneSurfaceData(SceneSurfacePool* pool) { return pool->data ? pool->data : pool->storage; }

int32_t R_ReserveSceneSurfaces(SceneSurfacePool* pool, uint32_t bytes) {
  if (!pool) return -1;
  // The atomic add gives each caller a range of its own without a lock. The end is computed in 64
  // bits so that a large request cannot wrap around and pass the capacity test.
  const uint32_t offset = pool->usedBytes.fetch_add(bytes, std::memory_order_relaxed);
  if (static_cast<uint64_t>(offset) + bytes > pool->capacity) {
    R_SceneLimitWarning(R_WARN_SCENE_SURFS);
    return -1;
  }
  return static_cast<int32_t>(offset);
}

const uint32_t* R_SurfaceBoneMask(const XSurface* surface) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(surface) + kBoneMaskOffset);
}
uint32_t R_SurfaceBoneEntryCount(const XSurface* surface) { return surface->vertList ? surface->vertListCount : 0; }
void R_SurfaceBoneEntry(const XSurface* surface, uint32_t entry, uint32_t* bone, uint16_t values[2]) {
  uint16_t words[3];
  // The first three 16-bit words of the entry are the bone, counted within its model, and the two
  // values handed through to the record.
  std::memcpy(words, surface->vertList[entry].data0, sizeof words);
  *bone = words[0];
  values[0] = words[1];
  values[1] = words[2];
}

// Fills the rigid part of a record the caller has zeroed and sized with the same entry count: a
// scale of 1, then a 32-byte entry per bone, entry i at byte 52 + 32 * i. When motion blur is on,
// last frame's transforms go to the work buffer in the same bone order.
void R_SetRigidBoneTransforms(const DObj* obj, const XModel* model, const XSurface* surface, uint32_t boneOffset,
                              uint8_t* record, const DObjBoneMatrix* previous) {
  const uint32_t count = R_SurfaceBoneEntryCount(surface);
  const DObjBoneMatrix* bones = obj->boneMatrices;
  const DObjBoneMatrix* base = XModel_GetBaseMatrices(model);
  float* blur = nullptr;
  if (s_frame.motionBlurActive && s_frame.motionBlur) {
    MotionBlurBuffer* work = s_frame.motionBlur;
    // A float of 1, then 28 bytes per bone (quaternion, translation), so 3 bones take 88 bytes. If
    // they don't fit, only the blur data is dropped; the record's own entries are still written.
    const uint32_t bytes = 28 * count + 4;
    const uint32_t at = work->usedBytes.fetch_add(bytes, std::memory_order_relaxed);
    if (static_cast<uint64_t>(at) + bytes > work->capacityBytes) {
      R_SceneLimitWarning(R_WARN_MOTION_BLUR_BUFFER);
    } else {
      blur = reinterpret_cast<float*>(work->data + at);
      const float one = 1.0f;
      std::memcpy(blur, &one, 4);
    }
  }
  Put<float>(record + R_SURF_RIGID_SCALE_OFFSET, 1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t local;
    RigidBoneEntry entry{};
    R_SurfaceBoneEntry(surface, i, &local, entry.values);
    const uint32_t bone = boneOffset + local;
    // Stands in for a bone outside the skeleton or without a base matrix, so no index reads past
    // either array. Its weight of 2 is the scale of a unit quaternion.
    const DObjBoneMatrix identity{{0, 0, 0, 1}, {0, 0, 0}, 2.0f};
    const DObjBoneMatrix& pose = bones && bone < obj->boneCount ? bones[bone] : identity;
    const DObjBoneMatrix& inverse = base && local < model->numBones ? base[local] : identity;
    Combine(pose, inverse, s_frame.sceneOrigin, entry.quat, entry.trans);
    Put(record + R_SURF_RIGID_SCALE_OFFSET + 4 + i * R_SURF_RIGID_BONE_SIZE, &entry, sizeof entry);
    if (blur) {
      // Without last frame's matrices the current transform stands in.
      float q[4], t[3];
      // Last frame's pose is also taken relative to this frame's scene origin, so the two
      // transforms differ by the bone's movement and not by a shift of the origin.
      if (previous && bone < obj->boneCount)
        Combine(previous[bone], inverse, s_frame.sceneOrigin, q, t);
      else
        std::memcpy(q, entry.quat, sizeof q), std::memcpy(t, entry.trans, sizeof t);
      std::memcpy(reinterpret_cast<uint8_t*>(blur) + 4 + 28 * i, q, 16);
      std::memcpy(reinterpret_cast<uint8_t*>(blur) + 20 + 28 * i, t, 12);
    }
  }
}

// Builds the records of all drawn surfaces in a local buffer, reserves skinning cache space if any
// are skinned, copies the records to the pool and then queues the skinning. Returns the record
// count, or 0 without an instance, without drawn surfaces or when a reservation is refused.
// surfaceOffset and surfaceCount are set only after the copy, so a caller must test the result
// before using them.
int32_t R_PrepareEntitySurfaces(SceneEntity* ent, void* skeleton) {
  const DObj* obj = static_cast<const DObj*>(ent->dobj);
  EntitySurfaceState* state = &ent->surfaceState;
  if (!obj) return 0;
  uint32_t hidden[8];
  DObj_GetHiddenParts(obj, hidden);
  std::memset(state->usedBones, 0, sizeof state->usedBones);

  // One buffer per thread, so workers can prepare different entities at once. The next call on the
  // same thread overwrites it, so nothing that outlives this call may point into it.
  alignas(16) static thread_local uint8_t buffer[R_SURFACE_BUFFER_BYTES];
  uint32_t used = 0, surfaceCount = 0, skinnedVerts = 0;
  auto hiddenRecord = [&] {
    // A hidden record is its header alone; the buffer always keeps room for one.
    Put<int32_t>(buffer + used, R_SURF_HEADER_HIDDEN);
    used += R_SURF_HIDDEN_SIZE;
  };
  uint32_t boneOffset = 0;
  const int32_t modelCount = obj->modelCount;
  for (int32_t m = 0; m < modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    // There are levels for 32 models; later ones count as not drawn.
    const int32_t level = m < 32 ? state->levels[m] : -1;
    const uint32_t modelBones = model ? model->numBones : 0;
    if (!model || level < 0 || level >= static_cast<int32_t>(XMODEL_MAX_LODS)) {
      // Bones are numbered across the whole instance, so a model that is not drawn still takes up
      // its range. With models of 40 and 10 bones, the second starts at 40 whether or not the
      // first is drawn.
      boneOffset += modelBones;
      continue;
    }
    const XModelLodInfo& lod = model->lodInfo[level];
    const XSurface* surfaces = static_cast<const XSurface*>(lod.surfs);
    for (uint32_t s = 0; surfaces && s < lod.numsurfs; ++s) {
      const XSurface* surface = &surfaces[s];
      // Hidden surfaces count too, because each one leaves a record and the count must match the
      // number of records to walk.
      ++surfaceCount;
      const bool skinned = (surface->flags & 4) != 0;
      const uint32_t size = skinned ? R_SURF_SKINNED_SIZE
                                    : R_SURF_RIGID_BASE_SIZE + R_SURF_RIGID_BONE_SIZE * R_SurfaceBoneEntryCount(surface);
      if (used + size + R_SURF_HIDDEN_SIZE > sizeof buffer) {
        R_SceneLimitWarning(R_WARN_SURFACE_BUFFER);
        hiddenRecord();
        continue;
      }
      uint32_t mask[8];
      ShiftedMask(R_SurfaceBoneMask(surface), boneOffset, mask);
      bool isHidden = false;
      // One hidden bone is enough to hide the whole surface. Both masks use instance numbering
      // here, which is why the surface's mask is shifted first.
      for (int32_t w = 0; w < 8; ++w) isHidden |= (mask[w] & hidden[w]) != 0;
      if (isHidden) {
        hiddenRecord();
        continue;
      }
      // Collected after the hidden test, so usedBones covers only bones that visible surfaces
      // need.
      for (int32_t w = 0; w < 8; ++w) state->usedBones[w] |= mask[w];
      uint8_t* rec = buffer + used;
      std::memset(rec, 0, size);
      const uint32_t entries = R_SurfaceBoneEntryCount(surface);
      // A skinned record's header is its first vertex among this entity's skinned vertices:
      // surfaces of 100 and 50 vertices get 0 and 100. A rigid record's header is the hidden value
      // less its entry count, from which a reader can recover the record's length.
      Put<int32_t>(rec, skinned ? static_cast<int32_t>(skinnedVerts) : R_SURF_HEADER_HIDDEN - static_cast<int32_t>(entries));
      Put<uint16_t>(rec + R_SURF_POOL_REF_OFFSET, R_NO_ENTRY);
      Put<uint16_t>(rec + R_SURF_BLUR_ENTRY_OFFSET, R_NO_ENTRY);
      Put<const XModel*>(rec + R_SURF_MODEL_OFFSET, model);
      Put<const void*>(rec + R_SURF_LIST_OFFSET, lod.surfs);
      Put<uint16_t>(rec + R_SURF_BONE_OFFSET_OFFSET, static_cast<uint16_t>(boneOffset));
      Put<uint8_t>(rec + R_SURF_BONE_COUNT_OFFSET, static_cast<uint8_t>(modelBones));
      Put<int8_t>(rec + R_SURF_LEVEL_OFFSET, static_cast<int8_t>(level));
      Put<const XSurface*>(rec + R_SURF_SURFACE_OFFSET, surface);
      if (skinned)
        skinnedVerts += surface->vertCount;
      else
        R_SetRigidBoneTransforms(obj, model, surface, boneOffset, rec, state->previousBones);
      used += size;
    }
    boneOffset += modelBones;
  }

  if (skinnedVerts) {
    // Starts from the entity's last cache reservation and is written back only on success, so a
    // refusal leaves the stored one untouched.
    ModelCacheRecord cache{state->cacheFrame, state->cacheOffset, state->cacheVertCount};
    if (!R_ReserveSkinnedVerts(s_frame.skinningCache, s_frame.motionBlur, buffer, surfaceCount, skinnedVerts, &cache,
                               s_frame.motionBlurActive))
      return 0;
    state->cacheFrame = cache.frame;
    state->cacheOffset = cache.offset;
    state->cacheVertCount = cache.vertCount;
  }
  // Reserved in one piece once the total is known, which keeps the entity's records contiguous.
  const int32_t offset = R_ReserveSceneSurfaces(Pool(), used);
  if (offset < 0) return 0;
  uint8_t* at = R_SceneSurfaceData(Pool()) + offset;
  std::memcpy(at, buffer, used);
  state->surfaceOffset = static_cast<uint32_t>(offset);
  state->surfaceCount = surfaceCount;

  // Queued after the copy because the command points at the pool's records, which a worker may
  // read after this thread's buffer has been reused.
  if (skinnedVerts) {
    SkinModelCmd cmd{};
    cmd.records = at;
    cmd.surfaceCount = surfaceCount;
    cmd.skeleton = skeleton;
    cmd.ent = ent;
    QueueSkinModel(&cmd);
  }
  return static_cast<int32_t>(surfaceCount);
}

// Writes the placement, then per surface three pointers: to that placement, to the surface and to
// the previous placement or null. The position returned is that of the first triple, not of the
// placement: a record at byte 64 gives (64 + 28) / 4 = 23.
bool R_AddSurfaceRecordToPool(const void* const* surfaces, uint32_t surfaceCount, const float placement[7],
                              uint32_t* position, const float* previousPlacement) {
  const uint32_t bytes = kPlacementBytes + kPoolSurfaceBytes * surfaceCount;
  const int32_t offset = R_ReserveSceneSurfaces(Pool(), bytes);
  if (offset < 0) return false;
  uint8_t* at = R_SceneSurfaceData(Pool()) + offset;
  std::memcpy(at, placement, kPlacementBytes);
  const uint8_t* previous = nullptr;
  if (previousPlacement && s_frame.scenePool) {
    // If the blur pool is full the model is still added, with a null previous placement.
    const int32_t blurAt = R_ReserveScenePool(s_frame.scenePool, kPlacementBytes);
    if (blurAt >= 0) {
      std::memcpy(s_frame.scenePool->data + blurAt, previousPlacement, kPlacementBytes);
      previous = s_frame.scenePool->data + blurAt;
    }
  }
  for (uint32_t i = 0; i < surfaceCount; ++i) {
    uint8_t* entry = at + kPlacementBytes + kPoolSurfaceBytes * i;
    Put<const void*>(entry, at);
    Put<const void*>(entry + 8, surfaces[i]);
    Put<const void*>(entry + 16, previous);
  }
  *position = (static_cast<uint32_t>(offset) + kPlacementBytes) / 4;
  return true;
}
