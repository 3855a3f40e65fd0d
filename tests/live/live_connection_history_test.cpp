// The connection history in the player data: device slots, bandwidth figures, host failures,
// quits and the XP multiplier time left; and that none of it raises without the fields.
#include <gtest/gtest.h>

#include "core/cmd.h"
#include "live/live.h"
#include "live/live_history_fixture.h"
#include "live/live_stats_layer.h"

namespace {

TEST_F(LiveHistoryTest, AFirstDeviceTakesTheLeastUsedSlotWhichIsKept) {
  LoadHistoryData();
  // Frequencies 5, 2, 2: the later of the two least used wins; everyone loses one first.
  const int32_t frequencies[3] = {5, 2, 2};
  for (int32_t s = 0; s < 3; ++s) {
    SetDevice(s, "deviceUseFrequency", frequencies[s]);
    SetDevice(s, "bandwidthTestCount", 7);
  }
  SetDevice(0, "onWifi", 1);
  EXPECT_EQ(Live_GetDeviceSlot(), 2);
  EXPECT_EQ(Device(2, "device_id_high"), kIdHigh);
  EXPECT_EQ(Device(2, "device_id_low"), kIdLow);
  EXPECT_EQ(Device(2, "onWifi"), 0);
  EXPECT_EQ(Device(2, "deviceUseFrequency"), 0);
  EXPECT_EQ(Device(2, "bandwidthTestCount"), 0);
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 4);
  EXPECT_EQ(Device(1, "deviceUseFrequency"), 1);
  EXPECT_EQ(Device(1, "bandwidthTestCount"), 7);
  // Found once per process: later changes to the data do not move it.
  SetDevice(2, "device_id_low", 1);
  EXPECT_EQ(Live_GetDeviceSlot(), 2);
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 4);
}

TEST_F(LiveHistoryTest, AKnownWiredDeviceIsFoundAndGainsUse) {
  LoadHistoryData();
  // Slot 0 holds this machine's id but on a wireless link, so it is not this device.
  for (int32_t s : {0, 1}) {
    SetDevice(s, "device_id_high", kIdHigh);
    SetDevice(s, "device_id_low", kIdLow);
  }
  SetDevice(0, "onWifi", 1);
  SetDevice(0, "deviceUseFrequency", 0);
  SetDevice(1, "deviceUseFrequency", 253);
  SetDevice(2, "deviceUseFrequency", 9);
  EXPECT_EQ(Live_GetDeviceSlot(), 1);
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 0);  // does not go below zero
  EXPECT_EQ(Device(1, "deviceUseFrequency"), 255);
  EXPECT_EQ(Device(2, "deviceUseFrequency"), 8);
  EXPECT_EQ(Device(0, "device_id_low"), kIdLow);  // nothing replaced
}

TEST_F(LiveHistoryTest, NoSlotWithoutNetworkAdapterOrData) {
  // No player data yet.
  EXPECT_EQ(Live_GetDeviceSlot(), 255);
  LoadHistoryData();
  history_test::Adapters().clear();
  Live_SetHostNetworkProbe(nullptr);  // forgets the cached address
  static const LiveHostNetworkProbe probe = {history_test::ListAdapters, history_test::NoGateway};
  Live_SetHostNetworkProbe(&probe);
  EXPECT_EQ(Live_GetDeviceSlot(), 255);
  EXPECT_FALSE(Live_RecordBandwidth(100000, 100000));
  EXPECT_EQ(Device(0, "deviceUseFrequency"), 0);
}

TEST_F(LiveHistoryTest, BandwidthIsStoredInUnitsOf16384CappedAt255) {
  LoadHistoryData();
  struct Case {
    int32_t down, up, storedDown, storedUp;
  } cases[] = {
      {5000000, 16383, 255, 0},
      {16384, 4177920, 1, 255},
      {4177919, 32768, 254, 2},
      {0, 2147483647, 0, 255},
  };
  int32_t entry = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(Live_RecordBandwidth(c.down, c.up));
    int32_t slot = Live_GetDeviceSlot();
    EXPECT_EQ(Device(slot, ("bandwidthDown." + std::to_string(entry)).c_str()), c.storedDown) << c.down;
    EXPECT_EQ(Device(slot, ("bandwidthUp." + std::to_string(entry)).c_str()), c.storedUp) << c.up;
    ++entry;
    EXPECT_EQ(Device(slot, "bandwidthTestCount"), entry);
  }
  EXPECT_EQ(Block().playerData[0].changed, 1);
}

TEST_F(LiveHistoryTest, TheSeventeenthTestOverwritesTheFirstEntryAndClearsItsHostFailure) {
  LoadHistoryData();
  int32_t slot = Live_GetDeviceSlot();
  ASSERT_NE(slot, 255);
  SetDevice(slot, "bandwidthTestCount", 16);
  SetDevice(slot, "bandwidthDown.0", 9);
  SetDevice(slot, "bandwidthDown.1", 9);
  SetDevice(slot, "suckedAsHost", -1);  // all 16 bits
  ASSERT_TRUE(Live_RecordBandwidth(3 * 16384, 0));
  EXPECT_EQ(Device(slot, "bandwidthDown.0"), 3);
  EXPECT_EQ(Device(slot, "bandwidthDown.1"), 9);
  EXPECT_EQ(Device(slot, "bandwidthTestCount"), 17);
  EXPECT_EQ(Device(slot, "suckedAsHost"), static_cast<int16_t>(0xFFFE));
  ASSERT_TRUE(Live_RecordBandwidth(0, 0));
  EXPECT_EQ(Device(slot, "suckedAsHost"), static_cast<int16_t>(0xFFFC));
  // A count gone negative (damaged data) still lands inside the history.
  SetDevice(slot, "bandwidthTestCount", -3);
  ASSERT_TRUE(Live_RecordBandwidth(16384 * 7, 0));
  EXPECT_EQ(Device(slot, "bandwidthDown.13"), 7);
}

TEST_F(LiveHistoryTest, OnPlayerQuitSetsTheLowestQuitBit) {
  LoadHistoryData();
  Set("playerConnectionHistory.migrateableQuits", 4);
  Cmd_ExecuteLine(0, 0, "onPlayerQuit");
  EXPECT_EQ(Get("playerConnectionHistory.migrateableQuits"), 5);
  Cmd_ExecuteLine(0, 0, "onPlayerQuit");
  EXPECT_EQ(Get("playerConnectionHistory.migrateableQuits"), 5);
}

TEST_F(LiveHistoryTest, MultiplierTimeLeftSumsOnlyWhatIsNotUsedUp) {
  LoadHistoryData();
  const char* me = Live_GetLocalPlayerName();
  Set("xpMaxMultiplierTimePlayed.0", 600);
  Set("xpMultiplierTimePlayed.0", 100);   // 500 left
  Set("xpMaxMultiplierTimePlayed.1", 300);
  Set("xpMultiplierTimePlayed.1", 900);   // used up: nothing, not -600
  Set("xpMaxMultiplierTimePlayed.2", 40);  // 40 left
  Set("challengeXPMaxMultiplierTimePlayed.0", 70);
  Set("challengeXPMultiplierTimePlayed.0", 60);  // 10
  Set("prestigeDoubleXpMaxTimePlayed", 5);       // 5
  Set("weaponXPMaxMultiplierTimePlayed.0", 50);
  Set("weaponXPMultiplierTimePlayed.0", 80);     // nothing
  Set("prestigeDoubleWeaponXpMaxTimePlayed", 20);
  Set("prestigeDoubleWeaponXpTimePlayed", 1);    // 19
  EXPECT_EQ(Live_GetRemainingXpMultiplierTime(me), 555);
  EXPECT_EQ(Live_GetRemainingWeaponXpMultiplierTime(me), 19);
  // Only the local player has data here.
  EXPECT_EQ(Live_GetRemainingXpMultiplierTime("someone else"), 0);
  EXPECT_EQ(Live_GetRemainingWeaponXpMultiplierTime(nullptr), 0);
  Block().playerData[0].loaded = 0;
  EXPECT_EQ(Live_GetRemainingXpMultiplierTime(me), 0);
}

// Content without player-data definitions (the sample content), or with a definition that
// lacks the history: nothing is written and nothing raises.
TEST_F(LiveHistoryTest, WithoutTheFieldsNothingIsWrittenAndNothingRaises) {
  for (bool otherDefinition : {false, true}) {
    std::unique_ptr<LiveStorageAssets> other;
    if (otherDefinition) {
      other = std::make_unique<LiveStorageAssets>();
      LiveStorage_InitStatsGroups();
    }
    Block().playerData[0].loaded = 1;  // even when a buffer is marked loaded
    Live_ForgetDeviceSlotForTest();
    bool unwound = QzTest_Unwound([] {
      EXPECT_FALSE(Live_RecordBandwidth(100000, 100000));
      EXPECT_EQ(Live_GetDeviceSlot(), 255);
      Live_ResetDeviceSlot(0);
      Live_ClearHostFailureBit(3);
      Cmd_ExecuteLine(0, 0, "onPlayerQuit");
      EXPECT_EQ(Live_GetRemainingXpMultiplierTime(Live_GetLocalPlayerName()), 0);
      EXPECT_EQ(Live_QueryAdapterInfo(0), 0);
    });
    EXPECT_FALSE(unwound) << otherDefinition << " " << Com_GetErrorMessage();
    for (uint8_t byte : Block().playerData[0].buffer) ASSERT_EQ(byte, 0) << otherDefinition;
    EXPECT_EQ(Block().playerData[0].changed, 0);
    Block().playerData[0].loaded = 0;
    other.reset();
  }
}

}  // namespace
