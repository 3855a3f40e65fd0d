// Squad ratings and the squad report: one state machine per controller over the "Squads"
// task set (opponent download, report mail) and the leaderboard task set (rating rows).
#include "live/live_squads.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/structured_data.h"
#include "core/structured_data_version.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_connection_history.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "online/qvLobby/qvMail/qvMail.h"
#include "online/qvLobby/qvNamedID.h"

namespace {

// Bounds every per-controller array here. Valid accepts 0 to 3, and the public functions that take
// a controller check it before indexing.
constexpr int32_t kControllers = 4;
constexpr int32_t kTaskDownload = 0;
constexpr int32_t kTaskMail = 1;
// Half an hour in seconds, the least age the time stamp of rating row 1 must pass before
// UpdateRatings replaces that row.
constexpr int64_t kSecondRatingSeconds = 1800;

// Progress of one controller through search, pick, download, report, result read and rating write.
// The row arrays live here, in static storage, because leaderboard reads fill them after the
// starting call has returned. retryAt is on the Sys_Milliseconds clock, and retryCount makes the
// delay in Squad_Retry grow.
struct SquadController {
  int32_t state;
  int32_t retryAt;
  int32_t retryCount;
  LeaderBoardRow10 rating[2];
  LeaderBoardRow10 search[SQUAD_SEARCH_ROWS];
  LeaderBoardRow10 ownRow[1];
  LeaderBoardRow10 results[2];
  uint64_t opponentId;
  int64_t opponentRating;
  uint8_t reportSent;
};

// One task set serves all the controllers, so a poll must match both the slot's kind and its
// parameter, which holds the controller.
TaskSet s_tasks;
bool s_tasksConstructed = false;
SquadController s_squads[kControllers];
// Set when a controller's download finishes. Squad_SendReport and the getters without a controller
// argument work on this controller's entry.
int32_t s_activeController = 0;
bool s_opponentReady = false;
bool s_opponentVerified = false;
// Decoded opponent data: a four-byte checksum word, then the player data. s_download holds the
// file as transferred, so a rejected download does not overwrite the last accepted one.
uint8_t s_opponentFile[SQUAD_OPPONENT_FILE_SIZE];
uint8_t s_download[SQUAD_OPPONENT_FILE_SIZE];
StorageFileRequest s_downloadRequest;
// The last report built. It outlives the send because UpdateRatings reads the two scores back from
// bytes 52 and 56.
uint8_t s_report[SQUAD_REPORT_SIZE];
qvNamedID s_recipient;
int32_t s_hostSquadMode = 0;
uint8_t s_memberRecord[64];

bool Valid(int32_t c) { return c >= 0 && c < kControllers; }

void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not shift
// into the sign of an int. The bytes FE FF FF FF come back as -2, which undoes PutLE32 for
// negative values.
int32_t GetLE32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint64_t OwnId(int32_t controller) { return Live_GetXuid(controller); }

// Raises x to the tenth power as x^8 times x^2, so 2 gives 1024. The argument is the base, not the
// exponent.
double Pow10(double x) {
  double x2 = x * x;
  double x4 = x2 * x2;
  double x8 = x4 * x4;
  return x8 * x2;
}

// Asks for the rows around the player's own, so the candidates have similar ratings. The result
// arrives through Squad_OnSearchDone, and the player's own row can be among the rows.
bool StartSearch(int32_t controller) {
  SquadController& s = s_squads[controller];
  return LB_ReadAroundPivot(controller, OwnId(controller), SQUAD_LEADERBOARD, SQUAD_SEARCH_ROWS, LB_TASK_SQUAD_SEARCH,
                            s.search);
}

// A wanted search starts afresh with reset set. A retry passes false and keeps retryCount,
// otherwise the delay between failed attempts would never grow.
void Search(int32_t controller, bool reset) {
  SquadController& s = s_squads[controller];
  if (reset) {
    s_opponentReady = false;
    s.retryCount = 0;
  }
  if (StartSearch(controller)) {
    s.state = SQUAD_SEARCH_RUNNING;
  } else {
    Squad_Retry(controller, SQUAD_SEARCH_RETRY);
  }
}

// Starts reading the chosen opponent's stored file, so opponentId must be set first. The request
// and its buffer are static because the slot keeps a pointer to the request while the transfer
// runs.
bool StartDownload(int32_t controller) {
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kTaskDownload);
  if (!slot) return false;
  s_downloadRequest = StorageFileRequest{};
  std::snprintf(s_downloadRequest.fileName, sizeof(s_downloadRequest.fileName), "mpdata");
  std::snprintf(s_downloadRequest.storageName, sizeof(s_downloadRequest.storageName), "umbrak");
  s_downloadRequest.owner = qvNamedID(s_squads[controller].opponentId, "");
  s_downloadRequest.buffer = s_download;
  s_downloadRequest.bufferSize = sizeof(s_download);
  slot->userData = &s_downloadRequest;
  return Live_StartGetFile(slot, &s_downloadRequest);
}

// Draws random rows from the last search until one belongs to another player, then starts that
// player's download. If no draw fits, it schedules a new search instead of trying the same rows
// again.
void PickOpponent(int32_t controller, bool resetCount) {
  SquadController& s = s_squads[controller];
  if (resetCount) s.retryCount = 0;
  uint64_t own = OwnId(controller);
  uint64_t candidate = own;
  int64_t rating = 0;
  int32_t rows = static_cast<int32_t>(LB_GetReadResultCount(LB_TASK_SQUAD_SEARCH));
  int32_t version = LiveStorage_GetPlayerDataVersion();
  for (int32_t i = 0; candidate == own; ++i) {
    // Testing for no rows first keeps the modulo below from dividing by zero. Draws can repeat, so
    // their number is limited to rows + 1: with 3 rows, i runs from 0 to 3 and the fourth miss
    // ends in a retry.
    if (i > rows || rows <= 0) {
      Squad_Retry(controller, SQUAD_SEARCH_RETRY);
      return;
    }
    const LeaderBoardRow10& row = s.search[std::rand() % rows];
    // Column 1 holds the player data version, written by Squad_OnOwnRowDone, and rows of another
    // version are passed over. Drawing the player's own row leaves candidate equal to own, so the
    // loop goes on.
    if (row.columns[1] == version && row.entityID != 0) {
      candidate = row.entityID;
      rating = row.rating;
    }
  }
  s.opponentId = candidate;
  s.opponentRating = rating;
  if (StartDownload(controller)) {
    s.state = SQUAD_DOWNLOAD_RUNNING;
  } else {
    Squad_Retry(controller, SQUAD_DOWNLOAD_RETRY);
  }
}

void PollDownload(int32_t controller) {
  for (TaskSlot& slot : s_tasks.slots) {
    if (!slot.active || slot.kind != kTaskDownload || slot.parameter != static_cast<uint8_t>(controller)) continue;
    int32_t result = Live_PollStorageGetFile(&slot, &s_downloadRequest);
    if (result == LIVE_TASK_PENDING) continue;
    if (result == LIVE_TASK_DONE) {
      // From here on the report and the opponent getters refer to this controller.
      s_activeController = controller;
      s_opponentReady = true;
      s_squads[controller].state = SQUAD_IDLE;
      Squad_AcceptOpponentFile(s_download, s_downloadRequest.transferred);
    }
    if (slot.active) TaskManager_ClearTask(&slot);
    // A finished download (verified or not) picks another opponent while no host squad mode.
    s_opponentReady = false;
    // retryAt is left as it was, so the next pick waits only if that time still lies ahead.
    if (s_hostSquadMode == 0) s_squads[controller].state = SQUAD_PICK_RETRY;
  }
}

bool ReadResults(int32_t controller) {
  SquadController& s = s_squads[controller];
  // Static, so the array is still there after the function returns while the read runs. The
  // opponent comes first and the player second.
  static uint64_t ids[2];
  ids[0] = s.opponentId;
  ids[1] = OwnId(controller);
  return LB_ReadByIds(controller, ids, SQUAD_LEADERBOARD, 2, LB_TASK_SQUAD_RESULTS, s.results);
}

// Follows the report mail to its end. A delivered report leads to the read of both squads' rating
// rows, and a failed one is scheduled again.
void PollMail(int32_t controller) {
  for (TaskSlot& slot : s_tasks.slots) {
    if (!slot.active || slot.kind != kTaskMail || slot.parameter != static_cast<uint8_t>(controller)) continue;
    // A slot without a valid task counts as failed, so the report is retried instead of being
    // polled forever. The result is taken before the slot is cleared because it comes from the
    // slot's task.
    int32_t result = slot.task.isValid()
                         ? Live_TaskStatusToResult(slot.task->getStatus(), static_cast<int32_t>(slot.task->getErrorCode()))
                         : LIVE_TASK_FAILED;
    if (result == LIVE_TASK_PENDING) continue;
    TaskManager_ClearTask(&slot);
    if (result == LIVE_TASK_DONE) {
      if (ReadResults(controller)) {
        s_squads[controller].state = SQUAD_RESULT_READ_RUNNING;
      } else {
        Squad_Retry(controller, SQUAD_RESULT_READ_RETRY);
      }
    } else {
      Squad_Retry(controller, SQUAD_REPORT_RETRY);
    }
  }
}

// The squad headquarters record of the player data, from its root.
constexpr int32_t kSquadHQGroup = STATS_GROUP_NONE;

// Reads the value, adds the amount and writes it back; 0 is the default handed to the read.
void AddToSquadHQ(const char* path, int32_t amount) {
  Live_SetPlayerDataNumber(kSquadHQGroup, path, Live_GetPlayerDataNumber(kSquadHQGroup, path, 0) + amount);
}

// A lost or forfeited match ends the win streak.
void RecordSquadResult(bool lost, int32_t kills, int32_t deaths) {
  if (lost) {
    AddToSquadHQ("squadHQ.loses", 1);
    Live_SetPlayerDataNumber(kSquadHQGroup, "squadHQ.win_streak", 0);
  } else {
    AddToSquadHQ("squadHQ.wins", 1);
    AddToSquadHQ("squadHQ.win_streak", 1);
  }
  AddToSquadHQ("squadHQ.kills", kills);
  AddToSquadHQ("squadHQ.deaths", deaths);
}

// The sender's squad name ("" without player data), at most 16 characters.
void ReadSquadName(char* out, size_t size) {
  out[0] = 0;
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  // Any failure leaves the empty string set above, so the caller has a terminated name in either
  // case.
  if (!Live_OpenPlayerDataNode(kSquadHQGroup, "squadHQ.squad_name", &cursor, &data) ||
      StructuredData_NodeKind(&cursor) != SD_NODE_LEAF)
    return;
  const uint8_t* read = data;
  const char* name = StructuredData_ReadString(&cursor, &read);
  // One byte is kept back for the terminator: the 17-byte buffer of Squad_SendReport takes 16
  // characters. size must be at least 1, or size - 1 would wrap.
  size_t length = strnlen(name, size - 1);
  std::memcpy(out, name, length);
  out[length] = 0;
}

void UpdateRatings(int32_t controller) {
  SquadController& s = s_squads[controller];
  int64_t now = Sys_UnixTimeSeconds();
  bool won = GetLE32(s_report + 52) > GetLE32(s_report + 56);
  int64_t a = 0;
  int64_t b = 0;
  Squad_RateMatch(s.rating[0].rating, s.rating[1].rating, won, &a, &b);
  s.rating[0].entityID = OwnId(controller);
  s.rating[0].rating = a;
  s.rating[0].columns[0] = static_cast<int32_t>(now);
  // Row 1 changes only when its stamp is more than 1800 seconds old: stamped 10000, it stays at
  // 11800 and is replaced at 11801. Both rows are sent in either case.
  if (now - s.rating[1].columns[0] > kSecondRatingSeconds) {
    s.rating[1].entityID = OwnId(controller);
    s.rating[1].rating = b;
    s.rating[1].columns[0] = static_cast<int32_t>(now);
  }
  if (LB_WriteRowsToBoard(controller, SQUAD_LEADERBOARD, LB_TASK_SQUAD_WRITE, s.rating, 2, 0)) {
    // Squad_OnRatingWriteDone leaves this state; Squad_Frame has no case for it.
    s.state = SQUAD_WRITE_RUNNING;
  } else {
    Squad_Retry(controller, SQUAD_WRITE_RETRY);
  }
}

}  // namespace

// Registers the squad dvars and puts every controller back to idle. It is also the one place that
// clears reportSent, so it must run again before a controller can send a new report.
void Squads() {
  // Constructed once, so that a later call does not set up the task set again over slots that may
  // be in use.
  if (!s_tasksConstructed) {
    TaskManager_ConstructTaskSet(&s_tasks, "Squads");
    s_tasksConstructed = true;
  }
  Dvar_DefineBool("squad_match", false, 0, "Mode is squad v squad");
  Dvar_DefineBool("squad_team_balance", false, 0, "Need to team balance");
  Dvar_DefineBool("squad_can_host_server", false, 0, "Need to team balance");
  Dvar_DefineBool("squad_no_migrations", false, 0, "Need to team balance");
  Dvar_DefineBool("squad_dont_advertise", false, 0, "Need to team balance");
  Dvar_DefineBool("squad_vs_squad", false, 0, "Need to team balance");
  Dvar_DefineString("squad_report_text", "", 0, "Temp Dvar for squad report on an old .menu");
  Dvar_DefineBool("squad_find_match", false, 0, "Need to find a squad v squad match");
  Dvar_DefineBool("squad_send_results", false, DVAR_SERVERINFO, "Need to send a squad v squad match result to the other player");
  Dvar_DefineInt("squad_lobby_type", 0, 0, 2, 0, "Squad lobby type for UI, set in playlists");
  Dvar_DefineInt("ui_squad_mode", 0, 0, 255, 0, "Which squad mode is currently active in the front-end");
  Dvar_DefineBool("squad_use_hosts_squad", false, 0, "Use Hosts Squad");
  Dvar_DefineInt("squad_min_human_players", 1, 0, 18, 0, "Min human players in Squads to start a game");
  for (SquadController& s : s_squads) {
    s.state = SQUAD_IDLE;
    s.retryAt = 0;
    s.retryCount = 0;
    s.reportSent = 0;
  }
  s_activeController = 0;
  s_hostSquadMode = 0;
  s_opponentReady = false;
  s_opponentVerified = false;
}

// Stores the state to resume and the time to do so. The two dvars are in milliseconds and are cut
// to whole seconds, so a step below 1000 counts as 0. The step times retryCount is held to 0 to 31
// before Live_CapRetryDelay turns it into seconds: with a step of 5000, count 3 gives 15 and count
// 7 gives 35, held to 31.
void Squad_Retry(int32_t controller, int32_t state) {
  if (!Valid(controller)) return;
  SquadController& s = s_squads[controller];
  int32_t step = Dvar_GetIntByName("squad_find_match_retry_step") / 1000;
  int32_t cap = Dvar_GetIntByName("squad_find_match_max_retry_time") / 1000;
  // Both values are passed on as unsigned, where a negative number would become a huge one.
  if (cap < 0) cap = 0;
  // The product is formed in 64 bits so that a large step and a high count cannot overflow before
  // the limits apply.
  int64_t attempt = static_cast<int64_t>(step) * s.retryCount;
  if (attempt < 0) attempt = 0;
  if (attempt > 31) attempt = 31;
  s.retryAt = Sys_Milliseconds() + 1000 * Live_CapRetryDelay(static_cast<uint32_t>(attempt), static_cast<uint32_t>(cap));
  ++s.retryCount;
  s.state = state;
}

void Squad_Frame(int32_t controller, int32_t frameMsec) {
  (void)frameMsec;
  if (!Valid(controller) || !Live_IsOnline()) return;
  SquadController& s = s_squads[controller];
  // Strictly later than retryAt: a retry set for this very millisecond waits for a later frame.
  bool due = Sys_Milliseconds() - s.retryAt > 0;
  switch (s.state) {
    case SQUAD_SEARCH_WANTED: Search(controller, true); break;
    case SQUAD_SEARCH_RETRY:
      if (due) Search(controller, false);
      break;
    case SQUAD_DOWNLOAD_RUNNING: PollDownload(controller); break;
    case SQUAD_DOWNLOAD_RETRY:
      if (due) {
        if (StartDownload(controller)) {
          s.state = SQUAD_DOWNLOAD_RUNNING;
        } else {
          Squad_Retry(controller, SQUAD_DOWNLOAD_RETRY);
        }
      }
      break;
    case SQUAD_PICK_RETRY:
      if (due) PickOpponent(controller, false);
      break;
    case SQUAD_REPORT_RUNNING: PollMail(controller); break;
    case SQUAD_REPORT_RETRY:
      if (due)
        Squad_SendReport(GetLE32(s_report + 52), GetLE32(s_report + 56), GetLE32(s_report + 60), GetLE32(s_report + 64),
                         true, GetLE32(s_report + 68) != 0);
      break;
    case SQUAD_RESULT_READ_RETRY:
      if (due) {
        if (ReadResults(controller)) {
          s.state = SQUAD_RESULT_READ_RUNNING;
        } else {
          Squad_Retry(controller, SQUAD_RESULT_READ_RETRY);
        }
      }
      break;
    case SQUAD_WRITE_RETRY:
      if (due) UpdateRatings(controller);
      break;
    default: break;
  }
}

// Reads a single row around the player's own, if the dvar allows it. Squad_OnOwnRowDone takes the
// result and creates the row when none was found.
void Squad_CheckOwnRating(int32_t controller) {
  if (!Valid(controller) || !Dvar_GetIntByName("squad_cile")) return;
  LB_ReadAroundPivot(controller, OwnId(controller), SQUAD_LEADERBOARD, 1, LB_TASK_SQUAD_OWN, s_squads[controller].ownRow);
}

// The state check drops a search that ends after Squad_OnQuit has set the controller to idle, so a
// late result cannot start a download.
void Squad_OnSearchDone(int32_t controller, int32_t result) {
  if (!Valid(controller) || s_squads[controller].state != SQUAD_SEARCH_RUNNING) return;
  if (result == LIVE_TASK_DONE) {
    PickOpponent(controller, true);
  } else {
    Squad_Retry(controller, SQUAD_SEARCH_RETRY);
  }
}

void Squad_OnResultReadDone(int32_t controller, int32_t result) {
  if (!Valid(controller)) return;
  if (result == LIVE_TASK_DONE) {
    UpdateRatings(controller);
  } else {
    Squad_Retry(controller, SQUAD_RESULT_READ_RETRY);
  }
}

void Squad_OnOwnRowDone(int32_t controller, int32_t result) {
  // Only a successful read with no rows means the player has no row. Going on after a failed read
  // could replace an existing rating with the starting one.
  if (!Valid(controller) || result != LIVE_TASK_DONE || LB_GetReadResultCount(LB_TASK_SQUAD_OWN) != 0) return;
  // No own row yet: create it with the starting rating.
  SquadController& s = s_squads[controller];
  s.rating[0] = LeaderBoardRow10();
  s.rating[0].entityID = OwnId(controller);
  s.rating[0].rating = 1000;
  // PickOpponent compares this column with its own version, so a row without it would not be
  // picked as an opponent. UpdateRatings does not touch the column, and later writes of row 0
  // carry it along.
  s.rating[0].columns[1] = LiveStorage_GetPlayerDataVersion();
  LB_WriteRowsToBoard(controller, SQUAD_LEADERBOARD, LB_TASK_SQUAD_WRITE, s.rating, 1, 0);
}

void Squad_OnRatingWriteDone(int32_t controller, int32_t result) {
  if (!Valid(controller)) return;
  if (result == LIVE_TASK_DONE) {
    s_squads[controller].state = SQUAD_IDLE;
  } else {
    Squad_Retry(controller, SQUAD_WRITE_RETRY);
  }
}

// Stops searches and downloads and sets all controllers to idle, unless squad_find_match is set,
// in which case everything keeps running. reportSent and the last opponent's id and rating
// survive.
void Squad_OnQuit() {
  if (Dvar_GetBoolByName("squad_find_match")) return;
  s_opponentReady = false;
  for (TaskSlot& slot : s_tasks.slots) {
    // Mail tasks are spared, so leaving does not cancel a report on its way.
    if (slot.active && slot.kind != kTaskMail) TaskManager_CancelTask(&slot);
  }
  for (SquadController& s : s_squads) {
    s.state = SQUAD_IDLE;
    s.retryAt = 0;
    s.retryCount = 0;
  }
}

// Fills the fixed record sent to the opponent; it must hold at least 72 bytes. Numbers are
// little-endian and the score pairs are stored with the second value ahead of the first. Clearing
// the record first supplies the zero after each name and in the unused bytes.
void Squad_BuildReport(uint8_t* record, uint32_t timeSent, int32_t firstScore, int32_t secondScore, int32_t third,
                       int32_t fourth, bool forfeit, bool flag, const char* playerName, const char* squadName) {
  std::memset(record, 0, SQUAD_REPORT_SIZE);
  std::memcpy(record, "SQR1", 4);
  PutLE32(record + 4, timeSent);
  // A forfeit overrides the scores. Otherwise 0 means the first score is lower, 1 that it is
  // higher and 2 a draw, so 3 against 5 gives 0.
  uint16_t result = forfeit ? 3 : firstScore < secondScore ? 0 : firstScore > secondScore ? 1 : 2;
  record[8] = static_cast<uint8_t>(result);
  record[9] = static_cast<uint8_t>(result >> 8);
  const char* name = playerName ? playerName : "";
  // The name field runs from byte 10 to 26, which is 16 characters and a zero. A longer name keeps
  // 13 characters and gets three dots, again 16 in all.
  if (std::strlen(name) > 16) {
    std::memcpy(record + 10, name, 13);
    std::memcpy(record + 23, "...", 3);
  } else {
    std::memcpy(record + 10, name, std::strlen(name));
  }
  const char* squad = squadName ? squadName : "";
  // The squad name has 17 bytes as well, 27 to 43, but is cut at 16 characters without dots.
  std::memcpy(record + 27, squad, std::strlen(squad) > 16 ? 16 : std::strlen(squad));
  PutLE32(record + 52, static_cast<uint32_t>(secondScore));
  PutLE32(record + 56, static_cast<uint32_t>(firstScore));
  PutLE32(record + 60, static_cast<uint32_t>(fourth));
  PutLE32(record + 64, static_cast<uint32_t>(third));
  // Stored inverted: a true flag is written as 0.
  PutLE32(record + 68, flag ? 0u : 1u);
}

// Records the match in the player data, then mails the report to the active controller's opponent.
// A true return means only that the mail is under way; PollMail learns whether it arrived.
bool Squad_SendReport(int32_t firstScore, int32_t secondScore, int32_t third, int32_t fourth, bool forfeit, bool flag) {
  int32_t controller = s_activeController;
  SquadController& s = s_squads[controller];
  // One report per controller until Squads runs again. Further calls are refused unless the
  // controller is waiting to retry.
  if (s.reportSent && s.state != SQUAD_REPORT_RETRY) return false;
  // Done on the first attempt alone, so retries do not count the same match twice. Equal scores
  // without a forfeit take the win branch.
  if (!s.reportSent) RecordSquadResult(forfeit || secondScore > firstScore, third, fourth);
  s.reportSent = 1;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kTaskMail);
  qvMail* mail = Live_GetMailService(controller);
  if (!slot || !mail) {
    // Gives the slot back when there is no mail service; otherwise each retry would use up another
    // one.
    if (slot) TaskManager_ClearTask(slot);
    Squad_Retry(controller, SQUAD_REPORT_RETRY);
    return false;
  }
  char squadName[17];
  ReadSquadName(squadName, sizeof(squadName));
  Squad_BuildReport(s_report, static_cast<uint32_t>(Sys_UnixTimeSeconds()), firstScore, secondScore, third, fourth, forfeit,
                    flag, Live_GetLocalPlayerName(), squadName);
  s_recipient = qvNamedID(s.opponentId, "");
  mail->sendMail(slot->task, s_report, SQUAD_REPORT_SIZE, 0, &s_recipient, 1, nullptr);
  // The send counts as started only while its task is valid and pending. In any other case the
  // slot is freed and a retry is scheduled.
  bool started = slot->task.isValid() && TaskSlot_GetStatus(slot) == LIVE_TASK_PENDING;
  if (started) {
    s.state = SQUAD_REPORT_RUNNING;
  } else {
    TaskManager_ClearTask(slot);
    Squad_Retry(controller, SQUAD_REPORT_RETRY);
  }
  s_opponentReady = false;
  s_hostSquadMode = 0;
  return started;
}

// Moves each rating by up to 100 points according to how far the result differs from the expected
// share. Equal nonzero ratings expect 0.5 each, so the winner gains 50 and the loser drops 50. At
// 1000 against 1200 the tenth powers of 2.5 and 3 give a share of about 0.139, so a win makes them
// 1086 and 1114. The cast drops the fraction toward zero.
void Squad_RateMatch(int64_t a, int64_t b, bool won, int64_t* newA, int64_t* newB) {
  double qa = Pow10(static_cast<double>(a) / 400.0);
  double qb = Pow10(static_cast<double>(b) / 400.0);
  double sum = qa + qb;
  // Two ratings of 0 make the sum 0; the fixed half avoids dividing by it.
  double ea = sum > 0 ? qa / sum : 0.5;
  double eb = sum > 0 ? qb / sum : 0.5;
  double sa = won ? 1.0 : 0.0;
  double sb = won ? 0.0 : 1.0;
  *newA = a + static_cast<int64_t>(100.0 * (sa - ea));
  *newB = b + static_cast<int64_t>(100.0 * (sb - eb));
}

// Decodes a downloaded file, checks it and only then replaces the stored opponent data. On failure
// the verified flag is false, but s_opponentFile still holds the previous contents.
bool Squad_AcceptOpponentFile(const uint8_t* file, uint32_t size) {
  s_opponentVerified = false;
  // A length above the CRC word is needed; the data behind it inflates to at most the player
  // data's size.
  if (!file || size <= 4 || size > SQUAD_OPPONENT_FILE_SIZE) return false;
  static uint8_t area[SQUAD_OPPONENT_FILE_SIZE];
  uint32_t produced = LiveStorage_DecodeTitleFile(file, size, area, LIVE_PLAYER_DATA_SIZE);
  if (produced == 0 || produced > LIVE_PLAYER_DATA_SIZE) return false;
  // The checksum in the first word covers the full player data size after it, so the area must be
  // at least four bytes larger than that.
  if (LiveStorage_Crc32(area + 4, LIVE_PLAYER_DATA_SIZE) != LiveStorage_ReadLE32(area)) {
    Com_PrintToChannel(32793, "Squad opponent data failed its checksum\n");
    return false;
  }
  std::memcpy(s_opponentFile, area, sizeof(s_opponentFile));
  // The opponent may have saved under an older layout; the scripts read the buffer by the
  // current one.
  const StructuredDataDefSet* set = StructuredData_FindDefSet(LIVE_PLAYER_DATA_DEF);
  // The upgrade rewrites the data in place, so it has to follow the checksum test, and the stored
  // checksum word need not match afterwards. Without a usable definition set the data stays as it
  // was saved and still counts as verified.
  if (set && set->defCount && set->defs && set->defs[0].size <= LIVE_PLAYER_DATA_SIZE) {
    StructuredDataBuffer buffer{s_opponentFile + 4, LIVE_PLAYER_DATA_SIZE};
    StructuredData_UpgradeBuffer(set, &buffer);
  }
  s_opponentVerified = true;
  return true;
}

int32_t Squad_GetState(int32_t controller) { return Valid(controller) ? s_squads[controller].state : 0; }
// None of the functions above sets SQUAD_SEARCH_WANTED; a caller begins a search by passing it
// here, and the next online Squad_Frame acts on it.
void Squad_SetState(int32_t controller, int32_t state) {
  if (Valid(controller)) s_squads[controller].state = state;
}
int32_t Squad_GetRetryAt(int32_t controller) { return Valid(controller) ? s_squads[controller].retryAt : 0; }
bool Squad_IsOpponentReady() { return s_opponentReady; }
bool Squad_IsOpponentFileVerified() { return s_opponentVerified; }
// The pointer is to the checksum word; the player data starts four bytes further on. Check
// Squad_IsOpponentFileVerified first, as the buffer may hold an earlier opponent or zeros.
const uint8_t* Squad_GetOpponentFile() { return s_opponentFile; }
// Keeps the last picked opponent even after Squad_OnQuit.
uint64_t Squad_GetEnemySquadId() { return s_squads[s_activeController].opponentId; }
// The six ints each controller keeps for its squad slot; nothing in the program fills them.
int32_t Squad_GetCurrentRecordValue(int32_t index) {
  static const int32_t records[kControllers][6] = {};
  return index >= 0 && index < 6 ? records[s_activeController][index] : 0;
}
int32_t Squad_GetOpponentRating() { return static_cast<int32_t>(s_squads[s_activeController].opponentRating); }
const uint8_t* Squad_GetReport() { return s_report; }

// Hands out the same zeroed 64-byte buffer for every index. Each call clears it again, which also
// shows through pointers from earlier calls.
const uint8_t* Squad_GetMemberRecord(int32_t index) {
  (void)index;
  std::memset(s_memberRecord, 0, sizeof(s_memberRecord));
  return s_memberRecord;
}

const uint8_t* Squad_GetEnemyMemberRecord(int32_t index) { return Squad_GetMemberRecord(index); }

// Shares the condition in Squad_OnQuit, so it cancels nothing while squad_find_match is set.
void Squads_CancelTasks() { Squad_OnQuit(); }
