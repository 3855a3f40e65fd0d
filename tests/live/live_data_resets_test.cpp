// Player data defaults and resets: the statistics and prestige resets, the default names, the
// extra loadouts' in-use flags, the version stamps and defaultStatsInit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "common/error_trap.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"
#include "ui/client/cl_state.h"

namespace {

class LiveDataResetsTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    // The command text is the default script, which writes 77 kills into loadout 1 of squad member
    // 1. Tests look for that 77 to tell that the defaults ran.
    assets_ = std::make_unique<LiveStorageAssets>(4, true, "setCustomClasses 1 1 kills 77\n", "");
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
  }
  void TearDown() override {
    // The version and default functions refuse to run while connected, so a state left by a test
    // must not reach the next one.
    CL_SetConnectionState(0);
    Com_ResetErrorStateForTest();
    assets_.reset();
    LiveStorage_ResetForTest();
    DvarFixture::TearDown();
  }
  PersistentDataBlock* Block() { return LiveStorage_GetBlock(0); }
  // Both buffers loaded and filled with their defaults.
  void Defaults() {
    // Stands in for a finished load. Both flags are needed, because the reset commands do nothing
    // when either buffer is not loaded.
    Block()->playerData[0].loaded = 1;
    Block()->playerDataEx[0].loaded = 1;
    LiveStorage_InitPlayerDataSlot(0, 0);
  }
  // Writes straight into the main buffer by text path and does not mark the data as changed, so a
  // changed flag seen later comes from the command under test. The kind selects the statistics
  // group and must be the same when reading back.
  void Set(std::vector<const char*> keys, const char* value, int32_t kind) {
    LiveStorage_SetByTextPath(keys.data(), static_cast<int32_t>(keys.size()), value, Block()->playerData[0].buffer,
                              LIVE_PLAYER_DATA_SIZE, kind, LIVE_PLAYER_DATA_DEF);
  }
  // The path of string ids is held in a local vector, since the lookup gets only a pointer and a
  // length.
  int32_t Int(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer{Block()->playerData[0].buffer, LIVE_PLAYER_DATA_SIZE};
    return LiveStorage_GetPlayerDataInt(path.data(), static_cast<int32_t>(path.size()), &buffer, kind);
  }
  std::string Str(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer{Block()->playerData[0].buffer, LIVE_PLAYER_DATA_SIZE};
    return LiveStorage_GetPersistentString(path.data(), static_cast<int32_t>(path.size()), &buffer, kind,
                                           LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  }

  std::unique_ptr<LiveStorageAssets> assets_;
};

TEST_F(LiveDataResetsTest, StatsResetKeepsWhatTheResetDefinitionNamesThenRunsTheDefaults) {
  Defaults();
  Set({"prestige"}, "2", STATS_GROUP_ONLINE);
  Set({"experience"}, "500", STATS_GROUP_ONLINE);
  // Two kill counts with different fates: this one is kept by the reset definition, while the one
  // of member 1, loadout 1 is overwritten by the default script.
  Set({"squadMembers", "0", "loadouts", "0", "kills"}, "9", STATS_GROUP_ONLINE);
  Set({"squadMembers", "1", "loadouts", "1", "kills"}, "3", STATS_GROUP_ONLINE);
  Set({"title"}, "Major", STATS_GROUP_COMMON);
  Set({"rank"}, "corporal", STATS_GROUP_COMMON);
  Cmd_ExecuteLine(0, 0, "statsReset");
  EXPECT_EQ(Int({"prestige"}, STATS_GROUP_ONLINE), 2);
  EXPECT_EQ(Str({"title"}, STATS_GROUP_COMMON), "Major");
  EXPECT_EQ(Int({"squadMembers", "0", "loadouts", "0", "kills"}, STATS_GROUP_ONLINE), 9);
  // Experience is not among the kept fields, so it falls back to its default of 0, and rank to
  // "private".
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 0);
  EXPECT_EQ(Str({"rank"}, STATS_GROUP_COMMON), "private");
  // The default script ran over the kept values.
  EXPECT_EQ(Int({"squadMembers", "1", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE), 77);
  // The version stamp is the first four bytes of the buffer, little endian, and has to be valid
  // again after the reset.
  EXPECT_EQ(static_cast<int32_t>(LiveStorage_ReadLE32(Block()->playerData[0].buffer)), LiveStorageDefs::kVersion);
  EXPECT_EQ(Block()->playerData[0].changed, 1);
}

TEST_F(LiveDataResetsTest, StatsResetNeedsNoArgumentsAndLoadedData) {
  Defaults();
  Set({"experience"}, "500", STATS_GROUP_ONLINE);
  // Any extra argument makes the command do nothing.
  Cmd_ExecuteLine(0, 0, "statsReset now");
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 500);
  // The main buffer is still loaded here. The extended one missing is enough to stop the reset,
  // and nothing is marked as changed.
  Block()->playerDataEx[0].loaded = 0;
  Cmd_ExecuteLine(0, 0, "statsReset");
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 500);
  EXPECT_EQ(Block()->playerData[0].changed, 0);
}

TEST_F(LiveDataResetsTest, PrestigeResetAtTheTopRankRaisesPrestigeUpToItsMaximum) {
  // Rank 2 is the highest (from 2,500 experience); prestige goes up to 3.
  struct Case {
    // 2499 is one short of the top rank and 2500 just reaches it. At prestige 3 the experience is
    // still cleared, but prestige stays at 3.
    const char* line;
    int32_t experience, prestige;
    int32_t expectedExperience, expectedPrestige;
  } cases[] = {
      {"prestigeReset", 100, 0, 100, 0},
      {"prestigeReset", 2499, 1, 2499, 1},
      {"prestigeReset", 5000, 0, 0, 1},
      {"prestigeReset", 2500, 2, 0, 3},
      {"prestigeReset", 5000, 3, 0, 3},
      {"prestigeReset 1", 5000, 0, 5000, 0},
  };
  for (const Case& c : cases) {
    // Runs again for each case so that no experience, prestige or title is carried over from the
    // one before.
    Defaults();
    Set({"experience"}, std::to_string(c.experience).c_str(), STATS_GROUP_ONLINE);
    Set({"prestige"}, std::to_string(c.prestige).c_str(), STATS_GROUP_ONLINE);
    Set({"title"}, "Kept", STATS_GROUP_COMMON);
    Cmd_ExecuteLine(0, 0, c.line);
    EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), c.expectedExperience) << c.experience << " " << c.prestige;
    EXPECT_EQ(Int({"prestige"}, STATS_GROUP_ONLINE), c.expectedPrestige) << c.experience << " " << c.prestige;
    EXPECT_EQ(Str({"title"}, STATS_GROUP_COMMON), "Kept");
  }
}

TEST_F(LiveDataResetsTest, DefaultNamesAreTheLocalisedTextCutTo15Characters) {
  // The argument goes in before the cut: "NAME_3_OF_THE_SQUAD" becomes "NAME_3_OF_THE_S". Cutting
  // first would give "NAME_3_OF_THE" instead. A key without a placeholder ignores the argument.
  struct Case {
    const char* key;
    int32_t argument;
    const char* name;
  } cases[] = {
      {"NAME_&&1_OF_THE_SQUAD", 3, "NAME_3_OF_THE_S"},
      {"SHORT_&&1", 12, "SHORT_12"},
      {"MP_SQUAD_MEMBER_DEFAULT_NAME", 1, "MP_SQUAD_MEMBER"},
  };
  for (const Case& c : cases) {
    // Larger than 16 bytes, so the limit of 15 characters comes from the function and not from the
    // buffer.
    char name[32];
    LiveStorage_DefaultName(c.key, c.argument, name, sizeof(name));
    EXPECT_STREQ(name, c.name);
  }
}

TEST_F(LiveDataResetsTest, ExtraLoadoutFlagsReportWhetherAnyChanged) {
  Defaults();
  // The flags are already 0 by default, so setting 0 changes nothing and returns 0.
  EXPECT_EQ(LiveStorage_SetExtraLoadoutsInUse(0, 0, 0), 0);
  EXPECT_EQ(LiveStorage_SetExtraLoadoutsInUse(0, 0, 1), 1);
  // 257 is 0x101, whose low byte is the 1 already stored, so no change is reported.
  EXPECT_EQ(LiveStorage_SetExtraLoadoutsInUse(0, 0, 257), 0);  // only the low byte counts
  std::vector<ScrStringId> inUse = LivePath({"privateMatchSquadMembers", "5", "loadouts", "3", "inUse"});
  EXPECT_EQ(LiveStorage_GetLoadoutInt(0, inUse.data(), 5, STATS_GROUP_PRIVATE), 1);
  // Another slot has no loadout data to change.
  EXPECT_EQ(LiveStorage_SetExtraLoadoutsInUse(0, 1, 0), 0);
  EXPECT_EQ(LiveStorage_GetLoadoutInt(0, inUse.data(), 5, STATS_GROUP_PRIVATE), 1);
}

TEST_F(LiveDataResetsTest, LoadoutDefaultsAndVersionsTouchOnlySlotZero) {
  Defaults();
  // A copy of the extended buffer as the defaults leave it, to compare with at the end.
  std::vector<uint8_t> before(Block()->playerDataEx[0].buffer, Block()->playerDataEx[0].buffer + LIVE_PLAYER_DATA_EX_SIZE);
  // A marker in slot 0's data: the calls for slot 1 must leave it, and the defaults for slot 0
  // must remove it.
  Block()->playerDataEx[0].buffer[100] = 0x5A;
  LiveStorage_ApplyLoadoutDefaults(0, 1);
  LiveStorage_SetPersistentLoadoutDataVersion(0, 1);
  EXPECT_EQ(Block()->playerDataEx[0].buffer[100], 0x5A);
  EXPECT_FALSE(LiveStorage_UpdatePersistentLoadoutDataVersion(0, 1));
  EXPECT_TRUE(LiveStorage_UpdatePersistentLoadoutDataVersion(0, 0));
  LiveStorage_ApplyLoadoutDefaults(0, 0);
  // Applying the defaults again gives the same bytes as the first time, marker included.
  EXPECT_EQ(std::vector<uint8_t>(Block()->playerDataEx[0].buffer,
                                 Block()->playerDataEx[0].buffer + LIVE_PLAYER_DATA_EX_SIZE),
            before);
}

TEST_F(LiveDataResetsTest, DefaultStatsInitWithoutDataChangesNothing) {
  Cmd_ExecuteLine(0, 0, "defaultStatsInit");
  EXPECT_FALSE(LiveStorage_IsPlayerDataReady(0));
  // ASSERT stops at the first byte that is not 0, instead of reporting every one.
  for (uint32_t i = 0; i < LIVE_PLAYER_DATA_SIZE; ++i) ASSERT_EQ(Block()->playerData[0].buffer[i], 0) << i;
  // With data it is the defaults again, the extra loadouts renamed.
  Defaults();
  Set({"experience"}, "500", STATS_GROUP_ONLINE);
  Block()->playerDataEx[0].buffer[8] = 'X';
  Cmd_ExecuteLine(0, 0, "defaultStatsInit");
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 0);
  EXPECT_EQ(Str({"squadMembers", "4", "name"}, STATS_GROUP_ONLINE), "MP_SQUAD_MEMBER");
  std::vector<ScrStringId> name = LivePath({"squadMembers", "0", "loadouts", "0", "name"});
  // The default loadout name, cut to 15 characters like the squad member names.
  EXPECT_STREQ(LiveStorage_GetLoadoutString(0, name.data(), 5, STATS_GROUP_ONLINE), "MP_LOADOUT_DEFA");
}

TEST_F(LiveDataResetsTest, VersionsAndDefaultsRefuseToRunWhileConnectedToAServer) {
  Defaults();
  Set({"experience"}, "500", STATS_GROUP_ONLINE);
  // The text is the function name expected in the error message. The lambdas capture nothing, so
  // they convert to plain function pointers.
  struct Case {
    const char* what;
    void (*run)();
  };
  // A command is listed under the function that refuses first: defaultStatsInit stops in
  // LiveStorage_SetPersistentDataVersion.
  const Case cases[] = {
      {"LiveStorage_SetPersistentDataVersion", [] { LiveStorage_SetPersistentDataVersion(0, false); }},
      {"LiveStorage_CheckPersistentDataVersion", [] { LiveStorage_CheckPersistentDataVersion(0, 0); }},
      {"LiveStorage_UpdatePersistentLoadoutDataVersion", [] { LiveStorage_UpdatePersistentLoadoutDataVersion(0, 0); }},
      {"LiveStorage_SetPersistentLoadoutDataVersion", [] { LiveStorage_SetPersistentLoadoutDataVersion(0, 0); }},
      {"LiveStorage_SetPersistentDataVersion", [] { Cmd_ExecuteLine(0, 0, "defaultStatsInit"); }},
      {"LiveStorage_LoadoutSetCmd", [] { Cmd_ExecuteLine(0, 0, "setCustomClasses 1 1 kills 77"); }},
      {"LiveStorage_LoadoutSetCmd", [] { Cmd_ExecuteLine(0, 0, "setAliensClass 1 kills 77"); }},
  };
  // State 2 is the last that still allows the calls; from 3 on they raise an error.
  for (int32_t state : {2, 3}) {
    CL_SetConnectionState(state);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at state " + std::to_string(state));
      // QzTest_Unwound tells whether the call was left through an error, which is expected at
      // state 3 and not at 2.
      EXPECT_EQ(QzTest_Unwound(c.run), state > 2);
      if (state > 2) {
        EXPECT_NE(std::string(Com_GetErrorMessage()).find(c.what), std::string::npos) << Com_GetErrorMessage();
      }
      // Clears the message so that the next case cannot match an old one.
      Com_ResetErrorStateForTest();
    }
    CL_SetConnectionState(0);
    // Nothing was reset while connected.
    if (state > 2) {
      // Checked only for state 3. At state 2 the calls really run, and defaultStatsInit among them
      // clears the experience.
      EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 500);
    }
    // Restores the 500 that the state 2 round wiped, so that the state 3 round has something to
    // lose.
    Set({"experience"}, "500", STATS_GROUP_ONLINE);
  }
}

}  // namespace
