#pragma once
// The file system: search paths, handles, whole-file reads, writes and log rotation.
#include <cstdint>

using FsHandle = int32_t;  // 1..65, 0 = none

bool FS_IsInitialized();
bool FS_RotateHomeFile(const char* name);
FsHandle FS_OpenForWrite(const char* name);
int64_t FS_Write(const void* buffer, int64_t length, FsHandle handle);
void FS_Flush(FsHandle handle);
void FS_FCloseFile(FsHandle handle);
