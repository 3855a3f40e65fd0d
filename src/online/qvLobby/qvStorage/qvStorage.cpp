#include "online/qvLobby/qvStorage/qvStorage.h"

#include <cstring>

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 10;
const qvServiceLog kLog = {"storage", "qvLobby/qvStorage/qvStorage"};
}  // namespace

qvStorage::qvStorage(qvRemoteTaskManager* manager, const char* contextName) : m_taskManager(manager) {
  memset(m_contextName, 0, sizeof(m_contextName));
  if (contextName) {
    strncpy(m_contextName, contextName, QV_CONTEXT_NAME_SIZE - 1);
  }
}

qvReference<qvRemoteTask>& qvStorage::listAllPublisherFiles(qvReference<qvRemoteTask>& task, uint32_t value,
                                                            qvStreamSlotRecord* results, uint16_t maxNumResults,
                                                            uint16_t offset, const char* fileName) {
  task.release();
  uint32_t size = QV_TYPED_SIZE_UINT32 + 2 * QV_TYPED_SIZE_UINT16 + (fileName ? qvTypedStringSize(fileName, 128) : 0);
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, 6);
  if (!m || !m->writeUInt32(value) || !m->writeUInt16(maxNumResults) || !m->writeUInt16(offset) ||
      (fileName && !m->writeString(fileName, 128))) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, results, maxNumResults, kLog);
}

qvReference<qvRemoteTask>& qvStorage::getPublisherFile(qvReference<qvRemoteTask>& task, const char* fileName,
                                                       qvStreamBlobRecord* result) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(qvTypedStringSize(fileName, 128), kService, 7);
  if (!m || !m->writeString(fileName, 128)) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, result, 1, kLog);
}

qvReference<qvRemoteTask>& qvStorage::removeFile(qvReference<qvRemoteTask>& task, const char* fileName,
                                                 const qvNamedID& owner) {
  task.release();
  uint32_t size = qvTypedStringSize(m_contextName, QV_CONTEXT_NAME_SIZE) + qvTypedStringSize(fileName, 128) +
                  owner.getTypedSize();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, 11);
  if (!m || !m->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !m->writeString(fileName, 128) || !owner.write(*m)) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}

qvReference<qvRemoteTask>& qvStorage::getFile(qvReference<qvRemoteTask>& task, const char* fileName,
                                              qvStreamBlobRecord* result, const qvNamedID& owner) {
  task.release();
  uint32_t size = qvTypedStringSize(m_contextName, QV_CONTEXT_NAME_SIZE) + qvTypedStringSize(fileName, 128) +
                  owner.getTypedSize();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, 12);
  if (!m || !m->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !m->writeString(fileName, 128) || !owner.write(*m)) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, result, 1, kLog);
}

qvReference<qvRemoteTask>& qvStorage::listFilesByOwner(qvReference<qvRemoteTask>& task, const qvNamedID& owner,
                                                       uint32_t value, qvStreamFileRecord* results,
                                                       uint16_t maxNumResults, uint16_t offset, const char* fileName) {
  task.release();
  uint32_t size = qvTypedStringSize(m_contextName, QV_CONTEXT_NAME_SIZE) + owner.getTypedSize() + QV_TYPED_SIZE_UINT32 +
                  2 * QV_TYPED_SIZE_UINT16 + (fileName ? qvTypedStringSize(fileName, 128) : 0);
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, 13);
  if (!m || !m->writeString(m_contextName, QV_CONTEXT_NAME_SIZE) || !owner.write(*m) || !m->writeUInt32(value) ||
      !m->writeUInt16(maxNumResults) || !m->writeUInt16(offset) || (fileName && !m->writeString(fileName, 128))) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, results, maxNumResults, kLog);
}
