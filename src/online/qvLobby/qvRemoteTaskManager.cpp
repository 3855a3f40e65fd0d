#include "online/qvLobby/qvRemoteTaskManager.h"

#include <cstring>
#include <new>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvRemoteTaskManager/qvRemoteTaskManager"

namespace {
constexpr const char* kChannel = "lobby/remotetaskmanager";
}

uint32_t qvUInt64HashingClass::getHash(uint64_t key) {
  uint8_t bytes[8];
  memcpy(bytes, &key, 8);
  uint32_t hash = 0;
  for (uint8_t b : bytes) {
    hash = (hash * 16777619u) ^ b;
  }
  return hash;
}

bool writeTaskHeader(qvReference<qvTaskByteBuffer> message, uint8_t serviceID, uint8_t taskID) {
  if (!message) {
    return false;
  }
  return message->write(&serviceID, 1) && message->writeUInt8(taskID);
}

qvRemoteTaskManager::qvRemoteTaskManager(qvReference<qvLobbyConnection> connection, bool encrypt)
    : m_queueHead(nullptr),
      m_queueTail(nullptr),
      m_queueCount(0),
      m_asyncTasks(4, 0.75f),
      m_earlyResults(4, 0.75f),
      m_connection(connection),
      m_encrypt(encrypt),
      m_connectionID(0) {}

qvRemoteTaskManager::~qvRemoteTaskManager() {
  while (m_queueHead) {
    m_queueHead->task->setErrorCode(QV_START_TASK_FAILED);
    m_queueHead->task->setStatus(QV_FAILED);
    popFront();
  }
  m_connection.release();
  m_asyncTasks.clear();
  m_earlyResults.clear();
}

bool qvRemoteTaskManager::enqueue(const qvReference<qvRemoteTask>& task) {
  QueueNode* node = static_cast<QueueNode*>(qvMemory::allocate(sizeof(QueueNode)));
  if (!node) {
    return false;
  }
  new (node) QueueNode{task, nullptr};
  if (m_queueTail) {
    m_queueTail->next = node;
  } else {
    m_queueHead = node;
  }
  m_queueTail = node;
  ++m_queueCount;
  return true;
}

void qvRemoteTaskManager::popFront() {
  QueueNode* node = m_queueHead;
  if (!node) {
    return;
  }
  m_queueHead = node->next;
  if (!m_queueHead) {
    m_queueTail = nullptr;
  }
  --m_queueCount;
  node->~QueueNode();
  qvMemory::deallocate(node);
}

qvLobbyErrorCode qvRemoteTaskManager::startTask(qvReference<qvRemoteTask>& task, qvReference<qvTaskByteBuffer> message) {
  task = new qvRemoteTask();
  if (!task) {
    return QV_SEND_FAILED;
  }
  bool sent = message && message->writeNoType() && m_connection &&
              m_connection->sendTask(message, message->getDataSize(), m_encrypt);
  if (!sent || !enqueue(task)) {
    task->setStatus(QV_FAILED);
    task->setErrorCode(QV_SEND_FAILED);
    return QV_SEND_FAILED;
  }
  task->start(0.0f);
  return QV_NO_ERROR;
}

qvLobbyErrorCode qvRemoteTaskManager::startLSGTask(qvReference<qvRemoteTask>& task, uint8_t first, uint8_t second,
                                                   const void* data, uint32_t size) {
  task = new qvRemoteTask();
  bool ok = task.isValid() && size <= UINT32_MAX - 74;
  qvReference<qvTaskByteBuffer> message;
  if (ok) {
    message = new qvTaskByteBuffer(size + 74, false);
    ok = message && message->isValid() && message->write(&first, 1) && message->write(&second, 1) &&
         (size == 0 || message->write(data, size));
  }
  if (ok) {
    ok = m_connection && m_connection->sendTask(message, message->getDataSize(), m_encrypt) && enqueue(task);
  }
  if (!ok) {
    task.release();
    return QV_SEND_FAILED;
  }
  task->start(0.0f);
  return QV_NO_ERROR;
}

void qvRemoteTaskManager::handleLobbyTaskReply(qvReference<qvByteBuffer> message) {
  if (!m_queueHead) {
    QV_LOG_WARN(kChannel, "Received task reply with no task waiting for it.");
    return;
  }
  qvReference<qvRemoteTask> task = m_queueHead->task;
  if (task->getStatus() == QV_PENDING) {
    task->handleTaskReply(message);
    if (task->getStatus() == QV_PENDING) {
      uint64_t id = task->getTransactionID();
      qvReference<qvByteBuffer>* early = m_earlyResults.find(id);
      if (early) {
        qvReference<qvByteBuffer> stored = *early;
        m_earlyResults.remove(id);
        task->handleAsyncTaskReply(stored);
      } else {
        m_asyncTasks.insert(id, task);
      }
    }
  }
  popFront();
}

void qvRemoteTaskManager::handleTaskReply(qvReference<qvByteBuffer> message) {
  if (!m_queueHead) {
    return;
  }
  qvReference<qvRemoteTask> task = m_queueHead->task;
  if (task->getStatus() == QV_PENDING) {
    uint8_t raw[8];
    if (!message || !message->read(raw, 8)) {
      QV_LOG_WARN(kChannel, "Failed to retrieve transaction ID");
    } else {
      uint64_t id = 0;
      for (int i = 7; i >= 0; --i) {
        id = (id << 8) | raw[i];
      }
      task->setRawReply(message, id);
      QV_LOG_INFO(kChannel, "Received reply on\nconnection ID : %llu\ntransaction ID: %llu",
                  static_cast<unsigned long long>(m_connectionID), static_cast<unsigned long long>(id));
    }
  }
  popFront();
}

void qvRemoteTaskManager::handleAsyncResult(qvReference<qvByteBuffer> message) {
  uint64_t id = 0;
  if (!message || !message->readUInt64(&id)) {
    QV_LOG_ERROR(kChannel, "Failed to deserialize asynchronous task result!");
    return;
  }
  qvReference<qvRemoteTask>* found = m_asyncTasks.find(id);
  if (found) {
    qvReference<qvRemoteTask> task = *found;
    int32_t status = task->getStatus();
    if (status == QV_PENDING) {
      task->handleAsyncTaskReply(message);
      if (task->getStatus() != QV_PENDING) {
        m_asyncTasks.remove(id);
      }
    } else {
      QV_LOG_INFO(kChannel,
                  "Discarding asynchronous result for qvRemoteTask that is no longer in QV_PENDING (status: %i).",
                  status);
    }
    return;
  }
  if (m_queueHead) {
    QV_LOG_WARN(kChannel,
                "Received asynchronous result for task that might not be complete yet.  Storing for later (transaction "
                "ID: %llu)",
                static_cast<unsigned long long>(id));
    m_earlyResults.insert(id, message);
    return;
  }
  QV_LOG_WARN(kChannel, "Received asynchronous result for unknown task (transactionID: %llu)",
              static_cast<unsigned long long>(id));
}

void qvRemoteTaskManager::cleanUpAsyncState() {
  for (auto it = m_asyncTasks.begin(); it.isValid();) {
    if (it.getValue()->getStatus() != QV_PENDING) {
      QV_LOG_INFO(kChannel, "Removing asynchronous task that is no longer QV_PENDING (transaction ID: %llu).",
                  static_cast<unsigned long long>(it.getKey()));
      m_asyncTasks.erase(it);
    } else {
      it.next();
    }
  }
  if (!m_queueHead && m_asyncTasks.getCount() == 0 && m_earlyResults.getCount() > 0) {
    for (auto it = m_earlyResults.begin(); it.isValid(); it.next()) {
      QV_LOG_INFO(kChannel, "Detected orphaned asynchronous result (transaction ID: %llu).  Discarding.",
                  static_cast<unsigned long long>(it.getKey()));
    }
    m_earlyResults.clear();
  }
}
