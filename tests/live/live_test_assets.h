#pragma once
// Test support: a fresh asset database holding the definitions and string tables a test
// enters (code zone 1), emptied again when the holder goes.
#include <cstring>

#include "core/scratch.h"
#include "core/threads.h"
#include "database/asset_pools.h"
#include "database/transient_entries.h"
#include "live/live_storage_fixture.h"

class LiveTestAssetDatabase {
 public:
  LiveTestAssetDatabase() {
    LiveTest_OpenCodeZoneDatabase();
  }
  ~LiveTestAssetDatabase() {
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(g_zones, 0, sizeof(g_zones));
    g_zoneCount = 0;
    ScrStr_ReleaseUser(4);
    Hunk_ScratchReset();
  }
  LiveTestAssetDatabase(const LiveTestAssetDatabase&) = delete;
  LiveTestAssetDatabase& operator=(const LiveTestAssetDatabase&) = delete;

  void Add(SdDefSet* set) { SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &set->set); }
  void Add(LiveTestTable* table) { SdLinkAsset(ASSET_TYPE_STRINGTABLE, &table->table); }
};
