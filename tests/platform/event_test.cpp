/*
 * Checks event signalling and thread start-up through real waits, first on one thread and then
 * across two. A wait with timeout 0 only polls, so the single-threaded tests can read an event's
 * state without blocking. The cross-thread tests create a thread that stays held, resume or join
 * it, and read its result from an atomic after the join.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/thread.h"

namespace {

TEST(PlatEvent, ManualResetStaysSignalledForEveryWaiter) {
  PlatEvent* e = Plat_CreateEvent(true, false);
  EXPECT_FALSE(Plat_WaitEvent(e, 0));
  Plat_SetEvent(e);
  EXPECT_TRUE(Plat_WaitEvent(e, 0));
  EXPECT_TRUE(Plat_WaitEvent(e, 0));
  Plat_ResetEvent(e);
  EXPECT_FALSE(Plat_WaitEvent(e, 0));
  Plat_DestroyEvent(e);
}

TEST(PlatEvent, AutoResetReleasesOneWait) {
  PlatEvent* e = Plat_CreateEvent(false, true);
  EXPECT_TRUE(Plat_WaitEvent(e, 0));
  EXPECT_FALSE(Plat_WaitEvent(e, 0));
  Plat_DestroyEvent(e);
}

TEST(PlatEvent, TimedWaitTimesOutAfterRoughlyTheTimeout) {
  PlatEvent* e = Plat_CreateEvent(true, false);
  uint32_t t0 = Plat_SystemMilliseconds();
  EXPECT_FALSE(Plat_WaitEvent(e, 30));
  uint32_t elapsed = Plat_SystemMilliseconds() - t0;
  // The unsigned difference stays right even if the counter wraps between readings. The lower
  // bound allows 29 for a 30 ms wait; the upper one is loose for busy machines.
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 5000u);
  Plat_DestroyEvent(e);
}

struct WaitArgs {
  PlatEvent* event;
  std::atomic<int> woke{0};
};

void WaitForever(void* p) {
  auto* args = static_cast<WaitArgs*>(p);
  if (Plat_WaitEvent(args->event, PLAT_WAIT_INFINITE)) args->woke.fetch_add(1);
}

TEST(PlatEvent, SetWakesAnInfiniteWaitOnAnotherThread) {
  WaitArgs args;
  args.event = Plat_CreateEvent(false, false);
  uint32_t id = 0;
  PlatThread* t = Plat_CreateThread(WaitForever, &args, "waiter", 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, Plat_CurrentThreadId());
  Plat_ResumeThread(t);
  Plat_Sleep(20);
  EXPECT_EQ(args.woke.load(), 0);
  Plat_SetEvent(args.event);
  // The join must precede the destroy, because the waiter uses both the event and the stack-held
  // args until it returns.
  Plat_JoinThread(t);
  EXPECT_EQ(args.woke.load(), 1);
  Plat_DestroyEvent(args.event);
}

void MarkRan(void* p) { static_cast<std::atomic<int>*>(p)->store(1); }

TEST(PlatThread, CreatedThreadWaitsForResume) {
  std::atomic<int> ran{0};
  PlatThread* t = Plat_CreateThread(MarkRan, &ran, "held", 0, nullptr);
  ASSERT_NE(t, nullptr);
  Plat_Sleep(20);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_FALSE(Plat_IsThreadResumed(t));
  Plat_JoinThread(t);  // resumes first
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
