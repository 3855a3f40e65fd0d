// Companion create-a-class download: the file information request, the download into the
// blob's own buffer, the merge into the player data and the delete of the stored file.
#include "live/live_companion_classes.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/structured_data.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_class_validation.h"
#include "live/live_data_validation.h"
#include "live/live_lobby.h"
#include "live/live_player_arrays.h"
#include "live/live_social_config.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "ui/ui_menus.h"

namespace {

constexpr int32_t kTaskInfo = LIVE_STORAGE_TASK_COMPANION_INFO;
constexpr int32_t kTaskDownload = LIVE_STORAGE_TASK_COMPANION_DOWNLOAD;
constexpr int32_t kTaskDelete = LIVE_STORAGE_TASK_COMPANION_DELETE;

// requestRunning spans the whole chain, from the file query through the download and the wait for
// an answer to the delete, so a second chain cannot start in between. waitingController is -1
// until a download has finished; day, month and year describe the stored file.
struct CompanionClassState {
  bool requestRunning;
  int32_t lastCheckMs;
  bool checkedOnce;
  int32_t waitingController;
  int32_t day, month, year;
};
CompanionClassState s_state{false, 0, false, -1, 0, 0, 0};

// The blob has a buffer of its own of exactly its size, apart from the match-data upload.
uint8_t s_blob[LIVE_COMPANION_CLASS_SIZE];
// Counts the usable bytes in s_blob; 0 stands for a blob that must not be merged, because Fits
// then finds nothing inside it.
uint32_t s_blobBytes = 0;

qvStreamFileRecord s_fileRecord;
// The requests are static because a slot's userData points at them and the completion functions
// read them in a later call, after the starting function has returned.
StorageFileRequest s_infoRequest;
StorageFileRequest s_downloadRequest;
StorageFileRequest s_deleteRequest;

bool DvarOn(const char* name) { return Dvar_FindByName(name) && Dvar_GetIntByName(name) != 0; }

// True also when there was no file or the query failed: it means that the check need not run again
// until LiveStorage_ClearCompanionClassState resets it.
bool Handled(int32_t controller) { return LiveStorage_IsCompanionClassDataPresent(controller); }
void MarkHandled(int32_t controller) { LiveStorage_SetCompanionClassDataPresent(controller, true); }

TaskSlot* SlotAt(int32_t index) { return &LiveStorage_GetTaskSet()->slots[index]; }

void Release(TaskSlot* slot) {
  if (slot->active) TaskManager_ClearTask(slot);
}

// While the controller's lobby connection exists but is not fully up, completions wait.
bool LobbyWaiting(int32_t controller) {
  int32_t status = Live_GetLobbyServiceStatus(controller);
  return status != -1 && status != LIVE_LOBBY_STATUS_CONNECTED;
}

void PrepareRequest(StorageFileRequest* request, uint8_t* buffer, uint32_t capacity) {
  *request = StorageFileRequest{};
  std::snprintf(request->fileName, sizeof(request->fileName), "%s", LIVE_COMPANION_CLASS_FILE);
  request->owner = qvNamedID(0, LIVE_COMPANION_CLASS_OWNER);
  request->buffer = buffer;
  request->bufferSize = capacity;
  std::snprintf(request->storageName, sizeof(request->storageName), "%s", "");
}

bool StartDownload(int32_t controller) {
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), kTaskDownload);
  if (!slot) return false;
  // Old contents and length are wiped before the transfer starts, so bytes of an earlier download
  // cannot pass for part of a shorter new one.
  std::memset(s_blob, 0, sizeof(s_blob));
  s_blobBytes = 0;
  PrepareRequest(&s_downloadRequest, s_blob, sizeof(s_blob));
  slot->userData = &s_downloadRequest;
  return Live_StartGetFile(slot, &s_downloadRequest);
}

void KeepFileDate(uint32_t seconds) {
  std::time_t when = static_cast<std::time_t>(seconds);
  const std::tm* local = std::localtime(&when);  // main thread only
  if (!local) return;
  s_state.day = local->tm_mday;
  // tm counts months from 0 and years from 1900, so tm_mon 2 is kept as 3 and tm_year 100 as 2000.
  s_state.month = local->tm_mon + 1;
  s_state.year = local->tm_year + 1900;
}

// The code after a call relies on Com_RaiseError not coming back here; if it did,
// __builtin_unreachable would make the behaviour undefined.
[[noreturn]] void Corrupt() {
  Com_RaiseError(ERR_DROP, "MENU_CORRUPT_CAC_DATA");
  __builtin_unreachable();
}

// Steps a cursor by one member name; false when the definition has no such member.
bool Step(StructuredDataCursor* cursor, const char* name) {
  ScrStringId key = ScrStr_FromText(name, 0);
  StructuredData_StepByScriptKey(cursor, key);
  ScrStr_ReleaseReference(key);
  return cursor->error == 0;
}

int32_t ArrayCount(const StructuredDataCursor& c) {
  if (c.error || c.type->kind != DATA_INDEXED_ARRAY) return 0;
  return c.def->indexedArrays[c.type->index].count;
}

uint32_t ElementSize(const StructuredDataCursor& c) {
  if (c.error || c.type->kind != DATA_INDEXED_ARRAY) return 0;
  return c.def->indexedArrays[c.type->index].elementSize;
}

bool Fits(const StructuredDataCursor& c, uint32_t size) {
  return c.error == 0 && static_cast<uint64_t>(c.offset) + StructuredData_GetSize(&c) <= size;
}

// Copies a member field of squad member i from `from` to `to` (same definition).
void RestoreMemberField(const StructuredDataCursor& squad, int32_t i, const char* field, const uint8_t* from,
                        uint8_t* to, uint32_t size) {
  StructuredDataCursor c = squad;
  StructuredData_StepByIndex(&c, i);
  // One offset serves both buffers, which holds only while they share one definition. A missing or
  // out-of-range field is skipped without a report, leaving what the target already has.
  if (!Step(&c, field) || !Fits(c, size)) return;
  std::memcpy(to + c.offset, from + c.offset, StructuredData_GetSize(&c));
}

void MergeExtendedLoadouts(int32_t controller, const StructuredDataCursor& blobExtra) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  const StructuredDataDef* exDef = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
  if (!block || !block->playerDataEx[0].loaded || !exDef) return;
  StructuredDataCursor exSquad;
  LiveStorage_OpenStatsGroup(exDef, &exSquad, STATS_GROUP_ONLINE);
  if (!Step(&exSquad, "squadMembers")) return;
  int32_t members = ArrayCount(exSquad);
  // A blob with more members is accepted and the surplus ignored: 10 in the player data and 12 in
  // the blob copies the first 10. Fewer would make the loop step past the end of the blob's array.
  if (ArrayCount(blobExtra) < members) return;
  StructuredDataCursor exLoadouts = exSquad, blobLoadouts = blobExtra;
  StructuredData_StepByIndex(&exLoadouts, 0);
  StructuredData_StepByIndex(&blobLoadouts, 0);
  if (!Step(&exLoadouts, "loadouts") || !Step(&blobLoadouts, "loadouts")) return;
  int32_t loadouts = ArrayCount(exLoadouts);
  if (loadouts != ArrayCount(blobLoadouts)) return;
  uint8_t* ex = block->playerDataEx[0].buffer;
  for (int32_t i = 0; i < members; ++i) {
    for (int32_t j = 0; j < loadouts; ++j) {
      StructuredDataCursor to = exSquad, from = blobExtra;
      StructuredData_StepByIndex(&to, i);
      StructuredData_StepByIndex(&from, i);
      if (!Step(&to, "loadouts") || !Step(&from, "loadouts")) return;
      StructuredData_StepByIndex(&to, j);
      StructuredData_StepByIndex(&from, j);
      uint32_t bytes = StructuredData_GetSize(&to);
      // Both sides are measured because they come from two definitions; a loadout of another size
      // would shift its fields or overwrite the data that follows.
      if (!Fits(to, LIVE_PLAYER_DATA_EX_SIZE) || !Fits(from, s_blobBytes) || bytes != StructuredData_GetSize(&from))
        return;
      std::memcpy(ex + to.offset, s_blob + from.offset, bytes);
    }
  }
}

}  // namespace

void LiveStorage_RegisterCompanionClassDvars() {
  Dvar_DefineBool("ostrel_edl", false, 0, "Allows wolf download from Ostrel");
  Dvar_DefineInt("ostrel_edl_xl", 0, 0, 1, 0, "Allows extended loadout download from Ostrel");
}

void LiveStorage_ClearCompanionClassState() {
  // Controllers 0-3: the ones whose lobby handler can bring the notice.
  for (int32_t c = 0; c < 4; ++c) LiveStorage_SetCompanionClassDataPresent(c, false);
  s_state.requestRunning = false;
}

void LiveStorage_CheckCompanionClasses(int32_t controller) {
  static DvarHandle download = DVAR_HANDLE("enable_ostrelCACDownload");  // asked every frame
  if (!Dvar_FromHandle(&download) || Dvar_GetIntFromHandle(&download) == 0) return;
  // A dedicated server has no local client connected to another server: nothing to clear.
  if (DvarOn("systemlink") || !DvarOn("onlinegame")) return;
  // One chain runs at a time across all controllers, since they share s_blob and the request
  // structs.
  if (Handled(controller) || s_state.requestRunning || TaskManager_IsTaskActive(kTaskInfo)) return;
  if (!Live_IsOnline() || Live_GetConnectState() != LIVE_CONNECT_STATE_CONNECTED) return;
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  // Both player data blocks have to be loaded, as the merge writes into the one and may write into
  // the other.
  if (!block || !block->playerData[0].loaded || !block->playerDataEx[0].loaded) return;
  int32_t now = Sys_Milliseconds();
  if (s_state.checkedOnce && now - s_state.lastCheckMs <= LIVE_COMPANION_CHECK_INTERVAL_MS) return;
  // The time is taken before the task starts, so a failed start also waits out the interval
  // instead of being tried every frame.
  s_state.lastCheckMs = now;
  s_state.checkedOnce = true;
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), kTaskInfo);
  if (!slot) return;
  PrepareRequest(&s_infoRequest, nullptr, 0);
  s_fileRecord = qvStreamFileRecord();
  s_infoRequest.fileRecords = &s_fileRecord;
  s_infoRequest.maxFileRecords = 1;
  slot->userData = &s_infoRequest;
  // A query that did not start must not set requestRunning, or every later check would stop at it.
  if (Live_StartListFilesByOwner(slot, &s_infoRequest)) s_state.requestRunning = true;
}

int32_t LiveStorage_CompleteCompanionClassInfo(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t controller = slot->parameter;
  if (LobbyWaiting(controller)) return LIVE_TASK_PENDING;
  int32_t result = Live_PollStorageListTask(slot, &s_infoRequest);
  if (result == LIVE_TASK_PENDING) return result;
  if (result == LIVE_TASK_DONE) {
    bool exists = !slot->task.isNull() && slot->task->getNumResults() >= 1 && s_fileRecord.flag != 2;
    if (exists) {
      KeepFileDate(s_fileRecord.time1);
      // The info slot is released before the download asks for one of its own. On success
      // requestRunning stays set, because the chain goes on in
      // LiveStorage_CompleteCompanionClassDownload.
      Release(slot);
      if (StartDownload(controller)) return LIVE_TASK_DONE;
    }
    // With no file, or a download that could not start, the chain ends here: the controller is
    // marked so that later checks skip it, and requestRunning is freed for the others.
    MarkHandled(controller);
    s_state.requestRunning = false;
    Release(slot);
    return LIVE_TASK_DONE;
  }
  MarkHandled(controller);
  s_state.requestRunning = false;
  Release(slot);
  return LIVE_TASK_FAILED;
}

int32_t LiveStorage_CompleteCompanionClassDownload(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  int32_t controller = slot->parameter;
  if (LobbyWaiting(controller)) return LIVE_TASK_PENDING;
  int32_t result = Live_PollStorageGetFile(slot, &s_downloadRequest);
  if (result == LIVE_TASK_PENDING) return result;
  if (result == LIVE_TASK_DONE) {
    // The reported length is the stored file's; a longer file was cut and is not kept.
    s_blobBytes = s_downloadRequest.transferred;
    if (s_blobBytes > sizeof(s_blob)) {
      Com_PrintToChannel(LIVE_STORAGE_NOTICE, "%s is %u bytes, more than %u; ignored\n", LIVE_COMPANION_CLASS_FILE,
                         s_blobBytes, static_cast<uint32_t>(sizeof(s_blob)));
      // A length of 0 does not withdraw the offer: the menu still opens, and a merge then refuses
      // the blob because its squad members cannot fit in 0 bytes.
      s_blobBytes = 0;
    }
    // The request stays in progress while the offer waits: no other download may replace the
    // blob before the stored file is deleted (merge or refusal).
    MarkHandled(controller);
    s_state.waitingController = controller;
    UI_OpenMenuByName(controller, "cac_ostrel_popup");
    Release(slot);
    return LIVE_TASK_DONE;
  }
  s_state.requestRunning = false;
  Release(slot);
  // A file that no longer exists counts as done and settles the controller. Other errors leave it
  // unmarked, so the check may try again once the interval has passed.
  if (s_downloadRequest.errorCode == LIVE_ERROR_NO_SUCH_FILE) {
    MarkHandled(controller);
    return LIVE_TASK_DONE;
  }
  return LIVE_TASK_FAILED;
}

int32_t LiveStorage_CompleteCompanionClassDelete(int32_t index) {
  TaskSlot* slot = SlotAt(index);
  if (LobbyWaiting(slot->parameter)) return LIVE_TASK_PENDING;
  int32_t result = Live_PollStorageTask(slot, LIVE_COMPANION_CLASS_OWNER);
  if (result == LIVE_TASK_PENDING) return result;
  Release(slot);
  // Frees the chain whatever the result, so a failed delete does not block other controllers.
  s_state.requestRunning = false;
  return result;
}

void LiveStorage_DeleteCompanionClasses(int32_t controller) {
  // LiveStorage_DeleteOstrelCacFileCmd passes waitingController straight in, and that is -1 while
  // no download has finished.
  if (controller < 0 || TaskManager_IsTaskActive(kTaskDelete)) return;
  if (!Live_IsOnline() || Live_GetConnectState() != LIVE_CONNECT_STATE_CONNECTED) return;
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), kTaskDelete);
  if (!slot) return;
  PrepareRequest(&s_deleteRequest, nullptr, 0);
  slot->userData = &s_deleteRequest;
  Live_StartRemoveFile(slot, LIVE_COMPANION_CLASS_FILE, LIVE_COMPANION_CLASS_OWNER, &s_deleteRequest);
}

void LiveStorage_IntegrateCompanionClasses() {
  int32_t w = s_state.waitingController;
  if (w < 0) return;
  PersistentDataBlock* block = LiveStorage_GetBlock(w);
  const StructuredDataDef* playerDef = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  const StructuredDataDef* blobDef = StructuredData_GetDefChecked(LIVE_COMPANION_CLASS_DEF, sizeof(s_blob));
  StructuredDataCursor playerSquad, blobSquad;
  LiveStorage_OpenStatsGroup(playerDef, &playerSquad, STATS_GROUP_ONLINE);
  StructuredData_BeginPath(blobDef, &blobSquad);
  bool found = Step(&playerSquad, "squadMembers");
  found = Step(&blobSquad, "squadMembers") && found;
  // Both sizes have to agree, since the squad is merged as one block. The element size is compared
  // as well: 10 members of 100 bytes and 5 of 200 both make 1000, but their fields would not line
  // up.
  uint32_t playerBytes = found ? StructuredData_GetSize(&playerSquad) : 0;
  uint32_t blobBytes = found ? StructuredData_GetSize(&blobSquad) : 0;
  // The delete is started before the checks because Corrupt does not return: started later, a
  // broken file would stay stored. It uses its own request, so s_blob stays usable for the merge.
  LiveStorage_DeleteCompanionClasses(w);
  // Also refused: a blob that did not arrive whole (the squad members must lie inside it).
  if (!found || !block || playerBytes != blobBytes || playerBytes == 0 || !Fits(blobSquad, s_blobBytes) ||
      !Fits(playerSquad, LIVE_PLAYER_DATA_SIZE) ||
      ElementSize(playerSquad) != ElementSize(blobSquad))
    Corrupt();

  uint8_t* data = block->playerData[0].buffer;
  uint8_t* backup = LiveStorage_GetPlayerDataBackup(w);
  if (block->playerData[0].loaded && backup) {
    // The backup has to be taken before the merge: the validation reads the player's data from it,
    // and the progress fields are copied back out of it.
    std::memcpy(backup, data, LIVE_PLAYER_DATA_SIZE);
    LiveStorage_SetPlayerDataBackupValid(w, true);
  }
  StructuredDataCursor blobExtra;
  StructuredData_BeginPath(blobDef, &blobExtra);
  bool hasExtra = Step(&blobExtra, "squadMembers_ex");
  StructuredDataBuffer blob{s_blob, s_blobBytes};
  StructuredDataBuffer current{backup ? backup : data, LIVE_PLAYER_DATA_SIZE};
  if (LiveStorage_ValidateClassBlob(&blobSquad, w, &blob, hasExtra ? &blobExtra : nullptr, &current)) {
    LiveStorage_ReportRejectedClassBlob(w);
  } else {
    {
      // The lock spans both the copy and the restore, so that code holding the same lock cannot
      // see the blob's progress values in between.
      LiveStorageDataLock lock;
      std::memcpy(data + playerSquad.offset, s_blob + blobSquad.offset, playerBytes);
      // Progress is never taken from the blob.
      int32_t members = static_cast<int32_t>(playerBytes / ElementSize(playerSquad));
      if (backup) {
        // The whole block was overwritten, so these four fields are brought back one by one for
        // each member. With 1000 bytes and elements of 100, members is 10.
        for (int32_t i = 0; i < members; ++i) {
          for (const char* field : {"squadMemXP", "commendationsEarned", "experienceToPrestige", "challengeState"})
            RestoreMemberField(playerSquad, i, field, backup, data, LIVE_PLAYER_DATA_SIZE);
        }
      }
    }
    if (DvarOn("ostrel_edl")) {
      StructuredDataCursor dog;
      StructuredData_BeginPath(blobDef, &dog);
      if (Step(&dog, "dogType") && dog.type->kind == DATA_INT && Fits(dog, s_blobBytes)) {
        int32_t value = static_cast<int32_t>(LiveStorage_ReadLE32(s_blob + dog.offset));
        StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
        if (value == 0 || value == 1) LiveStorage_SetReservedField(&buffer, "mp_dog_type", value, nullptr,
                                                                   STATS_GROUP_COMMON);
      }
    }
    // The last three conditions are the ones under which LiveStorage_ValidateClassBlob checks the
    // extra loadouts, so unchecked ones are not merged. A change to the conditions there has to be
    // matched here.
    if (DvarOn("ostrel_edl_xl") && hasExtra && Live_HasSocialConfig() && DvarOn("extendedLoadoutsEnable"))
      MergeExtendedLoadouts(w, blobExtra);
  }
  LiveStorage_VerifyIntegratedPlayerData(w);
  LiveStorage_MarkPlayerDataChanged(w);
  // The reset hook that follows when the reset warning is not open has nothing to do here.
}

void LiveStorage_DeleteOstrelCacFileCmd() { LiveStorage_DeleteCompanionClasses(s_state.waitingController); }
void LiveStorage_IntegrateOstrelCacFileCmd() { LiveStorage_IntegrateCompanionClasses(); }

int32_t LiveStorage_GetCompanionClassWaitingController() { return s_state.waitingController; }

void LiveStorage_GetCompanionClassDate(int32_t* day, int32_t* month, int32_t* year) {
  *day = s_state.day;
  *month = s_state.month;
  *year = s_state.year;
}

bool LiveStorage_IsCompanionClassRequestRunning() { return s_state.requestRunning; }

void LiveStorage_ResetCompanionClassesForTest() {
  // waitingController goes back to -1, so a merge asked for after the reset returns at once.
  s_state = CompanionClassState{false, 0, false, -1, 0, 0, 0};
  std::memset(s_blob, 0, sizeof(s_blob));
  s_blobBytes = 0;
}

void LiveStorage_SetCompanionClassDownloadForTest(int32_t controller, const uint8_t* bytes, uint32_t size) {
  std::memset(s_blob, 0, sizeof(s_blob));
  // Follows the download's rule: an oversized blob gets length 0, so the merge refuses it.
  // requestRunning is not touched.
  s_blobBytes = size <= sizeof(s_blob) ? size : 0;
  if (s_blobBytes) std::memcpy(s_blob, bytes, s_blobBytes);
  s_state.waitingController = controller;
}
