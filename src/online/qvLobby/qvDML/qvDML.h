#pragma once
// DML (service 27): the user's data.
#include "online/qvLobby/qvDML/qvDMLInfo.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvDML {
 public:
  explicit qvDML(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& getUserData(qvReference<qvRemoteTask>& task, qvDMLInfo* result);

 private:
  qvRemoteTaskManager* m_taskManager;
};
