#include "online/qvLobby/qvDML/qvDML.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
const qvServiceLog kLog = {"dml", "qvLobby/qvDML/qvDML"};
}

qvReference<qvRemoteTask>& qvDML::getUserData(qvReference<qvRemoteTask>& task, qvDMLInfo* result) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(0, 27, 2);
  return qvFinishServiceTask(m_taskManager, task, m, result, 1, kLog);
}
