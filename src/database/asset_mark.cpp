#include "database/asset_mark.h"

#include "database/asset_pools.h"
#include "database/db_state.h"

XAssetMarkWalk DB_XAssetMarkWalks[ASSET_TYPE_COUNT];
uint8_t g_markBits;
int32_t g_markWhileIdle;
XAssetEntry* g_markingEntry;

namespace {

// Types whose assets never enter the hash: their mark answers "already marked".
bool IsNeverFollowed(uint32_t type) {
  return (type >= ASSET_TYPE_MATERIAL && type <= ASSET_TYPE_TECHSET) || type == ASSET_TYPE_COLORIZATION ||
         type == ASSET_TYPE_COLORIZATIONSET || type == ASSET_TYPE_TONEMAPPING;
}

// Types that have a name but no tables.
bool HasNoTables(uint32_t type) {
  return type == ASSET_TYPE_UI_MAP || (type >= ASSET_TYPE_AITYPE && type <= ASSET_TYPE_XMODELALIAS);
}

}  // namespace

int32_t DB_MarkAssetEntry(XAssetType type, XAssetHeader header, int32_t mark) {
  const char* name = DB_GetXAssetHeaderName(type, header);
  XAssetEntry* entry = nullptr;
  for (uint32_t i = g_assetHashTable[DB_AssetBucket(type, name)]; i; i = g_assetEntryPool[i].nextHash) {
    if (g_assetEntryPool[i].type == type && g_assetEntryPool[i].header.data == header.data) {
      entry = &g_assetEntryPool[i];
      break;
    }
  }
  if (!entry) return 0;
  // An evicted transient asset: present for a check, never marked.
  if (!g_transientOnlyChange && entry->flags == ASSET_ENTRY_TRANSIENT && entry->zoneIndex == 0) return mark == 0 ? 1 : 0;
  if (entry->flags & g_markBits) return 1;
  if (mark == 0) return 0;
  if (entry->zoneIndex == 0 && !g_markWhileIdle) return 0;
  entry->flags |= g_markBits;
  return 1;
}

int32_t DB_MarkXAssetReference(XAssetType type, XAssetHeader* field) {
  if (!field->data) return 1;
  if (IsNeverFollowed(type)) return 1;
  // A zone may leave any of its bytes where a reference is expected (an array taken by offset
  // is not walked again when it is loaded): what is no record of the type's pool is no asset,
  // and neither its name nor its fields may be read.
  if (!DB_IsXAssetPoolRecord(type, field->data)) return 0;
  if (DB_MarkAssetEntry(type, *field, 0) == 1) return 1;
  if (DB_XAssetMarkWalks[type] && !DB_XAssetMarkWalks[type](*field)) return 0;
  return DB_MarkAssetEntry(type, *field, 1) ? 1 : 0;
}

int32_t DB_MarkXAsset() {
  XAssetEntry* entry = g_markingEntry;
  if (HasNoTables(entry->type)) return 1;
  return DB_MarkXAssetReference(static_cast<XAssetType>(entry->type), &entry->header);
}

int32_t DB_RunMarkPass(XAssetEntry* entry, uint8_t markBits, int32_t markWhileIdle) {
  g_markBits = markBits;
  g_markWhileIdle = markWhileIdle;
  g_markingEntry = entry;
  return DB_MarkXAsset();
}
