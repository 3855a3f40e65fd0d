#pragma once
// What effects add to a frame's scene (omni lights, the spot light, particle clouds), the frame's
// light records, and the frame's merged draw-surface array that every list appends to.
#include <atomic>
#include <cstdint>

#include "renderer/scene/r_dyn_lights.h"

struct Material;
struct GfxParticleCloud;

constexpr uint32_t R_MAX_MERGED_DRAWSURFS = 1;  // this build's capacity
constexpr int32_t R_WARN_MAX_DRAWSURFS = 21;
constexpr int32_t R_WARN_PARTICLE_CLOUDS = 12;
constexpr int32_t R_MAX_PARTICLE_CLOUDS = 32;

// The parameters of an effect spot light, adjusted in place by the adder.
struct SpotLightParams {
  float fraction;  // inner half-angle as a fraction of the outer
  float nearDist;
  float farDist;
  float brightness;
  float cutoff;
  int32_t extra;
};

struct SceneAdditions {
  std::atomic<uint32_t> mergedCount;
  SceneDrawSurf merged[R_MAX_MERGED_DRAWSURFS];
  std::atomic<int32_t> cloudCount;
  uint32_t cloudSortWords[R_MAX_PARTICLE_CLOUDS];
};
SceneAdditions* R_GetSceneAdditions();
// The frame starts over: merged surfaces, clouds and the effect lights.
void R_ResetSceneAdditions();

// The light definition of lights that come without one.
const void* R_DefaultLightDef();

uint32_t R_AddFrameLightRecord(DynLightScene* scene, const SceneLight* light);
void R_ClearSurfaceRecord(LightDrawRecord* record, const char* label);
// Appends to the merged array and gives the list its start and count there; past the capacity,
// warning 21 and nothing is appended.
void R_AppendDrawSurfs(const SceneDrawSurf* surfs, uint32_t count, uint32_t* first, uint32_t* listCount);

void R_AddEffectOmniLight(const float* origin, float radius, float r, float g, float b);
// direction: the way the light shines; colour: a tint the brightness scales.
void R_AddEffectSpotLight(const float* origin, const float* direction, float range, float r, float g, float b,
                          const void* lightDef, SpotLightParams* params);
// One or three consecutive cloud records (null with warning 12 when they would not fit).
GfxParticleCloud* R_AllocParticleCloud(const Material* material, int32_t kind);
GfxParticleCloud* R_AllocParticleClouds3(const Material* material, int32_t kind);
GfxParticleCloud* R_GetParticleCloud(int32_t slot);
