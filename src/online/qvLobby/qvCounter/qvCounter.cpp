#include "online/qvLobby/qvCounter/qvCounter.h"

#include "online/qvLobby/qvServiceTask.h"

namespace {
constexpr uint8_t kService = 23;
const qvServiceLog kLog = {"counters", "qvLobby/qvCounter/qvCounter"};
}  // namespace

qvReference<qvRemoteTask>& qvCounter::incrementCounters(qvReference<qvRemoteTask>& task, const qvCounterValue* values,
                                                        uint32_t count) {
  task.release();
  if ((count && !values) || count > 0x1000000u) {
    return task;
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(count * (sizeof(qvCounterValue) + 1), kService, 1);
  for (uint32_t i = 0; m && i < count; ++i) {
    values[i].serialize(*m);
  }
  return qvFinishServiceTask(m_taskManager, task, m, nullptr, 0, kLog);
}

qvReference<qvRemoteTask>& qvCounter::getCounterTotals(qvReference<qvRemoteTask>& task, qvCounterValue* values,
                                                       uint32_t count) {
  task.release();
  if ((count && !values) || count > 0x1000000u) {
    return qvFailServiceParams(task, kLog);
  }
  qvReference<qvTaskByteBuffer> m = qvBeginServiceTask(count * QV_TYPED_SIZE_UINT32, kService, 2);
  if (!m) {
    return qvFailServiceParams(task, kLog);
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!m->writeUInt32(values[i].counterID)) {
      return qvFailServiceParams(task, kLog);
    }
  }
  return qvFinishServiceTask(m_taskManager, task, m, values, count, kLog);
}
