/*
 * Keeps the tables of transient zones, their pools and their assets, and hands out the memory such
 * zones load into. The lists in the base zones fill the tables, after which the pools get their
 * memory, cut into equal slots within a pool. Loading a zone takes a slot off its pool's free list
 * and allocates from it between the begin and end calls; freeing the zone puts the slot back. The
 * bucket tables must be set to empty before the first lookup.
 */
#include "database/db_transient.h"

#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/scratch.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/db_rawfile.h"
#include "database/db_thread.h"
#include "database/db_zone_memory.h"

namespace {
const char kTransientMark[] = "mp_transient";
const char* const kBaseZones[4] = {"common_core_mp", "common_core_dlc_updated_mp", "common_alien_mp",
                                   "common_alien_dlc_updated_mp"};

TransientPool s_pools[MAX_TRANSIENT_POOLS];
int32_t s_poolCount;
TransientSlot s_slots[MAX_TRANSIENT_SLOTS];
int32_t s_slotsTaken;
TransientFile s_files[MAX_TRANSIENT_FILES];
int32_t s_fileCount;
uint16_t s_fileBuckets[TRANSIENT_FILE_BUCKETS];
TransientAsset s_assets[MAX_TRANSIENT_ASSETS];
int32_t s_assetCount;
uint16_t s_assetBuckets[TRANSIENT_ASSET_BUCKETS];
bool s_listsLoaded;
int32_t s_currentFile = -1;

// Links in the records are signed, so the end mark -1 cast to uint16_t gives 0xFFFF and stops a
// lookup with the same test as an empty bucket.
constexpr uint16_t kEmptyBucket = 0xFFFF;

uint32_t TransientKey(const char* name, int32_t type) {
  return DB_HashZoneName(name) ^ static_cast<uint32_t>(type);
}

int32_t FindAsset(uint32_t key) {
  for (uint16_t i = s_assetBuckets[key % TRANSIENT_ASSET_BUCKETS]; i != kEmptyBucket;
       i = static_cast<uint16_t>(s_assets[i].nextInBucket)) {
    if (s_assets[i].key == key) return i;
  }
  return -1;
}

// Appends index at the end of the chain that starts at head.
template <class Record>
void AppendToBucket(uint16_t* head, Record* records, int32_t index) {
  // Adding at the tail keeps the oldest record first, so when a key is stored twice without
  // skipExisting the lookups find the first one.
  records[index].nextInBucket = -1;
  if (*head == kEmptyBucket) {
    *head = static_cast<uint16_t>(index);
    return;
  }
  int32_t i = *head;
  while (records[i].nextInBucket != -1) i = records[i].nextInBucket;
  records[i].nextInBucket = static_cast<int16_t>(index);
}

[[noreturn]] void Fatal(const char* text) {
  Com_RaiseError(ERR_FATAL, "%s", text);
  Sys_Error("%s", text);
}

// A little-endian reader over the inflated list that refuses to step past its end.
struct ListReader {
  const uint8_t* data;
  size_t size;
  size_t at;
  // Sticky: once a read fails, every later one gives 0 or an empty text without moving, so several
  // reads can share one test.
  bool ok;

  uint32_t U32() {
    if (!ok || size - at < 4) {
      ok = false;
      return 0;
    }
    uint32_t v = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                 static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    at += 4;
    return v;
  }
  uint8_t U8() {
    if (!ok || at >= size) {
      ok = false;
      return 0;
    }
    return data[at++];
  }
  const char* Text() {
    if (!ok) return "";
    const void* end = std::memchr(data + at, 0, size - at);
    if (!end) {
      ok = false;
      return "";
    }
    const char* text = reinterpret_cast<const char*>(data + at);
    at = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return text;
  }
};

// Gives a pool its memory and links its slots into a free list. A list must have named the pool
// and set slotSize before. Slot numbers run on through s_slots across the pools: after 18 slots
// for the first pool, the second starts at 18.
void CreatePool(const char* name, uint32_t count) {
  int32_t index = -1;
  for (int32_t i = 0; i < s_poolCount && i < MAX_TRANSIENT_POOLS; ++i) {
    if (std::strcmp(s_pools[i].name, name) == 0) index = i;
  }
  if (index < 0) {
    Com_RaiseError(ERR_FATAL, "Transient pool '%s' not found!", name);
    Sys_Error("Transient pool '%s' not found!", name);
  }
  if (s_slotsTaken + static_cast<int32_t>(count) > MAX_TRANSIENT_SLOTS) Fatal(ERR_LITERAL "DB_CreateTransientPools: out of transient slots");
  TransientPool& pool = s_pools[index];
  pool.slotCount = count;
  pool.memory = static_cast<uint8_t*>(
      Hunk_AllocZoneMemory(static_cast<size_t>(count * pool.slotSize), 4096, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_MAIN_HIGH));
  pool.slots = &s_slots[s_slotsTaken];
  for (uint32_t k = 0; k < count; ++k) {
    TransientSlot& slot = s_slots[s_slotsTaken + static_cast<int32_t>(k)];
    std::memset(&slot, 0, sizeof(slot));
    slot.pool = static_cast<uint8_t>(index);
    slot.nextFree = k + 1 < count ? static_cast<uint8_t>(s_slotsTaken + static_cast<int32_t>(k) + 1) : TRANSIENT_NONE;
  }
  pool.freeSlot = count ? static_cast<uint8_t>(s_slotsTaken) : TRANSIENT_NONE;
  s_slotsTaken += static_cast<int32_t>(count);
}
}  // namespace

void DB_ClearTransientTables() {
  std::memset(s_pools, 0, sizeof(s_pools));
  // A zero would name slot 0 as free, so an empty pool needs TRANSIENT_NONE.
  for (TransientPool& pool : s_pools) pool.freeSlot = TRANSIENT_NONE;
  s_poolCount = 0;
  std::memset(s_slots, 0, sizeof(s_slots));
  s_slotsTaken = 0;
  std::memset(s_files, 0, sizeof(s_files));
  s_fileCount = 0;
  std::memset(s_fileBuckets, 0xFF, sizeof(s_fileBuckets));
  s_currentFile = -1;
}

void DB_ResetTransientPools() {
  Hunk_FreeZoneMark(kTransientMark, ZONE_END_HIGH);
  std::memset(s_slots, 0, sizeof(s_slots));
  s_slotsTaken = 0;
  for (TransientPool& pool : s_pools) {
    pool.memory = nullptr;
    pool.slots = nullptr;
    pool.freeSlot = TRANSIENT_NONE;
  }
}

void DB_ResetTransientAssetTable() {
  s_assetCount = 0;
  std::memset(s_assetBuckets, 0xFF, sizeof(s_assetBuckets));
}

// Needed before the first lookup: zero-filled buckets would point at record 0, whose zero link
// leads back to itself, and a search for a missing key would not end.
void DB_InitTransient() {
  DB_ClearTransientTables();
  DB_ResetTransientAssetTable();
  s_listsLoaded = false;
}

// The first base zone to go drops the lists of the others too. Clearing s_listsLoaded makes later
// calls return at once and lets DB_LoadTransientAssetLists read the lists anew.
void DB_DropTransientListsForZone(const char* zoneName) {
  if (!s_listsLoaded) return;
  for (const char* base : kBaseZones) {
    if (std::strcmp(zoneName, base) != 0) continue;
    s_listsLoaded = false;
    DB_ResetTransientPools();
    DB_ClearTransientTables();
    return;
  }
}

// The slot size grows to the largest request and does not shrink here. Growth over the budget is
// still applied and just reported, so the caller can unlock before it raises the error.
bool DB_AddTransientPool(const char* name, uint64_t size, int32_t* poolIndex) {
  int32_t index = -1;
  for (int32_t i = 0; i < s_poolCount; ++i) {
    if (std::strcmp(s_pools[i].name, name) == 0) index = i;
  }
  if (index < 0) {
    if (s_poolCount >= MAX_TRANSIENT_POOLS) {
      DB_FatalUnderWriteLock(ERR_LITERAL "Too many transient pools (at most %d)", MAX_TRANSIENT_POOLS);
    }
    index = s_poolCount++;
    std::memset(&s_pools[index], 0, sizeof(s_pools[index]));
    I_CopyTerminated(s_pools[index].name, name, sizeof(s_pools[index].name));
  }
  TransientPool& pool = s_pools[index];
  // Rounds up to 4096 and adds two pages: 5000 + 12287 = 17287 is cut to 16384, which is 8192 for
  // the data plus 8192.
  uint64_t wanted = (size + 12287) & ~uint64_t{4095};
  bool overBudget = false;
  if (wanted > pool.slotSize) {
    overBudget = pool.slotSize != 0 && wanted - pool.slotSize > TRANSIENT_BUDGET_GROWTH;
    pool.slotSize = wanted;
  }
  pool.freeSlot = TRANSIENT_NONE;
  if (poolIndex) *poolIndex = index;
  return overBudget;
}

int32_t DB_FindTransientFile(uint32_t nameHash) {
  for (uint16_t i = s_fileBuckets[nameHash % TRANSIENT_FILE_BUCKETS]; i != kEmptyBucket;
       i = static_cast<uint16_t>(s_files[i].nextInBucket)) {
    if (s_files[i].nameHash == nameHash) return i;
  }
  return -1;
}

// With skipExisting a file already listed keeps its pool and slot, and its index comes back so
// that new assets join it. Otherwise a second record goes behind the first.
int32_t DB_AddTransientFile(const char* name, int32_t pool, int32_t skipExisting) {
  uint32_t h = DB_HashZoneName(name);
  if (skipExisting) {
    int32_t existing = DB_FindTransientFile(h);
    if (existing >= 0) return existing;
  }
  if (s_fileCount >= MAX_TRANSIENT_FILES) {
    DB_FatalUnderWriteLock(ERR_LITERAL "Too many transient files, consider increasing the buffer (MAX_TRANSIENT_FILES = %d)",
                           s_fileCount);
  }
  int32_t index = s_fileCount++;
  TransientFile& file = s_files[index];
  std::memset(&file, 0, sizeof(file));
  file.nameHash = h;
  file.pool = static_cast<uint8_t>(pool);
  file.slot = TRANSIENT_NONE;
  I_CopyTerminated(file.name, name, sizeof(file.name));
  AppendToBucket(&s_fileBuckets[h % TRANSIENT_FILE_BUCKETS], s_files, index);
  return index;
}

void DB_AddTransientAsset(uint32_t key, int32_t file, int32_t skipExisting) {
  if (skipExisting && FindAsset(key) >= 0) return;
  if (s_assetCount >= MAX_TRANSIENT_ASSETS) {
    DB_FatalUnderWriteLock(ERR_LITERAL "Too many transient assets, consider increasing the buffer (MAX_TRANSIENT_ASSETS = %d)",
                           MAX_TRANSIENT_ASSETS);
  }
  int32_t index = s_assetCount++;
  TransientAsset& asset = s_assets[index];
  std::memset(&asset, 0, sizeof(asset));
  asset.key = key;
  asset.file = static_cast<uint16_t>(file);
  AppendToBucket(&s_assetBuckets[key % TRANSIENT_ASSET_BUCKETS], s_assets, index);
}

// The list holds a version byte and a pool count, then per pool a name, slot size and file count,
// and per file a name, a one-byte asset count and its 32-bit keys. With mp_char_head as the first
// pool, its files start at byte 1 + 4 + 13 + 4 + 4 = 26. Records read before damage is met stay in
// the tables.
void DB_ParseTransientAssetListData(const char* listName, const uint8_t* data, size_t size, int32_t skipExisting) {
  ListReader reader{data, size, 0, true};
  bool overBudget = false;
  DB_LockWrite();
  reader.U8();  // version: not read
  uint32_t poolCount = reader.U32();
  for (uint32_t p = 0; p < poolCount && reader.ok; ++p) {
    const char* poolName = reader.Text();
    uint32_t slotSize = reader.U32();
    uint32_t fileCount = reader.U32();
    if (!reader.ok) break;
    int32_t pool = 0;
    if (DB_AddTransientPool(poolName, slotSize, &pool)) overBudget = true;
    for (uint32_t f = 0; f < fileCount && reader.ok; ++f) {
      const char* fileName = reader.Text();
      uint8_t assetCount = reader.U8();
      if (!reader.ok) break;
      int32_t file = DB_AddTransientFile(fileName, pool, skipExisting);
      for (uint8_t a = 0; a < assetCount && reader.ok; ++a) {
        uint32_t key = reader.U32();
        if (reader.ok) DB_AddTransientAsset(key, file, skipExisting);
      }
    }
  }
  DB_UnlockWrite();
  // Errors wait until the write lock is released, since a drop error unwinds out of here and would
  // leave it held.
  if (!reader.ok) Com_RaiseError(ERR_DROP, ERR_LITERAL "Transient asset list '%s' is damaged", listName);
  if (overBudget) {
    Com_RaiseError(ERR_DROP,
                   ERR_LITERAL "Exceeded transient resident memory budget when allocating pools. See console log for details");
  }
}

void DB_ParseTransientAssetList(const char* rawfileName, int32_t skipExisting) {
  const RawFile* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, rawfileName, 0).rawfile;
  if (!rawfile) return;
  int32_t length = DB_GetRawFileLength(rawfile);
  if (length < 0 || static_cast<uint64_t>(length) + 1 > TRANSIENT_LIST_BUFFER_SIZE) {
    // The inflation's own drop error, raised before the scratch block is taken.
    char none[1];
    DB_InflateRawFile(rawfile, none, 1);
    return;
  }
  ScratchHandle scratch;
  Hunk_ScratchPush(&scratch, TRANSIENT_LIST_BUFFER_SIZE);
  auto* buffer = static_cast<char*>(Hunk_ScratchGetPointer(&scratch));
  // A damaged raw file gives nothing to parse, which the parse refuses.
  bool inflated = DB_InflateRawFile(rawfile, buffer, static_cast<int32_t>(TRANSIENT_LIST_BUFFER_SIZE));
  size_t size = inflated ? static_cast<size_t>(length) : 0;
  // The scratch block goes back before a drop error can unwind past it.
  std::vector<uint8_t> copy(reinterpret_cast<const uint8_t*>(buffer), reinterpret_cast<const uint8_t*>(buffer) + size);
  Hunk_ScratchPop(&scratch);
  DB_ParseTransientAssetListData(rawfileName, copy.data(), copy.size(), skipExisting);
}

void DB_CreateTransientPools() {
  if (s_fileCount == 0) return;
  Hunk_PushZoneMark(kTransientMark, ZONE_END_HIGH);
  // Game mode 3 takes 4 + 4 + 3 = 11 slots, the others 18 + 18 + 3 = 39, exactly
  // MAX_TRANSIENT_SLOTS. Higher counts need a higher limit, and slot numbers must stay below
  // TRANSIENT_NONE.
  uint32_t characters = Com_GetGameMode() == 3 ? 4 : 18;
  CreatePool("mp_char_head", characters);
  CreatePool("mp_char_body", characters);
  CreatePool("mp_char_viewhands", 3);
  Hunk_EndZoneMark(kTransientMark, ZONE_END_HIGH);
}

void DB_LoadTransientAssetLists() {
  if (s_listsLoaded) return;
  DB_ClearTransientTables();
  for (int32_t i = 0; i < 4; ++i) {
    char name[96];
    Com_FormatInto(name, sizeof(name), "transient/%s.asslist", kBaseZones[i]);
    if (!DB_AssetExists(ASSET_TYPE_RAWFILE, name)) continue;
    // The two updated lists come after their base lists and add what those lack; a file or key
    // listed before keeps its first record.
    DB_ParseTransientAssetList(name, (i == 1 || i == 3) ? 1 : 0);
  }
  DB_CreateTransientPools();
  // Set last, so a drop error during a parse leaves the lists marked as not loaded and the next
  // call tries again.
  s_listsLoaded = true;
}

// Takes the first free slot of the file's pool and makes the file current for
// DB_AllocTransientZoneMemory. The file must hold no slot yet, because file.slot is overwritten.
void DB_BeginTransientZone(uint32_t nameHash) {
  int32_t index = DB_FindTransientFile(nameHash);
  if (index < 0) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "DB_BeginTransientZone: no transient file is listed for this zone (hash 0x%08x)",
                   nameHash);
    Sys_Error("DB_BeginTransientZone: no transient file for hash 0x%08x", nameHash);
  }
  TransientFile& file = s_files[index];
  TransientPool& pool = s_pools[file.pool];
  if (pool.freeSlot == TRANSIENT_NONE || pool.freeSlot >= MAX_TRANSIENT_SLOTS) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "DB_BeginTransientZone: no free slot in transient pool '%s' for '%s'", pool.name,
                   file.name);
    Sys_Error("DB_BeginTransientZone: no free slot in transient pool '%s'", pool.name);
  }
  uint8_t slot = pool.freeSlot;
  pool.freeSlot = s_slots[slot].nextFree;
  s_slots[slot].nextFree = TRANSIENT_NONE;
  s_slots[slot].used = 0;
  file.slot = slot;
  s_currentFile = index;
}

void DB_EndTransientZone() { s_currentFile = -1; }

// The slot goes to the head of the free list and is the next one taken: freeing 0 turns 2, 3 into
// 0, 2, 3. An unlisted or non-resident file is left alone, so this must run before the file table
// is cleared.
void DB_FreeTransientZone(uint32_t nameHash) {
  int32_t index = DB_FindTransientFile(nameHash);
  if (index < 0) return;
  TransientFile& file = s_files[index];
  if (file.slot == TRANSIENT_NONE || file.slot >= MAX_TRANSIENT_SLOTS) return;
  TransientPool& pool = s_pools[file.pool];
  TransientSlot& slot = s_slots[file.slot];
  slot.used = 0;
  slot.nextFree = pool.freeSlot;
  pool.freeSlot = file.slot;
  file.slot = TRANSIENT_NONE;
}

// Moves slot.used up through the slot; single blocks are not freed, and the next
// DB_BeginTransientZone starts it at 0 again. The alignment must be a power of two, or 0 for none:
// 100 bytes used with alignment 16 gives offset 112.
void* DB_AllocTransientZoneMemory(size_t size, size_t alignment) {
  if (s_currentFile < 0) Sys_OutOfMemoryError(26);
  TransientFile& file = s_files[s_currentFile];
  TransientPool& pool = s_pools[file.pool];
  TransientSlot& slot = s_slots[file.slot];
  if (alignment == 0) alignment = 1;
  uint64_t start = (slot.used + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
  // The first test catches a sum that wrapped. Comparing size with slotSize before subtracting
  // keeps the last test from wrapping.
  if (start < slot.used || size > pool.slotSize || start > pool.slotSize - size) Sys_OutOfMemoryError(26);
  // file.slot counts through all of s_slots, so the pool's first number is taken off: slot 20 in a
  // pool that begins at 18 lies at memory + 2 * slotSize.
  uint64_t first = static_cast<uint64_t>(pool.slots - s_slots);
  uint8_t* base = pool.memory + pool.slotSize * (file.slot - first);
  slot.used = start + size;
  return base + start;
}

bool DB_IsTransientAsset(const char* name, int32_t type) {
  return type == 4 && FindAsset(TransientKey(name, type)) >= 0;
}

// Gives true for other types and unlisted names. The file count is tested as well because
// DB_ClearTransientTables leaves the asset keys in place, and old keys must not count once no file
// is listed.
bool DB_IsTransientModelResident(const char* name, int32_t type) {
  return !(s_fileCount > 0 && type == 4 && FindAsset(TransientKey(name, type)) >= 0);
}

bool DB_AreTransientListsLoaded() { return s_listsLoaded; }
int32_t DB_GetTransientPoolCount() { return s_poolCount; }
const TransientPool* DB_GetTransientPool(int32_t index) { return &s_pools[index]; }
int32_t DB_GetTransientFileCount() { return s_fileCount; }
const TransientFile* DB_GetTransientFile(int32_t index) { return &s_files[index]; }
int32_t DB_GetTransientAssetCount() { return s_assetCount; }
const TransientSlot* DB_GetTransientSlot(int32_t index) { return &s_slots[index]; }
