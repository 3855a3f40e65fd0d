// Content storage requests: the request pool in zone memory, the content server start, the
// completions of task kinds 16-27, the menus' queries and the cancellation of storage tasks.
#include "live/live_content_storage.h"

#include <cstring>
#include <new>

#include "core/dvar.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/task_set.h"
#include "core/zone_memory.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_lobby.h"
#include "live/live_storage.h"
#include "live/live_storage_zones.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvLobbyService.h"

namespace {

constexpr uint32_t kInitialReadyBits = 1;
constexpr uint32_t kCompleteBit = 0x400000;
constexpr uint32_t kReadyMask = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 |
                                0x1000 | 0x100000 | 0x200000;
constexpr uint32_t kReadFileBit = 0x40;
constexpr uint32_t kWriteFileBit = 0x80;

constexpr uint32_t kStateReset = 0x1;
constexpr uint32_t kStateServerInitialised = 0x2;
constexpr uint32_t kStateReady = 0x4;

struct PoolRecord {
  uint32_t bit;
  uint32_t bytes;
};
const PoolRecord kRecords[] = {{0x8, 64},   {0x10, 72},  {0x20, 56},      {kReadFileBit, 2680},
                               {kWriteFileBit, 120},     {0x100, 40},     {0x200, 24},
                               {0x400, 88}, {0x800, 72}, {0x1000, 40},    {0x100000, 72},
                               {0x200000, 112}};
constexpr int32_t kRecordCount = static_cast<int32_t>(sizeof(kRecords) / sizeof(kRecords[0]));
static_assert(kRecordCount == 12, "twelve request records");
// Each record's result word follows what is constructed 8 bytes into it.
static_assert(8 + sizeof(qvStreamFileInfo) + 4 <= 2680, "read-file record size");
static_assert(8 + sizeof(qvEventID) + 4 <= 120, "write-file record size");

uint32_t s_readyBits = kInitialReadyBits;
int64_t s_bytesTotal = 0;
void* s_records[kRecordCount] = {};
qvStreamFileInfo* s_fileInfoCache = nullptr;
uint32_t s_contentState[1] = {kStateReset};

struct Operation {
  const char* name;
  int32_t kind;
};
const Operation kOperations[] = {{"getlisting", 16},     {"getdescriptors", 17}, {"readfile", 19},
                                 {"removefile", 20},     {"writefile", 21},      {"settags", 22},
                                 {"copyotherfile", 23},  {"uploadsummary", 24},  {"listpublisherfiles", 26},
                                 {"downloadpublisherfile", 27}};

uint32_t& State(int32_t controller) {
  static uint32_t s_none;
  if (controller != 0) {
    s_none = kStateReset;
    return s_none;
  }
  return s_contentState[0];
}

TaskSet* Tasks() { return LiveStorage_GetTaskSet(); }

bool IsContentKind(int32_t kind) { return kind >= 16 && kind <= 27; }

void* RecordOf(uint32_t bit) {
  for (int32_t i = 0; i < kRecordCount; ++i)
    if (kRecords[i].bit == bit) return s_records[i];
  return nullptr;
}

int32_t ResultWord(uint32_t bit, size_t constructedBytes) {
  const uint8_t* record = static_cast<const uint8_t*>(RecordOf(bit));
  if (!record) return 0;
  int32_t word;
  std::memcpy(&word, record + 8 + constructedBytes, sizeof(word));
  return word;
}

bool QueriesOpen(int32_t controller) {
  return (State(controller) & kStateReady) && LiveStorage_AreContentRecordsReady() &&
         Live_GetConnectState() == LIVE_CONNECT_STATE_CONNECTED;
}

bool KindActive(int32_t controller, int32_t kind) {
  return TaskManager_IsTaskActiveWithParam(Tasks(), kind, static_cast<uint8_t>(controller));
}

void Progress(int32_t controller, int32_t kind, uint32_t* bytes, float* fraction) {
  *bytes = 0;
  *fraction = 0.0f;
  if (QueriesOpen(controller) && KindActive(controller, kind)) Live_GetContentTransferProgress(controller, bytes, fraction);
}

void Finish(TaskSlot* slot) {
  if (slot->active) TaskManager_ClearTask(slot);
}

}  // namespace

// ---- The content-streaming service, kept beside the lobby service it runs over ----

qvContentStreamingBase* Live_GetContentStreamingService(int32_t controller) {
  // The lobby service owns it, so it never outlives the task manager it sends through.
  qvLobbyService* lobby = controller == 0 ? Live_PeekLobbyService() : nullptr;
  if (!lobby || Live_GetLobbyServiceStatus(controller) != LIVE_LOBBY_STATUS_CONNECTED) return nullptr;
  return lobby->getContentStreaming();
}

int32_t Live_GetContentTransferState(int32_t controller) {
  qvContentStreamingBase* content = Live_GetContentStreamingService(controller);
  return content ? static_cast<int32_t>(content->getHTTPResponseCode()) : 0;
}

bool Live_GetContentTransferProgress(int32_t controller, uint32_t* bytes, float* fraction) {
  *bytes = 0;
  *fraction = 0.0f;
  qvContentStreamingBase* content = Live_GetContentStreamingService(controller);
  if (!content) return false;
  float rate = 0.0f;
  *fraction = content->getTransferProgress(bytes, &rate);
  return true;
}

// ---- The pool ----

void LiveStorage_AllocContentRecords() {
  if (s_readyBits & kCompleteBit) return;
  for (int32_t i = 0; i < kRecordCount; ++i) {
    if (s_readyBits & kRecords[i].bit) continue;
    if (s_records[i]) {
      s_readyBits |= kRecords[i].bit;
      continue;
    }
    void* memory = Hunk_AllocZoneMemory(kRecords[i].bytes, 8, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_MAIN_LOW);
    if (!memory) {
      if (kRecords[i].bit == 0x200000) break;
      continue;
    }
    std::memset(memory, 0, kRecords[i].bytes);
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    if (kRecords[i].bit == kReadFileBit) new (bytes + 8) qvStreamFileInfo();
    if (kRecords[i].bit == kWriteFileBit) new (bytes + 8) qvEventID();
    s_records[i] = memory;
    s_bytesTotal += kRecords[i].bytes;
    s_readyBits |= kRecords[i].bit;
  }
  LiveStorage_AllocFileInfoCache();
  if ((s_readyBits & kReadyMask) == kReadyMask) s_readyBits |= kCompleteBit;
}

bool LiveStorage_AreContentRecordsReady() { return (s_readyBits & kReadyMask) == kReadyMask; }
uint32_t LiveStorage_GetContentReadyBits() { return s_readyBits; }
int64_t LiveStorage_GetContentBytesTotal() { return s_bytesTotal; }

void LiveStorage_AllocFileInfoCache() {
  if (s_fileInfoCache) return;
  void* memory = Hunk_AllocZoneMemory(LIVE_FILE_INFO_CACHE_RECORDS * sizeof(qvStreamFileInfo), 8,
                                      ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_MAIN_LOW);
  if (!memory) return;
  s_fileInfoCache = static_cast<qvStreamFileInfo*>(memory);
  for (int32_t i = 0; i < LIVE_FILE_INFO_CACHE_RECORDS; ++i) new (&s_fileInfoCache[i]) qvStreamFileInfo();
  s_bytesTotal += LIVE_FILE_INFO_CACHE_RECORDS * static_cast<int64_t>(LIVE_FILE_INFO_RECORD_BYTES);
}

// One entry per id, chosen by its two halves; a later record of a colliding id takes its place.
static int32_t FileInfoEntry(uint64_t fileID) {
  return static_cast<int32_t>((static_cast<uint32_t>(fileID >> 32) ^ static_cast<uint32_t>(fileID)) %
                              LIVE_FILE_INFO_CACHE_RECORDS);
}

void LiveStorage_CacheFileInfo(const qvStreamFileInfo* info) {
  if (!s_fileInfoCache || !info) return;
  s_fileInfoCache[FileInfoEntry(info->fileID)] = *info;
}

const qvStreamFileInfo* LiveStorage_FindCachedFileInfo(uint64_t fileID) {
  if (!s_fileInfoCache || fileID == 0) return nullptr;
  const qvStreamFileInfo* entry = &s_fileInfoCache[FileInfoEntry(fileID)];
  return entry->fileID == fileID ? entry : nullptr;
}

void LiveStorage_ForgetFileInfoCache() { s_fileInfoCache = nullptr; }

// ---- The content server ----

int32_t LiveStorage_InitContentServer(int32_t controller) {
  qvContentStreamingBase* content = Live_GetContentStreamingService(controller);
  if (!content) return -3;
  // Peers are checked against the configured authority file, or the system store without one.
  const char* caFile = Dvar_FindByName("vl_content_ca_file") ? Dvar_GetStringByName("vl_content_ca_file") : "";
  content->setCAFile(caFile && caFile[0] ? caFile : nullptr);
  // One transfer worker serves every operation instead of a new thread per transfer.
  content->setKeepHTTPThreadAlive(true);
  content->pump();
  return 2;
}

void LiveStorage_StartContentServer(int32_t controller) {
  uint32_t& state = State(controller);
  if (state & kStateReady) return;
  if (!Live_GetLobbyService(controller) || !Live_IsOnlineAndNetworkStarted() ||
      Live_GetLobbyServiceStatus(controller) != LIVE_LOBBY_STATUS_CONNECTED || !LiveStorage_AreContentRecordsReady())
    return;
  if (!(state & kStateServerInitialised)) {
    if (LiveStorage_InitContentServer(controller) != 2) Sys_Error("Failed initialization of VL content server.\n");
    state |= kStateServerInitialised;
  }
  state |= kStateReady;
}

bool LiveStorage_IsContentStorageReady(int32_t controller) {
  return (State(controller) & kStateReady) && LiveStorage_AreContentRecordsReady();
}

uint32_t LiveStorage_GetContentState(int32_t controller) { return State(controller); }

// ---- Queries ----

bool LiveStorage_IsContentOperationActive(int32_t controller, const char* operation) {
  if (!QueriesOpen(controller) || !operation) return false;
  for (const Operation& op : kOperations)
    if (I_CompareNoCase(op.name, operation) == 0) return KindActive(controller, op.kind);
  return false;
}

void LiveStorage_GetReadFileProgress(int32_t controller, uint32_t* bytes, float* fraction) {
  Progress(controller, LIVE_CONTENT_TASK_READ_FILE, bytes, fraction);
}

void LiveStorage_GetWriteFileProgress(int32_t controller, uint32_t* bytes, float* fraction) {
  Progress(controller, LIVE_CONTENT_TASK_WRITE_FILE, bytes, fraction);
}

int32_t LiveStorage_GetReadFileResult(int32_t controller) {
  if (!QueriesOpen(controller) || !KindActive(controller, LIVE_CONTENT_TASK_READ_FILE)) return 0;
  return ResultWord(kReadFileBit, sizeof(qvStreamFileInfo));
}

int32_t LiveStorage_GetWriteFileResult(int32_t controller) {
  if (!QueriesOpen(controller) || !KindActive(controller, LIVE_CONTENT_TASK_WRITE_FILE)) return 0;
  return ResultWord(kWriteFileBit, sizeof(qvEventID));
}

// ---- Completions ----

int32_t LiveStorage_CompleteContentTask(int32_t index) {
  if (index < 0 || index >= TASK_SET_SLOT_COUNT) return LIVE_TASK_FAILED;
  TaskSlot* slot = &Tasks()->slots[index];
  int32_t kind = slot->kind;
  LiveContentRequest* request = static_cast<LiveContentRequest*>(slot->userData);
  int32_t error = 0;
  // The poll fails and clears a slot without a remote task or content service itself.
  int32_t result = Live_PollContentTask(slot, &error);
  if (result == LIVE_TASK_PENDING) return result;
  if (request) request->errorCode = error;
  int32_t controller = slot->parameter;
  uint32_t found = slot->task.isValid() ? slot->task->getNumResults() : 0;
  uint32_t total = slot->task.isValid() ? slot->task->getTotalNumResults() : 0;
  Finish(slot);
  if (!request) return result;
  auto fail = [&](int32_t value) {
    if (request->failure) request->failure(controller, value, request->errorCode);
  };
  auto succeed = [&](int32_t value, LiveContentRequest* record) {
    if (request->success) request->success(controller, value, record);
  };
  switch (kind) {
    case LIVE_CONTENT_TASK_GET_DESCRIPTORS: {
      if (result == LIVE_TASK_DONE) {
        if (request->writePointer) request->writePointer -= request->earlierCount;
        if (request->outCount) *request->outCount = request->earlierCount + found;
        for (uint32_t i = 0; request->writePointer && i < found; ++i)
          LiveStorage_CacheFileInfo(&request->writePointer[request->earlierCount + i]);
        succeed(0, nullptr);
      } else if (request->errorCode == LIVE_CONTENT_FILE_NOT_AVAILABLE && request->earlierCount > 0) {
        // The service has no further page: the listing ends with what the earlier pages gave.
        if (request->writePointer) request->writePointer -= request->earlierCount;
        if (request->outCount) *request->outCount = request->earlierCount;
        succeed(LIVE_CONTENT_FILE_NOT_AVAILABLE, nullptr);
      } else {
        fail(0);
      }
      return result;
    }
    case LIVE_CONTENT_TASK_COUNTED_TOTAL:
      if (result == LIVE_TASK_DONE) {
        if (request->outCount) *request->outCount = found;
        if (request->outTotal) *request->outTotal = total;
        succeed(0, nullptr);
      } else {
        fail(0);
      }
      return result;
    case LIVE_CONTENT_TASK_LIST_PUBLISHER_FILES:
      if (result == LIVE_TASK_DONE) {
        if (request->outCount) *request->outCount = found;
        succeed(request->requestValue, nullptr);
      } else {
        fail(request->requestValue);
      }
      return result;
    case LIVE_CONTENT_TASK_READ_FILE:
    case LIVE_CONTENT_TASK_WRITE_FILE:
    case LIVE_CONTENT_TASK_DOWNLOAD_PUBLISHER_FILE: {
      if (result != LIVE_TASK_DONE) {
        fail(kind == LIVE_CONTENT_TASK_WRITE_FILE ? request->requestValue : 0);
        return result;
      }
      int32_t status = Live_GetContentTransferState(controller);
      if (status == 0 || (status >= 200 && status <= 299)) {
        if (kind == LIVE_CONTENT_TASK_WRITE_FILE) {
          succeed(request->requestValue, nullptr);
        } else {
          succeed(0, request);
        }
        return LIVE_TASK_DONE;
      }
      // A transfer the HTTP server refused is a failure, whatever the task said.
      fail(kind == LIVE_CONTENT_TASK_WRITE_FILE ? request->requestValue : 0);
      return LIVE_TASK_FAILED;
    }
    case LIVE_CONTENT_TASK_PLAIN_WITH_RECORD:
      if (result == LIVE_TASK_DONE) {
        succeed(0, request);
      } else {
        fail(0);
      }
      return result;
    default:  // 20, 22, 23, 24
      if (result == LIVE_TASK_DONE) {
        succeed(0, nullptr);
      } else {
        fail(0);
      }
      return result;
  }
}

// ---- Cancellation and resets ----

void LiveStorage_CancelContentTasks(int32_t controller) {
  for (int32_t kind = 16; kind <= 27; ++kind) {
    for (TaskSlot& slot : Tasks()->slots) {
      if (!slot.active || slot.kind != kind || slot.parameter != controller) continue;
      if (slot.task.isValid() && slot.task->getStatus() == QV_PENDING) TaskManager_CancelTask(&slot);
    }
  }
}

void LiveStorage_CancelAllTasks(int32_t controller) {
  LiveStorage_CancelContentTasks(controller);
  Live_ResyncLobby(controller);
  for (TaskSlot& slot : Tasks()->slots)
    if (slot.active && (slot.parameter == controller || IsContentKind(slot.kind))) TaskManager_ClearTask(&slot);
  State(controller) = kStateReset;
}

void LiveStorage_ResetController(int32_t controller) {
  if (State(controller) == kStateReset) return;
  LiveStorage_ProcessTasks();
  LiveStorage_CancelContentTasks(controller);
  Live_ResyncLobby(controller);
  State(controller) = kStateReset;
}

// Every zone load: the request records that are still missing.
void LiveStorage_EnsureServiceObjects() { LiveStorage_AllocContentRecords(); }

// The records are not freed: their memory belongs to the zone region being released.
void LiveStorage_ResetForZoneLoad() {
  LiveStorage_ResetController(0);
  LiveStorage_ForgetFileInfoCache();
  s_readyBits = kInitialReadyBits;
  for (void*& record : s_records) record = nullptr;
  s_bytesTotal = 0;
}

void LiveStorage_SetMissingContentBitsForTest() { s_readyBits |= 0x2 | 0x4; }

void LiveStorage_ResetContentForTest() {
  s_readyBits = kInitialReadyBits;
  for (void*& record : s_records) record = nullptr;
  s_bytesTotal = 0;
  s_fileInfoCache = nullptr;
  s_contentState[0] = kStateReset;
}
