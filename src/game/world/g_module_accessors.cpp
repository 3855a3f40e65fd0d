// The small accessors the server, the omnvars and the match data recorder read of the level's
// records. Each checks its number: the callers pass slot numbers from outside the game.
#include <cstring>

#include "ai/bots/agent.h"
#include "game/players/cust_selection.h"
#include "game/players/p_client.h"
#include "game/players/p_game_client.h"
#include "game/players/p_omnvar_storage.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/g_match_data_services.h"
#include "game/world/g_omnvar_storage.h"
#include "server/agent_state.h"
#include "server/client_state.h"

namespace {

// Looks up one player, agent or level record by slot number and hands back a field, a pointer into
// the live record or a copy. Player lookups go through Client(), which turns a bad number or an
// unallocated client array into null; the callers then answer with null, zero or false. Agent
// lookups test level.agents and the slot themselves. Returned pointers alias the level's storage,
// so a write through them changes the game.
constexpr uint32_t PS_STATUS_RECORDABLE = 0x4000;

uint8_t s_scriptableNetState[SCRIPTABLE_NET_STATE_SIZE];

// The upper bound is the constant GAME_CLIENT_COUNT, not level.maxClients, so a slot past the
// match's own limit still yields a record.
GameClient* Client(int32_t n) {
  return level.clients && n >= 0 && n < GAME_CLIENT_COUNT ? &level.clients[n] : nullptr;
}

// These compare sizes only. G_GetClientNetState copies bytes and G_GetAgentNetState casts, so the
// field order of each pair must also be kept equal by hand.
static_assert(sizeof(ClientNetInfo) == sizeof(ClientState));
static_assert(sizeof(AgentNetState) == sizeof(AgentState));

}  // namespace

int32_t G_GetAgentRecordSize() { return static_cast<int32_t>(sizeof(Agent)); }
int32_t G_GetClientRecordSize() { return static_cast<int32_t>(sizeof(GameClient)); }

void* G_GetAgentSession(int32_t agentNum) {
  return level.agents && agentNum >= 0 && agentNum < AGENT_COUNT ? &level.agents[agentNum].state : nullptr;
}

void* G_GetClientRecord(int32_t clientNum) { return Client(clientNum); }

PlayerState* G_GetClientPlayerState(int32_t clientNum) {
  GameClient* client = Client(clientNum);
  return client ? &client->playerState : nullptr;
}

int32_t G_GetClientScore(int32_t clientNum) {
  const GameClient* client = Client(clientNum);
  return client ? client->session.score : 0;
}

int32_t G_GetClientDeaths(int32_t clientNum) {
  const GameClient* client = Client(clientNum);
  return client ? client->session.deaths : 0;
}

// Exposes the 16 bytes from spare488 up to adrenaline; the assertion stops the build if a change
// of ClientSession moves that end.
uint8_t* G_GetClientScoreBlock(int32_t clientNum) {
  static_assert(offsetof(ClientSession, adrenaline) - offsetof(ClientSession, spare488) == 16);
  GameClient* client = Client(clientNum);
  return client ? client->session.spare488 : nullptr;
}

int32_t G_GetClientSessionState(int32_t clientNum) {
  const GameClient* client = Client(clientNum);
  return client ? client->session.sessionState : 0;
}

int32_t G_GetClientArchiveTime(int32_t clientNum) {
  const GameClient* client = Client(clientNum);
  return client ? client->session.archiveTime : 0;
}

void G_SetClientArchiveTime(int32_t clientNum, int32_t time) {
  if (GameClient* client = Client(clientNum)) client->session.archiveTime = time;
}

int32_t G_GetClientSessionTeam(int32_t clientNum) {
  const GameClient* client = Client(clientNum);
  return client ? client->session.netInfo.team : 0;
}

// Writes *out for a bad number too, as a default selection, so the caller never reads an old
// value.
void G_GetClientCustomization(int32_t clientNum, CustomizationSelection* out) {
  const GameClient* client = Client(clientNum);
  *out = client ? client->session.netInfo.customization : CustomizationSelection{};
}

bool G_GetClientNetState(int32_t clientNum, ClientState* out) {
  const GameClient* client = Client(clientNum);
  if (!client || client->session.connectState == CON_DISCONNECTED) return false;
  std::memcpy(out, &client->session.netInfo, sizeof(ClientState));
  // Must follow the copy, which would otherwise overwrite the slot number with whatever the
  // session holds.
  out->clientIndex = clientNum;
  return true;
}

int32_t G_GetAgentSlotCount() { return level.agents ? level.maxAgents : 0; }

const AgentState* G_GetAgentNetState(int32_t slot) {
  if (!level.agents || slot < 0 || slot >= level.maxAgents) return nullptr;
  const AgentNetState& state = level.agents[slot].state;
  // An allocated slot without an entity number counts as empty. G_GetAgentSession lacks this test
  // and returns the state of such a slot as well.
  if (state.entityNumber == NoEntityNumber) return nullptr;
  return reinterpret_cast<const AgentState*>(&state);
}

int32_t G_GetRestartKind() { return level.restartKind; }
void G_SetRestartKind(int32_t kind) { level.restartKind = kind; }

uint8_t* G_GetScriptableNetState() { return s_scriptableNetState; }
int32_t G_GetScriptableNetStateSize() { return SCRIPTABLE_NET_STATE_SIZE; }

OmnvarEntry* G_GetClientOmnvarValues(int32_t clientNum) {
  if (!level.clientOmnvars || !Client(clientNum)) return nullptr;
  // The offset counts elements of clientOmnvars, not bytes: client 2 starts 2 *
  // CLIENT_OMNVAR_WORDS elements in.
  return reinterpret_cast<OmnvarEntry*>(level.clientOmnvars + clientNum * CLIENT_OMNVAR_WORDS);
}

OmnvarEntry* G_GetGlobalOmnvarValues() { return level.levelOmnvars; }

int32_t G_GetClientSlotCount() { return level.clients ? level.maxClients : 0; }

bool G_GetClientPosition(int32_t client, float* x, float* y) {
  // Client() comes first because it also bounds the index into g_entities. On false, *x and *y
  // stay as they were.
  if (!Client(client) || !g_entities[client].isLive) return false;
  *x = level.clients[client].playerState.position[0];
  *y = level.clients[client].playerState.position[1];
  return true;
}

bool G_IsClientRecordable(int32_t client) {
  const GameClient* record = Client(client);
  return record && (record->playerState.statusFlags & PS_STATUS_RECORDABLE) != 0;
}
