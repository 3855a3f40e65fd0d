// Player statistics upload, statistics changes back to the client, match data and the
// xuid value table.
#include "server/sv_stats.h"

#include <cstdlib>
#include <cstring>

#include "core/info_string.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "dedicated/ds_slots.h"
#include "live/live_storage.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "server/sv_local.h"

// Takes in a client's statistics in chunks and sends later changes back. SV_HandleStats stores a
// required chunk in the client record, notes it in a received mask and answers with the chunks
// still missing, until SV_HasRequiredStats holds. Code that writes player data through the
// pointers handed out here must also set the changed bits and the dirty flag, from which
// SV_SendStatChanges builds one reliable message. The match-data block and the xuid table are
// shared by the whole server and go out through SV_WriteMatchDataUpdate.
static_assert(sizeof(ServerClient::statsBlock) == SV_STATS_MAIN_SIZE);
// One bit per byte of player data: 37884 bytes need 4736 bytes of bits. SV_SendStatChanges indexes
// them by byte number without a further check.
static_assert(sizeof(ServerClient::statsChangedBits) * 8 >= SV_PLAYER_DATA_SIZE);
static_assert(sizeof(ServerClient::extStatsBlock) == SV_STATS_EXT_SIZE);

namespace {

constexpr int32_t kOobSource = 2;
constexpr int32_t kMaxRun = 255;
// A run costs five bytes of header (a long and a byte), so sending one or two unchanged bytes is
// cheaper than starting a new run.
constexpr int32_t kMaxBridgedGap = 2;

struct XuidValue {
  uint64_t xuid;
  int16_t value;
};

struct RequiredOverride {
  bool fixed;
  uint32_t main;
  uint32_t extended;
};

XuidValue s_xuidValues[SV_MAX_XUID_VALUES];
int32_t s_xuidValueCount;
uint8_t s_statChanges[SV_STAT_CHANGES_SIZE];
uint8_t s_scriptMatchData[SV_SCRIPT_MATCH_DATA_SIZE];
char s_matchDataDefinition[64];
RequiredOverride s_required;

bool HavePlayerDataLayout() { return !DB_IsAssetMissingOrDefault(ASSET_TYPE_STRUCTUREDDATADEF, "mp/playerdata.def"); }

ServerClient* ClientOf(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= svs.clientCount) return nullptr;
  return &svs.clients[clientNum];
}

bool Changed(const ServerClient* c, int32_t n) { return (c->statsChangedBits[n >> 3] >> (n & 7)) & 1; }

void ClearChanged(ServerClient* c, int32_t first, int32_t count) {
  for (int32_t n = first; n < first + count; ++n) c->statsChangedBits[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
}

uint64_t ClientXuid(const ServerClient* c) { return std::strtoull(Info_ValueForKey(c->userinfo, "xuid"), nullptr, 10); }

}  // namespace

void SV_GetStatVersion(int32_t* version, uint32_t* checksum) {
  *version = 0;
  *checksum = 0;
  // Without a loaded definition (no zone carries one) the server's version is 0.
  if (!HavePlayerDataLayout()) return;
  const StructuredDataDefSet* set = StructuredData_FindDefSet("mp/playerdata.def");
  if (set && set->defCount > 0 && set->defs) {
    *version = set->defs[0].version;
    *checksum = set->defs[0].formatChecksum;
  }
}

void SV_SetRequiredStatChunksForTest(bool fixed, uint32_t main, uint32_t extended) {
  s_required = {fixed, main, extended};
}

// The chunks of the stats groups the game in play uses (all of them without stats groups).
uint32_t SV_RequiredStatChunks() {
  // 31 bits, one per main chunk. Bit 31 must stay clear, since no chunk could ever satisfy it.
  if (s_required.fixed) return s_required.main & 0x7FFFFFFFu;
  return HavePlayerDataLayout() ? LiveStorage_GetActiveStatsMask() & 0x7FFFFFFFu : 0;
}

uint32_t SV_RequiredExtStatChunks() {
  if (s_required.fixed) return s_required.extended & 0xFFu;
  return HavePlayerDataLayout() ? LiveStorage_GetActiveLoadoutStatsMask() & 0xFFu : 0;
}

// Missing is required without received: required 1011 and received 0010 in binary give 1001. The
// widths, 31 and 8 bits, equal the chunk counts of the two blocks.
void SV_WriteMissingStatChunks(const ServerClient* client, NetMsg* msg) {
  Msg_WriteBits(msg, static_cast<int32_t>(SV_RequiredStatChunks() & ~client->statsReceivedChunks), 31);
  Msg_WriteBits(msg, static_cast<int32_t>(SV_RequiredExtStatChunks() & ~client->extStatsReceivedChunks), 8);
}

bool SV_HasRequiredStats(const ServerClient* client) {
  return (SV_RequiredStatChunks() & ~client->statsReceivedChunks) == 0 &&
         (SV_RequiredExtStatChunks() & ~client->extStatsReceivedChunks) == 0;
}

// The received masks copy what is required at this moment. SV_HasRequiredStats works out the
// required set anew, so a set that grows later leaves a bot short.
void SV_FillBotStats(ServerClient* client) {
  std::memset(client->statsBlock, 0, sizeof(client->statsBlock));
  std::memset(client->statsChangedBits, 0, sizeof(client->statsChangedBits));
  std::memset(client->extStatsBlock, 0, sizeof(client->extStatsBlock));
  client->statsReceivedChunks = SV_RequiredStatChunks();
  client->extStatsReceivedChunks = SV_RequiredExtStatChunks();
}

void SV_SendStatResponse(ServerClient* client, const NetAddress* to) {
  uint8_t buffer[32];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  Msg_WriteString(&msg, "statResponse");
  SV_WriteMissingStatChunks(client, &msg);
  NET_SendOutOfBandData(kOobSource, to, msg.data, msg.curSize);
}

// A chunk that is not required, or comes from an unknown address, is dropped with no answer. A
// repeated chunk overwrites the first copy and is answered again, which covers a lost response.
void SV_HandleStats(const NetAddress* from, NetMsg* msg) {
  ServerClient* client = SV_FindClientByAddress(from);
  if (!client) return;
  const bool extended = Msg_ReadBit(msg) != 0;
  const int32_t chunk = Msg_ReadByte(msg);
  const int32_t chunks = extended ? SV_STATS_EXT_CHUNKS : SV_STATS_MAIN_CHUNKS;
  const int32_t blockSize = extended ? SV_STATS_EXT_SIZE : SV_STATS_MAIN_SIZE;
  const uint32_t required = extended ? SV_RequiredExtStatChunks() : SV_RequiredStatChunks();
  // The range test comes before the shift, which would be undefined for a chunk number of 32 or
  // more.
  if (msg->overflowed || chunk < 0 || chunk >= chunks || !((required >> chunk) & 1)) return;
  const int32_t offset = chunk * SV_STATS_CHUNK_SIZE;
  // The last chunk is short: main chunk 30 starts at 37200 and holds 688 bytes, extended chunk 7
  // starts at 8680 and holds 560.
  const int32_t size = blockSize - offset < SV_STATS_CHUNK_SIZE ? blockSize - offset : SV_STATS_CHUNK_SIZE;
  // A short packet is read into a scratch copy first: it must not leave a half-filled chunk.
  uint8_t bytes[SV_STATS_CHUNK_SIZE];
  Msg_ReadData(msg, bytes, size);
  if (msg->overflowed) return;
  uint8_t* block = extended ? client->extStatsBlock : client->statsBlock;
  std::memcpy(block + offset, bytes, static_cast<size_t>(size));
  if (extended) {
    client->extStatsReceivedChunks |= 1u << chunk;
  } else {
    client->statsReceivedChunks |= 1u << chunk;
    // The changed bits count bytes of the player data, which starts 4 bytes into the block.
    int32_t first = offset - SV_PLAYER_DATA_OFFSET;
    int32_t last = offset + size - SV_PLAYER_DATA_OFFSET;
    // The uploaded bytes replace what was there, so pending changes to them are dropped. Chunk 0
    // gives -4 to 1236, is clamped at 0 and clears bytes 0 to 1235; chunk 30 clears 37196 to
    // 37883.
    if (first < 0) first = 0;
    if (last > SV_PLAYER_DATA_SIZE) last = SV_PLAYER_DATA_SIZE;
    if (last > first) ClearChanged(client, first, last - first);
  }
  client->lastReceiveTime = svs.time;
  SV_SendStatResponse(client, from);
}

void SV_MarkStatsDirty(int32_t clientNum) {
  if (ServerClient* c = ClientOf(clientNum)) c->statsDirty = 1;
}

// Points into the live block. Bytes written through it are sent only if their bits in
// SV_GetClientPlayerDataChanged are set and SV_MarkStatsDirty is called.
uint8_t* SV_GetClientPlayerData(int32_t clientNum) {
  ServerClient* c = ClientOf(clientNum);
  return c ? c->statsBlock + SV_PLAYER_DATA_OFFSET : nullptr;
}

uint8_t* SV_GetClientPlayerDataChanged(int32_t clientNum) {
  ServerClient* c = ClientOf(clientNum);
  return c ? c->statsChangedBits : nullptr;
}

uint8_t* SV_GetClientStatsExtended(int32_t clientNum) {
  ServerClient* c = ClientOf(clientNum);
  return c ? c->extStatsBlock + SV_PLAYER_DATA_OFFSET : nullptr;
}

bool SV_GetClientOnlineStats(int32_t clientNum) {
  ServerClient* c = ClientOf(clientNum);
  return c && c->onlineStats;
}

void SV_SendStatChanges(int32_t clientNum) {
  ServerClient* client = ClientOf(clientNum);
  if (!client || !client->statsDirty || client->state == CS_RESERVED) return;
  NetMsg msg;
  Msg_Init(&msg, s_statChanges, sizeof(s_statChanges));
  Msg_WriteByte(&msg, 71);
  const uint8_t* data = client->statsBlock + SV_PLAYER_DATA_OFFSET;
  bool wrote = false;
  int32_t n = 0;
  while (n < SV_PLAYER_DATA_SIZE) {
    if ((n & 7) == 0 && client->statsChangedBits[n >> 3] == 0) {
      n += 8;
      continue;
    }
    if (!Changed(client, n)) {
      ++n;
      continue;
    }
    // A run: changed bytes and gaps of at most two unchanged ones, at most 255 bytes long.
    const int32_t start = n;
    int32_t end = n + 1;  // one past the last changed byte in the run
    // end moves only on a changed byte, so trailing gap bytes are not sent. With bytes 10, 11, 14
    // and 18 changed, the gap 12-13 is bridged and the run is 10 to 14, length 5; the gap 15-17 is
    // too long and 18 starts another run.
    int32_t p = end;
    while (p < SV_PLAYER_DATA_SIZE && p - start < kMaxRun) {
      if (Changed(client, p)) {
        end = ++p;
        continue;
      }
      if (p - end >= kMaxBridgedGap) break;
      ++p;
    }
    const int32_t length = end - start;
    Msg_WriteLong(&msg, start);
    Msg_WriteByte(&msg, length);
    Msg_WriteData(&msg, data + start, length);
    // The bits of a run are cleared only after it has fitted. On overflow the partly built message
    // is discarded and the client dropped.
    if (msg.overflowed) {
      SV_DisconnectClient(client, "Too many stats changed at once", true);
      return;
    }
    ClearChanged(client, start, length);
    wrote = true;
    n = end;
  }
  if (wrote) SV_BroadcastReliableData(client, true, &msg);
  client->statsDirty = 0;
}

// Returns 1 when the value is stored, 0 for a bad client number, a guest, a missing or zero xuid,
// or a new xuid once the table is full. The value is cut to 16 bits: 70000 becomes 4464.
int32_t SV_RecordXuidValue(int32_t clientNum, int32_t value) {
  ServerClient* c = ClientOf(clientNum);
  if (!c || std::atoi(Info_ValueForKey(c->userinfo, "guest")) != 0) return 0;
  const uint64_t xuid = ClientXuid(c);
  if (!xuid) return 0;
  for (int32_t i = 0; i < s_xuidValueCount; ++i)
    if (s_xuidValues[i].xuid == xuid) {
      s_xuidValues[i].value = static_cast<int16_t>(value);
      return 1;
    }
  if (s_xuidValueCount >= SV_MAX_XUID_VALUES) return 0;
  s_xuidValues[s_xuidValueCount++] = {xuid, static_cast<int16_t>(value)};
  return 1;
}

void SV_ClearXuidValues() { s_xuidValueCount = 0; }

uint8_t* SV_GetScriptMatchData() { return s_scriptMatchData; }

void SV_RequestClientMatchDataSend(int32_t clientNum) {
  // Bots and test clients have no client to read it; new data goes out with the next message.
  ServerClient* c = ClientOf(clientNum);
  if (!c || c->botKind != CLIENT_HUMAN) return;
  c->wantsMatchData = 1;
  // Zero counts as never sent, so the next SV_WriteMatchDataUpdate skips its one-second wait.
  c->lastMatchDataTime = 0;
}

void SV_SetScriptMatchDataDefinition(const char* name) {
  I_CopyTerminated(s_matchDataDefinition, name ? name : "", sizeof(s_matchDataDefinition));
}

void SV_WriteXuidValues(ServerClient* client, NetMsg* msg) {
  if (SV_ClientNum(client) != DSGame_GetHostClientNum()) return;
  Msg_WriteByte(msg, 4);
  Msg_WriteByte(msg, s_xuidValueCount);
  for (int32_t i = 0; i < s_xuidValueCount; ++i) {
    Msg_WriteInt64(msg, static_cast<int64_t>(s_xuidValues[i].xuid));
    Msg_WriteShort(msg, s_xuidValues[i].value);
  }
}

void SV_WriteMatchDataUpdate(ServerClient* client, NetMsg* msg) {
  if (client->state != CS_ACTIVE || !client->wantsMatchData) return;
  // At most one send per second: after one at 5000 the next goes out at 6000 or later.
  // wantsMatchData stays set, so the block keeps repeating.
  if (client->lastMatchDataTime && svs.time - client->lastMatchDataTime < 1000) return;
  client->lastMatchDataTime = svs.time;
  Msg_WriteByte(msg, 5);
  Msg_WriteString(msg, s_matchDataDefinition);
  Msg_WriteData(msg, s_scriptMatchData, SV_SCRIPT_MATCH_DATA_SIZE);
  SV_WriteXuidValues(client, msg);
}
