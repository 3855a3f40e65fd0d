#pragma once
// Read-only files for streamed reads at explicit offsets (fastfiles, key files).
#include <cstddef>
#include <cstdint>

using PlatFileHandle = int32_t;
constexpr PlatFileHandle PLAT_INVALID_FILE = -1;

// Opens an existing file for reading; PLAT_INVALID_FILE on failure.
PlatFileHandle Plat_OpenForRead(const char* path);
void Plat_CloseFile(PlatFileHandle handle);
// Reads up to size bytes at offset: the count (0 at the end), or -1 with the system error in
// *error.
int64_t Plat_ReadAt(PlatFileHandle handle, void* buffer, size_t size, uint64_t offset, int32_t* error);
// Reads a whole file of at most capacity bytes; false when it cannot be read or is larger.
bool Plat_ReadSmallFile(const char* path, void* buffer, size_t capacity, size_t* size);
