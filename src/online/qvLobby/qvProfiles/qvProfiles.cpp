#include "online/qvLobby/qvProfiles/qvProfiles.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 8;
const qvServiceLog kLog = {"profiles", "qvLobby/qvProfiles/qvProfiles"};
}  // namespace

qvReference<qvRemoteTask>& qvProfiles::getPublicInfos(qvReference<qvRemoteTask>& task, const uint64_t* userIDs,
                                                      qvProfileInfo* results, uint32_t count) {
  task.release();
  if ((count && !userIDs) || count > 0x1000000u) {
    return qvFailServiceParams(task, kLog);
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(count * QV_TYPED_SIZE_UINT64, kService, 1);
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

qvReference<qvRemoteTask>& qvProfiles::setPublicInfo(qvReference<qvRemoteTask>& task, const qvProfileInfo& profile) {
  task.release();
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(profile.sizeOf() + 1, kService, 3);
  if (m) {
    profile.serialize(*m);
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}
