// A lost device reset while a render thread keeps the screen alive: the reset's waits pump the
// window messages, and the pump's device check must not start a second reset inside the first.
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
#include "renderer/scene/r_world.h"

namespace {

class DeviceResetWithRenderThread : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("sys_smp_allowed", false, DVAR_WRITEPROTECTED, "");
    r_loadForRenderer = nullptr;
    R_RegisterRendererDvarsOnce();
    Plat_TakeQuitSignal();
    R_SetRenderThreadPresentForTest(true);
  }
  void TearDown() override {
    R_SetRenderThreadPresentForTest(false);
    const RenderThreadEvents* events = R_GetRenderThreadEvents();
    for (PlatEvent* event : {events->wake, events->deviceReturned, events->idle, events->deviceReleased})
      Plat_ResetEvent(event);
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
class DeviceResetWithDrawJobs : public DeviceResetWithRenderThread {
 protected:
  void SetUp() override {
    DeviceResetWithRenderThread::SetUp();
    R_SetRenderThreadPresentForTest(false);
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
    DeviceResetWithRenderThread::TearDown();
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

}  // namespace
