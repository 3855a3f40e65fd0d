#pragma once
// Event log (service 67): text and binary events.
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvEventLog {
 public:
  explicit qvEventLog(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& recordEvent(qvReference<qvRemoteTask>& task, const char* text, uint32_t maxLength,
                                         uint32_t category, qvTaskResult* result);
  qvReference<qvRemoteTask>& recordEventBin(qvReference<qvRemoteTask>& task, const void* data, uint32_t length,
                                            uint32_t category, qvEventID* result);

 private:
  qvRemoteTaskManager* m_taskManager;
};
