#include "online/qvLobby/qvTags/qvTags.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
const qvServiceLog kLog = {"tags", "qvLobby/qvTags/qvTags"};
}

qvReference<qvRemoteTask>& qvTags::setTags(qvReference<qvRemoteTask>& task, uint32_t category, uint64_t entityID,
                                           const qvTagPair* tags, uint32_t count) {
  task.release();
  if ((count && !tags) || count > 0x1000000u) {
    return task;
  }
  uint32_t valid = 0;
  for (uint32_t i = 0; i < count; ++i) {
    valid += tags[i].isValid() ? 1 : 0;
  }
  uint32_t size = QV_TYPED_SIZE_UINT32 + QV_TYPED_SIZE_UINT64 + 10 + valid * 16 + 1;
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(size, 52, 2);
  if (m) {
    m->writeUInt32(category);
    m->writeUInt64(entityID);
    // Inside the array the type tags are off, so each pair writes its two raw values.
    m->writeArrayStart(QV_TYPE_UINT64, valid * 2, 8);
    for (uint32_t i = 0; i < count; ++i) {
      if (tags[i].isValid()) {
        tags[i].serialize(*m);
      }
    }
    m->writeArrayEnd();
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog, false);
}
