// The scratch area: bottom for the main thread, top for the others, 128-byte steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/error_trap.h"
#include "core/scratch.h"
#include "core/threads.h"

namespace {
// Each test starts from fresh marks and relies on running on the main thread, because the calling
// thread decides which end of the area a push takes from.
class ScratchTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ASSERT_TRUE(Sys_OnMainThread());
    Hunk_ScratchInit();
  }
  void TearDown() override {
    Hunk_ScratchReset();
    ErrorTrapFixture::TearDown();
  }
  // Runs body on a thread that is not the main thread (it takes from the top).
  template <class F>
  static void OnOtherThread(F&& body) {
    // The join comes before the return, so locals that the body captured by reference are still
    // alive, and the caller can read the marks afterwards without a race.
    std::thread t(body);
    t.join();
  }
};

// After a reset one 128-byte step stays unused at either end, so the first block from the bottom
// starts at offset 128, not 0. On the main thread the mark is the bottom.
TEST_F(ScratchTest, ResetKeepsAPadAtEachEnd) {
  EXPECT_EQ(g_scratch.bottom, SCRATCH_STEP);
  EXPECT_EQ(g_scratch.top, SCRATCH_TOTAL_BYTES - SCRATCH_STEP);
  EXPECT_EQ(Hunk_ScratchGetMark(), SCRATCH_STEP);
}

TEST_F(ScratchTest, BottomPushesRoundTo128AndPopInReverse) {
  struct Case {
    // A size rounds up to whole steps: 5000 needs 40 of them, 5120 bytes. Zero stays zero, so that
    // push leaves the bottom where it was and the next block gets the same offset.
    size_t size;
    uint64_t rounded;
  } cases[] = {{1, 128}, {0, 0}, {128, 128}, {129, 256}, {5000, 5120}};
  ScratchHandle handles[5];
  uint64_t expected = g_scratch.bottom;
  for (int i = 0; i < 5; ++i) {
    Hunk_ScratchPush(&handles[i], cases[i].size);
    EXPECT_EQ(handles[i].offset, expected) << cases[i].size;
    EXPECT_EQ(handles[i].size, cases[i].rounded) << cases[i].size;
    EXPECT_EQ(Hunk_ScratchGetPointer(&handles[i]), g_scratch.base + expected);
    expected += cases[i].rounded;
    EXPECT_EQ(g_scratch.bottom, expected);
    std::memset(Hunk_ScratchGetPointer(&handles[i]), 0x42, cases[i].size);
  }
  // A pop moves the bottom back to the block's own offset, so the newest block has to go first.
  // Here the bottom falls from 5760 to 128, and the zero-sized handle changes nothing on the way.
  for (int i = 4; i >= 0; --i) Hunk_ScratchPop(&handles[i]);
  EXPECT_EQ(g_scratch.bottom, SCRATCH_STEP);
  for (const ScratchHandle& h : handles) EXPECT_EQ(h.size, 0u);
  Hunk_ScratchPop(&handles[0]);  // an empty handle is ignored
  EXPECT_EQ(g_scratch.bottom, SCRATCH_STEP);
}

TEST_F(ScratchTest, OtherThreadsTakeFromTheTop) {
  OnOtherThread([] {
    ScratchHandle h;
    Hunk_ScratchPush(&h, 256);
    // From the top, the offset is the mark before the push, which is the end of the block. The
    // pointer is offset minus size: total - 128 - 256 = total - 384. On the bottom side the offset
    // is the start.
    EXPECT_EQ(h.offset, SCRATCH_TOTAL_BYTES - 128);
    EXPECT_EQ(h.size, 256u);
    EXPECT_EQ(Hunk_ScratchGetPointer(&h), g_scratch.base + SCRATCH_TOTAL_BYTES - 384);
    std::memset(Hunk_ScratchGetPointer(&h), 0x11, 256);
    EXPECT_EQ(Hunk_ScratchGetMark(), SCRATCH_TOTAL_BYTES - 384);
    Hunk_ScratchPop(&h);
    EXPECT_EQ(Hunk_ScratchGetMark(), SCRATCH_TOTAL_BYTES - 128);
  });
  EXPECT_EQ(g_scratch.top, SCRATCH_TOTAL_BYTES - 128);
  EXPECT_EQ(g_scratch.bottom, SCRATCH_STEP);  // the main thread's side did not move
}

TEST_F(ScratchTest, DecommitGivesBackPagesBetweenTheMarks) {
  ScratchHandle h;
  Hunk_ScratchPush(&h, 64 * 1024);
  auto* p = static_cast<uint8_t*>(Hunk_ScratchGetPointer(&h));
  std::memset(p, 0x99, 64 * 1024);
  Hunk_ScratchPop(&h);
  EXPECT_EQ(p[1000], 0x99);  // a pop keeps the pages
  Hunk_ScratchDecommit();
  EXPECT_EQ(g_scratch.bottomCommitted, g_scratch.bottom);
  Hunk_ScratchPush(&h, 64 * 1024);
  auto* again = static_cast<uint8_t*>(Hunk_ScratchGetPointer(&h));
  ASSERT_EQ(again, p);
  EXPECT_EQ(again[0], 0x99);  // the first page also holds the pad and stays
  // The block starts at offset 128, so its first 3968 bytes share page 0 with the pad and keep the
  // old 0x99. Index 3968 is offset 4096, the first byte of a page that was given back and reads as
  // zero.
  for (int i = 4096 - 128; i < 64 * 1024; ++i) ASSERT_EQ(again[i], 0) << i;
  Hunk_ScratchPop(&h);
}

TEST_F(ScratchTest, MarksSaveAndRestore) {
  uint64_t mark = Hunk_ScratchGetMark();
  ScratchHandle a;
  ScratchHandle b;
  Hunk_ScratchPush(&a, 300);
  Hunk_ScratchPush(&b, 300);
  // Each 300 rounds to 384, so the bottom goes from 128 to 896, and this one call drops both
  // blocks. Their handles are stale from here on and are not popped.
  Hunk_ScratchSetMark(mark);  // the interpreter's restore after an abandoned run
  EXPECT_EQ(g_scratch.bottom, mark);
}

TEST_F(ScratchTest, CrossingTheOtherSideIsFatal) {
  ScratchHandle big;
  // The bottom ends three steps below the total and the top sits one step below it, which leaves
  // exactly 256 bytes between them.
  Hunk_ScratchPush(&big, SCRATCH_TOTAL_BYTES - 4 * SCRATCH_STEP);
  EXPECT_EQ(g_scratch.bottom, SCRATCH_TOTAL_BYTES - 3 * SCRATCH_STEP);
  ScratchHandle h{};
  // 257 bytes round to 384, which is more than the 256 left. The message reports the rounded size,
  // and the failed push leaves the bottom alone.
  std::string bottom = QzTest_FatalMessage([&] { Hunk_ScratchPush(&h, 2 * SCRATCH_STEP + 1); });
  EXPECT_NE(bottom.find("Hunk_ScratchPush: failed on 384 bytes"), std::string::npos) << bottom;
  EXPECT_EQ(g_scratch.bottom, SCRATCH_TOTAL_BYTES - 3 * SCRATCH_STEP);

  std::string top;
  // The fatal error is trapped inside the lambda, on the thread that raises it; only the message
  // text crosses back to the test.
  OnOtherThread([&] { top = QzTest_FatalMessage([&] { Hunk_ScratchPush(&h, 3 * SCRATCH_STEP); }); });
  EXPECT_NE(top.find("Hunk_ScratchPush: failed on 384 bytes"), std::string::npos) << top;
  EXPECT_EQ(g_scratch.top, SCRATCH_TOTAL_BYTES - SCRATCH_STEP);

  // The last bytes between the marks are still handed out.
  Hunk_ScratchPush(&h, 2 * SCRATCH_STEP);
  EXPECT_EQ(g_scratch.bottom, g_scratch.top);
  // Rounding the largest size_t up to a step would wrap to 0 and look like an empty push, so this
  // request checks that it is refused.
  std::string huge = QzTest_FatalMessage([&] { Hunk_ScratchPush(&h, static_cast<size_t>(-1)); });
  EXPECT_NE(huge.find("Hunk_ScratchPush: failed"), std::string::npos) << huge;
}

TEST_F(ScratchTest, PoppingAReleasedBlockIsFatal) {
  ScratchHandle a;
  ScratchHandle b;
  Hunk_ScratchPush(&a, 128);
  Hunk_ScratchPush(&b, 128);
  Hunk_ScratchPop(&a);  // releases b with it
  // b starts at 256, but popping a has already put the bottom back to 128. A block that starts
  // above the bottom is no longer live.
  std::string message = QzTest_FatalMessage([&] { Hunk_ScratchPop(&b); });
  EXPECT_NE(message.find("Hunk_ScratchPop: block at 256 was already released (bottom 128)"), std::string::npos)
      << message;
  EXPECT_EQ(g_scratch.bottom, SCRATCH_STEP);
}
}  // namespace
