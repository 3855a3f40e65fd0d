#pragma once
// The scene's moving things after the cell commands: their results merged into per-view rows,
// the visible things prepared and lit, and their draw surfaces added for the camera, for each
// sun shadow partition and for each shadow-casting spot light; the admission of models that
// effects spawn; dynamic lights culled against a view; the reflection probe of a point.
#include <atomic>
#include <cstdint>

#include "renderer/scene/r_scene.h"

struct SceneEntity;
struct XModel;

constexpr int32_t R_SCENE_VIEW_ROWS = 7;  // camera, two sun partitions, four spot lights
constexpr int32_t R_SCENE_ENTITY_ROW = 512;
constexpr int32_t R_SCENE_MODEL_ROW = 1024;
constexpr int32_t R_SCENE_BRUSH_ROW = 512;
constexpr int32_t R_SCENE_DRAW_LISTS = 12;
constexpr int32_t R_CAMERA_OUTPUT_SLOTS = 8;
constexpr int32_t R_SPECIAL_MODELS = 128;
constexpr uint32_t R_EFFECT_MODEL_SLOT = 0xFFF;  // the slot number effect models carry
constexpr int32_t R_WARN_SPECIAL_MODELS = 5;
constexpr int32_t R_VIEW_PLANE_SETS = 3;
constexpr int32_t R_VIEW_MAX_PLANES = 14;

// Camera output slot -> scene list (-1: none).
extern const int8_t kCameraSlotLists[R_CAMERA_OUTPUT_SLOTS];

struct SceneDrawSurf {
  uint64_t key;
  uint64_t data;
};
static_assert(sizeof(SceneDrawSurf) == 16);
struct SceneDrawList {
  SceneDrawSurf* base;
  uint32_t capacity;
  uint32_t count;
};
// The current end and the capacity end of a list, as the surface emitters take them.
struct DrawSurfOutput {
  SceneDrawSurf* end;
  SceneDrawSurf* limit;
};

struct ScenePlacement {
  float quat[4];
  float origin[3];
  float scale;
};

// A scene model (128 bytes).
struct SceneModel {
  float sphere[4];  // centre, radius
  const XModel* model;
  uint32_t packed;  // bits 0-6 special record, bits 7-18 slot
  uint16_t flags;   // bit 0 special, 0x200 motion blur, bits 10-11 a pass field
  uint8_t viewBytes[3];
  uint8_t lightingByte;
  uint16_t lightingValue;
  ScenePlacement placement;
  float lightingOrigin[3];
  int32_t callerValue;
  int32_t level;
  uint8_t pad[36];
};
static_assert(sizeof(SceneModel) == 128);
inline uint32_t R_SceneModelSlot(const SceneModel* m) { return (m->packed >> 7) & 0xFFF; }

// A brush model of the scene (80 bytes; the brush model at byte 8).
struct SceneBrush {
  uint32_t slotWord;  // bits 7-18 slot
  uint32_t flags;     // 0x200: has a previous placement
  const void* brushModel;
  ScenePlacement placement;
  float previousPlacement[7];
  uint8_t reflectionProbe;
  uint8_t pad[3];
};
static_assert(sizeof(SceneBrush) == 80);

// A dynamic model as the camera pass places it.
struct SceneDynModel {
  const XModel* model;
  float quat[4];
  float origin[3];
  float centreOffset[3];  // in the model's frame
};

// The frame's moving things and their rows.
struct SceneVisibility {
  uint8_t entityRows[R_SCENE_VIEW_ROWS][R_SCENE_ENTITY_ROW];
  uint8_t modelRows[R_SCENE_VIEW_ROWS][R_SCENE_MODEL_ROW];
  uint8_t brushRows[R_SCENE_VIEW_ROWS][R_SCENE_BRUSH_ROW];
  uint8_t modelExtra[R_SCENE_MODEL_ROW][3];  // further per-model bytes cleared with a lighting failure
  uint32_t failedBrushBits[R_SCENE_BRUSH_ROW / 32];
  uint32_t viewExclusion[3];     // per camera / sun view
  const uint32_t* cellTested;    // per slot: tested by a cell command (bit 31 - s mod 32 of word s / 32)
  const uint8_t* cellResults[3];  // per view, per slot
  const uint8_t* spotResults[4];  // per spot, per slot
  SceneEntity* entities;
  uint32_t entityCount;
  SceneModel* models;
  std::atomic<uint32_t> modelCount;
  SceneBrush* brushes;
  uint32_t brushCount;
  const SceneDynModel* dynModels;  // with the cell world's dynamic-model and dynamic-brush bytes
  uint32_t dynModelCount;
  uint32_t dynBrushCount;
  std::atomic<uint32_t> specialCount;
  SceneDrawList lists[R_SCENE_DRAW_LISTS];
  const struct ReflectionProbeSet* probes;  // of the world in use; null without one
  // The effect-model level-of-detail parameters.
  float effectLodOrigin[3];
  float effectLodScale;
  float effectLodBias;
  float effectDistanceScale;
};

// A dynamic light of the scene with its culled byte.
struct SceneCullLight {
  float origin[3];
  float radius;
  uint8_t culled;
};

// The current client view's plane sets: camera, sun partition 0, sun partition 1.
struct ClientViewPlanes {
  CullPlane planes[R_VIEW_PLANE_SETS][R_VIEW_MAX_PLANES];
  uint32_t count[R_VIEW_PLANE_SETS];
};

// Reflection probes of the world: a probe's position, whether it is excluded from the nearest
// choice, and its convex volumes of six planes.
struct ReflectionProbe {
  float origin[3];
  uint8_t excluded;
  uint8_t volumeCount;
  const CullPlane (*volumes)[6];
};
struct ProbePoint {
  float origin[3];
  uint8_t probe;
};
struct ReflectionProbeSet {
  const ReflectionProbe* probes;  // probe 0 is none
  uint32_t count;
  const uint8_t* const* cellProbes;  // per cell: its probe indices
  const uint8_t* cellProbeCounts;
  const ProbePoint* const* cellPoints;  // per cell: its probe points
  const uint8_t* cellPointCounts;
};

// What the passes call of the rest of the renderer: preparing and lighting things, emitting
// their draw surfaces and sorting lists. Tests install their own.
struct ScenePassServices {
  int32_t (*prepareEntity)(SceneEntity* ent);  // the prepared state afterwards
  bool (*modelLighting)(SceneModel* model);
  bool (*lightEntity)(SceneEntity* ent, uint32_t flags, uint8_t* byteOut, uint16_t* valueOut);
  bool (*lightModel)(const XModel* model, const ScenePlacement* placement, uint8_t* byteOut, uint16_t* valueOut);
  void (*addXModelSurfacesCamera)(const XModel* model, const ScenePlacement* placement, uint8_t lightingByte,
                                  uint16_t lightingValue, uint32_t special, uint32_t field, DrawSurfOutput* outputs);
  void (*addBModelSurfacesCamera)(const SceneBrush* brush, DrawSurfOutput* outputs);
  void (*addDynBrushSurfacesCamera)(uint32_t dynBrush, DrawSurfOutput* outputs);
  void (*addDObjSurfaces)(SceneEntity* ent, DrawSurfOutput* output);
  void (*addXModelSurfaces)(const SceneModel* model, DrawSurfOutput* output);
  void (*addDynModelSurfaces)(uint32_t dynModel, DrawSurfOutput* output);
  void (*addBModelSurfaces)(const SceneBrush* brush, DrawSurfOutput* output);
  void (*addDynBrushSurfaces)(uint32_t dynBrush, DrawSurfOutput* output);
  bool (*brushSelected)(const SceneBrush* brush);
  bool (*dynModelLitByLight)(uint32_t dynModel, uint32_t light);
  bool (*dynModelCastsShadow)(uint32_t dynModel);
  bool (*brushLitByLight)(const SceneBrush* brush, uint32_t light);
  void (*sortDrawSurfs)(SceneDrawSurf* list, uint32_t count);
};
void R_SetScenePassServicesForTest(const ScenePassServices* services);

struct SceneRange {
  uint32_t first;
  uint32_t count;
};
void R_MergeSceneVisibility(SceneVisibility* vis, SceneRange entities, SceneRange models, SceneRange brushes);

// "add scene ent" command data.
struct AddSceneEntCmd {
  SceneVisibility* vis;
  uint32_t sort;
  SceneRange entities;
  SceneRange models;
  SceneRange dynModels;
  SceneRange brushes;
  SceneRange dynBrushes;
  uint32_t pad52;
};
static_assert(sizeof(AddSceneEntCmd) == 56);
void R_AddSceneEntsCamera(const AddSceneEntCmd* cmd);
// Sun partition 0 or 1 into the list; spot 0..3 with its light into the list.
void R_AddSceneEntsSun(SceneVisibility* vis, int32_t partition, int32_t list);
void R_AddSceneEntsSpot(SceneVisibility* vis, int32_t spot, uint32_t light, int32_t list);

// Admits a model spawned by an effect; false when it is not added.
bool R_AddEffectSceneModel(SceneVisibility* vis, const ClientViewPlanes* view, const XModel* model,
                           const ScenePlacement* placement, uint16_t flags, int32_t callerValue);
// The scene and view the effects' models are admitted to while a frame is built (null: none,
// and effect models add nothing).
void R_SetEffectModelScene(SceneVisibility* vis, const ClientViewPlanes* view);
void R_CullLightsForView(SceneCullLight* lights, uint32_t count, const ClientViewPlanes* view);
uint32_t R_PickReflectionProbe(const ReflectionProbeSet* probes, const float* point);
// The world's environment (reflection probe) at a point: 0 without a scene world or probes.
uint8_t R_GetEnvironmentAtPoint(const float* position);
bool R_SlotHasSceneEntity(uint32_t slot);
// Sorts a scene draw-surface list by key (equal keys keep their order).
void R_SortDrawSurfs(SceneDrawSurf* list, uint32_t count);
