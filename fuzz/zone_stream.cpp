// Feeds arbitrary zone streams (the inflated bytes behind a fastfile's container) to the zone
// stream loader with a few layouts registered that use every field shape: blocks, packed
// references, alias slots, script strings, runtime data and nesting. A damaged stream must end
// in one clear error without touching memory outside the zone's blocks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "database/zone_stream_assets.h"
#include "database/zone_stream_blocks.h"
#include "database/zone_table.h"
#include "script/scr_string.h"
#include "zone_support.h"

namespace {
uint8_t* Pointer(const uint8_t* field) {
  uint8_t* p;
  std::memcpy(&p, field, 8);
  return p;
}

int32_t Count(const uint8_t* field) {
  int32_t c;
  std::memcpy(&c, field, 4);
  return c;
}

// rawfile (24 bytes): name, byte count, bytes inline.
void ReadBlob(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 24);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  if (DB_StreamBeginInline(h + 16, 1)) DB_StreamRead(true, Pointer(h + 16), DB_StreamArraySize(Count(h + 8), 1));
  DB_StreamLeaveBlock();
}

// tracer (120 bytes): name, script string, counted array of string records, inline-or-offset
// record, asset reference, runtime data, embedded record, block 6 data, another string.
void ReadSink(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 120);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  DB_StreamRemapScriptString(reinterpret_cast<uint32_t*>(h + 8));
  if (DB_StreamBeginInline(h + 16, 8)) {
    int32_t count = Count(h + 12);
    uint8_t* elements = Pointer(h + 16);
    DB_StreamRead(true, elements, DB_StreamArraySize(count, 16));
    for (int32_t i = 0; i < count; ++i) DB_StreamLoadString(elements + 16 * i);
  }
  if (DB_StreamBeginInlineOrOffset(h + 24, 8, 32)) DB_StreamRead(true, Pointer(h + 24), 32);
  DB_ReadXAssetRef(ASSET_TYPE_RAWFILE, reinterpret_cast<XAssetHeader*>(h + 32));
  DB_StreamEnterBlock(ZONE_BLOCK_RUNTIME);
  if (DB_StreamBeginInline(h + 40, 8)) DB_StreamRead(true, Pointer(h + 40), 64);
  DB_StreamLeaveBlock();
  DB_StreamLoadString(h + 48);
  DB_StreamRemapScriptString(reinterpret_cast<uint32_t*>(h + 56));
  DB_StreamEnterBlock(ZONE_BLOCK_SCRIPT);
  if (DB_StreamBeginInline(h + 72, 16)) DB_StreamRead(true, Pointer(h + 72), 16);
  DB_StreamLeaveBlock();
  DB_StreamLoadString(h + 80);
  DB_StreamLeaveBlock();
}

// netconststrings (32 bytes): name and a nested chain of the same record.
void ReadChain(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 32);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  if (DB_StreamBeginInline(h + 8, 4)) ReadChain(Pointer(h + 8), true);
  DB_StreamLeaveBlock();
}

// Touches every byte a loaded pointer claims, so that the sanitizer sees a stray one.
void Touch(const uint8_t* p, size_t n) {
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < n; ++i) sink = sink + p[i];
}

void CheckLoaded() {
  XAssetEntry* entries[] = {DB_FindXAssetEntry(ASSET_TYPE_TRACER, "s"), DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "b")};
  for (XAssetEntry* e : entries) {
    if (!e) continue;
    const char* name = DB_GetEntryName(e);
    Touch(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = ReadBlob;
    DB_XAssetStreamReaders[ASSET_TYPE_TRACER] = ReadSink;
    DB_XAssetStreamReaders[ASSET_TYPE_NETCONSTSTRINGS] = ReadChain;
    return true;
  }();
  (void)ready;
  // Blocks far larger than the input only cost time.
  if (!fuzzzone::BlockSizesAreSmall(data, size)) return 0;
  std::vector<uint8_t> file(24, 0);
  std::memcpy(file.data(), "QZffu100", 8);
  uint32_t version = FASTFILE_VERSION;
  std::memcpy(file.data() + 8, &version, 4);
  file[13] = FASTFILE_COMPRESSION_STORED;
  file.insert(file.end(), data, data + size);
  if (fuzzzone::Load(file.data(), file.size())) CheckLoaded();
  fuzzzone::Finish();
  return 0;
}
