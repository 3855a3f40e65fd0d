#pragma once
// Shared-memory animation data: animations whose bulk data lives in a read-only mapped file
// beside the zone's fastfile ("<zone>.shm"). The file carries no signature, so every entry is
// checked against the mapped size before it is used.
//
// Layout (little-endian): u32 fastfile version (565), u32 shared-memory version (1), the zone
// name (zero-terminated) from offset 8, and from offset 140 entries of 12 bytes, one per
// animation with shared data in stream order: name offset, data offset, data size.
#include <cstdint>

#include "platform/mapped_file.h"

constexpr int32_t DB_MAX_SHM_MAPPINGS = 8;
constexpr uint32_t DB_SHM_VERSION = 1;
constexpr uint32_t DB_SHM_ENTRIES_OFFSET = 140;
constexpr uint32_t DB_SHM_ENTRY_SIZE = 12;

struct ShmMapping {
  PlatMappedFile file;
  char path[260];
  uint32_t nextEntry;  // reset whenever the zone's load begins
};

// The mapping of the zone's file (made once, kept for the life of the process), its next
// entry reset; null when the zone has no such file.
ShmMapping* DB_OpenShmForZone(const char* zoneName);
ShmMapping* DB_MapShmFile(const char* zoneName);
// The next entry's data, or null past the last entry; a damaged entry is fatal.
const uint8_t* DB_NextShmEntry(ShmMapping* mapping, uint32_t* size, const char** name);
void DB_SetCurrentShm(ShmMapping* mapping);
ShmMapping* DB_GetCurrentShm();

struct XAnim;
// Points an animation flagged for shared data at its six arrays in the current file.
void DB_FixupXAnimShmData(XAnim* anim);

// Tests: forgets every mapping (unmapping them).
void DB_ResetShmMappingsForTest();
