#include "online/qvLobby/qvRemoteTask.h"

#include "online/qvLobby/qvTaskResult.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvRemoteTaskManager/qvRemoteTask"

namespace {
constexpr const char* kChannel = "remote task";
}

qvRemoteTask::qvRemoteTask()
    : m_timeout(0.0f),
      m_status(QV_EMPTY),
      m_results(nullptr),
      m_numResults(0),
      m_capacity(0),
      m_totalNumResults(0),
      m_transactionID(0),
      m_errorCode(QV_NO_ERROR) {}

qvRemoteTask::~qvRemoteTask() { m_replyBuffer.release(); }

qvRemoteTaskStatus qvRemoteTask::getStatus() {
  if (m_status == QV_PENDING && m_timeout > 0.0f && m_stopwatch.getElapsedTimeInSeconds() >= m_timeout) {
    m_status = QV_TIMEDOUT;
    m_replyBuffer.release();
    QV_LOG_INFO(kChannel, "Remote task timed out after %.3fs.", static_cast<double>(m_timeout));
  }
  return m_status;
}

void qvRemoteTask::start(float timeout) {
  m_stopwatch.start();
  m_status = QV_PENDING;
  m_timeout = timeout;
  m_replyBuffer.release();
}

void qvRemoteTask::cancel() { m_status = QV_CANCELLED; }

void qvRemoteTask::setTaskResult(qvTaskResult* results, uint32_t capacity) {
  m_results = results;
  m_capacity = results ? capacity : 0;
}

void qvRemoteTask::setRawReply(qvReference<qvByteBuffer> message, uint64_t transactionID) {
  m_status = QV_DONE;
  m_replyBuffer = message;
  m_transactionID = transactionID;
}

void qvRemoteTask::handleTaskReply(qvReference<qvByteBuffer> message) {
  uint64_t transactionID = 0;
  if (!message || !message->readUInt64(&transactionID)) {
    m_errorCode = QV_HANDLE_TASK_FAILED;
    m_status = QV_FAILED;
    QV_LOG_ERROR(kChannel, "Failed to deserialize task result!");
    return;
  }
  m_transactionID = transactionID;
  QV_LOG_INFO(kChannel, "Received task reply (transaction ID: %llu).", static_cast<unsigned long long>(transactionID));
  uint32_t error = 0;
  if (!message->readUInt32(&error)) {
    m_errorCode = QV_HANDLE_TASK_FAILED;
    m_status = QV_FAILED;
    QV_LOG_ERROR(kChannel, "Failed to deserialize task result!");
    return;
  }
  if (error == QV_NO_ERROR) {
    m_errorCode = QV_NO_ERROR;
    uint8_t flag = 0;
    // A success whose results cannot be read is no success: the caller's records would
    // hold garbage or nothing.
    if (message->readUInt8(&flag) && deserializeTaskReply(message)) {
      m_status = QV_DONE;
    } else {
      m_errorCode = QV_HANDLE_TASK_FAILED;
      m_status = QV_FAILED;
    }
    return;
  }
  if (error == QV_ASYNCHRONOUS_ERROR) {
    return;  // the result follows as a push message
  }
  m_errorCode = static_cast<qvLobbyErrorCode>(error);
  m_status = QV_FAILED;
}

bool qvRemoteTask::deserializeTaskReply(qvReference<qvByteBuffer> message) {
  unsigned long long id = m_transactionID;
  uint32_t count = 0;
  if (!message || !message->readUInt32(&count)) {
    QV_LOG_ERROR(kChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
    return false;
  }
  if (count == 0) {
    m_numResults = 0;
    return true;
  }
  uint32_t total = 0;
  if (!message->readUInt32(&total)) {
    QV_LOG_ERROR(kChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
    return false;
  }
  m_totalNumResults = total;
  if (!m_results) {
    QV_LOG_WARN(kChannel, "Received task result but have nowhere to deserialize to (transaction ID: %llu).", id);
    return true;
  }
  m_numResults = count < m_capacity ? count : m_capacity;
  uint32_t stride = m_results->sizeOf();
  uint8_t* record = reinterpret_cast<uint8_t*>(m_results);
  for (uint32_t i = 0; i < m_numResults; ++i, record += stride) {
    if (!reinterpret_cast<qvTaskResult*>(record)->deserialize(message)) {
      QV_LOG_ERROR(kChannel, "Failed to deserialize task results (transaction ID: %llu)!", id);
      return false;
    }
  }
  return true;
}

void qvRemoteTask::handleAsyncTaskReply(qvReference<qvByteBuffer> message) {
  unsigned long long id = m_transactionID;
  QV_LOG_INFO(kChannel, "Received asynchronous task reply (transaction ID: %llu).", id);
  uint32_t error = 0;
  if (!message || !message->readUInt32(&error)) {
    m_status = QV_FAILED;
    m_errorCode = QV_HANDLE_TASK_FAILED;
    QV_LOG_ERROR(kChannel, "Failed to deserialize asynchronous task result (transaction ID: %llu)!", id);
    return;
  }
  if (error == QV_NO_ERROR) {
    m_errorCode = QV_NO_ERROR;
    if (deserializeTaskReply(message)) {
      m_status = QV_DONE;
    } else {
      m_errorCode = QV_HANDLE_TASK_FAILED;
      m_status = QV_FAILED;
    }
    return;
  }
  if (error == QV_ASYNCHRONOUS_ERROR) {
    m_status = QV_FAILED;
    m_errorCode = QV_HANDLE_TASK_FAILED;
    QV_LOG_ERROR(kChannel,
                 "Received QV_ASYNCHRONOUS_ERROR in asynchronous reply (transaction ID: %llu).  This should never happen!",
                 id);
    return;
  }
  m_status = QV_FAILED;
  m_errorCode = static_cast<qvLobbyErrorCode>(error);
}
