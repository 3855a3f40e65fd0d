/*
 * Walks the asset hash table along each bucket's chain, either calling back under the reader lock
 * or copying headers out. Com_ForEachAssetOfKind joins the two: it gathers headers into a static
 * array through DB_EnumXAssets, then runs the function on them.
 */
#include "database/asset_enum.h"

#include "database/asset_hash.h"
#include "database/asset_lock.h"

namespace {

// Every hashed entry and every version kept aside fits: they all come from the entry pool.
XAssetHeader s_collected[XASSET_ENTRY_POOL_SIZE];
int32_t s_collectedCount;

void Collect(XAssetHeader header, void*) { s_collected[s_collectedCount++] = header; }

}  // namespace

void DB_EnumXAssets(XAssetType type, XAssetEnumCallback callback, void* userData, int32_t includeOverridden) {
  DB_LockRead();
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
    // Index 0 ends both the hash and the override chains, so pool slot 0 is never visited.
    for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
      const XAssetEntry& entry = g_assetEntryPool[i];
      if (entry.type != type) continue;
      callback(entry.header, userData);
      if (!includeOverridden) continue;
      for (uint32_t v = entry.nextOverride; v; v = g_assetEntryPool[v].nextOverride) callback(g_assetEntryPool[v].header, userData);
    }
  }
  DB_UnlockRead();
}

int32_t DB_GetAllXAssetOfType(XAssetType type, XAssetHeader* headers) {
  int32_t count = 0;
  DB_LockRead();
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
    for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
      if (g_assetEntryPool[i].type != type) continue;
      if (headers) headers[count] = g_assetEntryPool[i].header;
      ++count;
    }
  }
  DB_UnlockRead();
  return count;
}

void Com_ForEachAssetOfKind(XAssetType type, void (*function)(XAssetHeader header, void* userData), void* userData) {
  // A nested call from function would reset this count and overwrite s_collected while the loop
  // below still reads them.
  s_collectedCount = 0;
  DB_EnumXAssets(type, &Collect, nullptr, 1);
  for (int32_t i = 0; i < s_collectedCount; ++i) function(s_collected[i], userData);
}

// The last argument is ignored: headers needs room for every match, or may be null to get the
// count alone.
int32_t Com_GetAllAssetsOfKind(XAssetType type, XAssetHeader* headers, int32_t) { return DB_GetAllXAssetOfType(type, headers); }
