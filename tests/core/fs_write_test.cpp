// Writing, appending, copying, rotation of old copies and the console log's use of them.
#include <gmock/gmock.h>

#include <cstring>
#include <thread>

#include "core/print.h"
#include <filesystem>

#include "fs_test_env.h"
#include "platform/file.h"

namespace {
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Returns the permission bits of a file or folder, or 0 when its status cannot be read. No test
// here expects 0, so a missing file shows up as a mismatch.
unsigned ModeOf(const std::string& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error) return 0;
  return static_cast<unsigned>(status.permissions() & std::filesystem::perms::all);
}

void SetModificationTime(const std::string& path, int64_t seconds) { Plat_SetModificationTime(path.c_str(), seconds); }

// Writes the text without its terminator and returns the number of bytes written, so "first" gives
// 5.
int64_t WriteText(FsHandle h, const char* text) { return FS_Write(text, static_cast<int64_t>(std::strlen(text)), h); }

TEST_F(FsTest, WritesCreateFoldersAndTruncateAppendsKeep) {
  StartFs();
  FsHandle h = FS_OpenForWrite("logs/deep/out.txt");
  ASSERT_NE(h, 0);
  EXPECT_EQ(WriteText(h, "first"), 5);
  FS_FCloseFile(h);
  EXPECT_EQ(Get("base/main/logs/deep/out.txt"), "first");

  // The second text is shorter than the first. If the open did not truncate, the file would read
  // "newst".
  h = FS_OpenForWrite("logs/deep/out.txt");
  ASSERT_NE(h, 0);
  WriteText(h, "new");
  FS_FCloseFile(h);
  EXPECT_EQ(Get("base/main/logs/deep/out.txt"), "new");

  h = FS_OpenForAppend("logs/deep/out.txt", false);
  // The formatted text is " 4+two", which is 6 characters with its leading blank.
  EXPECT_EQ(FS_Printf(h, " %d+%s", 4, "two"), 6);
  FS_FCloseFile(h);
  h = FS_OpenForAppend("logs/deep/out.txt", true);
  WriteText(h, "!");
  FS_FCloseFile(h);
  EXPECT_EQ(Get("base/main/logs/deep/out.txt"), "new 4+two!");
  // Writing through handle 0 returns -1, while reading through it returns 0.
  EXPECT_EQ(FS_Write("x", 1, 0), -1);
}

TEST_F(FsTest, OpenModesAndTheirResults) {
  Put("base/main/in.txt", "12345");
  StartFs();
  struct Case {
    int32_t mode;
    int64_t result;
  } cases[] = {{FS_MODE_READ, 5}, {FS_MODE_WRITE, 0}, {FS_MODE_APPEND, 0}, {FS_MODE_APPEND_SYNC, 0},
               {FS_MODE_APPEND_BINARY, 0}};
  // Reading returns the file's length, here 5, and the writing modes return 0. Success in those
  // modes is therefore seen from the handle and not from the result. The record keeps the same
  // number in openResult.
  for (const Case& c : cases) {
    FsHandle h = 0;
    const char* name = c.mode == FS_MODE_READ ? "in.txt" : "out.txt";
    EXPECT_EQ(FSH_FOpenFile(name, &h, c.mode), c.result) << c.mode;
    ASSERT_NE(h, 0);
    EXPECT_EQ(FS_GetHandleRecord(h)->openResult, c.result);
    EXPECT_EQ(FS_GetHandleRecord(h)->flushEachWrite != 0, c.mode == FS_MODE_APPEND_SYNC);
    FS_FCloseFile(h);
  }
  // The synchronous append mode flushes every write: the text is on disk before the close.
  FsHandle h = 0;
  FSH_FOpenFile("sync.txt", &h, FS_MODE_APPEND_SYNC);
  WriteText(h, "now");
  // The file is read back through a separate stream while the handle is still open, so text left
  // in the handle's own buffer would not be seen.
  EXPECT_EQ(Get("base/main/sync.txt"), "now");
  FS_FCloseFile(h);
  EXPECT_THAT(QzTest_FatalMessage([] { FSH_FOpenFile("x", nullptr, 9); }), HasSubstr("FSH_FOpenFile: bad mode"));
}

TEST_F(FsTest, WritesNeverLeaveTheHomeFolder) {
  StartFs();
  // The three names are tried through each of the ways to write, because a check in just one of
  // them would leave the others open.
  for (const char* name : {"../escape.txt", "a/../../escape.txt", "c::d"}) {
    EXPECT_EQ(FS_OpenForWrite(name), 0) << name;
    EXPECT_EQ(FS_OpenForAppend(name, true), 0) << name;
    EXPECT_EQ(FS_OpenInHomeDir(name, "main", FS_HANDLE_MAIN), 0) << name;
    EXPECT_FALSE(FS_WriteFile(name, "x", 1)) << name;
    EXPECT_FALSE(FS_RotateHomeFile(name)) << name;
  }
  // From base/main, one step up leads to base and two lead to the root, so both places are checked
  // for a stray file.
  EXPECT_FALSE(Exists("escape.txt"));
  EXPECT_FALSE(Exists("base/escape.txt"));
  // An absolute name is joined below the home folder.
  FsHandle h = FS_OpenForWrite("/tmp/inside.txt");
  ASSERT_NE(h, 0);
  FS_FCloseFile(h);
  EXPECT_TRUE(Exists("base/main/tmp/inside.txt"));
}

TEST_F(FsTest, WritesBeforeTheFileSystemIsUpAreRefused) {
  // StartFs has not been called and SetUp shut the file system down, so there is no home folder to
  // write to. The calls fail quietly and raise no error.
  EXPECT_EQ(FS_OpenForWrite("early.txt"), 0);
  EXPECT_FALSE(FS_RotateHomeFile("early.txt"));
}

TEST_F(FsTest, WholeFileWritesReportAndCleanUpFailures) {
  StartFs();
  // The zero in the middle shows that the given length decides how much is written and not the
  // first zero byte. The expected string needs its length for the same reason.
  EXPECT_TRUE(FS_WriteFile("saved/data.bin", "\x01\x00\x02", 3));
  EXPECT_EQ(Get("base/main/saved/data.bin"), std::string("\x01\x00\x02", 3));
  MakeDir(base_ + "/main/taken");
  EXPECT_FALSE(FS_WriteFile("taken", "x", 1));  // a folder stands where the file would go
}

TEST_F(FsTest, WritesReuseTheSpellingOfExistingFiles) {
  Put("base/main/Config_MP.cfg", "old");
  StartFs();
  // Lookups ignore case, so a second file with another spelling would leave two candidates for one
  // name. The write goes to the existing file instead.
  EXPECT_TRUE(FS_WriteFile("config_mp.cfg", "new", 3));
  EXPECT_EQ(Get("base/main/Config_MP.cfg"), "new");
  EXPECT_FALSE(Exists("base/main/config_mp.cfg"));
}

TEST_F(FsTest, SecretsAreCreatedForTheOwnerOnly) {
  StartFs();
  // The trailing slash matters: FS_CreatePath creates the folders up to the last slash, so without
  // it dumps would be taken for a file name.
  std::string dumps = root_ + "/ids/dumps/";
  EXPECT_EQ(FS_CreatePath(dumps.c_str(), FS_CREATE_PRIVATE), 0);
  EXPECT_EQ(ModeOf(root_ + "/ids/dumps"), 0700u);
  FsHandle h = FS_OpenInHomeDirWithFlags("dumps/crash.dmp", "main", FS_HANDLE_MAIN, FS_CREATE_PRIVATE);
  ASSERT_NE(h, 0);
  FS_FCloseFile(h);
  // The private flag covers the folder made on the way as well as the file: 0700 for the folder,
  // which needs the search bit, and 0600 for the file.
  EXPECT_EQ(ModeOf(base_ + "/main/dumps"), 0700u);
  EXPECT_EQ(ModeOf(base_ + "/main/dumps/crash.dmp"), 0600u);
  // An existing file that is rewritten as private is tightened too.
  Put("base/main/key.txt", "k");
  // The mode is set outright so that the starting point does not depend on the umask of the test
  // run.
  std::filesystem::permissions(base_ + "/main/key.txt", static_cast<std::filesystem::perms>(0644));
  h = FS_OpenInHomeDirWithFlags("key.txt", "main", FS_HANDLE_MAIN, FS_CREATE_PRIVATE);
  FS_FCloseFile(h);
  EXPECT_EQ(ModeOf(base_ + "/main/key.txt"), 0600u);
  // The result is 0 for success and 1 for failure, so it must not be read as a boolean for
  // success.
  EXPECT_EQ(FS_CreatePath((root_ + "/a/../b/").c_str()), 1);
}

TEST_F(FsTest, CopiesAreWholeFiles) {
  Put("src.bin", std::string(10000, 'q'));
  StartFs();
  // The copy folder does not exist yet; copying creates it.
  FS_CopyFile((root_ + "/src.bin").c_str(), (root_ + "/copy/dst.bin").c_str());
  EXPECT_EQ(Get("copy/dst.bin"), std::string(10000, 'q'));
  // A missing source must not leave an empty target behind.
  FS_CopyFile((root_ + "/missing.bin").c_str(), (root_ + "/copy/none.bin").c_str());
  EXPECT_FALSE(Exists("copy/none.bin"));
}

TEST_F(FsTest, RotationTakesTheFirstFreeNumber) {
  std::string log = root_ + "/console.log";
  EXPECT_TRUE(Com_RotateLogFile(log.c_str()));  // nothing to rotate
  EXPECT_FALSE(Exists("console.log.000"));
  Put("console.log", "current");
  // Numbers 000 to 004 are taken, so the current log moves to 005 and the older copies keep their
  // names.
  for (int i = 0; i < 5; ++i) Put("console.log.00" + std::to_string(i), "old" + std::to_string(i));
  EXPECT_TRUE(Com_RotateLogFile(log.c_str()));
  EXPECT_FALSE(Exists("console.log"));
  EXPECT_EQ(Get("console.log.005"), "current");
  EXPECT_EQ(Get("console.log.004"), "old4");
}

TEST_F(FsTest, RotationReplacesTheOldestWhenAllTwentyAreTaken) {
  std::string log = root_ + "/console.log";
  Put("console.log", "current");
  for (int i = 0; i < 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "console.log.%03d", i);
    Put(name, "old");
    // .007 and .012 share the oldest time: the first of them goes.
    SetModificationTime(root_ + "/" + name, (i == 7 || i == 12) ? 1000 : 5000 + i);
  }
  // The free numbers are used up, so the modification time decides. 007 and 012 both have 1000 and
  // the others have 5000 or more; the lower number wins the tie and its old text is lost.
  EXPECT_TRUE(Com_RotateLogFile(log.c_str()));
  EXPECT_EQ(Get("console.log.007"), "current");
  EXPECT_EQ(Get("console.log.012"), "old");
  EXPECT_FALSE(Exists("console.log"));
}

TEST_F(FsTest, TheConsoleLogMovesTheOldLogAsideAndStampsLines) {
  MakeDir(base_ + "/main");
  Put("base/main/console_mp_dedicated.log", "previous run");
  StartFs();
  // Closes a log that may still be open from earlier output, so that the next write opens one in
  // this test's folder.
  Com_CloseConsoleLog();
  // The two writes make up one line. The stamp belongs to the start of a line, so the second write
  // gets none.
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "hello ");
  Com_WriteConsoleLog(CON_CHANNEL_DEDICATED_SERVER, "world\n");
  ASSERT_TRUE(Com_IsConsoleLogOpen());
  Com_CloseConsoleLog();
  EXPECT_EQ(Get("base/main/console_mp_dedicated.log.000"), "previous run");
  // The pattern has to match the whole file, so a second stamp or a leftover from the previous run
  // would make it fail.
  EXPECT_THAT(Get("base/main/console_mp_dedicated.log"), MatchesRegex("\\[ *[0-9]+\\] hello world\n"));
}
TEST_F(FsTest, AThreadWithoutItsOwnRangeWritesThroughOneSharedHandle) {
  StartFs();
  FsHandle first = -1, second = -1;
  std::thread writer([&] {
    first = FS_OpenForWrite("t1.txt");
    second = FS_OpenForAppend("t2.txt", false);
    FS_FCloseFile(first);
  });
  // The join comes before the checks because the thread writes both variables.
  writer.join();
  EXPECT_EQ(first, 63);
  EXPECT_EQ(second, 0);  // the one handle is taken: the open fails instead of raising
  // This handle is left open on purpose of the test's end: TearDown shuts the file system down,
  // which closes it.
  EXPECT_NE(FS_OpenForWrite("main.txt"), 0);  // the main thread has its own range
}
}  // namespace
