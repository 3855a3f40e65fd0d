#pragma once
// Groups (service 28): the groups the user belongs to.
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvGroup {
 public:
  explicit qvGroup(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& setGroups(qvReference<qvRemoteTask>& task, const uint32_t* groupIDs, uint32_t count);

 private:
  qvRemoteTaskManager* m_taskManager;
};
