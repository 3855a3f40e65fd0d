#pragma once
// Technique selection: a batch's 64-bit material key and the recording's technique type give the
// material and technique it is drawn with (or a refusal), and the lights of its light set are
// bound into the code-constant source's four light slots with their shadow matrices.
#include <cstdint>

#include "renderer/backend/r_code_constants.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/scene/r_gen_drawsurfs.h"

struct Material;
struct MaterialTechnique;
struct LightSetRecord;

constexpr int32_t R_TECHNIQUE_DEPTH = 0;
constexpr int32_t R_TECHNIQUE_DEPTH_2 = 1;
constexpr int32_t R_TECHNIQUE_LIT = 7;
constexpr int32_t R_TECHNIQUE_FORCED = 99;
constexpr int32_t R_TECHNIQUE_SPECIAL = 100;
constexpr int32_t R_TECHNIQUE_KIND_VARIANT = 103;  // vertex kinds 3 and 5
constexpr int32_t R_TECHNIQUE_ALTERNATE = 206;

struct ShadowRecord {
  float matrix[4][4];
  uint8_t rest[64];
};
struct LightRecord {
  uint8_t kind;  // 1: uses the fixed shadow record
  int32_t shadowIndex;
};
// The view's light data the frame set-up fills.
struct ViewLightData {
  const uint16_t* litTechniques;  // by vertex kind + light-set id
  uint32_t litTechniqueCount;
  const uint32_t* shadowedLights;  // bit n mod 32 of word n / 32
  const ShadowRecord* fixedShadow;
  const LightRecord* lights;
  uint32_t lightCount;
  const ShadowRecord* shadows;
  uint32_t shadowCount;
};

// A list's lighting parameters, as its batch block points at them.
struct LightingParams {
  uint8_t shadowSwitch;
};

struct BatchDrawArgs {
  DrawContext context;
  const BatchBlock* block;  // lightingSource: the list's LightingParams
  int32_t techniqueType;
};

// What selection reads of materials; tests install their own.
struct TechniqueServices {
  const Material* (*bySortIndex)(uint32_t sortIndex);
  bool (*defaultDepthBit)(const Material* material);
  uint8_t (*firstPassIndex)(const Material* material, int32_t technique);
  bool (*passDraws)(const Material* material, uint32_t pass);
  const Material* defaultDepthMaterial;
  bool optionalFeature;  // what technique flag bit 0 asks for
};
void R_SetTechniqueServicesForTest(const TechniqueServices* services);
// The light-set table that light-set ids index.
void R_SetTechniqueLightSets(const LightSetRecord* records, uint32_t count, uint32_t firstSingleLight);

const MaterialTechnique* R_MaterialTechnique(const Material* material, int32_t technique);
bool R_SelectBatchTechnique(const BatchDrawArgs* args, uint64_t key);
bool R_BindMaterialTechnique(DrawContext context, const Material* material, int32_t technique);
void R_SetLightSet(CodeConstantSource* source, uint32_t id, bool scale1, bool scale2, const LightingParams* params);
bool R_LightSetsShareLight(uint32_t a, uint32_t b);
// The light of a light-set id past the stored sets (the first stored light otherwise).
uint32_t R_SingleLightOfSet(uint32_t id);
bool R_SetModelLightingValue(CodeConstantSource* source, float value);
bool R_SetModelLightingId(CodeConstantSource* source, int32_t id);
bool R_UseNvidiaPath();
