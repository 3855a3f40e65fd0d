/*
 * Keeps one record of where crash reports go and what they are called, and passes it to the
 * platform's fault handler. The program's path and a first build number are learned once, on the
 * first call that needs them. Later changes to the folder or build number go into the record first
 * and are then pushed to the platform, which happens only once the handler is installed.
 */
#include "core/win/crash.h"

#include <cstring>

#include "core/build_info.h"
#include "core/cmd.h"
#include "core/strings.h"
#include "core/win/program_files.h"
#include "dedicated/ds_build_number.h"
#include "platform/crash.h"
#include "platform/process.h"

namespace {
CrashDumpRecord s_crash;
CmdRecord s_dumpDirCommand;
bool s_programKnown;

void LearnProgram() {
  if (s_programKnown) return;
  s_programKnown = true;
  char full[CRASH_PATH_SIZE];
  if (!Plat_GetExecutablePath(full, sizeof(full))) I_CopyTerminated(full, "qz_ds", sizeof(full));
  const char* slash = std::strrchr(full, '/');
  if (slash) {
    // The slash stays with the folder: "/opt/qz/qz_ds" has its last slash at 7, so 8 characters
    // give "/opt/qz/" and the name is "qz_ds".
    size_t folderLength = static_cast<size_t>(slash - full) + 1;
    std::memcpy(s_crash.programFolder, full, folderLength);
    s_crash.programFolder[folderLength] = 0;
    I_CopyTerminated(s_crash.programName, slash + 1, sizeof(s_crash.programName));
  } else {
    s_crash.programFolder[0] = 0;
    I_CopyTerminated(s_crash.programName, full, sizeof(s_crash.programName));
  }
  s_crash.buildNumber = Com_GetBuildNumber();
}

// The folder reports go to, without a trailing '/'.
void ReportFolder(char* out, size_t size) {
  if (s_crash.dumpFolder[0]) {
    I_CopyTerminated(out, s_crash.dumpFolder, size);
  } else {
    I_CopyTerminated(out, s_crash.programFolder[0] ? s_crash.programFolder : ".", size);
  }
  // Stopping at length 1 keeps the root folder "/" from becoming empty.
  size_t length = std::strlen(out);
  while (length > 1 && out[length - 1] == '/') out[--length] = 0;
}

void UpdatePlatformTarget() {
  // A folder set before installation waits in the record; Sys_InstallCrashHandler sets the flag
  // and then pushes it.
  if (!s_crash.installed) return;
  char folder[CRASH_PATH_SIZE];
  ReportFolder(folder, sizeof(folder));
  Plat_SetCrashReportTarget(folder, s_crash.programName, s_crash.buildNumber, s_crash.ask);
}
}  // namespace

void Sys_InstallCrashHandler(bool ask) {
  LearnProgram();
  // A repeated call keeps the first ask value, yet still pushes the target and links the command.
  if (!Plat_IsCrashHandlerInstalled()) {
    s_crash.ask = ask;
    Plat_InstallCrashHandler();
  }
  s_crash.installed = true;
  UpdatePlatformTarget();
  Cmd_LinkCommand("dumpdir", &Sys_DumpDirCommand, &s_dumpDirCommand);
}

void Sys_SetDumpDirectory(const char* folder) {
  LearnProgram();
  if (folder && folder[0]) Sys_CreatePrivateDirectory(folder);
  I_CopyTerminated(s_crash.dumpFolder, folder ? folder : "", sizeof(s_crash.dumpFolder));
  UpdatePlatformTarget();
}

void Sys_DumpDirCommand() { Sys_SetDumpDirectory(Cmd_Argc() > 1 ? Cmd_Argv(1) : ""); }

void Sys_BuildDumpPath(CrashDumpRecord* record, int64_t unixSeconds) {
  char folder[CRASH_PATH_SIZE];
  if (record == &s_crash) {
    LearnProgram();
    ReportFolder(folder, sizeof(folder));
  } else {
    I_CopyTerminated(folder, record->dumpFolder[0] ? record->dumpFolder : record->programFolder, sizeof(folder));
    size_t length = std::strlen(folder);
    while (length > 1 && folder[length - 1] == '/') folder[--length] = 0;
  }
  if (Plat_FormatCrashReportPath(record->dumpPath, sizeof(record->dumpPath), folder, record->programName,
                                 record->buildNumber, unixSeconds) < 0)
    record->dumpPath[0] = 0;
}

void Sys_RefreshCrashDumpBuildNumber() {
  // Must come first: a later first run of LearnProgram would overwrite the host's number with
  // Com_GetBuildNumber's.
  LearnProgram();
  s_crash.buildNumber = DS_GetBuildNumber();
  UpdatePlatformTarget();
}

const CrashDumpRecord* Sys_GetCrashDumpRecord() {
  LearnProgram();
  return &s_crash;
}
