// Player-data validation after an outside change: the change checks and their switches, the
// challenge consistency check with its revert, and the infraction rows of leaderboard 5001.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "core/task_set.h"
#include "live/live_data_validation.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby_fixture.h"
#include "live/live_match_data.h"
#include "live/live_storage.h"
#include "live/live_test_assets.h"

namespace {

// Player data without stats groups: points @0, unlockPoints @4, experience @8,
// xpMultiplier int[3] @12, xpMultiplierTimePlayed int[3] @24, challengeState {ch_a, ch_b} @40,
// challengeProgress {ch_a, ch_b} @48, squadMembers[10] {commendationsEarned int} @100.
constexpr uint32_t kPoints = 0, kUnlock = 4, kXP = 8, kMult = 12, kMultTime = 24, kState = 40, kProgress = 48;
// Ten four-byte members start here, so the commendations of member m lie at 100 + 4 * m, the last
// at 136.
constexpr uint32_t kMembers = 100;

// The number in sdtype::Struct(n) is the position of an AddStruct call, counted from 0 for each
// builder, so the order of those calls must be kept. In the player data 0 is the root, 1 the pair
// of challenges and 2 a squad member; a struct added in between would shift the later references.
struct ValidationDefs {
  SdDefBuilder player;
  SdDefBuilder match;
  std::unique_ptr<SdDefSet> playerSet, matchSet;
  ValidationDefs() {
    uint32_t three = player.AddIndexedArray(3, sdtype::Int(), 4);
    // Struct(2) is named before it is added; it becomes the squad member with the third AddStruct
    // below.
    uint32_t members = player.AddIndexedArray(10, sdtype::Struct(2), 4);
    player.AddStruct({{"points", sdtype::Int(), kPoints},
                      {"unlockPoints", sdtype::Int(), kUnlock},
                      {"experience", sdtype::Int(), kXP},
                      {"xpMultiplier", sdtype::Indexed(three), kMult},
                      {"xpMultiplierTimePlayed", sdtype::Indexed(three), kMultTime},
                      {"challengeState", sdtype::Struct(1), kState},
                      {"challengeProgress", sdtype::Struct(1), kProgress},
                      {"squadMembers", sdtype::Indexed(members), kMembers}},
                     static_cast<int32_t>(LIVE_PLAYER_DATA_SIZE));
    player.AddStruct({{"ch_a", sdtype::Int(), 0}, {"ch_b", sdtype::Int(), 4}}, 8);
    player.AddStruct({{"commendationsEarned", sdtype::Int(), 0}}, 4);
    playerSet = std::make_unique<SdDefSet>(
        LIVE_PLAYER_DATA_DEF,
        std::vector<StructuredDataDef>{player.Build(1, 0x51u, sdtype::Struct(0), LIVE_PLAYER_DATA_SIZE)});
    // players[30] {validationInfractions short @0, playerID {xuid string[20]} @4} (24 bytes).
    uint32_t players = match.AddIndexedArray(30, sdtype::Struct(1), 24);
    match.AddStruct({{"players", sdtype::Indexed(players), 0}}, static_cast<int32_t>(LIVE_MATCH_DATA_SIZE));
    // The id struct starts at byte 4 and takes 20 bytes, which fills the 24-byte stride of the
    // players array exactly.
    match.AddStruct({{"validationInfractions", sdtype::Short(), 0}, {"playerID", sdtype::Struct(2), 4}}, 24);
    match.AddStruct({{"xuid", sdtype::Str(20), 0}}, 20);
    matchSet = std::make_unique<SdDefSet>(
        LIVE_MATCH_DATA_DEF,
        std::vector<StructuredDataDef>{match.Build(1, 0x52u, sdtype::Struct(0), LIVE_MATCH_DATA_SIZE)});
  }
};

// Each test writes a before state and an after state and hands both to the checks. The definitions
// and tables are declared ahead of db_, which is given pointers to them, so they are also
// destroyed after it.
class LiveDataValidationTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    db_ = std::make_unique<LiveTestAssetDatabase>();
    db_->Add(defs_.playerSet.get());
    db_->Add(defs_.matchSet.get());
    db_->Add(&ranks_);
    db_->Add(&challenges_);
    backup_.assign(LIVE_PLAYER_DATA_SIZE, 0);
    current_.assign(LIVE_PLAYER_DATA_SIZE, 0);
    // 63 sets the six lowest bits, so the tests start with the checks they exercise switched on; a
    // test that needs fewer sets aci itself.
    Dvar_DefineInt("aci", 63, 0, 65535, 0, "");
  }
  // The base class shuts down while the assets are still entered, and the database goes only
  // afterwards.
  void TearDown() override {
    LiveLobbyTest::TearDown();
    db_.reset();
  }
  // Takes a byte offset, not a field index, and writes four little-endian bytes without a bounds
  // check, so the caller keeps offset + 4 within the buffer.
  static void Set(std::vector<uint8_t>& data, uint32_t offset, int32_t value) {
    LiveStorage_WriteLE32(data.data() + offset, static_cast<uint32_t>(value));
  }
  void Online() { ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; })); }
  // Waits until at least n rows are stored and the write task has ended, so that a following
  // report does not meet a running one. The outcome of the wait is not passed on: after a timeout
  // the rows seen last come back, and the caller has to check them.
  std::vector<lobby_server::StoredRow> WaitForRows(size_t n) {
    std::vector<lobby_server::StoredRow> rows;
    FramesUntil([&] {
      rows = lobbyServer_.leaderboard(LIVE_INFRACTION_LEADERBOARD);
      return rows.size() >= n && !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_INFRACTION_WRITE);
    });
    return rows;
  }

  ValidationDefs defs_;
  // Rank 0 covers 0 to 1000 experience and rank 1, the highest, 1000 to 5000. The challenge test
  // relies on that upper end.
  LiveTestTable ranks_{"mp/rankTable.csv",
                       {{"maxrank", "1", "", "", "", "", "", ""},
                        {"0", "1", "0", "", "", "", "", "1000"},
                        {"1", "2", "1000", "", "", "", "", "5000"}}};
  // Column 2t+7: the target of tier t; column 2t+8: its experience reward.
  LiveTestTable challenges_{"mp/allChallengesTable.csv",
                            {{"ch_a", "", "", "", "", "", "", "", "", "10", "100", "20", "200"},
                             {"ch_b", "", "", "", "", "", "", "", "", "", "", "", ""}}};
  std::unique_ptr<LiveTestAssetDatabase> db_;
  // Player data before and after the outside change, both zeroed by SetUp; a test fills in just
  // the fields it needs.
  std::vector<uint8_t> backup_, current_;
};

TEST_F(LiveDataValidationTest, ChangeChecksFollowTheirSwitches) {
  struct Case {
    int32_t aci;
    // Added to a backup value of 1000, so a rise of 200001 is written as 201001.
    int32_t pointsRise;
    int32_t unlockRise;
    int32_t multiplier;  // current xpMultiplier 1 (backup 0)
    // Taken off a played time of 100; a drop of 5 leaves 95, and played time must not shrink.
    int32_t timeDrop;
    int32_t xpBits;
    int32_t unlockBits;
    int32_t infractions;
  };
  // The first two rows pin the points limit: a rise of 200000 passes and 200001 is flagged. The
  // last two use the same bad data with single bits: 4 lets the points check alone report, while 8
  // leaves points and multipliers unreported.
  const Case cases[] = {
      {63, 200000, 0, 0, 0, 0, 0, 0},
      {63, 200001, 0, 0, 0, LIVE_CHECK_POINTS, 0, 1},
      {63, 0, 51, 0, 0, 0, LIVE_CHECK_UNLOCK_POINTS, 2},  // also above the commendations
      {63, 0, 0, 1, 5, LIVE_CHECK_XP_MULTIPLIER | LIVE_CHECK_XP_MULTIPLIER_TIME, 0, 2},
      {8, 300000, 0, 1, 5, 0, 0, 0},
      {4, 300000, 0, 1, 5, LIVE_CHECK_POINTS, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aci);
    Dvar_SetIntByName("aci", c.aci);
    // Both buffers are cleared for every row, as a row sets only some of the fields and would
    // otherwise inherit the rest.
    std::fill(backup_.begin(), backup_.end(), 0);
    std::fill(current_.begin(), current_.end(), 0);
    Set(backup_, kPoints, 1000);
    Set(current_, kPoints, 1000 + c.pointsRise);
    // The played time is changed in entry 1 (byte 28) while the multiplier is changed in entry 0
    // (byte 12), so the checks cannot pass by looking at one entry alone.
    Set(backup_, kMultTime + 4, 100);
    Set(current_, kMultTime + 4, 100 - c.timeDrop);
    Set(current_, kMult, c.multiplier);
    // The backup holds 0 unlock points, so the current value is itself the rise.
    Set(current_, kUnlock, c.unlockRise);
    // The sum is 10 * 5 = 50, which makes a rise of 51 exceed the earned commendations by one.
    for (uint32_t m = 0; m < 10; ++m) Set(current_, kMembers + 4 * m, 5);  // 50 earned
    int32_t xp = LiveStorage_CheckXpChanges(backup_.data(), current_.data());
    int32_t unlock = LiveStorage_CheckUnlockPoints(backup_.data(), current_.data());
    EXPECT_EQ(xp, c.xpBits);
    EXPECT_EQ(unlock, c.unlockBits);
    LiveStorage_CheckPlayerDataChanges(0, backup_.data(), current_.data());
    // The count belongs to the latest call and does not add up over the rows: it goes from 2 back
    // to 0 in the fifth. It is not the number of result bits either, since the 51 point rise gives
    // one bit but two infractions.
    EXPECT_EQ(LiveStorage_GetInfractionCount(), c.infractions);
  }
  // Unlock points within the commendations and a small rise: no infraction.
  Dvar_SetIntByName("aci", 8);
  // The last row left 50 commendations and a backup of 0 unlock points, so 40 is inside both
  // limits.
  Set(current_, kUnlock, 40);
  EXPECT_EQ(LiveStorage_CheckUnlockPoints(backup_.data(), current_.data()), 0);
  // 0 skips every check and leaves the last state as it was.
  int32_t before = LiveStorage_GetInfractionCount();
  Dvar_SetIntByName("aci", 0);
  // Far above the 200000 limit, so it is the switch and not the data that keeps the check quiet.
  Set(current_, kPoints, 9000000);
  LiveStorage_CheckPlayerDataChanges(0, backup_.data(), current_.data());
  EXPECT_EQ(LiveStorage_GetInfractionCount(), before);
}

TEST_F(LiveDataValidationTest, ChallengeConsistency) {
  struct Case {
    // Tier, progress and experience; the suffix 0 is the backup and 1 the current data.
    int32_t t0, p0, t1, p1, x0, x1;
    bool pass;
  };
  // For tier 1 the target is in column 2 * 1 + 7 = 9 (10) and the reward in column 10 (100). Going
  // from tier 1 to 2 therefore needs 100 more experience, and progress 12 is still within the next
  // target, 20. In the last row 4950 lies in the highest rank, where 100 more would pass its end
  // at 5000.
  const Case cases[] = {
      {1, 0, 1, 5, 0, 0, true},       // no tier done, progress within the target of tier 1 (10)
      {1, 0, 1, 11, 0, 0, false},     // progress past the current tier's target
      {2, 12, 1, 12, 0, 0, false},    // the tier fell
      {1, 5, 1, 4, 0, 0, false},      // the progress fell
      {1, 0, 2, 12, 0, 100, true},    // tier 1 done: its reward 100 was earned
      {1, 0, 2, 12, 0, 50, false},    // ... but only 50 experience came with it
      {1, 0, 2, 12, 4950, 4960, true},  // at the top rank the reward cannot be checked
  };
  // The buffers are not cleared between rows; this works because every row writes all six values.
  // Only ch_a is touched, so ch_b stays at zero on both sides.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t0 << " " << c.p0 << " -> " << c.t1 << " " << c.p1);
    Set(backup_, kState, c.t0);
    Set(backup_, kProgress, c.p0);
    Set(current_, kState, c.t1);
    Set(current_, kProgress, c.p1);
    Set(backup_, kXP, c.x0);
    Set(current_, kXP, c.x1);
    EXPECT_EQ(LiveStorage_CheckChallengeConsistency(0, backup_.data(), current_.data()), c.pass);
  }
}

// The same bad data is verified three times, with one more condition met each time: first no valid
// backup, then a valid one, then the revert setting too. The revert has to come last because it
// removes the difference.
TEST_F(LiveDataValidationTest, AFailedCheckRestoresTheBackupWhenAsked) {
  // With the change checks off, the result depends on the challenge check alone, which aci does
  // not switch.
  Dvar_SetIntByName("aci", 0);
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  // The test works on the storage's own buffers, so it marks the slot loaded by hand instead of
  // fetching data.
  block->playerData[0].loaded = 1;
  uint8_t* current = block->playerData[0].buffer;
  uint8_t* backup = LiveStorage_GetPlayerDataBackup(0);
  std::memset(current, 0, LIVE_PLAYER_DATA_SIZE);
  std::memset(backup, 0, LIVE_PLAYER_DATA_SIZE);
  LiveStorage_WriteLE32(backup + kState, 3);
  LiveStorage_WriteLE32(current + kState, 1);  // the tier fell
  // Without a valid backup nothing is checked.
  LiveStorage_VerifyIntegratedPlayerData(0);
  EXPECT_EQ(LiveStorage_ReadLE32(current + kState), 1u);
  LiveStorage_SetPlayerDataBackupValid(0, true);
  LiveStorage_VerifyIntegratedPlayerData(0);
  EXPECT_EQ(LiveStorage_ReadLE32(current + kState), 1u) << "kept without the revert setting";
  Dvar_SetBoolByName("validate_apply_revert_full", true);
  LiveStorage_VerifyIntegratedPlayerData(0);
  EXPECT_EQ(LiveStorage_ReadLE32(current + kState), 3u);
}

TEST_F(LiveDataValidationTest, InfractionRowsReachTheLeaderboard) {
  // The rows are read back from the test lobby server, so the connection has to stand before
  // anything is reported.
  Online();
  // A points jump: column 0 holds the increase, the score the count.
  Set(backup_, kPoints, 0);
  // A rise of 250000 breaks the points limit and nothing else differs, hence a count of 1.
  Set(current_, kPoints, 250000);
  LiveStorage_CheckPlayerDataChanges(0, backup_.data(), current_.data());
  std::vector<lobby_server::StoredRow> rows = WaitForRows(1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].entity, auth_.userId);
  EXPECT_EQ(rows[0].value, 1);
  EXPECT_EQ(rows[0].columns[0], 250000);
  // Still 0 here, so the 1 awaited in the next step can only come from the rejected blob.
  EXPECT_EQ(rows[0].columns[3], 0);

  // A rejected class blob: column 3 set.
  ASSERT_TRUE(LiveStorage_ReportRejectedClassBlob(0));
  ASSERT_TRUE(FramesUntil([&] {
    // This report is awaited by content, since a row for the user already exists and the row count
    // would be met at once.
    rows = lobbyServer_.leaderboard(LIVE_INFRACTION_LEADERBOARD);
    return !rows.empty() && rows[0].columns[3] == 1;
  }));
  // The row can be visible on the server before the client's task has finished, and the next
  // report needs that task idle.
  ASSERT_TRUE(FramesUntil([] { return !TaskManager_IsTaskActive(LB_GetTaskSet(), LB_TASK_INFRACTION_WRITE); }));

  // Match infractions: one row per player with an id; an empty or zero id writes nothing.
  std::vector<uint8_t> match(LIVE_MATCH_DATA_SIZE, 0);
  // Fills slot i of the 24-byte player entries: the count at byte 0 and the id at byte 4, so
  // player 7 starts at byte 168. The id must fit in 20 bytes with its terminator.
  auto player = [&](int i, int16_t infractions, const char* xuid) {
    std::memcpy(match.data() + i * 24, &infractions, 2);
    std::strcpy(reinterpret_cast<char*>(match.data() + i * 24 + 4), xuid);
  };
  player(0, 3, "abc");
  player(1, 2, "");
  player(2, 4, "0");
  // Has a usable id but no infractions, so it must not produce a row either.
  player(3, 0, "def");
  player(7, 5, "12f");
  LiveStorage_ReportMatchInfractions(0, match.data());
  // Three rows are the user's own from the steps above plus those of players 0 and 7.
  rows = WaitForRows(3);
  int found = 0;
  for (const auto& r : rows) {
    EXPECT_NE(r.entity, 0xDEFu);
    // The id text is read as hexadecimal, so "abc" becomes entity 0xABC. The row order is not
    // assumed, hence the search.
    if (r.entity == 0xABC) {
      ++found;
      EXPECT_EQ(r.columns[2], 3);
    }
    if (r.entity == 0x12F) {
      ++found;
      EXPECT_EQ(r.columns[2], 5);
    }
  }
  EXPECT_EQ(found, 2) << "every player with infractions is reported";
}

}  // namespace
