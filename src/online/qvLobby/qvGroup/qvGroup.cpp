#include "online/qvLobby/qvGroup/qvGroup.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 28;
const qvServiceLog kLog = {"groups", "qvLobby/qvGroup/qvGroup"};

void PutLE32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
}  // namespace

qvReference<qvRemoteTask>& qvGroup::setGroups(qvReference<qvRemoteTask>& task, const uint32_t* groupIDs, uint32_t count) {
  task.release();
  if ((count && !groupIDs) || count > 0x10000000u) {
    return qvFailServiceParams(task, kLog);
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(10 + count * 4 + 1, kService, 1);
  if (!m || !m->writeArrayStart(QV_TYPE_UINT32, count, 4)) {
    return qvFailServiceParams(task, kLog);
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b[4];
    PutLE32(b, groupIDs[i]);
    if (!m->write(b, 4)) {
      m->writeArrayEnd();
      return qvFailServiceParams(task, kLog);
    }
  }
  m->writeArrayEnd();
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}
