#include "online/qvLobby/qvStats/qvStats.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 4;
const qvServiceLog kLog = {"stats", "qvLobby/qvStats/qvStats"};
}  // namespace

qvReference<qvRemoteTask>& qvStats::writeStats(qvReference<qvRemoteTask>& task, qvStatsInfo* const* rows,
                                               uint32_t count) {
  task.release();
  if (count && !rows) {
    return task;
  }
  // First pass only counts what the rows write (the game's rows append their own columns).
  qvReference<qvTaskByteBuffer> m = new qvTaskByteBuffer(0u, true);
  if (!m) {
    return task;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (rows[i]) {
      rows[i]->serialize(*m);
    }
  }
  m->write(nullptr, QV_TASK_MESSAGE_BASE_SIZE);
  if (!m->allocateBuffer() || !writeTaskHeader(m, kService, 1)) {
    return task;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (rows[i]) {
      rows[i]->serialize(*m);
    }
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}

qvReference<qvRemoteTask>& qvStats::readStatsByEntityID(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                                        const uint64_t* entityIDs, uint32_t count,
                                                        qvStatsInfo* results) {
  task.release();
  if ((count && !entityIDs) || count > 0x1000000u) {
    return qvFailServiceParams(task, kLog);
  }
  qvReference<qvTaskByteBuffer> m =
      qvBeginServiceTask(QV_TYPED_SIZE_UINT32 + count * QV_TYPED_SIZE_UINT64, kService, 3);
  if (!m || !m->writeUInt32(leaderboardID)) {
    return qvFailServiceParams(task, kLog);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!m->writeUInt64(entityIDs[i])) {
      return qvFailServiceParams(task, kLog);
    }
  }
  return qvFinishServiceTask(m_taskManager, task, m, results, count, kLog);
}

qvReference<qvRemoteTask>& qvStats::readStats(qvReference<qvRemoteTask>& task, uint8_t taskID, uint32_t leaderboardID,
                                              uint64_t value, qvStatsInfo* results, uint32_t maxNumResults) {
  task.release();
  qvReference<qvTaskByteBuffer> m =
      qvBeginServiceTask(2 * QV_TYPED_SIZE_UINT32 + QV_TYPED_SIZE_UINT64, kService, taskID);
  if (!m || !m->writeUInt32(leaderboardID) || !m->writeUInt64(value) || !m->writeUInt32(maxNumResults)) {
    return qvFailServiceParams(task, kLog);
  }
  return qvFinishServiceTask(m_taskManager, task, m, results, maxNumResults, kLog);
}

qvReference<qvRemoteTask>& qvStats::readStatsByRank(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                                    uint64_t firstRank, qvStatsInfo* results, uint32_t maxNumResults) {
  return readStats(task, 4, leaderboardID, firstRank, results, maxNumResults);
}

qvReference<qvRemoteTask>& qvStats::readStatsByPivot(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                                     uint64_t pivotEntityID, qvStatsInfo* results,
                                                     uint32_t maxNumResults) {
  return readStats(task, 5, leaderboardID, pivotEntityID, results, maxNumResults);
}
