// The handle table (ranges per thread kind) and the OS file primitives.
#include <cstring>

#include "core/error.h"
#include "core/fs_internal.h"
#include "core/threads.h"
#include "platform/file.h"

namespace {
// Index 0 is unused so a handle number is its index.
FsHandleRecord s_handles[FS_MAX_HANDLES + 1];

void HandleRange(int32_t kind, FsHandle* first, FsHandle* last) {
  switch (kind) {
    case FS_HANDLE_MAIN:
      *first = 1;
      *last = 48;
      break;
    case FS_HANDLE_SPARE:
      *first = 49;
      *last = 62;
      break;
    case FS_HANDLE_BACKEND:
      *first = *last = 64;
      break;
    case FS_HANDLE_SERVER:
      *first = *last = 65;
      break;
    default:  // the database thread and every thread not named above
      *first = *last = 63;
      break;
  }
}

// Opening creates no folders, so the path's folder must exist already. Either private flag selects
// owner-only access for the file.
FILE* OpenStream(const char* osPath, const char* mode, uint32_t createFlags) {
  if (!osPath || !*osPath) return nullptr;
  if (createFlags & (FS_CREATE_PRIVATE | FS_CREATE_PRIVATE_FILE)) return Plat_OpenFileOwnerOnly(osPath, mode);
  return std::fopen(osPath, mode);
}
}  // namespace

// The slot is found, not reserved: it counts as free until the caller stores a stream in its
// record, so two calls in a row can return the same number. A full main range raises an error,
// while other kinds just get 0.
FsHandle FS_HandleForFile(int32_t kind) {
  FsHandle first, last;
  HandleRange(kind, &first, &last);
  for (FsHandle h = first; h <= last; ++h)
    if (!s_handles[h].file) return h;
  if (kind == FS_HANDLE_MAIN) Com_RaiseError(ERR_DROP, ERR_LITERAL "FS_HandleForFile: none free");
  return 0;
}

FsHandleRecord* FS_GetHandleRecord(FsHandle handle) {
  if (handle <= 0 || handle > FS_MAX_HANDLES) return nullptr;
  return &s_handles[handle];
}

// The spare range is not returned for any thread; a caller has to ask for it by kind.
int32_t FS_GetWriteHandleKind() {
  if (Sys_OnMainThread()) return FS_HANDLE_MAIN;
  if (Sys_OnDatabaseThread()) return FS_HANDLE_DATABASE;
  if (Sys_OnBackendThread()) return FS_HANDLE_BACKEND;
  if (Sys_OnServerThread()) return FS_HANDLE_SERVER;
  return FS_HANDLE_OTHER;
}

void FS_ReleaseHandle(FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  if (!record) return;
  if (record->file) FS_FileClose(record->file);
  // Clearing the record frees the slot and keeps the old name and search path from reaching its
  // next user. A second release finds no stream and closes nothing.
  std::memset(record, 0, sizeof(*record));
}

void FS_FCloseFile(FsHandle handle) { FS_ReleaseHandle(handle); }

// This closes the handles of every thread kind, so no other thread may be using one.
void FS_CloseAllHandles() {
  for (FsHandle h = 1; h <= FS_MAX_HANDLES; ++h) FS_ReleaseHandle(h);
}

// The C library has no text mode of its own here: "at" and "w+t" are its "a" and "w+".
FILE* FS_FileOpenAppendBinary(const char* osPath, uint32_t createFlags) { return OpenStream(osPath, "ab", createFlags); }
FILE* FS_FileOpenAppendText(const char* osPath, uint32_t createFlags) { return OpenStream(osPath, "a", createFlags); }
FILE* FS_FileOpenReadBinary(const char* osPath) { return OpenStream(osPath, "rb", FS_CREATE_DEFAULT); }
FILE* FS_FileOpenWriteBinary(const char* osPath, uint32_t createFlags) { return OpenStream(osPath, "wb", createFlags); }
FILE* FS_FileOpenWriteReadText(const char* osPath, uint32_t createFlags) {
  return OpenStream(osPath, "w+", createFlags);
}

void FS_FileClose(FILE* file) {
  if (file) std::fclose(file);
}

// A short count is not a failure: with 40 bytes left, a request for 100 returns 40 and the next
// one 0. Only an error with nothing read gives -1.
int64_t FS_FileRead(void* buffer, int64_t length, FILE* file) {
  if (length <= 0) return 0;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(length), file);
  if (n == 0 && std::ferror(file)) return -1;
  return static_cast<int64_t>(n);
}

// A partial write returns the smaller count, so callers must compare it with the length, not just
// test for -1. Data may still sit in the stream's buffer afterwards.
int64_t FS_FileWrite(const void* buffer, int64_t length, FILE* file) {
  if (length <= 0) return 0;
  size_t n = std::fwrite(buffer, 1, static_cast<size_t>(length), file);
  if (n == 0 && std::ferror(file)) return -1;
  return static_cast<int64_t>(n);
}

char* FS_FileGets(char* buffer, int32_t size, FILE* file) { return std::fgets(buffer, size, file); }

// Measures by seeking to the end and then restores the position, so it can be called between
// reads. A stream that cannot seek gives -1.
int64_t FS_FileGetLength(FILE* file) {
  if (!file) return -1;
  long saved = std::ftell(file);
  if (saved < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  std::fseek(file, saved, SEEK_SET);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

int32_t FS_FileSeek(FILE* file, int64_t offset, int32_t origin) {
  // These numbers differ from the C library's constants, so SEEK_ values must not be passed in.
  // Anything but 0 or 1 counts from the start.
  int whence = origin == 0 ? SEEK_CUR : origin == 1 ? SEEK_END : SEEK_SET;
  return std::fseek(file, static_cast<long>(offset), whence);
}
