// The kind of element that places a vector field into the world for as long as it lives.
#include <cstring>

#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/effects.h"
#include "fx/fx_motion.h"
#include "fx/fx_random.h"
#include "fx/fx_runtime.h"
#include "fx/fx_vector_field.h"
#include "fx/fx_visual.h"

namespace {

// Ties a vector-field instance to an effect element. Spawning works out the origin, picks a
// visual, finds the asset it names and claims a slot under the element's handle; each update uses
// that same handle to move the instance and set its strength from the visual samples.
constexpr int32_t kNameSize = 256;

const char* FieldVisual(const FxElemDef* def, uint32_t seed) {
  if (def->visualCount == 0) return nullptr;
  // A single visual is stored in the pointer itself; several are stored as an array of pointers.
  if (def->visualCount == 1) return reinterpret_cast<const char*>(def->visuals);
  // Scales a 16-bit random to the count: 3 visuals and 40000 give 120000 >> 16 = 1.
  const uint32_t index = (def->visualCount * FX_Random16(seed, FX_RAND_VISUAL)) >> 16;
  return reinterpret_cast<const char* const*>(def->visuals)[index];
}

}  // namespace

bool FX_SpawnVectorFieldElem(FxSystem*, FxEffect*, const FxElemDef* def, uint32_t elem, const FxFrame* frame,
                             uint32_t seed) {
  float originAndAxis[12] = {};
  FX_GetSpawnOrigin(frame, def, seed, originAndAxis);
  FX_AddSpawnOffset(frame, def, seed, originAndAxis);
  const char* visual = FieldVisual(def, seed);
  if (!visual) return false;
  char name[kNameSize];
  FX_VectorFieldAssetName(visual, name, kNameSize);
  const VectorField* asset = DB_FindAssetHeader(ASSET_TYPE_VECTORFIELD, name, 1).vectorField;
  if (!asset) return false;
  // False as well when the table is full.
  return FX_AddVectorFieldInstance(asset, originAndAxis, static_cast<int32_t>(elem)) >= 0;
}

void FX_UpdateVectorFieldElem(uint32_t elem, const FxEffect* effect, const FxElemDef* def, const FxElemUpdate* update) {
  // Also guards the division by lifespan below.
  if (!def->visSamples || update->lifespan <= 0.0f) return;
  FxVisualSampler sampler;
  const float t = static_cast<float>(update->msecTo - update->msecBegin) / update->lifespan;
  FX_SetupVisualSampler(def, effect, effect->randomSeed, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t), &sampler);
  const float c = FX_RandomEntry(effect->randomSeed, FX_RAND_VISUAL_STATE);
  const float* q = sampler.sample;
  const float* q1 = sampler.sample + 20;
  constexpr int32_t kAlphaA = 3, kAlphaB = 13;
  const float f = sampler.f;
  // Blends the two value sets by the random c within each sample, then the two samples by f.
  const float strength = f * (c * q1[kAlphaB] + (1.0f - c) * q1[kAlphaA]) + (1.0f - f) * (c * q[kAlphaB] + (1.0f - c) * q[kAlphaA]);
  float originAndAxis[12] = {};
  std::memcpy(originAndAxis, update->worldPos, sizeof(float) * 3);
  FX_MoveVectorFieldInstances(static_cast<int32_t>(elem), originAndAxis, strength);
}
