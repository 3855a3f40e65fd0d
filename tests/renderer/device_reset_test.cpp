// The lost-device reset around what else is running (a render thread keeping the screen alive,
// queued draw jobs) and the release of the device objects, against the recording device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "common/render_device_fake.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/sys_events.h"
#include "core/threads.h"
#include "core/worker.h"
#include "platform/console.h"
#include "platform/event.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_occlusion_queries.h"
#include "renderer/scene/r_world.h"

namespace {

class FakeDeviceTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    r_loadForRenderer = nullptr;
    R_RegisterRendererDvarsOnce();
    Plat_TakeQuitSignal();
  }
  void TearDown() override {
    Plat_TakeQuitSignal();
    Sys_FreeEvents();
    if (R_HasDevice()) R_ReleaseDeviceObjects(0, false);
    fake_.Uninstall();
    for (int32_t list = 0; list < 3; ++list) *R_GetZoneDeviceSlot(list, 1) = {};
    R_AttachPermanentConstantBufferArrays();
    r_loadForRenderer = nullptr;
    DvarFixture::TearDown();
  }
  FakeRenderDevice fake_;
};

// The reset's waits pump the window messages, and the pump's device check must not start a
// second reset inside the first.
class DeviceResetWithRenderThread : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    R_SetRenderThreadPresentForTest(true);
  }
  void TearDown() override {
    R_SetRenderThreadPresentForTest(false);
    // Signals the reset left unconsumed must not reach a later test's render thread.
    const RenderThreadEvents* events = R_GetRenderThreadEvents();
    for (PlatEvent* event : {events->wake, events->deviceReturned, events->idle, events->deviceReleased})
      Plat_ResetEvent(event);
    FakeDeviceTest::TearDown();
  }
};

TEST_F(DeviceResetWithRenderThread, ThePumpInsideTheResetStartsNoSecondReset) {
  fake_.Install();
  R_BeginRemoteScreenUpdate();
  r_dx.deviceLost = 1;
  const RenderThreadEvents* events = R_GetRenderThreadEvents();
  std::atomic<bool> resetDone{false};
  bool quitTaken = false;
  std::thread renderThread([&] {
    R_AcknowledgeFromRenderThread();
    while (R_GetRemoteUpdateDepth() != 0) std::this_thread::yield();
    // A quit request shows that the wait for the second acknowledgement has pumped messages.
    Plat_RaiseQuitSignalForTest(SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Plat_PendingQuitSignal() != 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    quitTaken = Plat_PendingQuitSignal() == 0;
    R_AcknowledgeFromRenderThread();
    // Then it hands the device over whenever asked, until the reset is over.
    while (!resetDone.load()) {
      Plat_SetEvent(events->idle);
      Plat_SetEvent(events->deviceReleased);
      std::this_thread::yield();
    }
  });
  EXPECT_FALSE(R_CheckDevice());
  resetDone = true;
  renderThread.join();
  EXPECT_TRUE(quitTaken);
  EXPECT_EQ(fake_.CallsStartingWith("createSwapChain").size(), 1u) << ::testing::PrintToString(fake_.calls);
  EXPECT_EQ(r_dx.deviceLost, 0);
  // The update that the reset suspended is running again.
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 1);
}

// Without a render thread: a draw job still queued when the device is found lost records
// before the reset releases what it draws with.
class DeviceResetWithDrawJobs : public FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Sys_CreateWorkerWakeEvent();
    std::memcpy(savedDefs_, s_workerCmdDefs, sizeof savedDefs_);
    Worker_InitQueues();
    s_current = this;
    drawRuns_ = 0;
    swapChainsSeenByDraw_ = -1;
  }
  void TearDown() override {
    Worker_WaitAll();
    std::memcpy(s_workerCmdDefs, savedDefs_, sizeof savedDefs_);
    s_current = nullptr;
    FakeDeviceTest::TearDown();
  }
  static void RecordDraw(const void*) {
    ++drawRuns_;
    swapChainsSeenByDraw_ = static_cast<int>(s_current->fake_.CallsStartingWith("createSwapChain").size());
  }
  static inline DeviceResetWithDrawJobs* s_current;
  static inline int drawRuns_;
  static inline int swapChainsSeenByDraw_;
  WorkerCmdDef savedDefs_[WRKCMD_COUNT];
};

TEST_F(DeviceResetWithDrawJobs, QueuedDrawJobsFinishBeforeTheReset) {
  fake_.Install();
  s_workerCmdDefs[WRKCMD_DRAW].run = RecordDraw;
  const uint8_t cmd[24] = {};
  Worker_QueueCmd(WRKCMD_DRAW, cmd);
  r_dx.deviceLost = 1;
  EXPECT_FALSE(R_CheckDevice());
  EXPECT_EQ(drawRuns_, 1);
  EXPECT_EQ(swapChainsSeenByDraw_, 0) << "the job ran after the swap chain was made again";
  EXPECT_EQ(s_workerQueues[WRKCMD_DRAW].outstanding, 0);
  EXPECT_EQ(fake_.CallsStartingWith("createSwapChain").size(), 1u);
}

// A slot kept across resets goes with the device: left in use, it would stay lost to the
// effects, and a later release of the kept slot would free whoever holds it by then.
TEST_F(FakeDeviceTest, ReleasingTheDeviceFreesTheKeptOcclusionSlot) {
  struct Case {
    bool keepDevice;
    bool minimalResources;
    bool slotFreed;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    R_ForgetOcclusionQueriesForTest();
    R_InitOcclusionQueries();
    R_SetKeptOcclusionQuery(-1);
    fake_.Install();
    r_dx.minimalResources = c.minimalResources ? 1 : 0;
    const uint16_t kept = R_AllocOcclusionQuery(7, nullptr, 0, 0.0f);
    ASSERT_EQ(kept, 0);
    R_SetKeptOcclusionQuery(kept);
    R_ReleaseDeviceObjects(0, c.keepDevice);
    EXPECT_EQ(R_GetOcclusionQuery(kept)->inUse == 0, c.slotFreed) << c.keepDevice << c.minimalResources;
    // Released once: the next owner of the slot keeps it through a second release.
    if (c.slotFreed) {
      ASSERT_EQ(R_AllocOcclusionQuery(8, nullptr, 0, 0.0f), kept);
      fake_.Install();
      R_ReleaseDeviceObjects(0, false);
      EXPECT_EQ(R_GetOcclusionQuery(kept)->inUse, 1);
    }
    fake_.Uninstall();
  }
  R_SetKeptOcclusionQuery(-1);
  R_ForgetOcclusionQueriesForTest();
}

}  // namespace
