#pragma once
// Leaderboards: the row records that travel in the stats service's tasks, the "LB_Init" task
// set with its starts and completions, and the column formatters that print a row's values.
#include <cstdint>

#include "online/qvLobby/qvStats/qvStatsInfo.h"

struct TaskSet;

// A leaderboard row with N 32-bit columns after the base values.
template <int N>
class LeaderBoardRow : public qvStatsInfo {
 public:
  LeaderBoardRow() : columnCount(N) {
    for (int32_t& c : columns) c = 0;
  }
  bool deserialize(qvReference<qvByteBuffer> buffer) override {
    if (!qvStatsInfo::deserialize(buffer)) return false;
    uint32_t count = columnCount > static_cast<uint32_t>(N) ? static_cast<uint32_t>(N) : columnCount;
    for (uint32_t i = 0; i < count; ++i) {
      if (!buffer->readInt32(&columns[i])) return false;
    }
    return true;
  }
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override {
    if (!qvStatsInfo::serialize(buffer)) return false;
    uint32_t count = columnCount > static_cast<uint32_t>(N) ? static_cast<uint32_t>(N) : columnCount;
    for (uint32_t i = 0; i < count; ++i) {
      if (!buffer.writeInt32(columns[i])) return false;
    }
    return true;
  }

  int32_t columns[N];
  uint32_t columnCount;
};

// The same row in the older reply format: always N columns.
template <int N>
class LegacyLeaderBoardRow : public qvLegacyStatsInfo {
 public:
  LegacyLeaderBoardRow() {
    for (int32_t& c : columns) c = 0;
  }
  bool deserialize(qvReference<qvByteBuffer> buffer) override {
    if (!qvLegacyStatsInfo::deserialize(buffer)) return false;
    for (int32_t& c : columns) {
      if (!buffer->readInt32(&c)) return false;
    }
    return true;
  }
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override {
    if (!qvStatsInfo::serialize(buffer)) return false;
    for (int32_t c : columns) {
      if (!buffer.writeInt32(c)) return false;
    }
    return true;
  }

  int32_t columns[N];
};

using LeaderBoardRow10 = LeaderBoardRow<10>;
// Rows are read into arrays with sizeOf as the stride; the service's row layouts fix them.
static_assert(sizeof(LeaderBoardRow<10>) == 168, "leaderboard row size");
static_assert(sizeof(LegacyLeaderBoardRow<10>) == 160, "legacy leaderboard row size");

// Kinds of the "LB_Init" task set.
enum LeaderboardTaskKind : int32_t {
  LB_TASK_READ_IDS = 0,
  LB_TASK_READ_OWN = 1,
  LB_TASK_READ_RANK = 2,
  LB_TASK_STATS_3 = 3,
  LB_TASK_STATS_4 = 4,
  LB_TASK_NAMES = 5,
  LB_TASK_WRITE = 6,
  LB_TASK_SQUAD_WRITE = 8,
  LB_TASK_SQUAD_SEARCH = 9,
  LB_TASK_SQUAD_RESULTS = 10,
  LB_TASK_SQUAD_OWN = 11,
  LB_TASK_INFRACTION_WRITE = 12,
};

// Stat ids of a column's source.
constexpr uint16_t LB_STAT_FIRST_COLUMN = 0xfffe;
constexpr uint16_t LB_STAT_TENTH_COLUMN = 0xfffc;
constexpr uint16_t LB_STAT_RATIO = 0xfffa;
constexpr uint16_t LB_STAT_RATIO_1000 = 0xfffb;
constexpr uint16_t LB_STAT_PLAYER_NAME = 0xfff9;

constexpr int32_t LB_TRACK_COUNT = 8;
const char* LB_GetTrackName(int32_t track);
bool LB_IsPrestigeTrack(int32_t track);
int32_t LB_FindTrack(const char* name);
// The id of a board's track variant: grows by 100 x track when the mask has the track's bit.
int32_t LB_TrackLeaderboardId(int32_t baseId, uint32_t trackMask, int32_t track);

void LB_Init();
void LB_Frame();
TaskSet* LB_GetTaskSet();
bool LB_WriteRows(int32_t controller, LeaderBoardRow10* rows, int32_t count);
bool LB_IsWriteActive();
bool LB_WriteRowsToBoard(int32_t controller, uint32_t leaderboardID, int32_t kind, LeaderBoardRow10* rows, int32_t count,
                         uint8_t writeType);
bool LB_ReadAroundPivot(int32_t controller, uint64_t pivot, uint32_t leaderboardID, int32_t count, int32_t kind,
                        LeaderBoardRow10* results);
bool LB_ReadByIds(int32_t controller, const uint64_t* ids, uint32_t leaderboardID, int32_t count, int32_t kind,
                  LeaderBoardRow10* results);
// The rows a finished read of the kind returned (0 while none finished).
uint32_t LB_GetReadResultCount(int32_t kind);
void LB_ClearTasks(int32_t controller);

// The value a column shows: its source stat id and its two operands resolved against the row.
int64_t LB_ColumnSourceValue(const LeaderBoardRow10& row, uint16_t statId, uint16_t operand1, uint16_t operand2);
// Prints a value by column kind into one shared 32-byte buffer (cut at 31 characters).
const char* LB_FormatColumn(int32_t kind, int64_t value, int32_t exponent);

void LB_ResetForTest();
