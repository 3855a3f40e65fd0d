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
  BuiltFrame built[SV_BUILT_FRAMES];
  int32_t builtTimes[SV_BUILT_FRAMES];
  int32_t nextBuilt;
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
const BuiltFrame* SV_FindBuiltFrame(int32_t time);
const BuiltFrame* SV_BuildCurrentFrame(int32_t time);
int32_t SV_CollectSnapshotEntities();
void SV_InitNoDeltaBaseline();
void SV_FillClientTable(struct ClientSnapshotFrame* frame, int32_t receiver);

// Channel sends that keep the frame ring, the huge-snapshot flag and the byte counters.
bool SV_NetchanTransmit(ServerClient* client, const uint8_t* data, int32_t length);
bool SV_NetchanTransmitNextFragment(ServerClient* client);

// Phases of the send pass (exposed for tests).
void SV_PrepareClientFrame(ServerClient* client);
void SV_WriteClientSnapshot(ServerClient* client, NetMsg* msg, bool full);
bool SV_IsEntityAttachedToClient(const EntityState* entity, int32_t clientNum, int32_t count, int32_t first);
// The hidden-clients masks of the entity ring and of the no-delta baseline.
extern uint32_t svsEntityHidden[SV_ENTITY_RING_MAX];
extern uint32_t svsNoDeltaHidden[SV_NO_DELTA_ENTITIES];
