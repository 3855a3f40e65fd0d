#pragma once
// Transient zones (flag 0x40) hold character parts that come and go while a map runs. Their
// memory comes from fixed slots of three pools sized by the asset lists that the base zones
// carry ("transient/%s.asslist").
#include <cstddef>
#include <cstdint>

constexpr int32_t MAX_TRANSIENT_POOLS = 3;
constexpr int32_t MAX_TRANSIENT_SLOTS = 39;
constexpr int32_t MAX_TRANSIENT_FILES = 768;
constexpr int32_t MAX_TRANSIENT_ASSETS = 6144;
constexpr int32_t TRANSIENT_FILE_BUCKETS = 769;
constexpr int32_t TRANSIENT_ASSET_BUCKETS = 6151;
constexpr uint8_t TRANSIENT_NONE = 255;
constexpr uint32_t TRANSIENT_LIST_BUFFER_SIZE = 98304;
constexpr uint64_t TRANSIENT_BUDGET_GROWTH = 1048576;

struct TransientPool {
  char name[64];
  uint64_t slotSize;
  uint32_t slotCount;
  uint8_t* memory;
  struct TransientSlot* slots;
  uint8_t freeSlot;
};

struct TransientSlot {
  uint64_t used;
  uint8_t pool;
  uint8_t nextFree;
};

struct TransientFile {
  uint32_t nameHash;
  int16_t nextInBucket;
  uint8_t pool;
  uint8_t slot;  // TRANSIENT_NONE: not resident
  char name[35];
  uint8_t state;
  uint8_t spare;
};

struct TransientAsset {
  uint32_t key;
  int16_t nextInBucket;
  uint16_t file;
  uint8_t state[2];
};

void DB_LoadTransientAssetLists();
void DB_ParseTransientAssetList(const char* rawfileName, int32_t skipExisting);
// The parse of an inflated list; a damaged list is a drop error.
void DB_ParseTransientAssetListData(const char* listName, const uint8_t* data, size_t size, int32_t skipExisting);
void DB_ClearTransientTables();
void DB_ResetTransientPools();
void DB_InitTransient();
void DB_ResetTransientAssetTable();
void DB_DropTransientListsForZone(const char* zoneName);
void DB_CreateTransientPools();

// Returns true when the pool's slot size grew by more than the budget over an earlier size.
bool DB_AddTransientPool(const char* name, uint64_t size, int32_t* poolIndex);
int32_t DB_AddTransientFile(const char* name, int32_t pool, int32_t skipExisting);
void DB_AddTransientAsset(uint32_t key, int32_t file, int32_t skipExisting);

void DB_BeginTransientZone(uint32_t nameHash);
void DB_EndTransientZone();
void DB_FreeTransientZone(uint32_t nameHash);

bool DB_IsTransientAsset(const char* name, int32_t type);
bool DB_IsTransientModelResident(const char* name, int32_t type);

// Tests and queries.
bool DB_AreTransientListsLoaded();
int32_t DB_GetTransientPoolCount();
const TransientPool* DB_GetTransientPool(int32_t index);
int32_t DB_GetTransientFileCount();
const TransientFile* DB_GetTransientFile(int32_t index);
int32_t DB_FindTransientFile(uint32_t nameHash);
int32_t DB_GetTransientAssetCount();
const TransientSlot* DB_GetTransientSlot(int32_t index);
