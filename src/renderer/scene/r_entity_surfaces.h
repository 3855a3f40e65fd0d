#pragma once
// Surface preparation of animated scene entities: once per frame, every surface of every model
// of the instance is recorded as hidden, skinned on the processor (blended into the frame's
// skinning cache by "skin model") or rigid with per-bone transforms, and the records are copied
// into the frame's scene-surface pool where the draw-surface code finds them. Brush and scene
// models put their placement and surface references into the same pool.
#include <atomic>
#include <cstdint>

#include "renderer/scene/r_scene_pools.h"

struct SceneEntity;
struct DObj;
struct XModel;
struct XSurface;
struct DObjBoneMatrix;

// The pool's size in this build, as its warning text gives it. A drawing build needs more.
constexpr uint32_t R_MAX_SCENE_SURFS_SIZE = 16;
constexpr int32_t R_WARN_SCENE_SURFS = 9;
constexpr int32_t R_WARN_SURFACE_BUFFER = 10;
constexpr uint32_t R_SURFACE_BUFFER_BYTES = 22528;  // the preparation's own buffer

// Fields of a skinned or rigid record after its header.
constexpr uint32_t R_SURF_MODEL_OFFSET = 8;         // the model
constexpr uint32_t R_SURF_LIST_OFFSET = 16;         // the level's surface array
constexpr uint32_t R_SURF_BONE_OFFSET_OFFSET = 24;  // u16: the model's first bone in the instance
constexpr uint32_t R_SURF_BONE_COUNT_OFFSET = 26;   // u8
constexpr uint32_t R_SURF_LEVEL_OFFSET = 27;        // s8
constexpr uint32_t R_SURF_SURFACE_OFFSET = 40;      // the surface
constexpr uint32_t R_SURF_RIGID_SCALE_OFFSET = 48;  // float 1.0, then the bone entries

// A rigid record's per-bone entry.
struct RigidBoneEntry {
  uint16_t values[2];  // the surface's bone entry
  float quat[4];
  float trans[3];
};
static_assert(sizeof(RigidBoneEntry) == R_SURF_RIGID_BONE_SIZE);

struct SceneSurfacePool {
  std::atomic<uint32_t> usedBytes{0};
  uint32_t capacity = R_MAX_SCENE_SURFS_SIZE;
  uint8_t* data = nullptr;  // null: the built-in 16 bytes
  alignas(16) uint8_t storage[R_MAX_SCENE_SURFS_SIZE] = {};
};
// Reserves bytes in the pool; the offset, or -1 with warning 9. A refused reservation keeps the
// counter advanced, so later ones of the frame are refused too.
int32_t R_ReserveSceneSurfaces(SceneSurfacePool* pool, uint32_t bytes);
uint8_t* R_SceneSurfaceData(SceneSurfacePool* pool);

// What the preparation works with in the current frame.
struct EntitySurfaceFrame {
  SceneSurfacePool* surfaces;  // null: the current frame's
  SkinningCache* skinningCache;
  MotionBlurBuffer* motionBlur;  // the work buffer of previous transforms
  ScenePool* scenePool;          // the motion-blur scene pool
  float sceneOrigin[3];
  int32_t frameStamp;
  bool motionBlurActive;
};
EntitySurfaceFrame* R_GetEntitySurfaceFrame();

// Bone mask of a surface (256 bits) and its rigid bone entries.
const uint32_t* R_SurfaceBoneMask(const XSurface* surface);
uint32_t R_SurfaceBoneEntryCount(const XSurface* surface);
// Bone index and the two values of a surface's bone entry.
void R_SurfaceBoneEntry(const XSurface* surface, uint32_t entry, uint32_t* bone, uint16_t values[2]);

int32_t R_PrepareEntitySurfaces(SceneEntity* ent, void* skeleton);
// Writes the record's per-bone entries; false when the previous transforms did not fit.
void R_SetRigidBoneTransforms(const DObj* obj, const XModel* model, const XSurface* surface, uint32_t boneOffset,
                              uint8_t* record, const DObjBoneMatrix* previous);

// A brush or scene model: its placement (quaternion, origin) and per surface a reference triple.
// The record's position in 4-byte units, or false when it does not fit.
bool R_AddSurfaceRecordToPool(const void* const* surfaces, uint32_t surfaceCount, const float placement[7],
                              uint32_t* position, const float* previousPlacement);

// "skin model" command data.
struct SkinModelCmd {
  const uint8_t* records;
  uint32_t surfaceCount;
  uint32_t pad12;
  void* skeleton;
  SceneEntity* ent;
  uint8_t pad32[24];
};
static_assert(sizeof(SkinModelCmd) == 56);
// Tests: where the command goes (null: the worker queue).
void R_SetSkinModelQueueForTest(void (*queue)(const SkinModelCmd* cmd));
