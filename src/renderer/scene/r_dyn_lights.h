#pragma once
// Dynamic lights: effects and scripts add omni lights (32 a frame) and one spot light; a frame
// keeps the best of them up to the frame-light limit, lights effect particles with them and
// gathers, per kept light, the world surfaces, static models, scene entities, scene models,
// dynamic models and brush models it reaches. The limit is 0 without a device, so on the server
// nothing is ever kept.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_passes.h"

struct XModel;
struct SceneEntity;

constexpr uint8_t R_LIGHT_DIRECTIONAL = 1;
constexpr uint8_t R_LIGHT_SPOT = 2;
constexpr uint8_t R_LIGHT_OMNI = 3;

constexpr int32_t R_MAX_OMNI_LIGHTS = 32;
constexpr int32_t R_LIT_LIST_SLOTS = 4;
constexpr uint32_t R_LIT_LIST_SURFS = 1024;
constexpr int32_t R_FX_LIGHT_SELECTION = 34;
constexpr int32_t R_WARN_ADDED_DLIGHTS = 13;
constexpr int32_t R_WARN_DLIGHT_SMODELS = 14;

// Region values a light's lists are emitted with.
constexpr int32_t R_REGION_LIGHT_WORLD = 3072;
constexpr int32_t R_REGION_LIGHT_SHADOW_WORLD = 1536;
constexpr int32_t R_REGION_LIGHT_MODELS = 90;

// A light of the frame.
struct SceneLight {
  uint8_t kind;  // R_LIGHT_*
  uint8_t shadow;
  uint8_t pad2[2];
  float color[3];
  float direction[3];  // a spot light shines along its negative
  float adderValues[3];
  float origin[3];
  float radius;
  float cosOuter;
  float cosInner;
  int32_t exponent;
  int32_t value68;  // -1 for added lights
  uint8_t adderBytes[32];
  const void* def;  // its fourth 8-byte word is the shadow definition
};
static_assert(sizeof(SceneLight) == 112 && offsetof(SceneLight, direction) == 16 &&
              offsetof(SceneLight, origin) == 40 && offsetof(SceneLight, radius) == 52 &&
              offsetof(SceneLight, exponent) == 64 && offsetof(SceneLight, value68) == 68 &&
              offsetof(SceneLight, def) == 104);

// A draw list of a view, as the light lists fill it.
struct LightDrawRecord {
  int32_t kindCode;  // 90 lit, 89 spot, 91 / 92 shadowed spot
  int32_t region;
  const void* scene;
  float position[3];
  uint32_t lightSetId;
  uint64_t flags;
  const uint32_t* worldSurfs;  // emitted world surfaces, ascending
  uint32_t worldSurfCount;
  uint32_t firstMerged;  // the list's start in the frame's merged array
  uint32_t mergedCount;
  uint8_t rest[172];
};
static_assert(sizeof(LightDrawRecord) == 232);

struct LitList {
  uint32_t count;
  SceneDrawSurf surfs[R_LIT_LIST_SURFS];
};

// A sphere record: centre, radius and squared radius.
struct LightSphere {
  float centre[3];
  float radius;
  float radiusSq;
};

// The world and frame as the light collection reads them; tests build their own.
struct DynLightScene {
  float viewOrigin[3];
  uint32_t worldLightCount;
  uint32_t commonLightCount;     // the common world's lights and light sets
  uint32_t commonLightSetCount;
  // World surfaces: count, bounds, the dynamic-light bits (R_VisTest numbering).
  uint32_t surfaceCount;
  const SurfaceBounds* surfaceBounds;
  const uint32_t* dynLightSurfaceBits;
  uint32_t smodelCount;
  const StaticModelBounds* smodelBounds;
  const uint32_t* dynLightSmodelBits;
  // The frame's light records and light bit set (bit n mod 32 from the low end of word n / 32).
  SceneLight* frameLights;
  uint32_t frameLightCount;
  uint32_t frameLightCapacity;
  const uint32_t* frameLightBits;
  bool spotShadowFlag;        // the scene draws spot shadows
  bool hasShadowRecord;       // the scene provides a shadow draw-list record for the spot light
  LightDrawRecord* shadowRecord;
  int32_t localClient;
  // Visible things: one byte per thing, 1 = visible.
  const SceneEntity* entities;
  const uint8_t* entityVis;
  uint32_t entityCount;
  const SceneModel* models;
  const uint8_t* modelVis;
  uint32_t modelCount;
  const SceneBrush* brushes;
  const uint8_t* brushVis;
  uint32_t brushCount;
  // Row-0 dynamic entities (models): 6-byte entries, index at byte 4; their pose spheres and
  // models by that index. Row-1 (brushes): 4-byte entries, index at byte 2; brush-model index.
  const uint8_t* dynModelEntries;
  uint32_t dynModelEntryCount;
  const uint8_t* dynModelVis;
  const float (*dynModelSpheres)[4];
  const XModel* const* dynModelModels;
  const uint8_t* dynBrushEntries;
  uint32_t dynBrushEntryCount;
  const uint8_t* dynBrushVis;
  const uint16_t* dynBrushModelIndex;
};

// What the collection hands on to the rest of the scene code; tests install their own.
struct DynLightServices {
  void (*gatherCellCandidates)(const LightSphere* sphere, uint32_t* surfaceBits, uint32_t* smodelBits);
  void (*emitWorldSurfaceList)(const uint32_t* surfs, uint32_t count, LightDrawRecord* record);
  void (*emitStaticModels)(const DynLightScene* scene, uint32_t frameLightIndex, const uint16_t* list, uint32_t count);
  SceneDrawSurf* (*addEntitySurfaces)(const SceneEntity* ent, int32_t region, SceneDrawSurf* cursor, SceneDrawSurf* end);
  SceneDrawSurf* (*addModelSurfaces)(const XModel* model, const void* owner, int32_t region, SceneDrawSurf* cursor,
                                     SceneDrawSurf* end);
  SceneDrawSurf* (*addBrushSurfaces)(const uint8_t* brushModel, int32_t region, SceneDrawSurf* cursor,
                                     SceneDrawSurf* end);
  const void* (*viewModelDObj)(int32_t localClient);
  void (*appendDrawSurfs)(const SceneDrawSurf* surfs, uint32_t count, LightDrawRecord* record);
};
void R_SetDynLightServicesForTest(const DynLightServices* services);

// The frame's light state.
struct DynLightState {
  int32_t spotCount;  // 0 or 1
  int32_t frameLightLimit;
  SceneLight spot;
  int32_t spotSkip;
  float spotNearOffset;
  float spotCutoff;
  std::atomic<int32_t> omniCount;
  SceneLight omni[R_MAX_OMNI_LIGHTS];
  uint8_t omniSkip[R_MAX_OMNI_LIGHTS];
  LitList lit[R_LIT_LIST_SLOTS];
  LitList shadow;
  int32_t fxCount;
  const SceneLight* fxLights[R_FX_LIGHT_SELECTION];
  // The kept lights of the frame, their draw-list records and gathered surfaces.
  int32_t chosenCount;
  const SceneLight* chosen[R_LIT_LIST_SLOTS];
  LightDrawRecord records[R_LIT_LIST_SLOTS];
  uint32_t worldSurfs[R_LIT_LIST_SLOTS][R_LIT_LIST_SURFS];
  uint32_t shadowWorldSurfs[R_LIT_LIST_SURFS];
  uint16_t smodels[R_LIT_LIST_SLOTS][R_LIT_LIST_SURFS];
  uint32_t smodelCount[R_LIT_LIST_SLOTS];
};
DynLightState* R_GetDynLightState();
// Clears the frame's lights and reads the frame-light limit for it.
void R_ResetDynLightFrame();
// The limit: r_dlightLimit (0..4) while a device exists, 0 without one.
int32_t R_FrameLightLimit();

// True when A goes before B (a spot light first; then nearer relative to its radius).
bool R_DynLightPrecedes(const SceneLight* a, const SceneLight* b, const float* viewOrigin);
// Orders lights so that the first `keep` are the best ones; their own order is not sorted.
void R_PartialSelectLights(const SceneLight** lights, int32_t count, int32_t keep, const float* viewOrigin);

void R_SelectFxDynLights(const float* viewOrigin);
void R_AddDynLightsToFxColor(const float* position, float* color);
void R_SceneLightAtPoint(const SceneLight* light, const float* position, float* out);
int32_t R_SelectFrameDynLights(DynLightScene* scene);
void R_DynLightsAddWorld(DynLightScene* scene);
void R_DynLightsAddEntities(DynLightScene* scene);
void R_SubmitDynLightLists(DynLightScene* scene, const float* position);

// The spot light's volume: near offset along the shining direction and cut-off length.
void R_SpotLightBoundingSphere(const SceneLight* light, float nearOffset, float cutoff, LightSphere* out);
void R_SpotLightCullPlanes(const SceneLight* light, float nearOffset, float cutoff, CullPlane planes[6]);
// A box {centre, half-size} passes when no plane has it wholly on its positive side.
bool R_BoxInsidePlanes(const CullPlane* planes, int32_t count, const float* centre, const float* halfSize);

// Part of the world-side gathering the lights and marks share: candidates in bit order within the
// sphere that the filter accepts, until the maximum.
uint32_t R_GatherWorldSurfacesInSphere(const LightSphere* sphere, const uint32_t* candidates, uint32_t surfaceCount,
                                       const SurfaceBounds* bounds, bool (*filter)(uint32_t, const void*),
                                       const void* user, uint32_t* out, uint32_t maximum);
uint32_t R_GatherStaticModelsInSphere(const LightSphere* sphere, const uint32_t* candidates, uint32_t smodelCount,
                                      const StaticModelBounds* bounds, bool (*filter)(uint32_t, const void*),
                                      const void* user, uint16_t* out, uint32_t maximum);

// The scene code's emission of a model's surfaces for a light (src/renderer/scene/pending.cpp).
SceneDrawSurf* R_AddLightModelSurfaces(const XModel* model, const void* owner, int32_t region, SceneDrawSurf* cursor,
                                       SceneDrawSurf* end);
