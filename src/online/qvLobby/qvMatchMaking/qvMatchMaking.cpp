#include "online/qvLobby/qvMatchMaking/qvMatchMaking.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 21;
const qvServiceLog kLog = {"matchmaking", "qvLobby/qvMatchMaking/qvMatchMaking"};
}  // namespace

qvReference<qvRemoteTask>& qvMatchMaking::createSession(qvReference<qvRemoteTask>& task,
                                                        const qvMatchMakingInfo& sessionInfo,
                                                        qvSessionID* newSessionID) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(sessionInfo.sizeOf() + 1, kService, 1);
  if (m) {
    sessionInfo.serialize(*m);
  }
  return qvFinishServiceTask(m_taskManager, task, m, newSessionID, 1, kLog);
}

qvReference<qvRemoteTask>& qvMatchMaking::updateSession(qvReference<qvRemoteTask>& task, const qvSessionID& sessionID,
                                                        const qvMatchMakingInfo& sessionInfo) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(sessionID.sizeOf() + 1 + sessionInfo.sizeOf() + 1, kService, 2);
  if (m) {
    sessionID.serialize(*m);
    sessionInfo.serialize(*m);
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}

qvReference<qvRemoteTask>& qvMatchMaking::deleteSession(qvReference<qvRemoteTask>& task, const qvSessionID& sessionID) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(sessionID.sizeOf() + 1, kService, 3);
  if (m) {
    sessionID.serialize(*m);
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}
