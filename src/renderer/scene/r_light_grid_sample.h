#pragma once
// Light grid sampling: the eight grid points around a position, weighted trilinearly, with the
// blocked ones dropped, the light set that lights the position, the blended colours, and hero
// lights and an ambient term on top.
#include <cstdint>

#include "collision/cm_map.h"
#include "renderer/scene/r_light_grid.h"

struct LightSetRecord;

// 68-byte hero light of the world.
struct HeroLight {
  uint8_t kind;  // 2 spot
  uint8_t pad1[3];
  float color[3];
  float dir[3];
  uint8_t pad28[12];
  float origin[3];
  float radius;
  float cosHalfFovOuter;
  float cosHalfFovInner;
  int32_t exponent;
};
static_assert(sizeof(HeroLight) == 68, "hero light record");

// What sampling reads of the world besides the grid: the common world's lights and light sets
// and the world's hero lights.
struct LightGridLights {
  const PrimaryLight* lights;
  uint32_t lightCount;
  const LightSetRecord* sets;
  uint32_t setCount;
  const HeroLight* heroLights;
  int32_t heroCount;
};
// Null: no lights, no light sets and no hero lights.
void R_SetLightGridLights(const LightGridLights* lights);

constexpr uint32_t LIGHT_GRID_NO_PATCH = 1;
constexpr uint32_t LIGHT_GRID_ADD_LIGHT_COLOR = 2;
constexpr uint32_t LIGHT_GRID_NO_AVERAGE = 4;

struct LightGridRequest {
  uint16_t tag;
  uint8_t kind;               // 1 animated models, 0 static models and effects
  int32_t fallbackLightSet;   // -1 none
  uint8_t open;               // out: 0 when the position lies below the stored grid
  uint32_t flags;
  int32_t lightMode;          // 0, 1 or 2
  bool normalise;
  float position[3];
  const float* heroOrigin;    // each of these may be null
  const float* ambientA;
  const float* ambientB;
};

struct LightGridResult {
  uint8_t fallbackUsed;
  uint8_t count;
  uint8_t pad2[2];
  uint32_t colors[8];
  float weights[8];
  float total;
  uint16_t lightSet;
  uint8_t pad74[2];
  float sharedFraction;
  LightGridSH sh;
  float average[3];
  float lightShare;
  uint8_t pad240[16];
};
static_assert(sizeof(LightGridResult) == 256, "light grid result");

// 120-byte patch record of a frame.
struct LightGridPatch {
  uint16_t tag;
  uint8_t count;
  uint8_t pad3;
  uint32_t colors[8];
  float sharedFraction;
  float weights[8];
  float total;
  uint8_t pad76[4];
  float heroOrigin[3];
  float ambientA[3];
  float ambientB[3];
  uint8_t hasAmbientA;
  uint8_t hasAmbientB;
  uint8_t pad118[2];
};
static_assert(sizeof(LightGridPatch) == 120, "light grid patch record");

constexpr int32_t R_WARN_LIGHT_GRID_POINTS = 64;
constexpr int32_t R_WARN_LIGHT_GRID_PATCHES = 92;

// The frame's two patch records and how many are taken; the frame start clears the count.
const LightGridPatch* R_GetLightGridPatches(uint32_t* count);
void R_ResetLightGridPatches();

// The visibility trace from a position to a moved grid point: true when nothing blocks it.
// Tests install their own.
using LightGridSightFn = bool (*)(const float* from, const float* to);
void R_SetLightGridSightForTest(LightGridSightFn sight);

// Whether a spot or omni light reaches the point (the core's light-volume test).
bool R_PrimaryLightReachesPoint(const PrimaryLight* light, const float* point);
float R_PrimaryLightIntensityAt(const PrimaryLight* light, const float* position, const float* normal);
// 0 out of range, 2 lit (direction and colour written), 3 too close.
int32_t R_HeroLightAt(const HeroLight* light, const float* position, float* direction, float* color);

// corner: 0..7 (4a + 2b + c); cell: the base cell in world axes.
bool R_LightGridCornerVisible(const LightGrid* grid, int32_t corner, const int32_t cell[3], const float* position);
uint16_t R_LightGridSampleTree(const LightGrid* grid, const float* position, float weights[8],
                               LightGridEntry entries[8], uint8_t* open);
uint16_t R_LightGridSampleRows(const LightGrid* grid, const float* position, float weights[8],
                               LightGridEntry entries[8], uint8_t* open);
uint16_t R_LightGridGatherCorners(const LightGrid* grid, const float* position, int32_t fallbackLightSet,
                                  uint32_t colors[8], float weights[8], uint8_t* count, uint8_t* open,
                                  float* sharedWeight, float* reservedWeight, float* totalWeight);
void R_LightGridSample(const LightGrid* grid, LightGridRequest* request, LightGridResult* out);
// out, when given: the average colour and the light-share sum.
uint16_t R_LightGridSampleModel(const LightGrid* grid, const float* position, int32_t fallbackLightSet, uint16_t tag,
                                uint8_t kind, const float* ambientA, const float* ambientB, float* out);
void R_LightGridSampleFxColor(const LightGrid* grid, const float* position, float* rgb);

// Blends plain colour records by weight into one (hero and ambient terms as the sampling adds).
void R_LightGridBlendColors(const LightGrid* grid, uint32_t count, const uint32_t* colors, const float* weights,
                            float total, const float* heroOrigin, const float* ambientA, const float* ambientB,
                            uint8_t out[LIGHT_GRID_COLOR_BYTES]);
// The integer weights of a blend: they sum to 256.
void R_LightGridBlendWeights(uint32_t count, const float* weights, float total, uint16_t* out);

// The sorted log of sampled grid points kept while r_vc_makelog is set.
uint32_t R_GetLightGridLogCount();
void R_ClearLightGridLog();
