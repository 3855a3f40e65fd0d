#pragma once
// The game module: its start when a map is spawned or restarted, one frame per server frame,
// and its stop; with the accessors the server reads of the level's records.
#include <cstddef>
#include <cstdint>

struct gentity;
struct ClientState;
struct AgentState;
struct CustomizationSelection;

constexpr const char* GAME_NAME = "QZ9";
constexpr const char* GAME_DATE = "Jan 16 2014";
constexpr int32_t SCRIPTABLE_NET_STATE_SIZE = 500;
// Configstring of the script-driven time-scale change: start, duration and the two factors.
constexpr int32_t CS_TIMESCALE_CHANGE = 10;
constexpr int32_t CS_LEVEL_FLOATS = 6;

// The entry points the server calls (its game-module table); the integer switches are the
// server's: restart, registerSettings and fromHistoryState.
void G_InitGameModule(int32_t levelTime, int32_t randomSeed, int32_t restart, int32_t registerSettings,
                      int32_t fromHistoryState);
void G_RunLevelFrame(int32_t levelTime);
void G_ShutdownGameModule(int32_t fullShutdown);

// Releases every entity of the level, path-node parents last and the world entity at the end.
void G_ReleaseAllEntities();
// The trigger activations queued since the last frame, notified in passes.
void G_RunTriggerNotifies();
// Host migration starts: the corpse rings give their entities back.
void G_ReleasePlayerCorpses();
void G_ReleaseAgentCorpses();

void G_CreateAnimTrees();
void G_FreeAnimTrees();
// The game log: nothing is logged by this server.
void G_LogPrintf(const char* format, ...);

// Reserved address space that level code may take (released at shutdown), null on failure.
void* G_ReserveLevelVirtualBlock(size_t bytes);

// Accessors the server reads.
int32_t G_GetAgentRecordSize();
int32_t G_GetClientRecordSize();
void* G_GetAgentSession(int32_t agentNum);
void* G_GetClientRecord(int32_t clientNum);
int32_t G_GetClientArchiveTime(int32_t clientNum);
// Points the calling thread at the level's shared-rules context, and clears it again.
void G_PointThreadAtLevel();
void G_ClearThreadSlot();
// Points the thread at the level for one scope unless something already is: the server reads
// the players' commands from packets between frames, when the frame has cleared the thread.
struct G_LevelThreadScope {
  G_LevelThreadScope();
  ~G_LevelThreadScope();
  G_LevelThreadScope(const G_LevelThreadScope&) = delete;
  G_LevelThreadScope& operator=(const G_LevelThreadScope&) = delete;
  bool pointed;
};
void G_SetClientArchiveTime(int32_t clientNum, int32_t time);
int32_t G_GetClientSessionTeam(int32_t clientNum);
void G_GetClientCustomization(int32_t clientNum, CustomizationSelection* out);
bool G_GetClientNetState(int32_t clientNum, ClientState* out);
int32_t G_GetAgentSlotCount();
const AgentState* G_GetAgentNetState(int32_t slot);
int32_t G_GetRestartKind();
void G_SetRestartKind(int32_t kind);
uint8_t* G_GetScriptableNetState();
int32_t G_GetScriptableNetStateSize();

// The game world's notifies and its runs of waiting script threads go through here, so that
// tests can watch them; by default they are the script runtime's.
struct GameScriptHooks {
  // The arguments are stacked before the call; the hook takes them.
  void (*notifyEntity)(gentity* ent, uint32_t name, int32_t argCount);
  void (*runCurrentWaits)();
};
// Null restores the runtime's own.
void G_SetGameScriptHooks(const GameScriptHooks* hooks);
// Notifies the entity by the name of a script string constant.
void G_NotifyByName(gentity* ent, const char* name, int32_t argCount);
void G_RunCurrentWaits();
