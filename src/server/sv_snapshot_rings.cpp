// The snapshot rings, the built-frame cache and the no-delta baseline: the world is
// collected once per server time and shared by every client that asks for that time.
#include <cstring>

#include "core/omnvars.h"
#include "game/world/g_scriptable_replication.h"
#include "net/net_const_strings.h"
#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "server/sv_snapshot.h"
#include "server/sv_snapshot_archive.h"

// Collects the game's entities, clients, agents and scriptable state into rings, and remembers in
// a small cache which run of each ring belongs to which server time. A sender looks a time up,
// builds a live or an archived frame on a miss, and publishes the header afterwards, because the
// header is a copy of the counters that building moves. The counters only grow while frames are
// built; a modulo by the ring size gives the slot, so a run stays readable until its counter has
// gone more than one ring size past the run's start. Score table and omnvars are stored per client
// frame instead.
SnapshotRings svsRings;
SnapshotHeader svsHeader;
// Runs parallel to svsRings.entities under the same slot index. A set bit hides the entity from
// the client with that number, so both arrays must be written together.
uint32_t svsEntityHidden[SV_ENTITY_RING_MAX];
// Parallel to svsRings.noDeltaEnts. Only entities hidden from nobody enter the baseline, so the
// masks stored here are zero.
uint32_t svsNoDeltaHidden[SV_NO_DELTA_ENTITIES];

namespace {

constexpr int32_t kPingRefreshMsec = 2000;
// The ping of a dead player, and the largest one shown.
constexpr int32_t kHeldPing = 1023;

// The record is copied by this size into the rings and back out into a ScriptableReplication by
// the writer; a different size would overrun one side or leave part of the other unset.
static_assert(sizeof(ScriptableReplication) == SV_SCRIPTABLE_STATE_SIZE, "the game's replication record");

// True only for a linked entity with bit 0 of its server flags clear and at least one client
// allowed to see it. An entity hidden from all 32 mask bits would only use up ring slots. After
// false, the contents of out must not be used.
bool TakeEntity(int32_t num, GameSnapshotEntity* out) {
  const GameModuleExports* game = SV_Game();
  if (!game->snapshotEntity || !game->snapshotEntity(num, out) || !out->state) return false;
  return out->linked && (out->serverFlags & 1) == 0 && out->hiddenClients != 0xFFFFFFFFu;
}

int32_t EntityCount() {
  const GameModuleExports* game = SV_Game();
  return game->entityCount ? game->entityCount() : 0;
}

// Claims cache slots in turn, so the oldest frame is replaced. The live counters are noted before
// anything is appended, which makes them the start of this frame's runs. The pointer leads into
// svsRings.built and holds until the turn comes round again.
BuiltFrame* PrimeSlot(int32_t time) {
  int32_t slot = svsRings.nextBuilt;
  svsRings.nextBuilt = (slot + 1) % SV_BUILT_FRAMES;
  // The time is entered before the frame has content, so a builder that fails afterwards has to
  // set it back to 0.
  svsRings.builtTimes[slot] = time;
  BuiltFrame* f = &svsRings.built[slot];
  std::memset(f, 0, sizeof(*f));
  f->firstEntity = svs.numSnapshotEntities;
  f->firstClient = svs.numSnapshotClients;
  f->firstAgent = svs.numSnapshotAgents;
  f->firstScriptable = static_cast<int32_t>(svsRings.nextScriptable);
  return f;
}

// The omnvars a snapshot carries: the globals, then the unpacked client omnvars.
int32_t OmnvarCount() {
  // Each omnvar takes 8 bytes; the upper clamp keeps every copy of count * 8 bytes inside one
  // record, and a negative count becomes 0.
  int32_t n = Omnvar_GetTotalCount();
  return n < 0 ? 0 : n > SV_OMNVAR_RECORD_SIZE / 8 ? SV_OMNVAR_RECORD_SIZE / 8 : n;
}

}  // namespace

// For 32 frames this gives 102400 entities (32 * 2624 + 18432), 10368 clients, 13824 agents and
// 576 scriptable records. The frame count must be a power of two, since count - 1 serves as a bit
// mask, and no size may exceed the fixed array behind it, such as svsEntityHidden.
void SV_SetSnapshotRingSizes(int32_t frames) {
  svs.snapshotFrameCount = frames;
  svs.entityRingSize = frames * 2624 + 18432;
  svs.clientRingSize = frames * 324;
  svs.agentRingSize = frames * 432;
  svs.scriptableRingSize = frames * 18;
}

void SV_ClearSnapshotRings() {
  SV_ClearSnapshotArchive();
  svsRings.nextScriptable = 0;
  svsRings.numNoDeltaEnts = 0;
  // Makes the next live frame collect a new baseline through SV_InitNoDeltaBaseline.
  svsRings.baselineBuilt = 0;
  svsRings.constBaselinesLoaded = 0;
  svsRings.omnvarSnapshotIndex = 0;
  // A time of 0 marks an empty cache slot, which is why SV_FindBuiltFrame refuses to look for time
  // 0.
  std::memset(svsRings.builtTimes, 0, sizeof(svsRings.builtTimes));
  svsRings.nextBuilt = 0;
  svsRings.lastServedClient = -1;
  svsRings.nextPingRefresh = 0;
  SV_ClearClientPositions();
}

// Has to run after the last frame of a pass is built. The writer judges by these copies whether a
// base is still in the rings; with older counters it would accept runs that have since been
// overwritten.
void SV_PublishSnapshotHeader() {
  SnapshotHeader& h = svsHeader;
  h.serverTime = svs.time;
  h.snapshotFlagBase = svs.snapshotFlagBase;
  h.entityRingSize = svs.entityRingSize;
  h.clientRingSize = svs.clientRingSize;
  h.agentRingSize = svs.agentRingSize;
  h.scriptableRingSize = svs.scriptableRingSize;
  h.nextSnapshotEntities = svs.numSnapshotEntities;
  h.nextSnapshotClients = svs.numSnapshotClients;
  h.nextSnapshotAgents = svs.numSnapshotAgents;
  h.nextScriptable = svsRings.nextScriptable;
  h.numNoDeltaEnts = svsRings.numNoDeltaEnts;
  h.frameCount = svs.snapshotFrameCount;
  // Replaces a modulo: with 32 frames the mask is 31, and message 70 uses frame slot 6.
  h.frameMask = svs.snapshotFrameCount - 1;
  h.maxClients = svs.clientCount;
  h.nextArchivedSnapshotFrames = svsArchive.archive.nextArchivedSnapshotFrames;
  h.nextCachedSnapshotFrames = svsArchive.nextCachedSnapshotFrames;
  h.nextCachedSnapshotEntities = svsArchive.nextCachedSnapshotEntities;
  h.nextCachedSnapshotClients = svsArchive.nextCachedSnapshotClients;
  h.nextCachedSnapshotAgents = svsArchive.nextCachedSnapshotAgents;
  h.cachedSnapNextIndex = svsArchive.cachedSnapNextIndex;
  // The same product as in SV_OmnvarRecord; the two must change together, or the writer's age test
  // no longer fits the ring.
  h.omnvarRingSize = svs.snapshotFrameCount * 18;
  h.omnvarSnapshotIndex = svsRings.omnvarSnapshotIndex;
  h.omnvarCount = OmnvarCount();
  h.constBaselinesLoaded = svsRings.constBaselinesLoaded;
  h.constBaselineCount = svsRings.constBaselinesLoaded ? NCS_GetConstBaselineCount() : 0;
}

// Code that advances the cached counters in the header must call this before the next
// SV_PublishSnapshotHeader, which overwrites them from svsArchive. The other header fields are
// one-way copies.
void SV_CopyHeaderCountersBack() {
  svsArchive.nextCachedSnapshotFrames = svsHeader.nextCachedSnapshotFrames;
  svsArchive.nextCachedSnapshotEntities = svsHeader.nextCachedSnapshotEntities;
  svsArchive.nextCachedSnapshotClients = svsHeader.nextCachedSnapshotClients;
  svsArchive.nextCachedSnapshotAgents = svsHeader.nextCachedSnapshotAgents;
  svsArchive.cachedSnapNextIndex = svsHeader.cachedSnapNextIndex;
}

const uint8_t* SV_CurrentScriptableState() { return reinterpret_cast<const uint8_t*>(&g_scriptableReplication); }

void SV_GetLiveClientState(int32_t clientNum, ClientState* out) {
  std::memset(out, 0, sizeof(*out));
  const GameModuleExports* game = SV_Game();
  // A call that fails may have filled part of the record, so it is wiped again.
  if (!game->clientState || !game->clientState(clientNum, out)) std::memset(out, 0, sizeof(*out));
  // Set even for an empty record, because the writer merges client lists by this number.
  out->clientIndex = clientNum;
}

// Returns null for a time that was not built or whose runs have been partly overwritten; the
// caller then builds a frame for it.
const BuiltFrame* SV_FindBuiltFrame(int32_t time) {
  for (int32_t i = 0; i < SV_BUILT_FRAMES; ++i) {
    if (svsRings.builtTimes[i] != time || time == 0) continue;
    // With an entity ring of 102400 and the counter at 150000, a frame starting at 47600 still has
    // all its slots, while one starting at 47599 has lost its first.
    const BuiltFrame& f = svsRings.built[i];
    // Compared against the live counters: the frame is built before the header is published.
    bool usable = f.firstEntity >= svs.numSnapshotEntities - svs.entityRingSize &&
                  f.firstAgent >= svs.numSnapshotAgents - svs.agentRingSize &&
                  f.firstClient >= svs.numSnapshotClients - svs.clientRingSize &&
                  svsRings.nextScriptable <=
                      static_cast<uint32_t>(f.firstScriptable) + static_cast<uint32_t>(svs.scriptableRingSize);
    if (usable) return &f;
    // Emptying the slot keeps a later lookup from finding the overwritten frame again.
    svsRings.builtTimes[i] = 0;
    return nullptr;
  }
  return nullptr;
}

// Appends a run of the archive ring to the live ring. The result can be smaller than count because
// flagged entities are left out, so the caller must store the result as the frame's entity count.
int32_t SV_CopyCachedEntities(int32_t count, int32_t first) {
  int32_t copied = 0;
  for (int32_t i = 0; i < count; ++i) {
    const CachedEntityState& c = svsArchive.entities[(first + i) % SV_CACHED_ENTITIES];
    int32_t serverFlags;
    // The first four bytes of extra hold the server flags; bit 0 keeps the entity out, as in
    // TakeEntity.
    std::memcpy(&serverFlags, c.extra, 4);
    if (serverFlags & 1) continue;
    int32_t slot = svs.numSnapshotEntities % svs.entityRingSize;
    svsRings.entities[slot] = c.es;
    // The archive keeps no hiding masks: a past entity is shown to every client.
    svsEntityHidden[slot] = 0;
    ++svs.numSnapshotEntities;
    ++copied;
  }
  return copied;
}

const BuiltFrame* SV_BuildArchivedFrame(int32_t time) {
  // Read before PrimeSlot moves nextBuilt on, since the failure path needs the number of the
  // claimed slot.
  int32_t slot = svsRings.nextBuilt;
  BuiltFrame* f = PrimeSlot(time);
  int32_t delay = svs.time - time;
  const CachedSnapshotFrame* cached = SV_GetCachedSnapshotForDelay(&delay);
  if (!cached) {
    // Nothing has been appended yet, so clearing the time is enough to withdraw the frame.
    svsRings.builtTimes[slot] = 0;
    return nullptr;
  }
  f->numEntities = SV_CopyCachedEntities(cached->numEntities, cached->firstEntity);
  for (int32_t i = 0; i < cached->numClients; ++i) {
    svsRings.clients[svs.numSnapshotClients % svs.clientRingSize] =
        svsArchive.clients[(cached->firstClient + i) % SV_CACHED_CLIENTS].clientState;
    ++svs.numSnapshotClients;
  }
  // Clients and agents are copied without a filter, so the archived counts hold here, unlike the
  // entity count above.
  f->numClients = cached->numClients;
  for (int32_t i = 0; i < cached->numAgents; ++i) {
    svsRings.agents[svs.numSnapshotAgents % svs.agentRingSize] =
        svsArchive.agents[(cached->firstAgent + i) % SV_CACHED_AGENTS];
    ++svs.numSnapshotAgents;
  }
  f->numAgents = cached->numAgents;
  std::memcpy(svsRings.scriptables[svsRings.nextScriptable % static_cast<uint32_t>(svs.scriptableRingSize)],
              svsArchive.scriptables[cached->scriptableIndex % SV_CACHED_SCRIPTABLES], SV_SCRIPTABLE_STATE_SIZE);
  ++svsRings.nextScriptable;
  f->scriptableCount = 1;
  return f;
}

// Appends in ascending entity number. The merge in WriteEntities and the parent search in
// SV_IsEntityAttachedToClient both depend on that order. Entities past SV_MAX_FRAME_ENTITIES are
// left out.
int32_t SV_CollectSnapshotEntities() {
  int32_t taken = 0;
  int32_t count = EntityCount();
  for (int32_t num = 0; num < count && taken < SV_MAX_FRAME_ENTITIES; ++num) {
    GameSnapshotEntity e{};
    if (!TakeEntity(num, &e)) continue;
    int32_t slot = svs.numSnapshotEntities % svs.entityRingSize;
    svsRings.entities[slot] = *e.state;
    svsEntityHidden[slot] = e.hiddenClients;
    ++svs.numSnapshotEntities;
    ++taken;
  }
  return taken;
}

// The time is only the cache key: the content is the game's present state, so the caller must pass
// the current server time. Unlike the archived build, this one does not return null.
const BuiltFrame* SV_BuildCurrentFrame(int32_t time) {
  BuiltFrame* f = PrimeSlot(time);
  f->numEntities = SV_CollectSnapshotEntities();
  // Client states of connected, loading and active slots; their content is the game's
  // session record, which carries the client number first.
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    if (svs.clients[i].state <= CS_RESERVED) continue;
    SV_GetLiveClientState(i, &svsRings.clients[svs.numSnapshotClients % svs.clientRingSize]);
    ++svs.numSnapshotClients;
    ++f->numClients;
  }
  const GameModuleExports* game = SV_Game();
  int32_t agents = game->agentCount && game->agentState ? game->agentCount() : 0;
  for (int32_t slot = 0; slot < agents; ++slot) {
    const AgentState* a = game->agentState(slot);
    // An agent slot without a state adds no record, so numAgents can be lower than the game's
    // count.
    if (!a) continue;
    svsRings.agents[svs.numSnapshotAgents % svs.agentRingSize] = *a;
    ++svs.numSnapshotAgents;
    ++f->numAgents;
  }
  std::memcpy(svsRings.scriptables[svsRings.nextScriptable % static_cast<uint32_t>(svs.scriptableRingSize)],
              SV_CurrentScriptableState(), SV_SCRIPTABLE_STATE_SIZE);
  ++svsRings.nextScriptable;
  f->scriptableCount = 1;
  return f;
}

// Collects the entities that can start every client's delta: those numbered from SV_MAX_CLIENTS up
// and hidden from nobody, because one baseline serves all receivers.
void SV_InitNoDeltaBaseline() {
  svsRings.numNoDeltaEnts = 0;
  int32_t count = EntityCount();
  for (int32_t num = SV_MAX_CLIENTS; num < count && svsRings.numNoDeltaEnts < SV_NO_DELTA_ENTITIES; ++num) {
    GameSnapshotEntity e{};
    if (!TakeEntity(num, &e) || e.hiddenClients != 0) continue;
    svsNoDeltaHidden[svsRings.numNoDeltaEnts] = 0;
    svsRings.noDeltaEnts[svsRings.numNoDeltaEnts++] = *e.state;
  }
  std::memcpy(svsRings.noDeltaScriptables, SV_CurrentScriptableState(), SV_SCRIPTABLE_STATE_SIZE);
  svsRings.constBaselinesLoaded = NCS_LoadConstBaselines(SV_DvarString("mapname"), SV_DvarString("g_gametype")) ? 1 : 0;
  svsRings.baselineBuilt = 1;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    // Frames acknowledged against an earlier baseline are void. A base message of -1 fails the > 0
    // tests of preparer and writer, so each client first gets a no-delta frame and has to
    // acknowledge it.
    svs.clients[i].deltaBaseMessage = -1;
    svs.clients[i].baselineAcked = 0;
  }
}

void SV_FillClientTable(ClientSnapshotFrame* frame, int32_t) {
  SnapshotSummaryRecord& t = frame->clientTable;
  std::memset(&t, 0, sizeof(t));
  const GameModuleExports* game = SV_Game();
  auto sessionState = [game](int32_t n) { return game->clientSessionState ? game->clientSessionState(n) : 0; };
  // The shown pings live in the sessions' score blocks and are refreshed every two seconds;
  // the game's level time is the server time.
  const bool refresh = svs.time > svsRings.nextPingRefresh;
  // Only the first call after the deadline refreshes; the calls for other clients at the same time
  // copy the pings it stored in the score blocks.
  if (refresh) svsRings.nextPingRefresh = svs.time + kPingRefreshMsec;
  // A local client shows the lowest ping of the remote players (its own is meaningless).
  int32_t lowestRemote = -1;
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i) {
    const ServerClient& c = svs.clients[i];
    // With remote players at 40 and 65, a local client shows 40. Without a remote player the value
    // stays -1 and the local client keeps its own ping.
    if (c.state <= CS_RESERVED || NET_IsLocalAddress(&c.channel.remoteAddress) || sessionState(i) == 1) continue;
    if (lowestRemote < 0 || c.ping < lowestRemote) lowestRemote = c.ping;
  }
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i) {
    const ServerClient& c = svs.clients[i];
    if (c.state <= CS_RESERVED) continue;
    int32_t ping = c.ping;
    if (c.botKind == CLIENT_BOT) ping = 0;
    else if (NET_IsLocalAddress(&c.channel.remoteAddress) && lowestRemote >= 0) ping = lowestRemote;
    // Clamped before narrowing to 16 bits: -1 becomes 0 and 2500 becomes 1023.
    const uint16_t measured = static_cast<uint16_t>(ping < 0 ? 0 : ping > kHeldPing ? kHeldPing : ping);
    SnapshotSummaryEntry& e = t.entries[i];
    uint8_t* block = game->clientScoreBlock ? game->clientScoreBlock(i) : nullptr;
    if (!block) {
      // Without a score block only the ping is sent; the rest of the entry stays zero from the
      // memset.
      e.value0 = measured;
      continue;
    }
    static_assert(sizeof(SnapshotSummaryEntry) == 18);
    uint16_t shown;
    std::memcpy(&shown, block, sizeof(shown));
    // A dead player's ping is held; it comes back at once when the player plays again.
    if (sessionState(i) == 1) shown = kHeldPing;
    else if (refresh || shown == kHeldPing) shown = measured;
    // Stored before the block is copied, so the entry carries the shown ping in its first two
    // bytes and later frames find it there.
    std::memcpy(block, &shown, sizeof(shown));
    std::memcpy(&e, block, sizeof(e));
    // The last value is for the eyes of a permitted receiver only; no receiver is.
    e.values[6] = 0;
  }
}

// Takes a running index, not a slot: with 32 frames the ring has 576 records and index 600 reads
// slot 24. The caller must check that the record has not been overwritten since.
const uint8_t* SV_OmnvarRecord(int32_t index) {
  int32_t size = svs.snapshotFrameCount * 18;
  return svsRings.omnvars[(static_cast<uint32_t>(index) % static_cast<uint32_t>(size))];
}

// Refills one shared buffer on each call and returns it, with zeros behind the last omnvar or when
// there are no defaults.
const uint8_t* SV_OmnvarDefaults() {
  int32_t count = OmnvarCount();
  const OmnvarEntry* defaults = Omnvar_GetDefaultValues();
  std::memset(svsRings.omnvarDefaults, 0, sizeof(svsRings.omnvarDefaults));
  if (defaults && count > 0) std::memcpy(svsRings.omnvarDefaults, defaults, static_cast<size_t>(count) * 8);
  return svsRings.omnvarDefaults;
}

void SV_StoreClientOmnvars(ClientSnapshotFrame* frame, int32_t clientNum) {
  frame->omnvarIndex = svsRings.omnvarSnapshotIndex;
  uint8_t* record = const_cast<uint8_t*>(SV_OmnvarRecord(svsRings.omnvarSnapshotIndex));
  int32_t count = OmnvarCount();
  const uint8_t* defaults = SV_OmnvarDefaults();
  // The record is reused from an older frame, so the defaults go in first; an omnvar without a
  // live value then carries its default and not a leftover.
  std::memcpy(record, defaults, static_cast<size_t>(count) * 8);
  int32_t globals = Omnvar_GetGlobalCount();
  for (int32_t i = 0; i < count; ++i) {
    // Globals come from the game's array, the rest from the client's own values block.
    const OmnvarEntry* live = Omnvar_GetValueSlot(i, i < globals ? -1 : clientNum, nullptr);
    if (live) std::memcpy(record + 8 * i, live, 8);
  }
  // Each stored client frame uses one record, and the index kept in the frame lets the writer find
  // it again when that frame becomes a base.
  ++svsRings.omnvarSnapshotIndex;
}
