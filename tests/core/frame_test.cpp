/*
 * Checks how a frame's length is measured, fixed, scaled and ramped, and what the system event
 * queue does when one event too many is posted. The frame tests work on shared state (the last
 * frame time, the timescale, its ramp and the fixedtime dvar), so the fixture puts the last three
 * back to neutral values before and after each test. The queue test starts by emptying the queue
 * and frees the text of the events it takes out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/frame.h"
#include "core/sys_events.h"
#include "core/threads.h"

namespace {

class FrameTime : public ::testing::Test {
 protected:
  void SetUp() override {
    fixedtime_ = Dvar_DefineInt("fixedtime", 0, 0, 1000, DVAR_CHEAT, "Use a fixed time rate for each frame");
    Dvar_SetInt(fixedtime_, 0);
    Com_StopTimescaleRamp();
    Com_SetTimescale(1.0f);
  }
  void TearDown() override {
    Dvar_SetInt(fixedtime_, 0);
    Com_StopTimescaleRamp();
    Com_SetTimescale(1.0f);
  }
  const Dvar* fixedtime_ = nullptr;
};

TEST_F(FrameTime, FramesWithinOneMillisecondCountOneAndPushTheClockAhead) {
  int32_t now = Sys_Milliseconds();
  Com_SetLastFrameTimeForTest(now + 50);  // as after several sub-millisecond frames
  EXPECT_EQ(Com_ComputeFrameMsec(), 1);
  EXPECT_GE(Com_GetLastFrameTime(), now + 1);
  Com_SetLastFrameTimeForTest(Sys_Milliseconds() - 9000);
  EXPECT_EQ(Com_ComputeFrameMsec(), 5000);
}

TEST_F(FrameTime, FixedTimeReplacesTheMeasuredTime) {
  Dvar_SetInt(fixedtime_, 50);
  EXPECT_EQ(Com_ScaleFrameTime(20), 50);
  EXPECT_FLOAT_EQ(Com_GetTimescaleFactor(), 2.5f);
  EXPECT_EQ(Com_ScaleFrameTime(100), 50);
  EXPECT_FLOAT_EQ(Com_GetTimescaleFactor(), 0.5f);
}

TEST_F(FrameTime, HalfTimescaleCarriesTheFraction) {
  Com_SetTimescale(0.5f);
  int32_t results[6];
  // 15 ms at 0.5 is 7.5 ms: the first call gives 7 and keeps the half, the second adds it and
  // gives 8, and so on.
  for (int32_t& r : results) r = Com_ScaleFrameTime(15);
  EXPECT_EQ(results[0], 7);
  EXPECT_EQ(results[1], 8);
  EXPECT_EQ(results[2], 7);
  EXPECT_EQ(results[3], 8);
  EXPECT_EQ(Com_ScaleFrameTime(1), 1) << "results are at least 1";
}

TEST_F(FrameTime, RampReachesItsTargetExactly) {
  Com_SetLastFrameTimeForTest(10000);
  Com_SetTimescaleRamp(1.0f, 2.0f, 1000);
  EXPECT_TRUE(Com_IsTimescaleRampActive());
  int32_t total = 0;
  // Steps whose increments are exact in binary floating point, so the sum is exact too.
  while (Com_IsTimescaleRampActive() && total < 5000) {
    // Eight steps of 125 ms make up the 1000 ms ramp. The limit of 5000 ends the loop if the ramp
    // does not.
    Com_StepTimescaleRamp(125);
    total += 125;
  }
  EXPECT_EQ(total, 1000);
  EXPECT_EQ(Com_GetTimescale(), 2.0f);
  Com_SetTimescaleRamp(0.5f, 0.5f, 100);
  EXPECT_FALSE(Com_IsTimescaleRampActive());
  EXPECT_EQ(Com_GetTimescale(), 0.5f);
}

TEST(SystemEvents, TheOldestEventIsDroppedWhenTheQueueIsFull) {
  Sys_FreeEvents();
  for (int32_t i = 0; i < SYS_EVENT_QUEUE_SIZE + 1; ++i) {
    char* text = static_cast<char*>(std::malloc(8));
    std::snprintf(text, 8, "%d", i);
    Sys_PostEvent(0, SE_CONSOLE, i, 0, 8, text);
  }
  SysEvent first = Sys_NextEvent();
  EXPECT_EQ(first.kind, SE_CONSOLE);
  // Event 0 made room for the newest one, so reading starts at 1.
  EXPECT_EQ(first.value, 1);
  EXPECT_STREQ(static_cast<const char*>(first.data), "1");
  std::free(first.data);
  int32_t count = 1;
  for (SysEvent e = Sys_NextEvent(); e.kind != SE_NONE; e = Sys_NextEvent()) {
    ++count;
    std::free(e.data);
  }
  EXPECT_EQ(count, SYS_EVENT_QUEUE_SIZE);
  SysEvent none = Sys_NextEvent();
  EXPECT_EQ(none.kind, SE_NONE);
  EXPECT_EQ(none.data, nullptr);
}

}  // namespace
