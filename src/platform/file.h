#pragma once
// The OS side of files: existence and kind, modification times, directories, renaming,
// removal, directory listing, case-insensitive name lookup and owner-only creation. Streams
// themselves are the C library's.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The native separator of OS paths.
constexpr char PLAT_PATH_SEPARATOR = '/';

bool Plat_PathExists(const char* path);       // any kind of entry
bool Plat_FileExists(const char* path);       // a regular file
bool Plat_DirectoryExists(const char* path);  // a directory
// Last modification time in nanoseconds since 1970; false when the entry is missing.
bool Plat_GetModificationTime(const char* path, int64_t* outNanoseconds);
// Sets the last modification (and access) time, in whole seconds since 1970.
bool Plat_SetModificationTime(const char* path, int64_t seconds);
// Creates one directory; true when it exists afterwards. ownerOnly creates it with access for
// the owner only (an existing directory is left as it is).
bool Plat_CreateDirectory(const char* path, bool ownerOnly);
// Fails when the destination exists (the same rule on every platform).
bool Plat_RenameFile(const char* from, const char* to);
bool Plat_RemoveFile(const char* path);

// Calls visit for every entry of the folder except "." and ".."; visit returns false to stop.
// False when the folder cannot be listed.
using PlatDirVisit = bool (*)(const char* name, bool isDirectory, void* context);
bool Plat_ListDirectory(const char* folder, PlatDirVisit visit, void* context);

// The path with every component that exists on disk under another letter case replaced by its
// on-disk spelling: each component is taken exactly when it exists, else the first entry of its
// folder (in byte order) that matches it ignoring ASCII case; from the first component that
// matches nothing on, the rest is copied unchanged. False when out is too small.
bool Plat_ResolvePathNoCase(const char* path, char* out, size_t size);

// Opens a stream with a C library mode ("wb", "ab", "w+", ...) for a file that, when created,
// gets access for the owner only.
FILE* Plat_OpenFileOwnerOnly(const char* path, const char* mode);
