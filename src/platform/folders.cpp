#include "platform/folders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

bool Plat_CreateDirectory(const char* path, uint32_t mode) {
  if (mkdir(path, static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST && Plat_IsDirectory(path);
}

bool Plat_SetPermissions(const char* path, uint32_t mode) { return chmod(path, static_cast<mode_t>(mode)) == 0; }

bool Plat_IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Plat_PathExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool Plat_ListDirectory(const char* path, PlatDirectoryVisit visit, void* context) {
  DIR* dir = opendir(path);
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      char full[4096];
      std::snprintf(full, sizeof(full), "%s/%s", path, entry->d_name);
      struct stat st;
      isDirectory = stat(full, &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!visit(entry->d_name, isDirectory, context)) break;
  }
  closedir(dir);
  return true;
}
