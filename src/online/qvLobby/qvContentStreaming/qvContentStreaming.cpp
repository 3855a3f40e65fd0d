#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvDataType.h"
#include "online/qvCore/qvUtilities/qvStringUtils.h"
#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 50;
const qvServiceLog kLog = {"lobby/contentStreaming", "qvLobby/qvContentStreaming/qvContentStreaming"};

uint32_t tagCount(const qvStreamFileInfo& info) {
  return info.numTags < QV_STREAM_MAX_TAGS ? info.numTags : QV_STREAM_MAX_TAGS;
}
}  // namespace

uint32_t qvContentStreaming::metaAndTagsSize() const {
  return qvTypedBlobSize(m_metaDataSize) + 10 + tagCount(m_fileInfo) * 16;
}

bool qvContentStreaming::writeMetaAndTags(qvTaskByteBuffer& m) const {
  uint32_t n = tagCount(m_fileInfo);
  bool ok = m.writeBlob(m_metaData, m_metaData != nullptr ? m_metaDataSize : 0);
  ok = ok && m.writeArrayStart(QV_TYPE_UINT64, n * 2, 8);
  for (uint32_t i = 0; ok && i < n; ++i) ok = m.writeUInt64(m_fileInfo.tags[i].first) && m.writeUInt64(m_fileInfo.tags[i].second);
  return ok && m.writeArrayEnd();
}

qvReference<qvRemoteTask> qvContentStreaming::startPostUploadTask() {
  const qvStreamUploadLocation& location = m_uploadLocations[m_locationIndex < QV_CONTENT_MAX_LOCATIONS ? m_locationIndex : 0];
  uint32_t size = qvTypedStringSize(m_fileInfo.fileName, 129) + 2 * QV_TYPED_SIZE_UINT16 +
                  qvTypedStringSize(location.serverName, 129) + QV_TYPED_SIZE_UINT32 + QV_TYPED_SIZE_UINT16 +
                  metaAndTagsSize() + qvTypedStringSize(m_uploadTag, 16) + 1;
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, QV_CONTENT_TASK_POST_UPLOAD);
  qvReference<qvRemoteTask> task;
  if (!m || !m->writeString(m_fileInfo.fileName, 129) || !m->writeUInt16(m_fileInfo.slot) ||
      !m->writeUInt16(location.serverIndex) || !m->writeString(location.serverName, 129) ||
      !m->writeUInt32(m_fileInfo.fileSize) || !m->writeUInt16(m_fileInfo.category) || !writeMetaAndTags(*m) ||
      !m->writeString(m_uploadTag, 16)) {
    return task;
  }
  qvFinishServiceTask(m_taskManager, task, m, m_result, 1, kLog, false);
  return task;
}

qvReference<qvRemoteTask> qvContentStreaming::startUploadConfirmTask() {
  qvReference<qvTaskByteBuffer> m =
      qvBeginServiceTask(QV_TYPED_SIZE_UINT64 + QV_TYPED_SIZE_UINT32, kService, QV_CONTENT_TASK_UPLOAD_CONFIRM);
  qvReference<qvRemoteTask> task;
  if (!m || !m->writeUInt64(m_fileInfo.fileID) || !m->writeUInt32(m_fileInfo.fileSize)) return task;
  qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog, false);
  return task;
}

qvReference<qvRemoteTask> qvContentStreaming::startCopyConfirmTask() {
  const qvStreamUploadLocation& first = m_uploadLocations[0];
  uint32_t size = qvTypedStringSize(m_fileInfo.fileName, 129) + 2 * QV_TYPED_SIZE_UINT16 +
                  qvTypedStringSize(first.serverName, 128) + 2 * QV_TYPED_SIZE_UINT32 + QV_TYPED_SIZE_UINT16 +
                  metaAndTagsSize() + 2 + QV_TYPED_SIZE_UINT64 + 1;
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, QV_CONTENT_TASK_COPY_CONFIRM);
  qvReference<qvRemoteTask> task;
  if (!m || !m->writeString(m_fileInfo.fileName, 129) || !m->writeUInt16(m_fileInfo.slot) ||
      !m->writeUInt16(first.serverIndex) || !m->writeString(first.serverName, 128) ||
      !m->writeUInt32(m_copyLocations[0].value) || !m->writeUInt16(m_fileInfo.category) ||
      !m->writeUInt32(m_locationIndex > 1 ? m_copyLocations[1].value : 0) || !writeMetaAndTags(*m) ||
      !m->writeBool(m_copyFlag) || !m->writeUInt64(m_copyValue)) {
    return task;
  }
  qvFinishServiceTask(m_taskManager, task, m, m_result, 1, kLog, false);
  return task;
}

qvReference<qvRemoteTask> qvContentStreaming::startFileTask(uint8_t taskID, qvTaskResult* results, uint32_t count) {
  uint32_t size = QV_TYPED_SIZE_UINT64 + qvTypedStringSize(m_fileInfo.fileName, 129) + QV_TYPED_SIZE_UINT16 +
                  QV_TYPED_SIZE_UINT32 + QV_TYPED_SIZE_UINT16;
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, taskID);
  qvReference<qvRemoteTask> task;
  if (!m || !m->writeUInt64(m_fileInfo.fileID) || !m->writeString(m_fileInfo.fileName, 129) ||
      !m->writeUInt16(m_fileInfo.slot) || !m->writeUInt32(m_fileInfo.fileSize) ||
      !m->writeUInt16(m_fileInfo.category)) {
    return task;
  }
  qvFinishServiceTask(m_taskManager, task, m, results, count, kLog);
  return task;
}

bool qvContentStreaming::startUpload(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo,
                                     const void* data, qvHTTPUploadStream* source, const void* metaData,
                                     uint32_t metaDataSize, const char* checksum, const char* uploadTag,
                                     bool confirmUpload, qvTaskResult* result) {
  userTask.release();
  if ((m_state != QV_CONTENT_READY && getOperation() != QV_CONTENT_NONE) || (data == nullptr && source == nullptr))
    return false;
  m_fileInfo = fileInfo;
  m_uploadData = data;
  m_uploadSource = source;
  m_metaData = metaData;
  m_metaDataSize = metaData != nullptr ? metaDataSize : 0;
  m_hasChecksum = checksum != nullptr;
  qvStrlcpy(m_checksum, checksum != nullptr ? checksum : "", sizeof(m_checksum));
  qvStrlcpy(m_uploadTag, uploadTag != nullptr ? uploadTag : "", sizeof(m_uploadTag));
  m_confirmUpload = confirmUpload;
  m_result = result;
  m_downloadInfo = nullptr;
  for (qvStreamUploadLocation& l : m_uploadLocations) l = qvStreamUploadLocation();
  return beginOperation(QV_CONTENT_UPLOAD, userTask,
                        startFileTask(QV_CONTENT_TASK_UPLOAD_LOCATIONS, m_uploadLocations, QV_CONTENT_MAX_LOCATIONS));
}

bool qvContentStreaming::startDownload(qvReference<qvRemoteTask>& userTask, qvStreamFileInfo* info, void* buffer,
                                       uint32_t bufferSize, qvHTTPDownloadStream* sink, uint32_t rangeStart,
                                       uint32_t rangeEnd) {
  userTask.release();
  if ((m_state != QV_CONTENT_READY && getOperation() != QV_CONTENT_NONE) || info == nullptr ||
      (buffer == nullptr && sink == nullptr))
    return false;
  m_fileInfo = *info;
  m_downloadInfo = info;
  m_downloadBuffer = buffer;
  m_downloadBufferSize = buffer != nullptr ? bufferSize : 0;
  m_downloadSink = sink;
  m_rangeStart = rangeStart;
  m_rangeEnd = rangeEnd;
  return beginOperation(QV_CONTENT_DOWNLOAD, userTask, startFileTask(QV_CONTENT_TASK_DOWNLOAD_LOCATION, info, 1));
}

bool qvContentStreaming::startDeleteFile(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo) {
  userTask.release();
  if (m_state != QV_CONTENT_READY && getOperation() != QV_CONTENT_NONE) return false;
  m_fileInfo = fileInfo;
  m_downloadInfo = nullptr;
  for (qvStreamUploadLocation& l : m_uploadLocations) l = qvStreamUploadLocation();
  return beginOperation(QV_CONTENT_DELETE, userTask,
                        startFileTask(QV_CONTENT_TASK_DELETE_LOCATIONS, m_uploadLocations, QV_CONTENT_MAX_LOCATIONS));
}

bool qvContentStreaming::startCopy(qvReference<qvRemoteTask>& userTask, const qvStreamFileInfo& fileInfo,
                                   qvTaskResult* result) {
  userTask.release();
  if (m_state != QV_CONTENT_READY && getOperation() != QV_CONTENT_NONE) return false;
  m_fileInfo = fileInfo;
  m_downloadInfo = nullptr;
  m_result = result;
  return beginOperation(QV_CONTENT_COPY, userTask,
                        startFileTask(QV_CONTENT_TASK_COPY_LOCATIONS, m_copyLocations, QV_CONTENT_MAX_LOCATIONS));
}
