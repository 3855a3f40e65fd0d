// The game-state archive that a host migration hands to the new host: the 1,024-byte history
// header (version, Adler-32 of the body, migration count, body length) and the history state.
#include <cstring>

#include "core/memfile.h"
#include "core/print.h"
#include "core/strings.h"
#include "script/scr_archive.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_history_block.h"
#include "server/sv_stream_sync.h"
#include "game/world/g_history_archive.h"
#include "game/world/g_omnvar_storage.h"
#include "game/world/g_save.h"

namespace {

constexpr int32_t kArchiveVersion = 41;
constexpr int32_t kOffsetVersion = 0;
constexpr int32_t kOffsetChecksum = 8;
constexpr int32_t kOffsetMigrationCount = 12;

uint8_t s_header[MIGRATION_HEADER_SIZE];
uint8_t* s_body;

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t SV_Adler32(const uint8_t* data, int32_t length) {
  uint32_t a = 1;
  uint32_t b = 0;
  for (int32_t i = 0; i < length; ++i) {
    a = (a + data[i]) % 65521u;
    b = (b + a) % 65521u;
  }
  return b << 16 | a;
}

const uint8_t* SV_MigrationArchiveHeader() { return s_header; }
const uint8_t* SV_MigrationArchiveBody() { return s_body; }

int32_t SV_WriteMigrationArchive(uint8_t* header, uint8_t* body, int32_t bodyCapacity, int32_t migrationCount) {
  if (!header) header = s_header;
  s_body = body;
  std::memset(header, 0, MIGRATION_HEADER_SIZE);
  if (!body || bodyCapacity <= 0) return 0;
  MemFile file;
  MemFile_InitForWriting(&file, static_cast<uint64_t>(bodyCapacity), body, true, false);
  SV_WriteHistoryState(&file);
  if (file.error) return 0;
  const int32_t size = static_cast<int32_t>(file.size);
  // Offset 4 keeps the body size as before; the reader goes by the length at 996.
  G_WriteSaveHeader(nullptr, nullptr, nullptr, size, G_GetLevelTime(), migrationCount, header, &file);
  if (header != s_header) std::memcpy(s_header, header, MIGRATION_HEADER_SIZE);
  return size;
}

bool SV_ReadMigrationArchive(const uint8_t* header, const uint8_t* body, int32_t bodySize) {
  // The header and the whole body are checked before any of it is read.
  if (GetI32(header + kOffsetVersion) != kArchiveVersion) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Migration archive: version %i, expected %i.\n",
                       GetI32(header + kOffsetVersion), kArchiveVersion);
    return false;
  }
  if (GetI32(header + SAVE_OFS_BODY_SIZE) != bodySize || bodySize <= 0) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Migration archive: %i bytes, the header says %i.\n", bodySize,
                       GetI32(header + SAVE_OFS_BODY_SIZE));
    return false;
  }
  if (static_cast<uint32_t>(GetI32(header + kOffsetChecksum)) != SV_Adler32(body, bodySize)) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Migration archive: Adler-32 mismatch.\n");
    return false;
  }
  MemFile file;
  MemFile_InitForReading(&file, static_cast<uint64_t>(bodySize), body, false);
  // Only the server's part: the game's is read by the game start of the new host.
  G_ReadHistoryConfigstrings(&file, false);
  SV_ReadHistoryServerBlock(header, &file, false);
  SV_SetMigrationCount(GetI32(header + kOffsetMigrationCount));
  return true;
}
