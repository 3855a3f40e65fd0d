#pragma once
// Sends task messages over the lobby connection and matches the replies to the tasks that
// wait for them: replies come in sending order; a reply with error 200 parks its task until
// the asynchronous result with its transaction id comes as a push message.
#include <cstdint>

#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvReference.h"
#include "online/qvLobby/qvLobbyConnection.h"
#include "online/qvLobby/qvRemoteTask.h"
#include "online/qvLobby/qvTaskByteBuffer.h"

// Hash of a 64-bit key over its 8 bytes in memory order.
class qvUInt64HashingClass {
 public:
  static uint32_t getHash(uint64_t key);
};

class qvRemoteTaskManager {
 public:
  qvRemoteTaskManager(qvReference<qvLobbyConnection> connection, bool encrypt);
  virtual ~qvRemoteTaskManager();
  qvRemoteTaskManager(const qvRemoteTaskManager&) = delete;
  qvRemoteTaskManager& operator=(const qvRemoteTaskManager&) = delete;

  qvLobbyErrorCode startTask(qvReference<qvRemoteTask>& task, qvReference<qvTaskByteBuffer> message);
  qvLobbyErrorCode startLSGTask(qvReference<qvRemoteTask>& task, uint8_t first, uint8_t second, const void* data,
                                uint32_t size);

  void handleLobbyTaskReply(qvReference<qvByteBuffer> message);
  void handleTaskReply(qvReference<qvByteBuffer> message);
  void handleAsyncResult(qvReference<qvByteBuffer> message);
  void cleanUpAsyncState();

  void setConnectionID(uint64_t id) { m_connectionID = id; }
  uint64_t getConnectionID() const { return m_connectionID; }
  uint32_t getNumQueuedTasks() const { return m_queueCount; }
  uint32_t getNumAsyncTasks() const { return m_asyncTasks.getCount(); }
  uint32_t getNumEarlyResults() const { return m_earlyResults.getCount(); }

 private:
  struct QueueNode {
    qvReference<qvRemoteTask> task;
    QueueNode* next;
  };
  bool enqueue(const qvReference<qvRemoteTask>& task);
  void popFront();

  QueueNode* m_queueHead;
  QueueNode* m_queueTail;
  uint32_t m_queueCount;
  qvHashMap<uint64_t, qvReference<qvRemoteTask>, qvUInt64HashingClass> m_asyncTasks;
  qvHashMap<uint64_t, qvReference<qvByteBuffer>, qvUInt64HashingClass> m_earlyResults;
  qvReference<qvLobbyConnection> m_connection;
  bool m_encrypt;
  uint64_t m_connectionID;
};

// The first two fields of a task message: the raw service id and the typed task id.
bool writeTaskHeader(qvReference<qvTaskByteBuffer> message, uint8_t serviceID, uint8_t taskID);
