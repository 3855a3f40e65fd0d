// The title files that hold the controller's persistent data in the "umbrak" title storage
// ("mpdata": player data, "mpdataex": loadout data), their fetch with the retry gate, their
// checks and the hand-over into the persistent data block.
#include <cstdio>
#include <cstring>

#include "core/print.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_match_data.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "platform/thread.h"
#include "ui/client/cl_state.h"

namespace {

// Longest wait between two fetch attempts. The wait doubles with the attempt count (2, 4, 8, 16,
// 32 seconds) and would reach 64 at the sixth, where this limit holds it at 60.
constexpr uint32_t kRetryLimitSeconds = 60;

// Downloads land here and reach the block only whole, under its lock.
uint8_t s_playerDataStage[LIVE_PLAYER_DATA_AREA];
uint8_t s_playerDataExStage[LIVE_PLAYER_DATA_EX_AREA];
// Scratch output shared by both completion functions. Each copies its result into the block before
// returning, so nothing here has to survive between calls.
uint8_t s_decoded[LIVE_PLAYER_DATA_AREA];
// Attempts since the last finished download. One count serves both files and all controllers, and
// zero lets the next fetch start without a wait.
uint32_t s_attempts = 0;
int32_t s_lastAttemptMs = 0;

TaskSlot* Slot(int32_t index) { return &LiveStorage_GetTaskSet()->slots[index]; }

// Resets the result fields of a reused request, so an old error or byte count is not taken for the
// new one. The download fills the buffer after this returns, so it must outlive the task.
void SetUpRequest(StorageFileRequest* request, const char* name, uint8_t* buffer, uint32_t size) {
  request->fileName[0] = 0;
  std::snprintf(request->fileName, sizeof(request->fileName), "%s", name);
  std::snprintf(request->storageName, sizeof(request->storageName), "%s", LIVE_TITLE_STORAGE);
  request->buffer = buffer;
  request->bufferSize = size;
  request->transferred = 0;
  request->errorCode = 0;
}

bool ConnectedToServer() { return CL_GetConnectionState() >= 3; }

// The lobby exists but is not (or no longer) fully connected.
bool LobbyNotReady(int32_t controller) {
  // -1 means there is no lobby service, which does not count as "not ready": the completion
  // functions then poll the task instead of staying pending.
  int32_t status = Live_GetLobbyServiceStatus(controller);
  return status != -1 && status != 2;
}

void MarkPlayerDataDefaulted(PersistentDataBlock* block) {
  LiveStorageDataLock lock;
  block->playerData[0].loaded = 1;
  block->playerData[0].reset = 1;
  block->defaulted = 1;
}

// LiveStorage_VerifyLoadoutData already holds the data lock when it calls this, so
// LiveStorageDataLock has to allow nesting on one thread.
void DefaultLoadoutData(int32_t controller, PersistentDataBlock* block) {
  LiveStorageDataLock lock;
  block->playerDataEx[0].loaded = 1;
  block->loadoutDefaulted = 1;
  LiveStorage_ApplyLoadoutDefaults(controller, 0);
}

}  // namespace

bool Live_IsRetryDue(uint32_t elapsedSeconds, uint32_t attempt, uint32_t limit) {
  // Above 15 the step stays at 65536, because shifting a 32-bit value by 32 or more is undefined.
  // With limit 60, attempt 3 is due after 8 seconds and attempt 6 after 60.
  uint32_t step = attempt > 15 ? 65536u : 1u << attempt;
  return elapsedSeconds >= (step < limit ? step : limit);
}

// Returns the wait that Live_IsRetryDue tests against: attempt 4 with limit 60 gives 16, attempt
// 20 with limit 100000 gives 65536. The result never exceeds 65536, so the signed cast keeps its
// value.
int32_t Live_CapRetryDelay(uint32_t attempt, uint32_t limit) {
  uint32_t step = attempt > 15 ? 65536u : 1u << attempt;
  if (attempt > 15 && limit > 65536u) limit = 65536u;
  return static_cast<int32_t>(step < limit ? step : limit);
}

// A file is a four-byte checksum followed by a compressed stream. The area receives the same
// layout with the stream inflated, so it needs dataSize + 4 bytes. Returns the inflated size, or 0
// on failure.
uint32_t LiveStorage_DecodeTitleFile(const uint8_t* file, uint32_t fileSize, uint8_t* area, uint32_t dataSize) {
  if (!file || fileSize <= 4) return 0;
  // A stream that inflates to less than dataSize leaves zeros behind it, not bytes of the previous
  // decode.
  std::memset(area + 4, 0, dataSize);
  uint32_t produced = LiveStorage_Inflate(file + 4, fileSize - 4, area + 4, dataSize);
  if (produced == 0) return 0;
  std::memcpy(area, file, 4);
  return produced;
}

void LiveStorage_FetchTitleFiles(int32_t controller) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  TaskSet* set = LiveStorage_GetTaskSet();
  uint8_t c = static_cast<uint8_t>(controller);
  // One file still in flight blocks a new fetch of both, since their requests and staging buffers
  // would be reused under the running task.
  if (!block || TaskManager_IsTaskActiveWithParam(set, LIVE_STORAGE_TASK_PLAYER_DATA, c) ||
      TaskManager_IsTaskActiveWithParam(set, LIVE_STORAGE_TASK_PLAYER_DATA_EX, c))
    return;
  {
    // Cleared before the checks below, so the data counts as not loaded even when no download is
    // started.
    LiveStorageDataLock lock;
    block->playerData[0].loaded = 0;
    block->playerDataEx[0].loaded = 0;
  }
  // A client connected to a server plays with that server's copy of its data.
  if (ConnectedToServer() || !Live_IsOnline() || LobbyNotReady(controller)) return;
  if (!LiveStorage_HasDataDefinitions()) {
    // Without the definitions the files could not be checked or defaulted.
    Com_PrintToChannel(LIVE_STORAGE_NOTICE, "Player data is not fetched: the content has no player data definitions\n");
    return;
  }
  int32_t now = Sys_Milliseconds();
  if (s_attempts != 0 &&
      !Live_IsRetryDue(static_cast<uint32_t>(now - s_lastAttemptMs) / 1000u, s_attempts, kRetryLimitSeconds))
    return;
  // Counted before a slot is claimed, so an attempt that finds no free slot also lengthens the
  // next wait.
  ++s_attempts;
  s_lastAttemptMs = now;
  TaskSlot* slot = TaskManager_StartTask(set, c, LIVE_STORAGE_TASK_PLAYER_DATA);
  if (!slot) return;
  // The loadout task is started first. If it cannot be, the player data slot is given back, so the
  // player data is not fetched alone.
  if (!LiveStorage_StartLoadoutFileFetch(controller, 0)) {
    TaskManager_ClearTask(slot);
    return;
  }
  StorageFileRequest* request = block->playerDataRequest;
  SetUpRequest(request, "mpdata", s_playerDataStage, LIVE_PLAYER_DATA_AREA);
  slot->userData = request;
  Live_StartGetFile(slot, request);
}

bool LiveStorage_StartLoadoutFileFetch(int32_t controller, int32_t copy) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || copy != 0) return false;
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller),
                                         LIVE_STORAGE_TASK_PLAYER_DATA_EX);
  if (!slot) return false;
  StorageFileRequest* request = block->playerDataExRequest;
  SetUpRequest(request, "mpdataex", s_playerDataExStage, LIVE_PLAYER_DATA_EX_AREA);
  slot->userData = request;
  Live_StartGetFile(slot, request);
  return true;
}

int32_t LiveStorage_CompletePlayerDataFileFetch(int32_t index) {
  TaskSlot* slot = Slot(index);
  int32_t controller = slot->parameter;
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  StorageFileRequest* request = static_cast<StorageFileRequest*>(slot->userData);
  if (!block || !request) {
    TaskManager_ClearTask(slot);
    return LIVE_TASK_FAILED;
  }
  if (LobbyNotReady(controller)) return LIVE_TASK_PENDING;
  int32_t result = Live_PollStorageGetFile(slot, request);
  if (result == LIVE_TASK_PENDING) return result;
  // Reset on the finished download, before its content is looked at: a bad file does not lengthen
  // the retry delay.
  if (result == LIVE_TASK_DONE) s_attempts = 0;
  Live_RefreshDataPopups();
  // The slot must be free before the retry below, because LiveStorage_FetchTitleFiles returns
  // early while a task of this kind is active.
  if (slot->active) TaskManager_ClearTask(slot);
  if (ConnectedToServer()) return LIVE_TASK_FAILED;
  if (result == LIVE_TASK_FAILED) {
    // A missing file is a valid outcome: the slot is set up with defaults and the fetch counts as
    // done. Other errors go through the retry gate, which may start nothing yet.
    if (request->errorCode == LIVE_ERROR_NO_SUCH_FILE) {
      MarkPlayerDataDefaulted(block);
      LiveStorage_InitPlayerDataSlot(controller, 0);
      Squad_CheckOwnRating(controller);
      return LIVE_TASK_DONE;
    }
    LiveStorage_FetchTitleFiles(controller);
    return LIVE_TASK_FAILED;
  }
  Squad_CheckOwnRating(controller);
  uint32_t received = request->transferred;
  // Four bytes leave no room for a stream. The word itself is read as little-endian and passed on
  // with the reset report.
  if (received == 4) {
    MarkPlayerDataDefaulted(block);
    LiveStorage_ReportBadPlayerData(controller, 0, LIVE_BAD_DATA_RESET_CODE,
                                    static_cast<int32_t>(LiveStorage_ReadLE32(s_playerDataStage)));
    return LIVE_TASK_FAILED;
  }
  if (received > 4 && received <= LIVE_PLAYER_DATA_AREA &&
      LiveStorage_DecodeTitleFile(s_playerDataStage, received, s_decoded, LIVE_PLAYER_DATA_SIZE) != 0) {
    {
      LiveStorageDataLock lock;
      block->defaulted = 0;
      block->playerData[0].reset = 0;
      block->playerData[0].loaded = 1;
      // Copies checksum and data in one go, so the data must directly follow the checksum in the
      // slot. Flags and bytes change under the same lock, so other holders of it never see one
      // without the other.
      std::memcpy(block->playerData[0].checksum, s_decoded, LIVE_PLAYER_DATA_AREA);
    }
    LiveStorage_VerifyPlayerData(controller, 0);
    // The flag is tested again after the verification, so the content bits are written only while
    // the data still counts as loaded.
    if (block->playerData[0].loaded) LiveStorage_WriteMountedContentBits(controller);
    return LIVE_TASK_DONE;
  }
  // Too long, too short for its checksum word, or not one whole zlib stream.
  MarkPlayerDataDefaulted(block);
  LiveStorage_ReportBadPlayerData(controller, 0, LIVE_BAD_DATA_ONLINE, 0);
  return LIVE_TASK_FAILED;
}

// Follows the player data completion, but has no four-byte case: a download that cannot be decoded
// gets default loadouts. These are marked loaded although the result is LIVE_TASK_FAILED, and no
// retry is started.
int32_t LiveStorage_CompleteLoadoutFileFetch(int32_t index) {
  TaskSlot* slot = Slot(index);
  int32_t controller = slot->parameter;
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  StorageFileRequest* request = static_cast<StorageFileRequest*>(slot->userData);
  if (!block || !request) {
    TaskManager_ClearTask(slot);
    return LIVE_TASK_FAILED;
  }
  if (LobbyNotReady(controller)) return LIVE_TASK_PENDING;
  int32_t result = Live_PollStorageGetFile(slot, request);
  if (result == LIVE_TASK_PENDING) return result;
  if (result == LIVE_TASK_DONE) s_attempts = 0;
  if (slot->active) TaskManager_ClearTask(slot);
  if (ConnectedToServer()) return LIVE_TASK_FAILED;
  if (result == LIVE_TASK_FAILED) {
    if (request->errorCode == LIVE_ERROR_NO_SUCH_FILE) {
      DefaultLoadoutData(controller, block);
      return LIVE_TASK_DONE;
    }
    LiveStorage_FetchTitleFiles(controller);
    return LIVE_TASK_FAILED;
  }
  uint32_t received = request->transferred;
  if (received > 4 && received <= LIVE_PLAYER_DATA_EX_AREA &&
      LiveStorage_DecodeTitleFile(s_playerDataExStage, received, s_decoded, LIVE_PLAYER_DATA_EX_SIZE) != 0) {
    // Held across the verification too, so no other holder of the lock sees the data marked loaded
    // before it is checked or replaced by defaults.
    LiveStorageDataLock lock;
    std::memcpy(block->playerDataEx[0].checksum, s_decoded, LIVE_PLAYER_DATA_EX_AREA);
    block->playerDataEx[0].loaded = 1;
    block->loadoutDefaulted = 0;
    LiveStorage_VerifyLoadoutData(controller, 0);
    return LIVE_TASK_DONE;
  }
  DefaultLoadoutData(controller, block);
  return LIVE_TASK_FAILED;
}

void LiveStorage_VerifyLoadoutData(int32_t controller, int32_t copy) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || copy != 0) return;
  LiveStorageDataLock lock;
  PlayerDataExSlot& ex = block->playerDataEx[0];
  // The version update runs only on data whose checksum matches. If either step fails, the
  // defaults replace the data.
  if (LiveStorage_Crc32(ex.buffer, LIVE_PLAYER_DATA_EX_SIZE) == LiveStorage_ReadLE32(ex.checksum) &&
      LiveStorage_UpdatePersistentLoadoutDataVersion(controller, copy))
    return;
  DefaultLoadoutData(controller, block);
}

void LiveStorage_WaitForTitleFiles(int32_t controller) {
  TaskSet* set = LiveStorage_GetTaskSet();
  for (int32_t i = 0; i < TASK_SET_SLOT_COUNT; ++i) {
    TaskSlot* slot = &set->slots[i];
    if (!slot->active || slot->parameter != controller) continue;
    int32_t kind = slot->kind;
    if (kind != LIVE_STORAGE_TASK_PLAYER_DATA && kind != LIVE_STORAGE_TASK_PLAYER_DATA_EX) continue;
    for (;;) {
      // The completion functions stay pending while the lobby is not ready, so the connection has
      // to be advanced inside this blocking loop.
      Live_UpdateConnection(controller);
      int32_t result = kind == LIVE_STORAGE_TASK_PLAYER_DATA ? LiveStorage_CompletePlayerDataFileFetch(i)
                                                             : LiveStorage_CompleteLoadoutFileFetch(i);
      // After a failure the retry may have claimed this same slot for the same kind; the loop then
      // waits for that download as well.
      if (result == LIVE_TASK_DONE || !slot->active || slot->kind != kind) break;
      Plat_Sleep(1);
    }
  }
}

int32_t LiveStorage_CompleteBatchTask(int32_t index) {
  TaskSlot* slot = Slot(index);
  int32_t result = Live_PollTask(slot);
  // The match tags are emptied once the task has ended, whether it succeeded or failed, and stay
  // untouched while it is pending.
  if (result != LIVE_TASK_PENDING) {
    TaskManager_ClearTask(slot);
    LiveStorage_EmptyMatchTags();
  }
  return result;
}

void LiveStorage_ResetTitleFilesForTest() {
  // With zero attempts the next fetch skips the retry gate, whatever the time of the last attempt.
  s_attempts = 0;
  s_lastAttemptMs = 0;
}
