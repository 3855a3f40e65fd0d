#pragma once
// Test support for live storage: player-data definitions built in memory (the four stats
// groups at byte offsets 0, 12400, 24800 and 31000), the loadout-data definition, the two
// projections used by the resets, the rank tables and the two default scripts, entered into
// a fresh asset database; and key paths as script strings.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/scratch.h"
#include "core/string_table.h"
#include "core/structured_data_builder.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "database/zone_table.h"
#include "live/live_storage.h"
#include "storage_writer/storage_files.h"

// An empty asset database with one code zone (1) that test assets are entered into.
inline void LiveTest_OpenCodeZoneDatabase() {
  Sys_CreateDatabaseEvents();
  Sys_SetDatabaseIdle(false);
  DB_InitPools();
  DB_InitEntryPool();
  std::memset(g_zones, 0, sizeof(g_zones));
  g_zoneCount = 0;
  g_loadingZoneIndex = 0;
  g_overrideMode = 0;
  DB_ClearTransientEntryTable();
  std::strncpy(g_zones[1].name, "code_post_gfx_mp", sizeof(g_zones[1].name) - 1);
  g_zones[1].flags = DB_ZONE_CODE;
  g_zoneLoadOrder[g_zoneCount++] = 1;
  Hunk_ScratchInit();
}

// Player data (37,884 bytes), version 5:
//   online @0 {experience int @8, prestige int @12, activeSquadMember short @16, ratio float @20,
//              squadMembers[10] of member @32, dailyChallengeId int[3] @2200,
//              weeklyChallengeId int[3] @2212}
//   private @12400 {privateMatchActiveSquadMember short @0, privateMatchSquadMembers[6] of member @16}
//   coop @24800 {coopActiveSquadMember int @0, coopSquadMembers[1] of member @16,
//                alienPlayerLoadout {perk string[16] @0, level byte @16} @400}
//   common @31000 {common_mounted_dlc_bits int @0, title string[16] @4, rank enum @20,
//                  hardcore bool @bit 192 (byte 24), medals bool[8] @25}
//   member (208 bytes): name string[16] @0, loadouts[6] of loadout @16
//   loadout (32 bytes): name string[16] @0, weapon enum @16, kills int @20
// Loadout data (9,236 bytes), version 2: online @0 {squadMembers[10] of exMember @8},
//   private @4960 {privateMatchSquadMembers[6] of exMember @0}; exMember (80 bytes):
//   loadouts[4] of {name string[16] @0, inUse byte @16} (20 bytes).
// The reset projection keeps online.prestige, online.squadMembers and common.title; the
// prestige projection keeps online.squadMembers and common.title.
struct LiveStorageDefs {
  static constexpr int32_t kVersion = 5;
  static constexpr uint32_t kChecksum = 0xDA7A0005u;
  static constexpr int32_t kExVersion = 2;

  SdDefBuilder player;
  SdDefBuilder ex;
  SdDefBuilder reset;
  SdDefBuilder prestige;
  std::unique_ptr<SdDefSet> playerSet, exSet, resetSet, prestigeSet;

  explicit LiveStorageDefs(int32_t groupCount = 4, bool exMatches = true) {
    BuildPlayer(&player, groupCount, true, true);
    playerSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{player.Build(kVersion, kChecksum, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
    BuildEx(&ex, exMatches);
    exSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_EX_DEF,
        std::vector<StructuredDataDef>{ex.Build(kExVersion, 0xE0u, sdtype::Struct(0), LIVE_PLAYER_DATA_EX_SIZE)});
    BuildPlayer(&reset, 4, true, false);
    resetSet = std::make_unique<SdDefSet>(
        LIVE_RESET_DATA_DEF,
        std::vector<StructuredDataDef>{reset.Build(1, 0x11u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
    BuildPlayer(&prestige, 4, false, false);
    prestigeSet = std::make_unique<SdDefSet>(
        LIVE_PRESTIGE_DATA_DEF,
        std::vector<StructuredDataDef>{prestige.Build(1, 0x22u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
  }

 private:
  // full: every member; else only the projection's (prestige when keepPrestige).
  static void BuildPlayer(SdDefBuilder* b, int32_t groupCount, bool keepPrestige, bool full) {
    uint32_t weapon = b->AddEnum({{"ak", 0}, {"m4", 1}, {"pistol", 2}}, 3);
    uint32_t rank = b->AddEnum({{"private", 0}, {"corporal", 1}}, 2);
    uint32_t loadout = 5;  // struct positions: 0 root, 1-4 groups, 5 loadout, 6 member, 7 alien
    uint32_t member = 6;
    uint32_t loadouts = b->AddIndexedArray(6, sdtype::Struct(loadout), 32);
    uint32_t squad = b->AddIndexedArray(10, sdtype::Struct(member), 208);
    uint32_t privateSquad = b->AddIndexedArray(6, sdtype::Struct(member), 208);
    uint32_t coopSquad = b->AddIndexedArray(1, sdtype::Struct(member), 208);
    uint32_t medals = b->AddIndexedArray(8, sdtype::Bool(), 1);
    uint32_t challengeIds = b->AddIndexedArray(3, sdtype::Int(), 4);
    std::vector<SdMemberSpec> root = {{"online", sdtype::Struct(1), 0},
                                      {"private", sdtype::Struct(2), 12400},
                                      {"coop", sdtype::Struct(3), 24800},
                                      {"common", sdtype::Struct(4), 31000},
                                      {"extra", sdtype::Int(), 37000}};
    root.resize(static_cast<size_t>(groupCount));
    b->AddStruct(root, static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    if (full) {
      b->AddStruct({{"experience", sdtype::Int(), 8},
                    {"prestige", sdtype::Int(), 12},
                    {"activeSquadMember", sdtype::Short(), 16},
                    {"ratio", sdtype::Float(), 20},
                    {"squadMembers", sdtype::Indexed(squad), 32},
                    {"dailyChallengeId", sdtype::Indexed(challengeIds), 2200},
                    {"weeklyChallengeId", sdtype::Indexed(challengeIds), 2212}},
                   12400);
      b->AddStruct({{"privateMatchActiveSquadMember", sdtype::Short(), 0},
                    {"privateMatchSquadMembers", sdtype::Indexed(privateSquad), 16}},
                   12400);
      b->AddStruct({{"coopActiveSquadMember", sdtype::Int(), 0},
                    {"coopSquadMembers", sdtype::Indexed(coopSquad), 16},
                    {"alienPlayerLoadout", sdtype::Struct(7), 400}},
                   6200);
      b->AddStruct({{"common_mounted_dlc_bits", sdtype::Int(), 0},
                    {"title", sdtype::Str(16), 4},
                    {"rank", sdtype::Enum(rank), 20},
                    {"hardcore", sdtype::Bool(), 192},
                    {"medals", sdtype::Indexed(medals), 25}},
                   6884);
    } else {
      std::vector<SdMemberSpec> online = {{"squadMembers", sdtype::Indexed(squad), 32}};
      if (keepPrestige) online.push_back({"prestige", sdtype::Int(), 12});
      b->AddStruct(online, 12400);
      b->AddStruct({{"privateMatchActiveSquadMember", sdtype::Short(), 0}}, 12400);
      b->AddStruct({{"coopActiveSquadMember", sdtype::Short(), 0}}, 6200);
      b->AddStruct({{"title", sdtype::Str(16), 4}}, 6884);
    }
    b->AddStruct({{"name", sdtype::Str(16), 0}, {"weapon", sdtype::Enum(weapon), 16}, {"kills", sdtype::Int(), 20}},
                 32);
    b->AddStruct({{"name", sdtype::Str(16), 0}, {"loadouts", sdtype::Indexed(loadouts), 16}}, 208);
    b->AddStruct({{"perk", sdtype::Str(16), 0}, {"level", sdtype::Byte(), 16}}, 20);
  }

  static void BuildEx(SdDefBuilder* b, bool matches) {
    uint32_t loadouts = b->AddIndexedArray(4, sdtype::Struct(4), 20);
    uint32_t squad = b->AddIndexedArray(10, sdtype::Struct(3), 80);
    uint32_t privateSquad = b->AddIndexedArray(6, sdtype::Struct(3), 80);
    b->AddStruct({{"online", sdtype::Struct(1), 0}, {matches ? "private" : "elsewhere", sdtype::Struct(2), 4960}},
                 static_cast<int32_t>(LIVE_PLAYER_DATA_EX_SIZE));
    b->AddStruct({{"squadMembers", sdtype::Indexed(squad), 8}}, 4960);
    b->AddStruct({{"privateMatchSquadMembers", sdtype::Indexed(privateSquad), 0}}, 4276);
    b->AddStruct({{"loadouts", sdtype::Indexed(loadouts), 0}}, 80);
    b->AddStruct({{"name", sdtype::Str(16), 0}, {"inUse", sdtype::Byte(), 16}}, 20);
  }
};

// A string table built in memory.
struct LiveTestTable {
  std::string name;
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};

  LiveTestTable(const char* tableName, std::vector<std::vector<const char*>> rows) : name(tableName) {
    int32_t columns = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
    for (const auto& row : rows) {
      for (const char* text : row) {
        const char* kept = texts.emplace_back(text).c_str();
        cells.push_back({kept, StringTable_HashText(text), 0});
      }
    }
    table.name = name.c_str();
    table.columnCount = columns;
    table.rowCount = static_cast<int32_t>(rows.size());
    table.cells = cells.empty() ? nullptr : cells.data();
  }
};

// A raw file (its text deflated) as a zone would hand it over.
struct LiveTestRawFile {
  std::string name;
  std::string text;
  storage_files::Bytes packed;
  RawFile file{};
  LiveTestRawFile(const char* fileName, std::string body)
      : name(fileName), text(std::move(body)), packed(storage_files::Deflate(text)) {
    file.name = name.c_str();
    file.compressedLen = static_cast<int32_t>(packed.size());
    file.len = static_cast<int32_t>(text.size());
    file.buffer = reinterpret_cast<const char*>(packed.data());
  }
};

// The asset database emptied and the definitions, tables and scripts entered (code zone 1).
class LiveStorageAssets {
 public:
  explicit LiveStorageAssets(int32_t groupCount = 4, bool exMatches = true, std::string statsInit = "",
                             std::string privateInit = "")
      : defs(groupCount, exMatches),
        ranks("mp/rankTable.csv", {{"maxrank", "2", "", "", "", "", "", ""},
                                   {"0", "1", "0", "", "", "", "", "800"},
                                   {"1", "2", "800", "", "", "", "", "2500"},
                                   {"2", "3", "2500", "", "", "", "", "10000"}}),
        icons("mp/rankIconTable.csv", {{"maxprestige", "3"}}),
        statsInitFile("mp/stats_init.cfg", std::move(statsInit)),
        privateInitFile("mp/stats_init_privatematch.cfg", std::move(privateInit)) {
    LiveTest_OpenCodeZoneDatabase();
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.playerSet->set);
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.exSet->set);
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.resetSet->set);
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.prestigeSet->set);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &ranks.table);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &icons.table);
    SdLinkAsset(ASSET_TYPE_RAWFILE, &statsInitFile.file);
    SdLinkAsset(ASSET_TYPE_RAWFILE, &privateInitFile.file);
  }
  ~LiveStorageAssets() {
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(g_zones, 0, sizeof(g_zones));
    g_zoneCount = 0;
    ScrStr_ReleaseUser(4);
    Hunk_ScratchReset();
  }

  LiveStorageDefs defs;
  LiveTestTable ranks;
  LiveTestTable icons;
  LiveTestRawFile statsInitFile;
  LiveTestRawFile privateInitFile;
};

// A key path of texts as script strings (held by the test string user).
inline std::vector<ScrStringId> LivePath(std::vector<const char*> keys) {
  std::vector<ScrStringId> path;
  for (const char* k : keys) path.push_back(SdKey(k));
  return path;
}
