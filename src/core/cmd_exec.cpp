// exec: configuration files from disk run through the configuration filter; every other
// script is a raw file of the loaded zones and runs unfiltered.
#include <cstring>

#include "core/cmd.h"
#include "core/cmd_config.h"
#include "database/db_rawfile.h"
#include "core/file_system.h"
#include "core/hunk.h"
#include "core/print.h"
#include "core/scratch.h"
#include "core/strings.h"

namespace {
// Runs a disk file through the filter; false when it cannot be read.
bool ExecDiskFileFiltered(int32_t localClient, int32_t controller, const char* path, bool serverConfig = false) {
  // The file is read into temporary hunk memory: one too large for it is refused, not fatal.
  int64_t size = FS_ReadFile(path, nullptr);
  if (size >= 0 && !Hunk_CheckTempMemoryFits(static_cast<size_t>(size) + 1)) {
    Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "Config file \"%s\" too large to read\n", path);
    return false;
  }
  void* text = nullptr;
  int64_t length = FS_ReadFile(path, &text);
  if (length < 0 || !text) return false;
  if (serverConfig)
    Cmd_ExecServerConfigText(localClient, controller, static_cast<const char*>(text), path);
  else
    Cmd_ExecFilteredText(localClient, controller, static_cast<const char*>(text));
  FS_FreeFile(text);
  return true;
}
}  // namespace

bool Cmd_ExecConfigFile(int32_t localClient, int32_t controller, const char* path) {
  return ExecDiskFileFiltered(localClient, controller, path);
}

bool Cmd_ExecServerConfigFile(int32_t localClient, int32_t controller, const char* path) {
  return ExecDiskFileFiltered(localClient, controller, path, true);
}

void Cmd_ExecCommand() {
  if (Cmd_Argc() != 2) return;
  char path[64];
  I_CopyTerminated(path, Cmd_Argv(1), sizeof(path));
  Com_DefaultExtension(path, sizeof(path), ".cfg");
  const char* fileName = Com_SkipPath(path);
  if (I_CompareNoCase(fileName, "config_mp.cfg") == 0) {
    ExecDiskFileFiltered(0, 0, path);
    return;
  }
  if (I_CompareNoCase(fileName, "keys_mp.cfg") == 0) {
    if (!ExecDiskFileFiltered(0, 0, path)) Cmd_ExecConfigFile(0, 0, "keys.cfg");
    return;
  }
  ScratchHandle handle{};
  Hunk_ScratchPush(&handle, CMD_EXEC_RAWFILE_SIZE);
  char* buffer = static_cast<char*>(Hunk_ScratchGetPointer(&handle));
  const char* text = DB_CopyRawFileByName(path, buffer, CMD_EXEC_RAWFILE_SIZE);
  if (text) {
    // The raw file fills the block at most; keep it terminated.
    buffer[CMD_EXEC_RAWFILE_SIZE - 1] = 0;
    Cmd_ExecuteTextNow(0, 0, text);
  }
  Hunk_ScratchPop(&handle);
}
