/*
 * Holds one shared surface pointer and walks the whole hash to refresh model surfaces, or copies
 * one model's record over another's.
 */
#include "database/asset_models.h"

#include <cstring>

#include "database/asset_hash.h"
#include "database/asset_lookup.h"
#include "database/assets/models.h"

namespace {
void* s_defaultModelSurfaces;
}  // namespace

void* DB_GetDefaultModelSurfaces() { return s_defaultModelSurfaces; }

void DB_SetDefaultModelSurfaces(void* surfaces) { s_defaultModelSurfaces = surfaces; }

void DB_RefreshModelSurfaces() {
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
    for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
      if (g_assetEntryPool[i].type != ASSET_TYPE_XMODEL) continue;
      // Starting at the live entry covers it and the versions kept aside; index 0 ends both
      // chains.
      for (uint32_t v = i; v; v = g_assetEntryPool[v].nextOverride) DB_UpdateXModelLodSurfaces(g_assetEntryPool[v].header.model);
    }
  }
}

void DB_ReplaceModel(const char* name, const char* sourceName) {
  XModel* model = DB_FindAssetHeader(ASSET_TYPE_XMODEL, name, 1).model;
  XModel* source = DB_FindAssetHeader(ASSET_TYPE_XMODEL, sourceName, 1).model;
  // A record copied onto itself would overlap, which memcpy does not allow.
  if (model == source) return;
  // The copy overwrites the name pointer too, so it is saved here and put back.
  const char* keptName = model->name;
  std::memcpy(model, source, sizeof(XModel));
  model->name = keptName;
}
