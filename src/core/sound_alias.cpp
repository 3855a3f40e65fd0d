/*
 * Looks up a sound alias, turning a missing or default asset into null.
 */
#include "core/sound_alias.h"

#include "database/asset_hash.h"

void* Com_FindSoundAlias(const char* name) {
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_SOUND, name, 0);
  if (!header.data || DB_IsAssetMissingOrDefault(ASSET_TYPE_SOUND, name)) return nullptr;
  return header.data;
}
