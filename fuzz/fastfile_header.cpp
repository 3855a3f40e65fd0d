// Feeds arbitrary bytes to the fastfile reader as an in-memory source: the header, the signed
// stream's block checks, the plain stream's inflate or copy, and the zone stream behind them.
// Every outcome is a load or one clear error; nothing may be touched out of bounds.
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/error.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_verify.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "database/zone_stream_blocks.h"
#include "database/zone_table.h"
#include "script/scr_string.h"
#include "zone_support.h"

namespace {
// A rawfile-sized record: name, byte count, the bytes inline.
void ReadBlob(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 24);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  int32_t count;
  std::memcpy(&count, h + 8, 4);
  if (DB_StreamBeginInline(h + 16, 1)) {
    uint8_t* data;
    std::memcpy(&data, h + 16, 8);
    DB_StreamRead(true, data, DB_StreamArraySize(count, 1));
  }
  DB_StreamLeaveBlock();
}

// Stream sizes far beyond the input only cost time: such inputs are not interesting.
bool BlockSizesAreSmall(const uint8_t* data, size_t size) {
  // 24-byte header; for a plain stored stream the zone header follows at once.
  if (size < 24 + 72 || data[13] != FASTFILE_COMPRESSION_STORED || std::memcmp(data, "QZffu100", 8) != 0) return true;
  return fuzzzone::BlockSizesAreSmall(data + 24, size - 24);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = ReadBlob;
    return true;
  }();
  (void)ready;
  if (!BlockSizesAreSmall(data, size)) return 0;
  fuzzzone::Load(data, size);
  fuzzzone::Finish();
  return 0;
}
