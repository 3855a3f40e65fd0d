// The check of player data downloaded from the back end (checksum, then definition version),
// against the live tests' small player-data layout and default scripts: data that passes is
// kept as it came, anything else is rebuilt from the defaults. Either way the slot ends
// loaded, with a checksum that matches its data and the current version stamp.
//
// Input: byte 0 options (bit 0: the rest is a title file, decoded into the slot as the
// download's completion does; bit 1: after the edits the checksum is made to match again;
// otherwise edits over the data the server itself wrote: a 16-bit offset into the checksum
// word and data, a length byte and that many bytes. Downloads fill slot 0 only, so only slot 0
// is checked.
// QZ_WRITE_SEEDS=<folder> writes the seed corpus: title files of data the server wrote (the
// storage writer's format) and edits that reach each outcome.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "fuzz_support.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"
#include "storage_writer/storage_files.h"
#include "wire_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct World {
  LiveStorageAssets* assets;
  // Slot 0 as the server initialised it: checksum word, then the data.
  Bytes written;

  World() {
    fuzzsupport::StartDvars();
    assets = new LiveStorageAssets(4, true, "setCustomClasses 1 1 kills 77\n", "");
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
    LiveStorage_GetBlock(0)->playerData[0].loaded = 1;
    LiveStorage_InitPlayerDataSlot(0, 0);
    written = Area();
  }
  static Bytes Area() {
    PlayerDataSlot& s = LiveStorage_GetBlock(0)->playerData[0];
    Bytes area(s.checksum, s.checksum + 4);
    area.insert(area.end(), s.buffer, s.buffer + LIVE_PLAYER_DATA_SIZE);
    return area;
  }
  static void Put(const Bytes& area) {
    PlayerDataSlot& s = LiveStorage_GetBlock(0)->playerData[0];
    std::memcpy(s.checksum, area.data(), 4);
    std::memcpy(s.buffer, area.data() + 4, LIVE_PLAYER_DATA_SIZE);
  }
};

World* g_world;

void WriteLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Run(const uint8_t* data, size_t size) {
  fuzzsupport::Input in{data, size};
  const uint8_t options = in.u8();
  Bytes area = g_world->written;
  if (options & 1) {
    Bytes file = in.bytes(size);
    Bytes decoded(LIVE_PLAYER_DATA_AREA);
    if (file.size() <= 4 || file.size() > LIVE_PLAYER_DATA_AREA ||
        LiveStorage_DecodeTitleFile(file.data(), static_cast<uint32_t>(file.size()), decoded.data(),
                                    LIVE_PLAYER_DATA_SIZE) == 0)
      return;  // the download's completion reports these without a check
    area = decoded;
  } else {
    while (in.more()) {
      const uint16_t at = in.u16();
      const uint8_t count = in.u8();
      for (uint8_t i = 0; i < count && in.more(); ++i) area[(at + i) % area.size()] = in.u8();
    }
    if (options & 2) WriteLE32(area.data(), LiveStorage_Crc32(area.data() + 4, LIVE_PLAYER_DATA_SIZE));
  }
  const bool good = LiveStorage_ReadLE32(area.data()) == LiveStorage_Crc32(area.data() + 4, LIVE_PLAYER_DATA_SIZE) &&
                    static_cast<int32_t>(LiveStorage_ReadLE32(area.data() + 4)) == LiveStorageDefs::kVersion;
  PlayerDataSlot& s = LiveStorage_GetBlock(0)->playerData[0];
  World::Put(area);
  s.loaded = 0;
  s.reset = 1;
  Com_RunWithRecovery([&] { LiveStorage_VerifyPlayerData(0, 0); });
  Com_ResetErrorStateForTest();
  Bytes after = World::Area();
  if (s.loaded != 1 || s.reset != 0 || LiveStorage_IsInitialisingStats(0)) abort();
  if (LiveStorage_ReadLE32(after.data()) != LiveStorage_Crc32(after.data() + 4, LIVE_PLAYER_DATA_SIZE)) abort();
  if (static_cast<int32_t>(LiveStorage_ReadLE32(after.data() + 4)) != LiveStorageDefs::kVersion) abort();
  // Good data is kept as it came; anything else becomes what the server writes by default.
  if (after != (good ? area : g_world->written)) abort();
}

void WriteSeeds() {
  using fuzzsupport::WriteSeed;
  auto TitleSeed = [](const char* name, uint8_t options, const Bytes& area) {
    Bytes data(area.begin() + 4, area.end());
    Bytes seed = {static_cast<uint8_t>(1 | options)};
    Bytes file = storage_files::TitleFile(data);
    seed.insert(seed.end(), file.begin(), file.end());
    WriteSeed(name, seed);
  };
  TitleSeed("title_file_defaults", 0, g_world->written);
  // Data the server changed through its own writers: a few stats and a name.
  {
    World::Put(g_world->written);
    uint8_t* buffer = LiveStorage_GetBlock(0)->playerData[0].buffer;
    const char* experience[] = {"experience"};
    const char* name[] = {"squadMembers", "2", "name"};
    const char* kills[] = {"squadMembers", "0", "loadouts", "3", "kills"};
    LiveStorage_SetByTextPath(experience, 1, "2600", buffer, LIVE_PLAYER_DATA_SIZE, STATS_GROUP_ONLINE,
                              LIVE_PLAYER_DATA_DEF);
    LiveStorage_SetByTextPath(name, 3, "Sarge", buffer, LIVE_PLAYER_DATA_SIZE, STATS_GROUP_ONLINE,
                              LIVE_PLAYER_DATA_DEF);
    LiveStorage_SetByTextPath(kills, 5, "41", buffer, LIVE_PLAYER_DATA_SIZE, STATS_GROUP_ONLINE, LIVE_PLAYER_DATA_DEF);
    Bytes changed = World::Area();
    WriteLE32(changed.data(), LiveStorage_Crc32(changed.data() + 4, LIVE_PLAYER_DATA_SIZE));
    TitleSeed("title_file_played", 0, changed);
    Bytes stale = changed;
    WriteLE32(stale.data() + 4, LiveStorageDefs::kVersion - 1);
    TitleSeed("title_file_older_version", 0, stale);
  }
  {
    // The storage writer's file with its checksum word damaged.
    Bytes data(g_world->written.begin() + 4, g_world->written.end());
    Bytes seed = {1};
    Bytes file = storage_files::TitleFile(data);
    file[0] ^= 0x5A;
    seed.insert(seed.end(), file.begin(), file.end());
    WriteSeed("title_file_bad_checksum", seed);
  }
  WriteSeed("edits_none", Bytes{0});
  WriteSeed("edits_one_byte_checksum_kept", Bytes{0, 0x40, 0x00, 1, 0x77});
  WriteSeed("edits_one_byte_checksum_matched", Bytes{2, 0x40, 0x00, 1, 0x77});
  WriteSeed("edits_version_checksum_matched", Bytes{2, 0x04, 0x00, 4, 9, 0, 0, 0});
  WriteSeed("edits_checksum_word", Bytes{0, 0x00, 0x00, 2, 0xFF, 0xFF});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new World();
  if (fuzzsupport::SeedFolder()) {
    WriteSeeds();
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  Run(data, size);
  return 0;
}
