#pragma once
// Folders and file presence.
#include <cstdint>

#include "platform/file.h"  // Plat_PathExists, Plat_ListDirectory

// Creates one folder with the given permission bits; true when it exists afterwards.
bool Plat_CreateDirectoryWithMode(const char* path, uint32_t mode);
// Sets the permission bits of an existing file or folder; false on failure.
bool Plat_SetPermissions(const char* path, uint32_t mode);
bool Plat_IsDirectory(const char* path);
