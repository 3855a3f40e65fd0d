// Trackers: update modes, the full table, the console command, and batched flushes as
// leaderboard rows against the test lobby server.
#include <gtest/gtest.h>

#include <memory>

#include "core/cmd.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage_fixture.h"
#include "live/live_trackers.h"
#include "lobby_server/stats_store.h"
#include "online/qvNet/qvNetImpl.h"

namespace {

// Feeds tracker updates in by id, by name and by console command, and follows them from the entry
// table to the rows the lobby server receives. An entry is found by its owner and tracker id
// together, and the tracker's mode decides how a new value joins the old one. Flushing runs from
// Live_Frame once the batch is old enough, so the flush test ages the batch by hand and steps
// frames until the write is over.
class LiveTrackerTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    assets_ = std::make_unique<LiveStorageAssets>();
    // Each row is id, name and mode: 2 adds, 3 keeps the larger value, 1 takes the latest. The
    // last two rows are there to be refused, one for its mode 7 and one for its id 150.
    table_ = std::make_unique<LiveTestTable>(
        "mp/trackercolumns.csv", std::vector<std::vector<const char*>>{
                                     {"0", "kills", "2"}, {"1", "best", "3"}, {"2", "last", "1"}, {"3", "off", "7"},
                                     {"150", "far", "1"}});
    SdLinkAsset(ASSET_TYPE_STRINGTABLE, &table_->table);
    // Loopback has no discovery server: the public address is the game socket's own.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
  }
  void TearDown() override {
    // The hook is not part of the fixture object, so it has to be cleared or it would act on
    // network starts in later tests.
    vlSetStartParamsHookForTest(nullptr);
    LiveLobbyTest::TearDown();
    table_.reset();
    assets_.reset();
  }
  int32_t ValueOf(uint64_t owner, int16_t id) {
    for (int32_t i = 0; i < LIVE_TRACKER_ENTRIES; ++i) {
      const TrackerEntry* e = Live_GetTrackerEntry(i);
      if (e->owner == owner && e->trackerId == id) return e->value;
    }
    // Stands for no such entry; the tests use no such value themselves.
    return -999;
  }
  // Written rows of every stats write the server saw, one vector per write.
  std::vector<std::vector<lobby_server::WrittenRow>> Writes() {
    std::vector<std::vector<lobby_server::WrittenRow>> out;
    for (const auto& t : lobbyServer_.tasks()) {
      // Other tasks of the session are skipped, so the size of the result is the number of stats
      // writes.
      if (t.service != lobby_server::STATS_SERVICE || t.task != 1) continue;
      std::vector<lobby_server::WrittenRow> rows;
      EXPECT_TRUE(lobby_server::ParseStatsWrite(t.parameters, &rows));
      out.push_back(rows);
    }
    return out;
  }

  std::unique_ptr<LiveStorageAssets> assets_;
  std::unique_ptr<LiveTestTable> table_;
};

TEST_F(LiveTrackerTest, UpdateModesMerge) {
  EXPECT_EQ(Live_GetTrackerMode(0), 2);
  EXPECT_EQ(Live_GetTrackerMode(3), -1);  // invalid mode
  EXPECT_EQ(Live_GetTrackerMode(9), -1);
  EXPECT_TRUE(Live_UpdateTrackerByName("kills", 5, 3));
  EXPECT_TRUE(Live_UpdateTrackerByName("kills", 5, 4));
  // Mode 2 adds: 3 + 4 = 7.
  EXPECT_EQ(ValueOf(5, 0), 7);
  EXPECT_TRUE(Live_UpdateTracker(1, 5, 9));
  EXPECT_TRUE(Live_UpdateTracker(1, 5, 5));
  EXPECT_EQ(ValueOf(5, 1), 9);
  EXPECT_TRUE(Live_UpdateTracker(2, 5, 9));
  EXPECT_TRUE(Live_UpdateTracker(2, 5, 5));
  EXPECT_EQ(ValueOf(5, 2), 5);
  // Refusals: no owner, an invalid mode, an id outside 0..99, unknown names.
  EXPECT_FALSE(Live_UpdateTracker(0, 0, 1));
  EXPECT_FALSE(Live_UpdateTrackerByName("off", 5, 1));
  EXPECT_FALSE(Live_UpdateTrackerByName("far", 5, 1));
  EXPECT_FALSE(Live_UpdateTrackerByName("nothing", 5, 1));
  // The table has 96 entries, 0 to 95, so 96 is the first index past its end.
  EXPECT_FALSE(Live_SetTrackerEntry(96, 0, 5, 1));
}

TEST_F(LiveTrackerTest, AFullTableRefusesNewPairsButMergesKnownOnes) {
  for (uint64_t owner = 1; owner <= LIVE_TRACKER_ENTRIES; ++owner) ASSERT_TRUE(Live_UpdateTracker(0, owner, 1));
  EXPECT_FALSE(Live_UpdateTracker(0, 1000, 1));
  // Owner 1 has an entry for tracker 0 only, so tracker 1 would need a new one.
  EXPECT_FALSE(Live_UpdateTracker(1, 1, 1));
  EXPECT_TRUE(Live_UpdateTracker(0, 96, 2));
  // The 1 from the filling loop plus 2.
  EXPECT_EQ(ValueOf(96, 0), 3);
}

TEST_F(LiveTrackerTest, TheCommandTakesTwoOrThreeArguments) {
  Cmd_ExecuteLine(0, 0, "trackerUpdate 44 kills 6");
  EXPECT_EQ(ValueOf(44, 0), 6);
  Cmd_ExecuteLine(0, 0, "trackerUpdate kills");
  Cmd_ExecuteLine(0, 0, "trackerUpdate 44 kills 6 7");
  Cmd_ExecuteLine(0, 0, "trackerUpdate -44 kills 6");
  // Had the line with four arguments been taken, the adding mode would have made this 12.
  EXPECT_EQ(ValueOf(44, 0), 6);
  // Two arguments: the server's own id, none while offline.
  Cmd_ExecuteLine(0, 0, "trackerUpdate kills 2");
  EXPECT_EQ(ValueOf(0, 0), -999);
}

TEST_F(LiveTrackerTest, ThirtyEntriesFlushAsTwentyFourRowsThenSix) {
  for (uint64_t owner = 1; owner <= 30; ++owner) ASSERT_TRUE(Live_UpdateTracker(0, owner, static_cast<int32_t>(owner)));
  // This is entry 31, so 24 go out in the first write and 7 in the second.
  ASSERT_TRUE(Live_UpdateTracker(1, 1, 8));
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  // Not before 20 s.
  for (int i = 0; i < 10; ++i) Live_Frame(5);
  EXPECT_TRUE(Writes().empty());
  Live_AgeTrackerBatchForTest(LIVE_TRACKER_FLUSH_MS);
  ASSERT_TRUE(FramesUntil([this] { return !Writes().empty() && !LB_IsWriteActive(); }));
  // More frames without ageing the batch show that the rest does not follow at once; it waits for
  // a full interval of its own.
  for (int i = 0; i < 10; ++i) Live_Frame(5);
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_TRUE(Live_AreTrackersPending());
  std::vector<lobby_server::WrittenRow> first = Writes()[0];
  ASSERT_EQ(first.size(), 24u);
  // The board is 6000 plus the tracker id, so tracker 1 lands on 6001 below.
  EXPECT_EQ(first[0].board, 6000u);
  EXPECT_EQ(first[0].entity, 1u);
  EXPECT_EQ(first[0].writeType, 1);  // add
  EXPECT_EQ(first[0].value, 1);
  ASSERT_EQ(first[0].columns.size(), 1u);  // one column: the value
  EXPECT_EQ(first[0].columns[0], 1);
  Live_AgeTrackerBatchForTest(LIVE_TRACKER_FLUSH_MS);
  ASSERT_TRUE(FramesUntil([this] { return Writes().size() == 2 && !LB_IsWriteActive(); }));
  std::vector<lobby_server::WrittenRow> second = Writes()[1];
  ASSERT_EQ(second.size(), 7u);
  // Rows keep the order of the table, so the entry added last is the last row.
  EXPECT_EQ(second.back().board, 6001u);
  EXPECT_EQ(second.back().writeType, 2);  // maximum
  EXPECT_EQ(second.back().value, 8);
  EXPECT_FALSE(Live_AreTrackersPending());
  EXPECT_EQ(ValueOf(1, 0), -999);  // flushed entries are free
  // The board adds what the rows carry.
  std::vector<lobby_server::StoredRow> board = lobbyServer_.leaderboard(6000);
  // One row for each owner, gathered from both writes.
  EXPECT_EQ(board.size(), 30u);
}

}  // namespace
