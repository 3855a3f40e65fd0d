/*
 * Builds service 12 requests: each call releases the caller's old task, writes its parameters into
 * a task buffer and hands it to qvFinishServiceTask with the caller's records for the reply.
 */
#include "online/qvLobby/qvTitleUtilities/qvTitleUtilities.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 12;
const qvServiceLog kLog = {"title utilities", "qvLobby/qvTitleUtilities/qvTitleUtilities"};
}  // namespace

qvReference<qvRemoteTask>& qvTitleUtilities::getServerTime(qvReference<qvRemoteTask>& task, qvServerTime* result) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(0, kService, 6);
  return qvFinishServiceTask(m_taskManager, task, m, result, 1, kLog);
}

qvReference<qvRemoteTask>& qvTitleUtilities::getUserNames(qvReference<qvRemoteTask>& task, const uint64_t* userIDs,
                                                          uint32_t count, qvUserNameInfo* results) {
  task.release();
  if (count && !userIDs) {
    return qvFailServiceParams(task, kLog);
  }
  // Computed in 64 bits because a large count times the typed size can exceed 32 bits. A size
  // above 0x7FFFFFFF leaves m null, so the call ends in the same parameter failure as a buffer
  // that could not be made.
  uint64_t size = static_cast<uint64_t>(count) * QV_TYPED_SIZE_UINT64;
  qvReference<qvTaskByteBuffer> m = size <= 0x7FFFFFFF ? qvBeginServiceTask(static_cast<uint32_t>(size), kService, 9)
                                                       : qvReference<qvTaskByteBuffer>();
  if (!m) {
    return qvFailServiceParams(task, kLog);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!m->writeUInt64(userIDs[i])) {
      return qvFailServiceParams(task, kLog);
    }
  }
  return qvFinishServiceTask(m_taskManager, task, m, results, count, kLog);
}
