// Feeds zone streams to the loader with the program's own stream layouts for every asset type,
// then runs the mark pass from each listed asset. The seeds (fuzz/corpus/zone_assets, made by
// scripts/make-zone-seeds.sh from the fastfile writer's round trips) hold one zone per layout;
// the mutator keeps each input's 72-byte zone header as it was and changes what follows, now
// and then widening a block, so that inputs get past the block sizes into the readers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/asset_mark.h"
#include "database/asset_types.h"
#include "database/load/layouts.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "database/zone_stream_assets.h"
#include "zone_support.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {
constexpr size_t kZoneHeader = 72;

template <class T>
T Get(const void* at) {
  T v;
  std::memcpy(&v, at, sizeof(v));
  return v;
}

// Marks from every listed asset that made an entry; the walks must stay inside loaded data.
void MarkListed() {
  const XAssetList* list = DB_GetZoneAssetList();
  if (!list || list->assetCount <= 0 || !list->assets) return;
  const auto* entries = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(list->assets));
  DB_LockWrite();
  for (int32_t i = 0; i < list->assetCount; ++i) {
    const uint8_t* asset = entries + 16 * i;
    uint32_t type = Get<uint32_t>(asset);
    const auto* header = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get<uint64_t>(asset + 8)));
    // Headers without a link step stay in the temporary block, which later reads reuse.
    if (type >= ASSET_TYPE_COUNT || !header || DB_XAssetLinkSteps[type] == DB_LinkNothing) continue;
    const char* name = Get<const char*>(header + DB_XAssetNameOffsets[type]);
    if (!name) continue;
    XAssetEntry* entry = DB_FindXAssetEntry(static_cast<XAssetType>(type), name);
    if (entry && entry->header.data == header) DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, 0);
  }
  DB_UnlockWrite();
}
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (size <= kZoneHeader || maxSize <= kZoneHeader) return LLVMFuzzerMutate(data, size, maxSize);
  size_t tail = LLVMFuzzerMutate(data + kZoneHeader, size - kZoneHeader, maxSize - kZoneHeader);
  if (seed % 8 == 0) {
    // A block grown by what the mutation may have added: block 2 holds runtime data only.
    int block = static_cast<int>((seed / 8) % ZONE_BLOCK_COUNT);
    uint64_t s = Get<uint64_t>(data + 16 + 8 * block);
    s += 64 + (seed >> 8) % 4096;
    if (s <= (16u << 20)) std::memcpy(data + 16 + 8 * block, &s, 8);
  }
  return kZoneHeader + tail;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    DB_InstallLayoutMarkWalks();
    return true;
  }();
  (void)ready;
  if (!fuzzzone::BlockSizesAreSmall(data, size)) return 0;
  std::vector<uint8_t> file(24, 0);
  std::memcpy(file.data(), FASTFILE_MAGIC_UNSIGNED, 8);
  uint32_t version = FASTFILE_VERSION;
  std::memcpy(file.data() + 8, &version, 4);
  file[13] = FASTFILE_COMPRESSION_STORED;
  file.insert(file.end(), data, data + size);
  if (fuzzzone::Load(file.data(), file.size())) {
    try {
      MarkListed();
    } catch (const fuzzzone::Trapped&) {
      Com_ResetErrorStateForTest();
      g_assetWriterCount = 0;
    }
  }
  fuzzzone::Finish();
  return 0;
}
