/*
 * Exercises thread slots, the processor count, the frame lock shared by the main and server
 * threads, the clocks and the critical sections. Thread entry functions report through file-level
 * variables, which the test body polls or compares after the thread has run. The lock tests read
 * the lock word directly: 0 is free, 1 is the server and 2 is the main thread. Much of this state
 * belongs to the whole process, so the affinity tests end by reading the mask again and the lock
 * fixture frees the word around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"

namespace {

// The starting values are ones a correct run must change: a worker that never wrote would still
// appear to be on the main thread, in slot -1.
std::atomic<int> s_workerDone{0};
std::atomic<void*> s_workerVa{nullptr};
std::atomic<bool> s_workerOnMain{true};
std::atomic<int32_t> s_workerSlot{-1};
char s_workerText[64];

// The done flag is stored last. The test reads the plain text buffer only after seeing that flag,
// so the atomic store is what publishes the text to it.
void WorkerEntry(uint32_t slot) {
  s_workerSlot = Sys_GetCurrentThreadSlot();
  s_workerOnMain = Sys_OnMainThread();
  s_workerVa = Sys_GetThreadValue(THREAD_VALUE_VA);
  const char* text = va("worker %u", slot);
  I_CopyTerminated(s_workerText, text, sizeof(s_workerText));
  s_workerDone = 1;
}

// Worker index 3 is started, but its entry receives the thread slot number, which is why the text
// expected below is "worker 5".
TEST(ThreadSlots, SlotThreadsGetTheirOwnValuesAndIdentity) {
  EXPECT_TRUE(Sys_OnMainThread());
  EXPECT_EQ(Sys_GetCurrentThreadSlot(), THREAD_SLOT_MAIN);
  // The pointer is kept while the worker formats its own text. If both threads shared one va
  // buffer, the final comparison with "main 1" would fail.
  const char* mainText = va("main %d", 1);
  ASSERT_TRUE(Sys_StartWorkerThread(WorkerEntry, 3));
  EXPECT_EQ(s_threadSlots[THREAD_SLOT_WORKER0 + 3].processor, -1);
  Plat_Sleep(10);
  EXPECT_EQ(s_workerDone.load(), 0) << "worker threads are created held";
  Sys_ResumeSlotThread(THREAD_SLOT_WORKER0 + 3);
  // Polls for about five seconds at least, so a worker that never finishes fails the test instead
  // of hanging it.
  for (int i = 0; i < 5000 && !s_workerDone; ++i) Plat_Sleep(1);
  ASSERT_EQ(s_workerDone.load(), 1);
  EXPECT_EQ(s_workerSlot.load(), THREAD_SLOT_WORKER0 + 3);
  EXPECT_FALSE(s_workerOnMain.load());
  EXPECT_NE(s_workerVa.load(), Sys_GetThreadValue(THREAD_VALUE_VA));
  EXPECT_STREQ(s_workerText, "worker 5");
  EXPECT_STREQ(mainText, "main 1");
  EXPECT_STREQ(s_threadSlotNames[THREAD_SLOT_WORKER0 + 3], "Worker3");
}

// An empty mask still counts as one processor, 0xF0F counts its eight set bits, and 32 set bits
// are capped at 16. The last row has many high bits but gives 2, because only the low 32 bits are
// counted.
TEST(ThreadSlots, AffinityCountsLowBitsCappedAtSixteen) {
  struct Case {
    uint64_t mask;
    uint32_t count;
  } cases[] = {
      {0x0, 1}, {0x1, 1}, {0x80, 1}, {0x3, 2}, {0xF0F, 8}, {0xFFFFFFFFull, 16}, {0xFFFFFFFF00000003ull, 2},
  };
  for (const Case& c : cases) {
    Sys_InitAffinityFromMask(c.mask);
    EXPECT_EQ(Sys_GetCpuCount(), c.count) << std::hex << c.mask;
  }
  Sys_InitAffinity();
}

// A benchmark pinned to one processor starts its in-process server with the mask it gives.
TEST(ThreadSlots, TheStartUpReadsTheMaskATestGivesInsteadOfTheProcesssOwn) {
  Sys_SetAffinityMaskForTest(0);
  Sys_InitAffinity();
  const uint32_t own = Sys_GetCpuCount();
  // The given mask must produce a count that differs from the process's own, or the test could not
  // tell them apart: an own count of 2 gets three bits, any other gets two.
  const uint64_t given = own == 2 ? 0x7 : 0x3;
  Sys_SetAffinityMaskForTest(given);
  Sys_InitAffinity();
  EXPECT_EQ(Sys_GetCpuCount(), given == 0x7 ? 3u : 2u);
  // A mask of 0 withdraws the given one, so the next start-up reads the process's own mask again.
  Sys_SetAffinityMaskForTest(0);
  Sys_InitAffinity();
  EXPECT_EQ(Sys_GetCpuCount(), own);
}

TEST(ThreadSlots, OneProcessorForcesTimerModeTwoFromTheFirstFrame) {
  Sys_InitAffinityFromMask(0x1);
  Sys_SetThreadLockMode(0);
  Sys_SetThreadLockMode(1);  // ignored with one processor
  EXPECT_NE(Sys_GetThreadLockMode(), 1);
  Sys_UpdateThreadLockMode();
  EXPECT_EQ(Sys_GetThreadLockMode(), 2);
  Sys_InitAffinityFromMask(0x3);
  Sys_UpdateThreadLockMode();
  EXPECT_EQ(Sys_GetThreadLockMode(), 1) << "no sys_lockThreads dvar reads as 0, taken as 1";
  Sys_InitAffinity();
}

class FrameLock : public ::testing::Test {
 protected:
  // The word must be 0 before each test. The run flag is lowered before the release because a
  // release with the flag up leaves the word with the server.
  void SetUp() override {
    Sys_CreateServerEvents();
    Sys_MainUnlockServer();
    Sys_SetServerRunFlag(false);
    Sys_ServerReleaseFrameLock();
    ASSERT_EQ(Sys_GetServerFrameLockWord(), 0);
  }
  void TearDown() override {
    Sys_ClearServerPauseRequest();
    Sys_SetServerRunFlag(false);
    Sys_ServerReleaseFrameLock();
    Sys_MainUnlockServer();
    Sys_MarkZoneLoadsSynced();
  }
};

TEST_F(FrameLock, ServerTryFailsAtOnceWhileMainHoldsIt) {
  ASSERT_TRUE(Sys_MainTryLockServer());
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 2);
  EXPECT_FALSE(Sys_ServerTryLockFrame(0));
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 2);
  int32_t t0 = Sys_Milliseconds();
  EXPECT_FALSE(Sys_ServerTryLockFrame(20));
  // One millisecond of slack allows for a clock that counts whole milliseconds and may start
  // partway through one.
  EXPECT_GE(Sys_Milliseconds() - t0, 19);
  Sys_MainUnlockServer();
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 0);
}

TEST_F(FrameLock, MainTryFailsWhileServerIsInAFrame) {
  ASSERT_TRUE(Sys_ServerTryLockFrame(0));
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 1);
  EXPECT_FALSE(Sys_MainTryLockServer());
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 1);
  // While the server may run it keeps the word between frames; withdrawing the run flag frees it.
  Sys_SetServerRunFlag(true);
  Sys_ServerReleaseFrameLock();
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 1);
  Sys_SetServerRunFlag(false);
  Sys_ServerReleaseFrameLock();
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 0);
  EXPECT_TRUE(Sys_MainTryLockServer());
}

// Two separate conditions refuse the server while the lock word itself stays 0: a pause request,
// and an idle database whose zone loads are not yet marked as synced.
TEST_F(FrameLock, PauseRequestAndDatabaseHoldKeepTheServerOut) {
  Sys_RequestServerPause();
  EXPECT_FALSE(Sys_ServerTryLockFrame(0));
  EXPECT_EQ(Sys_GetServerFrameLockWord(), 0);
  Sys_ClearServerPauseRequest();
  Sys_CreateDatabaseEvents();
  Sys_SetDatabaseIdle(true);
  EXPECT_TRUE(Sys_IsDatabaseHoldingServer());
  EXPECT_FALSE(Sys_ServerTryLockFrame(0));
  Sys_MarkZoneLoadsSynced();
  EXPECT_FALSE(Sys_IsDatabaseHoldingServer());
  EXPECT_TRUE(Sys_AreZoneLoadsSynced());
  EXPECT_TRUE(Sys_ServerTryLockFrame(0));
}

TEST_F(FrameLock, WakeRaisesThePauseRequestAndUnlockClearsIt) {
  Sys_ServerFrameBegin();
  EXPECT_NE(Sys_GetServerBusyThreadId(), 0u);
  Sys_WakeServerThread();
  EXPECT_TRUE(Sys_IsServerPauseRequested());
  EXPECT_EQ(Sys_GetServerBusyThreadId(), 0u);
  // No other thread in this test would end this wait or the next, so both must already be
  // satisfied when they are reached.
  Sys_WaitServerIdle();  // set by the wake: returns at once
  Sys_WaitServerRun();
  ASSERT_TRUE(Sys_MainTryLockServer());
  Sys_MainUnlockServer();
  EXPECT_FALSE(Sys_IsServerPauseRequested());
}

TEST_F(FrameLock, AWaitingServerTakesItAsSoonAsTheHolderLetsGo) {
  // The wait sleeps on the change rather than retrying: it must still see each way the lock
  // comes free, long before its time-out.
  struct Case {
    const char* name;
    void (*hold)();
    void (*letGo)();
  } cases[] = {
      {"main thread", [] { ASSERT_TRUE(Sys_MainTryLockServer()); }, [] { Sys_MainReleaseServerLock(); }},
      {"main unlock", [] { ASSERT_TRUE(Sys_MainTryLockServer()); }, [] { Sys_MainUnlockServer(); }},
      {"hold request", [] { Sys_RequestServerPause(); }, [] { Sys_ClearServerPauseRequest(); }},
      {"database", [] {
         Sys_CreateDatabaseEvents();
         Sys_SetDatabaseIdle(true);
       },
       [] { Sys_MarkZoneLoadsSynced(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.hold();
    std::atomic<int> result{-1};
    std::atomic<int32_t> took{0};
    std::thread server([&] {
      int32_t t0 = Sys_Milliseconds();
      // The time-out is far above the 30000 ms limit checked below, so a wait that misses the
      // change and sleeps to its end cannot pass.
      result = Sys_ServerTryLockFrame(60000) ? 1 : 0;
      took = Sys_Milliseconds() - t0;
    });
    Plat_Sleep(20);  // usually long enough for the server to be asleep in its wait
    EXPECT_EQ(result.load(), -1);
    c.letGo();
    server.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_LT(took.load(), 30000);
    EXPECT_EQ(Sys_GetServerFrameLockWord(), 1);
    // The server thread took the word and has ended, so it is freed here; the next row needs to
    // start from 0.
    Sys_SetServerRunFlag(false);
    Sys_ServerReleaseFrameLock();
    ASSERT_EQ(Sys_GetServerFrameLockWord(), 0);
  }
}

std::atomic<int> s_serverFrames{0};
std::atomic<bool> s_serverStop{false};

// A frame is counted only between taking and releasing the lock, which lets the main thread detect
// an overlap by watching the counter.
void ServerLoop(uint32_t) {
  while (!s_serverStop) {
    Sys_WaitServerRun();
    if (Sys_ServerTryLockFrame(5)) {
      Sys_ServerFrameBegin();
      s_serverFrames.fetch_add(1);
      Sys_ServerFrameEnd();
      Sys_ServerReleaseFrameLock();
    }
    Plat_Sleep(1);
  }
}

TEST_F(FrameLock, MainAndServerThreadsNeverHoldItTogether) {
  // The server thread runs frames; the main thread takes the lock in between and checks
  // that no frame starts while it holds it.
  Sys_SetServerRunFlag(false);
  ASSERT_TRUE(Sys_StartServerThread(ServerLoop));
  int held = 0;
  for (int i = 0; i < 2000 && held < 20; ++i) {
    if (Sys_MainTryLockServer()) {
      // The counter must stand still for the 2 ms that the main thread holds the lock.
      int before = s_serverFrames.load();
      Plat_Sleep(2);
      EXPECT_EQ(s_serverFrames.load(), before);
      Sys_MainUnlockServer();
      ++held;
    }
    Plat_Sleep(1);
  }
  EXPECT_EQ(held, 20);
  // At least one frame has to run, otherwise the unchanged counter above would prove nothing.
  for (int i = 0; i < 2000 && s_serverFrames.load() == 0; ++i) Plat_Sleep(1);
  EXPECT_GT(s_serverFrames.load(), 0);
  s_serverStop = true;
  Plat_Sleep(30);
}

TEST(Clocks, MillisecondsAndMicrosecondsAdvance) {
  int32_t ms0 = Sys_Milliseconds();
  uint64_t us0 = Sys_Microseconds();
  Plat_Sleep(20);
  EXPECT_GE(Sys_Milliseconds() - ms0, 19);
  EXPECT_GE(Sys_Microseconds() - us0, 19000u);
  Sys_CalibrateTimer();
  EXPECT_GT(Sys_GetMillisecondsPerTick(), 0.0);
  EXPECT_DOUBLE_EQ(Sys_GetMicrosecondsPerTick(), Sys_GetMillisecondsPerTick() * 1000.0);
  uint64_t us1 = Sys_Microseconds();
  Plat_Sleep(20);
  uint64_t elapsed = Sys_Microseconds() - us1;
  // The calibrated rate is held to loose bounds: a 20 ms sleep must read as at least 15 ms and
  // less than 5 s.
  EXPECT_GE(elapsed, 15000u);
  EXPECT_LT(elapsed, 5000000u);
}

TEST(CriticalSections, AreReentrantForTheirOwner) {
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  // The third entry is a try and must succeed for the thread that already owns the section. Three
  // entries need three leaves.
  EXPECT_TRUE(Sys_TryEnterCritSect(CRITSECT_SYS_EVENTS));
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
}

}  // namespace
