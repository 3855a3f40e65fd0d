// Visual-state sampling over an element's life and the lighting of effects.
#include "fx/fx_visual.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/threads.h"
#include "database/assets/effects.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_material_fields.h"

namespace {

// Turns an element's age and random seed into its colour, rotation, size and scale, then lights
// the colour. The sampler must be set up first: it fixes the pair of neighbouring samples and the
// fraction between them that the sampling functions share. Random picks are drawn again from the
// seed on each call, so nothing about them is stored. Lighting comes from the effect or from the
// light grid at a position, optionally smoothed through the caller's context. Lit points go into
// one of two lists in the system, which a swap exchanges.
constexpr int32_t kVisSampleFloats = 20;
// Each sample holds two sets of ten floats. For colour the second set is the other end of a random
// blend; for rotation, size and scale it is an amount that a random factor scales and adds to the
// first.
constexpr int32_t kSetB = 10;
constexpr uint32_t kSeparateHeight = 0x10000000u;
constexpr uint32_t kLightingDynamic = 0x80000u;
constexpr uint8_t kLightingSampledAtPosition = 3;
constexpr uint8_t kLightingNone = 4;

float Read(const float* sample, int32_t i) {
  float v;
  std::memcpy(&v, sample + i, sizeof(v));
  return v;
}

const float* Next(const FxVisualSampler* s) { return s->sample + kVisSampleFloats; }

// Whether the kind's visual is a material.
bool VisualIsMaterial(uint8_t kind) { return kind <= 4 || (kind >= 6 && kind <= 8); }

// Adds to out, so the grid colour must already be there.
void AddQuarterDynamicLights(const float* position, float* out) {
  float sum[3];
  R_SumDynamicLights(position, sum);
  for (int32_t i = 0; i < 3; ++i) out[i] += sum[i] * 0.25f;
}

// The low 16 bits of the value's whole part; a full 1 * 65536 wraps to 0 like the packed field.
uint16_t Truncate16(float v) {
  // The negated range test also catches NaN, which makes the cast below well defined.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xffffu);
}

}  // namespace

// With 4 intervals and t 0.6, s is 2.4, giving sample 2 and fraction 0.4. The distance fade and
// visibility start at 1, so a caller that wants fading sets them before sampling the colour.
float FX_SetupVisualSampler(const FxElemDef* def, const FxEffect* effect, int32_t seed, float t, FxVisualSampler* out) {
  const int32_t n = def->visStateIntervalCount;
  const float s = static_cast<float>(n) * t;
  int32_t k = static_cast<int32_t>(std::floor(s));
  // At t 1 with 4 intervals, s is 4 and k drops to 3 with fraction 1, so the last sample is
  // reached as the next one. The array therefore needs one sample more than the interval count.
  if (k > n - 1) k = n - 1;
  if (k < 0) k = 0;
  const float f = s - static_cast<float>(k);
  out->f = f;
  out->oneMinusF = 1.0f - f;
  out->def = def;
  out->effect = effect;
  out->sample = reinterpret_cast<const float*>(def->visSamples) + k * kVisSampleFloats;
  out->seed = seed;
  out->distanceFadeAlpha = 1.0f;
  out->visibility = 1.0f;
  return out->oneMinusF;
}

int32_t FX_SampleVisualColor(const FxVisualSampler* sampler, float rotationTimeScale, FxVisualState* out) {
  const FxElemDef* def = sampler->def;
  const uint32_t seed = static_cast<uint32_t>(sampler->seed);
  const float* q = sampler->sample;
  const float* q1 = Next(sampler);
  const float f = sampler->f;
  const float c = FX_RandomEntry(seed, FX_RAND_VISUAL_STATE);
  float v[5];
  for (int32_t i = 0; i < 5; ++i)
    v[i] = f * (c * Read(q1, kSetB + i) + (1.0f - c) * Read(q1, i)) +
           (1.0f - f) * (c * Read(q, kSetB + i) + (1.0f - c) * Read(q, i));
  std::memcpy(out->color, v, sizeof(out->color));
  out->lightingFactor[0] = v[4];
  out->lightingFactor[1] = v[4];
  const float r = FX_RandomEntry(seed, FX_RAND_ROTATION_RATE);
  // The rotation rate runs linearly between the two samples, so its integral is used: f - f * f /
  // 2 of the first rate plus f * f / 2 of the second, on top of the total stored at the first
  // sample. At f 0.5 these weights are 0.375 and 0.125.
  out->rotation = FX_RandomFloatRange(def->initialRotation, seed, FX_RAND_INITIAL_ROTATION) +
                  rotationTimeScale * ((r * Read(q, 15) + Read(q, 5)) * (f - f * f * 0.5f) +
                                       (r * Read(q, 16) + Read(q, 6)) + (r * Read(q1, 15) + Read(q1, 5)) * f * f * 0.5f);
  int32_t visual = 0;
  // A count of 0 also ends up as index 0, so the returned index alone does not prove that a visual
  // exists.
  if (def->visualCount != 1)
    visual = static_cast<int32_t>((def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16);
  const float m = sampler->distanceFadeAlpha * sampler->visibility;
  out->color[3] *= m;
  if (VisualIsMaterial(def->elemType) && def->visualCount > 0) {
    const Material* material = def->visualCount > 1 ? reinterpret_cast<const Material* const*>(def->visuals)[visual]
                                                    : reinterpret_cast<const Material*>(def->visuals);
    // Premultiplied colour already carries its alpha, so fading alpha alone would leave the
    // element too bright; the colour is faded by the same factor.
    if (material && R_MaterialIsPremultiplied(material))
      for (int32_t i = 0; i < 3; ++i) out->color[i] *= m;
  }
  return visual;
}

void FX_SampleVisualSize(const FxVisualSampler* sampler, FxVisualState* out) {
  const uint32_t seed = static_cast<uint32_t>(sampler->seed);
  const float* q = sampler->sample;
  const float* q1 = Next(sampler);
  const float f = sampler->f;
  const float rw = FX_RandomEntry(seed, FX_RAND_WIDTH);
  out->width = f * (rw * Read(q1, 17) + Read(q1, 7)) + (1.0f - f) * (rw * Read(q, 17) + Read(q, 7));
  // Without the flag the height copies the width, random part included, so the element stays
  // square.
  if (sampler->def->flags & kSeparateHeight) {
    const float rh = FX_RandomEntry(seed, FX_RAND_HEIGHT);
    out->height = f * (rh * Read(q1, 18) + Read(q1, 8)) + (1.0f - f) * (rh * Read(q, 18) + Read(q, 8));
  } else {
    out->height = out->width;
  }
}

void FX_SampleVisualScale(const FxVisualSampler* sampler, FxVisualState* out) {
  const uint32_t seed = static_cast<uint32_t>(sampler->seed);
  const float* q = sampler->sample;
  const float* q1 = Next(sampler);
  const float f = sampler->f;
  const float r = FX_RandomEntry(seed, FX_RAND_SCALE);
  out->scale = (1.0f - f) * (r * Read(q, 19) + Read(q, 9)) + f * (r * Read(q1, 19) + Read(q1, 9));
}

// Blends a lit and an unlit share of the colour. With light 0.8, colour 0.6, fraction 0.5 and the
// other factors 1, the result is 0.24 + 0.3 = 0.54. Each component is read before it is written,
// so out may be the colour array itself; alpha is not touched.
void FX_BlendLitColor(float fraction, float factor, float scale, float intensity, float intensityScale,
                      const float* light, const float* color, float* out) {
  const float g = intensityScale * intensity;
  const float h = (1.0f - fraction) * factor * scale;
  for (int32_t i = 0; i < 3; ++i) out[i] = fraction * light[i] * (color[i] * g) + color[i] * h;
}

void FX_ApplyVisualLighting(FxVisualState* state, const FxElemDef* def, const FxEffect* effect, const float* position,
                            float lightingScale, float intensityScale, FxLightingContext* context, int32_t msecNow) {
  if (def->lightingMode == kLightingNone) return;
  float light[3] = {effect->lighting[0], effect->lighting[1], effect->lighting[2]};
  // At fraction 0 the light term vanishes, so the lookup is skipped. Other modes use the lighting
  // held by the effect.
  if (def->lightingMode == kLightingSampledAtPosition && def->lightingFraction > 0.0f) {
    const bool dynamic = def->flags & kLightingDynamic;
    // The context is optional; without one, or with a step of 0, the light is taken unsmoothed.
    if (context && context->smoothingStep > 0.0f)
      FX_SampleLightingSmoothed(position, light, context, dynamic, msecNow);
    else
      FX_SampleLighting(nullptr, position, dynamic, light);
  }
  FX_BlendLitColor(def->lightingFraction, state->lightingFactor[0], lightingScale, def->lightingIntensity,
                   intensityScale, light, state->color, state->color);
}

void FX_SampleLighting(FxSystem*, const float* position, bool dynamicLights, float* out) {
  R_LightGridSampleColor(position, out);
  if (dynamicLights) AddQuarterDynamicLights(position, out);
}

void FX_SampleLightingSmoothed(const float* position, float* out, FxLightingContext* context, bool dynamicLights,
                               int32_t msecNow) {
  float grid[3];
  R_LightGridSampleColor(position, grid);
  float* previous = context->previous;
  // The first sample is taken whole, so a new element does not fade in from the marker value. Only
  // the first component is tested.
  if (previous[0] == FX_NO_PREVIOUS_LIGHT) {
    std::memcpy(previous, grid, sizeof(grid));
  } else {
    const float d = context->smoothingStep;
    for (int32_t i = 0; i < 3; ++i) {
      float step = grid[i] - previous[i];
      // Limits the change per call, not per unit of time: from 0.5 towards 0.9 with step 0.1 gives
      // 0.6.
      previous[i] += step < -d ? -d : (step > d ? d : step);
    }
  }
  context->lastSampleTime = msecNow;
  std::memcpy(out, previous, sizeof(grid));
  // Added to the output only, after the history is saved, so dynamic lights act at once and never
  // enter the smoothing.
  if (dynamicLights) AddQuarterDynamicLights(position, out);
}

void FX_AddLitPoint(FxSystem* system, const float* position, float first, float second) {
  FxLitPointList* list = &system->litPoints[system->litPointFill & 1];
  // The atomic add gives each concurrent caller a slot of its own.
  const int32_t slot = std::atomic_ref<int32_t>(list->count).fetch_add(1) + 1;
  if (slot >= FX_LIT_POINT_LIMIT) return;
  FxLitPoint* point = &list->points[slot];
  std::memcpy(point->position, position, sizeof(point->position));
  // Stored in sixteenths: 2.5 becomes 40.
  point->first = Truncate16(first * 16.0f);
  point->second = Truncate16((1.0f - second) * 65536.0f);
}

void FX_SwapLitPointLists(FxSystem* system) {
  Sys_EnterCritSect(CRITSECT_FX_EFFECTS);
  // The list just filled keeps its points for reading, while the other is emptied and becomes the
  // one to fill.
  system->litPointFill ^= 1;
  system->litPoints[system->litPointFill].count = 0;
  Sys_LeaveCritSect(CRITSECT_FX_EFFECTS);
}
