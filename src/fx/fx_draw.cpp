// The shared steps of drawing an element and the dispatch to its kind.
#include "fx/fx_draw.h"

#include <cmath>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_dvars.h"
#include "fx/fx_random.h"
#include "fx/fx_renderer.h"

namespace {

// Prepares one element for drawing and calls the routine of its kind through a table. FX_DrawElem
// puts the element, its definition and its seed into the context; the remaining functions are the
// steps for life time, position, visuals, culling and colour. They pass results to one another
// through the context, so a step relies on the earlier ones having written their fields. The seed
// does not depend on the draw time, which keeps an element's random choices the same from frame to
// frame.
constexpr uint8_t kKindTrail = 3;
constexpr uint8_t kKindSound = 12;
constexpr uint8_t kKindVectorField = 15;
constexpr int32_t kSeedCount = FX_RANDOM_SEED_COUNT;
// A sample is 20 floats long and its second set of values starts at 10, so the two alphas of one
// sample are at 3 and 13, and those of the next at 23 and 33.
constexpr int32_t kVisSampleFloats = 20;
constexpr int32_t kSetB = 10;
constexpr int32_t kAlpha = 3;

float SampleAt(const float* sample, int32_t i) {
  float v;
  std::memcpy(&v, sample + i, sizeof(v));
  return v;
}

// The setting is on a 0 to 255 scale: 51 gives 0.2. While it is not registered the threshold is 0.
float AlphaThreshold() {
  return fx_alphaThreshold ? static_cast<float>(fx_alphaThreshold->current.integer) / 255.0f : 0.0f;
}

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Indexed by elemType, so the order must follow the kind numbers.
const FxElemDrawFn FX_ELEM_DRAW_TABLE[FX_ELEM_DRAW_KIND_COUNT] = {
    FX_DrawBillboardSprite, FX_DrawOrientedSprite, FX_DrawTail,        nullptr,
    FX_DrawFlare,           FX_DrawParticleSimElem, FX_DrawParticleCloud, FX_DrawSparkCloud,
    FX_DrawSparkFountain,   FX_DrawModelElem,      FX_DrawOmniLightElem, FX_DrawSpotLightElem,
};

// A single visual is held in the visuals field itself, while several are reached through an array.
// The random value is scaled to an index: 4 visuals and a value of 40000 give 160000 >> 16, which
// is 2.
const Material* FX_ElemMaterial(const FxElemDef* def, uint32_t seed) {
  if (def->visualCount == 0) return nullptr;
  if (def->visualCount == 1) return reinterpret_cast<const Material*>(def->visuals);
  const uint32_t visual = (def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16;
  return reinterpret_cast<const Material* const*>(def->visuals)[visual];
}

void FX_DrawElem(const FxElemDef* def, FxElem* elem, uint32_t elemHandle, FxElemDrawContext* context) {
  const uint8_t kind = def->elemType;
  if (kind == kKindSound || kind == kKindVectorField || def->visualCount == 0) return;
  if (context->msecDraw < elem->msecBegin) return;
  context->elem = elem;
  context->def = def;
  context->elemHandle = elemHandle;
  const uint32_t effectSeed = context->effect ? context->effect->randomSeed : 0;
  const int64_t seed = static_cast<int64_t>(elem->sequence) * 10111 + effectSeed + def->randomSeedOffset +
                       static_cast<int64_t>(elem->msecBegin);
  // The second addition lifts a negative remainder back into range: if the count were 100, a
  // remainder of -3 would end as 97.
  context->seed = static_cast<uint32_t>(((seed % kSeedCount) + kSeedCount) % kSeedCount);
  const bool viewFlag = context->camera && context->camera->viewFlag;
  if ((def->flags & FX_ELEM_DRAW_VIEW_FLAG_SET) && !viewFlag) return;
  if ((def->flags & FX_ELEM_DRAW_VIEW_FLAG_CLEAR) && viewFlag) return;
  // Kinds 13 and 14 act when spawned and the trail is drawn per trail: none has a slot to call.
  if (kind >= FX_ELEM_DRAW_KIND_COUNT || kind == kKindTrail || !FX_ELEM_DRAW_TABLE[kind]) return;
  FX_ELEM_DRAW_TABLE[kind](context);
}

// Past the end of life the age is held just short of the lifespan. With a lifespan of 1000 and
// 1200 milliseconds gone, age is 990 and normTime 1, while the unclamped time is 1.2.
void FX_SetElemLifeTime(FxElemDrawContext* context, int32_t msecBegin, float* unclampedNormTime) {
  const float lifespan = static_cast<float>(FX_RandomIntRange(context->def->lifeSpanMsec, context->seed, FX_RAND_LIFE_SPAN));
  const float d = static_cast<float>(context->msecDraw - msecBegin);
  context->lifespan = lifespan;
  if (d - lifespan >= 0.0f) {
    context->age = 0.99f * lifespan;
    context->normTime = 1.0f;
  } else {
    context->age = d;
    context->normTime = d / lifespan;
  }
  if (unclampedNormTime) *unclampedNormTime = d / lifespan;
}

void FX_SetElemPosition(FxElemDrawContext* context, const float* local) {
  FX_GetElemOrientation(context->def, context->effect, &context->effect->frame, context->seed, &context->frame,
                        context->camera);
  const FxOrientation& o = context->frame;
  for (int32_t i = 0; i < 3; ++i)
    context->position[i] = o.origin[i] + o.axis[0][i] * local[0] + o.axis[1][i] * local[1] + o.axis[2][i] * local[2];
}

// The two ramps are a fade out with distance and a fade in, and the lower one wins. A fade out
// that starts at 100 with a range of 50 gives 0.5 at distance 125. The position must be set first.
void FX_DistanceFade(FxElemDrawContext* context) {
  const float* fade = context->def->fadeRanges;
  if (fade[1] == 0.0f && fade[3] == 0.0f) return;
  float d[3];
  for (int32_t i = 0; i < 3; ++i) d[i] = context->position[i] - context->camera->origin[i];
  const float distance = std::sqrt(Dot3(d, d));
  auto ramp = [distance](float start, float range, float before, float after) {
    if (distance < start) return before;
    if (distance - start >= range) return after;
    if (range == 0.0f) return 1.0f;
    const float t = (distance - start) / range;
    return before == 1.0f ? 1.0f - t : t;
  };
  const float out = ramp(fade[0], fade[1], 1.0f, 0.0f);
  const float in = ramp(fade[2], fade[3], 0.0f, 1.0f);
  context->sampler.distanceFadeAlpha = out < in ? out : in;
}

// Moves the visibility towards its target by the frame's share of the fade time: 16 milliseconds
// of a 160 millisecond fade is a step of 0.1. It must run once per effect and frame, as a second
// call would advance the fade again.
void FX_UpdateEffectVisibility(FxElemDrawContext* context) {
  FxEffect* effect = context->effect;
  const FxEffectDef* def = effect->def;
  float target = 1.0f;
  if (effect->lightingHandle != -1) target = FX_Renderer()->probeVisibility(effect->lightingHandle, effect->frame.origin);
  const int32_t elapsed = context->system && context->system->msecFrame > 0 ? context->system->msecFrame : 0;
  float& v = effect->visibility;
  if (v == target) return;
  const int32_t fadeTime = target > v ? def->visibilityFadeInMsec : def->visibilityFadeOutMsec;
  if (fadeTime <= 0) {
    v = target;
    return;
  }
  const float step = static_cast<float>(elapsed) / static_cast<float>(fadeTime);
  if (target > v)
    v = v + step > target ? target : v + step;
  else
    v = v - step < target ? target : v - step;
}

// Scales the sampled size in place, so it must run once after each size sampling. A bias and scale
// of 0.5 each with visibility 0.5 multiply the size by 0.75.
void FX_ApplyVisibility(FxElemDrawContext* context) {
  const float v = context->effect->visibility;
  context->sampler.visibility = v;
  const FxEffectDef* def = context->effect->def;
  const float s = def->visibilitySizeBias + def->visibilitySizeScale * v;
  context->visState.width *= s;
  context->visState.height *= s;
}

void FX_SampleElemVisuals(FxElemDrawContext* context) {
  const FxElemDef* def = context->def;
  FX_SetupVisualSampler(def, context->effect, static_cast<int32_t>(context->seed), context->normTime, &context->sampler);
  FX_SampleVisualSize(&context->sampler, &context->visState);
  if (def->flags & FX_ELEM_DRAW_LIT_POINT) {
    // The lit point needs the alpha before the full colour is sampled, so it is mixed here. With r
    // at 0.25, alphas of 0.8 and 0.4 from the two sets give 0.7.
    const float r = FX_RandomEntry(context->seed, FX_RAND_VISUAL_STATE);
    const float* q = context->sampler.sample;
    const float* q1 = q + kVisSampleFloats;
    const float a0 = r * SampleAt(q, kSetB + kAlpha) + (1.0f - r) * SampleAt(q, kAlpha);
    const float a1 = r * SampleAt(q1, kSetB + kAlpha) + (1.0f - r) * SampleAt(q1, kAlpha);
    context->visState.color[3] = context->sampler.f * a1 + context->sampler.oneMinusF * a0;
  }
  FX_DistanceFade(context);
  if (def->flags & FX_ELEM_DRAW_VISIBILITY) FX_ApplyVisibility(context);
  if (def->flags & FX_ELEM_DRAW_LIT_POINT)
    FX_AddLitPoint(context->system, context->position, context->visState.width,
                   context->sampler.distanceFadeAlpha * context->visState.color[3]);
}

// The fade tests come first because they need no colour sampling. A result of false means the
// colour is now in visState; after true it may not be.
bool FX_ElemAlphaCulled(FxElemDrawContext* context) {
  const float threshold = AlphaThreshold();
  if (context->sampler.distanceFadeAlpha <= threshold) return true;
  if ((context->def->flags & FX_ELEM_DRAW_VISIBILITY) && threshold >= context->sampler.visibility) return true;
  FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
  return threshold >= context->visState.color[3];
}

// An element is culled once its whole sphere is behind one plane: with radius 10, a signed
// distance of -12 culls and -8 does not. An unregistered or disabled setting culls nothing.
bool FX_CullElemSphere(const FxElemDrawContext* context, float radius) {
  if (!fx_cull_elem_draw || !fx_cull_elem_draw->current.enabled) return false;
  const FxCamera* camera = context->camera;
  int32_t planes = (context->def->flags & FX_ELEM_DRAW_CULL_NEAR_PLANES) ? 5 : camera->planeCount;
  if (planes > 6) planes = 6;
  for (int32_t i = 0; i < planes; ++i)
    if (Dot3(camera->frustum[i].normal, context->position) - camera->frustum[i].dist <= -radius) return true;
  return false;
}

// Tests a cylinder around direction, with height as its half length and width as its radius. The
// caller must have set a unit direction.
bool FX_CullTail(const FxElemDrawContext* context) {
  if (!fx_cull_elem_draw || !fx_cull_elem_draw->current.enabled) return false;
  const FxCamera* camera = context->camera;
  const float width = context->visState.width, height = context->visState.height;
  float centre[3];
  for (int32_t i = 0; i < 3; ++i) centre[i] = context->position[i] - height * context->direction[i];
  const int32_t planes = camera->planeCount > 6 ? 6 : camera->planeCount;
  for (int32_t i = 0; i < planes; ++i) {
    const FxPlane& p = camera->frustum[i];
    const float t = Dot3(p.normal, context->direction);
    const float o = std::fabs(t) * height + Dot3(p.normal, centre) - p.dist;
    // Squared form of o < -width * sqrt(1 - t * t), with the sign of o kept by the fabs. For t 0
    // and width 2, an o of -3 gives -4 > -9 and culls, while -1 gives -4 > -1 and does not.
    if (width * width * (t * t - 1.0f) > std::fabs(o) * o) return true;
  }
  return false;
}

void FX_SetCameraBasis(FxElemDrawContext* context) {
  const FxCamera* camera = context->camera;
  for (int32_t i = 0; i < 3; ++i) {
    context->cameraBasis[0][i] = -camera->axis[1][i];
    context->cameraBasis[1][i] = camera->axis[2][i];
    context->cameraBasis[2][i] = -camera->axis[0][i];
  }
  context->cameraBasis[0][3] = context->cameraBasis[1][3] = context->cameraBasis[2][3] = 0.0f;
}

// Works on the colour already in visState, so that has to be sampled first. Unlit definitions use
// factors of 1 in place of the system's.
void FX_LightElemColor(FxElemDrawContext* context) {
  const bool unlit = context->def->flags & FX_ELEM_DRAW_UNLIT;
  const float f0 = unlit ? 1.0f : context->system->lightFactors[0];
  const float f1 = unlit ? 1.0f : context->system->lightFactors[1];
  FX_ApplyVisualLighting(&context->visState, context->def, context->effect, context->position, f0, f1, nullptr,
                         context->msecDraw);
}
