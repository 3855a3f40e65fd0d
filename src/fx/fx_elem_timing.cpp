// Duration bounds of element definitions and effects, and the spawn tests against the cameras.
#include "fx/fx_elem_timing.h"

#include <algorithm>
#include <cmath>

#include "database/assets/effects.h"

namespace {

// Effects that reach each other through their impact, death, emitted or run effects would
// never end the walk; past this depth the limit is the answer.
constexpr int32_t kMaxDepth = 16;

int32_t ElemDefCount(const FxEffectDef* def) {
  return static_cast<int32_t>(def->elemDefCountLooping + def->elemDefCountOneShot + def->elemDefCountEmission);
}

int32_t EffectDuration(const FxEffectDef* def, int32_t limit, int32_t depth);

// Takes the latest spawn plus the longest life, so base and amplitude are both added in full:
// delay 100+50 and life 1000+200 give 1350 ms. Depth grows by one on each step into a run or
// follower effect.
int32_t ElemDuration(const FxElemDef* def, bool includeLooping, int32_t limit, int32_t depth) {
  if (depth > kMaxDepth) return limit;
  if (def->elemType == FX_ELEM_TYPE_TRAIL) return std::min(FX_DURATION_FOREVER, limit);
  // Summed in 64 bits, because the four terms or the loop product below can exceed int32 before
  // the limit is applied.
  int64_t d = int64_t{def->spawnDelayMsec.base} + def->spawnDelayMsec.amplitude + def->lifeSpanMsec.base +
              def->lifeSpanMsec.amplitude;
  // spawn[0] is the interval and spawn[1] the count, and the first element needs no interval: 5
  // elements 200 ms apart add 800 ms.
  if (includeLooping && def->spawn[1] > 0) {
    if (def->spawn[1] == FX_DURATION_FOREVER)
      d = FX_DURATION_FOREVER;
    else
      d += int64_t{def->spawn[1] - 1} * def->spawn[0];
  }
  if (d >= limit) return limit;
  int64_t result = d;
  if (def->elemType == FX_ELEM_TYPE_RUNNER) {
    int32_t visuals = def->visualCount > 1 ? def->visualCount : 1;
    for (int32_t v = 0; v < visuals; ++v) {
      // With more than one visual, visuals points to a table of effects; otherwise it is the
      // effect pointer itself.
      const FxEffectDef* run = def->visualCount > 1 ? reinterpret_cast<const FxEffectDef* const*>(def->visuals)[v]
                                                    : reinterpret_cast<const FxEffectDef*>(def->visuals);
      if (!run) continue;
      result = std::max<int64_t>(result, EffectDuration(run, limit, depth + 1));
      if (result >= limit) return limit;
    }
  }
  // Follower effects can start as late as the end of the element, so their longest definition is
  // added to d, while a run effect above is only compared with it. 1350 ms plus a 500 ms follower
  // gives 1850.
  const FxEffectDef* followers[3] = {def->effectOnDeath, def->effectOnImpact, def->effectEmitted};
  for (const FxEffectDef* follower : followers) {
    if (!follower) continue;
    int64_t longest = 0;
    for (int32_t i = 0; i < ElemDefCount(follower); ++i) {
      longest = std::max<int64_t>(longest, ElemDuration(&follower->elemDefs[i], true, limit, depth + 1));
      if (d + longest >= limit) return limit;
    }
    result = std::max(result, d + longest);
    if (result >= limit) return limit;
  }
  return static_cast<int32_t>(std::min<int64_t>(result, limit));
}

int32_t EffectDuration(const FxEffectDef* def, int32_t limit, int32_t depth) {
  if (depth > kMaxDepth) return limit;
  int32_t longest = 0;
  for (int32_t i = 0; i < ElemDefCount(def); ++i) {
    longest = std::max(longest, ElemDuration(&def->elemDefs[i], true, limit, depth));
    if (longest >= limit) return limit;
  }
  return longest;
}

float DistanceSquared(const float* a, const float* b) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace

int32_t FX_EffectDefMaxDuration(const FxEffectDef* def, int32_t limit) { return EffectDuration(def, limit, 0); }

int32_t FX_ElemDefMaxDuration(const FxElemDef* def, bool includeLooping, int32_t limit) {
  return ElemDuration(def, includeLooping, limit, 0);
}

int32_t FX_ElemDefOneShotDuration(const FxElemDef* def, int32_t limit) { return ElemDuration(def, false, limit, 0); }

// Plane normals point inwards. A sphere of radius 10 is outside at a signed distance of -10 but
// not at -9.9, and with no planes nothing is outside.
bool FX_SphereOutsidePlanes(const FxPlane* planes, int32_t planeCount, const float* centre, float radius) {
  for (int32_t i = 0; i < planeCount; ++i) {
    const FxPlane& p = planes[i];
    if (p.normal[0] * centre[0] + p.normal[1] * centre[1] + p.normal[2] * centre[2] - p.dist <= -radius) return true;
  }
  return false;
}

bool FX_ElemSpawnVisible(const FxCamera* camera, const FxElemDef* def, const float* point) {
  if (!camera->valid) return false;
  // A zero amplitude turns the range test off; base 200 with amplitude 800 accepts distances from
  // 200 to 1000.
  if (def->spawnRange.amplitude != 0.0f) {
    float distance = std::sqrt(DistanceSquared(camera->origin, point));
    if (distance < def->spawnRange.base || distance > def->spawnRange.base + def->spawnRange.amplitude) return false;
  }
  if ((def->flags & 0x4) &&
      FX_SphereOutsidePlanes(camera->frustum, std::min(camera->planeCount, 6), point, def->spawnFrustumCullRadius))
    return false;
  return true;
}

bool FX_TrailElemThinned(const FxSystem* system, const FxElemDef* def, const float* point, uint32_t sequence) {
  float step = def->spawnRange.base + def->spawnRange.amplitude;
  uint32_t low = sequence & 0xffu;
  // This return also keeps zero away from __builtin_ctz, whose result is undefined there.
  if (step == 0.0f || low == 0) return false;
  // The more trailing zero bits in the sequence, the farther an element survives. With step 500,
  // odd sequences reach 500 and sequence 12 (two zero bits, k = 3) reaches 1500; multiples of 256
  // are kept at any distance.
  int32_t k = 1 + __builtin_ctz(low);
  float reach = static_cast<float>(k) * step;
  float reachSquared = reach * reach;
  // Being within reach of either camera is enough to keep the element.
  if (system->spawnCamera.valid && DistanceSquared(system->spawnCamera.origin, point) <= reachSquared) return false;
  return DistanceSquared(system->camera.origin, point) > reachSquared;
}
