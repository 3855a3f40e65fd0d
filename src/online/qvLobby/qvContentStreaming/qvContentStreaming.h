#pragma once
// Content streaming over service 50: the messages around each transfer and the entry
// points that start an upload, a download, a delete or a copy.
#include "online/qvLobby/qvContentStreaming/qvContentStreamingBase.h"

// Pre-transfer requests of service 50: they return the locations of an operation.
enum qvContentStreamingTask : uint8_t {
  QV_CONTENT_TASK_POST_UPLOAD = 6,
  QV_CONTENT_TASK_UPLOAD_LOCATIONS = 16,
  QV_CONTENT_TASK_COPY_CONFIRM = 16,
  QV_CONTENT_TASK_UPLOAD_CONFIRM = 18,
  QV_CONTENT_TASK_DOWNLOAD_LOCATION = 20,
  QV_CONTENT_TASK_DELETE_LOCATIONS = 21,
  QV_CONTENT_TASK_COPY_LOCATIONS = 22,
};

class qvContentStreaming : public qvContentStreamingBase {
 public:
  explicit qvContentStreaming(qvRemoteTaskManager* taskManager) : qvContentStreamingBase(taskManager) {}

  // Uploads fileInfo.fileSize bytes from source (or data) to the first location that takes
  // them; result receives the record of the post-upload task. False when busy or the
  // request could not be sent.
  bool startUpload(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo, const void* data,
                   qvHTTPUploadStream* source, const void* metaData, uint32_t metaDataSize, const char* checksum,
                   const char* uploadTag, bool confirmUpload, qvTaskResult* result);
  // Downloads info->url (which the pre-transfer task may refresh) into the sink or buffer.
  bool startDownload(qvReference<qvRemoteTask>& userTask, qvStreamFileInfo* info, void* buffer, uint32_t bufferSize,
                     qvHTTPDownloadStream* sink, uint32_t rangeStart, uint32_t rangeEnd);
  bool startDeleteFile(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo);
  bool startCopy(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo, qvTaskResult* result);

 protected:
  qvReference<qvRemoteTask> startPostUploadTask() override;
  qvReference<qvRemoteTask> startUploadConfirmTask() override;
  qvReference<qvRemoteTask> startCopyConfirmTask() override;
  uint8_t reserved() override { return 255; }

 private:
  qvReference<qvRemoteTask> startFileTask(uint8_t taskID, qvTaskResult* results, uint32_t count);
  bool writeMetaAndTags(qvTaskByteBuffer& m) const;
  uint32_t metaAndTagsSize() const;
};
