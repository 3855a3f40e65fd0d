#include "online/qvLobby/qvEventLog/qvEventLog.h"

#include "online/qvLobby/qvNamedID.h"
#include "online/qvLobby/qvServiceTask.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvEventLog/qvEventLog"

namespace {
constexpr uint8_t kService = 67;
const qvServiceLog kLog = {"record event", QV_LOG_FILE};
}  // namespace

qvReference<qvRemoteTask>& qvEventLog::recordEvent(qvReference<qvRemoteTask>& task, const char* text,
                                                   uint32_t maxLength, uint32_t category, qvTaskResult* result) {
  task.release();
  uint32_t textSize = qvTypedStringSize(text, maxLength);
  qvReference<qvTaskByteBuffer> m =
      textSize <= 0x7FFFFFFF ? qvBeginServiceTask(textSize + QV_TYPED_SIZE_UINT32, kService, 1)
                             : qvReference<qvTaskByteBuffer>();
  if (!m || !m->writeString(text, maxLength)) {
    QV_LOG_WARN("record event", "Failed to write string %s into buffer", text ? text : "(null)");
    return task;
  }
  m->writeUInt32(category);
  qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
  if (result && task) {
    task->setTaskResult(result, 1);
  }
  return task;
}

qvReference<qvRemoteTask>& qvEventLog::recordEventBin(qvReference<qvRemoteTask>& task, const void* data,
                                                      uint32_t length, uint32_t category, qvEventID* result) {
  task.release();
  if ((length && !data) || length > 0x7FFFFF00u) {
    return task;
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(qvTypedBlobSize(length) + QV_TYPED_SIZE_UINT32, kService, 2);
  if (m) {
    m->writeBlob(data, length);
    m->writeUInt32(category);
  }
  qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog, false);
  if (result && task) {
    task->setTaskResult(result, 1);
  }
  return task;
}
