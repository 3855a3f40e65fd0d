// The model light cache.
#include <cfloat>
#include <cstring>

#include "core/dvar.h"
#include "core/threads.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_light_grid.h"
#include "renderer/scene/r_primary_lights.h"
#include "renderer/scene/r_smodel_lighting.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_passes.h"

LightCacheServices R_DefaultLightCacheServices() { return {R_LightCacheGridSample, R_GetEnvironmentAtPoint}; }

namespace {
ModelLightCache s_cache;
LightCacheServices s_services = R_DefaultLightCacheServices();

// A dvar that is still null gives the fallback, so the cache works before its dvars exist.
int32_t Integer(const Dvar* dvar, int32_t fallback) { return dvar ? dvar->current.integer : fallback; }
float Value(const Dvar* dvar, float fallback) { return dvar ? dvar->current.value : fallback; }

float DistanceSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}
}  // namespace

ModelLightCache* R_GetModelLightCache() { return &s_cache; }
void R_SetLightCacheServicesForTest(const LightCacheServices* services) {
  s_services = services ? *services : R_DefaultLightCacheServices();
}

// Returns a handle of base + slot + 1, so 0 can mean no slot; on 0 the lighting word is left
// unwritten. A caller passes its previous handle back in: if the position still fits, the slot is
// kept with its cached word and nothing is sampled again. Otherwise a new slot is searched, and
// the old one is not released here.
uint32_t R_AllocLightCacheSlot(const float* position, uint32_t handle, LightSetQuery query, const void* queryData,
                               uint32_t* lightingWord, uint32_t extraA, uint32_t extraB, bool lessFrequent) {
  ModelLightCache& c = s_cache;
  if (handle > c.base && handle - c.base - 1 < c.slotCount) {
    const uint32_t slot = handle - c.base - 1;
    const float* kept = c.positions[slot];
    bool reuse;
    if (!lessFrequent) {
      reuse = kept[0] == position[0] && kept[1] == position[1] && kept[2] == position[2];
    } else {
      const float d = DistanceSq(kept, position);
      const int32_t period = Integer(r_lightCacheLessFrequentPeriod, 1);
      const float maxDistance = Value(r_lightCacheLessFrequentMaxDistance, 0.0f);
      // Adding the slot number spreads the refreshes over the frames: with period 4 and frame 10,
      // slot 2 is sampled anew (12 % 4 = 0) while slot 3 is kept if it moved less than the maximum
      // distance. A period of 0 or less leaves just the near-equality test, which also keeps the
      // modulo from dividing by zero.
      reuse = d < 0.0001f ||
              (period > 0 && (c.lightingFrame + slot) % static_cast<uint32_t>(period) != 0 && d < maxDistance * maxDistance);
    }
    if (reuse) {
      // Clearing the bit claims the slot in the current mask, so the search below cannot hand it
      // to another model. Masks count from the top bit: slot 0 is bit 31 of word 0, slot 33 is bit
      // 30 of word 1.
      c.masks[2][slot / 32] &= ~(1u << (31 - slot % 32));
      *lightingWord = c.cachedWords[slot];
      return handle;
    }
  }
  // While full is set, a request for a new slot fails at once, without another search or warning.
  if (c.full || c.wordCount == 0) {
    if (!c.full && c.wordCount == 0) {
      // A cache of no slots is full from the start.
      c.full = true;
      R_SceneLimitWarning(R_WARN_LIGHT_CACHE);
    }
    return 0;
  }
  uint32_t word = c.searchWord % c.wordCount;
  const uint32_t start = word;
  uint32_t freeBits = 0;
  for (;;) {
    // A slot is free when its bit is set in all three masks, so one still claimed in either of the
    // other two is passed over.
    freeBits = c.masks[0][word] & c.masks[1][word] & c.masks[2][word];
    if (freeBits) break;
    word = (word + 1) % c.wordCount;
    if (word == start) {
      c.full = true;
      R_SceneLimitWarning(R_WARN_LIGHT_CACHE);
      return 0;
    }
  }
  // The next search starts at this word, which skips the words already found used up.
  c.searchWord = word;
  const uint32_t bit = static_cast<uint32_t>(__builtin_clz(freeBits));  // the highest set bit
  const uint32_t slot = 32 * word + bit;
  // The reset sets whole words, so the last word can hold bits past slotCount; these must not
  // index the slot arrays.
  if (slot >= c.slotCount) return 0;
  c.masks[2][word] &= ~(1u << (31 - bit));
  std::memcpy(c.positions[slot], position, 12);
  const uint32_t newHandle = c.base + slot + 1;
  // The environment goes in the high 16 bits and the primary light in the low 16: environment 3
  // with light 7 gives 0x00030007.
  uint32_t result = static_cast<uint32_t>(s_services.environmentAt ? s_services.environmentAt(position) : 0) << 16;
  const int32_t fast = Integer(r_fastModelPrimaryLightCheck, 0);
  const uint16_t queried = query ? query(queryData) : 0;
  // With the fast check off, the queried light is handed to the sampler. With it on, the sampler
  // gets 0, and at value 1 the queried light replaces a sampled result of 0.
  const uint16_t lightSet = fast != 0 ? 0 : queried;
  uint16_t sampled =
      s_services.sample ? s_services.sample(position, lightSet, c.base + slot, extraA, extraB, c.records[slot]) : 0;
  if (fast == 1 && sampled == 0) sampled = queried;
  result |= sampled;
  if (extraA || extraB)
    c.dirty[slot / 32] |= 1u << (31 - slot % 32);
  else
    c.dirty[slot / 32] &= ~(1u << (31 - slot % 32));
  // Kept for the reuse path, which returns this word without sampling.
  c.cachedWords[slot] = result;
  *lightingWord = result;
  return newHandle;
}

namespace {
struct BoxShape {
  const float* centre;
  const float* halfSize;
};
struct SphereShape {
  const float* centre;
  float radius;
};
uint16_t QueryBox(const void* data) {
  const BoxShape* box = static_cast<const BoxShape*>(data);
  return R_GetNonSunPrimaryLightForBox(box->centre, box->halfSize);
}
uint16_t QuerySphere(const void* data) {
  const SphereShape* sphere = static_cast<const SphereShape*>(data);
  return R_GetNonSunPrimaryLightForSphere(sphere->centre, sphere->radius);
}
}  // namespace

uint32_t R_AllocLightCacheSlotForBox(const float* centre, const float* halfSize, uint32_t handle, uint32_t* lightingWord,
                                     uint32_t extraA, uint32_t extraB, bool lessFrequent) {
  // The shape lives on this stack frame; that is enough because the query runs before the
  // allocation returns.
  const BoxShape box{centre, halfSize};
  return R_AllocLightCacheSlot(centre, handle, QueryBox, &box, lightingWord, extraA, extraB, lessFrequent);
}

uint32_t R_AllocLightCacheSlotForSphere(const float* centre, float radius, uint32_t handle, uint32_t* lightingWord,
                                        bool lessFrequent) {
  const SphereShape sphere{centre, radius};
  return R_AllocLightCacheSlot(centre, handle, QuerySphere, &sphere, lightingWord, 0, 0, lessFrequent);
}

void R_CopyLightingRecord(uint32_t handle, uint8_t out[16]) {
  const ModelLightCache& c = s_cache;
  // Handle 0 and handles outside the cache give a zeroed record, so callers need not test for a
  // failed allocation first.
  if (handle <= c.base || handle - c.base - 1 >= c.slotCount) {
    std::memset(out, 0, 16);
    return;
  }
  std::memcpy(out, c.records[handle - c.base - 1], 16);
}

void R_ResetLightCache() {
  Sys_EnterCritSect(CRITSECT_RENDER_40);
  ModelLightCache& c = s_cache;
  R_ClearLightGridCaches();
  c.resetting = true;
  for (uint32_t w = 0; w < c.wordCount; ++w) {
    // A set bit means free, so this releases every slot in all three masks.
    for (uint32_t* mask : c.masks) mask[w] = 0xFFFFFFFFu;
    if (c.dirty) c.dirty[w] = 0;
  }
  c.searchWord = 0;
  c.full = false;
  // FLT_MAX makes handles from before the reset miss: it equals no ordinary position, and its
  // squared distance overflows to infinity, which fails both less-frequent tests.
  for (uint32_t s = 0; s < c.slotCount; ++s) c.positions[s][0] = c.positions[s][1] = c.positions[s][2] = FLT_MAX;
  // Static models not lit from the grid share slot 0; the rest take fresh slots from 1. Without
  // static-model draw data there are no slots.
  StaticModelLighting* L = R_GetStaticModelLighting();
  if (L->insts) {
    for (uint32_t i = 0; i < L->staticModelCount; ++i)
      L->insts[i].lightingSlot = (L->insts[i].flags & SMODEL_FLAG_LIGHT_GRID) ? 0 : 1;
    L->nextFreshSlot = 1;
  } else {
    L->nextFreshSlot = 0;
  }
  R_GetModelLightCacheObjects()->nextStaticModelSlot = static_cast<int32_t>(L->nextFreshSlot);
  c.resetting = false;
  Sys_LeaveCritSect(CRITSECT_RENDER_40);
}
