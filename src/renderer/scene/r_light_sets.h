#pragma once
// Light sets: the level's lists of lights that can light one mesh together, found through a
// hash of sorted light-index lists, and the box test against a light's volumes.
#include <cstdint>

#include "renderer/scene/r_scene.h"

constexpr uint32_t R_LIGHT_SET_BUCKETS = 74959;

// The record of the list (sorted first), 0 when none.
uint32_t R_FindLightSet(int32_t count, const uint16_t* lights);
uint32_t R_FindSortedLightSet(int32_t count, const uint16_t* sorted);
void R_BuildLightSetHash();
void R_SortLightIndices(uint16_t* out, int32_t count, const uint16_t* in);
// True when the box {centre, half-size} lies outside every volume of the light.
bool R_BoxMissesLightVolumes(const LightVolumes* light, const float* lightOrigin, const float* centre,
                             const float* halfSize);

// The table the hash is built over (the level's com_map table), and a forgotten hash (tests and
// a table change).
void R_SetLightSetTable(uint32_t count, const LightSetRecord* records);
void R_ForgetLightSetHash();
