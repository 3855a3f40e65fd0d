#pragma once
// Shared helpers of the Live modules: start a remote task of a feature service into a task
// slot, and turn its state into 0 pending, 1 done or 2 failed.
#include <cstdint>

#include "core/task_set.h"
#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"

class qvStatsInfo;
class qvServerTime;
class qvTagPair;
class qvEventID;

enum LiveTaskResult : int32_t {
  LIVE_TASK_PENDING = 0,
  LIVE_TASK_DONE = 1,
  LIVE_TASK_FAILED = 2,
};

// The numbers the lobby connection error names its failed request by.
constexpr int32_t LIVE_LOBBY_ERROR_WRITE = 6;
constexpr int32_t LIVE_LOBBY_ERROR_READ_ONE = 7;
constexpr int32_t LIVE_LOBBY_ERROR_READ = 8;

// A storage request as the storage helpers use it (the slot's user data).
struct StorageFileRequest {
  char fileName[64];
  qvNamedID owner;
  uint8_t* buffer;  // the request's own buffer
  uint32_t bufferSize;
  qvStreamBlobRecord blob{nullptr, 0};  // what a download fills
  qvStreamSlotRecord* slotRecords;
  uint16_t maxSlotRecords;
  qvStreamFileRecord* fileRecords;
  uint16_t maxFileRecords;
  uint32_t transferred;  // bytes of the finished download
  int32_t errorCode;
  char storageName[16];  // the title storage of a user file ("" for the default one)
};

// A stats read (the slot's user data for Live_PollStatsReadTask).
struct LiveStatsReadRequest {
  qvStatsInfo* rows;
  uint32_t maxRows;
  uint32_t resultCount;
  uint32_t totalCount;
};

int32_t Live_TaskStatusToResult(int32_t status, int32_t error);
// Drop error with the localised lobby connection text naming the request.
void Live_RaiseLobbyConnectionError(int32_t code);

void Live_StartReadStatsByPivot(TaskSlot* slot, uint32_t leaderboard, uint64_t pivot, uint32_t count);
void Live_StartReadStatsByRank(TaskSlot* slot, uint32_t leaderboard, uint64_t firstRank, uint32_t count);
void Live_StartReadStatsByEntityID(TaskSlot* slot, uint32_t leaderboard, uint64_t entity);
void Live_StartReadStatsByEntityIDs(TaskSlot* slot, uint32_t leaderboard, const uint64_t* ids, uint32_t count);
void Live_StartWriteStats(TaskSlot* slot, qvStatsInfo* const* rows, uint32_t count);
void Live_StartGetServerTime(int32_t controller, TaskSlot* slot, qvServerTime* result);
bool Live_StartRemoveFile(TaskSlot* slot, const char* fileName, const char* storageName, StorageFileRequest* request);
bool Live_StartListPublisherFiles(TaskSlot* slot, StorageFileRequest* request);
bool Live_StartListFilesByOwner(TaskSlot* slot, StorageFileRequest* request);
bool Live_StartGetPublisherFile(TaskSlot* slot, StorageFileRequest* request);
bool Live_StartGetFile(TaskSlot* slot, StorageFileRequest* request);
// result (may be null) receives the id of the recorded event when the task is done.
bool Live_StartEventLogRecord(TaskSlot* slot, const void* data, uint32_t size, uint32_t category, uint32_t extra,
                              qvEventID* result = nullptr);
bool Live_StartEventLogText(TaskSlot* slot, const char* text, uint32_t category);
bool Live_RecordEvent(const void* data, uint32_t size, uint32_t category);
bool Live_RecordTextEvent(const char* text, uint32_t category);
bool Live_StartTagsTask(TaskSlot* slot, const qvTagPair* records, uint32_t count, const qvNamedID& owner);

int32_t Live_PollStatsTask(TaskSlot* slot);
int32_t Live_PollStatsReadTask(TaskSlot* slot);
int32_t Live_PollStatsTaskChecked(TaskSlot* slot);
int32_t Live_PollTitleUtilitiesTask(int32_t controller, TaskSlot* slot);
int32_t Live_PollTitleUtilitiesTaskOfSlot(TaskSlot* slot);
int32_t Live_PollContentTask(TaskSlot* slot, int32_t* requestError);
int32_t Live_PollStorageTask(TaskSlot* slot, const char* storageName);
int32_t Live_PollStorageGetFile(TaskSlot* slot, StorageFileRequest* request);
int32_t Live_PollStorageListTask(TaskSlot* slot, StorageFileRequest* request);
int32_t Live_PollEventLogTask(TaskSlot* slot);
int32_t Live_PollTask(TaskSlot* slot);

void TaskSlot_ReleaseTask(TaskSlot* slot);
int32_t TaskSlot_GetStatus(TaskSlot* slot);
int32_t TaskSlot_Fail(TaskSlot* slot);

int32_t Live_GetContentTransferState(int32_t controller);
bool Live_GetContentTransferProgress(int32_t controller, uint32_t* bytes, float* fraction);
