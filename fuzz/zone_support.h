#pragma once
// Shared by the harnesses that load whole fastfiles from memory: the database set up once on
// the harness's thread, and one load that starts afresh after whatever the last input left.
#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/fastfile_verify.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/zone_stream_blocks.h"
#include "database/zone_table.h"
#include "script/scr_string.h"

namespace fuzzzone {

struct Trapped {};
inline int32_t s_freeEntries;
inline void Trap(const char*) { throw Trapped{}; }

inline void Init() {
  Sys_InitMainThread();
  Sys_CreateDatabaseEvents();
  Sys_SetDatabaseIdle(true);  // lookups by name in the layouts must not wait for a database thread
  DB_InitFastFileCrypto();  // as start-up does: signed streams no longer register it
  Hunk_InitZoneMemory();
  Sys_SetErrorTrap(Trap);
  DB_InitPools();
  DB_InitEntryPool();
  s_freeEntries = DB_GetFreeEntryCount();
}

// Zone block sizes far beyond what an input can fill only cost time.
inline bool BlockSizesAreSmall(const uint8_t* zoneHeader, size_t size) {
  if (size < 72) return true;
  for (int b = 0; b < ZONE_BLOCK_COUNT; ++b) {
    uint64_t s;
    std::memcpy(&s, zoneHeader + 16 + 8 * b, 8);
    if (s > (16u << 20)) return false;
  }
  return true;
}

// Reads the whole fastfile as zone 1 ("fuzz_zone"); false when it ended in a fatal error.
inline bool Load(const uint8_t* file, size_t size) {
  // A fatal error ends the process in the program; here the next input starts afresh.
  g_assetWriterCount = 0;
  g_assetReaderCount = 0;
  DB_ResetCompressionTypeForTest();
  Hunk_InitZoneMemory();
  // Fresh pools and hash only after an input that entered something (they take a while).
  if (DB_GetFreeEntryCount() != s_freeEntries) {
    DB_InitPools();
    DB_InitEntryPool();
  }
  std::memset(&g_zones[1], 0, sizeof(g_zones[1]));
  std::strcpy(g_zones[1].name, "fuzz_zone");
  g_zoneCount = 1;
  g_loadingZoneIndex = 1;
  g_zones[1].memoryData = file;
  g_zones[1].memorySize = size;
  ZoneBlockTable blocks{};
  bool loaded = true;
  try {
    DB_ReadFastFile(&g_zones[1], PLAT_INVALID_FILE, &blocks);
  } catch (const Trapped&) {
    Com_ResetErrorStateForTest();
    loaded = false;
  }
  if (g_zones[1].memorySize > size) __builtin_trap();
  return loaded;
}

inline void Finish() { ScrStr_ReleaseUser(4); }

// A code zone in slot 1, as the server has once its code zones are in: defaults come from it.
inline void UseCodeZone() {
  std::memset(g_zones, 0, sizeof(g_zones));
  std::strcpy(g_zones[1].name, "code_post_gfx_mp");
  g_zones[1].flags = DB_ZONE_CODE;
  g_zoneLoadOrder[0] = 1;
  g_zoneCount = 1;
}

// Enters a header record into the asset database as zone 1's load would.
inline void LinkAsset(XAssetType type, void* header) {
  XAssetHeader loaded{header};
  g_loadingZoneIndex = 1;
  DB_LockWrite();
  DB_LinkXAssetEntry(type, &loaded);
  DB_UnlockWrite();
}

}  // namespace fuzzzone
