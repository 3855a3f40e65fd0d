/*
 * Reads single fields out of material records by byte offset, and turns a sort index back into its
 * record. The readers take a valid material pointer without testing it. The lookup goes through
 * one replaceable function pointer, which falls back to the asset database when null is installed.
 */
#include "renderer/scene/r_material_fields.h"

#include <cstring>

#include "database/asset_pools.h"

namespace {
const uint8_t* Bytes(const Material* m) { return reinterpret_cast<const uint8_t*>(m); }
const Material* PoolMaterial(uint32_t sortIndex) { return DB_GetMaterialByIndex(static_cast<int32_t>(sortIndex)); }
const Material* (*s_lookup)(uint32_t) = PoolMaterial;
}  // namespace

uint64_t R_MaterialSortKey(const Material* m) {
  uint64_t key;
  std::memcpy(&key, Bytes(m) + MATERIAL_SORT_KEY_OFFSET, sizeof key);
  return key;
}
// The shift drops bits 0-29 and the mask keeps 13 bits, so the index lies in 0-8191.
uint32_t R_MaterialSortIndex(const Material* m) { return static_cast<uint32_t>(R_MaterialSortKey(m) >> 30) & 0x1FFF; }
uint8_t R_MaterialDrawList(const Material* m) { return Bytes(m)[MATERIAL_DRAW_LIST_OFFSET]; }
uint8_t R_MaterialShadow(const Material* m) { return Bytes(m)[MATERIAL_SHADOW_OFFSET]; }
bool R_MaterialShadowCached(const Material* m) { return (Bytes(m)[MATERIAL_SHADOW_CACHE_OFFSET] & 2) != 0; }
uint8_t R_MaterialFlags(const Material* m) { return Bytes(m)[MATERIAL_FLAGS_OFFSET]; }
bool R_MaterialIsPremultiplied(const Material* m) { return (R_MaterialFlags(m) & 1) != 0; }
bool R_MaterialHasHeatMapTechnique(const Material* m) {
  // Both pointers are copied out bytewise; slot 101 of 8-byte pointers lies at byte 16 + 808 = 824
  // of the set.
  const uint8_t* set;
  std::memcpy(&set, Bytes(m) + MATERIAL_TECHNIQUE_SET_OFFSET, sizeof set);
  if (!set) return false;
  const void* technique;
  std::memcpy(&technique, set + TECHNIQUE_SET_TECHNIQUES_OFFSET + 8 * TECHNIQUE_HEAT_MAP, sizeof technique);
  return technique != nullptr;
}

const Material* R_MaterialBySortIndex(uint32_t sortIndex) { return s_lookup(sortIndex); }
void R_SetMaterialTableForTest(const Material* (*lookup)(uint32_t)) { s_lookup = lookup ? lookup : PoolMaterial; }
