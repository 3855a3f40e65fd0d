// Leaderboards: the "LB_Init" task set, row writes and reads, and the column formatters.
#include "live/live_leaderboards.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/startup.h"
#include "core/task_set.h"
#include "database/asset_hash.h"
#include "live/live.h"
#include "live/live_squads.h"
#include "live/live_task_helpers.h"
#include "ui/rank.h"
#include "ui/ui.h"

namespace {

// Starts leaderboard reads and writes as tasks in one shared slot set, finishes them from the
// frame, and turns row values into display text. A start checks the controller and the online
// state, claims a slot, hands it to a Live_Start call and keeps it only while the task is pending.
// LB_Frame polls the active slots, frees the finished ones and passes squad results on. Reads also
// fill a per-kind request record that LB_GetReadResultCount consults later. LB_Init has to run
// before a start, because it constructs the slot set. The formatters share one static buffer and
// do not touch the tasks.
constexpr int32_t kMaxRows = 100;

struct TrackInfo {
  const char* name;
  bool prestige;
};
// The position in this table is the track number: LB_TrackLeaderboardId derives board ids from it
// and trackMask holds one bit per position. Reordering the entries would therefore point existing
// tracks at other boards.
const TrackInfo kTracks[LB_TRACK_COUNT] = {
    {"TRK_ALLTIME", false},         {"TRK_WEEKLY", false},           {"TRK_MONTHLY", false},
    {"TRK_PRESTIGE_ALLTIME", true}, {"TRK_PRESTIGE_WEEKLY", true},   {"TRK_PRESTIGE_MONTHLY", true},
    {"TRK_DAILY", false},           {"TRK_PRESTIGE_DAILY", true},
};

// The enum dvar receives no count, so the closing nullptr marks the end of the list.
const char* const kFilterNames[] = {"none", "friends", "clan", "lobby_members", "facebook_friends", nullptr};

TaskSet s_tasks;
bool s_tasksConstructed = false;
// One read request per kind: the slot's user data while the read runs.
LiveStatsReadRequest s_reads[LB_TASK_INFRACTION_WRITE + 1];
char s_formatted[32];

// Only controller 0 may start tasks. This is also why one read record per kind is enough: two
// controllers can never read the same kind at once.
bool Admit(int32_t controller) { return controller == 0 && Live_IsOnline(); }

// A start that left no running task releases its slot; the caller reports false.
bool KeepStarted(TaskSlot* slot) {
  // A slot left active without a running task would be polled by LB_Frame as if it had work, so it
  // is given back at once.
  if (TaskSlot_GetStatus(slot) != LIVE_TASK_PENDING) {
    TaskManager_ClearTask(slot);
    return false;
  }
  return true;
}

void RunCompletion(TaskSlot* slot) {
  // Both values are copied out first, because the slot may be cleared below before they are needed
  // for the squad callbacks.
  int32_t controller = slot->parameter;
  int32_t kind = slot->kind;
  int32_t result;
  switch (kind) {
    case LB_TASK_READ_IDS:
    case LB_TASK_READ_OWN:
    case LB_TASK_READ_RANK:
    case LB_TASK_SQUAD_SEARCH:
    case LB_TASK_SQUAD_RESULTS:
    case LB_TASK_SQUAD_OWN:
      result = Live_PollStatsReadTask(slot);
      break;
    case LB_TASK_STATS_3:
      result = Live_PollStatsTask(slot);
      break;
    case LB_TASK_NAMES:
      result = Live_PollTitleUtilitiesTaskOfSlot(slot);
      break;
    default:
      // The remaining kinds, such as the plain, squad and infraction writes, share this poll.
      result = Live_PollStatsTaskChecked(slot);
      break;
  }
  if (result == LIVE_TASK_PENDING) return;
  // The slot is freed before the squad callback runs, so a callback that starts the next task
  // finds it available. The test skips a slot that is no longer active after the poll.
  if (slot->active) TaskManager_ClearTask(slot);
  switch (kind) {
    case LB_TASK_SQUAD_WRITE: Squad_OnRatingWriteDone(controller, result); break;
    case LB_TASK_SQUAD_SEARCH: Squad_OnSearchDone(controller, result); break;
    case LB_TASK_SQUAD_RESULTS: Squad_OnResultReadDone(controller, result); break;
    case LB_TASK_SQUAD_OWN: Squad_OnOwnRowDone(controller, result); break;
    default: break;
  }
}

// The unit words of the time formats.
const char* Unit(const char* key) { return Loc_GetStringOrCopy(key); }

// A positive exponent counts the decimal places stored in the integer: 12345 with exponent 2 gives
// 123.45. A negative one scales up: 5 with exponent -2 gives 500.
double Scaled(int64_t value, int32_t exponent) {
  double v = static_cast<double>(value);
  if (exponent > 0) return v / std::pow(10.0, exponent);
  if (exponent < 0) return v * std::pow(10.0, -exponent);
  return v;
}

void FormatNumber(int64_t value, int32_t exponent, const char* suffix) {
  // Exponent 0 prints the integer directly, so large values do not pass through a double and lose
  // digits. Any other exponent prints two decimals, even when the result is whole.
  if (exponent == 0) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%lld%s", static_cast<long long>(value), suffix);
  } else {
    std::snprintf(s_formatted, sizeof(s_formatted), "%.2f%s", Scaled(value, exponent), suffix);
  }
}

void FormatTime(double seconds) {
  const char* d = Unit("MENU_DAYS_ABBREVIATION");
  const char* h = Unit("MENU_HOURS_ABBREVIATION");
  const char* m = Unit("MENU_MINUTES_ABBREVIATION");
  const char* s = Unit("MENU_SECONDS_ABBREVIATION");
  if (seconds < 60.0) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%.2f%s", seconds, s);
    return;
  }
  // Whole minutes select the layout, and larger units are split off by division. 93784 seconds are
  // 1563 minutes, which is 1 day (1563 / 1440), 2 hours (1563 / 60 % 24) and 3 minutes (1563 %
  // 60); seconds are dropped from one hour upwards.
  int64_t minutes = static_cast<int64_t>(seconds / 60.0);
  if (minutes < 60) {
    int32_t secs = static_cast<int32_t>(std::lround(seconds - static_cast<double>(minutes) * 60.0));
    std::snprintf(s_formatted, sizeof(s_formatted), "%02i%s %02i%s", static_cast<int32_t>(minutes), m, secs, s);
  } else if (minutes < 1440) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%02i%s %02i%s", static_cast<int32_t>(minutes / 60), h,
                  static_cast<int32_t>(minutes % 60), m);
  } else {
    std::snprintf(s_formatted, sizeof(s_formatted), "%i%s %02i%s %02i%s", static_cast<int32_t>(minutes / 1440), d,
                  static_cast<int32_t>(minutes / 60 % 24), h, static_cast<int32_t>(minutes % 60), m);
  }
}

void FormatTimeTenths(double seconds) {
  const char* d = Unit("MENU_DAYS_ABBREVIATION");
  const char* h = Unit("MENU_HOURS_ABBREVIATION");
  const char* m = Unit("MENU_MINUTES_ABBREVIATION");
  const char* s = Unit("MENU_SECONDS_ABBREVIATION");
  int64_t minutes = static_cast<int64_t>(seconds / 60.0);
  // The remainder keeps its fraction, so unlike FormatTime every layout here ends in seconds with
  // one decimal. The %04.1f pads to four characters: 5.25 seconds past the minute takes the form
  // 05.2 or 05.3, depending on rounding.
  double rest = seconds - static_cast<double>(minutes) * 60.0;
  if (minutes < 1) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%04.1f%s", rest, s);
  } else if (minutes < 60) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%02i%s %04.1f%s", static_cast<int32_t>(minutes), m, rest, s);
  } else if (minutes < 1440) {
    std::snprintf(s_formatted, sizeof(s_formatted), "%02i%s %02i%s %04.1f%s", static_cast<int32_t>(minutes / 60), h,
                  static_cast<int32_t>(minutes % 60), m, rest, s);
  } else {
    std::snprintf(s_formatted, sizeof(s_formatted), "%i%s %02i%s %02i%s %04.1f%s", static_cast<int32_t>(minutes / 1440),
                  d, static_cast<int32_t>(minutes / 60 % 24), h, static_cast<int32_t>(minutes % 60), m, rest, s);
  }
}

int64_t ColumnValue(const LeaderBoardRow10& row, uint16_t id) {
  // The two special ids name columns 0 and 9 directly; ids 0 to 9 are plain column indexes. Any
  // other id yields 0, so an unknown source shows as zero and never indexes outside the row.
  if (id == LB_STAT_FIRST_COLUMN) return row.columns[0];
  if (id == LB_STAT_TENTH_COLUMN) return row.columns[9];
  if (id < 10) return row.columns[id];
  return 0;
}

}  // namespace

const char* LB_GetTrackName(int32_t track) { return track >= 0 && track < LB_TRACK_COUNT ? kTracks[track].name : ""; }

bool LB_IsPrestigeTrack(int32_t track) { return track >= 0 && track < LB_TRACK_COUNT && kTracks[track].prestige; }

// The match is exact and case-sensitive; a null or unknown name gives -1, which the other track
// functions treat as no track.
int32_t LB_FindTrack(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < LB_TRACK_COUNT; ++i) {
    if (std::strcmp(kTracks[i].name, name) == 0) return i;
  }
  return -1;
}

int32_t LB_TrackLeaderboardId(int32_t baseId, uint32_t trackMask, int32_t track) {
  // The range test comes first so that the shift stays within bits 0 to 7. With base 5 and mask 2,
  // track 1 gives 105, while track 2 has no bit set and gives 5.
  if (track < 0 || track >= LB_TRACK_COUNT || !(trackMask & (1u << track))) return baseId;
  return baseId + 100 * track;
}

void LB_Init() {
  // Constructed once only, so that a repeated LB_Init leaves slots with running tasks alone. The
  // dvars are defined again on each call.
  if (!s_tasksConstructed) {
    TaskManager_ConstructTaskSet(&s_tasks, "LB_Init");
    s_tasksConstructed = true;
  }
  Dvar_DefineInt("lb_minrefresh", 0, 0, 1800, DVAR_CHEAT, "Minimum time (in seconds) between leaderboard fetches");
  Dvar_DefineEnum("lb_filter", kFilterNames, 0, 0,
                  "Filter applied to the leaderboard display: ('none','friends','facebook_friends')");
  Dvar_DefineInt("lb_maxrows", 32, 1, 100, DVAR_CHEAT, "Maximum number of rows to fetch");
  Dvar_DefineInt("lb_readDelay", 1, 0, 10000, DVAR_CHEAT,
                 "Delay time between reads(in milliseconds) between leaderboard fetches");
}

TaskSet* LB_GetTaskSet() { return &s_tasks; }

void LB_Frame() {
  for (TaskSlot& slot : s_tasks.slots) {
    // Slots are visited in array order, so a task that a completion starts in a later slot is
    // already polled in this same pass.
    if (slot.active) RunCompletion(&slot);
  }
}

bool LB_WriteRows(int32_t controller, LeaderBoardRow10* rows, int32_t count) {
  // The upper bound protects the pointer list on the stack, which has room for kMaxRows entries.
  if (!Admit(controller) || count <= 0 || count > kMaxRows) return false;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), LB_TASK_WRITE);
  if (!slot) return false;
  qvStatsInfo* list[kMaxRows];
  // The service takes an array of base-class pointers. Passing the rows as a base array would step
  // by the wrong size, since each row is larger than its base.
  for (int32_t i = 0; i < count; ++i) list[i] = &rows[i];
  Live_StartWriteStats(slot, list, static_cast<uint32_t>(count));
  return KeepStarted(slot);
}

bool LB_IsWriteActive() { return TaskManager_IsTaskActive(&s_tasks, LB_TASK_WRITE); }

bool LB_WriteRowsToBoard(int32_t controller, uint32_t leaderboardID, int32_t kind, LeaderBoardRow10* rows, int32_t count,
                         uint8_t writeType) {
  // A write of this kind already running for the controller counts as success: the new rows are
  // neither changed nor sent. The test precedes the loop below, which stamps board id and write
  // type into the caller's rows.
  if (TaskManager_IsTaskActiveWithParam(&s_tasks, kind, static_cast<uint8_t>(controller))) return true;
  if (!Admit(controller) || count <= 0 || count > kMaxRows) return false;
  qvStatsInfo* list[kMaxRows];
  for (int32_t i = 0; i < count; ++i) {
    rows[i].leaderboardID = leaderboardID;
    rows[i].writeType = writeType;
    list[i] = &rows[i];
  }
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kind);
  if (!slot) return false;
  Live_StartWriteStats(slot, list, static_cast<uint32_t>(count));
  return KeepStarted(slot);
}

namespace {

TaskSlot* StartRead(int32_t controller, int32_t kind, LeaderBoardRow10* results, int32_t count) {
  // The kind indexes s_reads directly, so it must lie within the enum's range. The row count has
  // no upper limit here: the caller's array must hold that many rows.
  if (kind < 0 || kind > LB_TASK_INFRACTION_WRITE || count <= 0 || !results) return nullptr;
  // A second read of the same kind would overwrite the request record that the running one still
  // uses through its slot.
  if (TaskManager_IsTaskActiveWithParam(&s_tasks, kind, static_cast<uint8_t>(controller))) return nullptr;
  if (!Admit(controller)) return nullptr;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kind);
  if (!slot) return nullptr;
  // Replacing the whole record also drops the row count of the previous read of this kind.
  s_reads[kind] = LiveStatsReadRequest{results, static_cast<uint32_t>(count), 0, 0};
  slot->userData = &s_reads[kind];
  return slot;
}

}  // namespace

bool LB_ReadAroundPivot(int32_t controller, uint64_t pivot, uint32_t leaderboardID, int32_t count, int32_t kind,
                        LeaderBoardRow10* results) {
  TaskSlot* slot = StartRead(controller, kind, results, count);
  if (!slot) return false;
  Live_StartReadStatsByPivot(slot, leaderboardID, pivot, static_cast<uint32_t>(count));
  return KeepStarted(slot);
}

bool LB_ReadByIds(int32_t controller, const uint64_t* ids, uint32_t leaderboardID, int32_t count, int32_t kind,
                  LeaderBoardRow10* results) {
  if (!ids) return false;
  TaskSlot* slot = StartRead(controller, kind, results, count);
  if (!slot) return false;
  Live_StartReadStatsByEntityIDs(slot, leaderboardID, ids, static_cast<uint32_t>(count));
  return KeepStarted(slot);
}

uint32_t LB_GetReadResultCount(int32_t kind) {
  if (kind < 0 || kind > LB_TASK_INFRACTION_WRITE) return 0;
  const LiveStatsReadRequest& r = s_reads[kind];
  // The smaller of the two numbers is returned, so a caller looping over its own array stays
  // inside it even if the service reports more rows than were asked for.
  return r.resultCount < r.maxRows ? r.resultCount : r.maxRows;
}

void LB_ClearTasks(int32_t controller) {
  for (TaskSlot& slot : s_tasks.slots) {
    // Slots store the controller as a byte, so the argument is narrowed the same way before
    // comparing.
    if (slot.active && slot.parameter == static_cast<uint8_t>(controller)) TaskManager_ClearTask(&slot);
  }
}

// At shutdown: the stats reads and writes still held drop their remote tasks, so the online
// library's result objects go before the library does.
void LiveStats_ReleaseResults() {
  for (TaskSlot& slot : s_tasks.slots) {
    if (!slot.task.isNull()) slot.task.release();
  }
}

int64_t LB_ColumnSourceValue(const LeaderBoardRow10& row, uint16_t statId, uint16_t operand1, uint16_t operand2) {
  if (statId == LB_STAT_RATIO || statId == LB_STAT_RATIO_1000) {
    int64_t a = ColumnValue(row, operand1);
    int64_t b = ColumnValue(row, operand2);
    // A zero divisor counts as 1, so 7 kills and 0 deaths give 7 instead of a division fault.
    if (b == 0) b = 1;
    // Integer division drops the fraction: 7 and 2 give 3. The 1000 variant keeps three decimals
    // by multiplying first, giving 3500, which LB_FormatColumn with exponent 3 prints as 3.50.
    return statId == LB_STAT_RATIO ? a / b : a * 1000 / b;
  }
  return ColumnValue(row, statId);
}

const char* LB_FormatColumn(int32_t kind, int64_t value, int32_t exponent) {
  // Emptied first, so kinds that print nothing return an empty string and not the previous
  // column's text. The result points into the shared buffer and lasts only until the next call.
  s_formatted[0] = 0;
  switch (kind) {
    case 0:
    case 4:
      FormatNumber(value, exponent, "");
      break;
    case 1:
      // The sign is removed first, so a time stored as a negative number prints as the same
      // positive duration.
      FormatTime(std::fabs(Scaled(value, exponent)));
      break;
    case 2: {
      // Column 14 of the rank table row of the rank reached with that experience; aliens
      // players rank by their own table.
      int32_t xp = static_cast<int32_t>(value);
      const char* text = Com_GetGameMode() == GAME_MODE_ALIENS ? Rank_GetAlienRankCell(Rank_GetAlienRankForXP(xp), 14)
                                                               : Rank_GetRankCell(Rank_GetRankForXP(xp), 14);
      std::snprintf(s_formatted, sizeof(s_formatted), "%s", text);
      break;
    }
    case 3:
      break;  // an icon, no text
    case 5:
      FormatNumber(value, exponent, "%");
      break;
    case 6:
      FormatTimeTenths(std::fabs(Scaled(value, exponent)));
      break;
    default:
      break;
  }
  return s_formatted;
}

void LB_ResetForTest() {
  // Clears every slot and then the read records, so result counts start from 0 again. The set
  // itself stays constructed.
  for (TaskSlot& slot : s_tasks.slots) TaskManager_ClearTask(&slot);
  for (LiveStatsReadRequest& r : s_reads) r = LiveStatsReadRequest{};
}
