#pragma once
// Folders and file presence.
#include <cstdint>

// Creates one folder with the given permission bits; true when it exists afterwards.
bool Plat_CreateDirectory(const char* path, uint32_t mode);
// Sets the permission bits of an existing file or folder; false on failure.
bool Plat_SetPermissions(const char* path, uint32_t mode);
bool Plat_IsDirectory(const char* path);
// A file or folder of that path exists.
bool Plat_PathExists(const char* path);
// Calls visit for every entry of the folder ("." and ".." included) until it returns false;
// false when the folder cannot be listed.
using PlatDirectoryVisit = bool (*)(const char* name, bool isDirectory, void* context);
bool Plat_ListDirectory(const char* path, PlatDirectoryVisit visit, void* context);
