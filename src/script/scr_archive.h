#pragma once
// The script variable archive: the objects reachable from the runtime's roots, numbered,
// written into a memory file segment and rebuilt on the receiving server.
#include <cstdint>

#include "script/scr_value.h"

struct MemFile;

void Scr_ArchiveNumberAll(bool full);
uint16_t Scr_ArchiveNumberObject(ScrVariableId object);
void Scr_ArchiveFinishNumbering(bool full);
void Scr_WriteArchive(MemFile* file, bool full);
// Reads the segment at the memory file's position. An archive that fails its checks, or a
// file that runs out or is damaged, is a drop error (false when the raise returns).
bool Scr_ReadArchive(MemFile* file, bool full);
ScrVariableId Scr_ArchiveGetObject(uint16_t number);
ScrVariableId Scr_ArchiveObjectForNumber(uint16_t number);
void Scr_ArchiveReleaseObjects();
// The game's record count of each object class: an archived entity object whose number is not
// below its class's count is refused. Null (or a count of 0) leaves that class unchecked.
void Scr_SetArchiveObjectCounts(const uint16_t* counts);
