#pragma once
// The file system: search paths, handles, whole-file reads, writes and log rotation.
//
// Game file names are relative with forward slashes; the file system builds every OS path
// itself (FS_BuildOSPath) and refuses names that would climb out of the game folders. Names
// are compared ignoring case: a path is looked up exactly first, then by a case-insensitive
// match of each component in its folder.
#include <cstdint>
#include <cstdio>

using FsHandle = int32_t;  // 1..65, 0 = none

constexpr int32_t FS_MAX_HANDLES = 65;
constexpr int32_t FS_MAX_OSPATH = 256;
constexpr int32_t FS_MAX_QPATH = 64;  // a search path's folder text

// Handle kinds (FS_HandleForFile): which range of the handle table a file is taken from.
enum FsHandleKind : int32_t {
  FS_HANDLE_MAIN = 0,      // 1..48
  FS_HANDLE_SPARE = 1,     // 49..62
  FS_HANDLE_DATABASE = 2,  // 63
  FS_HANDLE_BACKEND = 3,   // 64
  FS_HANDLE_SERVER = 4,    // 65
  FS_HANDLE_OTHER = 6,     // shares 63
};

// FSH_FOpenFile modes.
enum FsOpenMode : int32_t {
  FS_MODE_READ = 0,
  FS_MODE_WRITE = 1,
  FS_MODE_APPEND = 2,
  FS_MODE_APPEND_SYNC = 3,
  FS_MODE_APPEND_BINARY = 4,
};

// Creation flags for files and folders that can hold secrets.
enum FsCreateFlags : uint32_t {
  FS_CREATE_DEFAULT = 0,
  FS_CREATE_PRIVATE = 1,  // folders and files get access for the owner only
  FS_CREATE_PRIVATE_FILE = 2,  // the file gets access for the owner only, its folders the default
};

struct FsSearchPath {
  FsSearchPath* next;
  char* path;  // base directory (an OS path), 256 characters
  char* dir;   // game folder below it, 256 characters
  int32_t localized;
};

struct FsHandleRecord {
  FILE* file;
  int32_t flushEachWrite;
  int64_t openResult;
  FsSearchPath* searchPath;
  char name[FS_MAX_OSPATH];
};

// ---- Set-up ----
void FS_InitFilesystem();
void FS_RegisterDvars();
void FS_NormalizeGameDvar();
void FS_SetupSearchPaths(const char* gameName);
void FS_AddSearchPath(const char* base, const char* folder, bool localized);
void FS_AddGameDirectory(const char* base, const char* folder);
void FS_Shutdown();
void FS_RestartFileSystem();
bool FS_IsInitialized();
struct Dvar;
union DvarValue;
bool FS_CheckServerPathValue(const Dvar* dvar, DvarValue value);
// The first entry in search order (null when the list is empty), and the current game folder.
const FsSearchPath* FS_GetSearchPaths();
const char* FS_GetCurrentGameFolder();

// ---- Paths ----
char* FS_BuildOSPath(const char* base, const char* folder, const char* name, char* out);
char* FS_BuildOSPathDefault(const char* base, const char* folder, const char* name, char* out);
bool FS_SanitizePath(const char* name, char* out, int32_t size);
// 1 (refused) when the path holds ".." or "::"; else creates every folder along it and returns 0.
int32_t FS_CreatePath(const char* osPath, uint32_t createFlags = FS_CREATE_DEFAULT);
void FS_ConvertPath(char* path);
int32_t FS_BuildMapPath(char* out, int32_t size, const char* mapName);
bool FS_StripMapPrefix(const char* mapName, const char** out);
bool FS_IsAliensMap(const char* mapName);
// True when the text climbs out of the folder it is joined to: "..", "::", or a leading separator.
bool FS_PathClimbsOut(const char* path);
// A name that must be plain (a map or zone name, a file name from a peer): not empty, no
// separators, no ':', not "." or "..". Prints why when it is refused and what names it.
bool FS_IsPlainName(const char* name, const char* what);
// The OS path with its existing components spelled as on disk (case-insensitive lookup).
void FS_ResolveOSPath(const char* osPath, char* out);

// ---- Handles ----
FsHandle FS_HandleForFile(int32_t kind);
FsHandleRecord* FS_GetHandleRecord(FsHandle handle);  // null for 0 or out of range
int32_t FS_GetWriteHandleKind();  // the kind of the calling thread
void FS_ReleaseHandle(FsHandle handle);
void FS_FCloseFile(FsHandle handle);
void FS_CloseAllHandles();

// ---- OS file primitives (C library streams) ----
FILE* FS_FileOpenAppendBinary(const char* osPath, uint32_t createFlags = FS_CREATE_DEFAULT);
FILE* FS_FileOpenAppendText(const char* osPath, uint32_t createFlags = FS_CREATE_DEFAULT);
FILE* FS_FileOpenReadBinary(const char* osPath);
FILE* FS_FileOpenWriteBinary(const char* osPath, uint32_t createFlags = FS_CREATE_DEFAULT);
FILE* FS_FileOpenWriteReadText(const char* osPath, uint32_t createFlags = FS_CREATE_DEFAULT);
void FS_FileClose(FILE* file);
int64_t FS_FileRead(void* buffer, int64_t length, FILE* file);   // -1 on failure
int64_t FS_FileWrite(const void* buffer, int64_t length, FILE* file);  // -1 on failure
char* FS_FileGets(char* buffer, int32_t size, FILE* file);
int64_t FS_FileGetLength(FILE* file);
// origin: 0 from the current position, 1 from the end, 2 from the start.
int32_t FS_FileSeek(FILE* file, int64_t offset, int32_t origin);

// ---- Reading ----
int64_t FS_OpenForRead(const char* name, FsHandle* handle, int32_t kind);
int64_t FS_OpenForReadServer(const char* name, FsHandle* handle);
int64_t FS_Read(void* buffer, int64_t length, FsHandle handle);
int64_t FS_ReadFile(const char* name, void** buffer);
void FS_FreeFile(void* buffer);
char* FS_Gets(char* buffer, int32_t size, FsHandle handle);
int64_t FS_GetFileLength(FsHandle handle);

// ---- Writing ----
int64_t FSH_FOpenFile(const char* name, FsHandle* handle, int32_t mode);
FsHandle FS_OpenInHomeDir(const char* name, const char* folder, int32_t kind);
FsHandle FS_OpenInHomeDirWithFlags(const char* name, const char* folder, int32_t kind, uint32_t createFlags);
FsHandle FS_OpenForAppend(const char* name, bool binary, uint32_t createFlags = FS_CREATE_DEFAULT);
FsHandle FS_OpenForWrite(const char* name, uint32_t createFlags = FS_CREATE_DEFAULT);
int64_t FS_Write(const void* buffer, int64_t length, FsHandle handle);
int64_t FS_Printf(FsHandle handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool FS_Flush(FsHandle handle);  // false when the buffered data could not be written
bool FS_WriteFile(const char* name, const void* data, int64_t length);
void FS_CopyFile(const char* sourceOSPath, const char* destOSPath);

// ---- Rotation ----
bool FS_RotateHomeFile(const char* name);
bool Com_RotateLogFile(const char* osPath);
