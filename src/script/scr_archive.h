#pragma once
// The script variable archive: the objects reachable from the runtime's roots, numbered,
// written into a memory file segment and rebuilt on the receiving server.
#include <cstdint>

#include "script/scr_value.h"

struct MemFile;

constexpr uint32_t SCR_ARCHIVE_VERSION = 1;

void Scr_ArchiveNumberAll(bool full);
uint16_t Scr_ArchiveNumberObject(ScrVariableId object);
void Scr_ArchiveFinishNumbering(bool full);
void Scr_WriteArchive(MemFile* file, bool full);
// False (after a drop error when one can be raised) for an archive that fails its checks.
bool Scr_ReadArchive(MemFile* file, bool full);
ScrVariableId Scr_ArchiveGetObject(uint16_t number);
ScrVariableId Scr_ArchiveObjectForNumber(uint16_t number);
void Scr_ArchiveReleaseObjects();
