/*
 * Starts title utility requests as remote tasks through the task manager given at construction;
 * the result records belong to the caller.
 */
#pragma once
// Title utilities (service 12): the server's clock and users' names.
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvEventLog;

class qvTitleUtilities {
 public:
  qvTitleUtilities(qvRemoteTaskManager* manager, qvEventLog* eventLog) : m_taskManager(manager), m_eventLog(eventLog) {}
  qvReference<qvRemoteTask>& getServerTime(qvReference<qvRemoteTask>& task, qvServerTime* result);
  qvReference<qvRemoteTask>& getUserNames(qvReference<qvRemoteTask>& task, const uint64_t* userIDs, uint32_t count,
                                          qvUserNameInfo* results);
  qvEventLog* getEventLog() const { return m_eventLog; }

 private:
  // Neither pointer is deleted here, so both objects must outlive their use through this class.
  qvRemoteTaskManager* m_taskManager;
  qvEventLog* m_eventLog;
};
