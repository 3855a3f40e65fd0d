/*
 * Picks the dynamic lights a frame may use and builds, for each, the lists of world surfaces,
 * static models and moving models it reaches. The working state is s_state: R_ResetDynLightFrame
 * empties its counters, and R_SelectFrameDynLights then fixes the chosen slots that the later
 * steps index by. R_DynLightsAddWorld must come before R_DynLightsAddEntities, and
 * R_SubmitDynLightLists sorts the lists and hands them on last. A separate choice made by
 * R_SelectFxDynLights serves the lighting of single points. Gathering and emitting go through
 * s_services, a table that can be swapped.
 */
#include "renderer/scene/r_dyn_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math.h"
#include "fx/fx_scene_services.h"
#include "live/math_helpers.h"
#include "renderer/backend/r_device.h"
#include "core/dvar.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_model_surfaces.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_scene.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_smodel_shadow.h"

namespace {
DynLightState s_state;

// The candidate bit arrays of one light's gathering.
constexpr uint32_t kMaxCandidates = 65536;
uint32_t s_surfaceCandidates[kMaxCandidates / 32];
uint32_t s_smodelCandidates[kMaxCandidates / 32];

bool Enabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot(d, d);
}

// The whole world is every light's candidate set until the cell tree walk narrows it.
void GatherAllCandidates(const LightSphere*, uint32_t* surfaceBits, uint32_t* smodelBits) {
  // The sizes are those of this file's own arrays, 8192 bytes each, so a buffer passed in must be
  // at least that large.
  std::memset(surfaceBits, 0xFF, sizeof s_surfaceCandidates);
  std::memset(smodelBits, 0xFF, sizeof s_smodelCandidates);
}

// The record keeps the pointer and not a copy, so the array must outlive the record's use. The
// sort works in place through the const pointer, which needs writable storage such as
// s_state.worldSurfs.
void EmitWorldSurfaces(const uint32_t* surfs, uint32_t count, LightDrawRecord* record) {
  std::sort(const_cast<uint32_t*>(surfs), const_cast<uint32_t*>(surfs) + count);
  record->worldSurfs = surfs;
  record->worldSurfCount = count;
}

SceneDrawSurf* AddEntity(const SceneEntity* ent, int32_t region, SceneDrawSurf* cursor, SceneDrawSurf* end) {
  return R_AddDObjSurfaces(ent, region, cursor, end);
}

SceneDrawSurf* AddBrush(const uint8_t* brush, int32_t region, SceneDrawSurf* cursor, SceneDrawSurf* end) {
  return R_AddBModelSurfaces(0, brush, region, cursor, end);
}

void AppendSurfs(const SceneDrawSurf* surfs, uint32_t count, LightDrawRecord* record) {
  R_AppendDrawSurfs(surfs, count, &record->firstMerged, &record->mergedCount);
}

// The light's static models go to its lit-pass lists (and, for a shadowing light, its shadow
// lists) in the frame being built; nothing while no scene world or frame is set up.
void EmitStaticModels(const DynLightScene*, uint32_t frameLightIndex, const uint16_t* list, uint32_t count) {
  const SceneWorld* world = R_GetSceneWorld();
  if (!world || !world->dpvs || !R_GetFrameData()) return;
  R_AddStaticModelsLight(frameLightIndex, list, count);
}

const void* ViewModel(int32_t localClient) {
  void* obj = nullptr;
  return FX_GetViewModelDObj(localClient, &obj) ? obj : nullptr;
}

// The entries are positional and must follow the member order of DynLightServices.
const DynLightServices kDefaultServices = {
    GatherAllCandidates, EmitWorldSurfaces,        EmitStaticModels, AddEntity,
    R_AddLightModelSurfaces, AddBrush, ViewModel, AppendSurfs,
};
const DynLightServices* s_services = &kDefaultServices;

// Dynamic lights are numbered after the world's lights: with 7 world lights, slot 2 is frame light
// 9.
int32_t FrameIndex(const DynLightScene* scene, int32_t j) { return static_cast<int32_t>(scene->worldLightCount) + j; }

// The candidates of the frame: the usable spot light, then the usable omni lights in order.
int32_t Candidates(const SceneLight** out) {
  int32_t n = 0;
  // A spotCount other than 1 leaves the spot light out.
  if (s_state.spotCount == 1 && s_state.spotSkip == 0) out[n++] = &s_state.spot;
  // The clamp keeps the loop inside the omni array even when the counter has run past it. The
  // acquire load makes lights written before a release update of the counter visible here.
  const int32_t omni = std::min(s_state.omniCount.load(std::memory_order_acquire), R_MAX_OMNI_LIGHTS);
  for (int32_t i = 0; i < omni; ++i)
    if (s_state.omniSkip[i] == 0) out[n++] = &s_state.omni[i];
  return n;
}

int32_t Choose(const SceneLight** lights, const float* viewOrigin) {
  const int32_t n = Candidates(lights);
  const int32_t limit = std::max(0, s_state.frameLightLimit);
  // When all lights fit they stay in candidate order; otherwise only the first limit entries mean
  // anything afterwards. A limit of 0 returns 0, so no light is used.
  if (n <= limit) return n;
  R_PartialSelectLights(lights, n, limit, viewOrigin);
  return limit;
}

// Reaches the gather filters as their void pointer. Static models of omni lights use it too, with
// planes null, which skips the plane test.
struct SpotFilter {
  const DynLightScene* scene;
  const CullPlane* planes;
  bool needBit;
};

bool SpotSurfaceLit(uint32_t s, const void* user) {
  const SpotFilter* f = static_cast<const SpotFilter*>(user);
  if (f->needBit && !R_VisTest(f->scene->dynLightSurfaceBits, s)) return false;
  const SurfaceBounds& b = f->scene->surfaceBounds[s];
  return R_BoxInsidePlanes(f->planes, 6, b.centre, b.halfSize);
}

bool SpotSurfaceShadow(uint32_t s, const void* user) {
  // With the dvar off nothing passes, and the shadow list comes out empty. Unlike SpotSurfaceLit,
  // this filter ignores dynLightSurfaceBits, so a surface without its bit can still be listed for
  // shadows.
  if (!Enabled(r_spotLightShadows)) return false;
  const SpotFilter* f = static_cast<const SpotFilter*>(user);
  const SurfaceBounds& b = f->scene->surfaceBounds[s];
  return R_BoxInsidePlanes(f->planes, 6, b.centre, b.halfSize);
}

bool OmniSurface(uint32_t s, const void* user) {
  return R_VisTest(static_cast<const DynLightScene*>(user)->dynLightSurfaceBits, s);
}

bool StaticModelFilter(uint32_t m, const void* user) {
  const SpotFilter* f = static_cast<const SpotFilter*>(user);
  // This dvar overrides both the visibility bit and the planes; a model then only has to touch the
  // light's sphere.
  if (Enabled(sm_dynlightAllSModels)) return true;
  if (!R_VisTest(f->scene->dynLightSmodelBits, m)) return false;
  if (!f->planes) return true;
  const StaticModelBounds& b = f->scene->smodelBounds[m];
  return R_BoxInsidePlanes(f->planes, 6, b.centre, b.halfSize);
}

bool OmniReachesBox(const SceneLight* l, const float* centre, const float* half) {
  float sum = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    // The gap between light and box on one axis, zero within the box's extent. A light 100 from
    // the centre with a half size of 30 has a gap of 70, and a radius of 70 just reaches it.
    const float d = std::max(std::fabs(l->origin[k] - centre[k]) - half[k], 0.0f);
    sum += d * d;
  }
  return sum <= l->radius * l->radius;
}

bool OmniReachesSphere(const SceneLight* l, const float* sphere) {
  const float r = sphere[3] + l->radius;
  return DistSq(l->origin, sphere) <= r * r;
}

bool SpotReachesSphere(const CullPlane* planes, const float* sphere) {
  // Normals point out of the volume, so a positive value is a distance outside. With radius 10, a
  // centre 12 outside leaves 2 and fails, while 10 outside leaves 0 and passes.
  for (int32_t p = 0; p < 6; ++p)
    if (Dot(planes[p].normal, sphere) + planes[p].dist - sphere[3] > 0.0f) return false;
  return true;
}

// Put together low byte first, so packed entries need no alignment: bytes 0x34, 0x12 give 0x1234.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

void R_SetDynLightServicesForTest(const DynLightServices* services) {
  s_services = services ? services : &kDefaultServices;
}

DynLightState* R_GetDynLightState() { return &s_state; }

int32_t R_FrameLightLimit() {
  if (!R_HasDevice() || !r_dlightLimit) return 0;
  // The upper clamp keeps the chosen slots inside the per-light arrays.
  return std::clamp(r_dlightLimit->current.integer, 0, R_LIT_LIST_SLOTS);
}

void R_ResetDynLightFrame() {
  s_state.spotCount = 0;
  s_state.spotSkip = 0;
  s_state.omniCount.store(0, std::memory_order_relaxed);
  std::memset(s_state.omniSkip, 0, sizeof s_state.omniSkip);
  s_state.fxCount = 0;
  s_state.chosenCount = 0;
  // Read once per reset, so that both selections of a frame use the same limit even if the dvar
  // changes between them.
  s_state.frameLightLimit = R_FrameLightLimit();
}

bool R_DynLightPrecedes(const SceneLight* a, const SceneLight* b, const float* viewOrigin) {
  const bool aSpot = a->kind == R_LIGHT_SPOT;
  const bool bSpot = b->kind == R_LIGHT_SPOT;
  if (aSpot != bSpot) return aSpot;
  // Compares distance over radius by cross-multiplying the squares, which avoids a division. A
  // light 200 away with radius 400 gives 4e8 and beats one 100 away with radius 100, which gives
  // 1.6e9. Equal lights precede each other both ways, so this is no strict order and does not suit
  // std::sort.
  return DistSq(viewOrigin, a->origin) * b->radius * b->radius <=
         DistSq(viewOrigin, b->origin) * a->radius * a->radius;
}

// A quickselect: the best keep lights end up in the first keep places, in no particular order.
// Each pass brings one pivot to its final rank and goes on only in the side that holds the
// boundary.
void R_PartialSelectLights(const SceneLight** lights, int32_t count, int32_t keep, const float* viewOrigin) {
  if (keep <= 0 || keep >= count) return;
  int32_t lo = 0;
  int32_t hi = count - 1;
  while (lo < hi) {
    const SceneLight* pivot = lights[lo];
    int32_t store = lo;
    for (int32_t i = lo + 1; i <= hi; ++i) {
      // Strictly better than the pivot moves left; ties stay where the scan leaves them.
      if (R_DynLightPrecedes(lights[i], pivot, viewOrigin) && !R_DynLightPrecedes(pivot, lights[i], viewOrigin))
        std::swap(lights[++store], lights[i]);
    }
    // store is the last place taken by a light that beat the pivot, so the swap puts the pivot
    // right after all of those.
    std::swap(lights[lo], lights[store]);
    // At rank keep the pivot has exactly keep lights before it; at rank keep - 1 it is itself the
    // last one kept. With keep 4, ranks 3 and 4 end the search, while rank 6 narrows it to end at
    // 5.
    if (store == keep || store == keep - 1) return;
    if (store > keep)
      hi = store - 1;
    else
      lo = store + 1;
  }
}

void R_SelectFxDynLights(const float* viewOrigin) {
  const SceneLight* lights[R_FX_LIGHT_SELECTION];
  const int32_t kept = Choose(lights, viewOrigin);
  s_state.fxCount = kept;
  // These are pointers into s_state and not copies, so the selection holds only until those lights
  // are overwritten.
  for (int32_t i = 0; i < kept; ++i) s_state.fxLights[i] = lights[i];
}

void R_SceneLightAtPoint(const SceneLight* l, const float* p, float* out) {
  if (l->kind == R_LIGHT_DIRECTIONAL) {
    out[0] = l->color[0], out[1] = l->color[1], out[2] = l->color[2];
    return;
  }
  // Every early return from here on means black.
  out[0] = out[1] = out[2] = 0.0f;
  const float d[3] = {l->origin[0] - p[0], l->origin[1] - p[1], l->origin[2] - p[2]};
  const float lenSq = Dot(d, d);
  if (lenSq > l->radius * l->radius) return;
  const float len = std::sqrt(lenSq);
  // A point practically at the light gets nothing, which also keeps len fit to divide by.
  if (len < 0.001f) return;
  float factor = 1.0f;
  if (l->kind == R_LIGHT_SPOT) {
    // The direction points back towards the light, as d does, so c is 1 on the axis and falls
    // towards the rim. With cosOuter 0.8, cosInner 0.9 and c 0.85, t is 0.5, and an exponent of 2
    // makes the factor 0.25.
    const float c = Dot(d, l->direction) / len;
    if (c <= l->cosOuter) return;
    if (c < l->cosInner) {
      const float t = (c - l->cosOuter) / (l->cosInner - l->cosOuter);
      if (t < 1.0f) factor = Math_PowInt(t, l->exponent);
    }
  }
  // Linear falloff: at distance 25 of a radius of 100 three quarters remain, at the radius
  // nothing.
  const float falloff = 1.0f - std::clamp(len / l->radius, 0.0f, 1.0f);
  for (int32_t k = 0; k < 3; ++k) out[k] = l->color[k] * factor * falloff;
}

void R_AddDynLightsToFxColor(const float* position, float* color) {
  float sum[3];
  R_SumDynamicLights(position, sum);
  // A summed light of 0.8 raises the colour by 0.2; there is no upper clamp.
  for (int32_t k = 0; k < 3; ++k) color[k] += 0.25f * sum[k];
}

int32_t R_SelectFrameDynLights(DynLightScene* scene) {
  const SceneLight* lights[R_FX_LIGHT_SELECTION];
  const int32_t kept = std::min(Choose(lights, scene->viewOrigin), R_LIT_LIST_SLOTS);
  // Slot j stands for the same light in all the per-light arrays. A chosen spot light sits in slot
  // 0: it is the first candidate and the first pivot, and no light of another kind precedes it.
  for (int32_t j = 0; j < kept; ++j) {
    s_state.chosen[j] = lights[j];
    if (lights[j]->kind != R_LIGHT_SPOT) R_AddFrameLightRecord(scene, lights[j]);
    R_ClearSurfaceRecord(&s_state.records[j], "dyn light");
    s_state.lit[j].count = 0;
    s_state.smodelCount[j] = 0;
  }
  s_state.chosenCount = kept;
  return kept;
}

// Encloses the part of the cone from a to a + b along s, the way the light shines. Both cosOuter
// and b are divisors and must be above zero.
void R_SpotLightBoundingSphere(const SceneLight* l, float a, float b, LightSphere* out) {
  const float s[3] = {-l->direction[0], -l->direction[1], -l->direction[2]};
  const float c = l->cosOuter;
  const float r = std::sqrt(std::max(0.0f, 1.0f - c * c));
  float P[3];
  for (int32_t k = 0; k < 3; ++k) P[k] = l->origin[k] + a * s[k];
  const float t = (a + b) * r / c;
  const float q = a * r / c;
  // The distance from the near disc at which both rims are equally far. For a 0, b 100 and
  // cosOuter 0.8, t is 75 and u is 78.125, which is also the radius.
  const float u = ((t * t - q * q) / b + b) * 0.5f;
  if (b > u) {
    float C[3];
    for (int32_t k = 0; k < 3; ++k) C[k] = P[k] + u * s[k];
    out->centre[0] = C[0], out->centre[1] = C[1], out->centre[2] = C[2];
    out->radius = std::sqrt(DistSq(P, C) + q * q);
  } else {
    // In a wide cone the far disc bounds the whole. With cosOuter 0.6 and the same a and b, u is
    // about 138.9, so the centre sits at 100 and the radius is t, about 133.3.
    for (int32_t k = 0; k < 3; ++k) out->centre[k] = P[k] + b * s[k];
    out->radius = t;
  }
  out->radiusSq = out->radius * out->radius;
}

// Makes a square pyramid around the cone, closed by a near and a far cap. A point is outside a
// plane when normal dot point plus dist is positive, and the box and sphere tests rely on that
// sign. The four sides meet at the light's origin, while the near cap stands a further along.
void R_SpotLightCullPlanes(const SceneLight* l, float a, float b, CullPlane planes[6]) {
  const float* dir = l->direction;
  const float s[3] = {-dir[0], -dir[1], -dir[2]};
  const float c = l->cosOuter;
  const float r = std::sqrt(std::max(0.0f, 1.0f - c * c));
  float P[3];
  for (int32_t k = 0; k < 3; ++k) P[k] = l->origin[k] + a * s[k];
  // The axis of the direction's smallest component.
  int32_t axis = std::fabs(dir[1]) < std::fabs(dir[0]) ? 1 : 0;
  if (std::fabs(dir[2]) < std::fabs(dir[axis])) axis = 2;
  float e[3] = {0.0f, 0.0f, 0.0f};
  e[axis] = 1.0f;
  // Crossing with the axis of the smallest component keeps the product away from zero length. A
  // direction of (0, 0, 1) picks x and gives V (0, 1, 0) and U (1, 0, 0).
  float V[3] = {dir[1] * e[2] - dir[2] * e[1], dir[2] * e[0] - dir[0] * e[2], dir[0] * e[1] - dir[1] * e[0]};
  Math_Vec3Normalize(V);
  float U[3] = {V[1] * dir[2] - V[2] * dir[1], V[2] * dir[0] - V[0] * dir[2], V[0] * dir[1] - V[1] * dir[0]};
  Math_Vec3Normalize(U);
  auto set = [](CullPlane& p, const float* n, float d) {
    p.normal[0] = n[0], p.normal[1] = n[1], p.normal[2] = n[2];
    p.dist = d;
  };
  set(planes[0], dir, -Dot(dir, P));
  const float* sides[2] = {U, V};
  for (int32_t i = 0; i < 4; ++i) {
    const float* axisVec = sides[i / 2];
    const float sign = (i & 1) ? -1.0f : 1.0f;
    float n[3];
    // Tilts each side by the outer angle. With c 0.8 and r 0.6, a point 100 down the axis and 75
    // off it gives 60 - 60 = 0 and lies right on the plane.
    for (int32_t k = 0; k < 3; ++k) n[k] = sign * axisVec[k] * c + dir[k] * r;
    set(planes[1 + i], n, -Dot(n, l->origin));
  }
  float far[3];
  for (int32_t k = 0; k < 3; ++k) far[k] = l->origin[k] + (a + b) * s[k];
  set(planes[5], s, -Dot(s, far));
}

bool R_BoxInsidePlanes(const CullPlane* planes, int32_t count, const float* c, const float* h) {
  for (int32_t p = 0; p < count; ++p) {
    const float* n = planes[p].normal;
    // The box's half extent along the normal, so the test looks at its innermost corner. A box
    // that only touches a plane from outside is rejected. One that is outside the volume but not
    // beyond any single plane still passes, so the result may hold too much.
    const float reach = std::fabs(n[0]) * h[0] + std::fabs(n[1]) * h[1] + std::fabs(n[2]) * h[2];
    if (Dot(n, c) + planes[p].dist - reach >= 0.0f) return false;
  }
  return true;
}

namespace {
// Overlap is enough, and so is touching; the box need not lie inside.
bool BoxInSphere(const LightSphere* s, const float* centre, const float* half) {
  float sum = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    const float d = std::max(std::fabs(s->centre[k] - centre[k]) - half[k], 0.0f);
    sum += d * d;
  }
  return sum <= s->radiusSq;
}
}  // namespace

uint32_t R_GatherWorldSurfacesInSphere(const LightSphere* sphere, const uint32_t* candidates, uint32_t surfaceCount,
                                       const SurfaceBounds* bounds, bool (*filter)(uint32_t, const void*),
                                       const void* user, uint32_t* out, uint32_t maximum) {
  // Indices come out in ascending order. Once maximum is reached the rest are dropped, and only a
  // result equal to maximum hints at it.
  uint32_t n = 0;
  for (uint32_t s = 0; s < surfaceCount && n < maximum; ++s) {
    if (!R_VisTest(candidates, s)) continue;
    if (!BoxInSphere(sphere, bounds[s].centre, bounds[s].halfSize)) continue;
    if (filter && !filter(s, user)) continue;
    out[n++] = s;
  }
  return n;
}

uint32_t R_GatherStaticModelsInSphere(const LightSphere* sphere, const uint32_t* candidates, uint32_t smodelCount,
                                      const StaticModelBounds* bounds, bool (*filter)(uint32_t, const void*),
                                      const void* user, uint16_t* out, uint32_t maximum) {
  uint32_t n = 0;
  for (uint32_t m = 0; m < smodelCount && n < maximum; ++m) {
    if (!R_VisTest(candidates, m)) continue;
    if (!BoxInSphere(sphere, bounds[m].centre, bounds[m].halfSize)) continue;
    if (filter && !filter(m, user)) continue;
    // The narrowing keeps the index whole only below 65536, which R_DynLightsAddWorld ensures by
    // clamping the count.
    out[n++] = static_cast<uint16_t>(m);
  }
  return n;
}

void R_DynLightsAddWorld(DynLightScene* scene) {
  const uint32_t surfaceCount = std::min(scene->surfaceCount, kMaxCandidates);
  const uint32_t smodelCount = std::min(scene->smodelCount, kMaxCandidates);
  for (int32_t j = 0; j < s_state.chosenCount; ++j) {
    const SceneLight* light = s_state.chosen[j];
    const bool spot = light->kind == R_LIGHT_SPOT;
    LightSphere sphere;
    CullPlane planes[6];
    if (spot) {
      R_SpotLightBoundingSphere(light, s_state.spotNearOffset, s_state.spotCutoff, &sphere);
      R_SpotLightCullPlanes(light, s_state.spotNearOffset, s_state.spotCutoff, planes);
    } else {
      sphere = {{light->origin[0], light->origin[1], light->origin[2]}, light->radius, light->radius * light->radius};
    }
    // The two bit arrays are shared and refilled for each light, so all of a light's gathering has
    // to happen within its own turn.
    s_services->gatherCellCandidates(&sphere, s_surfaceCandidates, s_smodelCandidates);
    LightDrawRecord* record = &s_state.records[j];
    SpotFilter filter{scene, spot ? planes : nullptr, true};
    if (spot) {
      const uint32_t lit = R_GatherWorldSurfacesInSphere(&sphere, s_surfaceCandidates, surfaceCount,
                                                         scene->surfaceBounds, SpotSurfaceLit, &filter,
                                                         s_state.worldSurfs[j], R_LIT_LIST_SURFS);
      uint32_t shadow = 0;
      const bool shadowList = scene->hasShadowRecord && scene->shadowRecord;
      if (shadowList)
        shadow = R_GatherWorldSurfacesInSphere(&sphere, s_surfaceCandidates, surfaceCount, scene->surfaceBounds,
                                               SpotSurfaceShadow, &filter, s_state.shadowWorldSurfs,
                                               R_LIT_LIST_SURFS);
      s_state.lit[j].count = 0;
      // Entity surfaces share these lists, so a call after R_DynLightsAddEntities would throw them
      // away.
      s_state.shadow.count = 0;
      record->region = R_REGION_LIGHT_WORLD;
      s_services->emitWorldSurfaceList(s_state.worldSurfs[j], lit, record);
      if (shadowList) {
        scene->shadowRecord->region = R_REGION_LIGHT_SHADOW_WORLD;
        s_services->emitWorldSurfaceList(s_state.shadowWorldSurfs, shadow, scene->shadowRecord);
      }
    } else {
      const uint32_t lit = R_GatherWorldSurfacesInSphere(&sphere, s_surfaceCandidates, surfaceCount,
                                                         scene->surfaceBounds, OmniSurface, scene,
                                                         s_state.worldSurfs[j], R_LIT_LIST_SURFS);
      s_state.lit[j].count = 0;
      record->region = R_REGION_LIGHT_WORLD;
      s_services->emitWorldSurfaceList(s_state.worldSurfs[j], lit, record);
    }
    const uint32_t models = R_GatherStaticModelsInSphere(&sphere, s_smodelCandidates, smodelCount,
                                                         scene->smodelBounds, StaticModelFilter, &filter,
                                                         s_state.smodels[j], R_LIT_LIST_SURFS);
    // A list that fits exactly looks the same as one cut short, so the warning appears for both.
    if (models == R_LIT_LIST_SURFS) R_SceneLimitWarning(R_WARN_DLIGHT_SMODELS, static_cast<int32_t>(R_LIT_LIST_SURFS));
    s_state.smodelCount[j] = models;
    s_services->emitStaticModels(scene, static_cast<uint32_t>(FrameIndex(scene, j)), s_state.smodels[j], models);
  }
}

namespace {
struct Reach {
  const SceneLight* light;
  const CullPlane* planes;  // spot lights only
};

// Packs the arguments of the model adder behind one pointer; it lives on the caller's stack and is
// read only during the call.
struct ModelItem {
  const XModel* model;
  const void* owner;
};

// Each item kind goes through its adder of the seam; the casts give them one shape.
SceneDrawSurf* AddEntityItem(const void* item, int32_t region, SceneDrawSurf* c, SceneDrawSurf* e) {
  return s_services->addEntitySurfaces(static_cast<const SceneEntity*>(item), region, c, e);
}
SceneDrawSurf* AddBrushItem(const void* item, int32_t region, SceneDrawSurf* c, SceneDrawSurf* e) {
  return s_services->addBrushSurfaces(static_cast<const uint8_t*>(item), region, c, e);
}
SceneDrawSurf* AddModelItem(const void* item, int32_t region, SceneDrawSurf* c, SceneDrawSurf* e) {
  const ModelItem* m = static_cast<const ModelItem*>(item);
  return s_services->addModelSurfaces(m->model, m->owner, region, c, e);
}

void AddTo(LitList* list, SceneDrawSurf* (*add)(const void*, int32_t, SceneDrawSurf*, SceneDrawSurf*),
           const void* item) {
  // The adder returns one past its last surface, and the new count follows from that: starting at
  // 10, three more return surfs + 13. An adder has to stop at end, the only bound the list has.
  SceneDrawSurf* cursor = list->surfs + list->count;
  SceneDrawSurf* end = list->surfs + R_LIT_LIST_SURFS;
  list->count = static_cast<uint32_t>(add(item, R_REGION_LIGHT_MODELS, cursor, end) - list->surfs);
}
}  // namespace

void R_DynLightsAddEntities(DynLightScene* scene) {
  const void* viewModel = s_services->viewModelDObj(scene->localClient);
  // Reach keeps pointers into this array, so it has to last for the whole call. Null planes mark a
  // light that is not a spot.
  CullPlane planes[R_LIT_LIST_SLOTS][6];
  Reach reach[R_LIT_LIST_SLOTS];
  for (int32_t j = 0; j < s_state.chosenCount; ++j) {
    const SceneLight* light = s_state.chosen[j];
    reach[j] = {light, nullptr};
    if (light->kind == R_LIGHT_SPOT) {
      R_SpotLightCullPlanes(light, s_state.spotNearOffset, s_state.spotCutoff, planes[j]);
      reach[j].planes = planes[j];
    }
  }
  const bool entityShadows = Enabled(r_spotLightShadows) && Enabled(r_spotLightEntityShadows);
  auto reachesBox = [](const Reach& r, const float* centre, const float* half) {
    return r.planes ? R_BoxInsidePlanes(r.planes, 6, centre, half) : OmniReachesBox(r.light, centre, half);
  };
  auto reachesSphere = [](const Reach& r, const float* sphere) {
    return r.planes ? SpotReachesSphere(r.planes, sphere) : OmniReachesSphere(r.light, sphere);
  };
  // Offers one item to each chosen light. What a spot light reaches also goes to the shadow list
  // when both shadow dvars are on, except entities with flag 0x800, which are still lit.
  auto visit = [&](const void* item, bool isEntity, uint16_t renderFlags, auto&& reached, auto add) {
    for (int32_t j = 0; j < s_state.chosenCount; ++j) {
      if (!reached(reach[j])) continue;
      AddTo(&s_state.lit[j], add, item);
      if (reach[j].planes && entityShadows && !(isEntity && (renderFlags & 0x800))) AddTo(&s_state.shadow, add, item);
    }
  };

  for (uint32_t i = 0; i < scene->entityCount; ++i) {
    if (!scene->entityVis || scene->entityVis[i] != 1) continue;
    const SceneEntity* ent = &scene->entities[i];
    // The view model and entities with flag 0x40 are kept from spot lights, and thereby from the
    // shadow list, but omni lights still reach them.
    const bool noSpot = ent->dobj == viewModel || (ent->renderFlags & 0x40);
    visit(ent, true, ent->renderFlags,
          [&](const Reach& r) { return !(r.planes && noSpot) && reachesBox(r, ent->boxCentre, ent->boxHalfSize); },
          AddEntityItem);
  }
  for (uint32_t i = 0; i < scene->modelCount; ++i) {
    if (!scene->modelVis || scene->modelVis[i] != 1) continue;
    const SceneModel* m = &scene->models[i];
    const ModelItem item{m->model, m};
    visit(&item, false, 0, [&](const Reach& r) { return reachesSphere(r, m->sphere); }, AddModelItem);
  }
  for (uint32_t i = 0; i < scene->dynModelEntryCount; ++i) {
    // Entries are 6 bytes with the index in the last two. Visibility, sphere and model are looked
    // up by that index and not by i.
    const uint16_t index = Read16(scene->dynModelEntries + 6 * i + 4);
    if (!scene->dynModelVis || scene->dynModelVis[index] != 1) continue;
    const float* sphere = scene->dynModelSpheres[index];
    const ModelItem item{scene->dynModelModels[index], nullptr};
    visit(&item, false, 0, [&](const Reach& r) { return reachesSphere(r, sphere); }, AddModelItem);
  }
  for (uint32_t i = 0; i < scene->brushCount; ++i) {
    if (!scene->brushVis || scene->brushVis[i] != 1) continue;
    const uint8_t* brush = static_cast<const uint8_t*>(scene->brushes[i].brushModel);
    if (!brush) continue;
    // A brush model begins with six floats, the box centre and then the half size.
    const float* box = reinterpret_cast<const float*>(brush);
    visit(brush, false, 0, [&](const Reach& r) { return reachesBox(r, box, box + 3); }, AddBrushItem);
  }
  for (uint32_t i = 0; i < scene->dynBrushEntryCount; ++i) {
    // Entries are 4 bytes here, with the index in bytes 2 and 3; dynBrushModelIndex then turns it
    // into a brush model number.
    const uint16_t index = Read16(scene->dynBrushEntries + 4 * i + 2);
    if (!scene->dynBrushVis || scene->dynBrushVis[index] != 1) continue;
    const uint8_t* brush = R_GetBrushModel(scene->dynBrushModelIndex[index]);
    if (!brush) continue;
    const float* box = reinterpret_cast<const float*>(brush);
    visit(brush, false, 0, [&](const Reach& r) { return reachesBox(r, box, box + 3); }, AddBrushItem);
  }
}

void R_SubmitDynLightLists(DynLightScene* scene, const float* position) {
  for (int32_t j = 0; j < s_state.chosenCount; ++j) {
    const SceneLight* light = s_state.chosen[j];
    LitList* list = &s_state.lit[j];
    R_SortDrawSurfs(list->surfs, list->count);
    LightDrawRecord* record = &s_state.records[j];
    record->kindCode = 90;
    if (light->kind == R_LIGHT_SPOT) {
      record->kindCode = 89;
      const uint32_t n = scene->worldLightCount;
      // Bit n is the first frame light after the world's, which is the spot light because of its
      // slot 0. For n = 37 that is bit 5 of word 1.
      const bool marked = scene->frameLightBits && ((scene->frameLightBits[n >> 5] >> (n & 31)) & 1u);
      if (scene->spotShadowFlag && Enabled(r_spotLightShadows) && marked) {
        const void* const* def = static_cast<const void* const*>(light->def);
        // A shadowed spot light gets 92 when the fourth pointer behind def is set, and 91 when it
        // or def is null.
        record->kindCode = def && def[3] ? 92 : 91;
      }
    }
    record->scene = scene;
    record->position[0] = position[0], record->position[1] = position[1], record->position[2] = position[2];
    record->flags = 1;
    // Moves from frame light numbers to light set numbers: with 10 common sets, 5 common lights
    // and 7 world lights, slot 1 gets 10 + 8 - 5 = 13.
    record->lightSetId = scene->commonLightSetCount + static_cast<uint32_t>(FrameIndex(scene, j)) - scene->commonLightCount;
    s_services->appendDrawSurfs(list->surfs, list->count, record);
  }
}

void R_SumDynamicLights(const float* position, float* out) {
  out[0] = out[1] = out[2] = 0.0f;
  // Uses the choice of R_SelectFxDynLights and not the frame's chosen lights. Until that has run
  // after a reset, fxCount is 0 and the sum stays black.
  for (int32_t i = 0; i < s_state.fxCount; ++i) {
    float c[3];
    R_SceneLightAtPoint(s_state.fxLights[i], position, c);
    out[0] += c[0], out[1] += c[1], out[2] += c[2];
  }
}
