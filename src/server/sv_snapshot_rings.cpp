// The snapshot rings, the built-frame cache and the no-delta baseline: the world is
// collected once per server time and shared by every client that asks for that time.
#include <cstring>

#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "server/sv_snapshot.h"

SnapshotRings svsRings;
SnapshotHeader svsHeader;
uint32_t svsEntityHidden[SV_ENTITY_RING_MAX];
uint32_t svsNoDeltaHidden[SV_NO_DELTA_ENTITIES];

namespace {

// The game's current scriptable state: no game part keeps scriptables yet, so it stays zero.
const uint8_t kScriptableState[SV_SCRIPTABLE_STATE_SIZE] = {};

bool TakeEntity(int32_t num, GameSnapshotEntity* out) {
  const GameModuleExports* game = SV_Game();
  if (!game->snapshotEntity || !game->snapshotEntity(num, out) || !out->state) return false;
  return out->linked && (out->serverFlags & 1) == 0 && out->hiddenClients != 0xFFFFFFFFu;
}

int32_t EntityCount() {
  const GameModuleExports* game = SV_Game();
  return game->entityCount ? game->entityCount() : 0;
}

BuiltFrame* PrimeSlot(int32_t time) {
  int32_t slot = svsRings.nextBuilt;
  svsRings.nextBuilt = (slot + 1) % SV_BUILT_FRAMES;
  svsRings.builtTimes[slot] = time;
  BuiltFrame* f = &svsRings.built[slot];
  std::memset(f, 0, sizeof(*f));
  f->firstEntity = svs.numSnapshotEntities;
  f->firstClient = svs.numSnapshotClients;
  f->firstAgent = svs.numSnapshotAgents;
  f->firstScriptable = static_cast<int32_t>(svsRings.nextScriptable);
  return f;
}

}  // namespace

void SV_SetSnapshotRingSizes(int32_t frames) {
  svs.snapshotFrameCount = frames;
  svs.entityRingSize = frames * 2624 + 18432;
  svs.clientRingSize = frames * 324;
  svs.agentRingSize = frames * 432;
  svs.scriptableRingSize = frames * 18;
}

void SV_ClearSnapshotRings() {
  svsRings.nextScriptable = 0;
  svsRings.numNoDeltaEnts = 0;
  svsRings.baselineBuilt = 0;
  std::memset(svsRings.builtTimes, 0, sizeof(svsRings.builtTimes));
  svsRings.nextBuilt = 0;
  svsRings.lastServedClient = -1;
  SV_ClearClientPositions();
}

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
  h.frameMask = svs.snapshotFrameCount - 1;
  h.maxClients = svs.clientCount;
}

const BuiltFrame* SV_FindBuiltFrame(int32_t time) {
  for (int32_t i = 0; i < SV_BUILT_FRAMES; ++i) {
    if (svsRings.builtTimes[i] != time || time == 0) continue;
    const BuiltFrame& f = svsRings.built[i];
    // Compared against the live counters: the frame is built before the header is published.
    bool usable = f.firstEntity >= svs.numSnapshotEntities - svs.entityRingSize &&
                  f.firstAgent >= svs.numSnapshotAgents - svs.agentRingSize &&
                  f.firstClient >= svs.numSnapshotClients - svs.clientRingSize &&
                  svsRings.nextScriptable <=
                      static_cast<uint32_t>(f.firstScriptable) + static_cast<uint32_t>(svs.scriptableRingSize);
    if (usable) return &f;
    svsRings.builtTimes[i] = 0;
    return nullptr;
  }
  return nullptr;
}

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

const BuiltFrame* SV_BuildCurrentFrame(int32_t time) {
  BuiltFrame* f = PrimeSlot(time);
  f->numEntities = SV_CollectSnapshotEntities();
  // Client states of connected, loading and active slots; their content is the game's
  // session record, which carries the client number first.
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    if (svs.clients[i].state <= CS_RESERVED) continue;
    ClientState& cs = svsRings.clients[svs.numSnapshotClients % svs.clientRingSize];
    std::memset(&cs, 0, sizeof(cs));
    cs.clientIndex = i;
    ++svs.numSnapshotClients;
    ++f->numClients;
  }
  // No agents take part until the agent subsystem keeps any.
  std::memcpy(svsRings.scriptables[svsRings.nextScriptable % static_cast<uint32_t>(svs.scriptableRingSize)],
              kScriptableState, sizeof(kScriptableState));
  ++svsRings.nextScriptable;
  f->scriptableCount = 1;
  return f;
}

void SV_InitNoDeltaBaseline() {
  svsRings.numNoDeltaEnts = 0;
  int32_t count = EntityCount();
  for (int32_t num = SV_MAX_CLIENTS; num < count && svsRings.numNoDeltaEnts < SV_NO_DELTA_ENTITIES; ++num) {
    GameSnapshotEntity e{};
    if (!TakeEntity(num, &e) || e.hiddenClients != 0) continue;
    svsNoDeltaHidden[svsRings.numNoDeltaEnts] = 0;
    svsRings.noDeltaEnts[svsRings.numNoDeltaEnts++] = *e.state;
  }
  std::memcpy(svsRings.noDeltaScriptables, kScriptableState, sizeof(kScriptableState));
  svsRings.baselineBuilt = 1;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    svs.clients[i].deltaBaseMessage = -1;
    svs.clients[i].baselineAcked = 0;
  }
}

void SV_FillClientTable(ClientSnapshotFrame* frame, int32_t) {
  SnapshotSummaryRecord& t = frame->clientTable;
  std::memset(&t, 0, sizeof(t));
  // The session score blocks are the game's; the ping is the server's own.
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i) {
    const ServerClient& c = svs.clients[i];
    if (c.state <= CS_RESERVED) continue;
    int32_t ping = c.botKind == CLIENT_BOT ? 0 : c.ping;
    t.entries[i].value0 = static_cast<uint16_t>(ping < 0 ? 0 : ping > 1023 ? 1023 : ping);
  }
}
