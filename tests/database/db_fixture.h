#pragma once
// Test support for the asset database: a fresh hash and pools per test, zones entered by hand
// and assets linked from records built in memory, as a zone load would hand them over.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/threads.h"
#include "database/asset_copy_info.h"
#include "database/asset_hash.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_lookup.h"
#include "database/asset_models.h"
#include "database/asset_pools.h"
#include "database/asset_unload.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "database/zone_table.h"
#include "script/scr_string.h"

class DbFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Sys_CreateDatabaseEvents();
    Sys_SetDatabaseIdle(false);
    ResetDatabase();
  }

  void TearDown() override {
    // Pairs left waiting refer to this test's records: apply them while those live.
    DB_LockWrite();
    DB_ApplyDeferredOverrides();
    DB_UnlockWrite();
    Sys_SetDatabaseIdle(false);
    // The names of this test's default entries are held by the database's script-string user.
    ScrStr_ReleaseUser(4);
    ErrorTrapFixture::TearDown();
  }

  static void ResetDatabase() {
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(g_zones, 0, sizeof(g_zones));
    g_zoneCount = 0;
    g_loadingZoneIndex = 0;
    g_overrideMode = 0;
    g_transientOnlyChange = false;
    g_modelSurfacesChanged = false;
    DB_SetDefaultModelSurfaces(nullptr);
    DB_ClearTransientEntryTable();
  }

  // Enters a zone into slot `index`.
  static void AddZone(uint32_t index, const char* name, uint32_t flags) {
    std::strncpy(g_zones[index].name, name, sizeof(g_zones[index].name) - 1);
    g_zones[index].flags = flags;
    g_zoneLoadOrder[g_zoneCount++] = static_cast<uint8_t>(index);
  }

  // A header record as the zone stream would produce it: the name at its place, the rest
  // filled with `fill`. The record and the name live as long as the fixture.
  XAssetHeader MakeRecord(XAssetType type, const char* name, uint8_t fill) {
    records_.emplace_back(static_cast<size_t>(DB_GetXAssetTypeSize(type)) + 16, fill);
    names_.emplace_back(name);
    // Keep the 16-byte alignment some records need.
    auto& bytes = records_.back();
    uintptr_t base = reinterpret_cast<uintptr_t>(bytes.data());
    XAssetHeader header{reinterpret_cast<void*>((base + 15) & ~uintptr_t{15})};
    DB_SetXAssetHeaderName(type, header, names_.back().c_str());
    return header;
  }

  // Links one loaded asset of `zone` as the database thread does; returns the entry and leaves
  // the rewritten loaded header in *rewritten when given.
  XAssetEntry* Load(uint32_t zone, XAssetType type, const char* name, uint8_t fill, XAssetHeader* rewritten = nullptr) {
    XAssetHeader loaded = MakeRecord(type, name, fill);
    g_loadingZoneIndex = zone;
    DB_LockWrite();
    XAssetEntry* entry = DB_LinkXAssetEntry(type, &loaded);
    DB_UnlockWrite();
    if (rewritten) *rewritten = loaded;
    return entry;
  }

  // The byte right after the name pointer (for types whose name comes first), which MakeRecord
  // fills: tells which version a header holds.
  static uint8_t Fill(XAssetHeader header) { return static_cast<uint8_t*>(header.data)[8]; }

  static void Unload(std::vector<uint32_t> zones, int32_t keepDefaults) {
    DB_LockWrite();
    DB_UnloadXAssetsForZones(zones.data(), static_cast<int32_t>(zones.size()), keepDefaults);
    DB_UnlockWrite();
  }

  static void Sweep() {
    DB_LockWrite();
    DB_SweepDefaultEntries();
    DB_UnlockWrite();
  }

  // True when no lock is held: a writer gets in.
  static void ExpectLockFree() {
    DB_LockWrite();
    DB_UnlockWrite();
  }

  std::deque<std::vector<uint8_t>> records_;
  std::deque<std::string> names_;
};
