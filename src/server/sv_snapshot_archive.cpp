// The snapshot archive and its cached rings. Full records are written straight into the
// cached rings, so they need no decoding; delta records are decoded on demand, base first.
#include "server/sv_snapshot_archive.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "game/world/g_scriptable_replication.h"
#include "net/delta_entity.h"
#include "net/delta_player.h"
#include "net/msg.h"
#include "server/sv_game.h"
#include "server/sv_local.h"

// Keeps a history of server frames in two forms: bit records in a wrapping byte ring, and unpacked
// frames whose clients, agents, scriptables and entities lie in cached rings. SV_ArchiveFrame
// writes one record from live game state into a scratch message and then stores its bytes; a
// reader asks for a frame number or a delay, and gets a cached frame or one unpacked from the
// stored bits. Counters run on without wrapping and are reduced only when a slot is indexed, so
// comparing a run's first index with its counter shows whether the run was overwritten. Writer and
// decoder must keep the same field order: clients, agents, scriptables, entities.
SnapshotArchive svsArchive;

namespace {

constexpr int32_t kCounterLimit = 0x7FFFFFFD;  // 2^31 - 3
// Stands in the stream where an entity number would, so an archived entity with this number would
// end the list early when decoded.
constexpr int32_t kEndIndex = 2047;
constexpr uint32_t kEntityFlagDeltaless = 1u << 29;

// Holds one record between writing and storing. SV_ArchiveFrame starts it afresh on each call, so
// nothing in it has to outlive that call.
uint8_t s_archiveMessage[SV_SCRATCH_MESSAGE_SIZE];

// Fatal before a counter passes 2^31 - 3 (the map is restarted long before, by the wrap check).
void Advance(int32_t* counter, const char* name) {
  // The test comes before the increment, so a counter can reach the limit but not pass it; a
  // signed overflow would give the slot lookups a negative remainder.
  if (*counter >= kCounterLimit) Com_RaiseError(ERR_FATAL, ERR_LITERAL "%s wrapped", name);
  ++*counter;
}

// Declared noreturn so that the read helpers can call it without a value to return; a truncated
// record therefore unwinds out of the whole decode instead of giving a null frame.
[[noreturn]] void EndOfMessage() {
  Com_RaiseError(ERR_DROP, ERR_LITERAL "SV_GetCachedSnapshot: end of message");
  Com_UnwindToRecoveryPoint();  // not reached: a drop error unwinds
}

// The counters the record writer and the decoder advance: the published copy while writing,
// the server's own while decoding.
struct CachedCounters {
  int32_t* frames;
  int32_t* entities;
  int32_t* clients;
  int32_t* agents;
  int32_t* scriptables;
  const char* prefix;  // of the wrap messages
};

CachedCounters HeaderCounters() {
  return {&svsHeader.nextCachedSnapshotFrames, &svsHeader.nextCachedSnapshotEntities,
          &svsHeader.nextCachedSnapshotClients, &svsHeader.nextCachedSnapshotAgents,
          &svsHeader.cachedSnapNextIndex, "svsHeader"};
}

CachedCounters ServerCounters() {
  return {&svsArchive.nextCachedSnapshotFrames, &svsArchive.nextCachedSnapshotEntities,
          &svsArchive.nextCachedSnapshotClients, &svsArchive.nextCachedSnapshotAgents,
          &svsArchive.cachedSnapNextIndex, "svs"};
}

// A field with a leading space is joined without a dot: "svs" gives
// "svs.nextCachedSnapshotClients" but "svs nextCachedSnapshotScriptables".
void AdvanceNamed(int32_t* counter, const CachedCounters& c, const char* field) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%s%s", c.prefix, field[0] == ' ' ? "" : ".", field);
  Advance(counter, name);
}

// These helpers take running indexes, not slot numbers: client 325 lands in slot 1 of 324. A
// reference stays good until the counter has moved a whole ring past its index.
CachedSnapshotClient& ClientSlot(int32_t index) { return svsArchive.clients[index % SV_CACHED_CLIENTS]; }
CachedEntityState& EntitySlot(int32_t index) { return svsArchive.entities[index % SV_CACHED_ENTITIES]; }
AgentState& AgentSlot(int32_t index) { return svsArchive.agents[index % SV_CACHED_AGENTS]; }
uint8_t* ScriptableSlot(int32_t index) { return svsArchive.scriptables[index % SV_CACHED_SCRIPTABLES]; }

// The base record's cached client or entity of a number, or null; the base's own are sorted by
// number, so the cursor only moves forward as the numbers of a record rise.
const CachedSnapshotClient* BaseClient(const CachedSnapshotFrame* base, int32_t num, int32_t* cursor) {
  // The caller starts the cursor at 0 and asks in rising order. With a base of clients 0, 3 and 7,
  // asking for 3 stops at entry 1, asking for 5 stops at entry 2 and gives null, and 7 is still
  // found there. Asking for a lower number afterwards would miss it.
  if (!base) return nullptr;
  while (*cursor < base->numClients && ClientSlot(base->firstClient + *cursor).clientState.clientIndex < num) ++*cursor;
  if (*cursor < base->numClients && ClientSlot(base->firstClient + *cursor).clientState.clientIndex == num)
    return &ClientSlot(base->firstClient + *cursor);
  return nullptr;
}
const CachedEntityState* BaseEntity(const CachedSnapshotFrame* base, int32_t num, int32_t* cursor) {
  // Relies on the base's entities being stored in rising number, which WriteEntities ensures by
  // looping upward.
  if (!base) return nullptr;
  while (*cursor < base->numEntities && EntitySlot(base->firstEntity + *cursor).es.entityNum < num) ++*cursor;
  if (*cursor < base->numEntities && EntitySlot(base->firstEntity + *cursor).es.entityNum == num)
    return &EntitySlot(base->firstEntity + *cursor);
  return nullptr;
}

int32_t EntityCount() {
  // A game module without this export yields a record whose entity list is just the end index.
  const GameModuleExports* game = SV_Game();
  return game->entityCount ? game->entityCount() : 0;
}

// A live entity as the archive keeps it: in the world, sent to clients, not delta-less.
bool LiveEntity(int32_t num, CachedEntityState* out) {
  const GameModuleExports* game = SV_Game();
  GameSnapshotEntity e{};
  // The state pointer is tested here because the next line reads through it.
  if (!game->snapshotEntity || !game->snapshotEntity(num, &e) || !e.state) return false;
  if (!e.linked || (e.serverFlags & 1) || (e.state->stateFlags & kEntityFlagDeltaless)) return false;
  // The caller reuses one output object for all entities, so leftovers of the previous one must go
  // before the copy.
  std::memset(out, 0, sizeof(*out));
  out->es = *e.state;
  // The extra bytes have a fixed layout: server flags at 0, the lower bounds at 4, the upper
  // bounds at 16. The local makes the flags exactly four bytes wide for the copy.
  int32_t serverFlags = e.serverFlags;
  std::memcpy(out->extra, &serverFlags, 4);
  std::memcpy(out->extra + 4, e.absMin, 12);
  std::memcpy(out->extra + 16, e.absMax, 12);
  return true;
}

const AgentState* LiveAgent(int32_t slot) {
  const GameModuleExports* game = SV_Game();
  return game->agentState ? game->agentState(slot) : nullptr;
}

int32_t AgentCount() {
  // Both exports are needed, since LiveAgent could not supply a state for any counted slot without
  // the second.
  const GameModuleExports* game = SV_Game();
  return game->agentCount && game->agentState ? game->agentCount() : 0;
}

const PlayerState* LivePlayerState(int32_t clientNum) {
  const GameModuleExports* game = SV_Game();
  return game->getPlayerState ? game->getPlayerState(clientNum) : nullptr;
}

// The baseline for an entity its base lacks. Writer and decoder must both start from this same
// value, or the decoded fields would differ from the written ones.
CachedEntityState ZeroEntity(int32_t num) {
  CachedEntityState zero;
  std::memset(&zero, 0, sizeof(zero));
  zero.es.entityNum = num;
  return zero;
}

// Whether the archived copy differs from the live state: the current HUD elements are in use
// up to the first whose first word is 0.
bool HasCurrentHudElements(const PlayerState* ps) {
  // Testing the first element is enough: SV_ArchivedPlayerState stops at the first zero word, so
  // when element 0 has one there is nothing to clear and the live state can be written as it is.
  int32_t first;
  std::memcpy(&first, reinterpret_cast<const uint8_t*>(ps) + PS_SUBRECORD_B_OFFSET, 4);
  return first != 0;
}

// The clients of a record: merged by number with the base's cached clients (none for a full
// record); a base client without a live one is left out, the decoder drops it.
void WriteClients(DeltaWriteContext* ctx, NetMsg* msg, int32_t time, const CachedSnapshotFrame* base,
                  CachedSnapshotFrame* cached, const CachedCounters& counters) {
  // One copy shared by all clients; it is only needed until the delta of the current client has
  // been written.
  static PlayerState archived;
  int32_t bi = 0;
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i) {
    if (svs.clients[i].state <= CS_RESERVED) continue;
    ClientState live;
    SV_GetLiveClientState(i, &live);
    const CachedSnapshotClient* from = BaseClient(base, i, &bi);
    Msg_WriteClientStateDelta(ctx, msg, time, from ? &from->clientState : nullptr, &live, true);
    const PlayerState* ps = LivePlayerState(i);
    bool hasPs = ps && (ps->statusFlags & PS_STATUS_ARCHIVED) != 0;
    // Tells the decoder whether a player state follows; it is written for every recorded client,
    // with or without one.
    Msg_WriteBit(msg, hasPs ? 1 : 0);
    // Player states are large: a full record archives straight into its cached slot, and a
    // delta record reads the live state itself unless it has current HUD elements to clear.
    CachedSnapshotClient* slot = cached ? &ClientSlot(*counters.clients) : nullptr;
    if (hasPs) {
      const PlayerState* archivedPs = ps;
      if (slot) {
        SV_ArchivedPlayerState(ps, &slot->playerState);
        archivedPs = &slot->playerState;
      } else if (HasCurrentHudElements(ps)) {
        SV_ArchivedPlayerState(ps, &archived);
        archivedPs = &archived;
      }
      // A base client may exist without a player state. The decoder tests the same flag, so both
      // sides agree on when the base's state counts.
      const PlayerState* psBase = from && from->hasPlayerState ? &from->playerState : nullptr;
      Msg_WritePlayerStateDelta(ctx, msg, time, psBase, archivedPs);
    }
    if (slot) {
      slot->clientState = live;
      slot->hasPlayerState = hasPs ? 1 : 0;
      // The slot still holds whatever client used it on the previous lap of the ring.
      if (!hasPs) std::memset(&slot->playerState, 0, sizeof(slot->playerState));
      ++cached->numClients;
      AdvanceNamed(counters.clients, counters, "nextCachedSnapshotClients");
    }
  }
  // The decoder goes on while it reads a 1, so this 0 closes the client list; without it the
  // agents would be read as another client.
  Msg_WriteBit(msg, 0);
}

void WriteAgents(DeltaWriteContext* ctx, NetMsg* msg, int32_t time, const CachedSnapshotFrame* base,
                 CachedSnapshotFrame* cached, const CachedCounters& counters) {
  int32_t bi = 0;
  int32_t count = AgentCount();
  for (int32_t slot = 0; slot < count; ++slot) {
    const AgentState* live = LiveAgent(slot);
    if (!live) continue;
    const AgentState* from = nullptr;
    // The same forward walk as BaseClient, keyed by agentIndex, so it needs live agents to come in
    // rising agentIndex.
    if (base) {
      while (bi < base->numAgents && AgentSlot(base->firstAgent + bi).agentIndex < live->agentIndex) ++bi;
      if (bi < base->numAgents && AgentSlot(base->firstAgent + bi).agentIndex == live->agentIndex)
        from = &AgentSlot(base->firstAgent + bi);
    }
    Msg_WriteAgentStateDelta(ctx, msg, time, from, live, true);
    if (cached && cached->numAgents < SV_CACHED_FRAME_AGENTS) {
      AgentSlot(*counters.agents) = *live;
      ++cached->numAgents;
      AdvanceNamed(counters.agents, counters, "nextCachedSnapshotAgents");
    }
  }
  Msg_WriteBit(msg, 0);
}

// Entities in number order; the record keeps at most what one cached frame holds.
void WriteEntities(DeltaWriteContext* ctx, NetMsg* msg, int32_t time, const CachedSnapshotFrame* base,
                   CachedSnapshotFrame* cached, const CachedCounters& counters) {
  int32_t bi = 0, written = 0;
  int32_t count = EntityCount();
  CachedEntityState live;
  // Stopping at the per-frame limit keeps the record decodable, because DecodeRecord raises an
  // error on one entity more.
  for (int32_t num = 0; num < count && written < SV_CACHED_FRAME_ENTITIES; ++num) {
    if (!LiveEntity(num, &live)) continue;
    const CachedEntityState* from = BaseEntity(base, num, &bi);
    CachedEntityState zero = ZeroEntity(num);
    Msg_WriteEntityDelta(ctx, msg, time, from ? from : &zero, &live, true);
    ++written;
    if (cached) {
      EntitySlot(*counters.entities) = live;
      ++cached->numEntities;
      AdvanceNamed(counters.entities, counters, "nextCachedSnapshotEntities");
    }
  }
  Msg_WriteEntityIndex(msg, kEndIndex, ENTITY_INDEX_BITS);
}

// The base of the next record: the newest full record at most 20 frames old whose runs are
// still whole in the cached rings.
const CachedSnapshotFrame* FindArchiveBase() {
  const SnapshotHeader& h = svsHeader;
  int32_t lowest = h.nextCachedSnapshotFrames - SV_CACHED_FRAMES;
  if (lowest < 0) lowest = 0;
  for (int32_t i = h.nextCachedSnapshotFrames - 1; i >= lowest; --i) {
    const CachedSnapshotFrame& f = svsArchive.frames[i % SV_CACHED_FRAMES];
    // Skipping instead of stopping matters because decoding on demand puts old frames and deltas
    // on top of newer full ones. A full record at frame 0 can serve frames 1 to 20; at frame 21
    // the limit is 1, so a new full record is due.
    if (f.archivedFrame < h.nextArchivedSnapshotFrames - SV_ARCHIVE_BASE_AGE || f.isDelta) continue;
    // An index is lost once the counter has moved more than a ring beyond it. With the entity
    // counter at 12000 a run starting at 1200 is whole, while index 1199 has been overwritten by
    // 11999.
    bool valid = f.firstEntity >= h.nextCachedSnapshotEntities - SV_CACHED_ENTITIES &&
                 f.firstClient >= h.nextCachedSnapshotClients - SV_CACHED_CLIENTS &&
                 f.firstAgent >= h.nextCachedSnapshotAgents - SV_CACHED_AGENTS &&
                 f.scriptableIndex + SV_CACHED_SCRIPTABLES >= h.cachedSnapNextIndex;
    // The first eligible frame decides. Entries further down were cached earlier and their runs
    // start no later, so they would fail too, and the caller writes a full record.
    return valid ? &f : nullptr;
  }
  return nullptr;
}

// The wrap of the running position is a whole number of rings, so the byte index carries on evenly
// across it.
int32_t DataIndex(int32_t position) { return position % SV_ARCHIVE_BYTES; }

// --- decoding ---

int32_t ReadBitOrEnd(NetMsg* msg) {
  // Checks each bit so that a loop driven by it cannot go on past the end of the record.
  int32_t bit = Msg_ReadBit(msg);
  if (bit < 0 || msg->overflowed) EndOfMessage();
  return bit;
}

int32_t ReadIndexOrEnd(NetMsg* msg, int32_t width) {
  int32_t index = Msg_ReadEntityIndex(msg, width);
  if (index < 0 || msg->overflowed) EndOfMessage();
  return index;
}

void OpenRecord(int32_t frame, NetMsg* msg) {
  // The caller must have checked SV_IsArchivedRecordPresent first: index entries are reused every
  // 1200 frames, and nothing here tells whose entry this is.
  const ArchivedSnapshotEntry& e = svsArchive.archive.index[frame % SV_ARCHIVED_FRAMES];
  int32_t start = DataIndex(e.offset);
  int32_t first = e.length;
  // A record may run over the end of the ring. With start 0x3FFFF0 and length 0x30, the first
  // piece is 0x10 bytes and the other 0x20 lie at the ring's start; otherwise the second piece is
  // empty.
  if (start + first > SV_ARCHIVE_BYTES) first = SV_ARCHIVE_BYTES - start;
  *msg = NetMsg{};
  Msg_InitReadOnlySplit(msg, svsArchive.archive.data + start, first, svsArchive.archive.data, e.length - first);
  Msg_ResetReadPosition(msg);
  Msg_ResetEntityIndexBase(msg);
}

const CachedSnapshotFrame* FindCachedFrame(int32_t frame) {
  int32_t lowest = svsArchive.nextCachedSnapshotFrames - SV_CACHED_FRAMES;
  if (lowest < 0) lowest = 0;
  // Newest first, because a frame decoded again appears more than once and the latest copy has the
  // runs least likely to be overwritten.
  for (int32_t i = svsArchive.nextCachedSnapshotFrames - 1; i >= lowest; --i) {
    const CachedSnapshotFrame& f = svsArchive.frames[i % SV_CACHED_FRAMES];
    if (f.archivedFrame == frame) return &f;
  }
  return nullptr;
}

// The body of a record after its kind bit (and, for a delta, its base number) into a new
// cached frame; base is null for a full record.
const CachedSnapshotFrame* DecodeRecord(NetMsg* msg, int32_t frame, const CachedSnapshotFrame* base) {
  // Static storage makes it all zero; it serves only as a baseline and must not be written to.
  static PlayerState zeroPs;
  CachedCounters c = ServerCounters();
  // This may be the very slot the base was found in, so the caller has to pass a copy of the base
  // entry.
  CachedSnapshotFrame* f = &svsArchive.frames[svsArchive.nextCachedSnapshotFrames % SV_CACHED_FRAMES];
  std::memset(f, 0, sizeof(*f));
  f->archivedFrame = frame;
  // Keeps decoded deltas from being chosen by FindArchiveBase.
  f->isDelta = base ? 1 : 0;
  f->serverTime = Msg_ReadLong(msg);
  if (msg->overflowed) EndOfMessage();
  int32_t time = f->serverTime;
  // The runs start at the current counters, so these must be taken before the loops below advance
  // them.
  f->firstClient = *c.clients;
  f->firstAgent = *c.agents;
  f->firstEntity = *c.entities;

  int32_t bi = 0;
  while (ReadBitOrEnd(msg)) {
    int32_t num = ReadIndexOrEnd(msg, CLIENT_INDEX_BITS);
    const CachedSnapshotClient* from = BaseClient(base, num, &bi);
    // Decodes straight into the next free slot. The counter moves only if the client is kept, so
    // after a removal the next client overwrites the same slot.
    CachedSnapshotClient& slot = ClientSlot(*c.clients);
    bool removed = Msg_ReadClientStateDelta(msg, time, from ? &from->clientState : nullptr, &slot.clientState, num,
                                            nullptr);
    // Read even for a removed client, because the bit is part of the stream and skipping it would
    // shift everything after it.
    int32_t hasPs = ReadBitOrEnd(msg);
    if (hasPs) {
      const PlayerState* psBase = from && from->hasPlayerState ? &from->playerState : &zeroPs;
      Msg_ReadPlayerStateDelta(msg, time, psBase, &slot.playerState, false, nullptr);
    } else {
      std::memset(&slot.playerState, 0, sizeof(slot.playerState));
    }
    if (msg->overflowed) EndOfMessage();
    if (removed) continue;
    slot.hasPlayerState = hasPs;
    ++f->numClients;
    AdvanceNamed(c.clients, c, "nextCachedSnapshotClients");
  }

  // The cursor counts entries within the base's run, so each kind of list begins again at 0.
  bi = 0;
  while (ReadBitOrEnd(msg)) {
    int32_t num = ReadIndexOrEnd(msg, AGENT_INDEX_BITS);
    const AgentState* from = nullptr;
    if (base) {
      while (bi < base->numAgents && AgentSlot(base->firstAgent + bi).agentIndex < num) ++bi;
      if (bi < base->numAgents && AgentSlot(base->firstAgent + bi).agentIndex == num)
        from = &AgentSlot(base->firstAgent + bi);
    }
    bool removed = Msg_ReadAgentStateDelta(msg, time, from, &AgentSlot(*c.agents), num, nullptr);
    if (msg->overflowed) EndOfMessage();
    if (removed) continue;
    ++f->numAgents;
    AdvanceNamed(c.agents, c, "nextCachedSnapshotAgents");
  }

  // Scriptables: the state from the base's (a full record's from none).
  Msg_ResetEntityIndexBase(msg);
  f->scriptableCount = 1;
  f->scriptableIndex = *c.scriptables;
  ScriptableReplication from{};
  if (base) std::memcpy(&from, ScriptableSlot(base->scriptableIndex), sizeof(from));
  ScriptableReplication state = from;
  Msg_ReadDeltaScriptableStates(msg, base ? &from : nullptr, &state);
  if (msg->overflowed) EndOfMessage();
  std::memcpy(ScriptableSlot(*c.scriptables), &state, SV_SCRIPTABLE_STATE_SIZE);
  AdvanceNamed(c.scriptables, c, " nextCachedSnapshotScriptables");

  bi = 0;
  for (;;) {
    int32_t num = ReadIndexOrEnd(msg, ENTITY_INDEX_BITS);
    if (num == kEndIndex) break;
    // SV_IsCachedFrameValid reckons with at most this many entities per frame, so a longer run
    // would undo its arithmetic.
    if (f->numEntities >= SV_CACHED_FRAME_ENTITIES)
      Com_RaiseError(ERR_DROP, "** Too many entities %d > %d to cache snapshot data. ***\n", f->numEntities + 1,
                     SV_CACHED_FRAME_ENTITIES);
    const CachedEntityState* from = BaseEntity(base, num, &bi);
    CachedEntityState zero = ZeroEntity(num);
    bool removed = Msg_ReadEntityDelta(msg, time, from ? from : &zero, &EntitySlot(*c.entities), num, nullptr);
    if (msg->overflowed) EndOfMessage();
    if (removed) continue;
    ++f->numEntities;
    AdvanceNamed(c.entities, c, "nextCachedSnapshotEntities");
  }
  // The frame is counted after its runs are complete. The returned pointer refers to a ring slot
  // that is reused 512 cached frames later.
  AdvanceNamed(c.frames, c, "nextCachedSnapshotFrames");
  return f;
}

// The live scriptable state, against the base's cached one (a full record against none).
void WriteScriptables(NetMsg* msg, const CachedSnapshotFrame* base) {
  // The cached states are raw bytes, so they are copied whole into typed locals; the sizes must
  // match for that.
  static_assert(sizeof(ScriptableReplication) == SV_SCRIPTABLE_STATE_SIZE);
  ScriptableReplication current;
  std::memcpy(&current, SV_CurrentScriptableState(), sizeof(current));
  ScriptableReplication from{};
  if (base) std::memcpy(&from, ScriptableSlot(base->scriptableIndex), sizeof(from));
  Msg_WriteDeltaScriptableStates(msg, base ? &from : nullptr, &current);
}

}  // namespace

// The stored bytes and the client, entity and agent slots are left alone: with the counters at 0
// no frame number passes the presence check, so nothing reaches them.
void SV_ClearSnapshotArchive() {
  svsArchive.archive.writePosition = 0;
  svsArchive.archive.nextArchivedSnapshotFrames = 0;
  std::memset(svsArchive.archive.index, 0, sizeof(svsArchive.archive.index));
  std::memset(svsArchive.frames, 0, sizeof(svsArchive.frames));
  svsArchive.nextCachedSnapshotFrames = 0;
  svsArchive.nextCachedSnapshotEntities = 0;
  svsArchive.nextCachedSnapshotClients = 0;
  svsArchive.nextCachedSnapshotAgents = 0;
  svsArchive.cachedSnapNextIndex = 0;
}

bool SV_IsArchiveAvailable() { return Com_GetSnapshotCacheBuffer() == nullptr; }

void SV_ArchivedPlayerState(const PlayerState* live, PlayerState* out) {
  *out = *live;
  uint8_t* elements = reinterpret_cast<uint8_t*>(out) + PS_SUBRECORD_B_OFFSET;
  for (int32_t i = 0; i < PS_HUD_CURRENT_ELEMENTS; ++i) {
    uint8_t* e = elements + i * PS_SUBRECORD_B_SIZE;
    int32_t first;
    std::memcpy(&first, e, 4);
    // Elements after the first unused one stay as they are. With first words 5, 2, 0, 7 the first
    // two elements are cleared and the fourth keeps its content. The archived elements lie beyond
    // the loop's range.
    if (first == 0) break;
    std::memset(e, 0, PS_SUBRECORD_B_SIZE);
  }
}

void SV_WriteArchivedSnapshot(NetMsg* msg) {
  SnapshotHeader& h = svsHeader;
  CachedCounters counters = HeaderCounters();
  DeltaWriteContext ctx{};
  ctx.fullState = 1;
  int32_t time = h.serverTime;
  Msg_ResetEntityIndexBase(msg);
  // With a base the record is a delta, and passing null as the cached frame leaves the cached
  // rings untouched; it is unpacked only if someone asks for it.
  const CachedSnapshotFrame* base = FindArchiveBase();
  if (base) {
    Msg_WriteBit(msg, 0);
    Msg_WriteLong(msg, base->archivedFrame);
    Msg_WriteLong(msg, time);
    WriteClients(&ctx, msg, time, base, nullptr, counters);
    WriteAgents(&ctx, msg, time, base, nullptr, counters);
    Msg_ResetEntityIndexBase(msg);
    WriteScriptables(msg, base);
    WriteEntities(&ctx, msg, time, base, nullptr, counters);
    return;
  }
  Msg_WriteBit(msg, 1);
  Msg_WriteLong(msg, time);
  CachedSnapshotFrame* f = &svsArchive.frames[h.nextCachedSnapshotFrames % SV_CACHED_FRAMES];
  std::memset(f, 0, sizeof(*f));
  // The number this record gets when it is stored, so it must be taken before
  // SV_StoreArchivedSnapshot advances the count.
  f->archivedFrame = h.nextArchivedSnapshotFrames;
  f->serverTime = time;
  f->firstClient = h.nextCachedSnapshotClients;
  f->firstAgent = h.nextCachedSnapshotAgents;
  f->firstEntity = h.nextCachedSnapshotEntities;
  WriteClients(&ctx, msg, time, nullptr, f, counters);
  WriteAgents(&ctx, msg, time, nullptr, f, counters);
  Msg_ResetEntityIndexBase(msg);
  WriteScriptables(msg, nullptr);
  f->scriptableCount = 1;
  // Taken before the advance below, so it names the slot being filled.
  f->scriptableIndex = h.cachedSnapNextIndex;
  std::memcpy(ScriptableSlot(h.cachedSnapNextIndex), SV_CurrentScriptableState(), SV_SCRIPTABLE_STATE_SIZE);
  AdvanceNamed(counters.scriptables, counters, " nextCachedSnapshotScriptables");
  WriteEntities(&ctx, msg, time, nullptr, f, counters);
  AdvanceNamed(counters.frames, counters, "nextCachedSnapshotFrames");
}

void SV_StoreArchivedSnapshot(const NetMsg* msg) {
  if (sv.runState != SS_GAME || !SV_IsArchiveAvailable() || msg->overflowed) return;
  ArchivedSnapshotBuffer& a = svsArchive.archive;
  int32_t size = msg->curSize;
  // The offset is kept as a running position, not a byte index, because the presence check judges
  // a record's age by it.
  a.index[a.nextArchivedSnapshotFrames % SV_ARCHIVED_FRAMES] = {a.writePosition, size};
  int32_t start = DataIndex(a.writePosition);
  // Splits at the ring's end as OpenRecord does when reading; when the record fits, the second
  // copy moves 0 bytes.
  int32_t first = size < SV_ARCHIVE_BYTES - start ? size : SV_ARCHIVE_BYTES - start;
  std::memcpy(a.data + start, msg->data, static_cast<size_t>(first));
  std::memcpy(a.data, msg->data + first, static_cast<size_t>(size - first));
  // From 0x9FFFFF0, a record of 0x30 bytes moves the position to 0x20, which is also its byte
  // index in the ring.
  a.writePosition = (a.writePosition + size) % SV_ARCHIVE_POSITION_WRAP;
  Advance(&a.nextArchivedSnapshotFrames, "svs.nextArchivedSnapshotFrames");
}

void SV_ArchiveFrame() {
  NetMsg msg;
  Msg_Init(&msg, s_archiveMessage, sizeof(s_archiveMessage));
  // Decided once, so that writing and storing go together.
  bool written = sv.runState == SS_GAME && SV_IsArchiveAvailable();
  if (written) SV_WriteArchivedSnapshot(&msg);
  // Runs even when no record was written, and comes before the store, which works on the archive's
  // own position and count.
  SV_CopyHeaderCountersBack();
  if (written) SV_StoreArchivedSnapshot(&msg);
}

bool SV_IsArchivedRecordPresent(int32_t frame) {
  const ArchivedSnapshotBuffer& a = svsArchive.archive;
  if (frame < 0 || frame >= a.nextArchivedSnapshotFrames || frame < a.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES)
    return false;
  int32_t offset = a.index[frame % SV_ARCHIVED_FRAMES].offset;
  int32_t w = a.writePosition;
  // The last ring's worth of bytes is still there: with the position at 0x500000, offset 0x100000
  // is present and anything lower is overwritten.
  if (w >= SV_ARCHIVE_BYTES) return offset >= w - SV_ARCHIVE_BYTES && offset < w;
  // Here the position is in its first ring or has just wrapped. At 0x100000, offsets below it are
  // present, and so are those from 0x9D00000 up, written before the wrap.
  return offset < w || offset >= w - SV_ARCHIVE_BYTES + SV_ARCHIVE_POSITION_WRAP;
}

bool SV_IsCachedFrameValid(const CachedSnapshotFrame* f, int32_t depth) {
  const SnapshotArchive& s = svsArchive;
  // Depth is the number of frames still to be decoded on top of this one, each of which may use a
  // full frame's share of slots. With the entity counter at 20000, a run must start at 9200 or
  // later at depth 0, but at 11600 or later at depth 2.
  return f->firstEntity >= s.nextCachedSnapshotEntities + SV_CACHED_FRAME_ENTITIES * depth - SV_CACHED_ENTITIES &&
         f->firstClient >= s.nextCachedSnapshotClients + SV_CACHED_FRAME_CLIENTS * depth - SV_CACHED_CLIENTS &&
         f->firstAgent >= s.nextCachedSnapshotAgents + SV_CACHED_FRAME_AGENTS * depth - SV_CACHED_AGENTS &&
         f->scriptableIndex + SV_CACHED_SCRIPTABLES >= depth + s.cachedSnapNextIndex;
}

const CachedSnapshotFrame* SV_GetCachedSnapshot(int32_t frame, int32_t depth) {
  if (!SV_IsArchivedRecordPresent(frame)) return nullptr;
  const CachedSnapshotFrame* cached = FindCachedFrame(frame);
  // A cached entry whose runs are gone, or soon would be, is passed over and the record is decoded
  // again into fresh slots.
  if (cached && SV_IsCachedFrameValid(cached, depth)) return cached;
  NetMsg msg;
  OpenRecord(frame, &msg);
  if (ReadBitOrEnd(&msg)) return DecodeRecord(&msg, frame, nullptr);
  int32_t baseFrame = Msg_ReadLong(&msg);
  if (msg.overflowed) EndOfMessage();
  // A base is always older than its record; anything else cannot be decoded.
  if (baseFrame >= frame || baseFrame < svsArchive.archive.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES ||
      !SV_IsArchivedRecordPresent(baseFrame))
    return nullptr;
  // The base is fetched one level deeper, since this record will be unpacked after it. The local
  // message keeps its place after the base number meanwhile. The writer picks only full records as
  // bases, so this goes one level down.
  const CachedSnapshotFrame* base = SV_GetCachedSnapshot(baseFrame, depth + 1);
  if (!base) return nullptr;
  // The new entry may take the base's slot of the frame ring; the base's runs stay whole.
  CachedSnapshotFrame baseCopy = *base;
  return DecodeRecord(&msg, frame, &baseCopy);
}

const CachedSnapshotFrame* SV_GetCachedSnapshotForDelay(int32_t* delay) {
  if (*delay <= 0) return nullptr;
  if (!SV_IsArchiveAvailable()) {
    *delay = 0;
    return nullptr;
  }
  int32_t next = svsArchive.archive.nextArchivedSnapshotFrames;
  // Whole frames only: with 1000 frames stored, 3000 ms gives frame 940. A delay under 50 ms gives
  // the next, not yet written frame, so the loop below is skipped and the result is null with
  // delay 0.
  int32_t n = next - *delay / SV_ARCHIVE_FRAME_MSEC;
  if (n < next - SV_ARCHIVED_FRAMES) {
    n = next - SV_ARCHIVED_FRAMES;
    *delay = SV_ARCHIVED_FRAMES * SV_ARCHIVE_FRAME_MSEC;
  }
  // Fewer frames exist than were asked for: with 10 stored and 2000 ms wanted, n is -30, so frame
  // 0 is used and the delay becomes 500.
  if (n < 0) {
    n = 0;
    *delay = next * SV_ARCHIVE_FRAME_MSEC;
  }
  // If a frame cannot be had, the next newer one is tried and the delay shrinks by a frame to
  // match; a frame found at once leaves the delay as it was, unrounded.
  for (; n < next; ++n) {
    const CachedSnapshotFrame* f = SV_GetCachedSnapshot(n, 0);
    if (f) return f;
    *delay = (next - n - 1) * SV_ARCHIVE_FRAME_MSEC;
  }
  *delay = 0;
  return nullptr;
}

bool SV_CanRebuildArchivedFrame(int32_t frame, int32_t depth) {
  // Follows the same chain as SV_GetCachedSnapshot but reads only each record's head, so it uses
  // up no cached slots. Each base must be older than its record, so the loop ends.
  for (;;) {
    if (!SV_IsArchivedRecordPresent(frame)) return false;
    const CachedSnapshotFrame* cached = FindCachedFrame(frame);
    if (cached && SV_IsCachedFrameValid(cached, depth)) return true;
    NetMsg msg;
    OpenRecord(frame, &msg);
    // Read directly instead of through ReadBitOrEnd, so a short record gives an answer here and
    // not a drop error.
    int32_t full = Msg_ReadBit(&msg);
    if (full != 0) return true;  // a full record, or an empty one
    int32_t base = Msg_ReadLong(&msg);
    if (msg.overflowed || base >= frame || base < svsArchive.archive.nextArchivedSnapshotFrames - SV_ARCHIVED_FRAMES)
      return false;
    frame = base;
    ++depth;
  }
}

int32_t SV_GetArchiveReachMsec() {
  if (!SV_IsArchiveAvailable()) return 0;
  int32_t next = svsArchive.archive.nextArchivedSnapshotFrames;
  int32_t i = next - SV_ARCHIVED_FRAMES;
  if (i < 0) i = 0;
  // Goes from the oldest frame up, so the first that can be rebuilt gives the longest reach: with
  // 1000 frames stored and frame 100 the first usable one, 900 frames or 45000 ms.
  for (; i < next; ++i) {
    if (!SV_IsArchivedRecordPresent(i)) continue;
    const CachedSnapshotFrame* cached = FindCachedFrame(i);
    if (cached && SV_IsCachedFrameValid(cached, 0)) return (next - i) * SV_ARCHIVE_FRAME_MSEC;
    NetMsg msg;
    OpenRecord(i, &msg);
    int32_t full = Msg_ReadBit(&msg);
    if (full != 0) return (next - i) * SV_ARCHIVE_FRAME_MSEC;
    int32_t base = Msg_ReadLong(&msg);
    // The base starts at depth 1 because record i itself would be decoded on top of it.
    if (!msg.overflowed && base < i && SV_CanRebuildArchivedFrame(base, 1)) return (next - i) * SV_ARCHIVE_FRAME_MSEC;
  }
  return 0;
}
