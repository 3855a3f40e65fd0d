// Squad ratings: the SQR1 report's bytes, the rating update, the retry waits, the opponent
// file's checks and an opponent search against the test lobby server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "core/structured_data.h"
#include "core/structured_data_version.h"
#include "core/threads.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby_fixture.h"
#include "live/live_squads.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"
#include "live/live_test_assets.h"
#include "storage_writer/storage_files.h"

namespace {

int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24); }

TEST(SquadReport, Bytes) {
  uint8_t r[SQUAD_REPORT_SIZE];
  std::memset(r, 0xEE, sizeof(r));
  Squad_BuildReport(r, 0x01020304, 7, 3, 11, 12, false, false, "ABCDEFGHIJKLMNOPQRST", "Wolves");
  EXPECT_EQ(std::memcmp(r, "SQR1", 4), 0);
  EXPECT_EQ(Le32(r + 4), 0x01020304);
  EXPECT_EQ(r[8] | r[9] << 8, 1);  // first score higher
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 10), "ABCDEFGHIJKLM...");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 27), "Wolves");
  for (int i = 44; i < 52; ++i) EXPECT_EQ(r[i], 0) << i;
  EXPECT_EQ(Le32(r + 52), 3);
  EXPECT_EQ(Le32(r + 56), 7);
  EXPECT_EQ(Le32(r + 60), 12);
  EXPECT_EQ(Le32(r + 64), 11);
  EXPECT_EQ(Le32(r + 68), 1);
  for (int i = 72; i < 120; ++i) EXPECT_EQ(r[i], 0) << i;

  struct Case {
    int32_t first, second;
    bool forfeit, flag;
    int result, flagWord;
  } cases[] = {{1, 2, false, true, 0, 0}, {2, 2, false, false, 2, 1}, {9, 1, true, false, 3, 1}};
  for (const Case& c : cases) {
    Squad_BuildReport(r, 0, c.first, c.second, 0, 0, c.forfeit, c.flag, "p", "");
    EXPECT_EQ(r[8], c.result);
    EXPECT_EQ(Le32(r + 68), c.flagWord);
  }
  // A name of exactly 16 characters is kept whole and terminated.
  Squad_BuildReport(r, 0, 0, 0, 0, 0, false, false, "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQRS");
  EXPECT_STREQ(reinterpret_cast<const char*>(r + 10), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(r[43], 0);
}

TEST(SquadRatings, EqualRatingsMoveByFifty) {
  int64_t a = 0, b = 0;
  Squad_RateMatch(1000, 1000, true, &a, &b);
  EXPECT_EQ(a, 1050);
  EXPECT_EQ(b, 950);
  Squad_RateMatch(1000, 1000, false, &a, &b);
  EXPECT_EQ(a, 950);
  EXPECT_EQ(b, 1050);
  // A far stronger row 0 gains almost nothing by winning.
  Squad_RateMatch(2000, 1000, true, &a, &b);
  EXPECT_EQ(a, 2000);
}

class LiveSquadTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    assets_ = std::make_unique<LiveStorageAssets>();
  }
  void TearDown() override {
    LiveLobbyTest::TearDown();
    assets_.reset();
  }
  std::unique_ptr<LiveStorageAssets> assets_;
};

TEST_F(LiveSquadTest, RetriesWaitOneFourSixteenThenThirtySeconds) {
  int32_t expected[] = {1, 4, 16, 30, 30};
  for (int32_t seconds : expected) {
    int32_t before = Sys_Milliseconds();
    Squad_Retry(0, SQUAD_SEARCH_RETRY);
    int32_t wait = Squad_GetRetryAt(0) - before;
    EXPECT_GE(wait, seconds * 1000 - 50);
    EXPECT_LE(wait, seconds * 1000 + 50);
  }
  EXPECT_EQ(Squad_GetState(0), SQUAD_SEARCH_RETRY);
}

TEST_F(LiveSquadTest, OpponentFilesAreCheckedBeforeUse) {
  storage_files::Bytes data(LIVE_PLAYER_DATA_SIZE, 0x5A);
  // Saved under the current layout, so that the bytes are kept as they came.
  StructuredData_StampVersion(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), data.data());
  storage_files::Bytes packed = storage_files::Deflate(data);
  storage_files::Bytes file(4);
  LiveStorage_WriteLE32(file.data(), LiveStorage_Crc32(data.data(), LIVE_PLAYER_DATA_SIZE));
  file.insert(file.end(), packed.begin(), packed.end());
  EXPECT_TRUE(Squad_AcceptOpponentFile(file.data(), static_cast<uint32_t>(file.size())));
  EXPECT_TRUE(Squad_IsOpponentFileVerified());
  EXPECT_EQ(Squad_GetOpponentFile()[4 + 8], 0x5A);

  storage_files::Bytes bad = file;
  bad[0] ^= 1;
  EXPECT_FALSE(Squad_AcceptOpponentFile(bad.data(), static_cast<uint32_t>(bad.size())));
  EXPECT_FALSE(Squad_IsOpponentFileVerified());
  EXPECT_FALSE(Squad_AcceptOpponentFile(file.data(), 4));
  // Data that inflates beyond the player data is refused too.
  storage_files::Bytes big(LIVE_PLAYER_DATA_SIZE + 100, 1);
  storage_files::Bytes bigFile(4);
  LiveStorage_WriteLE32(bigFile.data(), LiveStorage_Crc32(big.data(), LIVE_PLAYER_DATA_SIZE));
  storage_files::Bytes bigPacked = storage_files::Deflate(big);
  bigFile.insert(bigFile.end(), bigPacked.begin(), bigPacked.end());
  EXPECT_FALSE(Squad_AcceptOpponentFile(bigFile.data(), static_cast<uint32_t>(bigFile.size())));
}

// An opponent who saved under an older layout of the player data is read by the current one.
TEST(SquadOpponentFile, AnOlderLayoutIsUpgradedToTheCurrentOne) {
  SdDefBuilder older;
  older.AddStruct({{"experience", sdtype::Int(), 100}}, static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
  SdDefBuilder current;
  current.AddStruct({{"experience", sdtype::Int(), 8}}, static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
  SdDefSet set(LIVE_PLAYER_DATA_DEF, {current.Build(5, 0x55u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE),
                                      older.Build(4, 0x44u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
  LiveTestAssetDatabase assets;
  assets.Add(&set);

  storage_files::Bytes data(LIVE_PLAYER_DATA_SIZE, 0);
  for (const StructuredDataDef& def : set.defs)
    if (def.version == 4) StructuredData_StampVersion(&def, data.data());
  LiveStorage_WriteLE32(data.data() + 100, 777);
  storage_files::Bytes packed = storage_files::Deflate(data);
  storage_files::Bytes file(4);
  LiveStorage_WriteLE32(file.data(), LiveStorage_Crc32(data.data(), LIVE_PLAYER_DATA_SIZE));
  file.insert(file.end(), packed.begin(), packed.end());

  ASSERT_TRUE(Squad_AcceptOpponentFile(file.data(), static_cast<uint32_t>(file.size())));
  const uint8_t* opponent = Squad_GetOpponentFile() + 4;
  EXPECT_EQ(LiveStorage_ReadLE32(opponent), 5u);
  EXPECT_EQ(LiveStorage_ReadLE32(opponent + 8), 777u);
}

TEST_F(LiveSquadTest, ASearchWithoutAUsableOpponentRetries) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  uint64_t own = Live_GetXuid(0);
  // Only the own row and a row of another data version.
  lobby_server::StoredRow mine;
  mine.entity = own;
  mine.value = 1000;
  mine.columns[1] = LiveStorage_GetPlayerDataVersion();
  lobbyServer_.putLeaderboardRow(SQUAD_LEADERBOARD, mine);
  lobby_server::StoredRow old;
  old.entity = own + 1;
  old.value = 1010;
  old.columns[1] = LiveStorage_GetPlayerDataVersion() + 1;
  lobbyServer_.putLeaderboardRow(SQUAD_LEADERBOARD, old);
  Squad_SetState(0, SQUAD_SEARCH_WANTED);
  ASSERT_TRUE(FramesUntil([] { return Squad_GetState(0) == SQUAD_SEARCH_RETRY; }));
  EXPECT_EQ(LB_GetReadResultCount(LB_TASK_SQUAD_SEARCH), 2u);
  EXPECT_FALSE(Squad_IsOpponentReady());
}

TEST_F(LiveSquadTest, TheOpponentTheSearchPicksIsTheEnemySquad) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  uint64_t own = Live_GetXuid(0);
  // One usable row only, so that the random pick cannot miss it.
  lobby_server::StoredRow other;
  other.entity = own + 7;
  other.value = 1020;
  other.columns[1] = LiveStorage_GetPlayerDataVersion();
  lobbyServer_.putLeaderboardRow(SQUAD_LEADERBOARD, other);
  Squad_SetState(0, SQUAD_SEARCH_WANTED);
  // Picked once the search is over, whether or not its squad file then downloads.
  ASSERT_TRUE(FramesUntil([] { return Squad_GetState(0) > SQUAD_SEARCH_RETRY; }));
  EXPECT_EQ(Squad_GetEnemySquadId(), own + 7);
  EXPECT_EQ(Squad_GetOpponentRating(), 1020);
  // The squad slot's record is kept but nothing fills it.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(Squad_GetCurrentRecordValue(i), 0);
}

// Player data whose root holds the squad headquarters record: squad_name string[17] @0,
// wins @20, loses @24, win_streak @28, kills @32, deaths @36 (squadHQ at byte 8).
struct SquadHQAssets {
  SdDefBuilder player;
  SdDefBuilder ex;
  std::unique_ptr<SdDefSet> playerSet, exSet;
  LiveTestAssetDatabase assets;
  SquadHQAssets() {
    player.AddStruct({{"squadHQ", sdtype::Struct(1), 8}}, static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    player.AddStruct({{"squad_name", sdtype::Str(17), 0},
                      {"wins", sdtype::Int(), 20},
                      {"loses", sdtype::Int(), 24},
                      {"win_streak", sdtype::Int(), 28},
                      {"kills", sdtype::Int(), 32},
                      {"deaths", sdtype::Int(), 36}},
                     40);
    playerSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{player.Build(5, 0x55u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
    ex.AddStruct({}, static_cast<int32_t>(LIVE_PLAYER_DATA_EX_SIZE));
    exSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_EX_DEF,
        std::vector<StructuredDataDef>{ex.Build(1, 0xE1u, sdtype::Struct(0), LIVE_PLAYER_DATA_EX_SIZE)});
    assets.Add(playerSet.get());
    assets.Add(exSet.get());
  }
};

class LiveSquadReportTest : public LiveLobbyTest {
 protected:
  void TearDown() override {
    PlayerDataSlot& slot = LiveStorage_GetBlock(0)->playerData[0];
    slot.loaded = 0;
    std::memset(slot.buffer, 0, sizeof(slot.buffer));
    LiveLobbyTest::TearDown();
    assets_.reset();
  }
  std::unique_ptr<SquadHQAssets> assets_;
};

// Sending the report records the match in the sender's squad headquarters and names the
// sender's squad in the mail.
TEST_F(LiveSquadReportTest, TheReportRecordsTheResultAndCarriesTheSquadName) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  assets_ = std::make_unique<SquadHQAssets>();
  PlayerDataSlot& slot = LiveStorage_GetBlock(0)->playerData[0];
  struct Case {
    int32_t first, second;
    bool forfeit;
    int32_t wins, loses, streak;
  } cases[] = {
      {5, 9, false, 4, 1, 0},  // lower first score: a loss ends the streak
      {9, 5, true, 4, 1, 0},   // a forfeit is a loss whatever the scores
      {9, 5, false, 5, 0, 3},
      {5, 5, false, 5, 0, 3},  // equal scores count as a win here
  };
  for (const Case& c : cases) {
    std::memset(slot.buffer, 0, sizeof(slot.buffer));
    std::memcpy(slot.buffer + 8, "Night Owls", 11);
    LiveStorage_WriteLE32(slot.buffer + 8 + 20, 4);  // wins
    LiveStorage_WriteLE32(slot.buffer + 8 + 28, 2);  // win streak
    LiveStorage_WriteLE32(slot.buffer + 8 + 32, 10);
    slot.loaded = 1;
    Squads();
    Squad_SendReport(c.first, c.second, 3, 2, c.forfeit, false);
    const uint8_t* hq = slot.buffer + 8;
    EXPECT_EQ(LiveStorage_ReadLE32(hq + 20), static_cast<uint32_t>(c.wins)) << c.first << " " << c.second;
    EXPECT_EQ(LiveStorage_ReadLE32(hq + 24), static_cast<uint32_t>(c.loses)) << c.first << " " << c.second;
    EXPECT_EQ(LiveStorage_ReadLE32(hq + 28), static_cast<uint32_t>(c.streak)) << c.first << " " << c.second;
    EXPECT_EQ(LiveStorage_ReadLE32(hq + 32), 13u);
    EXPECT_EQ(LiveStorage_ReadLE32(hq + 36), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(Squad_GetReport() + 27), "Night Owls");
  }
  // A resend of the stored report does not count the match again.
  Squad_SetState(0, SQUAD_REPORT_RETRY);
  Squad_SendReport(1, 2, 3, 2, false, false);
  EXPECT_EQ(LiveStorage_ReadLE32(slot.buffer + 8 + 32), 13u);
}

}  // namespace
