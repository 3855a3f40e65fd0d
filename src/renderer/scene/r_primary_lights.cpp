// The primary-light queries and the entity link bits.
#include "renderer/scene/r_primary_lights.h"

#include <cmath>

#include "core/math.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_light_sets.h"
#include "renderer/scene/r_scene.h"

namespace {

// Borrowed pointer, not a copy, so the world set here must outlive its use. While it is null,
// queries answer 0 or false and the link calls leave the bits alone.
const PrimaryLightWorld* s_world;

constexpr uint8_t LIGHT_KIND_SPOT = 2;

// A spot test applies only to a spot light with a usable cosine.
bool IsSpotCone(const PrimaryLight& l) { return l.kind == LIGHT_KIND_SPOT && l.spotCosine >= 0.0f; }

const LightVolumes* VolumesOf(const PrimaryLightWorld* w, int32_t light) {
  return w->volumes ? &w->volumes[light] : nullptr;
}

// Lights after leadingIndex, which is also the width in bits of one entity's run in a link row.
int32_t NonSunCount(const PrimaryLightWorld* w) { return w->lightCount - w->leadingIndex - 1; }

// Bits are packed entity by entity with no padding. With leadingIndex 1 and lightCount 5, lights 2
// to 4 give a width of 3, so entity 2 and light 3 map to 2 * 3 + 3 - 1 - 1 = bit 7. A changed
// light count or leadingIndex moves the bits, so rows filled under other values no longer match.
uint32_t LinkBit(const PrimaryLightWorld* w, uint32_t entity, uint32_t light) {
  return entity * static_cast<uint32_t>(NonSunCount(w)) + light - static_cast<uint32_t>(w->leadingIndex) - 1;
}

// Volumes widened by `widen` on every bound.
bool VolumesExclude(const LightVolumes* volumes, const float* lightOrigin, const float* point, float widen) {
  // No volumes means no restriction, so the light's own shape decides alone.
  if (!volumes || volumes->count == 0) return false;
  const float p[3] = {point[0] - lightOrigin[0], point[1] - lightOrigin[1], point[2] - lightOrigin[2]};
  // The three axes, then the pairwise sums and differences. The order must match the entries of
  // centre and halfExtent, which are compared index by index below.
  const float pa[9] = {p[0], p[1], p[2], p[0] + p[1], p[0] - p[1], p[2] + p[0], p[0] - p[2], p[2] + p[1], p[1] - p[2]};
  for (uint32_t v = 0; v < volumes->count; ++v) {
    const LightVolume& vol = volumes->volumes[v];
    bool outside = false;
    for (int32_t a = 0; a < 9 && !outside; ++a) outside = std::fabs(pa[a] - vol.centre[a]) >= vol.halfExtent[a] + widen;
    for (uint32_t k = 0; k < vol.planeCount && !outside; ++k) {
      const LightVolumePlane& pl = vol.planes[k];
      // Each plane bounds a slab of halfWidth to both sides of it. Lying exactly on a bound
      // already counts as outside.
      outside = std::fabs(Math_Vec3Dot(pl.normal, p) - pl.dist) >= pl.halfWidth + widen;
    }
    // One volume that holds the point is enough to keep the light, so exclusion needs every volume
    // to fail.
    if (!outside) return false;
  }
  return true;
}

}  // namespace

void R_SetPrimaryLightWorld(const PrimaryLightWorld* world) { s_world = world; }
const PrimaryLightWorld* R_GetPrimaryLightWorld() { return s_world; }

bool R_TestLightVolumesPoint(const LightVolumes* volumes, const float* lightOrigin, const float* point) {
  return VolumesExclude(volumes, lightOrigin, point, 0.0f);
}
bool R_TestLightVolumesSphere(const LightVolumes* volumes, const float* lightOrigin, const float* centre, float radius) {
  return VolumesExclude(volumes, lightOrigin, centre, radius);
}

bool R_PrimaryLightTouchesBox(const PrimaryLight* light, const LightVolumes* volumes, const float* centre,
                              const float* halfSize) {
  // The cheaper shape test runs first; the volumes can only take away a light that passed it.
  const bool outside = IsSpotCone(*light) ? Math_ConeRangeBoxOutside(light->origin, light->dir, light->spotCosine,
                                                                     light->radius, centre, halfSize)
                                          : Math_SphereBoxOutside(light->origin, light->radius, centre, halfSize);
  if (outside) return false;
  return !R_BoxMissesLightVolumes(volumes, light->origin, centre, halfSize);
}

// Collects the lights that reach the point in ascending index order and looks that list up as a
// set. Returns 0 without a world, without a light, or when the lookup yields 0.
uint16_t R_GetPrimaryLightSetForPoint(const float* centre) {
  const PrimaryLightWorld* w = s_world;
  if (!w || !w->lights) return 0;
  uint16_t found[4];
  int32_t count = 0;
  for (int32_t i = w->leadingIndex + 1; i < w->lightCount; ++i) {
    const PrimaryLight& l = w->lights[i];
    // Written as a negated greater-than so that a point exactly at the radius, or a NaN distance,
    // drops the light.
    if (!(l.radius > Math_Vec3Distance(l.origin, centre))) continue;
    if (IsSpotCone(l) && Math_PointConeDistance(l.origin, l.dir, l.spotCosine, centre) > 0.0f) continue;
    if (R_TestLightVolumesPoint(VolumesOf(w, i), l.origin, centre)) continue;
    // A fifth light gives up with 0 rather than returning a set that leaves one out.
    if (count == 4) return 0;
    found[count++] = static_cast<uint16_t>(i);
  }
  return count ? static_cast<uint16_t>(R_FindLightSet(count, found)) : 0;
}

// Tries the lights touching the whole box first. If there are more than four, or the table has no
// such set, it falls back to the lights reaching the centre point, usually a shorter list.
uint16_t R_GetNonSunPrimaryLightForBox(const float* centre, const float* halfSize) {
  const PrimaryLightWorld* w = s_world;
  if (!w || !w->lights) return 0;
  uint16_t found[4];
  int32_t count = 0;
  for (int32_t i = w->leadingIndex + 1; i < w->lightCount; ++i) {
    if (!R_PrimaryLightTouchesBox(&w->lights[i], VolumesOf(w, i), centre, halfSize)) continue;
    if (count == 4) return R_GetPrimaryLightSetForPoint(centre);
    found[count++] = static_cast<uint16_t>(i);
  }
  if (count == 0) return 0;
  const uint32_t set = R_FindLightSet(count, found);
  return set ? static_cast<uint16_t>(set) : R_GetPrimaryLightSetForPoint(centre);
}

// Unlike the box and point queries, this returns a light index and not a looked-up set: the
// lowest-numbered light touching the sphere, or 0 for none.
uint16_t R_GetNonSunPrimaryLightForSphere(const float* centre, float radius) {
  const PrimaryLightWorld* w = s_world;
  if (!w || !w->lights) return 0;
  for (int32_t i = w->leadingIndex + 1; i < w->lightCount; ++i) {
    const PrimaryLight& l = w->lights[i];
    if (!(l.radius + radius > Math_Vec3Distance(l.origin, centre))) continue;
    if (IsSpotCone(l) && Math_ConeSphereOutside(l.origin, l.dir, l.spotCosine, centre, radius)) continue;
    if (R_TestLightVolumesSphere(VolumesOf(w, i), l.origin, centre, radius)) continue;
    return static_cast<uint16_t>(i);
  }
  return 0;
}

// Rewrites the entity's bit for every non-sun light, setting or clearing it, so a moved entity can
// be linked again without unlinking first.
void R_LinkBoxEntityToPrimaryLights(uint32_t entity, uint32_t row, const float* centre, const float* halfSize) {
  const PrimaryLightWorld* w = s_world;
  if (!w || !w->lights || row >= 3 || !w->linkBits[row]) return;
  uint32_t* bits = w->linkBits[row];
  uint16_t found[4];
  int32_t count = 0;
  for (int32_t i = w->leadingIndex + 1; i < w->lightCount; ++i) {
    const uint32_t bit = LinkBit(w, entity, static_cast<uint32_t>(i));
    if (R_PrimaryLightTouchesBox(&w->lights[i], VolumesOf(w, i), centre, halfSize)) {
      bits[bit / 32] |= 1u << (bit % 32);
      // The list stops at the four lowest lights, but the bits above are still written for any
      // further ones.
      if (count < 4) found[count++] = static_cast<uint16_t>(i);
    } else {
      // Neighbouring entities can share a 32-bit word, so only this one bit may change.
      bits[bit / 32] &= ~(1u << (bit % 32));
    }
  }
  // Only row 0 has a light set per entity; the other rows end with their bits.
  if (row != 0 || !w->entityLightSets) return;
  uint16_t set = 0;
  // The whole set when the table knows it, else the first known set of fewer lights, else the
  // lowest light alone.
  if (count > 0) set = static_cast<uint16_t>(R_FindLightSet(count, found));
  // With four lights found this tries the first three, then the first two. The single light is
  // left to the next line, which stores its index directly without a lookup.
  for (int32_t n = count - 1; n >= 2 && set == 0; --n) set = static_cast<uint16_t>(R_FindLightSet(n, found));
  if (set == 0 && count > 0) set = found[0];
  w->entityLightSets[entity] = set;
}

// Clears the entity's whole run of bits. It does not touch entityLightSets, so row 0 keeps its
// last stored set until the next link.
void R_UnlinkEntityFromPrimaryLights(uint32_t entity, uint32_t row) {
  const PrimaryLightWorld* w = s_world;
  if (!w || row >= 3 || !w->linkBits[row]) return;
  for (int32_t i = w->leadingIndex + 1; i < w->lightCount; ++i) {
    const uint32_t bit = LinkBit(w, entity, static_cast<uint32_t>(i));
    w->linkBits[row][bit / 32] &= ~(1u << (bit % 32));
  }
}

// A negative row still reaches the cell link but has no light bits, so the second step is skipped.
void R_LinkDynEntToPrimaryLights(uint32_t dynEntIndex, int32_t row, const float* box) {
  R_LinkDynEnt(dynEntIndex, row, box);
  if (row >= 0) R_LinkBoxEntityToPrimaryLights(dynEntIndex, static_cast<uint32_t>(row), box, box + 3);
}

void R_UnlinkDynEntFromPrimaryLights(uint32_t dynEntIndex, int32_t row) {
  R_UnlinkDynEnt(dynEntIndex, row);
  if (row >= 0) R_UnlinkEntityFromPrimaryLights(dynEntIndex, static_cast<uint32_t>(row));
}

bool R_IsEntityLinkedToLight(uint32_t entity, uint32_t row, uint32_t light) {
  const PrimaryLightWorld* w = s_world;
  if (!w || row >= 3 || !w->linkBits[row]) return false;
  // The range check must come before LinkBit: with three non-sun lights after leadingIndex 1,
  // entity 0 and light 5 would give bit 3, which belongs to entity 1 and light 2.
  if (static_cast<int32_t>(light) <= w->leadingIndex || static_cast<int32_t>(light) >= w->lightCount) return false;
  const uint32_t bit = LinkBit(w, entity, light);
  return (w->linkBits[row][bit / 32] >> (bit % 32)) & 1;
}

// Lights up to leadingIndex count as valid here too, unlike in the link test. The 64-bit compare
// keeps a large unsigned index from turning negative and passing.
bool R_IsLightIndexValid(uint32_t light) {
  return s_world && static_cast<int64_t>(light) < s_world->lightCount;
}
