// Moving an existing file aside to a numbered older copy before it is written anew.
#include <cstring>

#include "core/fs_internal.h"
#include "core/strings.h"
#include "platform/file.h"

namespace {
// Renames a file to the first free name from ".000" to ".019", and once all twenty are taken
// removes the one with the oldest modification time and reuses its number. FS_RotateHomeFile does
// the same for a name in the home path's current game folder.
constexpr int32_t ROTATE_COPIES = 20;
}  // namespace

bool Com_RotateLogFile(const char* osPath) {
  // No file to move counts as success, so a first run can go straight on to writing.
  if (!Plat_PathExists(osPath)) return true;
  char chosen[FS_MAX_OSPATH + 8];
  chosen[0] = 0;
  char oldest[FS_MAX_OSPATH + 8];
  int64_t oldestTime = 0;
  bool haveOldest = false;
  for (int32_t n = 0; n < ROTATE_COPIES; ++n) {
    char candidate[FS_MAX_OSPATH + 8];
    Com_FormatInto(candidate, sizeof(candidate), "%s.%03i", osPath, n);
    if (!Plat_PathExists(candidate)) {
      I_CopyTerminated(chosen, candidate, sizeof(chosen));
      break;
    }
    int64_t time = 0;
    // An unreadable time counts as 0, which makes that copy a likely choice for removal.
    if (!Plat_GetModificationTime(candidate, &time)) time = 0;
    if (!haveOldest || time < oldestTime) {
      I_CopyTerminated(oldest, candidate, sizeof(oldest));
      oldestTime = time;
      haveOldest = true;
    }
  }
  if (!chosen[0]) {
    I_CopyTerminated(chosen, oldest, sizeof(chosen));
    Plat_RemoveFile(chosen);
  }
  return Plat_RenameFile(osPath, chosen);
}

bool FS_RotateHomeFile(const char* name) {
  if (!FS_IsInitialized()) return false;
  char osPath[FS_MAX_OSPATH];
  FS_BuildOSPath(FS_DvarText(g_fsDvars.homePath), g_fsCurrentGameFolder, name, osPath);
  if (std::strstr(osPath, "..") || std::strstr(osPath, "::")) {
    FS_ReportRefusedPath(name);
    return false;
  }
  char resolved[FS_MAX_OSPATH];
  FS_ResolveOSPath(osPath, resolved);
  return Com_RotateLogFile(resolved);
}
