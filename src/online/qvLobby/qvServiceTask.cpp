#include "online/qvLobby/qvServiceTask.h"

#include "online/qvPlatform/qvLog.h"

qvReference<qvTaskByteBuffer> qvBeginServiceTask(uint32_t parameterSize, uint8_t serviceID, uint8_t taskID) {
  if (parameterSize > UINT32_MAX - QV_TASK_MESSAGE_BASE_SIZE) {
    return qvReference<qvTaskByteBuffer>();
  }
  qvReference<qvTaskByteBuffer> message = new qvTaskByteBuffer(QV_TASK_MESSAGE_BASE_SIZE + parameterSize, true);
  if (!message || !message->isValid() || !writeTaskHeader(message, serviceID, taskID)) {
    message.release();
  }
  return message;
}

qvReference<qvRemoteTask>& qvFinishServiceTask(qvRemoteTaskManager* manager, qvReference<qvRemoteTask>& task,
                                               qvReference<qvTaskByteBuffer>& message, qvTaskResult* results,
                                               uint32_t numResults, const qvServiceLog& log, bool logFailure) {
  if (!manager || !message) {
    task.release();
    message.release();
    return task;
  }
  qvLobbyErrorCode error = manager->startTask(task, message);
  if (error != QV_NO_ERROR) {
    if (logFailure) {
      qvLogMessageFromSource(QV_LOG_LEVEL_WARNING, "warn/", log.channel, log.file, __PRETTY_FUNCTION__, __LINE__,
                             "Failed to start task: Error %i", static_cast<int32_t>(error));
    }
  } else if (results && task) {
    task->setTaskResult(results, numResults);
  }
  message.release();
  return task;
}

qvReference<qvRemoteTask>& qvFailServiceParams(qvReference<qvRemoteTask>& task, const qvServiceLog& log) {
  qvLogMessageFromSource(QV_LOG_LEVEL_WARNING, "warn/", log.channel, log.file, __PRETTY_FUNCTION__, __LINE__,
                         "Failed to write param into buffer");
  task.release();
  return task;
}
