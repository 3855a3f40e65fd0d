// Starting remote tasks into task slots and polling them.
#include "live/live_task_helpers.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/print.h"
#include "live/live_connect.h"
#include "live/live_lobby.h"
#include "live/live_stats_layer.h"
#include "live/vl_net.h"
#include "online/qvLobby/qvEventLog/qvEventLog.h"
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvLobby/qvStats/qvStats.h"
#include "online/qvLobby/qvStats/qvStatsInfo.h"
#include "online/qvLobby/qvStorage/qvStorage.h"
#include "online/qvLobby/qvTags/qvTags.h"
#include "online/qvLobby/qvTitleUtilities/qvTitleUtilities.h"
#include "ui/ui.h"

namespace {

// Starts lobby service requests and reports on them through task slots. A start function fetches
// the service for the slot's controller, asks it for a remote task and stores that task in the
// slot. The matching poll function resyncs the lobby, checks that service and task still exist,
// and reduces status and error code to pending, done or failed. They differ in what happens on
// failure: some clear the slot, some leave the task in it for the caller to inspect, and several
// stats starts raise an error.
constexpr int32_t kNoFile = 1000;
constexpr int32_t kTooManyTasks = 1;
constexpr uint32_t kTagsCategory = 2;
// Counts the terminator as well.
constexpr uint32_t kMaxEventText = 4096;
constexpr int32_t kContentNoTask = 4;
constexpr int32_t kContentNoService = 2;

int32_t Controller(const TaskSlot* slot) { return slot->parameter; }

bool UserIdKnown(int32_t controller) {
  uint64_t id = 0;
  return Live_GetTicketUserId(controller, &id);
}

// The connect state alone is not enough: the lobby object must exist and report status 2 itself.
bool Connected() {
  qvLobbyService* lobby = Live_PeekLobbyService();
  return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && lobby && lobby->getStatus() == 2;
}

// Puts a freshly started task in the slot; false when none came back.
bool Keep(TaskSlot* slot, const qvReference<qvRemoteTask>& task) {
  if (task.isNull()) return false;
  // The starter's own reference ends when it returns; the one in the slot is what the polls work
  // with.
  slot->task = task;
  return true;
}

void ClearSlot(TaskSlot* slot) { TaskManager_ClearTask(slot); }

// Clears the slot and raises the lobby connection error when no task came back.
void KeepOrRaise(TaskSlot* slot, const qvReference<qvRemoteTask>& task, int32_t code) {
  if (Keep(slot, task)) return;
  // Cleared before raising, since code after the raise may not run and the slot would stay
  // occupied.
  ClearSlot(slot);
  Live_RaiseLobbyConnectionError(code);
}


// Every poll first brings the lobby's state up to date.
void Resync(const TaskSlot* slot) { Live_ResyncLobby(Controller(slot)); }

// Live_PollStorageGetFile takes blob.size as the number of bytes received, so the size has to go
// back to the full buffer before each download. Otherwise a 300 byte file would leave only 300
// bytes on offer to the next one.
void ResetDownload(StorageFileRequest* request) {
  request->transferred = 0;
  request->blob.m_buffer = request->buffer;
  request->blob.size = request->bufferSize;
}

int32_t PollChecked(TaskSlot* slot, bool serviceExists) {
  Resync(slot);
  if (!serviceExists || slot->task.isNull()) return TaskSlot_Fail(slot);
  // Error and status are read while the slot still holds the task; ClearSlot below takes it away.
  int32_t error = slot->task->getErrorCode();
  int32_t result = Live_TaskStatusToResult(slot->task->getStatus(), error);
  if (error != 0) {
    if (error == kTooManyTasks) Live_ReportError(1, "XBOXLIVE_TOOMANYTASKS");
    ClearSlot(slot);
  }
  return result;
}

}  // namespace

// The error code matters only for a finished task: QV_DONE with 0 is done and QV_DONE with 1000 is
// failed, while QV_PENDING stays pending whatever the code. Any other status is a failure.
int32_t Live_TaskStatusToResult(int32_t status, int32_t error) {
  if (status == QV_PENDING) return LIVE_TASK_PENDING;
  if (status == QV_DONE) return error == 0 ? LIVE_TASK_DONE : LIVE_TASK_FAILED;
  return LIVE_TASK_FAILED;
}

void Live_RaiseLobbyConnectionError(int32_t code) {
  // The localised text takes the request's number in place of "&&1".
  const char* localised = Loc_GetStringOrCopy("XBOXLIVE_LOBBY_CONNECTION_ERR");
  char number[16];
  std::snprintf(number, sizeof(number), "%d", code);
  char text[512];
  const char* mark = std::strstr(localised, "&&1");
  if (mark) {
    // Joins the text before the mark, the number and the text after its three characters: "Lost
    // (&&1)." with code 5 becomes "Lost (5).". Only the first mark is replaced; a text without one
    // gets the number at its end.
    std::snprintf(text, sizeof(text), "%.*s%s%s", static_cast<int>(mark - localised), localised, number, mark + 3);
  } else {
    std::snprintf(text, sizeof(text), "%s %s", localised, number);
  }
  // Passed through "%s" so that a percent sign in the localised text is not taken for a format.
  Com_RaiseError(ERR_DROP, "%s", text);
}

void Live_StartReadStatsByPivot(TaskSlot* slot, uint32_t leaderboard, uint64_t pivot, uint32_t count) {
  qvStats* stats = Live_GetStatsService(Controller(slot));
  if (!stats) return;
  // The cast is unchecked: a slot used for stats reads must carry a LiveStatsReadRequest or null
  // in userData. Its rows have to outlive this call, because the task goes on after it.
  LiveStatsReadRequest* request = static_cast<LiveStatsReadRequest*>(slot->userData);
  qvReference<qvRemoteTask> task;
  stats->readStatsByPivot(task, leaderboard, pivot, request ? request->rows : nullptr, count);
  KeepOrRaise(slot, task, LIVE_LOBBY_ERROR_READ);
}

void Live_StartReadStatsByRank(TaskSlot* slot, uint32_t leaderboard, uint64_t firstRank, uint32_t count) {
  qvStats* stats = Live_GetStatsService(Controller(slot));
  if (!stats) return;
  LiveStatsReadRequest* request = static_cast<LiveStatsReadRequest*>(slot->userData);
  qvReference<qvRemoteTask> task;
  stats->readStatsByRank(task, leaderboard, firstRank, request ? request->rows : nullptr, count);
  // A refused start leaves the slot as it is; its next poll fails.
  Keep(slot, task);
}

void Live_StartReadStatsByEntityID(TaskSlot* slot, uint32_t leaderboard, uint64_t entity) {
  qvStats* stats = Live_GetStatsService(Controller(slot));
  if (!stats) return;
  LiveStatsReadRequest* request = static_cast<LiveStatsReadRequest*>(slot->userData);
  qvReference<qvRemoteTask> task;
  // The single id is handed over as an array of one. A refused start raises with its own code,
  // which tells it apart from reads of several rows.
  stats->readStatsByEntityID(task, leaderboard, &entity, 1, request ? request->rows : nullptr);
  KeepOrRaise(slot, task, LIVE_LOBBY_ERROR_READ_ONE);
}

void Live_StartReadStatsByEntityIDs(TaskSlot* slot, uint32_t leaderboard, const uint64_t* ids, uint32_t count) {
  qvStats* stats = Live_GetStatsService(Controller(slot));
  if (!stats) return;
  LiveStatsReadRequest* request = static_cast<LiveStatsReadRequest*>(slot->userData);
  qvReference<qvRemoteTask> task;
  stats->readStatsByEntityID(task, leaderboard, ids, count, request ? request->rows : nullptr);
  KeepOrRaise(slot, task, LIVE_LOBBY_ERROR_READ);
}

void Live_StartWriteStats(TaskSlot* slot, qvStatsInfo* const* rows, uint32_t count) {
  qvStats* stats = Live_GetStatsService(Controller(slot));
  if (!stats) return;
  qvReference<qvRemoteTask> task;
  stats->writeStats(task, rows, count);
  KeepOrRaise(slot, task, LIVE_LOBBY_ERROR_WRITE);
}

void Live_StartGetServerTime(int32_t controller, TaskSlot* slot, qvServerTime* result) {
  // The service is chosen by the `controller` argument, not by the slot's parameter. `result` must
  // stay valid until the task has finished.
  qvTitleUtilities* utilities = Live_GetTitleUtilitiesService(controller);
  if (!utilities) return;
  qvReference<qvRemoteTask> task;
  utilities->getServerTime(task, result);
  KeepOrRaise(slot, task, LIVE_LOBBY_ERROR_WRITE);
}

bool Live_StartRemoveFile(TaskSlot* slot, const char* fileName, const char* storageName, StorageFileRequest* request) {
  qvStorage* storage = Live_GetStorageService(Controller(slot), storageName);
  // Needs the controller's user id as well as the service. Refusals end in one place: the slot is
  // cleared and false returned, without raising an error.
  if (storage && UserIdKnown(Controller(slot))) {
    qvReference<qvRemoteTask> task;
    storage->removeFile(task, fileName, request ? request->owner : qvNamedID());
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartListPublisherFiles(TaskSlot* slot, StorageFileRequest* request) {
  Com_PrintToChannel(VL_LOG_CHANNEL, "Starting fetching info for file file: %s.\n", request->fileName);
  qvStorage* storage = Live_GetStorageService(Controller(slot), "");
  if (storage) {
    qvReference<qvRemoteTask> task;
    // Publisher files do not belong to a user, so no user id is asked for here or in
    // Live_StartGetPublisherFile.
    storage->listAllPublisherFiles(task, 0, request->slotRecords, request->maxSlotRecords, 0, request->fileName);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartListFilesByOwner(TaskSlot* slot, StorageFileRequest* request) {
  Com_PrintToChannel(VL_LOG_CHANNEL, "Starting fetching info for file file: %s.\n", request->fileName);
  qvStorage* storage = Live_GetStorageService(Controller(slot), "");
  if (storage) {
    qvReference<qvRemoteTask> task;
    storage->listFilesByOwner(task, request->owner, 0, request->fileRecords, request->maxFileRecords, 0,
                              request->fileName);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartGetPublisherFile(TaskSlot* slot, StorageFileRequest* request) {
  ResetDownload(request);
  qvStorage* storage = Live_GetStorageService(Controller(slot), "");
  if (storage) {
    qvReference<qvRemoteTask> task;
    storage->getPublisherFile(task, request->fileName, &request->blob);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartGetFile(TaskSlot* slot, StorageFileRequest* request) {
  // Must come before getFile, which is given the blob and its size.
  ResetDownload(request);
  qvStorage* storage = Live_GetStorageService(Controller(slot), request->storageName);
  if (storage && UserIdKnown(Controller(slot))) {
    qvReference<qvRemoteTask> task;
    storage->getFile(task, request->fileName, &request->blob, request->owner);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartEventLogRecord(TaskSlot* slot, const void* data, uint32_t size, uint32_t category, uint32_t extra,
                              qvEventID* result) {
  qvLobbyService* lobby = Live_PeekLobbyService();
  qvEventLog* log = Connected() && UserIdKnown(Controller(slot)) && lobby ? lobby->getEventLog() : nullptr;
  if (log) {
    static qvEventID s_eventId;
    qvReference<qvRemoteTask> task;
    // Without a `result` the event id goes to a static, because the task may write it after this
    // function has returned. Such callers share the one variable, so its content means nothing to
    // them.
    log->recordEventBin(task, data, size, category, result ? result : &s_eventId);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_StartEventLogText(TaskSlot* slot, const char* text, uint32_t category) {
  qvLobbyService* lobby = Live_PeekLobbyService();
  qvEventLog* log = Connected() && UserIdKnown(Controller(slot)) && lobby ? lobby->getEventLog() : nullptr;
  if (log) {
    qvReference<qvRemoteTask> task;
    // The length includes the terminator: "abc" is sent as 4 bytes. A text of 5000 characters is
    // cut to its first 4096 bytes, with no terminator among them.
    log->recordEvent(task, text, static_cast<uint32_t>(std::strlen(text) + 1) < kMaxEventText
                                     ? static_cast<uint32_t>(std::strlen(text) + 1)
                                     : kMaxEventText,
                     category, nullptr);
    if (Keep(slot, task)) return true;
  }
  ClearSlot(slot);
  return false;
}

bool Live_RecordEvent(const void* data, uint32_t size, uint32_t category) {
  // A throwaway slot whose zeroed parameter selects controller 0. Its task reference is dropped
  // right after the start and nobody polls it, so the result says only that the recording began,
  // not that it succeeded.
  TaskSlot slot{};
  bool started = Live_StartEventLogRecord(&slot, data, size, category, 0);
  slot.task.release();
  return started;
}

bool Live_RecordTextEvent(const char* text, uint32_t category) {
  TaskSlot slot{};
  bool started = Live_StartEventLogText(&slot, text, category);
  slot.task.release();
  return started;
}

bool Live_StartTagsTask(TaskSlot* slot, const qvTagPair* records, uint32_t count, const qvNamedID& owner) {
  // Checked before the service is asked for, so an offline controller gets a cleared slot and
  // false.
  if (!Connected() || !UserIdKnown(Controller(slot))) {
    ClearSlot(slot);
    return false;
  }
  qvTags* tags = Live_GetTagsService(Controller(slot));
  if (!tags) return false;
  qvReference<qvRemoteTask> task;
  tags->setTags(task, kTagsCategory, owner.id, records, count);
  return Keep(slot, task);
}

int32_t Live_PollStatsTask(TaskSlot* slot) {
  Resync(slot);
  // Failure leaves the slot untouched here. Live_PollStatsReadTask depends on that, as it reads
  // the result counts from the task afterwards.
  if (!Live_GetStatsService(Controller(slot)) || slot->task.isNull()) return LIVE_TASK_FAILED;
  return Live_TaskStatusToResult(slot->task->getStatus(), slot->task->getErrorCode());
}

int32_t Live_PollStatsReadTask(TaskSlot* slot) {
  int32_t result = Live_PollStatsTask(slot);
  LiveStatsReadRequest* request = static_cast<LiveStatsReadRequest*>(slot->userData);
  // The counts are copied once the task is over, also when it failed; while it is pending they
  // keep their old values.
  if (result != LIVE_TASK_PENDING && request && slot->task.isValid()) {
    request->resultCount = slot->task->getNumResults();
    request->totalCount = slot->task->getTotalNumResults();
  }
  return result;
}

int32_t Live_PollStatsTaskChecked(TaskSlot* slot) {
  return PollChecked(slot, Live_GetStatsService(Controller(slot)) != nullptr);
}

int32_t Live_PollTitleUtilitiesTask(int32_t controller, TaskSlot* slot) {
  // The service is looked up for `controller`, while the resync in PollChecked goes by the slot's
  // own parameter.
  return PollChecked(slot, Live_GetTitleUtilitiesService(controller) != nullptr);
}

int32_t Live_PollTitleUtilitiesTaskOfSlot(TaskSlot* slot) { return Live_PollTitleUtilitiesTask(Controller(slot), slot); }

int32_t Live_PollContentTask(TaskSlot* slot, int32_t* requestError) {
  Resync(slot);
  if (!Live_GetContentStreamingService(Controller(slot))) {
    // The caller can tell the failures apart by this optional code: 2 without the service, 4
    // without a task, otherwise the task's own error. In the last case the slot keeps its task.
    if (requestError) *requestError = kContentNoService;
    return TaskSlot_Fail(slot);
  }
  if (slot->task.isNull()) {
    if (requestError) *requestError = kContentNoTask;
    return TaskSlot_Fail(slot);
  }
  if (requestError) *requestError = slot->task->getErrorCode();
  return Live_TaskStatusToResult(slot->task->getStatus(), slot->task->getErrorCode());
}

int32_t Live_PollStorageTask(TaskSlot* slot, const char* storageName) {
  Resync(slot);
  if (!Live_GetStorageService(Controller(slot), storageName) || slot->task.isNull()) return TaskSlot_Fail(slot);
  int32_t error = slot->task->getErrorCode();
  int32_t result = Live_TaskStatusToResult(slot->task->getStatus(), error);
  // A file that does not exist is an answer, not a broken request: the slot stays.
  if (error != 0 && error != kNoFile) return TaskSlot_Fail(slot);
  return result;
}

int32_t Live_PollStorageGetFile(TaskSlot* slot, StorageFileRequest* request) {
  Resync(slot);
  if (!Live_GetStorageService(Controller(slot), "") || slot->task.isNull()) return TaskSlot_Fail(slot);
  int32_t status = slot->task->getStatus();
  int32_t error = slot->task->getErrorCode();
  // Stored before any return below, because a missing file and a real failure both come back as
  // failed and only this code separates them.
  request->errorCode = error;
  int32_t result = Live_TaskStatusToResult(status, error);
  if (error != 0 && error != kNoFile) {
    ClearSlot(slot);
    return LIVE_TASK_FAILED;
  }
  if (result == LIVE_TASK_DONE) {
    // A download must yield exactly one result; otherwise it fails and `transferred` keeps the 0
    // from ResetDownload.
    if (slot->task->getNumResults() != 1) return LIVE_TASK_FAILED;
    request->transferred = request->blob.size;
  }
  return result;
}

int32_t Live_PollStorageListTask(TaskSlot* slot, StorageFileRequest* request) {
  Resync(slot);
  if (!Live_GetStorageService(Controller(slot), "") || slot->task.isNull()) return TaskSlot_Fail(slot);
  int32_t error = slot->task->getErrorCode();
  request->errorCode = error;
  int32_t result = Live_TaskStatusToResult(slot->task->getStatus(), error);
  // Unlike a download, a listing gives up its slot on any error, 1000 included. The code remains
  // readable in the request.
  if (error != 0) ClearSlot(slot);
  return result;
}

int32_t Live_PollEventLogTask(TaskSlot* slot) {
  Resync(slot);
  if (!Live_PeekLobbyService() || slot->task.isNull()) return TaskSlot_Fail(slot);
  return Live_TaskStatusToResult(slot->task->getStatus(), slot->task->getErrorCode());
}

int32_t Live_PollTask(TaskSlot* slot) {
  Resync(slot);
  // The title utilities service serves only as the check that the controller still has its
  // services; the task itself may come from another one.
  if (!Live_GetTitleUtilitiesService(Controller(slot)) || slot->task.isNull()) return TaskSlot_Fail(slot);
  return Live_TaskStatusToResult(slot->task->getStatus(), slot->task->getErrorCode());
}

void TaskSlot_ReleaseTask(TaskSlot* slot) { slot->task.release(); }

int32_t TaskSlot_GetStatus(TaskSlot* slot) {
  if (slot->task.isNull()) return LIVE_TASK_FAILED;
  // The error code is passed as 0, so a task that finished with an error still reads as done. This
  // is the bare state of the task, without a resync or a service check.
  return Live_TaskStatusToResult(slot->task->getStatus(), 0);
}

// Lets a poll clear its slot and return the failure in one statement.
int32_t TaskSlot_Fail(TaskSlot* slot) {
  ClearSlot(slot);
  return LIVE_TASK_FAILED;
}

