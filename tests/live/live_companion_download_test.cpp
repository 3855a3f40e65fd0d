// The companion class download against the test lobby server: a stored file is found, downloaded
// and waits for the merge; a missing file or an oversized one is never merged.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "core/error.h"
#include "live/live_class_blob_fixture.h"
#include "live/live_companion_classes.h"
#include "live/live_lobby.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage.h"
#include "live/live_tasks.h"
#include "live/live_test_assets.h"

namespace {

using L = ClassBlobLayout;
using Bytes = lobby_wire::Bytes;

class LiveCompanionDownloadTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.blobSet.get());
    db_->Add(defs_.playerSet.get());
    for (LiveTestTable* t : tables_.All()) db_->Add(t);
    if (!Dvar_FindByName("aci")) Dvar_DefineInt("aci", 0, 0, 65535, 0, "");
    Dvar_SetIntByName("aci", 0);
    LiveStorage_SetCompanionClassDataPresent(0, false);
  }
  void TearDown() override {
    LiveStorage_SetCompanionClassDataPresent(0, false);
    LiveLobbyTest::TearDown();
    db_.reset();
  }
  // Logs on with loaded player data and the download switched on.
  void Connect() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
    LiveStorage_GetBlock(0)->playerData[0].loaded = 1;
    LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 1;
    if (!Dvar_FindByName("onlinegame")) Dvar_DefineBool("onlinegame", false, 0, "test");
    Dvar_SetBoolByName("onlinegame", true);
    Dvar_SetIntByName("enable_ostrelCACDownload", 1);
  }
  template <class F>
  static std::string DropText(F&& body) {
    if (!QzTest_Unwound(body)) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }

  ClassBlobDefs defs_;
  ClassBlobTables tables_;
  std::unique_ptr<LiveTestAssetDatabase> db_;
};

TEST_F(LiveCompanionDownloadTest, AStoredFileIsDownloadedDatedAndMerged) {
  Bytes blob(L::kBlobSize, 0);
  ClassBlob_WriteValid(blob.data());
  const uint32_t when = 1700000000;
  lobbyServer_.putUserFile("", LIVE_COMPANION_CLASS_FILE, blob, when);
  Connect();
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_GetCompanionClassWaitingController() == 0; }));
  EXPECT_TRUE(LiveStorage_IsCompanionClassDataPresent(0));
  // The offer holds the request until the stored file is deleted.
  EXPECT_TRUE(LiveStorage_IsCompanionClassRequestRunning());
  std::time_t t = when;
  std::tm local{};
  localtime_r(&t, &local);
  int32_t day = 0, month = 0, year = 0;
  LiveStorage_GetCompanionClassDate(&day, &month, &year);
  EXPECT_EQ(day, local.tm_mday);
  EXPECT_EQ(month, local.tm_mon + 1);
  EXPECT_EQ(year, local.tm_year + 1900);
  LiveStorage_IntegrateOstrelCacFileCmd();
  EXPECT_STREQ(reinterpret_cast<const char*>(LiveStorage_GetBlock(0)->playerData[0].buffer + L::Member(1) + 4), "bravo");
  // The merge deletes the stored file, which ends the request.
  ASSERT_TRUE(FramesUntil([] { return !LiveStorage_IsCompanionClassRequestRunning(); }));
  EXPECT_FALSE(TaskManager_IsTaskActive(LIVE_STORAGE_TASK_COMPANION_DELETE));
}

TEST_F(LiveCompanionDownloadTest, AMissingFileMarksTheControllerHandledUntilTheNotice) {
  Connect();
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_IsCompanionClassDataPresent(0); }));
  EXPECT_EQ(LiveStorage_GetCompanionClassWaitingController(), -1);
  // The notice makes the next check look again, and a file stored since is found.
  Bytes blob(L::kBlobSize, 0);
  ClassBlob_WriteValid(blob.data());
  lobbyServer_.putUserFile("", LIVE_COMPANION_CLASS_FILE, blob);
  Live_HandleTextNotice(0, "OCAC:");
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_GetCompanionClassWaitingController() == 0; }, 15000));
}

TEST_F(LiveCompanionDownloadTest, AFileLongerThanTheBlobIsNeverMerged) {
  Bytes blob(L::kBlobSize + 100, 0);
  ClassBlob_WriteValid(blob.data());
  lobbyServer_.putUserFile("", LIVE_COMPANION_CLASS_FILE, blob);
  Connect();
  std::vector<uint8_t> before(LiveStorage_GetBlock(0)->playerData[0].buffer,
                              LiveStorage_GetBlock(0)->playerData[0].buffer + LIVE_PLAYER_DATA_SIZE);
  FramesUntil([] { return false; }, 3000);
  // Whether the download was refused or kept as nothing, the merge finds no classes to take.
  std::string drop = DropText([] { LiveStorage_IntegrateCompanionClasses(); });
  EXPECT_EQ(drop, LiveStorage_GetCompanionClassWaitingController() == 0 ? "MENU_CORRUPT_CAC_DATA" : "");
  EXPECT_EQ(std::memcmp(before.data(), LiveStorage_GetBlock(0)->playerData[0].buffer, LIVE_PLAYER_DATA_SIZE), 0);
}

}  // namespace
