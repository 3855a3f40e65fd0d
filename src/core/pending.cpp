// Placeholders for the core's own parts that are not built yet. Each is the least neutral
// behaviour that lets its callers run.
#include <cstdio>

#include "core/file_system.h"

namespace {
// not built yet: the file system. The console log goes straight to the working folder.
FILE* s_pendingFiles[66];
}  // namespace

// not built yet
bool FS_IsInitialized() { return true; }

// not built yet: nothing is rotated.
bool FS_RotateHomeFile(const char* name) { return true; }

// not built yet
FsHandle FS_OpenForWrite(const char* name) {
  for (FsHandle h = 1; h <= 65; ++h) {
    if (!s_pendingFiles[h]) {
      s_pendingFiles[h] = std::fopen(name, "w+");
      return s_pendingFiles[h] ? h : 0;
    }
  }
  return 0;
}

// not built yet
int64_t FS_Write(const void* buffer, int64_t length, FsHandle handle) {
  if (handle <= 0 || handle > 65 || !s_pendingFiles[handle]) return -1;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(length), s_pendingFiles[handle]));
}

// not built yet
void FS_Flush(FsHandle handle) {
  if (handle > 0 && handle <= 65 && s_pendingFiles[handle]) std::fflush(s_pendingFiles[handle]);
}

// not built yet
void FS_FCloseFile(FsHandle handle) {
  if (handle > 0 && handle <= 65 && s_pendingFiles[handle]) {
    std::fclose(s_pendingFiles[handle]);
    s_pendingFiles[handle] = nullptr;
  }
}

// not built yet: there are no sound aliases.
void* Com_FindSoundAlias(const char* name) { return nullptr; }
