#pragma once
// Counters (service 23).
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvCounter {
 public:
  explicit qvCounter(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& incrementCounters(qvReference<qvRemoteTask>& task, const qvCounterValue* values,
                                               uint32_t count);
  // Sends each record's counter id; the reply overwrites the same records.
  qvReference<qvRemoteTask>& getCounterTotals(qvReference<qvRemoteTask>& task, qvCounterValue* values, uint32_t count);

 private:
  qvRemoteTaskManager* m_taskManager;
};
