// Leaderboard rows on the wire, the column formatters, and writes and reads against the test
// lobby server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/task_set.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby_fixture.h"
#include "live/live_test_assets.h"
#include "live/live_test_support.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"

namespace {

// The value is divided by ten to the power of the exponent, which also sets the decimals: 12345
// with 2 gives 123.45. A negative exponent multiplies instead, so 5 with -2 gives 500.00. Kind 5
// adds a percent sign, and kinds 3 and 9 give empty text.
TEST(LeaderboardFormat, ColumnKinds) {
  struct Case {
    int32_t kind;
    int64_t value;
    int32_t exponent;
    const char* text;
  } cases[] = {
      {0, 12345, 2, "123.45"},
      {0, 12345, 0, "12345"},
      {4, -7, 0, "-7"},
      {0, 5, -2, "500.00"},
      {5, 12345, 2, "123.45%"},
      {1, 5950, 2, "59.50MENU_SECONDS_ABBREVIATION"},
      {1, -5950, 2, "59.50MENU_SECONDS_ABBREVIATION"},  // the sign is dropped
      {6, 125, 1, "12.5MENU_SECONDS_ABBREVIATION"},
      {3, 1000, 0, ""},
      {9, 1, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(LB_FormatColumn(c.kind, c.value, c.exponent), c.text) << c.kind << " " << c.value;
  }
}

// Whole seconds are split from the largest unit down: 75 is 1 minute 15, 7500 is 2 hours 5
// minutes, and 90000 is one day (86400) plus 1 hour.
TEST(LeaderboardFormat, TimesSplitIntoUnitsAndAreCutAtTheBuffer) {
  // 75 s: minutes and seconds; the unit words are the keys here (no language table), so the
  // text is cut at 31 characters.
  std::string t = LB_FormatColumn(1, 75, 0);
  EXPECT_EQ(t.size(), 31u);
  // The search starts at position 0 and can only match there, which makes it a prefix test. The
  // prefix is 30 characters long, so one more fits before the cut.
  EXPECT_EQ(t.rfind("01MENU_MINUTES_ABBREVIATION 15", 0), 0u) << t;
  // 2 h 5 min starts with the hours; a day and more starts with the days.
  EXPECT_EQ(std::string(LB_FormatColumn(1, 7500, 0)).rfind("02MENU_HOURS_ABBREVIATION 05", 0), 0u);
  // The day count has no leading zero, unlike the units after it.
  EXPECT_EQ(std::string(LB_FormatColumn(1, 90000, 0)).rfind("1MENU_DAYS_ABBREVIATION 01", 0), 0u);
}

// The rank column names the rank reached with the experience, from the rank table of the
// game mode being played.
TEST(LeaderboardFormat, RankColumnReadsTheTableOfTheGameMode) {
  // Builds one table row of 15 cells: rank in cell 0, minimum experience in 2, the next rank's
  // experience in 7 and the name in 14. The other cells stay empty.
  auto row = [](const char* rank, const char* minXp, const char* nextXp, const char* name) {
    return std::vector<const char*>{rank, "", minXp, "", "", "", "", nextXp, "", "", "", "", "", "", name};
  };
  // The two tables disagree on purpose: 1000 experience lies in 800 to 2500 here, but in 0 to 5000
  // in the alien table, so the name shows which table was read.
  LiveTestTable ranks("mp/rankTable.csv", {row("maxrank", "", "", ""), row("0", "0", "800", "Private"),
                                           row("1", "800", "2500", "Corporal"), row("2", "2500", "10000", "Sergeant")});
  LiveTestTable alienRanks("mp/alien/rankTable.csv", {row("maxrank", "", "", ""), row("0", "0", "5000", "Recruit"),
                                                      row("1", "5000", "90000", "Veteran")});
  LiveTestAssetDatabase assets;
  assets.Add(&ranks);
  assets.Add(&alienRanks);
  // Static storage keeps the text valid for as long as the split command line may refer to it.
  static char line[COMMAND_LINE_SIZE];
  auto selectMode = [](const char* text) {
    std::snprintf(line, sizeof(line), "%s", text);
    // The previous mode's command line is dropped before the new one is split, and the mode is
    // selected last because it depends on the split result.
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(line);
    Com_SelectGameMode();
  };
  selectMode("");
  EXPECT_STREQ(LB_FormatColumn(2, 1000, 0), "Corporal");
  selectMode("aliensMode 1");
  EXPECT_STREQ(LB_FormatColumn(2, 1000, 0), "Recruit");
  EXPECT_STREQ(LB_FormatColumn(2, 6000, 0), "Veteran");
  Com_ResetCommandLineForTest();
}

TEST(LeaderboardColumns, SourcesAndRatios) {
  LeaderBoardRow10 row;
  for (int i = 0; i < 10; ++i) row.columns[i] = (i + 1) * 10;
  EXPECT_EQ(LB_ColumnSourceValue(row, LB_STAT_FIRST_COLUMN, 0, 0), 10);
  EXPECT_EQ(LB_ColumnSourceValue(row, LB_STAT_TENTH_COLUMN, 0, 0), 100);
  EXPECT_EQ(LB_ColumnSourceValue(row, 3, 0, 0), 40);
  // For a ratio the last two arguments are the dividend and divisor columns: 100 / 20 is 5. The
  // next line scales by 1000 before dividing: 10 * 1000 / 40 is 250.
  EXPECT_EQ(LB_ColumnSourceValue(row, LB_STAT_RATIO, 9, 1), 5);
  EXPECT_EQ(LB_ColumnSourceValue(row, LB_STAT_RATIO_1000, 0, 3), 250);
  row.columns[2] = 0;
  EXPECT_EQ(LB_ColumnSourceValue(row, LB_STAT_RATIO, LB_STAT_TENTH_COLUMN, 2), 100);  // a zero divisor counts as 1
}

// TRK_WEEKLY is track 1, and mask 0x2 has its bit, so board 300 becomes 400. With mask 0x1 the bit
// is missing and the base id comes back. An unknown track name gives -1.
TEST(LeaderboardTracks, TrackVariantsNeedTheirMaskBit) {
  EXPECT_EQ(LB_FindTrack("TRK_WEEKLY"), 1);
  EXPECT_EQ(LB_TrackLeaderboardId(300, 0x2, LB_FindTrack("TRK_WEEKLY")), 400);
  EXPECT_EQ(LB_TrackLeaderboardId(300, 0x1, LB_FindTrack("TRK_WEEKLY")), 300);
  EXPECT_EQ(LB_TrackLeaderboardId(300, 0xFF, LB_FindTrack("TRK_PRESTIGE_DAILY")), 1000);
  EXPECT_TRUE(LB_IsPrestigeTrack(3));
  EXPECT_FALSE(LB_IsPrestigeTrack(6));
  EXPECT_EQ(LB_FindTrack("TRK_YEARLY"), -1);
}

TEST(LeaderboardRows, WriteTheirColumnCountAndReadTheirColumns) {
  LiveTest_StartLibrary();
  LeaderBoardRow10 row;
  row.leaderboardID = 6001;
  row.entityID = 77;
  row.writeType = 2;
  row.rating = -5;
  row.columns[0] = 11;
  row.columns[1] = 22;
  row.columnCount = 2;
  qvByteBuffer out(256, true);
  ASSERT_TRUE(row.serialize(out));
  // Left at its defaults: only the sizes are compared, and the fields before the columns take the
  // same room whatever they hold.
  LegacyLeaderBoardRow<10> legacy;
  qvByteBuffer legacyOut(256, true);
  ASSERT_TRUE(legacy.serialize(legacyOut));
  // Legacy rows always write ten columns: eight more values of 5 bytes each.
  EXPECT_EQ(legacyOut.getDataSize(), out.getDataSize() + 8 * 5);

  // A reply row: entity, value, rank, name, word, then the columns.
  qvByteBuffer reply(512, true);
  reply.writeUInt64(99);
  reply.writeInt64(1234);
  reply.writeUInt64(3);
  reply.writeString("player", 64);
  reply.writeUInt32(0);
  for (int i = 0; i < 10; ++i) reply.writeInt32(i * 2);
  qvReference<qvByteBuffer> in = new qvByteBuffer(reply.getData(), reply.getDataSize(), true);
  LeaderBoardRow10 read;
  ASSERT_TRUE(read.deserialize(in));
  EXPECT_EQ(read.entityID, 99u);
  EXPECT_EQ(read.rating, 1234);
  EXPECT_EQ(read.rank, 3u);
  EXPECT_STREQ(read.entityName, "player");
  EXPECT_EQ(read.columns[9], 18);

  // A reply that ends inside the columns fails.
  qvReference<qvByteBuffer> shortReply = new qvByteBuffer(reply.getData(), reply.getDataSize() - 5, true);
  LeaderBoardRow10 cut;
  // The five bytes cut off are exactly the tenth column, so nine whole columns are still not
  // enough for a row.
  EXPECT_FALSE(cut.deserialize(shortReply));
}

class LiveLeaderboardTest : public LiveLobbyTest {
 protected:
  // A fatal assertion needs a void function, and its failure leaves only this helper, not the test
  // that called it.
  void Online() { ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; })); }
  // Counts what reached the server, which shows whether a call really started a task when its
  // return value does not.
  int Tasks(uint8_t task) {
    int n = 0;
    for (const auto& t : lobbyServer_.tasks()) n += t.service == lobby_server::STATS_SERVICE && t.task == task;
    return n;
  }
};

TEST_F(LiveLeaderboardTest, RowsWrittenAreReadBackByIdsAndAroundAPivot) {
  EXPECT_FALSE(LB_WriteRows(0, nullptr, 0));
  LeaderBoardRow10 rows[3];
  EXPECT_FALSE(LB_WriteRowsToBoard(0, 5002, LB_TASK_SQUAD_WRITE, rows, 1, 0));  // offline
  Online();
  // Ratings rise with the entity id (1000, 1010, 1020), so entity 102 ranks first and entity 100
  // third.
  for (int i = 0; i < 3; ++i) {
    rows[i].entityID = 100 + static_cast<uint64_t>(i);
    rows[i].rating = 1000 + i * 10;
    rows[i].columns[0] = i;
    rows[i].columns[1] = 7;
  }
  ASSERT_TRUE(LB_WriteRowsToBoard(0, 5002, LB_TASK_SQUAD_WRITE, rows, 3, 0));
  // The write finishes in later frames; the server's board is complete only once the task has
  // ended.
  ASSERT_TRUE(FramesUntil([] { return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_SQUAD_WRITE); }));
  std::vector<lobby_server::StoredRow> board = lobbyServer_.leaderboard(5002);
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0].entity, 102u);
  EXPECT_EQ(board[0].columns[1], 7);

  uint64_t ids[2] = {100, 102};
  // A read fills these rows while later frames run, so they must outlive the call. Static storage
  // holds them even when an assertion leaves the test early.
  static LeaderBoardRow10 results[10];
  ASSERT_TRUE(LB_ReadByIds(0, ids, 5002, 2, LB_TASK_SQUAD_RESULTS, results));
  EXPECT_FALSE(LB_ReadByIds(0, ids, 5002, 2, LB_TASK_SQUAD_RESULTS, results));  // one read per kind
  ASSERT_TRUE(FramesUntil([] { return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_SQUAD_RESULTS); }));
  ASSERT_EQ(LB_GetReadResultCount(LB_TASK_SQUAD_RESULTS), 2u);
  // Entity 100 comes before 102 although it ranks lower, so this read does not answer in rank
  // order.
  EXPECT_EQ(results[0].entityID, 100u);
  EXPECT_EQ(results[0].rating, 1000);
  EXPECT_EQ(results[0].rank, 3u);
  EXPECT_EQ(results[1].entityID, 102u);
  EXPECT_EQ(results[1].columns[0], 2);

  // The pivot, entity 101, has rank 2. A window of two rows holds the row above it and the pivot
  // itself, in rank order. The array is reused only after the first read has ended.
  ASSERT_TRUE(LB_ReadAroundPivot(0, 101, 5002, 2, LB_TASK_SQUAD_SEARCH, results));
  ASSERT_TRUE(FramesUntil([] { return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_SQUAD_SEARCH); }));
  ASSERT_EQ(LB_GetReadResultCount(LB_TASK_SQUAD_SEARCH), 2u);
  EXPECT_EQ(results[0].entityID, 102u);
  EXPECT_EQ(results[1].entityID, 101u);
}

TEST_F(LiveLeaderboardTest, AWriteOfAKindThatIsRunningAnswersTrueWithoutANewTask) {
  lobby_server::Reply silent;
  // The server takes the write but never answers it, which keeps the task running for the calls
  // below.
  silent.kind = lobby_server::Reply::SILENT;
  lobbyServer_.script(lobby_server::STATS_SERVICE, 1, silent);
  Online();
  LeaderBoardRow10 row;
  row.entityID = 5;
  ASSERT_TRUE(LB_WriteRowsToBoard(0, 5002, LB_TASK_SQUAD_WRITE, &row, 1, 0));
  ASSERT_TRUE(lobbyServer_.waitFor([](const auto&, const auto& tasks) { return !tasks.empty() && tasks.back().service == 4; }));
  EXPECT_TRUE(LB_WriteRowsToBoard(0, 5002, LB_TASK_SQUAD_WRITE, &row, 1, 0));
  EXPECT_FALSE(LB_WriteRowsToBoard(1, 5002, LB_TASK_INFRACTION_WRITE, &row, 1, 0));  // only controller 0
  // These frames give a wrongly started second write time to reach the server before the count is
  // taken.
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Tasks(1), 1);
  // Leaving the service releases the running task.
  LB_ClearTasks(0);
  EXPECT_FALSE(TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_SQUAD_WRITE));
}

}  // namespace
