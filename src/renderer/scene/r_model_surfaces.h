#pragma once
// Model draw surfaces: the per-frame model surface cache in the scene data area and the
// emitters that turn brush models, static model instances and animated models into 16-byte
// draw surfaces (a sort key and a draw-data word, each from the material's template with the
// object's fields written over it).
#include <atomic>
#include <cstdint>

#include "renderer/scene/r_scene_passes.h"

struct Material;
struct XModel;
struct DObj;
struct SceneEntity;

constexpr uint32_t R_MATERIAL_KEY_TEMPLATE_OFFSET = 16;
constexpr uint32_t R_MATERIAL_DATA_TEMPLATE_OFFSET = 24;
constexpr uint32_t R_MATERIAL_CAMERA_LIST_OFFSET = 353;  // 8: not drawn in camera passes
constexpr int32_t R_CAMERA_LISTS = 8;
constexpr int32_t R_CAMERA_LIST_MOTION_BLUR = 7;
constexpr int32_t R_CAMERA_LIST_DEPTH = 3;
constexpr int32_t R_TECHNIQUE_DEPTH_PREPASS = 99;

constexpr uint32_t R_SURF_KIND_BRUSH = 6;
constexpr uint32_t R_SURF_KIND_CACHED = 7;
constexpr uint32_t R_SURF_KIND_SKINNED = 8;

constexpr uint32_t R_MAX_SCENE_MODELS = 1024;
constexpr int32_t R_WARN_SCENE_MODELS = 1;
constexpr int32_t R_WARN_SCENE_DRAWSURFS = 28;
constexpr uint32_t R_MODEL_CACHE_SOFT_LIMIT = 7880;
constexpr uint32_t R_MODEL_BLUR_LIMIT = 6144;
constexpr uint32_t R_CACHED_ENTRY_SIZE = 84;

// Cached-entry fields.
constexpr uint32_t R_CACHE_LIGHTING_HANDLE_OFFSET = 4;
constexpr uint32_t R_CACHE_LIGHTING_SLOT_OFFSET = 6;
constexpr uint32_t R_CACHE_LIGHTING_RECORD_OFFSET = 20;
constexpr uint32_t R_CACHE_BLUR_OFFSET = 36;
constexpr uint32_t R_CACHE_SURFACE_OFFSET = 40;
constexpr uint32_t R_CACHE_SCALE_OFFSET = 48;
constexpr uint32_t R_CACHE_PLACEMENT_OFFSET = 52;
constexpr uint32_t R_CACHE_TRIANGLES_OFFSET = 82;

// Written by R_BuildModelSurfaceCache.
struct ModelInstanceRecord {
  uint8_t lit;
  uint8_t lod;
  uint16_t firstWord;
};
static_assert(sizeof(ModelInstanceRecord) == 4);

// The frame's values the emitters read.
struct ModelSurfaceFrame {
  bool depthPrepass;
  const Material* depthReplacement;  // drawn instead of a material without a depth technique
  int32_t farMode;                   // 0 every brush model is far, 2 none, else by distance
  float farDistanceSq;
  float viewOrigin[3];
  uint32_t cameraLightBits[8];       // lights marked by camera brush surfaces
  const uint8_t* lightSets;          // the world's 10-byte light-set records
  uint32_t lightSetCount;
  // The 16-byte lighting record of a lighting slot (the model light cache).
  void (*lightingRecord)(uint32_t slot, uint8_t out[16]);
};
ModelSurfaceFrame* R_GetModelSurfaceFrame();

// A scene model slot, or 1024 and more when the frame has none left (warning 1).
uint32_t R_AllocSceneModel(std::atomic<uint32_t>* counter);

bool R_BuildModelSurfaceCache(ModelInstanceRecord* out, const XModel* model, const DObj* animated,
                              const float placement[7], float scale, const float previousPlacement[7],
                              float previousScale, bool motionBlur, uint16_t lightingHandle, int32_t lod);

// A brush model record of the world (60 bytes: centre, half extents, surface count at 56).
const uint8_t* R_GetBrushModel(uint32_t index);

SceneDrawSurf* R_AddBModelSurfaces(uint32_t firstWord, const uint8_t* brushModel, int32_t technique,
                                   SceneDrawSurf* cursor, SceneDrawSurf* end);
void R_AddBModelSurfacesCamera(uint32_t firstWord, const uint8_t* brushModel, SceneDrawSurf** cursors,
                               SceneDrawSurf* const* ends, uint8_t pass);
SceneDrawSurf* R_AddDObjSurfaces(const SceneEntity* ent, int32_t technique, SceneDrawSurf* cursor, SceneDrawSurf* end);
SceneDrawSurf* R_AddXModelSurfaces(const ModelInstanceRecord* instance, uint8_t instanceFlags, const XModel* model,
                                   int32_t technique, SceneDrawSurf* cursor, SceneDrawSurf* end);
void R_AddXModelSurfacesCamera(const ModelInstanceRecord* instance, uint8_t instanceFlags, const XModel* model,
                               uint32_t lightingSlot, uint16_t lightSet, uint32_t lowering, SceneDrawSurf** cursors,
                               SceneDrawSurf* const* ends, uint8_t pass, uint32_t mode);
