#pragma once
// The program's folders (base path, identities path, current directory) and the opening of
// fastfiles for the asset database's streamed reads.
#include <cstddef>
#include <cstdint>

#include "platform/fastfile_io.h"

constexpr int32_t FASTFILE_FOLDER_COUNT = 6;
constexpr int32_t SYS_PATH_SIZE = 256;

// The file system's default of fs_cdpath: "".
const char* Sys_GetCdPath();
// The program's folder (the current directory while a debugger is attached); computed once.
const char* Sys_GetBasePath();
const char* Sys_GetCurrentDirectory();
// "<base>/identities/<server id>", its folders created, when the host has a server id; else
// null (also for a server id that would leave the identities folder).
const char* Sys_GetIdentitiesPath();
// The same for a given server id.
const char* Sys_GetIdentitiesPathFor(const char* serverId);
// Creates one folder; true when it exists afterwards.
bool Sys_CreateDirectory(const char* path);
// The same for a folder only the owner may enter (its permissions are narrowed when it
// exists already).
bool Sys_CreatePrivateDirectory(const char* path);
bool Sys_FileExists(const char* path);
// True at the first entry other than ".", ".." and "CVS" folders.
bool Sys_DirectoryHasEntries(const char* folder);

void Sys_SetupFastFileFolders();
// The same with a given language name (Sys_SetupFastFileFolders passes the localisation's).
void Sys_SetupFastFileFoldersForLanguage(const char* language);
// Stores at most 255 characters and adds a '/' to a prefix that is not empty.
void Sys_SetFastFileFolder(int32_t index, const char* prefix);
const char* Sys_GetFastFileFolder(int32_t index);
void Sys_BuildFastFilePath(char* out, size_t size, int32_t index, const char* name, const char* extension);
// Opens a fastfile of a folder for reading; PLAT_INVALID_FILE when it is nowhere.
PlatFileHandle Sys_OpenFastFile(int32_t index, const char* fileName);
PlatFileHandle Sys_OpenFileOverlapped(const char* path);
void Sys_CloseFastFileHandles();
const char* Sys_GetPlaylistFastFilePath();

// The memory range the calling thread is verifying (the fastfile signature check brackets
// itself with these); nothing reads it back but a crash investigation.
void Sys_SetThreadReadRange(const void* start, size_t length);
void Sys_ClearThreadReadRange();

// Tests: forget the computed base path.
void Sys_ResetBasePathForTest();
