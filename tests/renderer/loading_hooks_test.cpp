// Loading hooks: the shadow-map switch, the per-map slot list and rings, and the device lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/dvar_test_fixture.h"
#include "core/threads.h"
#include "platform/thread.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"

namespace {

// Checks renderer hooks used around map loading, without a real device. Suspending shadow maps
// takes effect only while the database is idle, so the fixture creates the database events and
// marks it idle before touching the switch. The list and ring tests clear the global per-map
// structures and then walk their links. The lock test uses a second thread to show that a
// recursive hold ends only with its last release.
class LoadingHooks : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Sys_CreateDatabaseEvents();
    sm_enable = Dvar_DefineBool("sm_enable", true, 0, "Enable shadow mapping");
    Sys_SetDatabaseIdle(false);
    // Resuming reads sm_enable and needs an idle database, so this comes after both are set up.
    R_SetShadowMapsSuspended(0);
  }
  void TearDown() override {
    Sys_SetDatabaseIdle(false);
    sm_enable = nullptr;
    R_SetShadowMapsSuspended(0);
    DvarFixture::TearDown();
  }
};

TEST_F(LoadingHooks, ShadowMapSwitchDuringAndAfterALoad) {
  ASSERT_EQ(R_GetShadowMapSwitch(), 1);
  Sys_ClearDatabaseIdle();  // a zone load is in progress
  R_SetShadowMapsSuspended(1);
  EXPECT_EQ(R_GetShadowMapSwitch(), 1) << "nothing changes while a load runs";
  Sys_SetDatabaseIdle(false);
  // The request made during the load left the switch at 1, so it is made again now that the
  // database is idle.
  R_SetShadowMapsSuspended(1);
  EXPECT_EQ(R_GetShadowMapSwitch(), 0);
  Dvar_SetBool(sm_enable, false);
  R_SetShadowMapsSuspended(0);
  EXPECT_EQ(R_GetShadowMapSwitch(), 0) << "resuming follows sm_enable";
  Dvar_SetBool(sm_enable, true);
  R_SetShadowMapsSuspended(0);
  EXPECT_EQ(R_GetShadowMapSwitch(), 1);
}

TEST_F(LoadingHooks, PerMapSlotListWalksInOrder) {
  int marker = 0;
  // Plants a non-null entry so that the clearing below has something to remove.
  R_SetPerLightSModelTableForTest(3, &marker);
  R_ClearPerMapSlots();
  for (int32_t i = 0; i < R_PER_LIGHT_SMODEL_TABLES; ++i) EXPECT_EQ(R_GetPerLightSModelTables()[i], nullptr);
  const PerMapList* list = R_GetPerMapList();
  const PerMapSlot* slot = list->head;
  for (int32_t i = 0; i < R_PER_MAP_SLOT_COUNT; ++i) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->number, i);
    EXPECT_EQ(slot->kind, 6);
    EXPECT_EQ(slot->renderTarget, R_NO_RENDER_TARGET);
    if (i > 0) {
      EXPECT_EQ(slot->prev->number, i - 1);
    }
    if (i == R_PER_MAP_SLOT_COUNT - 1) {
      EXPECT_EQ(slot, list->tail);
    }
    // The last slot's next link is not followed; the tail check above ends the walk instead.
    slot = i + 1 < R_PER_MAP_SLOT_COUNT ? slot->next : nullptr;
  }
  EXPECT_EQ(list->counts[0][0], 6);
  EXPECT_EQ(list->counts[1][1], 6);
}

TEST_F(LoadingHooks, PerMapRingsAreClosed) {
  R_ClearPerMapRings();
  for (int32_t bank = 0; bank < R_PER_MAP_RING_BANKS; ++bank) {
    const PerMapRingSlot* start = R_GetPerMapRingStart(bank);
    ASSERT_EQ(start, R_GetPerMapRingSlots(bank));
    const PerMapRingSlot* slot = start;
    for (int32_t j = 0; j < R_PER_MAP_RING_SLOTS; ++j) {
      EXPECT_EQ(slot->number, j);
      EXPECT_EQ(slot->used, 1);
      // Checking the back link at each step, the last one included, also covers the wrap from the
      // final slot to the first.
      EXPECT_EQ(slot->next->prev, slot);
      slot = slot->next;
    }
    EXPECT_EQ(slot, start) << "70 steps come back to the first slot";
    EXPECT_EQ(start->prev->number, R_PER_MAP_RING_SLOTS - 1);
    EXPECT_NE(start->prev, R_GetPerMapRingSlots(1 - bank) + R_PER_MAP_RING_SLOTS - 1) << "banks stay apart";
  }
}

TEST_F(LoadingHooks, DeviceLockRecursionAndOwner) {
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
  R_AcquireDeviceLock();
  R_AcquireDeviceLock();
  const int32_t me = static_cast<int32_t>(Plat_CurrentThreadId());
  EXPECT_EQ(R_GetDeviceLockOwner(), me);
  EXPECT_EQ(R_GetDeviceLockDepth(), 2);

  std::atomic<bool> acquired{false};
  std::atomic<int32_t> ownerInside{0};
  std::thread other([&] {
    R_AcquireDeviceLock();
    acquired = true;
    ownerInside = R_GetDeviceLockOwner();
    R_ReleaseDeviceLock();
  });
  R_ReleaseDeviceLock();
  EXPECT_EQ(R_GetDeviceLockOwner(), me) << "still held once";
  // Cannot fail by timing: whether or not the other thread has started, it cannot get the lock
  // while this thread holds it once.
  EXPECT_FALSE(acquired.load());
  R_ReleaseDeviceLock();
  // Must come after the second release, or the join would wait for a thread that is itself waiting
  // for the lock.
  other.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_NE(ownerInside.load(), me);
  EXPECT_NE(ownerInside.load(), -1);
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
  EXPECT_EQ(R_GetDeviceLockDepth(), 0);
}

TEST_F(LoadingHooks, FenceAndDeviceObjectsWithoutADevice) {
  // With no device these calls only have to return, and the buffer getter has to give null.
  R_LockGpuFence();
  R_WaitForGpuFence();
  R_IssueGpuFence();
  R_WaitForGpuFence();  // nothing was issued: returns at once
  R_UnlockGpuFence();
  R_KeepPerPrimConstantBuffer();
  EXPECT_EQ(R_GetPerPrimConstantBuffer(), nullptr);
  R_ForgetPerPrimConstantBuffer();
  R_ReleaseSceneDeviceObject();
}

}  // namespace
