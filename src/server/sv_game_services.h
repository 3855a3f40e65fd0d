#pragma once
// Services the game module asks of the server: the per-frame skeleton scratch, touch tests,
// client queries and commands, the world centre and brush and trigger model bounds.
#include <cstdint>

#include "collision/cm_trace.h"

struct DObj;
struct PlayerState;
struct UserCmd;
struct WorldEntity;
struct XModel;
struct DObjBoneMatrix;

constexpr int32_t SV_SKELETON_CACHE_SIZE = 262144;
constexpr int32_t SV_SKELETON_CACHE_USABLE = 262128;

void SV_ResetSkeletonCache();
int32_t SV_SkeletonGeneration();
void* SV_AllocSkeletonMatrices(int32_t bytes);
// True when the bone (or every bone of the mask) is already calculated in this generation;
// otherwise the model gets a fresh matrix buffer and the caller calculates.
bool SV_PrepareBoneMatrices(DObj* obj, int32_t bone);
bool SV_PrepareBoneMatricesForMask(DObj* obj, const uint32_t* mask);
// Makes the bones of the mask available in this generation (for model traces).
void SV_CalcEntityBones(int32_t entityNum, DObj* obj, const uint32_t* mask);

bool SV_CylinderTouchesEntity(const Bounds* cylinder, const WorldEntity* e);
bool SV_PointTouchesEntity(const float* point, const WorldEntity* e);
bool SV_EntityInWorld(int32_t number);

void SV_DropClientForGame(int32_t clientNum, const char* reason);
void SV_SendGameServerCommand(int32_t clientNum, bool important, const char* text);
int32_t SV_GetClientPing(int32_t clientNum);
// The server's name of a client slot's player, an agent's own name, "" for any other entity.
const char* SV_GetEntityClientName(int32_t number);
bool SV_GetLastUsercmd(int32_t clientNum, UserCmd* out);
bool SV_IsClientLocal(int32_t clientNum);
// True while the server asks the game about a client's first admission into its slot (a
// direct connect); map spawns, restarts and restores connect clients already admitted.
bool SV_IsFirstAdmission(int32_t clientNum);
void SV_SetFirstAdmission(int32_t clientNum);
// The stream sync's team change of a client by number.
void SV_StreamSync_ClientChangedTeamNum(int32_t clientNum, int32_t previousTeam);
// Whether the viewer has the other client's character assets (true when no sync runs).
bool SV_StreamSync_IsClientReadyFor(int32_t viewer, int32_t other);
// The clients a spectator watches (numbers below 0 are skipped).
void SV_StreamSync_SetViewedClientNums(int32_t viewer, int32_t first, int32_t second);
// A client's state at a past delay for a spectator (0: live), with the team of its session.
bool SV_GetFollowedClientState(int32_t clientNum, int32_t delay, PlayerState* ps, int32_t* team);

void SV_SetWorldCentre(const float* point);
const float* SV_GetWorldCentre();
void SV_GetWorldBounds(float* mins, float* maxs);
// Clamps each coordinate of the point into the world box.
void SV_ClampToWorldBounds(float* point);
void SV_SyncTimeConfigstring(int32_t time);

bool SV_ApplyBrushModelBounds(WorldEntity* e);
bool SV_ApplyTriggerModelBounds(WorldEntity* e);

// Queries on an entity's animated model.
bool SV_EntityHasDObj(const WorldEntity* e);
int32_t SV_DObjGetBoneIndex(const WorldEntity* e, uint32_t boneName);
void SV_GetEntityModelBounds(const WorldEntity* e, Bounds* out);
DObjBoneMatrix* SV_GetEntityBoneMatrices(const WorldEntity* e);
void SV_UpdateEntityAnimWeights(const WorldEntity* e, float time);
int32_t SV_AdvanceEntityAnimTime(const WorldEntity* e, float time, bool stopAtNotes);
PlayerState* SV_GetClientPlayerState(int32_t clientNum);

// The game's handling of the current console command (only while a game runs).
bool SV_RunGameConsoleCommand();
XModel* SV_RegisterXModel(const char* name);
void SV_RegisterGameModeDvar();
// g_gametype and g_hardcore; the game type becomes one the game knows ("dm" otherwise).
void SV_RegisterGameTypeDvars();
const char* SV_GetRunningGameType();

// The game module inside the server.
bool SV_IsGameModuleLoaded();
void SV_InitGameModule(bool restoring);
void SV_RestartGameModule(int32_t a, bool restoring);
void SV_StartGameModule(int32_t restarting, int32_t a, int32_t restoring);
