// The render-thread hand-off: without a render thread every step returns at once; with a test
// thread playing the render thread's side, the signals and acknowledgements of the protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>

#include "core/cmd.h"
#include "core/sys_events.h"
#include "core/threads.h"
#include "platform/console.h"
#include "platform/event.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_services.h"
#include "database/assets/world.h"
#include "renderer/scene/r_frame_scratch.h"
#include "renderer/scene/r_world.h"

namespace {

class Handoff : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    R_SetRenderThreadPresentForTest(false);
    R_SetCurrentFrameData(nullptr);
    R_SetFrameCountersForTest(0, 0, 0);
  }
  // Whether the event is signalled now; an auto-reset event is consumed by the poll.
  static bool Signalled(PlatEvent* event) { return Plat_WaitEvent(event, 0); }
};

TEST_F(Handoff, WithoutRenderThreadNothingWaitsOrChanges) {
  ASSERT_TRUE(Sys_OnMainThread());
  for (int i = 0; i < 3; ++i) R_BeginRemoteScreenUpdate();
  EXPECT_FALSE(R_IsRemoteScreenUpdateActive());
  R_EndRemoteScreenUpdate();
  EXPECT_EQ(R_SuspendRemoteScreenUpdates(), 0);
  R_ResumeRemoteScreenUpdates(3);
  R_ResumeRemoteScreenUpdates(0);
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 0);
  R_TakeRenderDeviceOwnership();
  EXPECT_FALSE(R_MainThreadOwnsDevice());
  R_GiveBackRenderDevice();
  // Off the main thread the suspend returns 0 at once as well.
  int32_t offMain = -1;
  std::thread([&] { offMain = R_SuspendRemoteScreenUpdates(); }).join();
  EXPECT_EQ(offMain, 0);
}

TEST_F(Handoff, NestedUpdatesSignalOnceAndWaitOnTheLastEnd) {
  R_SetRenderThreadPresentForTest(true);
  const RenderThreadEvents* events = R_GetRenderThreadEvents();
  R_BeginRemoteScreenUpdate();
  R_BeginRemoteScreenUpdate();
  EXPECT_TRUE(Signalled(events->wake));
  EXPECT_FALSE(Signalled(events->wake)) << "only the outermost begin wakes the render thread";
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 2);
  R_EndRemoteScreenUpdate();  // inner end: no wait
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 1);

  // The render thread acknowledges twice; the depth is 0 between the two acknowledgements.
  std::atomic<int32_t> depthSeenBetween{-1};
  std::thread renderThread([&] {
    R_AcknowledgeFromRenderThread();
    while (R_GetRemoteUpdateDepth() != 0) std::this_thread::yield();
    depthSeenBetween = R_GetRemoteUpdateDepth();
    R_AcknowledgeFromRenderThread();
  });
  R_EndRemoteScreenUpdate();
  renderThread.join();
  EXPECT_EQ(depthSeenBetween.load(), 0);
  EXPECT_FALSE(R_IsRemoteScreenUpdateActive());
}

TEST_F(Handoff, OffTheMainThreadBeginAndEndDoNothing) {
  R_SetRenderThreadPresentForTest(true);
  std::thread([] {
    R_BeginRemoteScreenUpdate();
    R_EndRemoteScreenUpdate();
  }).join();
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 0);
  EXPECT_FALSE(Signalled(R_GetRenderThreadEvents()->wake));
}

TEST_F(Handoff, TakeAndGiveBackTheDevice) {
  R_SetRenderThreadPresentForTest(true);
  const RenderThreadEvents* events = R_GetRenderThreadEvents();
  Plat_SetEvent(events->deviceReturned);
  std::thread renderThread([&] {
    Plat_SetEvent(events->idle);
    // Woken by the take, the render thread lets go of the device.
    Plat_WaitEvent(events->wake, PLAT_WAIT_INFINITE);
    Plat_SetEvent(events->deviceReleased);
  });
  R_TakeRenderDeviceOwnership();
  renderThread.join();
  EXPECT_TRUE(R_MainThreadOwnsDevice());
  EXPECT_FALSE(Signalled(events->deviceReturned)) << "the take resets the returned event";
  R_TakeRenderDeviceOwnership();  // already owned: returns at once
  R_GiveBackRenderDevice();
  EXPECT_FALSE(R_MainThreadOwnsDevice());
  EXPECT_TRUE(Signalled(events->deviceReturned));
}

TEST_F(Handoff, OutermostBeginReturnsTheDeviceFirst) {
  R_SetRenderThreadPresentForTest(true);
  const RenderThreadEvents* events = R_GetRenderThreadEvents();
  std::thread renderThread([&] {
    Plat_SetEvent(events->idle);
    Plat_WaitEvent(events->wake, PLAT_WAIT_INFINITE);
    Plat_SetEvent(events->deviceReleased);
  });
  R_TakeRenderDeviceOwnership();
  renderThread.join();
  ASSERT_TRUE(R_MainThreadOwnsDevice());
  R_BeginRemoteScreenUpdate();
  EXPECT_FALSE(R_MainThreadOwnsDevice());
  EXPECT_TRUE(Signalled(events->deviceReturned));
  EXPECT_TRUE(Signalled(events->wake));
  // Suspend ends the update with the render thread's two acknowledgements, resume begins it again.
  std::thread acks([] {
    R_AcknowledgeFromRenderThread();
    while (R_GetRemoteUpdateDepth() != 0) std::this_thread::yield();
    R_AcknowledgeFromRenderThread();
  });
  EXPECT_EQ(R_SuspendRemoteScreenUpdates(), 1);
  acks.join();
  R_ResumeRemoteScreenUpdates(1);
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 1);
  EXPECT_TRUE(Signalled(events->wake));
}

// A quit request raised while the main thread waits on the render thread. Each step of the
// render thread's side waits (bounded) for the request to be taken before it answers, so a
// wait that never looks at quit requests fails here instead of hanging.
class HandoffQuit : public Handoff {
 protected:
  void SetUp() override {
    Handoff::SetUp();
    Plat_TakeQuitSignal();
    ASSERT_EQ(Cmd_FindCommand("quit"), nullptr);
    quitRuns_ = 0;
    Cmd_LinkCommand("quit", [] { ++quitRuns_; }, &quitRecord_);
  }
  void TearDown() override {
    Cmd_UnlinkCommand("quit");
    Plat_TakeQuitSignal();
    Sys_FreeEvents();
    Handoff::TearDown();
  }
  // Raises a quit request and reports whether the main thread took it within a few seconds.
  static bool QuitTakenByMainThread() {
    Plat_RaiseQuitSignalForTest(SIGTERM);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Plat_PendingQuitSignal() != 0) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // The console line that a pump posts for a quit request, consumed.
  static bool QuitLinePosted() {
    SysEvent e = Sys_NextEvent();
    const bool posted = e.kind == SE_CONSOLE && e.data && std::strcmp(static_cast<const char*>(e.data), "quit") == 0;
    std::free(e.data);
    return posted;
  }
  static inline int quitRuns_;
  CmdRecord quitRecord_{};
};

TEST_F(HandoffQuit, TheLastEndHonoursQuitWhileItWaitsForAcknowledgements) {
  R_SetRenderThreadPresentForTest(true);
  R_BeginRemoteScreenUpdate();
  bool takenBeforeFirstAck = false;
  bool takenBeforeSecondAck = false;
  std::thread renderThread([&] {
    takenBeforeFirstAck = QuitTakenByMainThread();
    R_AcknowledgeFromRenderThread();
    while (R_GetRemoteUpdateDepth() != 0) std::this_thread::yield();
    takenBeforeSecondAck = QuitTakenByMainThread();
    R_AcknowledgeFromRenderThread();
  });
  R_EndRemoteScreenUpdate();
  renderThread.join();
  EXPECT_TRUE(takenBeforeFirstAck);
  EXPECT_TRUE(takenBeforeSecondAck);
  // The first wait runs the quit. The second also pumps the messages, which post it as a line
  // when the pump is the first to see it.
  const bool posted = QuitLinePosted();
  EXPECT_EQ(quitRuns_ + (posted ? 1 : 0), 2);
  EXPECT_EQ(R_GetRemoteUpdateDepth(), 0);
}

TEST_F(HandoffQuit, TakingTheDevicePumpsMessagesWhileTheRenderThreadHoldsIt) {
  R_SetRenderThreadPresentForTest(true);
  const RenderThreadEvents* events = R_GetRenderThreadEvents();
  bool taken = false;
  std::thread renderThread([&] {
    Plat_SetEvent(events->idle);
    Plat_WaitEvent(events->wake, PLAT_WAIT_INFINITE);
    taken = QuitTakenByMainThread();
    Plat_SetEvent(events->deviceReleased);
  });
  R_TakeRenderDeviceOwnership();
  renderThread.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(QuitLinePosted());
  EXPECT_TRUE(R_MainThreadOwnsDevice());
}

TEST_F(Handoff, SyncWithAndWithoutForce) {
  // The frame record holds the scene's pools: too large for the stack. A fresh one each case.
  std::unique_ptr<FrameData> frameRecord;
  struct Case {
    bool force;
    bool haveFrame;
    bool syncRequested;
    bool frameFinished;
  } cases[] = {
      {false, false, false, false}, {false, true, false, false}, {false, true, true, true},
      {true, true, false, true},    {true, false, false, false},
  };
  for (const Case& c : cases) {
    frameRecord = std::make_unique<FrameData>();
    FrameData& frame = *frameRecord;
    R_SetCurrentFrameData(c.haveFrame ? &frame : nullptr);
    if (c.syncRequested) R_FlagFrameForSync();
    R_SetFrameScratchForTest(0xAB, 7);
    R_SyncRenderThread(c.force);
    EXPECT_EQ(R_GetFrameScratchCount(), 0u);
    EXPECT_EQ(R_GetFrameScratch()[0], 0);
    EXPECT_EQ(R_GetFrameScratch()[R_FRAME_SCRATCH_SIZE - 1], 0);
    if (c.haveFrame) {
      EXPECT_EQ(R_GetCurrentFrameData() == nullptr, c.frameFinished);
    }
  }
}

TEST_F(Handoff, IssueNeverPostsWithoutRenderThread) {
  // The frame record holds the scene's pools: too large for the stack.
  auto frameRecord = std::make_unique<FrameData>();
  FrameData& frame = *frameRecord;
  R_SetCurrentFrameData(&frame);
  R_MarkFrameStage1Done();
  R_IssueFrameToRenderThread(2);
  EXPECT_EQ(frame.useRenderThread, 0);
  EXPECT_EQ(frame.handoffFlags, 2u);
  EXPECT_EQ(frame.stageDone[0], 1);
  EXPECT_EQ(frame.issuedFrame, 1u) << "the frame slot was taken and stamped";
  // Without a device or render thread nothing completes, and the slot wait never blocks.
  for (int i = 0; i < 5; ++i) R_WaitForFrameSlot();
  EXPECT_EQ(R_GetFrameCounters().issued, 6u);
  EXPECT_EQ(frame.issuedFrame, 6u);
}

TEST_F(Handoff, FrameSlotWaitFollowsTheCounters) {
  R_SetRenderThreadPresentForTest(true);
  R_SetFrameCountersForTest(2, 0, 0);
  R_WaitForFrameSlot();  // two in flight: proceeds
  EXPECT_EQ(R_GetFrameCounters().issued, 3u);

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    R_WaitForFrameSlot();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load()) << "three frames in flight: the wait holds";
  R_PublishCompletedFrames(1);
  waiter.join();
  FrameCounters counters = R_GetFrameCounters();
  EXPECT_EQ(counters.completed, 1u);
  EXPECT_EQ(counters.issued, 4u);
  R_FinishGpuWork();
  counters = R_GetFrameCounters();
  EXPECT_EQ(counters.completed, 4u);
  EXPECT_EQ(counters.completedSnapshot, 4u);
}

TEST_F(Handoff, FirstMarkedIndex) {
  struct Case {
    uint32_t bits[3];
    uint32_t count;
    bool found;
    uint32_t index;
  } cases[] = {
      {{0x1, 0, 0}, 64, false, 0},            // bit 0 is never tested
      {{0x0, 0x10, 0}, 64, true, 36},
      {{0x6, 0, 0}, 64, true, 1},
      {{0x0, 0, 0x1}, 64, true, 64},          // index N itself is covered
      {{0x0, 0, 0x2}, 64, false, 0},          // beyond N
      {{0x0, 0, 0}, 95, false, 0},
      {{0x80000000u, 0, 0}, 31, true, 31},
  };
  for (const Case& c : cases) {
    uint32_t view = 99;
    EXPECT_EQ(R_FindFirstMarkedIndexIn(c.bits, c.count, &view), c.found);
    EXPECT_EQ(view, c.index);
    EXPECT_EQ(R_FindFirstMarkedIndexIn(c.bits, c.count, nullptr), c.found);
  }
  // Without a world in use no index is covered.
  // The frame record holds the scene's pools: too large for the stack.
  auto frameRecord = std::make_unique<FrameData>();
  FrameData& frame = *frameRecord;
  uint32_t bits[1] = {0x2};
  frame.markedIndexBits = bits;
  uint32_t view = 5;
  EXPECT_FALSE(R_FindFirstMarkedIndex(&frame, &view));
  EXPECT_EQ(view, 0u);

  // With a world in use the leading light index is the count; a negative one covers nothing.
  auto world = std::make_unique<GfxMap>();
  R_SetWorldInUseForTest(world.get());
  struct WorldCase {
    int32_t leading;
    uint32_t bits;
    bool found;
    uint32_t index;
  };
  const WorldCase worldCases[] = {{1, 0x2, true, 1}, {0, 0x2, false, 0}, {3, 0x8, true, 3},
                                  {2, 0x8, false, 0}, {-1, 0x2, false, 0}};
  for (const WorldCase& c : worldCases) {
    world->leadingLightIndex = c.leading;
    bits[0] = c.bits;
    view = 77;
    EXPECT_EQ(R_FindFirstMarkedIndex(&frame, &view), c.found) << c.leading;
    EXPECT_EQ(view, c.index) << c.leading;
  }
  R_SetWorldInUseForTest(nullptr);
}

}  // namespace
