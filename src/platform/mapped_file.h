#pragma once
// Read-only memory mappings of whole files (shared-memory animation data). A mapping stays
// until it is closed; the file can be closed as soon as it is mapped.
#include <cstddef>
#include <cstdint>

struct PlatMappedFile {
  const uint8_t* base;  // null: nothing mapped
  uint64_t size;
};

enum PlatMapResult : int32_t {
  PLAT_MAP_OK = 0,
  PLAT_MAP_NO_FILE = 1,      // the file cannot be opened (or is no regular file)
  PLAT_MAP_MAP_FAILED = 2,   // it opened but could not be mapped (an empty file among them)
};

PlatMapResult Plat_MapFileReadOnly(const char* path, PlatMappedFile* out);
void Plat_UnmapFile(PlatMappedFile* mapping);
