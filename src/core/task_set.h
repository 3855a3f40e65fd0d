#pragma once
// Task sets: each module of the online integration that starts remote tasks owns a fixed table
// of 32 slots (by kind and controller) to ask whether a task is running, cancel it, or clear
// the slot once its reply was handled. A registry keeps the sets.
#include <cstdint>

#include "online/qvCore/qvReference.h"
#include "online/qvLobby/qvRemoteTask.h"

constexpr int32_t TASK_SET_SLOT_COUNT = 32;
constexpr int32_t TASK_SET_MAX_SETS = 32;

struct TaskSlot {
  int32_t state;  // 1 once a remote task was started in the slot (never reset)
  qvReference<qvRemoteTask> task;
  int32_t kind;   // the owning module's own numbering
  uint8_t active;
  uint8_t parameter;  // the controller
  void* userData;
};

struct TaskSet {
  int32_t id;  // 1-based place in the registry
  TaskSlot slots[TASK_SET_SLOT_COUNT];
};

void TaskManager_ConstructTaskSet(TaskSet* set, const char* name);
// The first inactive slot, taken for the kind and parameter; null when all are active.
TaskSlot* TaskManager_StartTask(TaskSet* set, uint8_t parameter, int32_t kind);
bool TaskManager_IsTaskActive(const TaskSet* set, int32_t kind);
bool TaskManager_IsTaskActiveWithParam(const TaskSet* set, int32_t kind, uint8_t parameter);
bool TaskManager_CancelTask(TaskSlot* slot);
bool TaskManager_CancelTasks(TaskSet* set, int32_t kind, uint8_t parameter);
void TaskManager_ClearTask(TaskSlot* slot);
// Every slot of the set with the parameter, active or not.
void TaskManager_ClearTasksForParam(TaskSlot* slots, uint8_t parameter);

int32_t TaskManager_GetTaskSetCount();
const char* TaskManager_GetTaskSetName(int32_t id);
// Empties the registry (tests only).
void TaskManager_ResetRegistryForTest();
