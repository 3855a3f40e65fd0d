/*
 * Creates folders, sets permission bits and tests for folders through direct system calls.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

// mkdir masks mode with the process umask, and a folder that already exists keeps its permissions.
bool Plat_CreateDirectoryWithMode(const char* path, uint32_t mode) {
  if (mkdir(path, static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && Plat_IsDirectory(path);
}

bool Plat_SetPermissions(const char* path, uint32_t mode) { return chmod(path, static_cast<mode_t>(mode)) == 0; }

bool Plat_IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
