#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/fs_test_env.h"
#include "core/print.h"
#include "core/threads.h"

namespace {

// The console drops colour codes itself; a caret before anything else stays.
TEST(Print, ConsoleShowsTextWithoutColourCodes) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {{"^1red ^2green\n", "red green\n"}, {"^", "^"}, {"plain\n", "plain\n"}, {"^^x", "x"},
               {"a^zb\n", "a^zb\n"}, {"cr\r\nlf\n\r", "cr\n\nlf\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    Com_PrintToChannel(CON_CHANNEL_SYSTEM, "%s", c.text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << c.text;
  }
  testing::internal::CaptureStdout();
  Com_PrintToConsole(CON_CHANNEL_SYSTEM, "^1kept %d", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept 5");
}

TEST(Print, ErrorPrefixUnlessTheFormatSaysError) {
  testing::internal::CaptureStdout();
  Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "bad thing %d\n", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bad thing 3\n");
  testing::internal::CaptureStdout();
  Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "an ERROR happened\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "an ERROR happened\n");
}

TEST(Print, LongTextsAreCutToTheBuffer) {
  std::string big(10000, 'a');
  testing::internal::CaptureStdout();
  Com_PrintToConsole(CON_CHANNEL_SYSTEM, "%s", big.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 4095u);
}

class ConsoleLog : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    StartFs();
  }
  void TearDown() override {
    Com_CloseConsoleLog();
    FsTest::TearDown();
  }
  std::string ReadLog() {
    std::ifstream in(base_ + "/main/console_mp_dedicated.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ConsoleLog, EachLineStartsWithOneStamp) {
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "first ");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "part\n");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "two\nlines\n");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "no end");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "x");
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Com_FlushConsoleLog();
  std::string log = ReadLog();
  std::regex expected(
      "\\[ {0,9}\\d{1,10}\\] first part\n"
      "\\[ {0,9}\\d{1,10}\\] two\nlines\n"
      "\\[ {0,9}\\d{1,10}\\] no endx");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  // The stamp is ten characters wide.
  EXPECT_EQ(log.find("] first"), 11u);
}

// A home folder where nothing can be made (here a plain file stands in its place): the
// operator is told once, however many prints try the log again.
TEST_F(FsTest, AConsoleLogThatCannotBeOpenedIsReportedOnce) {
  Put("home", "not a folder");
  StartFs(root_ + "/home");
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "line\n");
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(Com_IsConsoleLogOpen());
  const std::string report =
      "WARNING: could not open the console log console_mp_dedicated.log in \"" + root_ + "/home\": nothing is logged\n";
  EXPECT_EQ(shown, report);
  Com_CloseConsoleLog();
}

}  // namespace
