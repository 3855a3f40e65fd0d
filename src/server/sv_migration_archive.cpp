// The game-state archive that a host migration hands to the new host: a 1,024-byte header
// (version, body size, Adler-32 of the body, migration count) and a memory-file body with the
// server's client slots, the stream-sync state and the script runtime state.
#include <cstring>

#include "core/memfile.h"
#include "core/print.h"
#include "core/strings.h"
#include "script/scr_archive.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_stream_sync.h"

namespace {

constexpr int32_t kArchiveVersion = 41;
constexpr int32_t kOffsetVersion = 0;
constexpr int32_t kOffsetBodySize = 4;
constexpr int32_t kOffsetChecksum = 8;
constexpr int32_t kOffsetMigrationCount = 12;

enum ArchiveSegment : int32_t {
  SEGMENT_STREAM_SYNC = 0,
  SEGMENT_CLIENTS = 1,
  SEGMENT_SCRIPT = 2,
  SEGMENT_END = 3,
};

uint8_t s_header[MIGRATION_HEADER_SIZE];
uint8_t* s_body;

void PutI32(uint8_t* p, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

struct SavedClient {
  uint8_t state;
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
};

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
  SV_StreamSync_SaveState(&file);
  MemFile_StartSegment(&file, SEGMENT_CLIENTS);
  const int32_t count = svs.clientCount;
  MemFile_WriteData(&file, 4, &count);
  for (int32_t i = 0; i < count; ++i) {
    const ServerClient* c = &svs.clients[i];
    const uint8_t state = static_cast<uint8_t>(c->state);
    MemFile_WriteData(&file, 1, &state);
    if (c->state < CS_CONNECTED) continue;
    MemFile_WriteData(&file, SV_NAME_SIZE, c->name);
    MemFile_WriteData(&file, SV_GUID_SIZE, c->guid);
    MemFile_WriteData(&file, sizeof(c->statsBlock), c->statsBlock);
    MemFile_WriteData(&file, 4, &c->statsReceivedChunks);
    MemFile_WriteData(&file, sizeof(c->statsChangedBits), c->statsChangedBits);
    MemFile_WriteData(&file, 1, &c->statsDirty);
    MemFile_WriteData(&file, sizeof(c->extStatsBlock), c->extStatsBlock);
    MemFile_WriteData(&file, 4, &c->extStatsReceivedChunks);
  }
  MemFile_StartSegment(&file, SEGMENT_SCRIPT);
  Scr_ArchiveNumberAll(true);
  Scr_ArchiveFinishNumbering(true);
  Scr_WriteArchive(&file, true);
  MemFile_StartSegment(&file, SEGMENT_END);
  const uint8_t end = 0;
  MemFile_WriteData(&file, 1, &end);
  MemFile_StartSegment(&file, -1);
  if (file.error) return 0;
  const int32_t size = static_cast<int32_t>(file.size);
  PutI32(header + kOffsetVersion, kArchiveVersion);
  PutI32(header + kOffsetBodySize, size);
  PutI32(header + kOffsetChecksum, static_cast<int32_t>(SV_Adler32(body, size)));
  PutI32(header + kOffsetMigrationCount, migrationCount);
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
  if (GetI32(header + kOffsetBodySize) != bodySize || bodySize <= 0) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Migration archive: %i bytes, the header says %i.\n", bodySize,
                       GetI32(header + kOffsetBodySize));
    return false;
  }
  if (static_cast<uint32_t>(GetI32(header + kOffsetChecksum)) != SV_Adler32(body, bodySize)) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Migration archive: Adler-32 mismatch.\n");
    return false;
  }
  MemFile file;
  MemFile_InitForReading(&file, static_cast<uint64_t>(bodySize), body, false);
  MemFile_BeginSegmentRead(&file, SEGMENT_CLIENTS);
  int32_t count = 0;
  MemFile_ReadData(&file, 4, &count);
  if (file.error || count < 1 || count > SV_MAX_CLIENTS) {
    MemFile_BeginSegmentRead(&file, -1);
    return false;
  }
  static SavedClient saved[SV_MAX_CLIENTS];
  static ServerClient stats[SV_MAX_CLIENTS];
  for (int32_t i = 0; i < count; ++i) {
    saved[i] = {};
    MemFile_ReadData(&file, 1, &saved[i].state);
    if (file.error || saved[i].state > CS_ACTIVE) {
      MemFile_BeginSegmentRead(&file, -1);
      return false;
    }
    if (saved[i].state < CS_CONNECTED) continue;
    ServerClient* c = &stats[i];
    MemFile_ReadData(&file, SV_NAME_SIZE, saved[i].name);
    MemFile_ReadData(&file, SV_GUID_SIZE, saved[i].guid);
    saved[i].name[SV_NAME_SIZE - 1] = 0;
    saved[i].guid[SV_GUID_SIZE - 1] = 0;
    MemFile_ReadData(&file, sizeof(c->statsBlock), c->statsBlock);
    MemFile_ReadData(&file, 4, &c->statsReceivedChunks);
    MemFile_ReadData(&file, sizeof(c->statsChangedBits), c->statsChangedBits);
    MemFile_ReadData(&file, 1, &c->statsDirty);
    MemFile_ReadData(&file, sizeof(c->extStatsBlock), c->extStatsBlock);
    MemFile_ReadData(&file, 4, &c->extStatsReceivedChunks);
  }
  if (file.error) {
    MemFile_BeginSegmentRead(&file, -1);
    return false;
  }
  MemFile_BeginSegmentRead(&file, SEGMENT_STREAM_SYNC);
  if (!SV_StreamSync_LoadState(&file)) {
    MemFile_BeginSegmentRead(&file, -1);
    return false;
  }
  MemFile_BeginSegmentRead(&file, SEGMENT_SCRIPT);
  if (!Scr_ReadArchive(&file, true)) {
    MemFile_BeginSegmentRead(&file, -1);
    return false;
  }
  Scr_ArchiveReleaseObjects();
  MemFile_BeginSegmentRead(&file, -1);
  // The restored clients wait for their reconnect in the reserved state.
  svs.clientCount = count;
  for (int32_t i = 0; i < count; ++i) {
    ServerClient* c = &svs.clients[i];
    if (saved[i].state < CS_CONNECTED) continue;
    c->state = CS_RESERVED;
    // A client that was playing re-enters the restored game rather than beginning anew; the
    // restored game is this map's.
    c->restoreMarker = saved[i].state == CS_ACTIVE ? 5 : 0;
    c->serverId = SV_GetServerIdByte();
    I_CopyTerminated(c->name, saved[i].name, sizeof(c->name));
    I_CopyTerminated(c->guid, saved[i].guid, sizeof(c->guid));
    std::memcpy(c->statsBlock, stats[i].statsBlock, sizeof(c->statsBlock));
    c->statsReceivedChunks = stats[i].statsReceivedChunks;
    std::memcpy(c->statsChangedBits, stats[i].statsChangedBits, sizeof(c->statsChangedBits));
    c->statsDirty = stats[i].statsDirty;
    std::memcpy(c->extStatsBlock, stats[i].extStatsBlock, sizeof(c->extStatsBlock));
    c->extStatsReceivedChunks = stats[i].extStatsReceivedChunks;
  }
  SV_SetMigrationCount(GetI32(header + kOffsetMigrationCount));
  return true;
}
