// Particle and spark clouds (renderer cloud records, a spark drawn through its recent states),
// model elements, omni lights and the effects spot light.
#include <atomic>
#include <cmath>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_clouds.h"
#include "fx/fx_draw.h"
#include "fx/fx_draw_kinds.h"
#include "fx/fx_dvars.h"
#include "fx/fx_motion.h"
#include "fx/fx_renderer.h"
#include "physics/phys_object.h"

namespace {

// Turns cloud, model and light elements into renderer records. The draw routines use CommonStart
// to fill the context, sample whatever else they need, leave early when nothing would show and
// pass the result to the renderer services. Particle and spark clouds share FX_FillCloudRecord. A
// spark cloud also draws two past states taken from its history ring, whose samples are built by
// FX_RecordSparkSample from an element update.
constexpr int32_t kCloudKindOne = 13;
constexpr int32_t kCloudKindThree = 14;
constexpr uint32_t kModelPhysics = 0x8000000u;
constexpr uint32_t kSystemNoLights = 0x80u | FX_SYSTEM_HIDDEN;

bool DrawClouds() { return fx_drawClouds && fx_drawClouds->current.enabled; }

// The order is fixed: the life time gives normTime, the position sets up the orientation frame,
// and the sampling reads normTime for the curves and the position for the distance fade.
void CommonStart(FxElemDrawContext* context) {
  FX_SetElemLifeTime(context, context->elem->msecBegin, nullptr);
  FX_SetElemPosition(context, context->elem->origin);
  FX_SampleElemVisuals(context);
}

float Max(float a, float b) { return a > b ? a : b; }

}  // namespace

void FX_GetModelElemPose(const FxElemDrawContext* context, float* quat, float* position, float* scale) {
  Axis3 axis;
  const float age = context->elem ? FX_GetModelElemPoseAge(context->elem, context->lifespan, context->age) : context->age;
  FX_GetModelElemAngles(context->def, context->seed, &context->frame, age, axis);
  Math_AxisToQuat(axis, quat);
  std::memcpy(position, context->position, 3 * sizeof(float));
  *scale = context->visState.scale;
}

bool FX_CloudsVisible(const FxElemDrawContext* context) { return DrawClouds() && context->visState.scale != 0.0f; }

// Size and scale must be sampled beforehand, while the colour is sampled and lit here. In mode 6
// start lies one unit behind the position along the velocity; an element at rest keeps a zero
// direction, so start equals the position.
void FX_FillCloudRecord(FxElemDrawContext* context, GfxParticleCloud* record, int32_t mode) {
  float direction[3] = {0.0f, 0.0f, 0.0f};
  if (mode == 6 && context->elem) {
    FX_GetElemVelocity(context->def, context->seed, context->lifespan, context->age, &context->frame,
                       context->elem->velocityCarry, direction);
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (length > 0.0f)
      for (float& c : direction) c /= length;
  }
  FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
  FX_LightElemColor(context);
  FX_GetModelElemPose(context, record->quat, record->position, &record->scale);
  for (int32_t i = 0; i < 3; ++i) record->start[i] = mode == 6 ? context->position[i] - direction[i] : context->position[i];
  std::memcpy(record->color, context->visState.color, sizeof(record->color));
  record->width = context->visState.width;
  record->size2 = mode == 6 ? context->visState.height : context->visState.width;
  // Bits 29 and 30 of the definition's flags become bits 0 and 1, and bit 2 is set outside mode 6.
  // Definition flags of 0x40000000 give 2 in mode 6 and 6 in mode 7.
  record->flags = (mode == 6 ? 0 : 4) | static_cast<int32_t>((context->def->flags >> 29) & 3u);
  record->age = context->age;
}

// The result is built in a local, so out may be the same record as either input. A t of 0 gives
// the older state.
void FX_LerpCloudRecord(const GfxParticleCloud* older, const GfxParticleCloud* newer, float t, GfxParticleCloud* out) {
  GfxParticleCloud r = *older;
  Math_QuatSlerp(older->quat, newer->quat, t, r.quat);
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  for (int32_t i = 0; i < 3; ++i) r.position[i] = mix(older->position[i], newer->position[i]);
  r.scale = mix(older->scale, newer->scale);
  for (int32_t i = 0; i < 4; ++i) r.color[i] = mix(older->color[i], newer->color[i]);
  r.width = mix(older->width, newer->width);
  r.size2 = mix(older->size2, newer->size2);
  r.age = mix(older->age, newer->age);
  std::memcpy(r.start, r.position, sizeof(r.start));
  r.flags = older->flags;
  *out = r;
}

// Needs at least one sample in the history, and the element's current record already filled in the
// place just before out.
void FX_FillSparkHistory(const FxElemDrawContext* context, const FxSparkHistory* history, GfxParticleCloud* out) {
  const GfxParticleCloud* current = out - 1;  // the record filled for the element now
  const int32_t newest = history->count - 1;
  // Sample numbers count upwards and wrap only when the ring is indexed. With a ring of 4 and a
  // count of 10, samples 6 to 9 would still be held, so a lower first is raised to 6.
  int32_t oldest = history->first;
  if (oldest < history->count - FX_SPARK_HISTORY_SAMPLES) oldest = history->count - FX_SPARK_HISTORY_SAMPLES;
  if (oldest < 0) oldest = 0;
  auto sample = [history](int32_t i) { return &history->samples[i % FX_SPARK_HISTORY_SAMPLES]; };
  // The height acts as a trail length in seconds: at age 1000 a height of 0.2 asks for the states
  // at 900 and 800 milliseconds.
  const float wanted[2] = {context->age - context->visState.height * 500.0f,
                           context->age - context->visState.height * 1000.0f};
  for (int32_t w = 0; w < 2; ++w) {
    // The walk goes back until a sample is no later than the wanted age. Starting from the current
    // record lets an age past the newest sample be mixed with the present state.
    const GfxParticleCloud* newer = current;
    int32_t i = newest;
    while (i > oldest && sample(i)->age > wanted[w]) newer = sample(i--);
    const GfxParticleCloud* older = sample(i);
    // A history that does not reach back far enough gives its oldest sample, and equal ages would
    // divide by zero. Otherwise samples at 750 and 850 with a wanted age of 800 give a t of 0.5.
    if (older->age > wanted[w] || older->age == newer->age)
      out[w] = *older;
    else
      FX_LerpCloudRecord(older, newer, (wanted[w] - older->age) / (newer->age - older->age), &out[w]);
  }
}

// Builds a draw context from the update alone, then samples size and scale first because
// FX_FillCloudRecord takes them as given.
void FX_RecordSparkSample(FxSystem* system, const FxElemUpdate* update, FxEffect* effect, uint32_t elemHandle,
                          GfxParticleCloud* sample) {
  FxElemDrawContext context;
  std::memset(static_cast<void*>(&context), 0, sizeof(context));
  context.system = system;
  context.effect = effect;
  context.elem = &system->elems[elemHandle];
  context.def = update->def;
  context.camera = &system->camera;
  context.frame = update->orientation;
  context.seed = update->seed;
  context.lifespan = update->lifespan;
  context.age = update->ageTo;
  context.msecDraw = update->msecTo;
  context.reactiveSource = -1;
  std::memcpy(context.position, update->worldPos, sizeof(context.position));
  // A lifespan of zero counts as a finished life, which avoids dividing by it.
  const float t = update->lifespan > 0.0f ? context.age / update->lifespan : 1.0f;
  context.normTime = t;
  FX_SetupVisualSampler(context.def, effect, static_cast<int32_t>(context.seed), t, &context.sampler);
  FX_SampleVisualSize(&context.sampler, &context.visState);
  FX_SampleVisualScale(&context.sampler, &context.visState);
  FX_FillCloudRecord(&context, sample, 7);
  sample->age = context.age;
}

void FX_DrawParticleCloud(FxElemDrawContext* context) {
  CommonStart(context);
  if (!DrawClouds()) return;
  FX_SampleVisualScale(&context->sampler, &context->visState);
  const FxVisualState& v = context->visState;
  if (v.scale == 0.0f) return;
  if (FX_CullElemSphere(context, v.scale + Max(v.width, v.height))) return;
  std::atomic_ref<int32_t>(context->system->cloudCount).fetch_add(1);
  GfxParticleCloud* record = FX_Renderer()->reserveClouds(1, FX_ElemMaterial(context->def, context->seed), kCloudKindOne);
  if (record) FX_FillCloudRecord(context, record, 6);
}

void FX_DrawSparkCloud(FxElemDrawContext* context) {
  CommonStart(context);
  if (!DrawClouds()) return;
  FX_SampleVisualScale(&context->sampler, &context->visState);
  if (context->visState.scale == 0.0f) return;
  // For a spark cloud the extra slot holds an index into the histories; a value out of range means
  // the element has none.
  const uint16_t h = context->system->extra[context->elemHandle];
  if (h >= FX_SPARK_HISTORY_LIMIT) return;
  const FxSparkHistory* history = &context->system->sparkHistories[h];
  if (history->count <= 0) return;
  std::atomic_ref<int32_t>(context->system->cloudCount).fetch_add(3);
  // The three records must be adjacent: FX_FillSparkHistory reads the first as out[-1] and writes
  // the half-length and full-length states after it.
  GfxParticleCloud* records =
      FX_Renderer()->reserveClouds(3, FX_ElemMaterial(context->def, context->seed), kCloudKindThree);
  if (!records) return;
  FX_FillCloudRecord(context, &records[0], 7);
  FX_FillSparkHistory(context, history, &records[1]);
}

void FX_DrawModelElem(FxElemDrawContext* context) {
  CommonStart(context);
  FX_SampleVisualScale(&context->sampler, &context->visState);
  if (context->visState.scale == 0.0f) return;
  float quat[4], position[3], scale;
  FX_GetModelElemPose(context, quat, position, &scale);
  // A physics body replaces the computed position and orientation but not the scale. Without a
  // body the computed pose stands.
  if (context->def->flags & kModelPhysics) {
    const PhysBody* body = FX_GetElemPhysics(context->elem);
    if (body) {
      Phys_GetObjectPosition(body, position);
      Axis3 axis;
      Phys_GetObjectAxis(body, axis);
      Math_AxisToQuat(axis, quat);
    }
  }
  const XModel* model = reinterpret_cast<const XModel*>(FX_ElemMaterial(context->def, context->seed));
  if (!model) return;
  // Bit 11 of the definition's flags moves to bit 0, so 0x800 turns 0xD00 into 0xD01.
  const uint32_t flags = 0xD00u | ((context->def->flags >> 11) & 1u);
  FX_Renderer()->addModel(model, quat, position, scale, flags, &context->system->extra[context->elemHandle]);
}

void FX_DrawOmniLightElem(FxElemDrawContext* context) {
  if (context->system->flags & kSystemNoLights) return;
  CommonStart(context);
  if (FX_CullElemSphere(context, context->visState.width)) return;
  FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
  FX_SampleVisualScale(&context->sampler, &context->visState);
  const FxVisualState& v = context->visState;
  if (v.width <= 0.0f) return;
  // The scale serves as brightness: scale 2 with a red of 0.25 sends 0.5.
  FX_Renderer()->addLight(context->position, v.width, v.scale * v.color[0], v.scale * v.color[1], v.scale * v.color[2]);
}

void FX_DrawSpotLightElem(FxElemDrawContext* context) {
  CommonStart(context);
  if (FX_CullElemSphere(context, context->visState.width)) return;
  FX_SampleVisualColor(&context->sampler, context->lifespan, &context->visState);
  FX_SampleVisualScale(&context->sampler, &context->visState);
  const FxVisualState& v = context->visState;
  if (v.width <= 0.0f) return;
  const void* lightDef = FX_ElemMaterial(context->def, context->seed);
  FX_Renderer()->setSpotLight(context->position, context->frame.axis, context->frame.axis[2], v.width,
                              v.scale * v.color[0], v.scale * v.color[1], v.scale * v.color[2], lightDef,
                              context->def->extended);
}

// FX_GenerateVerts calls this before it opens the code mesh, so it runs even in a frame that gets
// no mesh.
void FX_PrepareFrameLights() { FX_Renderer()->prepareLights(); }
