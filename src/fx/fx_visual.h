#pragma once
// An element's look over its life (colour, rotation, size, scale from the definition's visual
// states) and the lighting of effects: light-grid samples, smoothing, dynamic lights and the
// lit points handed to the renderer.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemDef;

constexpr float FX_NO_PREVIOUS_LIGHT = 3.402823e38f;

struct FxVisualSampler {
  float f;  // weight of the next sample
  float oneMinusF;
  const FxElemDef* def;
  const FxEffect* effect;
  const float* sample;  // 20 floats; the next sample follows
  int32_t seed;
  float distanceFadeAlpha;
  float visibility;
};

struct FxVisualState {
  float color[4];
  float lightingFactor[2];
  float rotation;  // radians
  float width;
  float height;
  float scale;
};

// What the drawing keeps per element for smoothed lighting.
struct FxLightingContext {
  float smoothingStep;
  float previous[3];  // red FX_NO_PREVIOUS_LIGHT before the first sample
  int32_t lastSampleTime;
};

float FX_SetupVisualSampler(const FxElemDef* def, const FxEffect* effect, int32_t seed, float t, FxVisualSampler* out);
// Returns the index of the visual the element shows.
int32_t FX_SampleVisualColor(const FxVisualSampler* sampler, float rotationTimeScale, FxVisualState* out);
void FX_SampleVisualSize(const FxVisualSampler* sampler, FxVisualState* out);
void FX_SampleVisualScale(const FxVisualSampler* sampler, FxVisualState* out);
void FX_ApplyVisualLighting(FxVisualState* state, const FxElemDef* def, const FxEffect* effect, const float* position,
                            float lightingScale, float intensityScale, FxLightingContext* context, int32_t msecNow);
void FX_BlendLitColor(float fraction, float factor, float scale, float intensity, float intensityScale,
                      const float* light, const float* color, float* out);
void FX_SampleLightingSmoothed(const float* position, float* out, FxLightingContext* context, bool dynamicLights,
                               int32_t msecNow);
void FX_AddLitPoint(FxSystem* system, const float* position, float first, float second);
void FX_SwapLitPointLists(FxSystem* system);
