// Companion classes: the merge of a downloaded blob into the player data (classes taken,
// progress kept), refused blobs, and the switches that keep the check idle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/error.h"
#include "core/task_set.h"
#include "live/live_class_blob_fixture.h"
#include "live/live_companion_classes.h"
#include "live/live_lobby.h"
#include "live/live_storage.h"
#include "live/live_tasks.h"
#include "live/live_test_assets.h"

namespace {

using L = ClassBlobLayout;

// Runs the merge straight from memory, with no server. SetUp resets the storage block, marks
// controller 0's data as loaded and fills blob_ with a valid blob. A merge test then edits blob_,
// passes it on with Hand(), calls LiveStorage_IntegrateCompanionClasses and compares the player
// data buffer. The last two tests hand over no blob and look at the conditions for asking the
// server instead.
class LiveCompanionClassesTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.blobSet.get());
    db_->Add(defs_.playerSet.get());
    for (LiveTestTable* t : tables_.All()) db_->Add(t);
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    Dvar_DefineInt("aci", 0, 0, 65535, 0, "");
    Dvar_SetIntByName("aci", 0);
    // Nothing is read from a server here, so both buffers are marked loaded by hand.
    Block()->playerData[0].loaded = 1;
    Block()->playerDataEx[0].loaded = 1;
    blob_.assign(L::kBlobSize, 0);
    ClassBlob_WriteValid(blob_.data());
  }
  void TearDown() override {
    // One test leaves this flag set on purpose along the way; clearing it keeps a failed run from
    // leaking into the next test.
    LiveStorage_SetCompanionClassDataPresent(0, false);
    LiveStorage_ResetForTest();
    db_.reset();
    DvarFixture::TearDown();
  }
  PersistentDataBlock* Block() { return LiveStorage_GetBlock(0); }
  uint8_t* Data() { return Block()->playerData[0].buffer; }
  int32_t Int(const uint8_t* p, uint32_t offset) { return static_cast<int32_t>(LiveStorage_ReadLE32(p + offset)); }
  std::string Text(const uint8_t* p, uint32_t offset) { return std::string(reinterpret_cast<const char*>(p + offset)); }
  template <class F>
  static std::string DropText(F&& body) {
    // An empty result means the body returned normally. After a raise the message is copied first,
    // because the reset that follows clears the error state for the next round of a loop.
    if (!QzTest_Unwound(body)) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }
  // The player's own data: named classes and progress in both members.
  void WritePlayer() {
    for (int32_t m = 0; m < L::kMembers; ++m) {
      uint32_t at = L::Member(m);
      // A member's first byte marks it as in use; zero there makes a blob unacceptable, as a test
      // below shows.
      Data()[at] = 1;
      ClassBlob_PutText(Data(), at + 4, "mine");
      // The numbers carry the member index, 1000 for member 0 and 1001 for member 1, so a merge
      // that swaps members or keeps only the first one's progress shows up.
      ClassBlob_PutInt(Data(), at + 36, 1000 + m);   // squadMemXP
      ClassBlob_PutInt(Data(), at + 40, 20 + m);     // commendationsEarned
      ClassBlob_PutInt(Data(), at + 44, 300 + m);    // experienceToPrestige
      ClassBlob_PutInt(Data(), L::Challenge(m), 7 + m);
      ClassBlob_PutText(Data(), L::Loadout(m, 0) + 4, "old");
    }
  }
  void Hand(uint32_t size = L::kBlobSize) { LiveStorage_SetCompanionClassDownloadForTest(0, blob_.data(), size); }

  ClassBlobDefs defs_;
  ClassBlobTables tables_;
  // Holds plain pointers into defs_ and tables_, so it is declared after them and goes away first.
  std::unique_ptr<LiveTestAssetDatabase> db_;
  std::vector<uint8_t> blob_;
};

TEST_F(LiveCompanionClassesTest, TheMergeTakesTheClassesAndKeepsEveryMembersProgress) {
  WritePlayer();
  for (int32_t m = 0; m < L::kMembers; ++m) {
    // Progress in the blob that must not be taken.
    ClassBlob_PutInt(blob_.data(), L::Member(m) + 36, 999999);
    ClassBlob_PutInt(blob_.data(), L::Member(m) + 40, 5555);
    ClassBlob_PutInt(blob_.data(), L::Member(m) + 44, 4444);
    ClassBlob_PutInt(blob_.data(), L::Challenge(m), 99);
  }
  // This field directly follows the progress at offsets 36 to 44 but is taken from the blob, so
  // keeping one field too many would fail.
  ClassBlob_PutInt(blob_.data(), L::Member(1) + 48, 4);  // ai_loadout
  Hand();
  LiveStorage_IntegrateCompanionClasses();
  for (int32_t m = 0; m < L::kMembers; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(Text(Data(), L::Member(m) + 4), m == 0 ? "alpha" : "bravo");
    EXPECT_EQ(Text(Data(), L::Loadout(m, 0) + 4), "class");
    EXPECT_EQ(Text(Data(), L::Setup(L::Loadout(m, 5), 1) + 8), "gun");
    EXPECT_EQ(Int(Data(), L::Member(m) + 36), 1000 + m);
    EXPECT_EQ(Int(Data(), L::Member(m) + 40), 20 + m);
    EXPECT_EQ(Int(Data(), L::Member(m) + 44), 300 + m);
    EXPECT_EQ(Int(Data(), L::Challenge(m)), 7 + m);
  }
  EXPECT_EQ(Int(Data(), L::Member(1) + 48), 4);
  EXPECT_TRUE(Block()->playerData[0].changed);
}

TEST_F(LiveCompanionClassesTest, ARejectedBlobLeavesThePlayerDataAlone) {
  WritePlayer();
  blob_[L::Member(0)] = 0;  // member 0 not in use
  // The whole buffer is compared, so even a merge that stopped halfway would be noticed.
  std::vector<uint8_t> before(Data(), Data() + LIVE_PLAYER_DATA_SIZE);
  Hand();
  LiveStorage_IntegrateCompanionClasses();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Data()));
}

TEST_F(LiveCompanionClassesTest, ABlobThatDidNotArriveWholeIsCorrupt) {
  WritePlayer();
  std::vector<uint8_t> before(Data(), Data() + LIVE_PLAYER_DATA_SIZE);
  // The squad members end at 4240 bytes; a download cut before that is never read past.
  for (uint32_t size : {0u, 100u, L::kExMembers - 1}) {
    // Only the stated size shrinks; blob_ itself stays full and valid, so the size alone must
    // cause the drop.
    Hand(size);
    EXPECT_EQ(DropText([] { LiveStorage_IntegrateCompanionClasses(); }), "MENU_CORRUPT_CAC_DATA") << size;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Data())) << size;
  }
}

TEST_F(LiveCompanionClassesTest, NothingIsMergedBeforeADownload) {
  WritePlayer();
  std::vector<uint8_t> before(Data(), Data() + LIVE_PLAYER_DATA_SIZE);
  // Called without DropText: having no download is no error and must not raise.
  LiveStorage_IntegrateCompanionClasses();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Data()));
}

TEST_F(LiveCompanionClassesTest, TheCheckStaysIdleUnlessSwitchedOnAndOnline) {
  // Set first, so that the download switch is the one condition under test in the first half.
  Dvar_SetBoolByName("onlinegame", true);
  EXPECT_EQ(Dvar_GetIntByName("enable_ostrelCACDownload"), 0);
  LiveStorage_CheckCompanionClasses(0);
  EXPECT_FALSE(TaskManager_IsTaskActive(LIVE_STORAGE_TASK_COMPANION_INFO));
  // Switched on but not connected to the back end: still nothing is asked.
  Dvar_SetIntByName("enable_ostrelCACDownload", 1);
  LiveStorage_CheckCompanionClasses(0);
  EXPECT_FALSE(TaskManager_IsTaskActive(LIVE_STORAGE_TASK_COMPANION_INFO));
  EXPECT_FALSE(LiveStorage_IsCompanionClassRequestRunning());
}

TEST_F(LiveCompanionClassesTest, OnlyTheExactNoticeAsksAgain) {
  LiveStorage_SetCompanionClassDataPresent(0, true);
  // The near miss comes first, while the flag is still set; after the exact text has cleared it, a
  // wrong match could not be seen.
  Live_HandleTextNotice(0, "OCAC:more");
  EXPECT_TRUE(LiveStorage_IsCompanionClassDataPresent(0));
  Live_HandleTextNotice(0, "OCAC:");
  EXPECT_FALSE(LiveStorage_IsCompanionClassDataPresent(0));
}

}  // namespace
