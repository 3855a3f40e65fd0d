#pragma once
// The shared snapshot state: the rings of collected entity, client and agent records, the
// cache of built frames by server time, the no-delta baseline, and the send pass that
// writes each client's snapshot from them.
#include <cstdint>

#include "game/shared/entity_state.h"
#include "server/agent_state.h"
#include "server/client_state.h"

struct ServerClient;
struct NetMsg;

constexpr int32_t SV_NO_DELTA_ENTITIES = 1024;
constexpr int32_t SV_MAX_FRAME_ENTITIES = 1024;
constexpr int32_t SV_BUILT_FRAMES = 16;
constexpr int32_t SV_SCRIPTABLE_STATE_SIZE = 500;
constexpr int32_t SV_ENTITY_RING_MAX = 16 * 2624 + 18432;
constexpr int32_t SV_CLIENT_RING_MAX = 16 * 324;
constexpr int32_t SV_AGENT_RING_MAX = 16 * 432;
constexpr int32_t SV_SCRIPTABLE_RING_MAX = 16 * 18;
constexpr int32_t SV_OMNVAR_RING_MAX = 16 * 18;
constexpr int32_t SV_OMNVAR_RECORD_SIZE = 256 * 8;  // every omnvar definition, 8 bytes each

struct BuiltFrame {
  int32_t numEntities;
  int32_t numClients;
  int32_t firstEntity;
  int32_t firstClient;
  int32_t numAgents;
  int32_t firstAgent;
  int32_t scriptableCount;
  int32_t firstScriptable;
};

// The published copy of the ring counters that the writers read during one send pass.
struct SnapshotHeader {
  int32_t serverTime;
  int32_t snapshotFlagBase;
  int32_t entityRingSize;
  int32_t clientRingSize;
  int32_t agentRingSize;
  int32_t scriptableRingSize;
  int32_t nextSnapshotEntities;
  int32_t nextSnapshotClients;
  int32_t nextSnapshotAgents;
  uint32_t nextScriptable;
  int32_t numNoDeltaEnts;
  int32_t frameMask;
  int32_t frameCount;
  int32_t maxClients;
  // The archive's counters; the archive writer advances the cached ones here.
  int32_t nextArchivedSnapshotFrames;
  int32_t nextCachedSnapshotFrames;
  int32_t nextCachedSnapshotEntities;
  int32_t nextCachedSnapshotClients;
  int32_t nextCachedSnapshotAgents;
  int32_t cachedSnapNextIndex;
  // Constant baselines of the map and game type (for no-delta snapshots).
  int32_t constBaselinesLoaded;
  int32_t constBaselineCount;
  // Omnvars: the ring of per-frame value records and the values each record holds.
  int32_t omnvarRingSize;
  int32_t omnvarSnapshotIndex;
  int32_t omnvarCount;
};

struct SnapshotRings {
  EntityState entities[SV_ENTITY_RING_MAX];
  ClientState clients[SV_CLIENT_RING_MAX];
  AgentState agents[SV_AGENT_RING_MAX];
  uint8_t scriptables[SV_SCRIPTABLE_RING_MAX][SV_SCRIPTABLE_STATE_SIZE];
  uint32_t nextScriptable;
  EntityState noDeltaEnts[SV_NO_DELTA_ENTITIES];
  int32_t numNoDeltaEnts;
  uint8_t noDeltaScriptables[SV_SCRIPTABLE_STATE_SIZE];
  int32_t baselineBuilt;
  int32_t constBaselinesLoaded;
  uint8_t omnvars[SV_OMNVAR_RING_MAX][SV_OMNVAR_RECORD_SIZE];
  int32_t omnvarSnapshotIndex;
  uint8_t omnvarDefaults[SV_OMNVAR_RECORD_SIZE];
  BuiltFrame built[SV_BUILT_FRAMES];
  int32_t builtTimes[SV_BUILT_FRAMES];
  int32_t nextBuilt;
  // The server time after which the client table's pings are refreshed.
  int32_t nextPingRefresh;
  // Send-pass state.
  int32_t lastServedClient;
  uint32_t passCounter;
  int32_t budgetBytes;
  int32_t fragmentRotor;
  int32_t spreadRotor;
};

extern SnapshotRings svsRings;
extern SnapshotHeader svsHeader;

// B frames per client (16 online, else 8) and the ring sizes that follow from it.
void SV_SetSnapshotRingSizes(int32_t frames);
// Rings, cache and baseline start again (map start and restart).
void SV_ClearSnapshotRings();
void SV_PublishSnapshotHeader();
// The cached counters the archive writer advanced in the header go back to the server.
void SV_CopyHeaderCountersBack();
const BuiltFrame* SV_FindBuiltFrame(int32_t time);
const BuiltFrame* SV_BuildCurrentFrame(int32_t time);
// A frame for a past time, from the archive's cached snapshot; null when there is none.
const BuiltFrame* SV_BuildArchivedFrame(int32_t time);
int32_t SV_CollectSnapshotEntities();
int32_t SV_CopyCachedEntities(int32_t count, int32_t first);
// What the other clients see of client n: the game's record, or only the number.
void SV_GetLiveClientState(int32_t clientNum, ClientState* out);
const uint8_t* SV_CurrentScriptableState();
void SV_InitNoDeltaBaseline();
void SV_FillClientTable(struct ClientSnapshotFrame* frame, int32_t receiver);
// The global values and client c's own after them go to the omnvar ring for the frame.
void SV_StoreClientOmnvars(struct ClientSnapshotFrame* frame, int32_t clientNum);
const uint8_t* SV_OmnvarRecord(int32_t index);
const uint8_t* SV_OmnvarDefaults();

// Channel sends that keep the frame ring, the huge-snapshot flag and the byte counters.
bool SV_NetchanTransmit(ServerClient* client, const uint8_t* data, int32_t length);
bool SV_NetchanTransmitNextFragment(ServerClient* client);
// One more fragment of a client's message, with the wait that what is left asks for.
void SV_TransmitNextFragment(ServerClient* client);

// Phases of the send pass (exposed for tests).
void SV_PrepareClientFrame(ServerClient* client);
void SV_WriteClientSnapshot(ServerClient* client, NetMsg* msg, bool full);
// The n-th constant baseline as the from-state of a new entity of a no-delta snapshot (zeros
// past the count); false when there is none.
bool SV_GetConstBaselineEntity(int32_t count, int32_t n, EntityState* out);
void SV_RestoreDeltaAfterPlayback(ServerClient* client);
bool SV_IsEntityAttachedToClient(const EntityState* entity, int32_t clientNum, int32_t count, int32_t first);
// The hidden-clients masks of the entity ring and of the no-delta baseline.
extern uint32_t svsEntityHidden[SV_ENTITY_RING_MAX];
extern uint32_t svsNoDeltaHidden[SV_NO_DELTA_ENTITIES];
