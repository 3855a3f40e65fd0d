#pragma once
// The fields of a material record that the frontend's lists read, and the material table that
// maps a sort index to its record.
#include <cstdint>

struct Material;

constexpr int32_t MATERIAL_SORT_KEY_OFFSET = 16;
constexpr int32_t MATERIAL_DRAW_LIST_OFFSET = 353;    // camera list kind; 8 and above: not drawn
constexpr int32_t MATERIAL_SHADOW_OFFSET = 354;       // 0x40 default shadow material, 0x80 its own
constexpr int32_t MATERIAL_SHADOW_CACHE_OFFSET = 355;  // bit 1: drawn every frame in cached views
// The byte after the technique word (at 356): bit 0 premultiplied alpha, bit 1 not drawn as a
// spark (and surface type 31 not marked), bit 2 never marked, bit 4 marks only flagged surfaces.
constexpr int32_t MATERIAL_FLAGS_OFFSET = 358;
constexpr int32_t MATERIAL_TECHNIQUE_SET_OFFSET = 360;
constexpr int32_t TECHNIQUE_SET_TECHNIQUES_OFFSET = 16;
constexpr int32_t TECHNIQUE_HEAT_MAP = 101;

uint64_t R_MaterialSortKey(const Material* material);
uint32_t R_MaterialSortIndex(const Material* material);  // sort-key bits 30-42
uint8_t R_MaterialDrawList(const Material* material);
uint8_t R_MaterialShadow(const Material* material);
bool R_MaterialShadowCached(const Material* material);  // the shadow-cache flag
bool R_MaterialHasHeatMapTechnique(const Material* material);
// The material's flags byte.
uint8_t R_MaterialFlags(const Material* material);
// Its colours are already multiplied by alpha (flags bit 0).
bool R_MaterialIsPremultiplied(const Material* material);

// The material of a sort index.
const Material* R_MaterialBySortIndex(uint32_t sortIndex);
// Tests: the table lookup (null: the asset database's material pool).
void R_SetMaterialTableForTest(const Material* (*lookup)(uint32_t sortIndex));
