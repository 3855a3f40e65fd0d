// Task sets and their registry. Each set is used by its owning module's thread only: no lock.
#include "core/task_set.h"

#include "core/error.h"

namespace {
struct TaskSetEntry {
  TaskSet* set;
  const char* name;
};
// An entry with a null set is free.
TaskSetEntry s_registry[TASK_SET_MAX_SETS];
int32_t s_setCount;

// Kind, parameter and state keep their old values, so the active flag must be tested before kind
// or parameter is trusted.
void ReleaseSlot(TaskSlot* slot) {
  slot->task.release();
  slot->active = 0;
  slot->userData = nullptr;
}
}  // namespace

// Takes the first free entry; entry 0 gives id 1. The name pointer is stored without copying the
// text, so the text must outlive the registration.
void TaskManager_ConstructTaskSet(TaskSet* set, const char* name) {
  int32_t entry = 0;
  while (entry < TASK_SET_MAX_SETS && s_registry[entry].set) ++entry;
  if (entry == TASK_SET_MAX_SETS) {
    Com_RaiseError(ERR_FATAL, "TaskManager_ConstructTaskSet: MAX_TASK_SETS exceeded.");
    return;
  }
  s_registry[entry] = {set, name};
  set->id = entry + 1;
  for (TaskSlot& slot : set->slots) ReleaseSlot(&slot);
  ++s_setCount;
}

// Reserves the slot with an empty task reference; the caller stores the remote task in it.
TaskSlot* TaskManager_StartTask(TaskSet* set, uint8_t parameter, int32_t kind) {
  for (TaskSlot& slot : set->slots) {
    if (slot.active) continue;
    slot.task.release();
    slot.kind = kind;
    slot.parameter = parameter;
    slot.state = 1;
    slot.active = 1;
    return &slot;
  }
  return nullptr;
}

bool TaskManager_IsTaskActive(const TaskSet* set, int32_t kind) {
  for (const TaskSlot& slot : set->slots)
    if (slot.active && slot.kind == kind) return true;
  return false;
}

bool TaskManager_IsTaskActiveWithParam(const TaskSet* set, int32_t kind, uint8_t parameter) {
  for (const TaskSlot& slot : set->slots)
    if (slot.active && slot.kind == kind && slot.parameter == parameter) return true;
  return false;
}

// The cancel must come before the release, which gives up the reference. A slot that was never
// started is left alone, and the result is true either way.
bool TaskManager_CancelTask(TaskSlot* slot) {
  if (slot->state == 1) {
    if (slot->task) slot->task->cancel();
    ReleaseSlot(slot);
  }
  return true;
}

bool TaskManager_CancelTasks(TaskSet* set, int32_t kind, uint8_t parameter) {
  for (TaskSlot& slot : set->slots)
    if (slot.active && slot.kind == kind && slot.parameter == parameter) TaskManager_CancelTask(&slot);
  return true;
}

void TaskManager_ClearTask(TaskSlot* slot) { ReleaseSlot(slot); }

// Expects the start of a full 32-slot table. Tasks are released without being cancelled.
void TaskManager_ClearTasksForParam(TaskSlot* slots, uint8_t parameter) {
  for (int32_t i = 0; i < TASK_SET_SLOT_COUNT; ++i)
    if (slots[i].parameter == parameter) ReleaseSlot(&slots[i]);
}

int32_t TaskManager_GetTaskSetCount() { return s_setCount; }

// Null for an id outside 1..32 or a free entry.
const char* TaskManager_GetTaskSetName(int32_t id) {
  return id >= 1 && id <= TASK_SET_MAX_SETS && s_registry[id - 1].set ? s_registry[id - 1].name : nullptr;
}

void TaskManager_ResetRegistryForTest() {
  for (TaskSetEntry& e : s_registry) e = {};
  s_setCount = 0;
}
