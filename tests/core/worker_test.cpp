// The worker command queue: rings, dependency tests, waits, the inline fallback and many
// producers at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/error_trap.h"
#include "core/threads.h"
#include "core/worker.h"

namespace {
// The jobs read this layout from the front of a command. Kinds with larger commands get it copied
// into a zeroed buffer of their own size.
struct TestCmd {
  uint32_t id;
  uint32_t producer;
  uint32_t seq;
  uint32_t pad;
};
static_assert(sizeof(TestCmd) == 16, "fits kinds with 16-byte commands");

constexpr uint32_t kMaxIds = 1 << 16;
std::atomic<uint32_t> g_runs[kMaxIds];
std::mutex g_orderLock;
std::vector<uint32_t> g_order;  // kind * 100000 + id, in run order

// Copies the command out as bytes, so the pointer needs no particular alignment. The counter is
// atomic because several threads may run this job at once.
void CountJob(const void* cmd) {
  TestCmd c;
  std::memcpy(&c, cmd, sizeof(c));
  g_runs[c.id % kMaxIds].fetch_add(1);
}

// A job receives only its command and not its kind, so the kind is fixed at compile time. With
// Kind 0 the recorded value is the plain id.
template <int Kind>
void RecordJob(const void* cmd) {
  TestCmd c;
  std::memcpy(&c, cmd, sizeof(c));
  g_runs[c.id % kMaxIds].fetch_add(1);
  std::lock_guard<std::mutex> lock(g_orderLock);
  g_order.push_back(Kind * 100000 + c.id);
}

int g_physicsStepsLeft;
void ChainedPhysicsJob(const void* cmd) {
  // A world step queues the next step of its world while steps remain.
  TestCmd c;
  std::memcpy(&c, cmd, sizeof(c));
  g_runs[c.id].fetch_add(1);
  // Starting from 40, ids 0 to 39 run and the last one brings the count to 0 and queues nothing.
  // The successor is queued before this job returns, so the kind still has work outstanding when
  // the wait looks again. The plain int suffices because the test starts no other thread to run
  // these jobs.
  if (--g_physicsStepsLeft > 0) {
    TestCmd next{c.id + 1, 0, 0, 0};
    Worker_QueueCmd(WRKCMD_PHYSICS, &next);
  }
}

bool AlwaysWait(const void*) { return true; }

void DroppingJob(const void* cmd) {
  TestCmd c;
  std::memcpy(&c, cmd, sizeof(c));
  // Counted before the error is raised, because the unwinding skips whatever would follow.
  g_runs[c.id].fetch_add(1);
  if (c.id == 1) Com_RaiseError(ERR_DROP, "test drop in a worker job");
}

// Tests replace job functions and dependency tests in the shared command table, so the fixture
// saves the table and the thread count and puts both back afterwards.
class WorkerTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // The fixture is set up for each test, but the wake event is created once for the whole
    // process.
    static bool s_eventCreated = false;
    if (!s_eventCreated) {
      Sys_CreateWorkerWakeEvent();
      s_eventCreated = true;
    }
    std::memcpy(savedDefs, s_workerCmdDefs, sizeof(savedDefs));
    savedThreadCount = s_workerThreadCount;
    Worker_InitQueues();
    for (auto& r : g_runs) r.store(0);
    g_order.clear();
  }
  void TearDown() override {
    // Leftover commands must finish before the table is restored, or they would run with the
    // original job functions on test data.
    Worker_WaitAll();
    std::memcpy(s_workerCmdDefs, savedDefs, sizeof(savedDefs));
    s_workerThreadCount = savedThreadCount;
    ErrorTrapFixture::TearDown();
  }
  // Passes a bare 16-byte command, so it does not suit kinds whose commands are larger.
  static void Queue(int32_t kind, uint32_t id, uint32_t producer = 0, uint32_t seq = 0) {
    TestCmd c{id, producer, seq, 0};
    Worker_QueueCmd(kind, &c);
  }
  static int32_t Outstanding(int32_t kind) { return s_workerQueues[kind].outstanding; }

  WorkerCmdDef savedDefs[WRKCMD_COUNT];
  int32_t savedThreadCount = 0;
};

TEST_F(WorkerTest, RingsFollowTheTable) {
  struct Case {
    int32_t kind;
    const char* name;
    int32_t cmdSize;
    int32_t capacity;
  } cases[] = {{WRKCMD_PHYSICS, "physics", 16, 16},   {WRKCMD_DPVS_ENT, "dpvs ent", 32, 2048},
               {WRKCMD_TRACE, "trace", 368, 32},       {WRKCMD_FX_PASS_5, "fx pass 5", 48, 6},
               {WRKCMD_SKIN_MODEL, "skin model", 56, 1024}, {WRKCMD_MACROCLUT, "macroclut", 1, 2},
               {WRKCMD_DRAW, "draw", 24, 128}};
  for (const Case& c : cases) {
    EXPECT_STREQ(s_workerCmdDefs[c.kind].name, c.name);
    EXPECT_EQ(s_workerQueues[c.kind].cmdSize, c.cmdSize) << c.name;
    EXPECT_EQ(s_workerQueues[c.kind].capacity, c.capacity) << c.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&s_workerQueues[c.kind]) % 128, 0u);
  }
  // The rings do not overlap.
  for (int32_t k = 0; k + 1 < WRKCMD_COUNT; ++k)
    EXPECT_LE(s_workerQueues[k].ring + s_workerQueues[k].ringSize, s_workerQueues[k + 1].ring) << k;
}

// This test starts no thread that takes commands, so the wait itself must run both, in the order
// they were queued.
TEST_F(WorkerTest, WaitForKindRunsQueuedCommandsOnTheWaitingThread) {
  s_workerCmdDefs[WRKCMD_PHYSICS].run = RecordJob<0>;
  Queue(WRKCMD_PHYSICS, 1);
  Queue(WRKCMD_PHYSICS, 2);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 2);
  EXPECT_EQ(g_runs[1].load(), 0u);  // queued, not run
  Worker_WaitForKind(WRKCMD_PHYSICS);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 0);
  EXPECT_EQ(g_order, (std::vector<uint32_t>{1, 2}));
}

TEST_F(WorkerTest, ACommandThatQueuesItsSuccessorIsWaitedForToTheEnd) {
  s_workerCmdDefs[WRKCMD_PHYSICS].run = ChainedPhysicsJob;
  g_physicsStepsLeft = 40;  // more steps than the ring holds at once
  Queue(WRKCMD_PHYSICS, 0);
  Worker_WaitForKind(WRKCMD_PHYSICS);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 0);
  for (uint32_t id = 0; id < 40; ++id) EXPECT_EQ(g_runs[id].load(), 1u) << id;
}

TEST_F(WorkerTest, AFullRingRunsTheCommandAtOnce) {
  s_workerCmdDefs[WRKCMD_PHYSICS].run = CountJob;
  for (uint32_t id = 0; id < 16; ++id) Queue(WRKCMD_PHYSICS, id);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 16);
  // The ring holds 16 commands, so the seventeenth runs inside the call and the outstanding count
  // stays at 16.
  Queue(WRKCMD_PHYSICS, 16);  // "fx pass 5" has nothing outstanding: the test does not hold
  EXPECT_EQ(g_runs[16].load(), 1u);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 16);
  Worker_WaitAll();
  for (uint32_t id = 0; id <= 16; ++id) EXPECT_EQ(g_runs[id].load(), 1u) << id;
}

// The first command fills the only place in the ring and its dependency test never lets it go. The
// second therefore finds no room however long it retries, and must in the end run on the calling
// thread.
TEST_F(WorkerTest, AFullRingWhoseCommandMustWaitIsRunAfterABoundedRetry) {
  // Worker threads exist but never run: the retry must end by itself.
  s_workerThreadCount = WORKER_THREAD_MAX;
  s_workerCmdDefs[WRKCMD_FX_PASS_0].run = CountJob;
  s_workerCmdDefs[WRKCMD_FX_PASS_0].mustWait = AlwaysWait;
  TestCmd first{1, 0, 0, 0};
  uint8_t cmd[48] = {};
  std::memcpy(cmd, &first, sizeof(first));
  Worker_QueueCmd(WRKCMD_FX_PASS_0, cmd);  // capacity 1
  TestCmd second{2, 0, 0, 0};
  std::memcpy(cmd, &second, sizeof(second));
  Worker_QueueCmd(WRKCMD_FX_PASS_0, cmd);
  EXPECT_EQ(g_runs[2].load(), 1u);
  EXPECT_EQ(g_runs[1].load(), 0u);  // still queued behind its dependency
  EXPECT_EQ(Outstanding(WRKCMD_FX_PASS_0), 1);
  // Drain the held command so the fixture can wait for everything.
  s_workerCmdDefs[WRKCMD_FX_PASS_0].mustWait = nullptr;
  Worker_WaitForKind(WRKCMD_FX_PASS_0);
  EXPECT_EQ(g_runs[1].load(), 1u);
}

TEST_F(WorkerTest, DependencyTestsHoldCommandsUntilTheirPrerequisitesFinish) {
  s_workerCmdDefs[WRKCMD_CELL_STATIC].run = RecordJob<WRKCMD_CELL_STATIC>;
  s_workerCmdDefs[WRKCMD_ADD_BSP].run = RecordJob<WRKCMD_ADD_BSP>;
  uint8_t cellStatic[24] = {};
  uint64_t bsp = 7;
  // Queued first but must run second: the order recorded at the end has "cell static" ahead of it.
  Worker_QueueCmd(WRKCMD_ADD_BSP, &bsp);  // waits while "cell static" has commands outstanding
  TestCmd c{3, 0, 0, 0};
  std::memcpy(cellStatic, &c, sizeof(c));
  Worker_QueueCmd(WRKCMD_CELL_STATIC, cellStatic);
  EXPECT_FALSE(Worker_RunKind(WRKCMD_ADD_BSP, true));
  EXPECT_EQ(s_workerQueues[WRKCMD_ADD_BSP].available, 1);  // the claim was given back
  // Waiting for this kind alone must also get the "cell static" command run, since nothing else in
  // the test would run it.
  Worker_WaitForKind(WRKCMD_ADD_BSP);
  EXPECT_EQ(g_order, (std::vector<uint32_t>{WRKCMD_CELL_STATIC * 100000 + 3, WRKCMD_ADD_BSP * 100000 + 7}));
}

TEST_F(WorkerTest, ADropErrorInAJobOnAWaitingThreadUnwindsAndFinishesTheCommand) {
  // The error's guard waits for all worker commands before it unwinds; the job that raised
  // it is still on this thread's stack and must not be waited for.
  s_workerCmdDefs[WRKCMD_PHYSICS].run = DroppingJob;
  Queue(WRKCMD_PHYSICS, 1);
  Queue(WRKCMD_PHYSICS, 2);
  // Command 1 raises the error, and command 2 is run by the wait inside the error handling, before
  // control unwinds back to here.
  EXPECT_TRUE(QzTest_Unwound([] { Worker_WaitForKind(WRKCMD_PHYSICS); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "test drop in a worker job");
  Com_ResetErrorStateForTest();
  EXPECT_EQ(g_runs[1].load(), 1u);
  EXPECT_EQ(g_runs[2].load(), 1u);  // run by the error's wait
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 0);
  // A further command shows that the queue still accepts and runs work after the unwinding.
  Queue(WRKCMD_PHYSICS, 3);
  Worker_WaitAll();
  EXPECT_EQ(g_runs[3].load(), 1u);
}

// Nothing recovers on a worker thread: an error raised in a job there ends the process with
// the fatal banner.
TEST_F(WorkerTest, AnErrorInAJobOnAWorkerThreadEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's main thread queues the command and then sleeps forever, so only the error raised
  // on the worker can end the process. The empty pattern accepts any output, which leaves the exit
  // code as the check.
  EXPECT_EXIT(
      {
        Sys_SetErrorTrap(nullptr);
        s_workerCmdDefs[WRKCMD_PHYSICS].run = DroppingJob;
        s_workerThreadCount = 1;
        std::thread worker([] { Worker_ThreadMain(1); });
        worker.detach();
        Queue(WRKCMD_PHYSICS, 1);
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      },
      ::testing::ExitedWithCode(255), "");
}

// Physics keeps its command after the partial wait, and the full wait then runs it.
TEST_F(WorkerTest, WaitAllButPhysicsAndDrawLeavesThoseTwoKinds) {
  s_workerCmdDefs[WRKCMD_PHYSICS].run = CountJob;
  s_workerCmdDefs[WRKCMD_CELL_DYN_BRUSH].run = CountJob;
  Queue(WRKCMD_PHYSICS, 1);
  Queue(WRKCMD_CELL_DYN_BRUSH, 2);
  Worker_WaitAllButPhysicsAndDraw();
  EXPECT_EQ(g_runs[2].load(), 1u);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 1);
  Worker_WaitAll();
  EXPECT_EQ(g_runs[1].load(), 1u);
  EXPECT_EQ(Outstanding(WRKCMD_PHYSICS), 0);
}

TEST_F(WorkerTest, CommandsOfOneProducerRunInTheOrderTheyWereQueued) {
  s_workerCmdDefs[WRKCMD_CELL_DYN_BRUSH].run = RecordJob<0>;
  constexpr int kProducers = 3;
  // Staying below the ring size matters because a command that finds the ring full runs at once on
  // its producer, ahead of those it queued earlier.
  constexpr int kEach = 150;  // 450 commands never fill the 512-command ring
  std::atomic<bool> stop{false};
  std::thread taker([&] {
    while (!stop.load()) Worker_ProcessPass();
    // One more pass after the stop flag takes commands queued since the previous pass.
    Worker_ProcessPass();
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p] {
      for (int s = 0; s < kEach; ++s) Queue(WRKCMD_CELL_DYN_BRUSH, static_cast<uint32_t>(p * 1000 + s));
    });
  }
  for (auto& t : producers) t.join();
  stop.store(true);
  // The taker is joined before the final wait, so one thread at a time takes commands. Two could
  // record theirs interleaved even if they were taken in order.
  taker.join();
  Worker_WaitAll();
  ASSERT_EQ(g_order.size(), static_cast<size_t>(kProducers * kEach));
  // Starting at -1 lets step 0 pass the greater-than check. A value such as 2149 splits into
  // producer 2 and step 149.
  int last[kProducers] = {-1, -1, -1};
  for (uint32_t v : g_order) {
    int p = static_cast<int>(v / 1000);
    int s = static_cast<int>(v % 1000);
    EXPECT_GT(s, last[p]) << "producer " << p;
    last[p] = s;
  }
}

TEST_F(WorkerTest, ManyProducersAndTakersRunEveryCommandExactlyOnce) {
  // Kind 1 is taken in batches, "cell glass" one at a time behind its dependency test; both
  // rings overflow, so some commands also run inline on their producers.
  s_workerCmdDefs[WRKCMD_CELL_DYN_BRUSH].run = CountJob;
  s_workerCmdDefs[WRKCMD_CELL_GLASS].run = CountJob;
  constexpr int kProducers = 4;
  // Four producers give ids 0 to 23999, below kMaxIds, so no two commands share a run counter.
  constexpr uint32_t kEach = 6000;
  std::atomic<bool> stop{false};
  std::vector<std::thread> takers;
  for (int t = 0; t < 2; ++t) {
    takers.emplace_back([&] {
      while (!stop.load()) {
        Worker_ProcessPass();
        std::this_thread::yield();
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p] {
      for (uint32_t s = 0; s < kEach; ++s) {
        uint32_t id = static_cast<uint32_t>(p) * kEach + s;
        // Every third step goes to "cell glass": step 5 of producer 1 has id 6005 and 5 % 3 is 2.
        // Each producer thus queues 2000 of these and 4000 of the other kind.
        if (s % 3 == 2) {
          uint8_t glass[32] = {};
          TestCmd c{id, 0, 0, 0};
          std::memcpy(glass, &c, sizeof(c));
          Worker_QueueCmd(WRKCMD_CELL_GLASS, glass);
        } else {
          Queue(WRKCMD_CELL_DYN_BRUSH, id);
        }
        // Every thousandth step a producer also waits, so producers run queued commands in
        // competition with the takers.
        if (s % 1000 == 999) Worker_WaitForKind(WRKCMD_CELL_GLASS);
      }
    });
  }
  for (auto& t : producers) t.join();
  // The takers keep running during this wait and are stopped only when nothing is outstanding, so
  // the wait is tested against threads still claiming commands.
  Worker_WaitAll();
  stop.store(true);
  for (auto& t : takers) t.join();
  for (int32_t k = 0; k < WRKCMD_COUNT; ++k) EXPECT_EQ(Outstanding(k), 0) << k;
  // A count of 0 would mean a lost command and 2 one that was run twice, for example both from the
  // ring and inline.
  for (uint32_t id = 0; id < kProducers * kEach; ++id) ASSERT_EQ(g_runs[id].load(), 1u) << id;
}
}  // namespace
