// What the game module asks of the server, beside the world links and traces.
#include "server/sv_game_services.h"
#include "server/sv_bots.h"
#include "server/sv_stream_sync.h"
#include "server/sv_past_positions.h"
#include "server/client_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/nav/ai_services.h"
#include "anim/skeleton.h"
#include "anim/xanim_play.h"
#include "anim/xmodel.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/threads.h"
#include "game/world/g_console.h"
#include "game/world/g_entity.h"
#include "net/msg.h"
#include "server/sv_game.h"
#include "server/sv_snapshot.h"
#include "collision/cm_map.h"
#include "core/strings.h"
#include "net/net_address.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

namespace {

// Serves the game module's requests for touch tests, bone matrices, client data and world bounds,
// and starts, restarts and shuts that module down. A shared range check turns a client number into
// its record or null, and the callers pick their own fallback. Bone matrices come from one buffer
// whose generation number tells whether a model's skeleton still lies in it; a game start resets
// it. The start also sets the world centre before the module's init and records the game type
// after it. Shutdown calls the module first, then renews the client objects and clears the loaded
// flag, which a restart leaves set.
struct SkeletonCache {
  alignas(16) uint8_t buffer[SV_SKELETON_CACHE_SIZE];
  int32_t offset;
  int32_t generation = -1;  // none handed out yet; 0 is never used
};
SkeletonCache s_skeletons;

float s_worldCentre[3];
float s_worldMins[3], s_worldMaxs[3];

bool s_gameModuleLoaded;
// The type the running game started with, captured after init; it can differ from the g_gametype
// dvar once that is changed.
char s_gameType[64];

constexpr int32_t CS_GAME_TIME = 7;
constexpr int32_t CS_WORLD_CENTRE = 8;

// Client number of the first admission, -1 while there is none.
int32_t s_firstAdmission = -1;

// Null for a number outside 0 to clientCount - 1. The slot's state isn't looked at, so a free slot
// is returned too and callers that care must test for CS_FREE.
ServerClient* ClientForGame(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= svs.clientCount) return nullptr;
  return &svs.clients[clientNum];
}

}  // namespace

// Starts a new generation and reuses the buffer from its beginning. Skeletons stamped with an
// older number no longer count as current, so no model has to be visited to invalidate it.
void SV_ResetSkeletonCache() {
  s_skeletons.generation = s_skeletons.generation == -1 ? 1 : s_skeletons.generation + 1;
  if (s_skeletons.generation == 0) s_skeletons.generation = 1;
  s_skeletons.offset = 0;
}

int32_t SV_SkeletonGeneration() { return s_skeletons.generation; }

// Hands out the next piece of the buffer. The pointer holds only until the next reset, which this
// call can itself trigger when the request doesn't fit.
void* SV_AllocSkeletonMatrices(int32_t bytes) {
  // Rounds up to a multiple of 16 so that the next piece stays aligned like the buffer: 100
  // becomes 112, 96 stays 96.
  int32_t n = (bytes + 15) & ~15;
  if (s_skeletons.generation == -1 || s_skeletons.offset + n > SV_SKELETON_CACHE_USABLE) SV_ResetSkeletonCache();
  void* at = s_skeletons.buffer + s_skeletons.offset;
  s_skeletons.offset += n;
  return at;
}

// True means the bone is already calculated in the current generation. False means the caller
// still has to calculate it, into matrices that are attached by then.
bool SV_PrepareBoneMatrices(DObj* obj, int32_t bone) {
  if (DObj_IsSkeletonCurrent(obj, s_skeletons.generation)) return DObj_IsBoneCalculated(obj, static_cast<uint32_t>(bone));
  void* buffer = SV_AllocSkeletonMatrices(DObj_GetBoneMatrixBytes(obj));
  // The generation is read after the allocation on purpose: a full buffer bumps it, and a number
  // read earlier would mark the fresh skeleton as outdated.
  DObj_SetSkeleton(obj, static_cast<DObjBoneMatrix*>(buffer), s_skeletons.generation);
  return false;
}

// Same contract as the single bone version, but true needs every bone of the mask to be
// calculated.
bool SV_PrepareBoneMatricesForMask(DObj* obj, const uint32_t* mask) {
  if (DObj_IsSkeletonCurrent(obj, s_skeletons.generation)) return DObj_AreBonesCalculated(obj, mask);
  void* buffer = SV_AllocSkeletonMatrices(DObj_GetBoneMatrixBytes(obj));
  DObj_SetSkeleton(obj, static_cast<DObjBoneMatrix*>(buffer), s_skeletons.generation);
  return false;
}

// A game entity's model holds its skeleton lock from its creation on, so the calculation here
// takes no lock of its own.
void SV_CalcEntityBones(int32_t entityNum, DObj* obj, const uint32_t* mask) {
  const GameModuleExports* game = SV_Game();
  // A module with its own calculation takes over completely; obj is then not touched here.
  if (game->calcEntityBones) {
    game->calcEntityBones(entityNum, mask);
    return;
  }
  if (SV_PrepareBoneMatricesForMask(obj, mask)) return;
  // The calculation gets a copy of the mask's 8 words (256 bits), so the caller's mask stays
  // unchanged.
  uint32_t wanted[8];
  std::memcpy(wanted, mask, sizeof(wanted));
  DObj_CalcSkeleton(obj, wanted);
}

// Tests the cylinder against the entity's own shape. Box and inline models use a trace, triggers a
// capsule test, and cylinders plain distances.
bool SV_CylinderTouchesEntity(const Bounds* cylinder, const WorldEntity* e) {
  const float* c = cylinder->midPoint;
  float dx = e->origin[0] - c[0], dy = e->origin[1] - c[1];
  float horizontal = std::sqrt(dx * dx + dy * dy);
  switch (e->shape) {
    case WORLD_SHAPE_BOX: {
      TraceResult r;
      CM_ResetTraceResult(&r);
      float at[3] = {c[0], c[1], c[2]};
      Bounds shape{{0, 0, 0}, {cylinder->halfSize[0], cylinder->halfSize[1], cylinder->halfSize[2]}};
      // Start and end are the same point, so the trace has no length and startSolid alone tells
      // whether the shapes overlap.
      CM_TraceBoxAt(&r, at, at, &shape, &e->box, e->contents, e->origin, e->angles);
      return r.startSolid != 0;
    }
    case WORLD_SHAPE_CYLINDER:
      // Vertical gap between the centres against the sum of the half heights. With centres at 36
      // and 80 and half heights 36 and 8, the gap of 44 equals the sum, so shapes that just meet
      // don't touch.
      if (std::fabs(e->origin[2] + e->box.midPoint[2] - c[2]) >= e->box.halfSize[2] + cylinder->halfSize[2]) return false;
      return horizontal < e->box.halfSize[0] + cylinder->halfSize[0];
    case WORLD_SHAPE_TRIGGER:
      return CM_CapsuleTouchesTrigger(cylinder, static_cast<uint32_t>(e->modelIndex), e->origin, e->angles) != 0;
    case WORLD_SHAPE_INLINE: {
      TraceResult r;
      CM_ResetTraceResult(&r);
      float at[3] = {c[0], c[1], c[2]};
      Bounds shape{{0, 0, 0}, {cylinder->halfSize[0], cylinder->halfSize[1], cylinder->halfSize[2]}};
      CM_TraceInlineModelAt(&r, at, at, &shape, static_cast<ClipHandle>(e->modelIndex), -1, e->origin, e->angles,
                            nullptr);
      return r.startSolid != 0;
    }
    default:
      // No linked entity has another shape; a generous horizontal test keeps such a one reachable.
      return horizontal >= e->box.halfSize[0] + cylinder->halfSize[0] - 64.0f;
  }
}

// A point is a cylinder with no radius and no height, so it follows the same rules for each shape.
bool SV_PointTouchesEntity(const float* point, const WorldEntity* e) {
  Bounds at{{point[0], point[1], point[2]}, {0, 0, 0}};
  return SV_CylinderTouchesEntity(&at, e);
}

// Linked alone isn't enough: an entity with server flag bit 0, never sent to clients, counts as
// absent.
bool SV_EntityInWorld(int32_t number) {
  const WorldEntity* e = SV_WorldEntity(number);
  return e && e->linked && (e->serverFlags & 1) == 0;
}

// The test for a negative number keeps -1 from matching the "none yet" value.
bool SV_IsFirstAdmission(int32_t clientNum) { return clientNum >= 0 && clientNum == s_firstAdmission; }

void SV_SetFirstAdmission(int32_t clientNum) { s_firstAdmission = clientNum; }

void SV_StreamSync_ClientChangedTeamNum(int32_t clientNum, int32_t previousTeam) {
  if (ServerClient* c = ClientForGame(clientNum)) SV_StreamSync_ClientChangedTeam(c, previousTeam);
}

bool SV_StreamSync_IsClientReadyFor(int32_t viewer, int32_t other) {
  ServerClient* a = ClientForGame(viewer);
  ServerClient* b = ClientForGame(other);
  // Answers ready when either number is out of range or stream sync is off, so a caller waiting on
  // this isn't held up by them.
  if (!a || !b || !SV_StreamSync_InUse()) return true;
  return SV_StreamSync_IsPartLoaded(a, b);
}

void SV_StreamSync_SetViewedClientNums(int32_t viewer, int32_t first, int32_t second) {
  ServerClient* c = ClientForGame(viewer);
  if (!c) return;
  // Negative numbers mean no client and are left out, so the list holds 0 to 2 entries; with -1
  // and 5 it is just 5.
  int32_t list[2];
  int32_t count = 0;
  if (first >= 0) list[count++] = first;
  if (second >= 0) list[count++] = second;
  SV_StreamSync_SetViewedClients(c, list, count);
}

bool SV_GetFollowedClientState(int32_t clientNum, int32_t delay, PlayerState* ps, int32_t* team) {
  ClientState cs{};
  // The lookup takes the delay by pointer, so it works on a local copy. On failure team is left
  // unwritten.
  int32_t d = delay;
  if (!SV_GetClientStateAtDelay(clientNum, &d, ps, &cs, nullptr, nullptr, nullptr)) return false;
  int32_t t = 0;
  std::memcpy(&t, cs.fields, sizeof(t));  // the team follows the client index
  if (team) *team = t;
  return true;
}

void SV_DropClientForGame(int32_t clientNum, const char* reason) {
  ServerClient* c = ClientForGame(clientNum);
  if (c && c->state != CS_FREE) SV_DisconnectClient(c, reason, true);
}

// A negative client number queues the text with a null client, while a number past the last slot
// is dropped. Mixing up the two would turn a bad number into a command without a target.
void SV_SendGameServerCommand(int32_t clientNum, bool important, const char* text) {
  ServerClient* c = clientNum < 0 ? nullptr : ClientForGame(clientNum);
  if (clientNum >= 0 && !c) return;
  // The text goes through "%s" so that a percent sign in it isn't read as a format.
  SV_QueueServerCommand(c, important, "%s", text);
}

int32_t SV_GetClientPing(int32_t clientNum) {
  ServerClient* c = ClientForGame(clientNum);
  return c ? c->ping : 0;
}

// Client slots are tried first, then the agent range; other numbers give an empty string, never
// null.
const char* SV_GetEntityClientName(int32_t number) {
  if (const ServerClient* c = ClientForGame(number)) return c->name;
  if (number >= ENTITY_FIRST_AGENT && number < ENTITY_FIRST_AGENT + AGENT_COUNT)
    return g_agents[number - ENTITY_FIRST_AGENT].displayName;
  return "";
}

bool SV_GetLastUsercmd(int32_t clientNum, UserCmd* out) {
  ServerClient* c = ClientForGame(clientNum);
  if (!c) return false;
  *out = c->lastCmd;
  return true;
}

bool SV_IsClientLocal(int32_t clientNum) {
  ServerClient* c = ClientForGame(clientNum);
  return c && NET_IsLocalAddress(&c->channel.remoteAddress);
}

// Stores the bounds that SV_ClampToWorldBounds uses and publishes the centre. With the centre at 0
// an axis runs from -32668 to 32667, 100 units inside the full span on both sides.
void SV_SetWorldCentre(const float* point) {
  for (int32_t i = 0; i < 3; ++i) {
    s_worldCentre[i] = point[i];
    s_worldMins[i] = point[i] - 32768.0f + 100.0f;
    s_worldMaxs[i] = point[i] + 32767.0f - 100.0f;
  }
  SV_SetConfigstring(CS_WORLD_CENTRE, va("%f %f %f", point[0], point[1], point[2]));
}

const float* SV_GetWorldCentre() { return s_worldCentre; }

void SV_GetWorldBounds(float* mins, float* maxs) {
  std::memcpy(mins, s_worldMins, sizeof(s_worldMins));
  std::memcpy(maxs, s_worldMaxs, sizeof(s_worldMaxs));
}

void SV_ClampToWorldBounds(float* point) {
  for (int32_t i = 0; i < 3; ++i) point[i] = std::fmin(std::fmax(point[i], s_worldMins[i]), s_worldMaxs[i]);
}

void SV_SyncTimeConfigstring(int32_t time) {
  char text[32];
  SV_GetConfigstring(CS_GAME_TIME, text, sizeof(text));
  // Rewrites the configstring only when it is off by more than 500: with 10000 stored, 10500
  // changes nothing and 10501 is written. Text without a number reads as 0.
  if (std::abs(std::atoi(text) - time) <= 500) return;
  Com_FormatInto(text, sizeof(text), "%i", time);
  SV_SetConfigstring(CS_GAME_TIME, text);
}

// Box and contents are filled in before the link. An invalid model index unlinks the entity and
// turns it into a plain box, so its shape no longer refers to a model.
bool SV_ApplyBrushModelBounds(WorldEntity* e) {
  if (!CM_IsInlineModelIndexValid(static_cast<uint32_t>(e->modelIndex))) {
    SV_UnlinkWorldEntity(e);
    e->shape = WORLD_SHAPE_BOX;
    return false;
  }
  CM_GetInlineModelBounds(static_cast<uint32_t>(e->modelIndex), &e->box);
  e->contents = CM_GetInlineModelContents(static_cast<uint32_t>(e->modelIndex));
  SV_LinkWorldEntity(e);
  return true;
}

bool SV_ApplyTriggerModelBounds(WorldEntity* e) {
  CM_GetTriggerModelBounds(static_cast<uint32_t>(e->modelIndex), &e->box);
  e->contents = CM_GetTriggerModelContents(static_cast<uint32_t>(e->modelIndex));
  SV_LinkWorldEntity(e);
  return true;
}

bool SV_EntityHasDObj(const WorldEntity* e) { return e && DObj_GetForEntityNum(e->number) != nullptr; }

// Returns -1 both for an entity without a model and for an unknown bone.
int32_t SV_DObjGetBoneIndex(const WorldEntity* e, uint32_t boneName) {
  const DObj* obj = e ? DObj_GetForEntityNum(e->number) : nullptr;
  uint8_t bone = 254;
  if (!obj || !DObj_FindBoneByName(obj, boneName, &bone)) return -1;
  return bone;
}

// Without a model out is left unwritten, so the caller should fill it beforehand.
void SV_GetEntityModelBounds(const WorldEntity* e, Bounds* out) {
  const DObj* obj = e ? DObj_GetForEntityNum(e->number) : nullptr;
  if (obj) DObj_GetRadiusBounds(obj, out);
}

DObjBoneMatrix* SV_GetEntityBoneMatrices(const WorldEntity* e) {
  const DObj* obj = e ? DObj_GetForEntityNum(e->number) : nullptr;
  return obj ? DObj_GetSkeletonMatrices(obj) : nullptr;
}

void SV_UpdateEntityAnimWeights(const WorldEntity* e, float time) {
  DObj* obj = e ? DObj_GetForEntityNum(e->number) : nullptr;
  if (obj) DObj_UpdateAnimWeights(obj, time);
}

int32_t SV_AdvanceEntityAnimTime(const WorldEntity* e, float time, bool stopAtNotes) {
  DObj* obj = e ? DObj_GetForEntityNum(e->number) : nullptr;
  return obj ? DObj_AdvanceAnimTime(obj, time, stopAtNotes) : 0;
}

PlayerState* SV_GetClientPlayerState(int32_t clientNum) {
  return static_cast<PlayerState*>(SV_GameClient(clientNum));
}

// The run state is tested first, so the game's command handler isn't entered outside SS_GAME.
bool SV_RunGameConsoleCommand() { return sv.runState == SS_GAME && G_HandleServerConsoleCommand(); }

namespace {
void* HunkAlloc(int32_t size) { return Hunk_AllocDefault(static_cast<size_t>(size)); }
const char* const kGameModes[] = {"none", "sp", "so", "mp", nullptr};
}  // namespace

XModel* SV_RegisterXModel(const char* name) { return XModel_GetByName(name, HunkAlloc, HunkAlloc); }

// The default 3 is an index into kGameModes, which selects "mp".
void SV_RegisterGameModeDvar() { Dvar_DefineEnum("gameMode", kGameModes, 3, 0x2080, "Current gameMode"); }

void SV_RegisterGameTypeDvars() {
  // The thread-bound flags stay out of reach while the dvars are defined and set.
  ThreadContext* context = Sys_GetThreadContext();
  uint32_t mask = context->dvarChangeMask;
  context->dvarChangeMask = mask & ~0x1200u;
  Dvar_DefineString("g_gametype", "war", 0x482, "Game Type");
  Dvar_DefineBool("g_hardcore", false, 0x480, "Hardcore?");
  char type[64];
  // While a game runs, its recorded type wins over the dvar: if "war" is running and g_gametype
  // was set to "dom", the dvar goes back to "war". Otherwise the dvar's own value is checked.
  const char* source = SV_DvarBool("sv_running") && s_gameModuleLoaded ? s_gameType : SV_DvarString("g_gametype");
  Com_FormatInto(type, sizeof(type), "%s", source);
  // Lowercases before the table lookup, on a local copy, so s_gameType itself isn't altered. A
  // type the module doesn't know becomes "dm".
  I_ToLowerInPlace(type);
  const GameModuleExports* game = SV_Game();
  if (game->isGameTypeKnown && !game->isGameTypeKnown(type)) Com_FormatInto(type, sizeof(type), "%s", "dm");
  Dvar_SetStringByName("g_gametype", type);
  // Restores the saved mask; a return added above this line would leave the thread with the two
  // flags cleared.
  context->dvarChangeMask = mask;
}

const char* SV_GetRunningGameType() { return s_gameType; }

bool SV_IsGameModuleLoaded() { return s_gameModuleLoaded; }

// Common path of start, init and restart. The callers set the loaded flag beforehand, so it
// already reads true while the module's init runs.
void SV_StartGameModule(int32_t restarting, int32_t a, int32_t restoring) {
  SV_PublishSnapshotHeader();
  SV_ResetSkeletonCache();
  // Drops the entity pointers of the previous game before the new one sets up its entities.
  for (int32_t i = 0; i < svs.clientCount && i < SV_MAX_CLIENTS; ++i) svs.clients[i].entity = nullptr;
  // The world box is centred on the map, so missiles and events clamped to it stay where they
  // are; without a map it is centred on the origin (never an empty box).
  float centre[3] = {0.0f, 0.0f, 0.0f};
  if (cm().numSubModels) {
    Bounds world;
    CM_GetInlineModelBounds(0, &world);
    for (int32_t i = 0; i < 3; ++i) centre[i] = world.midPoint[i];
  }
  SV_SetWorldCentre(centre);
  SV_Game()->init(svs.time, Sys_Milliseconds(), restarting, a, restoring);
  // Read after init, so a game type changed during init is the one recorded.
  Com_FormatInto(s_gameType, sizeof(s_gameType), "%s", SV_DvarString("g_gametype"));
  SV_SetConfigstring(CS_SERVERID, va("%i", SV_GetServerIdByte()));
  // The snapshot archive's memory is the server's again.
  Com_ReleaseSnapshotCache();
  // A restored game stops here: it gets its bots back but skips the path disconnects and the
  // settle frames.
  if (restoring) {
    SV_ReadmitRestoredBots();
    return;
  }
  // Entities placed to block paths from the start cut their links before anything moves.
  PathNode_DisconnectFlaggedEntities();
  // Settle frames: the world runs a few frames before anyone plays.
  for (int32_t i = 0; i < 3; ++i) SV_RunServerFrame();
}

void SV_StartGameModule(bool keepClients) {
  s_gameModuleLoaded = true;
  SV_StartGameModule(keepClients ? 1 : 0, 1, 0);
}

// The callers have stopped the server thread first (shutdown and spawn pause it).
void SV_ShutdownGameModule() {
  // Set even when no module is loaded, so console commands stop reaching the game in either case.
  sv.runState = SS_DEAD;
  if (!s_gameModuleLoaded) return;
  // The slots' script arrays outlive the game's scripts; the next game gets fresh ones. The
  // game's shutdown marks them for its struct sweep, after the runtime has cleared the marks.
  SV_Game()->shutdown(1);
  SV_RenewClientObjects();
  s_gameModuleLoaded = false;
}

void SV_InitGameModule(bool restoring) {
  s_gameModuleLoaded = true;
  SV_StartGameModule(0, 1, restoring ? 1 : 0);
}

// Shuts down with 0 instead of 1 and starts again at once. Unlike a full shutdown it doesn't renew
// the client objects, and the module counts as loaded throughout.
void SV_RestartGameModule(int32_t a, bool restoring) {
  SV_Game()->shutdown(0);
  SV_StartGameModule(1, a, restoring ? 1 : 0);
}
