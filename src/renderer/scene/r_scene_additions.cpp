/*
 * Collects what effects add to a frame: omni lights, one spot light, particle clouds and merged
 * draw surfaces. Most adders claim room by raising an atomic counter, and lower it again with a
 * warning when the claim does not fit. The counters restart through R_ResetSceneAdditions, while
 * record contents are cleared when they are claimed. Effect code enters through the wrappers at
 * the end, which forward to the adders above them.
 */
#include "renderer/scene/r_scene_additions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_material_fields.h"
#include "renderer/scene/r_world.h"

namespace {
SceneAdditions s_add;
GfxParticleCloud s_clouds[R_MAX_PARTICLE_CLOUDS];
// Zeroed: no shadow definition at its fourth 8-byte word.
const void* const kDefaultLightDef[8] = {};

// Reserves count consecutive slots, or none. With 30 of 32 taken, a request for 3 fails and gives
// its claim back, so a later request for 1 can still get slot 30.
GfxParticleCloud* AllocClouds(int32_t count, const Material* material, int32_t kind) {
  const int32_t first = s_add.cloudCount.fetch_add(count, std::memory_order_relaxed);
  if (first + count > R_MAX_PARTICLE_CLOUDS) {
    s_add.cloudCount.fetch_sub(count, std::memory_order_relaxed);
    R_SceneLimitWarning(R_WARN_PARTICLE_CLOUDS);
    return nullptr;
  }
  const uint32_t sort = material ? R_MaterialSortIndex(material) & 0x1FFF : 0;
  // Slot in bits 16 and up, kind from bit 24, material sort index in the low 13 bits: slot 5, kind
  // 2, sort 0x12 gives 0x02050012. Only the first slot of a group gets a word.
  s_add.cloudSortWords[first] = static_cast<uint32_t>(first) << 16 | sort | static_cast<uint32_t>(kind) << 24;
  std::memset(&s_clouds[first], 0, sizeof(GfxParticleCloud) * static_cast<size_t>(count));
  return &s_clouds[first];
}
}  // namespace

SceneAdditions* R_GetSceneAdditions() { return &s_add; }
const void* R_DefaultLightDef() { return kDefaultLightDef; }
// Checked against the capacity, not this frame's count, so an unreserved slot still returns its
// record.
GfxParticleCloud* R_GetParticleCloud(int32_t slot) {
  return slot >= 0 && slot < R_MAX_PARTICLE_CLOUDS ? &s_clouds[slot] : nullptr;
}

void R_ResetSceneAdditions() {
  s_add.mergedCount.store(0, std::memory_order_relaxed);
  s_add.cloudCount.store(0, std::memory_order_relaxed);
  R_ResetDynLightFrame();
}

// When the array is absent or full, the returned index has no record behind it, so callers must
// compare it with the capacity. The count is read and written separately: one thread at a time per
// scene.
uint32_t R_AddFrameLightRecord(DynLightScene* scene, const SceneLight* light) {
  const uint32_t index = scene->frameLightCount;
  if (!scene->frameLights || index >= scene->frameLightCapacity) return index;
  scene->frameLights[index] = *light;
  scene->frameLightCount = index + 1;
  return index;
}

void R_ClearSurfaceRecord(LightDrawRecord* record, const char*) { std::memset(record, 0, sizeof *record); }

// On overflow first and listCount keep their old values, so the caller should set them beforehand.
// An empty list still succeeds when the array is exactly full.
void R_AppendDrawSurfs(const SceneDrawSurf* surfs, uint32_t count, uint32_t* first, uint32_t* listCount) {
  const uint32_t start = s_add.mergedCount.fetch_add(count, std::memory_order_relaxed);
  if (start + count > R_MAX_MERGED_DRAWSURFS) {
    s_add.mergedCount.fetch_sub(count, std::memory_order_relaxed);
    R_SceneLimitWarning(R_WARN_MAX_DRAWSURFS);
    return;
  }
  *first = start;
  *listCount = count;
  std::copy(surfs, surfs + count, s_add.merged + start);
}

void R_AddEffectOmniLight(const float* origin, float radius, float r, float g, float b) {
  // Written as a negated comparison so that a NaN radius is refused too.
  if (!R_GetWorldInUse() || !(radius > 0.0f)) return;
  DynLightState* st = R_GetDynLightState();
  const int32_t slot = st->omniCount.fetch_add(1, std::memory_order_relaxed);
  if (slot >= R_MAX_OMNI_LIGHTS) {
    st->omniCount.fetch_sub(1, std::memory_order_relaxed);
    R_SceneLimitWarning(R_WARN_ADDED_DLIGHTS);
    return;
  }
  SceneLight& l = st->omni[slot];
  std::memset(&l, 0, sizeof l);
  l.kind = R_LIGHT_OMNI;
  l.color[0] = r, l.color[1] = g, l.color[2] = b;
  l.origin[0] = origin[0], l.origin[1] = origin[1], l.origin[2] = origin[2];
  l.radius = radius;
  l.def = kDefaultLightDef;
  l.shadow = 0;
  l.value68 = -1;
  st->omniSkip[slot] = 0;
}

void R_AddEffectSpotLight(const float* origin, const float* direction, float range, float r, float g, float b,
                          const void* lightDef, SpotLightParams* p) {
  if (!R_GetWorldInUse() || !(range > 0.0f)) return;
  DynLightState* st = R_GetDynLightState();
  // The frame has one spot record: a second spot light would write past it.
  if (st->spotCount >= 1) return;
  // nearDist and farDist act as the cone's radii at the origin and at range. Equal values would
  // make s zero, and e divides by it; the second limit holds the slope just under 1, about 45
  // degrees.
  if (p->farDist <= p->nearDist) p->farDist = p->nearDist + 0.1f;
  if (p->farDist >= p->nearDist + range) p->farDist = p->nearDist + range - 0.1f;
  const float s = (p->farDist - p->nearDist) / range;
  const float h = std::max(std::atan(s), 0.01f);
  // Distance from the cone's tip back to the given origin. Near 10, far 30 and range 100 give s =
  // 0.2 and e = 50: the light moves back 50 and its radius becomes 150, so the cone is 10 wide in
  // radius at the old origin and 30 at the end.
  const float e = p->nearDist / s;
  SceneLight& l = st->spot;
  std::memset(&l, 0, sizeof l);
  l.kind = R_LIGHT_SPOT;
  for (int32_t k = 0; k < 3; ++k) {
    // Stored pointing back towards the light, so adding e times it moves the origin behind the
    // effect. This needs a unit-length direction.
    l.direction[k] = -direction[k];
    l.origin[k] = origin[k] + e * l.direction[k];
  }
  l.radius = range + e;
  l.color[0] = r * p->brightness, l.color[1] = g * p->brightness, l.color[2] = b * p->brightness;
  l.cosOuter = std::cos(h);
  l.cosInner = std::cos(h * p->fraction);
  l.exponent = p->extra;
  l.value68 = -1;
  l.def = lightDef ? lightDef : kDefaultLightDef;
  l.shadow = r_spotLightShadows && r_spotLightShadows->current.enabled ? 1 : 0;
  st->spotCutoff = std::min(range, p->cutoff);
  st->spotNearOffset = e;
  st->spotSkip = 0;
  ++st->spotCount;
}

GfxParticleCloud* R_AllocParticleCloud(const Material* material, int32_t kind) { return AllocClouds(1, material, kind); }
GfxParticleCloud* R_AllocParticleClouds3(const Material* material, int32_t kind) {
  return AllocClouds(3, material, kind);
}

void R_AddEffectDynamicLight(const float* position, float radius, float red, float green, float blue) {
  R_AddEffectOmniLight(position, radius, red, green, blue);
}

void R_SetEffectSpotLight(const float* position, const float (*axis)[3], const float*, float radius, float red,
                          float green, float blue, const void* lightDef, const void* extension) {
  // The cone's shape comes from the element's extension; without one there is no cone to light.
  if (!extension) return;
  // Adjusted on a copy: the extension is zone data that every frame and thread shares, and a
  // clamp written back would narrow the cone for good after one small radius.
  static_assert(sizeof(SpotLightParams) == 24, "the spot-light extension");
  SpotLightParams params;
  std::memcpy(&params, extension, sizeof params);
  R_AddEffectSpotLight(position, axis[0], radius, red, green, blue, lightDef, &params);
}

// Unlike R_ResetSceneAdditions, leaves the clouds and merged surfaces alone.
void R_PrepareEffectLights() { R_ResetDynLightFrame(); }

GfxParticleCloud* R_ReserveParticleClouds(int32_t count, const Material* material, int32_t kind) {
  if (count == 1) return R_AllocParticleCloud(material, kind);
  if (count == 3) return R_AllocParticleClouds3(material, kind);
  // Other counts get null without a limit warning.
  return nullptr;
}
