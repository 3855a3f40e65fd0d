#pragma once
// Drawing one element: the per-element context, the steps every kind shares (life time,
// position, visuals, culls, fades) and the table of the kinds' draw routines.
#include <cstdint>

#include "fx/fx_motion.h"
#include "fx/fx_system.h"
#include "fx/fx_visual.h"

struct FxElemDef;
struct CodeMeshRegion;

// FxElemDef::flags read by the drawing
constexpr uint32_t FX_ELEM_DRAW_CULL_NEAR_PLANES = 0x400;
constexpr uint32_t FX_ELEM_DRAW_UNLIT = 0x800000;
constexpr uint32_t FX_ELEM_DRAW_LIT_POINT = 0x1000;
constexpr uint32_t FX_ELEM_DRAW_VIEW_FLAG_SET = 0x2000;
constexpr uint32_t FX_ELEM_DRAW_VIEW_FLAG_CLEAR = 0x20000;
constexpr uint32_t FX_ELEM_DRAW_VISIBILITY = 0x10000;

constexpr float FX_NO_LIGHT_BLEND = 3.4028235e38f;
// The trail elements one trail may draw in this build.
constexpr int32_t FX_TRAIL_DRAW_ELEM_LIMIT = 1;

struct FxElemDrawContext {
  FxSystem* system;
  FxEffect* effect;
  FxElem* elem;
  const FxElemDef* def;
  CodeMeshRegion* codeMesh;
  FxOrientation frame;
  const FxCamera* camera;
  uint32_t seed;
  float lifespan;  // milliseconds
  float age;
  float normTime;
  float position[3];
  float direction[3];
  FxVisualState visState;
  FxVisualSampler sampler;
  int32_t msecDraw;
  uint32_t elemHandle;
  int32_t reactiveSource;  // -1 until one is taken
  float cameraBasis[3][4];  // right, up, towards the viewer
  float lightBlend;
  float* lightSamples;  // four RGB samples, one per quad corner
  int32_t* lightSampleTime;
  int32_t trailElemLimit;
};

using FxElemDrawFn = void (*)(FxElemDrawContext* context);
constexpr int32_t FX_ELEM_DRAW_KIND_COUNT = 12;
// The draw routine of kinds 0..11; the trail slot is empty.
extern const FxElemDrawFn FX_ELEM_DRAW_TABLE[FX_ELEM_DRAW_KIND_COUNT];

void FX_DrawElem(const FxElemDef* def, FxElem* elem, uint32_t elemHandle, FxElemDrawContext* context);
void FX_SetElemLifeTime(FxElemDrawContext* context, int32_t msecBegin, float* unclampedNormTime);
void FX_SetElemPosition(FxElemDrawContext* context, const float* localOrigin);
void FX_SampleElemVisuals(FxElemDrawContext* context);
bool FX_ElemAlphaCulled(FxElemDrawContext* context);
bool FX_CullElemSphere(const FxElemDrawContext* context, float radius);
bool FX_CullTail(const FxElemDrawContext* context);
void FX_DistanceFade(FxElemDrawContext* context);
void FX_ApplyVisibility(FxElemDrawContext* context);
void FX_UpdateEffectVisibility(FxElemDrawContext* context);
// The camera basis rows from the system's camera.
void FX_SetCameraBasis(FxElemDrawContext* context);
// The definition's material visual the element shows (slot 21 when there are several).
const Material* FX_ElemMaterial(const FxElemDef* def, uint32_t seed);
// Colour lighting shared by the quad kinds.
void FX_LightElemColor(FxElemDrawContext* context);

// The kinds' routines.
void FX_DrawBillboardSprite(FxElemDrawContext* context);
void FX_DrawOrientedSprite(FxElemDrawContext* context);
void FX_DrawTail(FxElemDrawContext* context);
void FX_DrawFlare(FxElemDrawContext* context);
void FX_DrawParticleSimElem(FxElemDrawContext* context);
void FX_DrawParticleCloud(FxElemDrawContext* context);
void FX_DrawSparkCloud(FxElemDrawContext* context);
void FX_DrawSparkFountain(FxElemDrawContext* context);
void FX_DrawModelElem(FxElemDrawContext* context);
void FX_DrawOmniLightElem(FxElemDrawContext* context);
void FX_DrawSpotLightElem(FxElemDrawContext* context);
