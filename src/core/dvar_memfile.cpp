// Saved dvar state carried in a memory file.
#include "core/dvar.h"
#include "core/memfile.h"

namespace {
// Fits the memory file to the DvarStateIo signature: context is the MemFile pointer that
// Dvar_SaveToMemFile passes through Dvar_SaveState, cast back here.
void WriteToMemFile(void* context, int32_t size, void* bytes) {
  MemFile_WriteData(static_cast<MemFile*>(context), size, bytes);
}

void ReadFromMemFile(void* context, int32_t size, void* bytes) {
  MemFile_ReadData(static_cast<MemFile*>(context), size, bytes);
}
}  // namespace

void Dvar_SaveToMemFile(MemFile* file, uint32_t flagMask) { Dvar_SaveState(WriteToMemFile, file, flagMask); }

void Dvar_LoadFromMemFile(MemFile* file) { Dvar_LoadState(ReadFromMemFile, file); }
