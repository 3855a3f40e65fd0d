// Crash reports: their names, the dump folder and what a fault leaves behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/cmd.h"
#include "core/win/crash.h"
#include "platform/crash.h"

namespace fs = std::filesystem;

namespace {
// The build number and time are printed in plain decimal, minus sign included, so a build of -1
// gives ".CL#-1".
TEST(CrashPathTest, ReportNamesFollowTheDumpPattern) {
  char path[PLAT_CRASH_PATH_SIZE];
  EXPECT_GT(Plat_FormatCrashReportPath(path, sizeof(path), "dumps", "server.exe", 7, 1700000000), 0);
  EXPECT_STREQ(path, "dumps/server.exe.CL#7.1700000000.dmp");
  Plat_FormatCrashReportPath(path, sizeof(path), "/a/b", "qz_ds", -1, 0);
  EXPECT_STREQ(path, "/a/b/qz_ds.CL#-1.0.dmp");
  // A folder too long for the buffer must give -1 and an empty string, not a cut-off path that
  // could name some other file.
  std::string longFolder(300, 'f');
  EXPECT_EQ(Plat_FormatCrashReportPath(path, sizeof(path), longFolder.c_str(), "x", 7, 1), -1);
  EXPECT_STREQ(path, "");

  // Zeroing the record leaves dumpFolder empty, which selects programFolder. That folder already
  // ends in a slash and is used as it stands, while a dumpFolder gets a slash added: "dumps"
  // becomes "dumps/server.exe...".
  CrashDumpRecord record{};
  std::snprintf(record.programFolder, sizeof(record.programFolder), "/opt/qz/");
  std::snprintf(record.programName, sizeof(record.programName), "server.exe");
  record.buildNumber = 7;
  Sys_BuildDumpPath(&record, 1234);
  EXPECT_STREQ(record.dumpPath, "/opt/qz/server.exe.CL#7.1234.dmp");
  std::snprintf(record.dumpFolder, sizeof(record.dumpFolder), "dumps");
  Sys_BuildDumpPath(&record, 1234);
  EXPECT_STREQ(record.dumpPath, "dumps/server.exe.CL#7.1234.dmp");
}

// The dump folder is process-wide state, so TearDown clears it before deleting the directory;
// otherwise a later test would inherit a folder that is gone.
class DumpDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(QZ_BINARY_DIR) / "test_data" / ("crash_dumpdir_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    // Only the parent is created. The dump folder itself must be missing, so that finding it later
    // proves the command made it.
    fs::create_directories(dir_.parent_path());
  }
  void TearDown() override {
    Sys_SetDumpDirectory("");
    fs::remove_all(dir_);
  }
  static void RunDumpDir(const std::string& line) {
    // The handler takes its arguments from the tokenised command, so it has to run between the
    // tokenise call and its matching end call.
    Cmd_TokenizeString(line.c_str());
    Sys_DumpDirCommand();
    Cmd_EndTokenizedString();
  }
  fs::path dir_;
};

TEST_F(DumpDirTest, CommandCreatesAPrivateFolderOrFallsBackToTheProgramFolder) {
  RunDumpDir("dumpdir " + dir_.string());
  // The pointer refers to the live record: the second dumpdir below shows through it without
  // fetching it again.
  const CrashDumpRecord* record = Sys_GetCrashDumpRecord();
  EXPECT_EQ(std::string(record->dumpFolder), dir_.string());
  ASSERT_TRUE(fs::is_directory(dir_));
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);

  // Sys_BuildDumpPath writes into the record it is given, so the path is built in a copy and the
  // shared record stays as the command left it.
  CrashDumpRecord copy = *record;
  Sys_BuildDumpPath(&copy, 99);
  EXPECT_EQ(std::string(copy.dumpPath), dir_.string() + "/" + record->programName + ".CL#7.99.dmp");

  RunDumpDir("dumpdir");
  EXPECT_STREQ(record->dumpFolder, "");
  copy = *record;
  Sys_BuildDumpPath(&copy, 99);
  EXPECT_EQ(std::string(copy.dumpPath), std::string(record->programFolder) + record->programName + ".CL#7.99.dmp");
  EXPECT_NE(record->programFolder[0], 0);
}

// The child faults after installing the handler; the parent reads what it left.
class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style the child starts the program afresh and runs SetUp again, which empties the
    // folder. A second death statement in one test would therefore wipe the first one's report.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir_ = fs::path(QZ_BINARY_DIR) / "test_data" / ("crash_reports_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    // A parameterised test has a slash in its name, so dir_ can lie one level deeper; making the
    // whole parent path covers that.
    fs::create_directories(dir_.parent_path());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The single report in the folder, or "".
  std::string OnlyReport(fs::path* path) const {
    std::string text;
    int count = 0;
    std::error_code error;
    // With an error code a missing folder gives an empty range instead of an exception, so "no
    // folder" and "no report" both end as "".
    for (const auto& entry : fs::directory_iterator(dir_, error)) {
      ++count;
      *path = entry.path();
      std::ifstream in(entry.path());
      std::stringstream ss;
      ss << in.rdbuf();
      text = ss.str();
    }
    return count == 1 ? text : std::string();
  }
  fs::path dir_;
};

void InstallInto(const fs::path& dir) {
  Sys_SetDumpDirectory(dir.c_str());
  Sys_InstallCrashHandler(false);
}

// SIGFPE and SIGILL are raised directly. Should a raise return, the function simply ends and the
// death test fails because the child was not killed.
void Fault(int kind) {
  switch (kind) {
    case 0: {
      // A store to the first page: a real fault (not a null store, which the sanitizer catches).
      // The address goes through a volatile so the optimiser cannot see (and warn of) it.
      volatile uintptr_t address = 8;
      // Address 8 is also what the report must show as "address: 0x8".
      volatile int* p = reinterpret_cast<volatile int*>(address);
      *p = 1;
      break;
    }
    case 1: std::abort();
    case 2: std::raise(SIGFPE); break;
    case 3: std::raise(SIGILL); break;
  }
}

// The signal number is checked twice, as the cause of death and in the report text. The name
// appears in the report and also becomes the test's suffix, so it must be unique and alphanumeric.
struct FaultCase {
  int kind;
  int signal;
  const char* name;
};

// One death test per fault: the child re-runs the test up to its own death statement.
class CrashFaultTest : public CrashReportTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CrashFaultTest, LeavesAnOwnerOnlyReportAndStillEndsBySignal) {
  const FaultCase& c = GetParam();
  // KilledBySignal fails if the handler writes its report and then exits normally. The empty
  // pattern accepts whatever the child prints.
  EXPECT_EXIT(
      {
        InstallInto(dir_);
        Fault(c.kind);
      },
      ::testing::KilledBySignal(c.signal), "");
  fs::path path;
  std::string report = OnlyReport(&path);
  // Stop here on an empty report: the substr calls below would throw on a text or name shorter
  // than four characters.
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::string name = path.filename().string();
  EXPECT_NE(name.find(".CL#7."), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".dmp");
  EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " (" + c.name + ")"), std::string::npos) << report;
  EXPECT_NE(report.find("build: 7"), std::string::npos);
  EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
  // The closing line proves that the report was written through to its end.
  EXPECT_EQ(report.substr(report.size() - 4), "end\n");
  if (c.kind == 0) {
    EXPECT_NE(report.find("address: 0x8\n"), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashFaultTest,
                         ::testing::Values(FaultCase{0, SIGSEGV, "SIGSEGV"}, FaultCase{1, SIGABRT, "SIGABRT"},
                                           FaultCase{2, SIGFPE, "SIGFPE"}, FaultCase{3, SIGILL, "SIGILL"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(CrashReportTest, InstallingLinksTheDumpDirCommand) {
  // The child answers through its exit code, 3 for found and 4 for not found, because its command
  // table cannot be seen from the parent.
  EXPECT_EXIT(
      {
        InstallInto(dir_);
        std::exit(Cmd_FindCommand("dumpdir") ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(CrashReportTest, AskingPromptsOnStderrAndTheDefaultAnswerWrites) {
  // Passing true turns the question on. The child gives no explicit answer, yet a report must
  // still be there afterwards.
  EXPECT_EXIT(
      {
        Sys_SetDumpDirectory(dir_.c_str());
        Sys_InstallCrashHandler(true);
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "Would you like to create a mini-dump file\\?");
  fs::path path;
  EXPECT_FALSE(OnlyReport(&path).empty());
}

TEST_F(CrashReportTest, AnUnwritableFolderIsReportedOnStderr) {
  // The folder is set after the handler is installed, so the handler has to use the value current
  // at the time of the fault. Folders cannot be created under /proc, even by root.
  EXPECT_EXIT(
      {
        Sys_InstallCrashHandler(false);
        Sys_SetDumpDirectory("/proc/qz_no_such_folder");
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "Failed to create the mini-dump file '/proc/qz_no_such_folder/");
}
}  // namespace
