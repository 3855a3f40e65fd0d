#pragma once
// The primary-light queries that choose a model's light set, and the per-entity link bits of the
// world's non-sun primary lights.
#include <cstdint>

#include "collision/cm_map.h"

struct LightVolumes;

// The world's lights as these queries read them. The non-sun lights are leadingIndex + 1 up to
// (not including) lightCount.
struct PrimaryLightWorld {
  const PrimaryLight* lights;
  int32_t leadingIndex;
  int32_t lightCount;
  const LightVolumes* volumes;  // per light; null when no light has influence volumes
  uint32_t* linkBits[3];        // per row: the entity x light bit arrays
  uint16_t* entityLightSets;    // row 0's light set of each entity
};
// Null: no world, so no light touches anything.
void R_SetPrimaryLightWorld(const PrimaryLightWorld* world);
const PrimaryLightWorld* R_GetPrimaryLightWorld();

// Boxes are a centre and half extents; spheres a centre and a radius.
bool R_PrimaryLightTouchesBox(const PrimaryLight* light, const LightVolumes* volumes, const float* centre,
                              const float* halfSize);
uint16_t R_GetNonSunPrimaryLightForBox(const float* centre, const float* halfSize);
uint16_t R_GetPrimaryLightSetForPoint(const float* centre);
uint16_t R_GetNonSunPrimaryLightForSphere(const float* centre, float radius);

void R_LinkBoxEntityToPrimaryLights(uint32_t entity, uint32_t row, const float* centre, const float* halfSize);
void R_UnlinkEntityFromPrimaryLights(uint32_t entity, uint32_t row);
// A dynamic entity of an effect (row 0 models, row 1 brush models; box: centre, half extents):
// its cells, then its primary-light bits.
void R_LinkDynEntToPrimaryLights(uint32_t dynEntIndex, int32_t row, const float* box);
void R_UnlinkDynEntFromPrimaryLights(uint32_t dynEntIndex, int32_t row);
bool R_IsEntityLinkedToLight(uint32_t entity, uint32_t row, uint32_t light);
bool R_IsLightIndexValid(uint32_t light);

// The influence volumes of a light against a point and a sphere: true when every volume excludes
// it (a light without volumes excludes nothing).
bool R_TestLightVolumesPoint(const LightVolumes* volumes, const float* lightOrigin, const float* point);
bool R_TestLightVolumesSphere(const LightVolumes* volumes, const float* lightOrigin, const float* centre, float radius);
