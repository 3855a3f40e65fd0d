#pragma once
// Matchmaking (service 21): the hosted game's session on the lobby server.
#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvMatchMaking {
 public:
  explicit qvMatchMaking(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& createSession(qvReference<qvRemoteTask>& task, const qvMatchMakingInfo& sessionInfo,
                                           qvSessionID* newSessionID);
  qvReference<qvRemoteTask>& updateSession(qvReference<qvRemoteTask>& task, const qvSessionID& sessionID,
                                           const qvMatchMakingInfo& sessionInfo);
  qvReference<qvRemoteTask>& deleteSession(qvReference<qvRemoteTask>& task, const qvSessionID& sessionID);

 private:
  qvRemoteTaskManager* m_taskManager;
};
