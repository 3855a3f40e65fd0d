#pragma once
// Tags (service 52): an entity's tag pairs in a category.
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvRemoteTaskManager.h"

class qvTags {
 public:
  explicit qvTags(qvRemoteTaskManager* manager) : m_taskManager(manager) {}
  // Pairs holding an all-ones value are left out.
  qvReference<qvRemoteTask>& setTags(qvReference<qvRemoteTask>& task, uint32_t category, uint64_t entityID,
                                     const qvTagPair* tags, uint32_t count);

 private:
  qvRemoteTaskManager* m_taskManager;
};
