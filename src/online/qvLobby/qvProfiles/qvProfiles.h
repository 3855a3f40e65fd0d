#pragma once
// Profiles (service 8): users' public profiles.
#include "online/qvLobby/qvProfiles/qvProfileInfo.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvProfiles {
 public:
  explicit qvProfiles(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& getPublicInfos(qvReference<qvRemoteTask>& task, const uint64_t* userIDs,
                                            qvProfileInfo* results, uint32_t count);
  qvReference<qvRemoteTask>& setPublicInfo(qvReference<qvRemoteTask>& task, const qvProfileInfo& profile);

 private:
  qvRemoteTaskManager* m_taskManager;
};
