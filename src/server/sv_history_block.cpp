// The server block of the history state and the order of the archive's segments. The block is
// read aside and checked whole; only then do the client slots, the match data and the stream
// sync take it.
#include "server/sv_history_block.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/bots/agent_life.h"
#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "game/world/g_entity.h"
#include "game/world/g_history_archive.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "live/live_match_data.h"
#include "script/scr_archive.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"

namespace {

constexpr int32_t kMatchDataNameMax = 64;
// Length of a filler run: zeros on writing, read into a scratch buffer and dropped on loading.
// Both sides use this constant, so every later item keeps its offset.
constexpr int32_t kServerDataA = 270;
constexpr int32_t kAgentSlotMax = 24;
static_assert(sizeof(g_agentSlots) / sizeof(g_agentSlots[0]) == kAgentSlotMax);
constexpr const char* kCorrupted = "The save file has become corrupted.\n";
// The slots whose bot state the game block restored (one bit per client number).
uint64_t s_restoredBots;
// s_restoredBots has 64 bits, so a larger client limit would need a wider mask.
static_assert(SV_MAX_CLIENTS <= 64);

// The array sizes must match the fields of the same name in ServerClient. The writer takes its
// lengths from ServerClient, the reader takes them from here, and ApplyServerItems copies by the
// ServerClient size. A mismatch would shift every later item in the segment.
struct SavedSlot {
  uint8_t state;
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  uint8_t statsBlock[37888];
  uint32_t statsReceivedChunks;
  uint8_t statsChangedBits[4736];
  uint8_t statsDirty;
  uint8_t extStatsBlock[9240];
  uint32_t extStatsReceivedChunks;
};

struct SavedBlock {
  int32_t clientCount;
  SavedSlot slots[SV_MAX_CLIENTS];
  char matchDataDef[kMatchDataNameMax];
  uint8_t matchData[LIVE_MATCH_DATA_SIZE];
  char clientMatchDataDef[kMatchDataNameMax];
  uint8_t scriptMatchData[SV_SCRIPT_MATCH_DATA_SIZE];
};

// Static because one slot's stats arrays alone take 37888 + 4736 + 9240 = 51864 bytes, far too
// much for a stack frame at full client count. It isn't cleared between loads, so a slot's other
// fields mean something only when its state is CS_CONNECTED or above.
SavedBlock s_saved;
// Filled by SV_ReadHistoryServerWords, which has to run before the server block is applied: word 0
// is the writing server's svs.time.
int32_t s_words[2];
SvHistoryLoadRecord s_loadRecord;

[[noreturn]] void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
  char text[512];
  // The message starts with the byte 0x1f and the formatted text follows it, cut to 510
  // characters. The result is passed on through "%s" so that percent signs in it aren't formatted
  // a second time.
  text[0] = '\x1f';
  va_list args;
  va_start(args, format);
  std::vsnprintf(text + 1, sizeof(text) - 1, format, args);
  va_end(args);
  Com_RaiseError(ERR_DROP, "%s", text);
  __builtin_unreachable();  // a drop error unwinds to the recovery point
}

void Put(MemFile* file, int32_t size, const void* data) { MemFile_WriteData(file, size, data); }
void Get(MemFile* file, int32_t size, void* out) { G_SaveReadBytes(out, size, file); }

// The stream has no tags or lengths per item, so the order and sizes here must mirror
// SV_WriteHistoryServerItems exactly. Nothing live is changed; the values land in saved.
void ReadServerItems(MemFile* file, SavedBlock* saved) {
  int32_t count = 0;
  Get(file, 4, &count);
  // The count indexes slots[] below, so it is checked before the first slot is read.
  if (count < 0 || count > SV_MAX_CLIENTS)
    Refuse("SV_ReadHistoryServerBlock: client count out of range (%i, MAX = %i)", count, SV_MAX_CLIENTS);
  saved->clientCount = count;
  for (int32_t i = 0; i < count; ++i) {
    SavedSlot* s = &saved->slots[i];
    s->state = 0;
    Get(file, 1, &s->state);
    if (s->state > CS_ACTIVE) Refuse("SV_ReadHistoryServerBlock: bad client state %i", s->state);
    // For such a slot the writer stored the state byte alone; reading on would consume the next
    // slot's data.
    if (s->state < CS_CONNECTED) continue;
    uint16_t nameIndex = 0;
    Get(file, 2, &nameIndex);
    const char* name = G_HistoryNameText(nameIndex);
    // Index 0 without a text gives an empty name; any other index must resolve in the name table.
    if (nameIndex && !name) Refuse("SV_ReadHistoryServerBlock: name out of range (%i)", nameIndex);
    I_CopyTerminated(s->name, name ? name : "", sizeof(s->name));
    Get(file, sizeof(s->statsBlock), s->statsBlock);
    Get(file, 4, &s->statsReceivedChunks);
    Get(file, sizeof(s->statsChangedBits), s->statsChangedBits);
    Get(file, 1, &s->statsDirty);
    Get(file, sizeof(s->extStatsBlock), s->extStatsBlock);
    Get(file, 4, &s->extStatsReceivedChunks);
  }
  // One byte per agent slot, as many as the slot table holds: 1 while the slot has its agent.
  for (int32_t i = 0; i < kAgentSlotMax; ++i) {
    uint8_t state = 0;
    Get(file, 1, &state);
    if (state > 1) Refuse("SV_ReadHistoryServerBlock: bad agent slot state %i", state);
  }
  // These three items, 4 + 36 + 2 = 42 bytes, are read only to move past them.
  int32_t word = 0;
  float vectors[3][3];
  uint16_t word16 = 0;
  Get(file, 4, &word);
  Get(file, sizeof(vectors), vectors);
  Get(file, 2, &word16);
  G_SaveReadString(saved->matchDataDef, kMatchDataNameMax, file);
  Get(file, sizeof(saved->matchData), saved->matchData);
  uint8_t spare[kServerDataA];
  Get(file, sizeof(spare), spare);
  G_SaveReadString(saved->clientMatchDataDef, kMatchDataNameMax, file);
  Get(file, sizeof(saved->scriptMatchData), saved->scriptMatchData);
  // The trailing values: the slots' guids, then the stream sync (which checks itself whole).
  for (int32_t i = 0; i < count; ++i) {
    SavedSlot* s = &saved->slots[i];
    if (s->state < CS_CONNECTED) continue;
    Get(file, SV_GUID_SIZE, s->guid);
    // The guid travels as raw bytes, so its terminator is forced before it is used as a string.
    s->guid[SV_GUID_SIZE - 1] = 0;
  }
  // One check covers all the reads above, before the caller goes on to the stream sync.
  if (file->error) Refuse("%s", kCorrupted);
}

// The restored clients wait for their reconnect in the reserved state.
void ApplyServerItems(const SavedBlock* saved, bool game, bool userinfoAgain) {
  svs.clientCount = saved->clientCount;
  for (int32_t i = 0; i < saved->clientCount; ++i) {
    const SavedSlot* s = &saved->slots[i];
    // The live slot stays untouched here, whatever it held before.
    if (s->state < CS_CONNECTED) continue;
    ServerClient* c = &svs.clients[i];
    c->state = CS_RESERVED;
    // A client that was playing re-enters the restored game rather than beginning anew.
    c->restoreMarker = s->state == CS_ACTIVE ? 5 : 0;
    // Both conditions count: with bit 5 set, slot 5 returns as a bot if it was saved as CS_ACTIVE,
    // but as a human if it was saved as CS_CONNECTED.
    c->botKind = c->restoreMarker == 5 && (s_restoredBots >> i & 1) ? CLIENT_BOT : CLIENT_HUMAN;
    c->serverId = SV_GetServerIdByte();
    // The old host's time at writing starts the wait for the player's reconnect.
    if (!userinfoAgain) c->lastReceiveTime = c->connectTime = s_words[0];
    I_CopyTerminated(c->name, s->name, sizeof(c->name));
    I_CopyTerminated(c->guid, s->guid, sizeof(c->guid));
    std::memcpy(c->statsBlock, s->statsBlock, sizeof(c->statsBlock));
    c->statsReceivedChunks = s->statsReceivedChunks;
    std::memcpy(c->statsChangedBits, s->statsChangedBits, sizeof(c->statsChangedBits));
    c->statsDirty = s->statsDirty;
    std::memcpy(c->extStatsBlock, s->extStatsBlock, sizeof(c->extStatsBlock));
    c->extStatsReceivedChunks = s->extStatsReceivedChunks;
  }
  // Without the game the slots and their stats are still restored, but the match data keeps its
  // present contents.
  if (!game) return;
  const HistoryMatchData match = G_GetHistoryMatchData();
  I_CopyTerminated(match.defName, saved->matchDataDef, kMatchDataNameMax);
  std::memcpy(match.buffer, saved->matchData, sizeof(saved->matchData));
  I_CopyTerminated(match.clientDefName, saved->clientMatchDataDef, kMatchDataNameMax);
  std::memcpy(SV_GetScriptMatchData(), saved->scriptMatchData, sizeof(saved->scriptMatchData));
}

}  // namespace

void SV_WriteHistoryServerWords(MemFile* file) {
  const int32_t words[2] = {svs.time, static_cast<int32_t>(SV_GetServerIdByte())};
  Put(file, sizeof(words), words);
}

void SV_ReadHistoryServerWords(MemFile* file) { Get(file, sizeof(s_words), s_words); }

void SV_RegisterHistoryNames() {
  // Selects the same slots whose name index SV_WriteHistoryServerItems stores, so the two
  // conditions have to change together.
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i)
    if (svs.clients[i].state >= CS_CONNECTED) G_HistoryNameIndex(svs.clients[i].name);
}

void SV_NoteRestoredBot(int32_t clientNum) {
  // The range test also keeps the shift defined. The 64-bit one is needed for high slots: client
  // 40 sets bit 40, which an int could not hold.
  if (clientNum >= 0 && clientNum < SV_MAX_CLIENTS) s_restoredBots |= uint64_t{1} << clientNum;
}

void SV_RecordHistoryLoad(int32_t word) {
  s_loadRecord = {word, Sys_Milliseconds()};
  SV_SetMigrationCount(word);
}

SvHistoryLoadRecord SV_GetHistoryLoadRecord() { return s_loadRecord; }

// Writes every item whether or not the game takes part, so the layout is the same in both cases.
// Any change here needs the same change in ReadServerItems.
void SV_WriteHistoryServerItems(MemFile* file, bool game) {
  const int32_t count = svs.clientCount;
  Put(file, 4, &count);
  for (int32_t i = 0; i < count; ++i) {
    const ServerClient* c = &svs.clients[i];
    const uint8_t state = static_cast<uint8_t>(c->state);
    Put(file, 1, &state);
    if (c->state < CS_CONNECTED) continue;
    const uint16_t nameIndex = G_HistoryNameIndex(c->name);
    Put(file, 2, &nameIndex);
    Put(file, sizeof(c->statsBlock), c->statsBlock);
    Put(file, 4, &c->statsReceivedChunks);
    Put(file, sizeof(c->statsChangedBits), c->statsChangedBits);
    Put(file, 1, &c->statsDirty);
    Put(file, sizeof(c->extStatsBlock), c->extStatsBlock);
    Put(file, 4, &c->extStatsReceivedChunks);
  }
  for (int32_t i = 0; i < kAgentSlotMax; ++i) {
    const uint8_t state = g_agentSlots[i].entityNumber != NoEntityNumber ? 1 : 0;
    Put(file, 1, &state);
  }
  const int32_t word = static_cast<int32_t>(sv.mapChecksum);
  float vectors[3][3] = {};
  // Only the first vector carries a value, the world centre; the other two stay zero.
  std::memcpy(vectors[0], SV_GetWorldCentre(), sizeof(vectors[0]));
  const uint16_t word16 = 0;
  Put(file, 4, &word);
  Put(file, sizeof(vectors), vectors);
  Put(file, 2, &word16);
  // Stands in for the match buffer when there is none, so the full LIVE_MATCH_DATA_SIZE bytes are
  // still written.
  static uint8_t noMatchData[LIVE_MATCH_DATA_SIZE];
  const HistoryMatchData match = game ? G_GetHistoryMatchData() : HistoryMatchData{nullptr, nullptr, nullptr};
  G_SaveWriteString(match.defName ? match.defName : "", kMatchDataNameMax, file);
  Put(file, LIVE_MATCH_DATA_SIZE, match.buffer ? match.buffer : noMatchData);
  static const uint8_t spare[kServerDataA] = {};
  Put(file, sizeof(spare), spare);
  G_SaveWriteString(match.clientDefName ? match.clientDefName : "", kMatchDataNameMax, file);
  Put(file, SV_SCRIPT_MATCH_DATA_SIZE, SV_GetScriptMatchData());
  // The guids form a second pass over the slots, with the same state test as the first, because
  // the reader expects them after the match data.
  for (int32_t i = 0; i < count; ++i) {
    const ServerClient* c = &svs.clients[i];
    if (c->state >= CS_CONNECTED) Put(file, SV_GUID_SIZE, c->guid);
  }
  SV_StreamSync_SaveState(file);
}

void SV_WriteHistoryServerBlock(MemFile* file, bool game) {
  MemFile_StartSegment(file, HISTORY_SEGMENT_SERVER);
  SV_WriteHistoryServerItems(file, game);
  if (game) {
    G_WriteHistoryState(file);
    G_WriteGlassState(file);
  }
  MemFile_StartSegment(file, HISTORY_SEGMENT_SCRIPT);
  // Numbering is run and finished before the archive is written.
  Scr_ArchiveNumberAll(true);
  Scr_ArchiveFinishNumbering(true);
  Scr_WriteArchive(file, true);
  // The closing segment holds a single byte, which the reader fetches as its last item before the
  // final error check.
  MemFile_StartSegment(file, HISTORY_SEGMENT_END);
  const uint8_t end = 0;
  Put(file, 1, &end);
}

void SV_WriteHistoryState(MemFile* file) {
  G_WriteHistoryConfigstrings(file);
  SV_WriteHistoryServerBlock(file, true);
  MemFile_StartSegment(file, -1);
}

void SV_ReadHistoryServerBlock(const uint8_t* header, MemFile* file, bool game) {
  // Cleared before the game's reader runs, since SV_NoteRestoredBot only adds bits and those of an
  // earlier load would otherwise remain.
  s_restoredBots = 0;
  // The script runtime comes first although it was written after the server block.
  MemFile_BeginSegmentRead(file, HISTORY_SEGMENT_SCRIPT);
  if (!Scr_ReadArchive(file, true)) Refuse("%s", kCorrupted);
  // The script archive is read in either case; without the game its objects are released again at
  // once.
  if (!game) Scr_ArchiveReleaseObjects();
  MemFile_BeginSegmentRead(file, HISTORY_SEGMENT_SERVER);
  ReadServerItems(file, &s_saved);
  // Must directly follow ReadServerItems, as the stream sync's state lies right behind the guids
  // in the same segment.
  if (!SV_StreamSync_LoadState(file)) Refuse("%s", kCorrupted);
  if (game) {
    SV_LoadHistoryState(file, header[16]);
    G_ReadGlassState(file);
  }
  MemFile_BeginSegmentRead(file, HISTORY_SEGMENT_END);
  uint8_t end = 0;
  Get(file, 1, &end);
  // The error flag is copied before the segment is switched, so the decision rests on the reads
  // made so far.
  const bool damaged = file->error;
  MemFile_BeginSegmentRead(file, -1);
  if (damaged) Refuse("%s", kCorrupted);
  // Comes last because every refusal in this function lies above it, and because the bot bits are
  // complete only after the game state has been read.
  ApplyServerItems(&s_saved, game, header && header[16] != 0);
}
