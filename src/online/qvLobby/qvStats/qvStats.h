#pragma once
// Stats (service 4): leaderboard writes and reads.
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvLobby/qvStats/qvStatsInfo.h"

class qvStats {
 public:
  explicit qvStats(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  qvReference<qvRemoteTask>& writeStats(qvReference<qvRemoteTask>& task, qvStatsInfo* const* rows, uint32_t count);
  qvReference<qvRemoteTask>& readStatsByEntityID(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                                 const uint64_t* entityIDs, uint32_t count, qvStatsInfo* results);
  qvReference<qvRemoteTask>& readStatsByRank(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                             uint64_t firstRank, qvStatsInfo* results, uint32_t maxNumResults);
  qvReference<qvRemoteTask>& readStatsByPivot(qvReference<qvRemoteTask>& task, uint32_t leaderboardID,
                                              uint64_t pivotEntityID, qvStatsInfo* results, uint32_t maxNumResults);

 private:
  qvReference<qvRemoteTask>& readStats(qvReference<qvRemoteTask>& task, uint8_t taskID, uint32_t leaderboardID,
                                       uint64_t value, qvStatsInfo* results, uint32_t maxNumResults);
  qvRemoteTaskManager* m_taskManager;
};
