// Task sets: the registry, taking and finding slots, cancelling and clearing with the remote
// task references they hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/error_trap.h"
#include "core/task_set.h"

namespace {

int g_liveTasks;

class FakeTask : public qvRemoteTask {
 public:
  FakeTask() {
    m_status = QV_PENDING;
    ++g_liveTasks;
  }
  ~FakeTask() override { --g_liveTasks; }
  // Plain heap storage: the test installs no online-library memory hooks.
  static void* operator new(size_t size) noexcept { return std::malloc(size); }
  static void operator delete(void* p) noexcept { std::free(p); }
};

class TaskSetTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    TaskManager_ResetRegistryForTest();
    g_liveTasks = 0;
    TaskManager_ConstructTaskSet(&set, "Live_Init");
  }
  void TearDown() override {
    for (TaskSlot& slot : set.slots) slot.task.release();
    TaskManager_ResetRegistryForTest();
    ErrorTrapFixture::TearDown();
  }

  // Starts a task of the kind for the controller and hands it a remote task; returns the slot.
  TaskSlot* Start(uint8_t controller, int32_t kind, qvReference<qvRemoteTask>* keep = nullptr) {
    TaskSlot* slot = TaskManager_StartTask(&set, controller, kind);
    if (slot) {
      slot->task = new FakeTask();
      slot->userData = &set;
      if (keep) *keep = slot->task;
    }
    return slot;
  }

  TaskSet set{};
};

TEST_F(TaskSetTest, RegistryNamesSetsAndRefusesTheThirtyThird) {
  EXPECT_EQ(set.id, 1);
  EXPECT_STREQ(TaskManager_GetTaskSetName(1), "Live_Init");
  static TaskSet more[31];
  for (int i = 0; i < 31; ++i) TaskManager_ConstructTaskSet(&more[i], "Squads");
  EXPECT_EQ(more[30].id, 32);
  EXPECT_EQ(TaskManager_GetTaskSetCount(), 32);
  static TaskSet extra;
  std::string fatal = QzTest_FatalMessage([] { TaskManager_ConstructTaskSet(&extra, "LB_Init"); });
  EXPECT_NE(fatal.find("TaskManager_ConstructTaskSet: MAX_TASK_SETS exceeded."), std::string::npos) << fatal;
  EXPECT_EQ(TaskManager_GetTaskSetCount(), 32);
}

TEST_F(TaskSetTest, ConstructingReleasesWhatTheSlotsHeld) {
  Start(0, 7);
  EXPECT_EQ(g_liveTasks, 1);
  TaskManager_ConstructTaskSet(&set, "Live_Init");
  EXPECT_EQ(g_liveTasks, 0);
  EXPECT_FALSE(set.slots[0].active);
  EXPECT_EQ(set.slots[0].userData, nullptr);
}

TEST_F(TaskSetTest, StartFindsTheFirstFreeSlotUntilFull) {
  for (int i = 0; i < TASK_SET_SLOT_COUNT; ++i) {
    TaskSlot* slot = Start(static_cast<uint8_t>(i % 4), 100 + i);
    ASSERT_EQ(slot, &set.slots[i]);
    EXPECT_EQ(slot->state, 1);
    EXPECT_TRUE(slot->active);
  }
  EXPECT_EQ(TaskManager_StartTask(&set, 0, 999), nullptr);
  for (int i = 0; i < TASK_SET_SLOT_COUNT; ++i) {
    EXPECT_EQ(set.slots[i].kind, 100 + i);  // the full set is left unchanged
    EXPECT_TRUE(set.slots[i].task);
  }
  TaskManager_ClearTask(&set.slots[5]);
  EXPECT_EQ(TaskManager_StartTask(&set, 2, 999), &set.slots[5]);
  EXPECT_FALSE(set.slots[5].task);  // a new start holds no task until the caller gives one
}

TEST_F(TaskSetTest, ActiveQueriesByKindAndParameter) {
  Start(0, 3);
  Start(1, 4);
  const struct {
    int32_t kind;
    int parameter;  // -1: any
    bool active;
  } cases[] = {{3, -1, true}, {4, -1, true}, {5, -1, false}, {3, 0, true}, {3, 1, false}, {4, 1, true}};
  for (const auto& c : cases) {
    bool got = c.parameter < 0 ? TaskManager_IsTaskActive(&set, c.kind)
                               : TaskManager_IsTaskActiveWithParam(&set, c.kind, static_cast<uint8_t>(c.parameter));
    EXPECT_EQ(got, c.active) << c.kind << " " << c.parameter;
  }
  TaskManager_ClearTask(&set.slots[0]);
  EXPECT_FALSE(TaskManager_IsTaskActive(&set, 3));
}

TEST_F(TaskSetTest, CancelMarksTheTaskAndDropsTheReference) {
  qvReference<qvRemoteTask> held;
  TaskSlot* slot = Start(0, 3, &held);
  EXPECT_TRUE(TaskManager_CancelTask(slot));
  EXPECT_EQ(held->getStatus(), QV_CANCELLED);
  EXPECT_FALSE(slot->task);
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(slot->userData, nullptr);
  EXPECT_EQ(slot->state, 1);  // the state stays once set
  held.release();
  EXPECT_EQ(g_liveTasks, 0);

  // A slot that never started a task is left alone.
  TaskSlot& fresh = set.slots[10];
  fresh.task = new FakeTask();
  fresh.userData = &set;
  EXPECT_TRUE(TaskManager_CancelTask(&fresh));
  EXPECT_TRUE(fresh.task);
  EXPECT_EQ(fresh.task->getStatus(), QV_PENDING);
  EXPECT_EQ(fresh.userData, &set);
}

TEST_F(TaskSetTest, CancelTasksTakesOnlyTheKindAndParameter) {
  qvReference<qvRemoteTask> a, b, c;
  Start(0, 3, &a);
  Start(1, 3, &b);
  Start(0, 4, &c);
  EXPECT_TRUE(TaskManager_CancelTasks(&set, 3, 0));
  EXPECT_EQ(a->getStatus(), QV_CANCELLED);
  EXPECT_EQ(b->getStatus(), QV_PENDING);
  EXPECT_EQ(c->getStatus(), QV_PENDING);
  EXPECT_FALSE(set.slots[0].active);
  EXPECT_TRUE(set.slots[1].active);
  EXPECT_TRUE(set.slots[2].active);
}

TEST_F(TaskSetTest, ClearingReleasesWithoutCancelling) {
  qvReference<qvRemoteTask> a;
  Start(2, 3, &a);
  TaskManager_ClearTask(&set.slots[0]);
  EXPECT_EQ(a->getStatus(), QV_PENDING);
  EXPECT_FALSE(set.slots[0].task);

  // Clearing by parameter takes inactive slots of that parameter too.
  Start(1, 5);
  Start(2, 6);
  TaskSlot& inactive = set.slots[5];
  inactive.parameter = 2;
  inactive.task = new FakeTask();
  EXPECT_EQ(g_liveTasks, 4);  // a, the two started ones and the inactive slot's
  TaskManager_ClearTasksForParam(set.slots, 2);
  EXPECT_FALSE(set.slots[1].active);  // the kind 6 task of controller 2
  EXPECT_TRUE(set.slots[0].active);   // controller 1's
  EXPECT_FALSE(inactive.task);
  EXPECT_EQ(g_liveTasks, 2);  // a, still held here, and controller 1's
}

}  // namespace
