/*
 * Tests console input, history and output through a sink that gathers the shown text in s_shown.
 * Entered lines are echoed and kept until Sys_TakeConsoleInput fetches them, and text printed on
 * another thread waits in a queue for Sys_FlushConsoleQueue. Console state outlives a test, so the
 * fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/print.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "platform/thread.h"

namespace {

std::string s_shown;
void Capture(const char* text) { s_shown += text; }

class ConsoleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_ResetConsoleForTest();
    Sys_SetConsoleSinkForTest(Capture);
    s_shown.clear();
  }
  void TearDown() override {
    Sys_ResetConsoleForTest();
    Sys_SetConsoleSinkForTest(nullptr);
  }
};

TEST_F(ConsoleWindow, HistoryKeepsDistinctLinesAndDropsTheOldest) {
  Sys_AddConsoleHistory("status");
  // Differs only in case from the line before, so it is not stored again.
  Sys_AddConsoleHistory("STATUS");
  EXPECT_EQ(Sys_GetConsoleHistoryCount(), 1);
  for (int i = 0; i < CONSOLE_HISTORY_COUNT; ++i) Sys_AddConsoleHistory(("cmd" + std::to_string(i)).c_str());
  EXPECT_EQ(Sys_GetConsoleHistoryCount(), CONSOLE_HISTORY_COUNT);
  EXPECT_STREQ(Sys_GetConsoleHistoryEntry(0), "cmd0");
  EXPECT_STREQ(Sys_ConsoleHistoryUp(), "cmd63");
  EXPECT_STREQ(Sys_ConsoleHistoryUp(), "cmd62");
  EXPECT_STREQ(Sys_ConsoleHistoryDown(), "cmd63");
  EXPECT_STREQ(Sys_ConsoleHistoryDown(), "cmd63");
}

TEST_F(ConsoleWindow, DownArrowPastTheNewestEntryGivesNothing) {
  Sys_AddConsoleHistory("status");
  Sys_AddConsoleHistory("map_restart");
  EXPECT_EQ(Sys_ConsoleHistoryDown(), nullptr);
  EXPECT_STREQ(Sys_ConsoleHistoryUp(), "map_restart");
  EXPECT_STREQ(Sys_ConsoleHistoryDown(), "map_restart");
  for (int i = 0; i < CONSOLE_HISTORY_COUNT; ++i) Sys_AddConsoleHistory(("cmd" + std::to_string(i)).c_str());
  // Adding a line moves the position past the newest entry again, so down has nothing to give
  // until up is used.
  EXPECT_EQ(Sys_ConsoleHistoryDown(), nullptr);
}

TEST_F(ConsoleWindow, EnteredLinesAreEchoedAndHandedOverOnce) {
  Sys_EnterConsoleLine("map mp_test");
  Sys_EnterConsoleLine("");
  Sys_EnterConsoleLine("status");
  EXPECT_EQ(s_shown, "]map mp_test\n]status\n");
  const char* input = Sys_TakeConsoleInput();
  ASSERT_NE(input, nullptr);
  EXPECT_STREQ(input, "map mp_test\nstatus\n");
  EXPECT_EQ(Sys_TakeConsoleInput(), nullptr);
}

TEST_F(ConsoleWindow, TextConversion) {
  // A \r becomes a line end unless \n stands right before it, so \r\n gives two and \n\r one.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"^1red", "red"}, {"^zkeep", "^zkeep"}, {"a\r\nb", "a\n\nb"}, {"a\n\rb", "a\nb"}, {"a\rb", "a\nb"}};
  for (const Case& c : cases) {
    char out[64];
    Sys_ConvertConsoleText(c.in, out, sizeof(out));
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

void PrintFromOtherThread(void*) {
  Com_PrintToConsole(CON_CHANNEL_SERVER, "one ");
  Com_PrintToConsole(CON_CHANNEL_SERVER, "two\n");
}

TEST_F(ConsoleWindow, OtherThreadsOutputWaitsForTheMainLoopFlush) {
  PlatThread* t = Plat_CreateThread(PrintFromOtherThread, nullptr, "printer", 0, nullptr);
  Plat_JoinThread(t);
  // The thread has finished printing, yet nothing may appear before the flush.
  EXPECT_EQ(s_shown, "");
  Sys_FlushConsoleQueue();
  EXPECT_EQ(s_shown, "one two\n");
  Com_PrintToConsole(CON_CHANNEL_SYSTEM, "main\n");
  EXPECT_EQ(s_shown, "one two\nmain\n");
}

TEST_F(ConsoleWindow, QueueDropsTextBeyondItsSize) {
  // With 10 bytes left, the 17-character text is dropped whole, while the later ok still fits and
  // adds the 2 below.
  std::string big(CONSOLE_QUEUE_SIZE - 10, 'q');
  Sys_QueueConsoleText(big.c_str());
  Sys_QueueConsoleText("this does not fit");
  Sys_QueueConsoleText("ok");
  Sys_FlushConsoleQueue();
  EXPECT_EQ(s_shown.size(), big.size() + 2);
}

}  // namespace
