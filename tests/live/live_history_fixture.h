#pragma once
// Test support for the connection history and the player cards: a small player-data
// definition that holds their fields, entered with the rank tables into a fresh asset
// database, over a started Live layer whose machine has one adapter of the test's making.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/error.h"
#include "core/scratch.h"
#include "core/structured_data_builder.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "database/zone_table.h"
#include "live/live_adapters.h"
#include "live/live_connection_history.h"
#include "live/live_layer_fixture.h"
#include "live/live_player_cards.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"

// Player data (37,884 bytes), groups online @0, private @12400, coop @24800, common @31000:
//   online {experience int @0, prestigeLevel int @4, activeSquadMember short @8,
//           squadMembers[3] of member @16}
//   private {privateMatchActiveSquadMember short @0, privateMatchSquadMembers[2] of oldMember @16}
//   coop {coopActiveSquadMember short @0, coopSquadMembers[2] of member @16,
//         alienPlayerStats {experience int @0, prestige int @4} @200}
//   common {deviceConnectionHistory[3] of device @0, playerConnectionHistory {migrateableQuits
//           int @0} @144, xpMaxMultiplierTimePlayed[3] int @152, xpMultiplierTimePlayed[3] int @164,
//           challengeXPMaxMultiplierTimePlayed[1] @176, challengeXPMultiplierTimePlayed[1] @180,
//           weaponXPMaxMultiplierTimePlayed[1] @184, weaponXPMultiplierTimePlayed[1] @188,
//           prestigeDoubleXpMaxTimePlayed @192, prestigeDoubleXpTimePlayed @196,
//           prestigeDoubleWeaponXpMaxTimePlayed @200, prestigeDoubleWeaponXpTimePlayed @204}
//   device (48): device_id_high int @0, device_id_low int @4, onWifi bool @byte 8,
//     deviceUseFrequency byte @9, suckedAsHost short @10, bandwidthTestCount int @12,
//     bandwidthDown[16] byte @16, bandwidthUp[16] byte @32
//   member (64): patch int @0, background int @4, head short @8, helmet short @10, body short @12,
//     ai_loadout int @16, loadouts[2] of {weaponSetups[2] of setup @0} (16) @20
//   setup (8): weapon enum {none, rifle, shotgun} @0, attachment[3] byte @2, camo byte @5
//   oldMember (64): like member but head is an int @8 (so its look cannot be read)
// Loadout data: online @0, private @4960, both empty.
struct HistoryDefs {
  SdDefBuilder player;
  SdDefBuilder ex;
  std::unique_ptr<SdDefSet> playerSet, exSet;

  HistoryDefs() {
    SdDefBuilder& b = player;
    uint32_t weapon = b.AddEnum({{"none", 0}, {"rifle", 1}, {"shotgun", 2}}, 3);
    // struct positions: 0 root, 1 online, 2 private, 3 coop, 4 common, 5 device, 6 quits,
    // 7 member, 8 oldMember, 9 loadout, 10 setup, 11 alien stats
    uint32_t bytes16 = b.AddIndexedArray(16, sdtype::Byte(), 1);
    uint32_t bytes3 = b.AddIndexedArray(3, sdtype::Byte(), 1);
    uint32_t ints3 = b.AddIndexedArray(3, sdtype::Int(), 4);
    uint32_t ints1 = b.AddIndexedArray(1, sdtype::Int(), 4);
    uint32_t devices = b.AddIndexedArray(3, sdtype::Struct(5), 48);
    uint32_t squad = b.AddIndexedArray(3, sdtype::Struct(7), 64);
    uint32_t oldSquad = b.AddIndexedArray(2, sdtype::Struct(8), 64);
    uint32_t coopSquad = b.AddIndexedArray(2, sdtype::Struct(7), 64);
    uint32_t loadouts = b.AddIndexedArray(2, sdtype::Struct(9), 16);
    uint32_t setups = b.AddIndexedArray(2, sdtype::Struct(10), 8);
    b.AddStruct({{"online", sdtype::Struct(1), 0},
                 {"private", sdtype::Struct(2), 12400},
                 {"coop", sdtype::Struct(3), 24800},
                 {"common", sdtype::Struct(4), 31000}},
                static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    b.AddStruct({{"experience", sdtype::Int(), 0},
                 {"prestigeLevel", sdtype::Int(), 4},
                 {"activeSquadMember", sdtype::Short(), 8},
                 {"squadMembers", sdtype::Indexed(squad), 16}},
                12400);
    b.AddStruct({{"privateMatchActiveSquadMember", sdtype::Short(), 0},
                 {"privateMatchSquadMembers", sdtype::Indexed(oldSquad), 16}},
                12400);
    b.AddStruct({{"coopActiveSquadMember", sdtype::Short(), 0},
                 {"coopSquadMembers", sdtype::Indexed(coopSquad), 16},
                 {"alienPlayerStats", sdtype::Struct(11), 200}},
                6200);
    b.AddStruct({{"deviceConnectionHistory", sdtype::Indexed(devices), 0},
                 {"playerConnectionHistory", sdtype::Struct(6), 144},
                 {"xpMaxMultiplierTimePlayed", sdtype::Indexed(ints3), 152},
                 {"xpMultiplierTimePlayed", sdtype::Indexed(ints3), 164},
                 {"challengeXPMaxMultiplierTimePlayed", sdtype::Indexed(ints1), 176},
                 {"challengeXPMultiplierTimePlayed", sdtype::Indexed(ints1), 180},
                 {"weaponXPMaxMultiplierTimePlayed", sdtype::Indexed(ints1), 184},
                 {"weaponXPMultiplierTimePlayed", sdtype::Indexed(ints1), 188},
                 {"prestigeDoubleXpMaxTimePlayed", sdtype::Int(), 192},
                 {"prestigeDoubleXpTimePlayed", sdtype::Int(), 196},
                 {"prestigeDoubleWeaponXpMaxTimePlayed", sdtype::Int(), 200},
                 {"prestigeDoubleWeaponXpTimePlayed", sdtype::Int(), 204}},
                6884);
    b.AddStruct({{"device_id_high", sdtype::Int(), 0},
                 {"device_id_low", sdtype::Int(), 4},
                 {"onWifi", sdtype::Bool(), 64},
                 {"deviceUseFrequency", sdtype::Byte(), 9},
                 {"suckedAsHost", sdtype::Short(), 10},
                 {"bandwidthTestCount", sdtype::Int(), 12},
                 {"bandwidthDown", sdtype::Indexed(bytes16), 16},
                 {"bandwidthUp", sdtype::Indexed(bytes16), 32}},
                48);
    b.AddStruct({{"migrateableQuits", sdtype::Int(), 0}}, 4);
    b.AddStruct({{"patch", sdtype::Int(), 0},
                 {"background", sdtype::Int(), 4},
                 {"head", sdtype::Short(), 8},
                 {"helmet", sdtype::Short(), 10},
                 {"body", sdtype::Short(), 12},
                 {"ai_loadout", sdtype::Int(), 16},
                 {"loadouts", sdtype::Indexed(loadouts), 20}},
                64);
    b.AddStruct({{"patch", sdtype::Int(), 0},
                 {"background", sdtype::Int(), 4},
                 {"head", sdtype::Int(), 8},
                 {"helmet", sdtype::Short(), 12},
                 {"body", sdtype::Short(), 14}},
                64);
    b.AddStruct({{"weaponSetups", sdtype::Indexed(setups), 0}}, 16);
    b.AddStruct({{"weapon", sdtype::Enum(weapon), 0},
                 {"attachment", sdtype::Indexed(bytes3), 2},
                 {"camo", sdtype::Byte(), 5}},
                8);
    b.AddStruct({{"experience", sdtype::Int(), 0}, {"prestige", sdtype::Int(), 4}}, 8);
    playerSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{b.Build(3, 0x4157u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
    ex.AddStruct({{"online", sdtype::Struct(1), 0}, {"private", sdtype::Struct(2), 4960}},
                 static_cast<int32_t>(LIVE_PLAYER_DATA_EX_SIZE));
    ex.AddStruct({}, 4960);
    ex.AddStruct({}, 4276);
    exSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_EX_DEF,
        std::vector<StructuredDataDef>{ex.Build(1, 0xE1u, sdtype::Struct(0), LIVE_PLAYER_DATA_EX_SIZE)});
  }
};

// The asset database emptied and the definitions and both rank tables entered (code zone 1).
class HistoryAssets {
 public:
  HistoryAssets()
      : ranks("mp/rankTable.csv", {{"maxrank", "2", "", "", "", "", "", ""},
                                   {"0", "1", "0", "", "", "", "", "800"},
                                   {"1", "2", "800", "", "", "", "", "2500"},
                                   {"2", "3", "2500", "", "", "", "", "10000"}}),
        coopRanks("mp/alien/rankTable.csv", {{"maxrank", "1", "", "", "", "", "", ""},
                                             {"0", "1", "0", "", "", "", "", "5000"},
                                             {"1", "2", "5000", "", "", "", "", "90000"}}) {
    LiveTest_OpenCodeZoneDatabase();
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.playerSet->set);
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs.exSet->set);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &ranks.table);
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &coopRanks.table);
  }
  ~HistoryAssets() {
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(g_zones, 0, sizeof(g_zones));
    g_zoneCount = 0;
    ScrStr_ReleaseUser(4);
    Hunk_ScratchReset();
  }

  HistoryDefs defs;
  LiveTestTable ranks;
  LiveTestTable coopRanks;
};

namespace history_test {
inline std::vector<PlatAdapter>& Adapters() {
  static std::vector<PlatAdapter> adapters;
  return adapters;
}
inline bool ListAdapters(PlatAdapter* out, int32_t capacity, int32_t* count) {
  *count = 0;
  for (const PlatAdapter& a : Adapters())
    if (*count < capacity) out[(*count)++] = a;
  return true;
}
inline bool NoGateway(uint8_t*) { return false; }
}  // namespace history_test

// The machine's adapter is 02:AA:BB:CC:DD:EE (device id halves 0x02AA and 0xBBCCDDEE).
class LiveHistoryTest : public LiveLayerTest {
 protected:
  static constexpr int32_t kIdHigh = 0x02AA;
  static constexpr int32_t kIdLow = static_cast<int32_t>(0xBBCCDDEEu);

  void SetUp() override {
    LiveLayerTest::SetUp();
    PlatAdapter adapter{};
    const uint8_t address[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    std::memcpy(adapter.address, address, 6);
    adapter.addressLength = 6;
    history_test::Adapters() = {adapter};
    static const LiveHostNetworkProbe probe = {history_test::ListAdapters, history_test::NoGateway};
    Live_SetHostNetworkProbe(&probe);
    Live_ForgetDeviceSlotForTest();
    Live_ResetPlayerCardsForTest();
    Live_SetConnectHold(true);
    Live_Frame(5);  // starts the network layer
  }
  void TearDown() override {
    Live_SetHostNetworkProbe(nullptr);
    Live_ForgetDeviceSlotForTest();
    Live_ResetPlayerCardsForTest();
    assets_.reset();
    LiveLayerTest::TearDown();
  }
  // Enters the definitions above and marks controller 0's data (all zero) loaded.
  void LoadHistoryData() {
    assets_.reset();
    assets_ = std::make_unique<HistoryAssets>();
    std::memset(Block().playerData[0].buffer, 0, LIVE_PLAYER_DATA_SIZE);
    LiveStorage_InitStatsGroups();
    Block().playerData[0].loaded = 1;
    Block().playerDataEx[0].loaded = 1;
  }
  static PersistentDataBlock& Block() { return *LiveStorage_GetBlock(0); }
  static int32_t Get(const char* path) { return Live_GetPlayerDataNumber(STATS_GROUP_COMMON, path, -999); }
  static void Set(const char* path, int32_t value) {
    ASSERT_TRUE(Live_SetPlayerDataNumber(STATS_GROUP_COMMON, path, value)) << path;
  }
  static std::string DevicePath(int32_t slot, const char* field) {
    return "deviceConnectionHistory." + std::to_string(slot) + "." + field;
  }
  static int32_t Device(int32_t slot, const char* field) { return Get(DevicePath(slot, field).c_str()); }
  static void SetDevice(int32_t slot, const char* field, int32_t value) { Set(DevicePath(slot, field).c_str(), value); }

  std::unique_ptr<HistoryAssets> assets_;
};
