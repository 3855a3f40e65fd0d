// Material lookups by name, the technique queries and the materials-changed mark.
#include "database/asset_hash.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "database/db_transient.h"
#include "anim/xmodel.h"
#include "core/hunk.h"
#include "renderer/scene/r_asset_data.h"

namespace {
Material* s_defaultMaterial;
int32_t s_materialsValid;
int32_t s_materialsChanged;

// Technique slot 2 alone does not make a material drawable.
constexpr int32_t kIgnoredTechniqueSlot = 2;
constexpr uint8_t kTessellationPass = 1;

void* AllocModelMemory(int32_t size) { return Hunk_AllocDefault(static_cast<size_t>(size)); }
}  // namespace

Material* R_GetDefaultMaterial() { return s_defaultMaterial; }
void R_SetDefaultMaterial(Material* material) { s_defaultMaterial = material; }

Material* R_FindMaterial(const char* name) {
  Material* found = DB_FindAssetHeader(ASSET_TYPE_MATERIAL, name, 0).material;
  if (found) return found;
  // A missing name gets the database's default asset; where the zones hold none (materials
  // are not entered on this server) asking for one would end the process, so the renderer's
  // default material stands in.
  if (!DB_AssetExists(ASSET_TYPE_MATERIAL, DB_XAssetDefaultNames[ASSET_TYPE_MATERIAL])) return s_defaultMaterial;
  return DB_FindAssetHeader(ASSET_TYPE_MATERIAL, name, 1).material;
}

Material* R_FindMaterialOrDefault(const char* name) {
  if (!name[0]) return s_defaultMaterial;
  return R_FindMaterial(name);
}

bool R_IsDefaultMaterial(const Material* material) {
  // Without both records there is nothing to compare but the references themselves.
  if (!material || !s_defaultMaterial) return material == s_defaultMaterial;
  return material->techniqueSet == s_defaultMaterial->techniqueSet && material->tableA == s_defaultMaterial->tableA &&
         material->tableB == s_defaultMaterial->tableB;
}

XModel* R_RegisterModelIfPresent(const char* name) {
  if (!DB_IsTransientModelResident(name, ASSET_TYPE_XMODEL)) return nullptr;
  return XModel_GetByName(name, AllocModelMemory, AllocModelMemory);
}

bool R_MaterialIsEmpty(const Material* material) {
  const TechniqueSet* set = material->techniqueSet;
  if (!set) return true;
  for (int32_t slot = 0; slot < TECHNIQUE_SET_SLOT_COUNT; ++slot)
    if (slot != kIgnoredTechniqueSlot && set->techniques[slot]) return false;
  return true;
}

bool R_TechniqueHasTessellationPass(const MaterialTechnique* technique) {
  for (uint32_t i = 0; i < technique->passCount; ++i)
    if (technique->passes[i].passKind == kTessellationPass) return true;
  return false;
}

void R_MarkMaterialsChanged() {
  s_materialsValid = 0;
  s_materialsChanged = 1;
}

int32_t R_CheckMaterialsChanged() {
  // The flag is never cleared: once a material record moved, the word stays 0.
  if (!s_materialsChanged) s_materialsValid = 1;
  return s_materialsValid;
}

void R_ResetMaterialsChangedForTest() {
  s_materialsValid = 0;
  s_materialsChanged = 0;
}
