// The title files against the test lobby server: good files kept, damaged, short, outdated
// and missing ones rebuilt from defaults with their warnings, and reset codes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/structured_data_version.h"
#include "core/task_set.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"
#include "database/assets/ui.h"
#include "ui/client/cl_state.h"
#include "ui/ui_localization.h"
#include "storage_writer/storage_files.h"

namespace {

using storage_files::Bytes;

// Checks what controller 0 holds after the player data and loadout files were fetched from the
// lobby server. A test builds file images, puts them there with Store, and calls Fetch, which logs
// on, runs readStats and steps frames until nothing is pending. The results are then read back
// from the data block, by key path or as raw bytes. Where a file cannot be used, ExpectDefaults
// looks for the names and values that the default scripts leave behind.
class LiveTitleFilesTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    // The scripts leave marks that ExpectDefaults looks for: kills 77 at squad member 1, loadout
    // 1, and kills 5 at private match member 0, loadout 0. Change a number here and there
    // together.
    assets_ = std::make_unique<LiveStorageAssets>(4, true, "setCustomClasses 1 1 kills 77\n",
                                                  "setPrivateMatchCustomClasses 0 0 kills 5\n");
    LiveStorage_InitStatsGroups();
  }
  void TearDown() override {
    // One test leaves the connection state at 3, and readStats fetches nothing in that state, so
    // it goes back to 0 for the tests that follow.
    CL_SetConnectionState(0);
    LiveLobbyTest::TearDown();
    // Released last, so the definitions are still there while the base class shuts down.
    assets_.reset();
  }
  // Player data of the current version with experience 1234.
  static Bytes GoodPlayerData() {
    Bytes data(LIVE_PLAYER_DATA_SIZE, 0);
    StructuredData_StampVersion(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), data.data());
    // Experience lies at byte 8 in the test's definition. 1234 is 0x04D2, so the bytes from there
    // on become D2 04 00 00.
    LiveStorage_WriteLE32(data.data() + 8, 1234);
    return data;
  }
  static Bytes GoodLoadoutData() {
    Bytes data(LIVE_PLAYER_DATA_EX_SIZE, 0);
    StructuredData_StampVersion(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE),
                                data.data());
    // Seven bytes are the six letters and the terminating zero.
    std::memcpy(data.data() + 8, "Sniper", 7);  // squadMembers 0 loadouts 0 name
    return data;
  }
  // Stores the bytes just as given, so a test can also store an image that is no valid title file.
  // Callers pack good data with TitleFile themselves.
  void Store(const Bytes& mpdata, const Bytes& mpdataex) {
    lobbyServer_.putUserFile("umbrak", "mpdata", mpdata);
    lobbyServer_.putUserFile("umbrak", "mpdataex", mpdataex);
  }
  // Logs on, asks for the files and waits until both have been handled.
  void Fetch() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
    Cmd_ExecuteLine(0, 0, "readStats");
    // Pending also ends when a file was refused and defaults were built, so this wait does not
    // tell which of the two happened.
    ASSERT_TRUE(FramesUntil([] { return !LiveStorage_IsPlayerDataPending(0); }));
  }
  PersistentDataBlock* Block() { return LiveStorage_GetBlock(0); }
  // The keys form a path through the structured data; array indexes are written as text, as in
  // squadMembers, 9, name.
  int32_t Int(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    return LiveStorage_GetControllerInt(0, path.data(), static_cast<int32_t>(path.size()), kind);
  }
  std::string Str(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    return LiveStorage_GetControllerString(0, path.data(), static_cast<int32_t>(path.size()), kind);
  }
  // The same lookup as Str, but in the loadout data that comes from mpdataex.
  std::string ExStr(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    return LiveStorage_GetLoadoutString(0, path.data(), static_cast<int32_t>(path.size()), kind);
  }
  // Takes the CRC over the whole data buffer and compares it with the little-endian one kept
  // beside it, so a write to the buffer that did not renew the checksum shows up here.
  bool ChecksumMatches() {
    const PlayerDataSlot& slot = Block()->playerData[0];
    return LiveStorage_Crc32(slot.buffer, LIVE_PLAYER_DATA_SIZE) == LiveStorage_ReadLE32(slot.checksum);
  }
  // The defaults: names, the default scripts' values and a matching checksum.
  void ExpectDefaults() {
    EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 0);
    EXPECT_EQ(Str({"squadMembers", "9", "name"}, STATS_GROUP_ONLINE), "MP_SQUAD_MEMBER");
    // The expected name is 15 characters long and ends inside a word; the comparison is exact, so
    // keep the short form.
    EXPECT_EQ(Str({"privateMatchSquadMembers", "5", "loadouts", "5", "name"}, STATS_GROUP_PRIVATE), "MP_LOADOUT_DEFA");
    EXPECT_EQ(Str({"coopSquadMembers", "0", "name"}, STATS_GROUP_COOP), "MP_SQUAD_MEMBER");
    EXPECT_EQ(Int({"squadMembers", "1", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE), 77);
    EXPECT_EQ(Int({"privateMatchSquadMembers", "0", "loadouts", "0", "kills"}, STATS_GROUP_PRIVATE), 5);
    EXPECT_EQ(static_cast<int32_t>(LiveStorage_ReadLE32(Block()->playerData[0].buffer)), LiveStorageDefs::kVersion);
    EXPECT_TRUE(ChecksumMatches());
    // Building the defaults writes to the buffer, yet the slot must not count as changed
    // afterwards.
    EXPECT_EQ(Block()->playerData[0].changed, 0);
    EXPECT_FALSE(LiveStorage_IsInitialisingStats(0));
  }

  std::unique_ptr<LiveStorageAssets> assets_;
};

TEST_F(LiveTitleFilesTest, GoodFilesAreKeptAsTheyAre) {
  Bytes data = GoodPlayerData();
  Store(storage_files::TitleFile(data), storage_files::TitleFile(GoodLoadoutData()));
  Fetch();
  EXPECT_TRUE(LiveStorage_IsPlayerDataReady(0));
  // Compares all bytes, so a change to a field that no other check reads would be noticed too.
  EXPECT_EQ(std::memcmp(Block()->playerData[0].buffer, data.data(), LIVE_PLAYER_DATA_SIZE), 0);
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 1234);
  EXPECT_EQ(ExStr({"squadMembers", "0", "loadouts", "0", "name"}, STATS_GROUP_ONLINE), "Sniper");
  EXPECT_EQ(Block()->defaulted, 0);
  EXPECT_EQ(Block()->loadoutDefaulted, 0);
  EXPECT_EQ(Block()->playerData[0].reset, 0);
  EXPECT_STREQ(LiveStorage_GetLastDataWarning(), "");
}

TEST_F(LiveTitleFilesTest, DamagedShortAndOutdatedPlayerDataIsRebuiltWithItsWarning) {
  Bytes flipped = storage_files::TitleFile(GoodPlayerData());
  {
    // One byte of the data changed after the checksum was taken.
    Bytes data = GoodPlayerData();
    data[100] ^= 1;
    Bytes packed = storage_files::TitleFile(data);
    // The checksum is the first four bytes of a title file. Taking them from the untouched image
    // leaves a stream that inflates well but does not match its checksum.
    std::memcpy(packed.data(), flipped.data(), 4);
    flipped = packed;
  }
  Bytes outdated(LIVE_PLAYER_DATA_SIZE, 0);
  // Only the version is set, one below the current one. The file gets a matching checksum when it
  // is packed, so the version alone is the reason to refuse it.
  LiveStorage_WriteLE32(outdated.data(), LiveStorageDefs::kVersion - 1);
  Bytes tooLong(LIVE_PLAYER_DATA_SIZE + 1, 0);
  Bytes broken = storage_files::TitleFile(GoodPlayerData());
  // The checksum in front stays whole; the compressed stream loses its last three bytes.
  broken.resize(broken.size() - 3);
  // Three bytes are too few even for the checksum. A length of four is left out here because such
  // a file is read as a reset code, which has its own test.
  struct Case {
    const char* what;
    Bytes file;
    const char* warning;
  } cases[] = {
      {"flipped byte", flipped, "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"no bytes", Bytes{}, "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"three bytes", Bytes{1, 2, 3}, "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"inflates past the data", storage_files::TitleFile(tooLong), "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"stream cut short", broken, "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"older version", storage_files::TitleFile(outdated), "MENU_STATS_WRONG_VERSION_WARNING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first five cases expect the same warning, so one left over from the pass before could
    // hide a missing one. The groups are set up again after the reset, as in SetUp.
    LiveStorage_ResetForTest();
    LiveStorage_InitStatsGroups();
    Store(c.file, storage_files::TitleFile(GoodLoadoutData()));
    Fetch();
    EXPECT_STREQ(LiveStorage_GetLastDataWarning(), c.warning);
    EXPECT_EQ(LiveStorage_GetResetTargetSlot(), 0);
    EXPECT_TRUE(LiveStorage_IsPlayerDataReady(0));
    ExpectDefaults();
  }
}

TEST_F(LiveTitleFilesTest, AFourByteFileIsAResetCodeShownInTheErrorMessage) {
  // Static, so the linked entry outlives the test body and is still there during TearDown. The
  // code from the file takes the place of &&1.
  static LocalizeEntry text{"Your stats were reset (code &&1)", "MENU_ONLINE_STATS_RESET"};
  SdLinkAsset(ASSET_TYPE_LOCALIZE, &text);
  Loc_RegisterDvars();
  // This 77 is the reset code and has nothing to do with the 77 kills that ExpectDefaults reads
  // from the default script.
  Store(storage_files::ResetCodeFile(77), storage_files::TitleFile(GoodLoadoutData()));
  Fetch();
  EXPECT_STREQ(LiveStorage_GetLastDataWarning(), "MENU_ONLINE_STATS_RESET");
  EXPECT_STREQ(Dvar_GetStringByName("com_errorMessage"), "Your stats were reset (code 77)");
  EXPECT_EQ(Block()->defaulted, 1);
  EXPECT_EQ(Block()->playerData[0].reset, 1);
  ExpectDefaults();
}

TEST_F(LiveTitleFilesTest, MissingFilesGiveDefaultsWithoutAWarning) {
  // Removed explicitly, so the test does not depend on which files the lobby server starts with.
  lobbyServer_.removeUserFile("umbrak", "mpdata");
  lobbyServer_.removeUserFile("umbrak", "mpdataex");
  Fetch();
  EXPECT_TRUE(LiveStorage_IsPlayerDataReady(0));
  EXPECT_STREQ(LiveStorage_GetLastDataWarning(), "");
  EXPECT_EQ(Block()->defaulted, 1);
  EXPECT_EQ(Block()->loadoutDefaulted, 1);
  EXPECT_EQ(Block()->playerData[0].reset, 1);
  ExpectDefaults();
  // The extra loadouts get their names (arguments 7 to 10) and stay out of use.
  EXPECT_EQ(ExStr({"privateMatchSquadMembers", "5", "loadouts", "3", "name"}, STATS_GROUP_PRIVATE), "MP_LOADOUT_DEFA");
  std::vector<ScrStringId> inUse = LivePath({"squadMembers", "9", "loadouts", "3", "inUse"});
  // The 5 is the number of keys in the path.
  EXPECT_EQ(LiveStorage_GetLoadoutInt(0, inUse.data(), 5, STATS_GROUP_ONLINE), 0);
}

TEST_F(LiveTitleFilesTest, DamagedLoadoutDataIsRebuilt) {
  Bytes ex = storage_files::TitleFile(GoodLoadoutData());
  // The first byte belongs to the checksum, and an XOR with a nonzero value is sure to change it,
  // while the stream behind it stays intact.
  ex[0] ^= 0x55;
  Store(storage_files::TitleFile(GoodPlayerData()), ex);
  Fetch();
  // The two files are judged separately: the player data keeps its 1234 although the loadout data
  // is rebuilt.
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 1234);
  EXPECT_EQ(Block()->loadoutDefaulted, 1);
  EXPECT_EQ(ExStr({"squadMembers", "0", "loadouts", "0", "name"}, STATS_GROUP_ONLINE), "MP_LOADOUT_DEFA");
  EXPECT_EQ(static_cast<int32_t>(LiveStorage_ReadLE32(Block()->playerDataEx[0].buffer)), LiveStorageDefs::kExVersion);
}

TEST_F(LiveTitleFilesTest, AServiceFailureIsRetriedThroughTheGate) {
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 500;
  // The refusal is set for service 10, task 12, the same pair that fileTasks counts.
  lobbyServer_.script(10, 12, refused);
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  Cmd_ExecuteLine(0, 0, "readStats");
  auto fileTasks = [this] {
    int n = 0;
    for (const lobby_server::ReceivedTask& t : lobbyServer_.tasks()) n += t.service == 10 && t.task == 12;
    return n;
  };
  // One fetch makes two of these tasks. Fetch is of no use in this test, since the data stays
  // pending after the failure and its wait would not end.
  ASSERT_TRUE(FramesUntil([&] { return fileTasks() == 2; }));
  // The next attempt waits 2 s; nothing was loaded meanwhile.
  FramesUntil([] { return false; }, 500);
  EXPECT_EQ(fileTasks(), 2);
  EXPECT_FALSE(LiveStorage_IsPlayerDataReady(0));
  EXPECT_TRUE(LiveStorage_IsPlayerDataPending(0));
}

TEST_F(LiveTitleFilesTest, NothingIsFetchedOrTakenWhileConnectedToAServer) {
  Store(storage_files::TitleFile(GoodPlayerData()), storage_files::TitleFile(GoodLoadoutData()));
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  auto fileTasks = [this] {
    int n = 0;
    for (const lobby_server::ReceivedTask& t : lobbyServer_.tasks()) n += t.service == 10 && t.task == 12;
    return n;
  };
  CL_SetConnectionState(3);
  Cmd_ExecuteLine(0, 0, "readStats");
  FramesUntil([] { return false; }, 200);
  EXPECT_EQ(fileTasks(), 0);
  // A fetch that was running when the connection came up leaves the data alone.
  CL_SetConnectionState(0);
  Cmd_ExecuteLine(0, 0, "readStats");
  // Makes sure the fetch is under way before the state changes; otherwise the rest would only
  // repeat the refused case above.
  ASSERT_TRUE(TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVE_STORAGE_TASK_PLAYER_DATA));
  CL_SetConnectionState(3);
  ASSERT_TRUE(FramesUntil(
      [] { return !TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVE_STORAGE_TASK_PLAYER_DATA); }));
  // Both tasks come from the second readStats, as the first one sent none.
  EXPECT_EQ(fileTasks(), 2);
  // The stored file holds 1234, so 0 shows that the answer was not taken over.
  EXPECT_EQ(Int({"experience"}, STATS_GROUP_ONLINE), 0);
  EXPECT_FALSE(Block()->playerData[0].loaded);
}

}  // namespace
