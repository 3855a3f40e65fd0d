#pragma once
// Memory files: segmented, zero-run coded archives in a caller's buffer (the game-state
// archive of host migration).
#include <cstdint>

struct MemFile;

void MemFile_WriteData(MemFile* file, int32_t size, const void* bytes);
void MemFile_ReadData(MemFile* file, int32_t size, void* bytes);
