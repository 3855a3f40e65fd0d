#include "database/asset_hash.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/zone_table.h"

XAssetEntry g_assetEntryPool[XASSET_ENTRY_POOL_SIZE];
uint32_t g_assetHashTable[XASSET_ENTRY_POOL_SIZE];

namespace {
uint32_t s_freeEntryHead;
}  // namespace


namespace {

// Per byte: the value the hash adds (bytes taken as signed, 'A'..'Z' folded to lower case, a
// backslash counted as a slash) and the byte's lower-case form for name comparison.
struct NameTables {
  int32_t hashValue[256];
  uint8_t lower[256];
};

constexpr NameTables MakeNameTables() {
  NameTables t{};
  for (int32_t i = 0; i < 256; ++i) {
    int32_t c = i < 128 ? i : i - 256;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == '\\') c = '/';
    t.hashValue[i] = c;
    t.lower[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
  }
  return t;
}

constexpr NameTables s_nameTables = MakeNameTables();

// Equal ignoring ASCII case (as I_CompareNoCase == 0). Names are nearly always asked for
// with the case they are stored with, so the library's exact compare settles most lookups.
inline bool NamesMatch(const char* stored, const char* name) {
  if (std::strcmp(stored, name) == 0) return true;
  for (;; ++stored, ++name) {
    uint8_t a = static_cast<uint8_t>(*stored);
    uint8_t b = static_cast<uint8_t>(*name);
    if (a != b && s_nameTables.lower[a] != s_nameTables.lower[b]) return false;
    if (!a) return true;
  }
}

// h = h * 31 + c over the name's bytes, four bytes per step so that the multiplications of
// one step do not wait on each other.
inline uint32_t HashBytes(uint32_t h, const uint8_t* p, size_t length) {
  const int32_t* v = s_nameTables.hashValue;
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    uint32_t block = static_cast<uint32_t>(v[p[i]]) * 29791u + static_cast<uint32_t>(v[p[i + 1]]) * 961u +
                     static_cast<uint32_t>(v[p[i + 2]]) * 31u + static_cast<uint32_t>(v[p[i + 3]]);
    h = h * 923521u + block;
  }
  for (; i < length; ++i) h = h * 31u + static_cast<uint32_t>(v[p[i]]);
  return h;
}

inline const char* EntryName(const XAssetEntry* entry) {
  const char* name;
  std::memcpy(&name, static_cast<const char*>(entry->header.data) + DB_XAssetNameOffsets[entry->type], sizeof(name));
  return name;
}

}  // namespace

uint32_t DB_HashAssetName(XAssetType type, const char* name) {
  return HashBytes(type, reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

void DB_InitEntryPool() {
  std::memset(g_assetHashTable, 0, sizeof(g_assetHashTable));
  std::memset(g_assetEntryPool, 0, sizeof(g_assetEntryPool));
  for (uint32_t i = 1; i + 1 < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++i) g_assetEntryPool[i].nextFree = i + 1;
  g_assetEntryPool[XASSET_ENTRY_POOL_SIZE - 1].nextFree = 0;
  s_freeEntryHead = 1;
}

int32_t DB_GetFreeEntryCount() {
  int32_t count = 0;
  for (uint32_t i = s_freeEntryHead; i; i = g_assetEntryPool[i].nextFree) ++count;
  return count;
}

const char* DB_GetEntryName(const XAssetEntry* entry) {
  return DB_GetXAssetHeaderName(static_cast<XAssetType>(entry->type), entry->header);
}

XAssetEntry* DB_FindXAssetEntry(XAssetType type, const char* name) {
  for (uint32_t i = g_assetHashTable[DB_AssetBucket(type, name)]; i; i = g_assetEntryPool[i].nextHash) {
    XAssetEntry* entry = &g_assetEntryPool[i];
    if (entry->type == type && NamesMatch(EntryName(entry), name)) return entry;
  }
  return nullptr;
}

XAssetHeader DB_FindXAssetBaseHeader(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  if (!entry) return XAssetHeader{nullptr};
  while (entry->nextOverride) entry = &g_assetEntryPool[entry->nextOverride];
  return entry->header;
}

XAssetEntry* DB_AllocXAssetEntry(XAssetType type, uint32_t zoneIndex) {
  uint32_t index = s_freeEntryHead;
  if (!index) DB_FatalUnderWriteLock(ERR_LITERAL "Could not allocate asset - increase XASSET_ENTRY_POOL_SIZE");
  XAssetEntry* entry = &g_assetEntryPool[index];
  s_freeEntryHead = entry->nextFree;
  entry->header = DB_AllocXAssetHeader(type);
  entry->type = type;
  entry->zoneIndex = static_cast<uint8_t>(zoneIndex);
  entry->nextHash = 0;
  entry->nextOverride = 0;
  entry->nextFree = 0;
  entry->flags = DB_IsZoneTransient(zoneIndex) ? ASSET_ENTRY_TRANSIENT : 0;
  return entry;
}

void DB_FreeXAssetEntry(XAssetEntry* entry) {
  DB_FreeXAssetHeader(static_cast<XAssetType>(entry->type), entry->header);
  entry->nextFree = s_freeEntryHead;
  s_freeEntryHead = DB_EntryIndex(entry);
}

void DB_LinkEntryToBucket(XAssetEntry* entry, uint32_t bucket) {
  entry->nextHash = g_assetHashTable[bucket];
  g_assetHashTable[bucket] = DB_EntryIndex(entry);
}

bool DB_AssetExists(XAssetType type, const char* name) {
  DB_LockRead();
  bool found = DB_FindXAssetEntry(type, name) != nullptr;
  DB_UnlockRead();
  return found;
}

bool DB_IsAssetMissingOrDefault(XAssetType type, const char* name) {
  DB_LockRead();
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  bool missing = !entry || entry->zoneIndex == 0;
  DB_UnlockRead();
  return missing;
}

int32_t DB_GetSoundIndex(const char* name, uint16_t* index) {
  DB_LockRead();
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_SOUND, name);
  int32_t found = 0;
  *index = 0;
  if (entry) {
    *index = static_cast<uint16_t>(DB_GetSoundPoolIndex(entry->header));
    found = 1;
  }
  DB_UnlockRead();
  return found;
}
