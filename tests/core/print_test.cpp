#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/file_system.h"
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

// Another thread's flushes meet the log whole while the main thread writes, closes and reopens
// it (the race lane sees any unguarded access).
class ConsoleLogAcrossThreads : public ConsoleLog {};

TEST_F(ConsoleLogAcrossThreads, FlushesFromAnotherThreadWhileTheLogClosesAndReopens) {
  std::atomic<bool> done{false};
  std::thread bots([&] {
    while (!done.load()) Com_FlushConsoleLog();
  });
  for (int32_t i = 0; i < 200; ++i) {
    Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "line\n");
    if (i % 10 == 9) Com_CloseConsoleLog();
  }
  done = true;
  bots.join();
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "last\n");
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Com_FlushConsoleLog();
  EXPECT_NE(ReadLog().find("] last\n"), std::string::npos);
}

// A copy-and-truncate rotation empties the live log under the server: the next lines start the
// file afresh, not at the old offset behind a run of zero bytes.
TEST_F(ConsoleLog, ATruncatedLogGoesOnFromItsNewEnd) {
  const std::string before(4096, 'b');
  for (int32_t i = 0; i < 8; ++i) Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, (before + "\n").c_str());
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Com_FlushConsoleLog();
  const std::string path = base_ + "/main/console_mp_dedicated.log";
  ASSERT_GT(std::filesystem::file_size(path), 8u * 4096u);
  std::filesystem::resize_file(path, 0);
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "after\n");
  Com_FlushConsoleLog();
  const std::string log = ReadLog();
  EXPECT_EQ(log.find('\0'), std::string::npos) << log.size() << " bytes";
  EXPECT_TRUE(std::regex_match(log, std::regex("\\[ {0,9}\\d{1,10}\\] after\n"))) << log.substr(0, 200);
}

// The log's file is its owner's alone.
TEST_F(ConsoleLog, TheLogIsCreatedReadableByItsOwnerOnly) {
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "line\n");
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  namespace fs = std::filesystem;
  const fs::perms file = fs::status(base_ + "/main/console_mp_dedicated.log").permissions();
  EXPECT_EQ(file & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(file & fs::perms::owner_read, fs::perms::owner_read);
}

// The handle record of the open log, found by its name.
FsHandleRecord* ConsoleLogRecord() {
  for (FsHandle h = 1; h <= FS_MAX_HANDLES; ++h) {
    FsHandleRecord* record = FS_GetHandleRecord(h);
    if (record && record->file && std::strcmp(record->name, "console_mp_dedicated.log") == 0) return record;
  }
  return nullptr;
}

// Writes that fail (a full disk; here the device that is always full) are said once with a
// warning; the lines lost are counted, and the count is given when writing resumes.
TEST_F(ConsoleLog, FailedWritesAreWarnedOnceCountedAndTheirEndIsTold) {
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "before\n");
  FsHandleRecord* record = ConsoleLogRecord();
  ASSERT_NE(record, nullptr);
  FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(full, nullptr, _IONBF, 0);
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Com_FlushConsoleLog();
  FILE* file = record->file;
  record->file = full;
  testing::internal::CaptureStdout();
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "lost one\n");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "lost ");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "two\nlost three\n");
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown,
            "WARNING: the console log console_mp_dedicated.log cannot be written (is the disk full?): lines are lost "
            "until it can\n");
  record->file = file;
  std::fclose(full);
  testing::internal::CaptureStdout();
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "after\n");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "later\n");
  shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, "Console log writing resumed: 3 lines were lost\n");
  Com_FlushConsoleLog();
  std::regex expected(
      "\\[ {0,9}\\d{1,10}\\] before\n"
      "\\[ {0,9}\\d{1,10}\\] after\n"
      "\\[ {0,9}\\d{1,10}\\] Console log writing resumed: 3 lines were lost\n"
      "\\[ {0,9}\\d{1,10}\\] later\n");
  const std::string log = ReadLog();
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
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
