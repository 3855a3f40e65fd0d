// Player-data validation after an outside change: the change checks selected by `aci`, the
// challenge consistency check with its revert, and the infraction rows of leaderboard 5001.
#include "live/live_data_validation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/dvar.h"
#include "core/stat_validation.h"
#include "core/string_table.h"
#include "database/asset_hash.h"
#include "live/live.h"
#include "live/live_data_keys.h"
#include "live/live_leaderboards.h"
#include "live/live_match_data.h"
#include "live/live_storage.h"
#include "live/live_string_tables.h"
#include "live/live_trackers.h"
#include "ui/rank.h"

namespace {

// Compares controller 0's player data with a backup taken before an outside change. The backup is
// copied into the buffer from LiveStorage_GetPlayerDataBackup and marked valid;
// LiveStorage_VerifyIntegratedPlayerData then runs two separate stages. The change checks add up
// their findings in s_check and report them as a leaderboard row, without touching the data. The
// challenge and whole-data checks decide whether the data is rejected, which bumps a tracker and,
// if a dvar asks for it, restores the backup. Rejected class data and match infractions go to the
// same leaderboard.
struct CheckState {
  int32_t infractions;
  int32_t pointsIncrease;
  int32_t unlockPoints;
  int32_t xpMultiplier;
  int32_t xpMultiplierTime;
};
CheckState s_check{};

uint8_t s_backup[1][LIVE_PLAYER_DATA_SIZE];
bool s_backupValid[1] = {false};
LeaderBoardRow10 s_rows[1];
// A second write of the board while one is pending is dropped: the match's rows go in one.
LeaderBoardRow10 s_matchRows[LIVE_MATCH_DATA_PLAYERS];

// Reads one online value by its text path. The const_cast is there because StructuredDataBuffer
// takes a mutable pointer; callers rely on this being a pure read.
int32_t Read(const uint8_t* data, std::initializer_list<const char*> keys) {
  LiveKeyPath path(keys);
  StructuredDataBuffer buffer{const_cast<uint8_t*>(data), LIVE_PLAYER_DATA_SIZE};
  return LiveStorage_GetPlayerDataInt(path.data(), path.size(), &buffer, STATS_GROUP_ONLINE);
}

// Mask of enabled checks. Without the dvar it is 63, which includes the four LIVE_CHECK bits (1 +
// 2 + 4 + 8 = 15); 0 turns the change checks off.
int32_t Aci() { return Dvar_FindByName("aci") ? Dvar_GetIntByName("aci") : 63; }

void Infraction() { ++s_check.infractions; }

// Empties a reused static row so that no column survives from an earlier report. The rating is
// copied from s_check, so the change checks must have run before their row is prepared.
void ClearRow(LeaderBoardRow10* row, uint64_t entity) {
  *row = LeaderBoardRow10();
  row->entityID = entity;
  row->rating = s_check.infractions;
}

// Drops the sign of a table number: "-250" gives 250, and text without a number gives 0.
int32_t Magnitude(const char* cell) { return std::abs(std::atoi(cell)); }

}  // namespace

uint8_t* LiveStorage_GetPlayerDataBackup(int32_t controller) { return controller == 0 ? s_backup[0] : nullptr; }

void LiveStorage_SetPlayerDataBackupValid(int32_t controller, bool valid) {
  if (controller == 0) s_backupValid[0] = valid;
}

// Adds to s_check without clearing it; LiveStorage_CheckPlayerDataChanges does that first. The
// result is a mask of the kinds found, while the infraction count grows with every finding, so two
// altered multipliers give one bit and two infractions.
int32_t LiveStorage_CheckXpChanges(const uint8_t* backup, const uint8_t* current) {
  int32_t aci = Aci();
  int32_t bits = 0;
  if (aci & LIVE_CHECK_POINTS) {
    // Widened to 64 bits so the subtraction cannot overflow. A rise of 200000 passes and 200001 is
    // an infraction.
    int64_t rise = static_cast<int64_t>(Read(current, {"points"})) - Read(backup, {"points"});
    if (rise >= 200001) {
      Infraction();
      s_check.pointsIncrease = static_cast<int32_t>(rise);
      bits |= LIVE_CHECK_POINTS;
    }
  }
  for (const char* i : {"0", "1", "2"}) {
    if (aci & LIVE_CHECK_XP_MULTIPLIER) {
      int32_t now = Read(current, {"xpMultiplier", i});
      // A multiplier may not change in either direction, whereas the time played below may grow
      // but not fall. With several findings, s_check keeps the value of the last index.
      if (now != Read(backup, {"xpMultiplier", i})) {
        Infraction();
        s_check.xpMultiplier = now;
        bits |= LIVE_CHECK_XP_MULTIPLIER;
      }
    }
    if (aci & LIVE_CHECK_XP_MULTIPLIER_TIME) {
      int32_t now = Read(current, {"xpMultiplierTimePlayed", i});
      if (now < Read(backup, {"xpMultiplierTimePlayed", i})) {
        Infraction();
        s_check.xpMultiplierTime = now;
        bits |= LIVE_CHECK_XP_MULTIPLIER_TIME;
      }
    }
  }
  return bits;
}

// Two independent tests: the points may rise by at most 50, and may not exceed the commendations
// earned by the ten squad members together.
int32_t LiveStorage_CheckUnlockPoints(const uint8_t* backup, const uint8_t* current) {
  if (!(Aci() & LIVE_CHECK_UNLOCK_POINTS)) return 0;
  int32_t bits = 0;
  int32_t now = Read(current, {"unlockPoints"});
  int64_t rise = static_cast<int64_t>(now) - Read(backup, {"unlockPoints"});
  if (rise > 50) {
    Infraction();
    s_check.unlockPoints = static_cast<int32_t>(rise);
    bits |= LIVE_CHECK_UNLOCK_POINTS;
  }
  int64_t earned = 0;
  for (const char* m : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
    earned += Read(current, {"squadMembers", m, "commendationsEarned"});
  if (now > earned) {
    Infraction();
    // Replaces the rise stored above. With 100 points in the backup, 160 now and 150 earned, both
    // tests fail: two infractions are counted and the stored value goes from 60 to 10.
    s_check.unlockPoints = static_cast<int32_t>(now - earned);
    bits |= LIVE_CHECK_UNLOCK_POINTS;
  }
  return bits;
}

void LiveStorage_CheckPlayerDataChanges(int32_t controller, const uint8_t* backup, const uint8_t* current) {
  if (Aci() == 0) return;
  s_check = CheckState{};
  // The bitwise | makes both checks run; || would skip the second after a finding in the first and
  // leave its infractions uncounted.
  int32_t bits = LiveStorage_CheckXpChanges(backup, current) | LiveStorage_CheckUnlockPoints(backup, current);
  if (!bits || controller != 0) return;
  LeaderBoardRow10* row = &s_rows[0];
  ClearRow(row, Live_GetXuid(controller));
  row->columns[0] = s_check.pointsIncrease;
  row->columns[1] = s_check.unlockPoints;
  LB_WriteRowsToBoard(controller, LIVE_INFRACTION_LEADERBOARD, LB_TASK_INFRACTION_WRITE, row, 1, 2);
}

// False when progress passes the target of its state, when a state or progress goes back, or when
// experience rose by less than the rewards of the newly completed states. Without the table the
// reward sum is 0, so only a loss of experience can fail.
bool LiveStorage_CheckChallengeConsistency(int32_t controller, const uint8_t* backup, const uint8_t* current) {
  (void)controller;
  int64_t x0 = Read(backup, {"experience"});
  int64_t x1 = Read(current, {"experience"});
  const StringTable* table = Live_FindStringTable("mp/allChallengesTable.csv");
  int64_t sum = 0;
  int32_t rows = table ? StringTable_GetRowCount(table) : 0;
  for (int32_t r = 0; r < rows; ++r) {
    const char* name = StringTable_GetCell(table, r, 0);
    if (!name[0]) continue;
    int32_t t1 = Read(current, {"challengeState", name});
    // States below 1 count as 1, the first state with table columns: state 1 has its target in
    // column 9 and its reward in column 10, state 2 in columns 11 and 12.
    if (t1 < 1) t1 = 1;
    int32_t p1 = Read(current, {"challengeProgress", name});
    int32_t target = Magnitude(StringTable_GetCell(table, r, 2 * t1 + 7));
    if (target != 0 && target < p1) return false;
    int32_t t0 = Read(backup, {"challengeState", name});
    if (t0 < 1) t0 = 1;
    int32_t p0 = Read(backup, {"challengeProgress", name});
    if (t1 < t0 || p1 < p0) return false;
    // Adds the reward of each state left behind; going from state 1 to 3 adds columns 10 and 12.
    for (int32_t t = t0; t < t1; ++t) sum += Magnitude(StringTable_GetCell(table, r, 2 * t + 8));
  }
  // With 1000 experience before and 500 in rewards, 1400 now fails because 400 is less than 500,
  // and 1500 passes. The test is waived when 1000 + 500 would reach the maximum, where the full
  // reward may not fit.
  return !(x0 + sum < Rank_GetMaxRankXP() && x1 - x0 < sum);
}

void LiveStorage_VerifyIntegratedPlayerData(int32_t controller) {
  uint8_t* current = LiveStorage_FindPlayerData(controller);
  if (controller != 0 || !s_backupValid[0] || !current) return;
  LiveStorage_CheckPlayerDataChanges(controller, s_backup[0], current);
  // Findings of the change checks above do not enter this decision; they are reported and nothing
  // more. The whole-data validation runs only if the challenges are consistent.
  if (LiveStorage_CheckChallengeConsistency(controller, s_backup[0], current) &&
      StatValidate_WholePlayerData(s_backup[0], current))
    return;
  if (Dvar_FindByName("validate_apply_revert_full") && Dvar_GetBoolByName("validate_apply_revert_full"))
    std::memcpy(current, s_backup[0], LIVE_PLAYER_DATA_SIZE);
  LiveStorage_BumpValidationTracker(controller, 0, 1);
}

bool LiveStorage_ReportRejectedClassBlob(int32_t controller) {
  if (controller != 0) return false;
  LeaderBoardRow10* row = &s_rows[0];
  ClearRow(row, Live_GetXuid(controller));
  row->columns[3] = 1;
  return LB_WriteRowsToBoard(controller, LIVE_INFRACTION_LEADERBOARD, LB_TASK_INFRACTION_WRITE, row, 1, 1);
}

void LiveStorage_ReportMatchInfractions(int32_t controller, const uint8_t* matchData) {
  if (controller != 0 || !matchData) return;
  StructuredDataBuffer buffer{const_cast<uint8_t*>(matchData), LIVE_MATCH_DATA_SIZE};
  int32_t reported = 0;
  for (int32_t i = 0; i < LIVE_MATCH_DATA_PLAYERS; ++i) {
    // Room for three digits and the terminator, so LIVE_MATCH_DATA_PLAYERS must not exceed 1000.
    char index[4];
    std::snprintf(index, sizeof(index), "%d", i);
    LiveKeyPath count({"players", index, "validationInfractions"});
    int32_t infractions = LiveStorage_GetPersistentInt(count.data(), count.size(), &buffer, STATS_GROUP_NONE,
                                                       LIVE_MATCH_DATA_DEF, LIVE_MATCH_DATA_SIZE);
    if (infractions <= 0) continue;
    LiveKeyPath id({"players", index, "playerID", "xuid"});
    const char* text = LiveStorage_GetPersistentString(id.data(), id.size(), &buffer, STATS_GROUP_NONE,
                                                       LIVE_MATCH_DATA_DEF, LIVE_MATCH_DATA_SIZE);
    unsigned long long xuid = 0;
    // The id is stored as hexadecimal text, so "1f" is 31. Empty, unreadable or zero ids are
    // skipped, as no row could be keyed by them.
    if (!text[0] || std::sscanf(text, "%llx", &xuid) != 1 || xuid == 0) continue;
    // Rows are packed without gaps, so the first reported entries are the ones to send; at most
    // one per player, which the array has room for.
    LeaderBoardRow10* row = &s_matchRows[reported++];
    ClearRow(row, xuid);
    row->columns[2] = infractions;
  }
  if (reported > 0)
    LB_WriteRowsToBoard(controller, LIVE_INFRACTION_LEADERBOARD, LB_TASK_INFRACTION_WRITE, s_matchRows, reported, 2);
}

// Index 0 maps to tracker 2, index 1 to tracker 3.
void LiveStorage_BumpValidationTracker(int32_t controller, int32_t index, int32_t value) {
  Live_UpdateTracker(index + 2, Live_GetXuid(controller), value);
}

int32_t LiveStorage_GetInfractionCount() { return s_check.infractions; }
int32_t LiveStorage_GetPointsIncrease() { return s_check.pointsIncrease; }
int32_t LiveStorage_GetUnlockPointsExcess() { return s_check.unlockPoints; }

void LiveStorage_ResetValidationForTest() {
  s_check = CheckState{};
  s_backupValid[0] = false;
  std::memset(s_backup, 0, sizeof(s_backup));
}
