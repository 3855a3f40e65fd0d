#pragma once
// Content storage: the pool of request records placed in zone memory, the per-controller start
// of the content-streaming service, the completions of the content-storage task kinds 16-27
// of the live-storage task set, the menus' queries about them, and their cancellation.
#include <cstdint>

class qvStreamFileInfo;
struct LiveContentRequest;

enum LiveContentTaskKind : int32_t {
  LIVE_CONTENT_TASK_GET_LISTING = 16,
  LIVE_CONTENT_TASK_GET_DESCRIPTORS = 17,
  LIVE_CONTENT_TASK_COUNTED_TOTAL = 18,
  LIVE_CONTENT_TASK_READ_FILE = 19,
  LIVE_CONTENT_TASK_REMOVE_FILE = 20,
  LIVE_CONTENT_TASK_WRITE_FILE = 21,
  LIVE_CONTENT_TASK_SET_TAGS = 22,
  LIVE_CONTENT_TASK_COPY_OTHER_FILE = 23,
  LIVE_CONTENT_TASK_UPLOAD_SUMMARY = 24,
  LIVE_CONTENT_TASK_PLAIN_WITH_RECORD = 25,
  LIVE_CONTENT_TASK_LIST_PUBLISHER_FILES = 26,
  LIVE_CONTENT_TASK_DOWNLOAD_PUBLISHER_FILE = 27,
};

constexpr int32_t LIVE_CONTENT_FILE_NOT_AVAILABLE = 2000;
constexpr int32_t LIVE_FILE_INFO_CACHE_RECORDS = 100;
constexpr uint32_t LIVE_FILE_INFO_RECORD_BYTES = 2600;

// Callbacks: success (controller, value, record) and failure (controller, value, error). The
// value is the kind's own (the request value, or 2000 for a listing that ends early).
using LiveContentSuccessFn = void (*)(int32_t controller, int32_t value, LiveContentRequest* record);
using LiveContentFailureFn = void (*)(int32_t controller, int32_t value, int32_t error);

// The request record a caller puts in a slot's user data.
struct LiveContentRequest {
  LiveContentSuccessFn success;
  LiveContentFailureFn failure;
  int32_t errorCode;       // of the finished task
  int32_t requestValue;    // handed to the callbacks of kinds 21 and 26
  uint32_t* outCount;      // kinds 17, 18, 26
  uint32_t* outTotal;      // kind 18
  qvStreamFileInfo* writePointer;  // kind 17: where the next page goes in the caller's array
  uint32_t earlierCount;           // kind 17: records of earlier pages
};

void LiveStorage_AllocContentRecords();
bool LiveStorage_AreContentRecordsReady();
uint32_t LiveStorage_GetContentReadyBits();
int64_t LiveStorage_GetContentBytesTotal();
void LiveStorage_StartContentServer(int32_t controller);
int32_t LiveStorage_InitContentServer(int32_t controller);
bool LiveStorage_IsContentStorageReady(int32_t controller);
uint32_t LiveStorage_GetContentState(int32_t controller);
bool LiveStorage_IsContentOperationActive(int32_t controller, const char* operation);
void LiveStorage_GetReadFileProgress(int32_t controller, uint32_t* bytes, float* fraction);
void LiveStorage_GetWriteFileProgress(int32_t controller, uint32_t* bytes, float* fraction);
int32_t LiveStorage_GetReadFileResult(int32_t controller);
int32_t LiveStorage_GetWriteFileResult(int32_t controller);
int32_t LiveStorage_CompleteContentTask(int32_t slot);
void LiveStorage_CancelContentTasks(int32_t controller);
void LiveStorage_CancelAllTasks(int32_t controller);
void LiveStorage_ResetController(int32_t controller);

// The file-info cache: records by their 64-bit file id.
void LiveStorage_AllocFileInfoCache();
void LiveStorage_CacheFileInfo(const qvStreamFileInfo* info);
const qvStreamFileInfo* LiveStorage_FindCachedFileInfo(uint64_t fileID);
void LiveStorage_ForgetFileInfoCache();

// Tests: the two ready bits that no allocation of this system sets, and the pool's start.
void LiveStorage_SetMissingContentBitsForTest();
void LiveStorage_ResetContentForTest();
