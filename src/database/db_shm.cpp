/*
 * Maps a zone's animation data file read-only and hands its entries out in stream order. The
 * loader opens the mapping for a zone and makes it current; each flagged animation then takes the
 * next entry, whose name must match its own, and gets six pointers into the mapping. Nothing is
 * copied, so a mapping has to outlive the animations that use it. A zone without a file gives
 * null, while malformed contents are fatal.
 */
#include "database/db_shm.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "core/win/program_files.h"
#include "database/db_queue.h"
#include "database/fastfile.h"

namespace {
// A slot is free while its file.base is null; s_current points into this table.
ShmMapping s_mappings[DB_MAX_SHM_MAPPINGS];
ShmMapping* s_current;

// XAnim header fields (byte offsets in the 136-byte header).
constexpr size_t kAnimFlags = 20;
constexpr uint8_t kAnimFlagShm = 0x10;

// Built byte by byte, so the offset needs no alignment and the value is little-endian on any host:
// bytes 35 02 00 00 (hex) give 565.
uint32_t ReadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

[[noreturn]] void Fatal(const char* text) {
  Com_RaiseError(ERR_FATAL, ERR_LITERAL "%s", text);
  Sys_Error("%s", text);
}

// The zone name at offset 8, terminated before the entries begin.
const char* ZoneNameOf(const ShmMapping& m) {
  const uint8_t* start = m.file.base + 8;
  if (!std::memchr(start, 0, DB_SHM_ENTRIES_OFFSET - 8)) return nullptr;
  return reinterpret_cast<const char*>(start);
}

uint16_t AnimU16(const uint8_t* anim, size_t offset) {
  uint16_t v;
  std::memcpy(&v, anim + offset, sizeof(v));
  return v;
}

void SetAnimPointer(uint8_t* anim, size_t offset, const uint8_t* value) { std::memcpy(anim + offset, &value, sizeof(value)); }
}  // namespace

ShmMapping* DB_MapShmFile(const char* zoneName) {
  char path[260];
  Sys_BuildFastFilePath(path, sizeof(path), DB_IsLocalizedZoneName(zoneName) ? 1 : 0, zoneName, ".shm");
  if (!path[0]) return nullptr;
  ShmMapping* record = nullptr;
  for (ShmMapping& m : s_mappings) {
    if (!m.file.base) {
      record = &m;
      break;
    }
  }
  PlatMappedFile file;
  PlatMapResult result = Plat_MapFileReadOnly(path, &file);
  if (result == PLAT_MAP_NO_FILE) return nullptr;
  // A full table matters only once a file was really found, so zones without one still load when
  // all 8 slots are taken.
  if (!record) {
    Plat_UnmapFile(&file);
    Fatal("Too many mapped files!\n");
  }
  if (result != PLAT_MAP_OK) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Failed to map file %s into our address space\n", path);
    Sys_Error("Failed to map file %s into our address space\n", path);
  }
  // The header must be whole before any of it is read.
  if (file.size < DB_SHM_ENTRIES_OFFSET || !std::memchr(file.base + 8, 0, DB_SHM_ENTRIES_OFFSET - 8)) {
    Plat_UnmapFile(&file);
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Shared memory file %s is damaged\n", path);
    Sys_Error("Shared memory file %s is damaged\n", path);
  }
  uint32_t ffVersion = ReadU32(file.base);
  uint32_t shmVersion = ReadU32(file.base + 4);
  if (ffVersion != FASTFILE_VERSION) {
    Plat_UnmapFile(&file);
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Shared memory file %s is of wrong FF version: %d, expected %d\n", path,
                   static_cast<int32_t>(ffVersion), FASTFILE_VERSION);
    Sys_Error("Shared memory file %s is of wrong FF version", path);
  }
  if (shmVersion != DB_SHM_VERSION) {
    Plat_UnmapFile(&file);
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Shared memory file %s is of wrong SHMEM version: %d, expected %d\n", path,
                   static_cast<int32_t>(shmVersion), DB_SHM_VERSION);
    Sys_Error("Shared memory file %s is of wrong SHMEM version", path);
  }
  // The slot is filled only after every check has passed, so a rejected file leaves it free.
  record->file = file;
  I_CopyTerminated(record->path, path, sizeof(record->path));
  record->nextEntry = 0;
  return record;
}

ShmMapping* DB_OpenShmForZone(const char* zoneName) {
  // A zone loaded again reuses its mapping, found by the name stored in the file. Its entries
  // restart at 0 because the animations come round again in the same order.
  for (ShmMapping& m : s_mappings) {
    if (!m.file.base) continue;
    const char* name = ZoneNameOf(m);
    if (name && std::strcmp(name, zoneName) == 0) {
      m.nextEntry = 0;
      return &m;
    }
  }
  ShmMapping* m = DB_MapShmFile(zoneName);
  if (m) m->nextEntry = 0;
  return m;
}

const uint8_t* DB_NextShmEntry(ShmMapping* m, uint32_t* size, const char** name) {
  // Computed in 64 bits so that a large index cannot wrap. Entry 2 starts at 140 + 2 * 12 = 164.
  uint64_t at = DB_SHM_ENTRIES_OFFSET + static_cast<uint64_t>(DB_SHM_ENTRY_SIZE) * m->nextEntry;
  *size = 0;
  *name = "";
  if (at + DB_SHM_ENTRY_SIZE > m->file.size) return nullptr;
  const uint8_t* entry = m->file.base + at;
  uint32_t nameOffset = ReadU32(entry);
  uint32_t dataOffset = ReadU32(entry + 4);
  uint32_t dataSize = ReadU32(entry + 8);
  // The offset is checked first, so the search length is never zero or wrapped, and the terminator
  // must lie inside the file.
  bool nameFits = nameOffset < m->file.size && std::memchr(m->file.base + nameOffset, 0, m->file.size - nameOffset);
  // Subtracting after the offset check avoids the overflow that adding offset and size could
  // cause. In a file of 1000 bytes, an offset of 900 allows at most 100 bytes; empty data at the
  // very end is accepted.
  bool dataFits = dataOffset <= m->file.size && dataSize <= m->file.size - dataOffset;
  if (!nameFits || !dataFits) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Shared memory file %s has a damaged entry %u\n", m->path, m->nextEntry);
    Sys_Error("Shared memory file %s has a damaged entry %u\n", m->path, m->nextEntry);
  }
  ++m->nextEntry;
  *size = dataSize;
  *name = reinterpret_cast<const char*>(m->file.base + nameOffset);
  return m->file.base + dataOffset;
}

void DB_SetCurrentShm(ShmMapping* mapping) { s_current = mapping; }

ShmMapping* DB_GetCurrentShm() { return s_current; }

void DB_FixupXAnimShmData(XAnim* anim) {
  auto* h = reinterpret_cast<uint8_t*>(anim);
  // An animation without the flag must not take an entry, or every later one in the zone would be
  // paired with the wrong data.
  if (!(h[kAnimFlags] & kAnimFlagShm)) return;
  if (!s_current) Fatal("Animation has shmem data, but no SHM file present");
  uint32_t size;
  const char* entryName;
  const uint8_t* data = DB_NextShmEntry(s_current, &size, &entryName);
  if (!data) Fatal("Failed to find shmem animation data");
  const char* animName;
  std::memcpy(&animName, h, sizeof(animName));
  if (!animName || std::strcmp(entryName, animName) != 0) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "SHMEM asset name mismatch: %s vs %s\n", entryName, animName ? animName : "");
    Sys_Error("SHMEM asset name mismatch: %s vs %s\n", entryName, animName ? animName : "");
  }
  uint32_t count4;
  std::memcpy(&count4, h + 36, sizeof(count4));
  // The six arrays in file order: (count, element size, pointer field).
  const struct {
    // Counts of 10, 5, 8, 20, 6 and 3 need 40 + 20 + 16 + 40 + 6 + 3 = 125 bytes, and the arrays
    // start at 0, 40, 60, 76, 116 and 122. Wider elements come first, so an aligned block keeps
    // each array aligned without padding.
    uint64_t count;
    uint64_t elementSize;
    size_t pointer;
  } arrays[6] = {{AnimU16(h, 12), 4, 80}, {AnimU16(h, 16), 4, 104}, {AnimU16(h, 10), 2, 72},
                 {count4, 2, 88},         {AnimU16(h, 8), 1, 64},   {AnimU16(h, 14), 1, 96}};
  uint64_t total = 0;
  for (const auto& a : arrays) total += a.count * a.elementSize;
  // The sizes must agree exactly before any pointer is set, which keeps all six arrays inside the
  // entry's checked range.
  if (total != size) Fatal("Unexpected data size ");
  const uint8_t* at = data;
  for (const auto& a : arrays) {
    SetAnimPointer(h, a.pointer, at);
    at += a.count * a.elementSize;
  }
}

// Animations fixed up earlier still point into the unmapped memory and must not be used
// afterwards.
void DB_ResetShmMappingsForTest() {
  for (ShmMapping& m : s_mappings) {
    Plat_UnmapFile(&m.file);
    m.path[0] = 0;
    m.nextEntry = 0;
  }
  s_current = nullptr;
}
