// Opening files for writing and appending in the home folder, writing, copying.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/fs_internal.h"
#include "core/print.h"
#include "core/strings.h"
#include "platform/file.h"

namespace {
// Creates and extends files under the home path, and copies files between OS paths. The opening
// functions differ in folder, handle kind and style, and all go through OpenHomeFile, which checks
// the path, takes a handle, creates the folders and fills in the handle record. FS_Write and the
// functions built on it reach the file through that record. FS_CopyFile works on whole OS paths
// without a handle and serves FS_OpenForRead when used files are to be copied.
enum class WriteStyle { Binary, WriteReadText, AppendText, AppendBinary };

// Builds home/folder/name, refuses paths that climb out, creates the folders along it and
// opens the file into a handle of the kind.
FsHandle OpenHomeFile(const char* name, const char* folder, int32_t kind, WriteStyle style, uint32_t createFlags,
                      char* outOSPath) {
  // Without search paths there is no home folder to write into.
  if (!FS_IsInitialized()) return 0;
  char osPath[FS_MAX_OSPATH];
  FS_BuildOSPath(FS_DvarText(g_fsDvars.homePath), folder, name, osPath);
  // The check runs on the joined path, so a climbing part is caught whether it came from the home
  // path, the folder or the name.
  if (std::strstr(osPath, "..") || std::strstr(osPath, "::")) {
    FS_ReportRefusedPath(name);
    return 0;
  }
  char resolved[FS_MAX_OSPATH];
  FS_ResolveOSPath(osPath, resolved);
  // Taking the handle before touching the disk means that running out of handles leaves no new
  // folders behind.
  FsHandle handle = FS_HandleForFile(kind);
  if (!handle) return 0;
  FS_CreatePath(resolved, createFlags);
  FILE* file = nullptr;
  switch (style) {
    case WriteStyle::Binary:
      file = FS_FileOpenWriteBinary(resolved, createFlags);
      break;
    case WriteStyle::WriteReadText:
      file = FS_FileOpenWriteReadText(resolved, createFlags);
      break;
    case WriteStyle::AppendText:
      file = FS_FileOpenAppendText(resolved, createFlags);
      break;
    case WriteStyle::AppendBinary:
      file = FS_FileOpenAppendBinary(resolved, createFlags);
      break;
  }
  if (!file) return 0;
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  record->file = file;
  // The record may still carry values from an earlier file, so each field is set afresh; a stale
  // flushEachWrite would flush after every write.
  record->flushEachWrite = 0;
  record->openResult = 0;
  record->searchPath = nullptr;
  I_CopyTerminated(record->name, name, sizeof(record->name));
  // Callers get the resolved path, the one really opened, and must provide FS_MAX_OSPATH bytes for
  // it.
  if (outOSPath) I_CopyTerminated(outOSPath, resolved, FS_MAX_OSPATH);
  return handle;
}
}  // namespace

FsHandle FS_OpenInHomeDirWithFlags(const char* name, const char* folder, int32_t kind, uint32_t createFlags) {
  return OpenHomeFile(name, folder, kind, WriteStyle::Binary, createFlags, nullptr);
}

FsHandle FS_OpenInHomeDir(const char* name, const char* folder, int32_t kind) {
  return FS_OpenInHomeDirWithFlags(name, folder, kind, FS_CREATE_DEFAULT);
}

FsHandle FS_OpenForAppend(const char* name, bool binary, uint32_t createFlags) {
  return OpenHomeFile(name, g_fsCurrentGameFolder, FS_GetWriteHandleKind(),
                      binary ? WriteStyle::AppendBinary : WriteStyle::AppendText, createFlags, nullptr);
}

FsHandle FS_OpenForWrite(const char* name, uint32_t createFlags) {
  return OpenHomeFile(name, g_fsCurrentGameFolder, FS_GetWriteHandleKind(), WriteStyle::WriteReadText, createFlags,
                      nullptr);
}

// Reading returns the file's length; writing and appending return 0. A file that cannot be opened
// gives -1.
int64_t FSH_FOpenFile(const char* name, FsHandle* handle, int32_t mode) {
  FsHandle h = 0;
  int64_t result;
  switch (mode) {
    case FS_MODE_READ:
      result = FS_OpenForRead(name, &h, FS_HANDLE_MAIN);
      break;
    case FS_MODE_WRITE:
      h = FS_OpenInHomeDir(name, g_fsCurrentGameFolder, FS_GetWriteHandleKind());
      result = h ? 0 : -1;
      break;
    case FS_MODE_APPEND:
    case FS_MODE_APPEND_SYNC:
      h = FS_OpenForAppend(name, false);
      result = h ? 0 : -1;
      // This has to follow the opening, which resets the flag to 0.
      if (h && mode == FS_MODE_APPEND_SYNC) FS_GetHandleRecord(h)->flushEachWrite = 1;
      break;
    case FS_MODE_APPEND_BINARY:
      h = FS_OpenForAppend(name, true);
      result = h ? 0 : -1;
      break;
    default:
      Com_RaiseError(ERR_FATAL, ERR_LITERAL "FSH_FOpenFile: bad mode");
      return -1;
  }
  if (handle) *handle = h;
  if (h) FS_GetHandleRecord(h)->openResult = result;
  return result;
}

// Returns length when everything was written, 0 when writing failed, even after part of the data
// went out, and -1 when the handle has no file.
int64_t FS_Write(const void* buffer, int64_t length, FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  if (!record || !record->file) return -1;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  int64_t remaining = length;
  int32_t emptyWrites = 0;
  while (remaining > 0) {
    int64_t n = FS_FileWrite(in, remaining, record->file);
    if (n < 0) return 0;
    // One empty write is tolerated per call; the second counts as failure.
    if (n == 0 && ++emptyWrites >= 2) return 0;
    in += n;
    remaining -= n;
  }
  if (record->flushEachWrite) std::fflush(record->file);
  return length;
}

int64_t FS_Printf(FsHandle handle, const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(text, sizeof(text), format, args);
  va_end(args);
  // The text goes out without its terminator, and the 4096-byte buffer bounds how much one call
  // can write.
  return FS_Write(text, static_cast<int64_t>(std::strlen(text)), handle);
}

bool FS_Flush(FsHandle handle) {
  FsHandleRecord* record = FS_GetHandleRecord(handle);
  return record && record->file && std::fflush(record->file) == 0;
}

bool FS_WriteFile(const char* name, const void* data, int64_t length) {
  char osPath[FS_MAX_OSPATH];
  FsHandle handle =
      OpenHomeFile(name, g_fsCurrentGameFolder, FS_HANDLE_MAIN, WriteStyle::Binary, FS_CREATE_DEFAULT, osPath);
  if (!handle) return false;
  int64_t written = FS_Write(data, length, handle);
  // The handle is released before a failed file is removed, since some platforms refuse to delete
  // an open file.
  FS_ReleaseHandle(handle);
  // A length of 0 succeeds and leaves an empty file, because FS_Write then returns 0 without
  // writing.
  if (written == length) return true;
  Plat_RemoveFile(osPath);
  return false;
}

void FS_CopyFile(const char* sourceOSPath, const char* destOSPath) {
  FILE* in = FS_FileOpenReadBinary(sourceOSPath);
  if (!in) return;
  int64_t length = FS_FileGetLength(in);
  if (length < 0) length = 0;
  // The extra byte keeps the request above zero for an empty file, where malloc could return null
  // and look like a lack of memory.
  void* data = std::malloc(static_cast<size_t>(length) + 1);
  if (!data) {
    FS_FileClose(in);
    Com_PrintToChannel(CON_CHANNEL_FILES, "FS_CopyFile: no memory for the %lli bytes of %s: not copied\n",
                       static_cast<long long>(length), sourceOSPath);
    return;
  }
  int64_t got = FS_FileRead(data, length, in);
  FS_FileClose(in);
  if (got != length) {
    // The buffer is freed before the error is raised, so it is released even if control does not
    // come back here.
    std::free(data);
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Short read in FS_CopyFile()\n");
    return;
  }
  // A nonzero result means the destination path was refused, and the copy is dropped without an
  // error.
  if (FS_CreatePath(destOSPath)) {
    std::free(data);
    return;
  }
  FILE* out = FS_FileOpenWriteBinary(destOSPath);
  if (!out) {
    std::free(data);
    return;
  }
  int64_t put = FS_FileWrite(data, length, out);
  FS_FileClose(out);
  std::free(data);
  if (put != length) Com_RaiseError(ERR_FATAL, ERR_LITERAL "Short write in FS_CopyFile()\n");
}
