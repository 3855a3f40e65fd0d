#include "online/qvLobby/qvMail/qvMail.h"

#include <cstring>

#include "online/qvLobby/qvServiceTask.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvMail/qvMail"

namespace {
constexpr uint8_t kService = 29;
const qvServiceLog kLog = {"mail", QV_LOG_FILE};
}  // namespace

qvMail::qvMail(qvRemoteTaskManager* manager, const char* contextName) : m_taskManager(manager) {
  memset(m_contextName, 0, sizeof(m_contextName));
  if (contextName) {
    strncpy(m_contextName, contextName, sizeof(m_contextName) - 1);
  }
}

qvReference<qvRemoteTask>& qvMail::sendMail(qvReference<qvRemoteTask>& task, const void* data, uint32_t length,
                                            uint16_t value, const qvNamedID* recipients, uint32_t numRecipients,
                                            const qvNamedID* sender) {
  task.release();
  if (length > QV_MAIL_MAX_DATA) {
    QV_LOG_ERROR("mail", "Exceeded maximum mail size, data will be truncated.");
    length = QV_MAIL_MAX_DATA;
  }
  if ((length && !data) || (numRecipients && !recipients) || numRecipients > 0x100000u) {
    return qvFailServiceParams(task, kLog);
  }
  uint32_t size = (sender ? sender->getTypedSize() : 0) + qvTypedStringSize(m_contextName, sizeof(m_contextName)) +
                  qvTypedBlobSize(length) + QV_TYPED_SIZE_UINT16 + QV_TYPED_SIZE_UINT32;
  for (uint32_t i = 0; i < numRecipients; ++i) {
    size += recipients[i].getTypedSize() + 9;
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, kService, sender ? 7 : 6);
  if (!m || (sender && !sender->write(*m)) || !m->writeString(m_contextName, sizeof(m_contextName)) ||
      !m->writeBlob(data, length) || !m->writeUInt16(value) || !m->writeUInt32(numRecipients)) {
    return qvFailServiceParams(task, kLog);
  }
  for (uint32_t i = 0; i < numRecipients; ++i) {
    if (!recipients[i].write(*m)) {
      return qvFailServiceParams(task, kLog);
    }
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}
