#pragma once
// The crash report: when the process faults, a report (signal, address, backtrace) is written
// to "<dump folder>/<program>.CL#<build>.<seconds>.dmp", readable by the owner only.
#include <cstdint>

constexpr int32_t CRASH_PATH_SIZE = 260;

struct CrashDumpRecord {
  char dumpPath[CRASH_PATH_SIZE];       // the last path built
  char dumpFolder[CRASH_PATH_SIZE];     // "" means the program folder
  char programFolder[CRASH_PATH_SIZE];  // with its trailing '/'
  char programName[CRASH_PATH_SIZE];
  int32_t buildNumber;
  bool ask;
  bool installed;
};

// Installs the fault handler once (ask: prompt before writing) and links the console command
// dumpdir.
void Sys_InstallCrashHandler(bool ask);
// Creates the folder (owner only) and sends the next reports there; "" means the program
// folder.
void Sys_SetDumpDirectory(const char* folder);
// Console command dumpdir [folder].
void Sys_DumpDirCommand();
// The dump path for a time (seconds since 1970) into record->dumpPath.
void Sys_BuildDumpPath(CrashDumpRecord* record, int64_t unixSeconds);
// Takes the host's build number (DS_GetBuildNumber) for the report name; call once the
// host's dvars exist, since the host remembers its first answer.
void Sys_RefreshCrashDumpBuildNumber();
const CrashDumpRecord* Sys_GetCrashDumpRecord();
