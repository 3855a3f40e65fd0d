#pragma once
// The asset name hash: one table of entries found by type and name, each holding a header
// record of its type's pool. Entries are addressed by index; index 0 means none.
#include <cstdint>

#include "database/asset_types.h"

constexpr int32_t XASSET_ENTRY_POOL_SIZE = 73727;

enum XAssetEntryFlags : uint8_t {
  ASSET_ENTRY_IN_USE = 1,      // handed out to a caller outside the database thread
  ASSET_ENTRY_REFERENCED = 2,  // referred to by an asset of a loaded zone
  ASSET_ENTRY_REMARKING = 4,   // a mark pass runs again on it after its contents changed
  ASSET_ENTRY_TRANSIENT = 8,   // listed in the transient entry table
};

struct XAssetEntry {
  uint32_t type;
  XAssetHeader header;
  uint8_t zoneIndex;  // 1..80; 0 for a default entry
  uint8_t flags;
  uint32_t nextHash;
  uint32_t nextOverride;  // earlier versions kept aside
  uint32_t nextFree;
};

extern XAssetEntry g_assetEntryPool[XASSET_ENTRY_POOL_SIZE];
extern uint32_t g_assetHashTable[XASSET_ENTRY_POOL_SIZE];

// What a lookup compares for an entry before it touches the entry or its header, kept beside
// the entries (same index): the full name hash, the type and, when it fits, a copy of the
// name's text. Whoever gives an entry of a bucket new contents or a new name refreshes it.
constexpr uint8_t XASSET_KEY_NO_TYPE = 0xFF;    // the header has no name: never matches
constexpr uint8_t XASSET_KEY_LONG_NAME = 0xFF;  // the name is read from the header
struct alignas(64) XAssetEntryKey {
  uint32_t hash;
  uint8_t type;
  uint8_t length;  // of the name, or XASSET_KEY_LONG_NAME
  char text[58];   // the name and its terminator when it fits
};
static_assert(sizeof(XAssetEntryKey) == 64, "one cache line per key");
static_assert(ASSET_TYPE_COUNT < XASSET_KEY_NO_TYPE, "types fit the key");

extern XAssetEntryKey g_assetEntryKeys[XASSET_ENTRY_POOL_SIZE];
// Takes the key from the entry's header as it is now.
void DB_RefreshEntryKey(const XAssetEntry* entry);

inline XAssetEntry* DB_EntryAt(uint32_t index) { return index ? &g_assetEntryPool[index] : nullptr; }
inline uint32_t DB_EntryIndex(const XAssetEntry* entry) {
  return entry ? static_cast<uint32_t>(entry - g_assetEntryPool) : 0;
}

// The case-folding name hash (a backslash counts as a slash), seeded with the type.
uint32_t DB_HashAssetName(XAssetType type, const char* name);
inline uint32_t DB_AssetBucket(XAssetType type, const char* name) {
  return DB_HashAssetName(type, name) % static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE);
}

// Empties the buckets and links the entry free list in index order (entry 0 is never used).
void DB_InitEntryPool();
// Number of entries on the free list.
int32_t DB_GetFreeEntryCount();

// A name's hash and length, taken once per lookup and outside the lock.
struct XAssetLookupName {
  const char* name;
  uint32_t hash;
  uint32_t length;
};
XAssetLookupName DB_PrepareLookupName(XAssetType type, const char* name);

// The caller holds a lock.
XAssetEntry* DB_FindXAssetEntry(XAssetType type, const char* name);
XAssetEntry* DB_FindPreparedXAssetEntry(XAssetType type, const XAssetLookupName& name);
// The earliest loaded version of the asset of that name (end of its override list).
XAssetHeader DB_FindXAssetBaseHeader(XAssetType type, const char* name);
// The caller holds the writer lock.
XAssetEntry* DB_AllocXAssetEntry(XAssetType type, uint32_t zoneIndex);
void DB_FreeXAssetEntry(XAssetEntry* entry);
// Also takes the entry's key from its header.
void DB_LinkEntryToBucket(XAssetEntry* entry, uint32_t bucket);
const char* DB_GetEntryName(const XAssetEntry* entry);

// The lookup of the whole program. Outside the database thread a miss waits until the
// database is idle (the asset may still arrive); with allowCreateDefault a name that no zone
// provides gets a default entry that carries the type's default contents under that name.
XAssetHeader DB_FindAssetHeader(XAssetType type, const char* name, int32_t allowCreateDefault);
// Marks the map's com_map asset in use; a map without one is fatal.
XAssetHeader DB_FindComMap(const char* name);
// Neither waits nor creates a default.
bool DB_AssetExists(XAssetType type, const char* name);
bool DB_IsAssetMissingOrDefault(XAssetType type, const char* name);
// 1 and the sound's record index in the sound pool when a sound of that name is hashed.
int32_t DB_GetSoundIndex(const char* name, uint16_t* index);
