// Finding files along the search paths and reading them.
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/fs_internal.h"
#include "core/hunk.h"
#include "core/strings.h"
#include "platform/file.h"

namespace {
// Finds a game file by walking the search path list from its head and taking the first entry that
// has it, so the order of the list decides which copy wins. FS_OpenForRead cleans the name once,
// joins it to each entry in turn and ties the opened file to a handle record. FS_Read, FS_Gets and
// FS_GetFileLength then work through that record, and FS_ReadFile wraps opening, reading and
// releasing into one call whose buffer goes back through FS_FreeFile.
bool SkipEntry(const FsSearchPath* sp) { return sp->localized && FS_DvarEnabled(g_fsDvars.ignoreLocalized); }

// Opens an OS path for reading, by its exact name first and then case-insensitively.
// Only regular files count: a folder of the same name would open and then fail every read.
FILE* OpenForReadNoCase(const char* osPath) {
  if (Plat_FileExists(osPath)) return FS_FileOpenReadBinary(osPath);
  char resolved[FS_MAX_OSPATH];
  FS_ResolveOSPath(osPath, resolved);
  // An unchanged path has just been tested by its exact name, so there is nothing new to try.
  if (!std::strcmp(resolved, osPath) || !Plat_FileExists(resolved)) return nullptr;
  return FS_FileOpenReadBinary(resolved);
}

bool FileExistsNoCase(const char* osPath) {
  if (Plat_FileExists(osPath)) return true;
  char resolved[FS_MAX_OSPATH];
  FS_ResolveOSPath(osPath, resolved);
  return Plat_FileExists(resolved);
}
}  // namespace

int64_t FS_OpenForRead(const char* name, FsHandle* handle, int32_t kind) {
  char clean[FS_MAX_OSPATH];
  if (!FS_SanitizePath(name, clean, sizeof(clean))) {
    // Sanitizing also fails for a null or overlong name; those cases return -1 without the message
    // about leaving the game folders.
    if (name && (std::strstr(name, "..") || std::strstr(name, "::"))) FS_ReportRefusedPath(name);
    if (handle) *handle = 0;
    return -1;
  }
  // Without a handle this is an existence test: 1 when some entry has the file, -1 when none has.
  // With a handle the result is the file's length.
  if (!handle) {
    for (const FsSearchPath* sp = g_fsSearchPaths; sp; sp = sp->next) {
      if (SkipEntry(sp)) continue;
      char osPath[FS_MAX_OSPATH];
      FS_BuildOSPath(sp->path, sp->dir, clean, osPath);
      if (FileExistsNoCase(osPath)) return 1;
    }
    return -1;
  }
  FsHandle h = FS_HandleForFile(kind);
  *handle = 0;
  if (!h) return -1;
  FsHandleRecord* record = FS_GetHandleRecord(h);
  for (FsSearchPath* sp = g_fsSearchPaths; sp; sp = sp->next) {
    if (SkipEntry(sp)) continue;
    char osPath[FS_MAX_OSPATH];
    FS_BuildOSPath(sp->path, sp->dir, clean, osPath);
    FILE* file = OpenForReadNoCase(osPath);
    if (!file) continue;
    record->file = file;
    record->searchPath = sp;
    I_CopyTerminated(record->name, clean, sizeof(record->name));
    // With fs_copyfiles on, a file found under the cd path is also copied to the same folder and
    // name under the base path. The handle keeps reading the original.
    if (FS_DvarEnabled(g_fsDvars.copyFiles) && !I_CompareNoCase(sp->path, FS_DvarText(g_fsDvars.cdPath))) {
      char copyPath[FS_MAX_OSPATH];
      FS_BuildOSPath(FS_DvarText(g_fsDvars.basePath), sp->dir, clean, copyPath);
      FS_CopyFile(osPath, copyPath);
    }
    *handle = h;
    record->openResult = FS_FileGetLength(file);
    return record->openResult;
  }
  return -1;
}

int64_t FS_OpenForReadServer(const char* name, FsHandle* handle) {
  return FS_OpenForRead(name, handle, FS_HANDLE_SERVER);
}

int64_t FS_Read(void* buffer, int64_t length, FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  if (!record || !record->file) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  int32_t emptyReads = 0;
  while (done < length) {
    int64_t n = FS_FileRead(out + done, length - done, record->file);
    if (n < 0) {
      // These handles report a failed read to the caller as -1; for the others it is a fatal
      // error.
      if (handle >= 49 && handle <= 62) return -1;
      Com_RaiseError(ERR_FATAL, ERR_LITERAL "FS_Read: -1 bytes read");
      return -1;
    }
    // The count is never reset, so one empty read is tolerated per call and the second ends it. If
    // 60 of 100 bytes arrive before two empty reads, the result is 60.
    if (n == 0 && ++emptyReads >= 2) return done;
    done += n;
  }
  return done;
}

int64_t FS_ReadFile(const char* name, void** buffer) {
  if (!name || !*name) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "FS_ReadFile with empty name\n");
    return -1;
  }
  FsHandle handle = 0;
  int64_t length = FS_OpenForRead(name, &handle, FS_HANDLE_MAIN);
  if (!handle || length < 0) {
    FS_ReleaseHandle(handle);
    if (buffer) *buffer = nullptr;
    return -1;
  }
  if (buffer) {
    // The extra byte holds the terminator, so text files can be used as strings and an empty file
    // still gets a buffer.
    uint8_t* data = static_cast<uint8_t*>(Hunk_AllocateTempMemory(static_cast<size_t>(length) + 1));
    int64_t got = FS_Read(data, length, handle);
    // A file that shrank while it was read keeps the terminator right after what arrived.
    if (got < 0) got = 0;
    // With length 10 and 7 bytes read, this clears 4 bytes: the 3 that did not arrive and the
    // terminator.
    std::memset(data + got, 0, static_cast<size_t>(length - got) + 1);
    *buffer = data;
  }
  FS_ReleaseHandle(handle);
  // This is the length found at opening, even if fewer bytes arrived.
  return length;
}

void FS_FreeFile(void* buffer) { Hunk_FreeTempMemory(buffer); }

char* FS_Gets(char* buffer, int32_t size, FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  if (!record || !record->file) return nullptr;
  return FS_FileGets(buffer, size, record->file);
}

int64_t FS_GetFileLength(FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  if (!record || !record->file) return -1;
  return FS_FileGetLength(record->file);
}
