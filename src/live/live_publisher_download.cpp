// Downloads from the back end's publisher storage for the core (the patch of the day): a
// request names the file and the caller's buffer; the storage task runs in a slot of the
// live-storage task set and is polled through the slot's index.
#include <cstring>

#include "core/strings.h"
#include "core/task_set.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"

namespace {

// The core keeps one such request at a time (the patch of the day); a second is refused.
constexpr int32_t kRecords = 2;

struct PublisherDownloadRecord {
  bool inUse;
  StorageFileRequest file;
};

PublisherDownloadRecord s_records[kRecords];

StorageFileRequest* TakeRecord() {
  for (PublisherDownloadRecord& r : s_records) {
    if (r.inUse) continue;
    r = PublisherDownloadRecord{};
    r.inUse = true;
    return &r.file;
  }
  return nullptr;
}

void GiveBack(void* record) {
  for (PublisherDownloadRecord& r : s_records)
    if (record == &r.file) r.inUse = false;
}

TaskSlot* SlotAt(int32_t slot) {
  if (slot < 0 || slot >= TASK_SET_SLOT_COUNT) return nullptr;
  return &LiveStorage_GetTaskSet()->slots[slot];
}

// The storage layer's answer for a request that never reached the back end.
constexpr int32_t kNotStarted = 4;

}  // namespace

void Live_ConstructStorageRequest(LiveStorageRequest* request) {
  request->fileRecord = TakeRecord();
  request->slotRecord = nullptr;
}

void Live_DestroyStorageRequest(LiveStorageRequest* request) {
  GiveBack(request->fileRecord);
  request->fileRecord = nullptr;
  request->slotRecord = nullptr;
}

void Live_StartPublisherFileDownload(int32_t slot, LiveStorageRequest* request) {
  TaskSlot* taskSlot = SlotAt(slot);
  if (!taskSlot) return;
  if (!request->fileRecord) request->fileRecord = TakeRecord();
  StorageFileRequest* file = static_cast<StorageFileRequest*>(request->fileRecord);
  if (!file || !request->blob.destination || request->blob.capacity < 0) {
    TaskManager_ClearTask(taskSlot);
    return;
  }
  *file = StorageFileRequest{};
  I_CopyTerminated(file->fileName, request->fileName, sizeof(file->fileName));
  file->buffer = request->blob.destination;
  file->bufferSize = static_cast<uint32_t>(request->blob.capacity);
  taskSlot->userData = file;
  // A start that fails clears the slot itself; the caller's next poll tries again later.
  Live_StartGetPublisherFile(taskSlot, file);
}

int32_t Live_PollTask(int32_t slot, LiveStorageRequest* request) {
  TaskSlot* taskSlot = SlotAt(slot);
  StorageFileRequest* file = static_cast<StorageFileRequest*>(request->fileRecord);
  if (!taskSlot || !file || taskSlot->userData != file) {
    request->errorCode = kNotStarted;
    return LIVE_TASK_FAILED;
  }
  int32_t result = Live_PollStorageGetFile(taskSlot, file);
  if (result == LIVE_TASK_DONE) {
    request->bytesReceived = static_cast<int32_t>(file->transferred);
  } else if (result != LIVE_TASK_PENDING) {
    request->errorCode = file->errorCode != 0 ? file->errorCode : kNotStarted;
  }
  return result;
}
