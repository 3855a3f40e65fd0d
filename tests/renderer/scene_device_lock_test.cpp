// The render device lock's main-thread form: re-entered and released on one thread, and waiting
// for a worker that holds it while window messages keep being pumped.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/threads.h"
#include "platform/thread.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_lock.h"

namespace {

std::atomic<int32_t> g_pumps{0};
std::atomic<bool> g_releaseWorker{false};
void CountingPump() {
  // The worker lets go once the main thread has pumped a few times while waiting.
  if (g_pumps.fetch_add(1) + 1 >= 3) g_releaseWorker = true;
}

TEST(SceneDeviceLock, ReenteredAndReleasedOnTheMainThread) {
  ASSERT_TRUE(Sys_OnMainThread());
  g_pumps = 0;
  R_SetDeviceLockPumpForTest(CountingPump);
  R_LockDevice();
  R_LockDevice();
  EXPECT_EQ(R_GetDeviceLockOwner(), static_cast<int32_t>(Plat_CurrentThreadId()));
  EXPECT_EQ(R_GetDeviceLockDepth(), 2);
  R_ReleaseDeviceLock();
  EXPECT_EQ(R_GetDeviceLockDepth(), 1);
  R_ReleaseDeviceLock();
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
  EXPECT_EQ(R_GetDeviceLockDepth(), 0);
  EXPECT_EQ(g_pumps.load(), 0) << "a free lock is taken without pumping";
  R_SetDeviceLockPumpForTest(nullptr);
}

TEST(SceneDeviceLock, MainThreadPumpsWhileAWorkerHoldsIt) {
  ASSERT_TRUE(Sys_OnMainThread());
  g_pumps = 0;
  g_releaseWorker = false;
  R_SetDeviceLockPumpForTest(CountingPump);
  std::atomic<bool> held{false};
  std::atomic<int32_t> workerId{0};
  std::thread worker([&] {
    R_LockDevice();  // not the main thread: the plain wait
    workerId = static_cast<int32_t>(Plat_CurrentThreadId());
    held = true;
    while (!g_releaseWorker.load()) std::this_thread::yield();
    R_ReleaseDeviceLock();
  });
  while (!held.load()) std::this_thread::yield();
  EXPECT_EQ(R_GetDeviceLockOwner(), workerId.load());
  R_LockDevice();
  EXPECT_GE(g_pumps.load(), 3);
  EXPECT_EQ(R_GetDeviceLockOwner(), static_cast<int32_t>(Plat_CurrentThreadId()));
  EXPECT_EQ(R_GetDeviceLockDepth(), 1);
  R_ReleaseDeviceLock();
  worker.join();
  EXPECT_EQ(R_GetDeviceLockOwner(), -1);
  R_SetDeviceLockPumpForTest(nullptr);
}

TEST(SceneDeviceLock, ResetFrameTablesClearsTableAndFlag) {
  R_FillFrameTablesForTest(0xAB);
  R_ResetFrameTables();
  const unsigned char* t = R_GetFrameTablesForTest();
  for (int i = 0; i <= 256; ++i) ASSERT_EQ(t[i], 0) << i;
}

}  // namespace
