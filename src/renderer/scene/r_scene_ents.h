#pragma once
// Scene things in the cells: per visible cell the scene models and animated entities linked
// there are tested against the cell's planes; an animated entity that passes has its skeleton
// built and its surfaces prepared once per frame, whichever worker gets there first.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct EntityPose;

// Prepared-state word: 0 nothing, 1 skeleton being built, 2 skeleton built, 3 surfaces being
// prepared, 4 + n surfaces prepared (4 alone: nothing to draw).
constexpr int32_t SCENE_ENT_NOTHING = 0;
constexpr int32_t SCENE_ENT_SKELETON_BUSY = 1;
constexpr int32_t SCENE_ENT_SKELETON_DONE = 2;
constexpr int32_t SCENE_ENT_SURFACES_BUSY = 3;
constexpr int32_t SCENE_ENT_PREPARED = 4;

struct DObjBoneMatrix;

// Per-entity surface state.
struct EntitySurfaceState {
  int8_t levels[32];        // level of detail per model; negative: the model is skipped
  uint32_t usedBones[8];
  uint32_t surfaceOffset;   // of the records in the scene-surface pool
  uint32_t surfaceCount;
  uint32_t cacheFrame;      // the skinning cache's last frame, offset and vertex count
  uint32_t cacheOffset;
  uint32_t cacheVertCount;
  uint32_t pad;
  const DObjBoneMatrix* previousBones;  // last frame's matrices, null when none
};
static_assert(sizeof(EntitySurfaceState) == 96);

struct SceneEntity {
  float sphereCentre[3];
  float boxCentre[3];
  float boxHalfSize[3];
  std::atomic<int32_t> state;
  uint32_t slotWord;  // bits 7-18: the entity's slot
  uint8_t pad44[4];
  EntityPose* pose;
  void* dobj;
  void* skeleton;
  EntitySurfaceState surfaceState;
  uint16_t renderFlags;  // 0x820 view exclusion bits, 0x80 and 0x1 lighting choices
  uint8_t lightingByte;
  uint8_t pad171;
  uint16_t lightingValue;
  uint8_t pad174[2];
};
static_assert(sizeof(SceneEntity) == 176 && offsetof(SceneEntity, state) == 36 && offsetof(SceneEntity, pose) == 48);

inline uint32_t R_SceneEntitySlot(const SceneEntity* ent) { return (ent->slotWord >> 7) & 0xFFF; }

// The scene's slot table: per slot an entity index or a scene-model index (0xFFFF none), and the
// frame's 8-byte entry (a radius for entities and models; a box pointer in the second table).
struct SceneSlots {
  uint32_t slotCount;
  const uint16_t* entityOf;
  const uint16_t* modelOf;
  const uint64_t* frameEntries;
  SceneEntity* entities;
  const uint8_t* models;  // 128-byte records, bounds-sphere centre first
};
void R_SetSceneSlots(SceneSlots* slots);
SceneSlots* R_GetSceneSlots();

// "cell scene ent" and "dpvs ent" command data, in the worker queue's layout.
struct CellSceneEntCmd {
  const CullPlane* planes;
  int32_t cell;
  uint8_t planeCount;
  uint8_t firstSpherePlane;
  uint16_t view;
};
static_assert(sizeof(CellSceneEntCmd) == 16);
struct DpvsEntCmd {
  SceneEntity* ent;
  const CullPlane* planes;
  uint16_t planeCount;
  uint16_t cell;
  uint8_t* viewBytes;
};
static_assert(sizeof(DpvsEntCmd) == 32);

void R_CellSceneEnts(const CellSceneEntCmd* cmd);
void R_DpvsEnt(const DpvsEntCmd* cmd);
// Prepares the entity's surfaces when its skeleton is built and nobody has yet; the state seen.
int32_t R_SkinEntityOnce(SceneEntity* ent, EntityPose* pose, void* skeleton);

// What the entity passes need of the rest of the renderer (skeleton building and surface
// preparation); tests install their own.
struct SceneEntityServices {
  void* (*prepareSkeleton)(SceneEntity* ent, EntityPose** pose, bool wait);
  int32_t (*prepareSurfaces)(SceneEntity* ent, void* skeleton);
  void (*queueDpvsEnt)(const DpvsEntCmd* cmd);
  void (*markSkinned)(EntityPose* pose);
  void (*markAttempted)(EntityPose* pose);
};
void R_SetSceneEntityServicesForTest(const SceneEntityServices* services);
