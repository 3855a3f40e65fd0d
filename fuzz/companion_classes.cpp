// The create-a-class file a player's companion application leaves on the back end, as the
// server downloads and merges it: checked member by member and loadout by loadout against the
// unlock, rank, camo, reticle and ability tables, then merged into the player data (progress
// kept) with the extra loadouts, or refused. The layouts and tables are the live tests' small
// ones; the blob starts as one that passes every check, and the input changes it.
//
// Input: byte 0 options (bit 0 the download is cut to the length in bytes 1-2; bit 1 the dog
// type is taken; bit 2 the extra loadouts are merged), bytes 1-2 that length, then edits: a
// 16-bit offset, a length byte and that many bytes written into the blob there.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "core/error.h"
#include "fuzz_support.h"
#include "live/live_class_blob_fixture.h"
#include "live/live_companion_classes.h"
#include "live/live_lobby.h"
#include "live/live_storage.h"
#include "live/live_test_assets.h"

namespace {

using L = ClassBlobLayout;

struct World {
  ClassBlobDefs defs;
  ClassBlobTables tables;
  LiveTestAssetDatabase* db = nullptr;
  std::vector<uint8_t> valid = std::vector<uint8_t>(L::kBlobSize, 0);

  World() {
    fuzzsupport::StartDvars();
    db = new LiveTestAssetDatabase();
    db->Add(defs.blobSet.get());
    db->Add(defs.playerSet.get());
    for (LiveTestTable* t : tables.All()) db->Add(t);
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    Dvar_DefineInt("aci", 0, 0, 65535, 0, "");
    ClassBlob_WriteValid(valid.data());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  fuzzsupport::Input in{data, size};
  const uint8_t options = in.u8();
  const uint16_t cut = in.u16();
  std::vector<uint8_t> blob = world->valid;
  while (in.more()) {
    const uint16_t at = in.u16();
    const uint8_t count = in.u8();
    for (uint8_t i = 0; i < count && in.more(); ++i) blob[(at + i) % blob.size()] = in.u8();
  }
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  std::memset(block->playerData[0].buffer, 0, LIVE_PLAYER_DATA_SIZE);
  block->playerData[0].loaded = 1;
  block->playerDataEx[0].loaded = 1;
  Dvar_SetBoolByName("ostrel_edl", (options & 2) != 0);
  Dvar_SetIntByName("ostrel_edl_xl", (options & 4) ? 1 : 0);
  const uint32_t length = (options & 1) ? cut : L::kBlobSize;
  LiveStorage_SetCompanionClassDownloadForTest(0, blob.data(), length);
  // A refused blob ends in a drop error, as it does on the server.
  if (!Com_RunWithRecovery([] { LiveStorage_IntegrateCompanionClasses(); })) Com_ResetErrorStateForTest();
  LiveStorage_SetCompanionClassDataPresent(0, false);
  return 0;
}
