// Live storage start-up: its settings and console commands, the task set of every storage
// operation and the per-frame dispatch of finished tasks, the loadout commands and the
// server time.
#include "live/live_connect.h"
#include "live/live_storage.h"
#include "live/live_companion_classes.h"
#include "live/live_motd.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/patch_fetch.h"
#include "core/print.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live_lobby.h"
#include "live/live_content_storage.h"
#include "live/live_data_validation.h"
#include "live/live_match_data.h"
#include "live/live_storage_modules.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "online/qvLobby/qvLobbyRecords.h"
#include "ui/ui_menus.h"

// Test resets that live_storage.h does not declare; LiveStorage_ResetForTest calls them.
void LiveStorage_ResetDataForTest();
void LiveStorage_ResetPlaylistsForTest();
void LiveStorage_ResetTitleFilesForTest();
void LiveStorage_ResetIntegrityForTest();

namespace {

// One record, because stats are kept for controller 0 alone: the accessors below ignore other
// controllers or answer false for them.
struct StatsInitRecord {
  uint8_t initialising;
  int32_t slot;
  uint8_t challengeRefresh;
};

// Every storage operation takes a slot here when it starts. LiveStorage_ProcessTasks polls the
// active slots, and the completion for the slot's kind has to clear it, or the slot stays taken
// and blocks starts that check for an active task.
TaskSet s_tasks;
// Keeps a second LiveStorage_Init from constructing the set again over slots that may be in use.
bool s_tasksConstructed = false;
// The requests are static because a running task still points at its request after the function
// that started it has returned.
StorageFileRequest s_playerDataRequest;
StorageFileRequest s_playerDataExRequest;
StorageFileRequest s_socialConfigRequest;
StatsInitRecord s_statsInit;

// Set by the first good reply and cleared only by LiveStorage_ResetForTest, so a later failed
// request leaves the earlier offset in use.
bool s_serverTimeKnown = false;
int32_t s_serverTimeOffset = 0;
qvServerTime s_serverTime;
int32_t s_serverTimeLastRequest = 0;
// Milliseconds to wait after the last started request; 0 lets the first request go out at once.
int32_t s_serverTimeDelay = 0;

char s_pendingDownloadText[1024];
bool s_pendingDownload = false;

// Each command has its own record: 0 to 6 are linked in LiveStorage_RegisterCommands, 7 and 8 in
// LiveStorage_Init.
CmdRecord s_commandRecords[9];

// Wipes the whole request first, so a buffer, size or file name set earlier is lost and must be
// filled in again before a fetch.
void BuildRequest(StorageFileRequest* request) {
  *request = StorageFileRequest{};
  std::snprintf(request->owner.name, sizeof(request->owner.name), "%s", "unknown");
}

void RegisterStorageDvars() {
  Dvar_DefineString("com_playerProfile", "", 0, "Set to the name of the profile");
  Dvar_DefineBool("enableReportingRegisteredParties", true, 0,
                  "If true then party membership data and host status will be reported in matchdata blob.");
  Dvar_DefineInt("enable_ostrelCACDownload", 0, 0, 1, 0, "enables ostrel CAC downloads.  emergency killswitch");
  Dvar_DefineInt("enable_ostrelCACDownloadInGameLobby", 1, 0, 1, 0,
                 "do we allow players to do a cac update during the game lobby?");
  LiveStorage_RegisterCompanionClassDvars();
  Dvar_DefineInt("extendedLoadoutsEnable", 0, 0, 1, 0, "Enables the four extra loadouts of every squad member");
}

// One of the three loadout commands: the fixed keys after the group name, and where the first
// command argument goes among them.
void LoadoutSet(int32_t group, const char* array, bool indexThenLoadouts) {
  LiveStorage_GuardNotConnected("LiveStorage_LoadoutSetCmd");
  if (!LiveStorage_FindPlayerData(0)) return;
  // Collects the path and the value in order. With stats groups in use, "setCustomClasses 2 0 k v"
  // gives the group name, squadMembers, 2, loadouts, 0, k, v: seven words, six of them path and
  // the last one the value.
  const char* keys[SD_MAX_COMMAND_KEYS + 1];
  int32_t n = 0;
  int32_t argc = Cmd_Argc();
  // At most 16 keys, the value word included.
  int32_t needed = (LiveStorage_UsesStatsGroups() ? 1 : 0) + 1 + (indexThenLoadouts ? 1 : 0) + (argc - 1);
  // Checked before any key is stored, since the array has a fixed size. Without an argument there
  // is no value word, so the command does nothing.
  if (needed > SD_MAX_COMMAND_KEYS || argc < 2) return;
  if (LiveStorage_UsesStatsGroups()) keys[n++] = LiveStorage_GetStatsGroupName(group);
  keys[n++] = array;
  int32_t arg = 1;
  if (indexThenLoadouts) {
    keys[n++] = Cmd_Argv(arg++);
    keys[n++] = "loadouts";
  }
  while (arg < argc) keys[n++] = Cmd_Argv(arg++);
  // Every key but the last word must lead exactly to a leaf; the last word is the value.
  int32_t pathCount = n - 1;
  ScrStringId path[SD_MAX_COMMAND_KEYS];
  // Each conversion takes a reference on the script string; the loop after the walk gives it back.
  for (int32_t i = 0; i < pathCount; ++i) path[i] = ScrStr_FromText(keys[i], 0);
  // Held until the function returns, so the walk, the write and the changed flag are one step for
  // other threads. The lock is re-entrant, so helpers called from here may take it again.
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  StructuredData_BeginPath(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), &cursor);
  int32_t consumed = 0;
  bool reached = StructuredData_WalkPath(&cursor, path, pathCount, &consumed);
  // Released before the result is tested, so the early return below leaks no references.
  for (int32_t i = 0; i < pathCount; ++i) ScrStr_ReleaseReference(path[i]);
  // Nothing has been written yet, so a mistyped path leaves the player data as it was.
  if (!reached || consumed != pathCount) return;
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  StructuredDataBuffer buffer{block->playerData[0].buffer, LIVE_PLAYER_DATA_SIZE};
  // The slot is marked changed only when the write reports a change; any other result leaves the
  // flag alone.
  if (LiveStorage_WriteValueFromText(&cursor, &buffer, nullptr, keys[n - 1]) == SD_WRITE_CHANGED)
    block->playerData[0].changed = 1;
}

// The arguments follow the array name directly: "setAliensClass a v" writes v at
// alienPlayerLoadout, a in the coop group.
void SetAliensClassCmd() { LoadoutSet(STATS_GROUP_COOP, "alienPlayerLoadout", false); }
void SetCustomClassesCmd() { LoadoutSet(STATS_GROUP_ONLINE, "squadMembers", true); }
void SetPrivateMatchCustomClassesCmd() { LoadoutSet(STATS_GROUP_PRIVATE, "privateMatchSquadMembers", true); }

// Success and failure end alike: the slot is released and nothing is retried here.
int32_t CompletePrestigeReport(TaskSlot* slot) {
  int32_t result = Live_PollTask(slot);
  if (result != LIVE_TASK_PENDING) TaskManager_ClearTask(slot);
  return result;
}

int32_t CompleteServerTime(TaskSlot* slot) {
  int32_t result = Live_PollTitleUtilitiesTask(slot->parameter, slot);
  if (result == LIVE_TASK_DONE) {
    TaskManager_ClearTask(slot);
    s_serverTimeKnown = true;
    // Subtracts in 64 bits and narrows only the difference. If the server says 1700000090 while
    // the local clock reads 1700000000, the offset is 90, and LiveStorage_GetServerTime adds it to
    // the local clock from then on.
    s_serverTimeOffset = static_cast<int32_t>(static_cast<int64_t>(s_serverTime.serverTime) - std::time(nullptr));
  } else if (result == LIVE_TASK_FAILED && slot->active) {
    TaskManager_ClearTask(slot);
  }
  return result;
}

int32_t CompleteSocialConfig(TaskSlot* slot) {
  StorageFileRequest* request = static_cast<StorageFileRequest*>(slot->userData);
  // A dropped lobby fails the fetch without a poll (a poll would resync the connect machine
  // back to idle while it logs on again); the fetch is retried once online.
  bool online = Live_GetConnectState() == LIVE_CONNECT_CONNECTED;
  // A slot without a request also counts as failed, so it is released below instead of staying
  // active for good.
  int32_t result = request && online ? Live_PollStorageGetFile(slot, request) : LIVE_TASK_FAILED;
  if (result == LIVE_TASK_PENDING) return result;
  int32_t controller = slot->parameter;
  if (result == LIVE_TASK_FAILED) {
    Live_OnSocialConfigFetchFailed(controller);
  } else {
    Live_ApplyFetchedSocialConfig(controller);
  }
  // Cleared after the handlers, so a handler that calls LiveStorage_FetchSocialConfigFile for the
  // same controller is refused: the task still counts as active.
  TaskManager_ClearTask(slot);
  return result;
}

}  // namespace

TaskSet* LiveStorage_GetTaskSet() { return &s_tasks; }

// The core's patch data loader reaches the live-storage task set by slot index.
bool TaskManager_IsTaskActive(int32_t kind) { return TaskManager_IsTaskActive(&s_tasks, kind); }

// Returns the slot's index in the set, or -1 when no slot was given.
int32_t TaskManager_StartTask(int32_t kind, int32_t controller) {
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), kind);
  return slot ? static_cast<int32_t>(slot - s_tasks.slots) : -1;
}

// An index out of range gives 0, which is also a real controller number, so check the index from
// TaskManager_StartTask first.
int32_t TaskManager_GetTaskController(int32_t slot) {
  return slot >= 0 && slot < TASK_SET_SLOT_COUNT ? s_tasks.slots[slot].parameter : 0;
}

// Ignores an index out of range, so the -1 of a failed start can be passed in without harm.
void TaskManager_ClearTask(int32_t slot) {
  if (slot >= 0 && slot < TASK_SET_SLOT_COUNT) TaskManager_ClearTask(&s_tasks.slots[slot]);
}

void LiveStorage_RegisterCommands() {
  Cmd_LinkCommand("prestigeReset", LiveStorage_PrestigeResetCmd, &s_commandRecords[0]);
  Cmd_LinkCommand("statsReset", LiveStorage_StatsResetCmd, &s_commandRecords[1]);
  Cmd_LinkCommand("setAliensClass", SetAliensClassCmd, &s_commandRecords[2]);
  Cmd_LinkCommand("setCustomClasses", SetCustomClassesCmd, &s_commandRecords[3]);
  Cmd_LinkCommand("setPrivateMatchCustomClasses", SetPrivateMatchCustomClassesCmd, &s_commandRecords[4]);
  Cmd_LinkCommand("defaultStatsInit", LiveStorage_DefaultStatsInitCmd, &s_commandRecords[5]);
  Cmd_LinkCommand("statsdownloadcancel", LiveStorage_StatsDownloadCancelCmd, &s_commandRecords[6]);
  RegisterStorageDvars();
}

void LiveStorage_Init() {
  LiveStorage_RegisterCommands();
  if (!s_tasksConstructed) {
    TaskManager_ConstructTaskSet(&s_tasks, "LiveStorage_Init");
    s_tasksConstructed = true;
  }
  Dvar_DefineInt("playerPositionRecordSampleTime", 5, -1, 127, 0,
                 "How often to sample player positions and save them into match data.");
  Dvar_DefineString("playlistAggrFilename", LIVE_PLAYLIST_BASE_NAME, 0, "Aggregated playlist filename");
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  // Clears the loaded flags and both request pointers along with the data, so the pointers must be
  // set after this.
  std::memset(block, 0, sizeof(*block));
  BuildRequest(&s_playerDataRequest);
  BuildRequest(&s_playerDataExRequest);
  block->playerDataRequest = &s_playerDataRequest;
  block->playerDataExRequest = &s_playerDataExRequest;
  Cmd_LinkCommand("uploadStats", LiveStorage_UploadStatsCmd, &s_commandRecords[7]);
  Cmd_LinkCommand("readStats", LiveStorage_ReadStatsCmd, &s_commandRecords[8]);
  LiveStorage_ClearMatchUpload();
  LiveStorage_ClearCompanionClassState();
}

// Each call polls every active slot once. A completion that starts a task in a later slot has it
// polled in the same pass; one in an earlier slot waits for the next call.
void LiveStorage_ProcessTasks() {
  for (int32_t i = 0; i < TASK_SET_SLOT_COUNT; ++i) {
    TaskSlot* slot = &s_tasks.slots[i];
    if (!slot->active) continue;
    switch (slot->kind) {
      case LIVE_STORAGE_TASK_PLAYLISTS:
        // The one result looked at here: without a playlist the server cannot go on, while the
        // other completions deal with their own failures.
        if (LiveStorage_CompletePlaylistFetch(i) == LIVE_TASK_FAILED)
          Sys_Error("Dedicated server bailing due to not being able to load playlist file: %s\n",
                    LiveStorage_GetRequestedPlaylistName());
        break;
      case LIVE_STORAGE_TASK_PLAYER_DATA: LiveStorage_CompletePlayerDataFileFetch(i); break;
      // Completed here too, so that a readStats download ends without a wait.
      case LIVE_STORAGE_TASK_PLAYER_DATA_EX: LiveStorage_CompleteLoadoutFileFetch(i); break;
      case LIVE_STORAGE_TASK_MATCH_DATA: LiveStorage_CompleteMatchDataRecord(i); break;
      case LIVE_STORAGE_TASK_MATCH_DATA_TAGS: LiveStorage_CompleteMatchDataTags(i); break;
      case LIVE_STORAGE_TASK_PLAYLIST_REPORT: LiveStorage_CompletePlaylistReport(i); break;
      case LIVE_STORAGE_TASK_RECIPE: LiveStorage_CompleteRecipeRecord(i); break;
      case LIVE_STORAGE_TASK_RECIPE_TAGS: LiveStorage_CompleteBatchTask(i); break;
      case LIVE_STORAGE_TASK_PRESTIGE_REPORT: CompletePrestigeReport(slot); break;
      case LIVE_STORAGE_TASK_SERVER_TIME: CompleteServerTime(slot); break;
      case LIVE_STORAGE_TASK_FFOTD: Com_OnFFotDSegment(i); break;
      // Kinds without a name in LiveStorageTaskKind; all eleven share one completion, which gets
      // just the slot index.
      case 17: case 18: case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
        LiveStorage_CompleteContentTask(i);
        break;
      case LIVE_STORAGE_TASK_PLAYLIST_INFO: LiveStorage_CompletePlaylistInfoFetch(i); break;
      case LIVE_STORAGE_TASK_SOCIAL_CONFIG: CompleteSocialConfig(slot); break;
      case LIVE_STORAGE_TASK_COMPANION_INFO: LiveStorage_CompleteCompanionClassInfo(i); break;
      case LIVE_STORAGE_TASK_COMPANION_DOWNLOAD: LiveStorage_CompleteCompanionClassDownload(i); break;
      case LIVE_STORAGE_TASK_COMPANION_DELETE: LiveStorage_CompleteCompanionClassDelete(i); break;
      case LIVE_STORAGE_TASK_MOTD: Live_CompleteMotdFetch(i); break;
      // A kind not listed stays active, so a new kind needs a case here or its starter must clear
      // the slot.
      default: break;
    }
  }
}

void LiveStorage_CancelControllerTasks(int32_t controller) {
  // The same narrowing to a byte as when tasks are started, so the value matches the slot's
  // parameter.
  TaskManager_ClearTasksForParam(s_tasks.slots, static_cast<uint8_t>(controller));
}

bool LiveStorage_HasServerTime() { return s_serverTimeKnown; }

int32_t LiveStorage_GetServerTimeOffset() { return s_serverTimeOffset; }

// Before the first reply the offset is 0 and this is just the local clock; ask
// LiveStorage_HasServerTime when the difference matters.
int64_t LiveStorage_GetServerTime() { return static_cast<int64_t>(std::time(nullptr)) + s_serverTimeOffset; }

// May be called repeatedly: it does nothing while a request for the controller is running or the
// delay has not passed.
void LiveStorage_FetchServerTime(int32_t controller) {
  if (Live_GetLobbyServiceStatus(controller) != 2 ||
      TaskManager_IsTaskActiveWithParam(&s_tasks, LIVE_STORAGE_TASK_SERVER_TIME, static_cast<uint8_t>(controller)))
    return;
  int32_t now = Sys_Milliseconds();
  // With a last request at 10000 and a delay of 2500, calls before 12500 return here.
  if (now - (s_serverTimeLastRequest + s_serverTimeDelay) < 0) return;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, static_cast<uint8_t>(controller), LIVE_STORAGE_TASK_SERVER_TIME);
  if (!slot) return;
  // The reply lands in the static s_serverTime, which CompleteServerTime reads once the task is
  // done.
  Live_StartGetServerTime(controller, slot, &s_serverTime);
  if (slot->task.isValid()) {
    // The delay grows with each started request, whatever its outcome: 500, 2500, 12500, then
    // 62500, where it stays because it is no longer below 20000. A good reply does not shorten it.
    if (s_serverTimeDelay == 0) {
      s_serverTimeDelay = 500;
    } else if (s_serverTimeDelay < 20000) {
      s_serverTimeDelay *= 5;
    }
    s_serverTimeLastRequest = now;
  } else if (slot->active) {
    // Nothing was started, so the slot is freed, or the active check above would block later
    // calls. The time and delay are unchanged, so the next call may try again at once.
    TaskManager_ClearTask(slot);
  }
}

// An error can leave the initialisation before LiveStorage_EndStatsInit runs; without this,
// LiveStorage_IsInitialisingStats would stay true.
void LiveStorage_OnErrorRecovery() { s_statsInit.initialising = 0; }

bool LiveStorage_IsInitialisingStats(int32_t controller) { return controller == 0 && s_statsInit.initialising; }

void LiveStorage_BeginStatsInit(int32_t controller, int32_t slot) {
  if (controller != 0) return;
  s_statsInit.initialising = 1;
  s_statsInit.slot = slot;
}

void LiveStorage_EndStatsInit(int32_t controller) {
  if (controller == 0) s_statsInit.initialising = 0;
}

void LiveStorage_SetChallengeRefreshFlag(int32_t controller, bool due) {
  if (controller == 0) s_statsInit.challengeRefresh = due ? 1 : 0;
}

bool LiveStorage_GetChallengeRefreshFlag(int32_t controller) {
  return controller == 0 && s_statsInit.challengeRefresh;
}

// The file name is copied, and cut if too long, but the buffer is kept by pointer, so it must stay
// valid until the fetch completes.
bool LiveStorage_FetchSocialConfigFile(int32_t controller, const char* fileName, uint8_t* buffer, uint32_t capacity) {
  uint8_t c = static_cast<uint8_t>(controller);
  if (TaskManager_IsTaskActiveWithParam(&s_tasks, LIVE_STORAGE_TASK_SOCIAL_CONFIG, c)) return false;
  TaskSlot* slot = TaskManager_StartTask(&s_tasks, c, LIVE_STORAGE_TASK_SOCIAL_CONFIG);
  if (!slot) return false;
  // Reset only after the checks above, so a refused call keeps the last request and its received
  // length readable through LiveStorage_GetSocialConfigRequest.
  s_socialConfigRequest = StorageFileRequest{};
  std::snprintf(s_socialConfigRequest.fileName, sizeof(s_socialConfigRequest.fileName), "%s", fileName);
  s_socialConfigRequest.buffer = buffer;
  s_socialConfigRequest.bufferSize = capacity;
  // CompleteSocialConfig finds the request through this pointer and treats a null one as a failed
  // fetch.
  slot->userData = &s_socialConfigRequest;
  return Live_StartGetPublisherFile(slot, &s_socialConfigRequest);
}

void LiveStorage_LoadoutSetCmd() { SetCustomClassesCmd(); }

void LiveStorage_ReadStatsCmd() {
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  // One missing file is enough to start the title file fetch; with both first copies loaded the
  // command does nothing.
  if (!block->playerData[0].loaded || !block->playerDataEx[0].loaded) LiveStorage_FetchTitleFiles(0);
}

void LiveStorage_StatsDownloadCancelCmd() {
  s_pendingDownloadText[0] = 0;
  s_pendingDownload = false;
}

void LiveStorage_UploadStatsCmd() { LiveStorage_IsResetWarningOpen(); }

bool LiveStorage_IsReadyForHost() { return LiveStorage_ArePlaylistsLoaded() && LiveStorage_HasServerTime(); }

StorageFileRequest* LiveStorage_GetSocialConfigRequestForTest() { return &s_socialConfigRequest; }

void LiveStorage_SetServerTimeForTest(int64_t seconds) {
  s_serverTimeKnown = true;
  s_serverTimeOffset = static_cast<int32_t>(seconds - std::time(nullptr));
}
const StorageFileRequest* LiveStorage_GetSocialConfigRequest() { return &s_socialConfigRequest; }

void LiveStorage_ResetForTest() {
  // Tasks are cleared first, since they may still point at the requests and data reset below. The
  // set itself stays constructed.
  for (TaskSlot& slot : s_tasks.slots) TaskManager_ClearTask(&slot);
  s_statsInit = StatsInitRecord{};
  s_serverTimeKnown = false;
  s_serverTimeOffset = 0;
  s_serverTimeLastRequest = 0;
  s_serverTimeDelay = 0;
  s_serverTime.serverTime = 0;
  LiveStorage_ResetDataForTest();
  LiveStorage_ResetPlaylistsForTest();
  LiveStorage_ResetTitleFilesForTest();
  LiveStorage_ResetIntegrityForTest();
  LiveStorage_ResetMatchDataForTest();
  LiveStorage_ResetCompanionClassesForTest();
  LiveStorage_ResetContentForTest();
  LiveStorage_ResetValidationForTest();
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  // Sets up the requests and the block's pointers as LiveStorage_Init does, after the data reset,
  // so a test can go on without another start-up.
  BuildRequest(&s_playerDataRequest);
  BuildRequest(&s_playerDataExRequest);
  block->playerDataRequest = &s_playerDataRequest;
  block->playerDataExRequest = &s_playerDataExRequest;
}
