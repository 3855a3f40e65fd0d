#pragma once
// The client life cycle inside the game: admission and userinfo, begin, spawn and leave,
// one think per user command, the end of every frame, and the client commands and chat.
#include <cstddef>
#include <cstdint>

#include "game/players/p_game_client.h"

struct gentity;
struct PlayerMoveContext;

// The game's per-client name and model record, indexed by entity number (the 18 clients,
// then the 24 agents). The animation state itself is the shared rules' record of the entity.
constexpr int32_t CLIENT_ANIM_INFO_COUNT = 42;
struct GameClientAnimInfo {
  int32_t entityNumber;
  int32_t inUse;
  int32_t flag;
  int32_t team;
  char bodyModel[64];
  char attachModels[6][64];
  char attachTags[6][64];
  uint8_t animState[1496 - 848 - 8];
  void* animModel;  // survives a reconnect
};
static_assert(sizeof(GameClientAnimInfo) == 1496);

struct ClientNameRecord {
  int32_t clientNum;
  char name[32];
  uint8_t further36[40];
  char clanAbbrev[8];
  uint8_t further84[28];
};
static_assert(sizeof(ClientNameRecord) == 112);

extern GameClientAnimInfo g_clientAnimInfo[CLIENT_ANIM_INFO_COUNT];
extern ClientNameRecord g_clientNames[GAME_CLIENT_COUNT];

// "auto_change" (false) or "manual_change" (true): whether new userinfo names wait for a script.
extern bool g_manualNameChange;

// Connect and userinfo.
void G_UpdateClientTeamInfo(int32_t clientNum);

// Begin, spawn and leave.
void G_ClientRebegin(int32_t clientNum);
void G_ClientSpawn(gentity* ent, const float* origin, const float* angles);
void G_SetPlayerViewAngles(gentity* ent, const float* angles);
void G_SetPlayerOrigin(gentity* ent, const float* origin, bool toggleTeleport);
void G_GetPlayerViewOrigin(const PlayerState* ps, float* out);
void G_GetPlayerViewVectors(const gentity* ent, float* forward, float* right, float* up);
void G_SetClientContents(gentity* ent);
bool G_IsEntityUsable(const GameClient* client, uint16_t entityNumber);
void G_DisableEntityUse(GameClient* client, uint16_t entityNumber);
void G_EnableEntityUse(GameClient* client, uint16_t entityNumber);

// Think.
void G_ClientThinkCommand(gentity* ent, const UserCmd* ucmd);
void G_SetClientCommandServerTime(int32_t clientNum, int32_t serverTime);
void G_NotifyWeaponSwitchInvalid(int32_t clientNum, uint32_t weapon);
void G_PlayerTouchTriggers(gentity* ent);
void G_ClientEvents(gentity* ent, int32_t oldSequence);
void G_ClientEvent(gentity* ent, PlayerState* ps, int32_t event, int32_t parm, int32_t time);
// The server's callback for each player event copied to the entity: a bot's or an agent's shot
// hands its view kick to the AI that aims for it.
void G_OnFireWeaponEvent(int32_t entityNumber, int32_t event, int32_t parameter);
// The animation record follows the player state (the view the body aims with, the mantle);
// the end of frame then builds the body's animated model (again when its names changed) and
// animates it.
struct ClientAnimInfo;
struct DObjModelEntry;
struct EntityState;
void G_UpdateClientAnimInfo(const PlayerState* ps, ClientAnimInfo* ci);
void G_RunClientAnims(gentity* ent, bool modelChanged);
// The body models of a player's animated model: the body named in its animation record.
int32_t G_PlayerBodyModels(const EntityState* es, const ClientAnimInfo* ci, DObjModelEntry* out, int32_t max);
// Appends the world models of the weapons a player or agent carries (the context's weapon-model
// callback); writes where the hands and the second weapon's models start, -1 for none.
int32_t G_PlayerWeaponModels(uint32_t hands, uint32_t second, uint32_t back, DObjModelEntry* list, int32_t count,
                             int32_t max, int32_t* handsStart, int32_t* secondStart);
// Builds a player's animated model from its names, weapons and attachments.
void G_CreatePlayerModel(gentity* ent);
// Releases the clone entity of every used record of the level's first or second clone table.
void G_ReleaseCloneTableA();
void G_ReleaseCloneTableB();
// The record of the vehicle the entity's client or agent rides, or null.
struct VehicleInstance;
VehicleInstance* G_GetRiddenVehicle(const gentity* ent);
// A player driving a vehicle through his player state: the vehicle entity takes its pose from
// the state's vehicle fields, and "goal_reached" is sent on the vehicle once its goal is passed
// or near; a vehicle without a record lets the player go.
void G_ClientVehicleThink(gentity* ent);
bool G_VehicleGoalReached(const PlayerState* ps);
// Bone controllers of the player and agent handler rows: the body angles on the spine.
void G_PlayerController(gentity* ent, uint32_t* boneMask);
void G_CorpseController(gentity* ent, uint32_t* boneMask);
// Picks up the live grenade the player is throwing back (its touch), then holds it with what
// is left of its fuse, credited to its first thrower.
void G_ClientThrowbackGrenade(gentity* ent, gentity* grenade);
void G_TouchEntitiesFromMove(gentity* ent, const PlayerMoveContext* pm);
void G_UpdateEntityFromPlayerState(PlayerState* ps, gentity* ent, int32_t time, bool snap);
void G_ClientUpdatePmType(gentity* ent);
bool G_IsPmTypeNormal(int32_t moveType);
bool G_GetClientPlayerStateForSnapshot(int32_t clientNum, PlayerState* out);

// End of frame.
void G_ClientEndFrame(gentity* ent);
int32_t G_ClientInactivityTimer(GameClient* client);
void G_SetGameStateConfigstrings();
bool G_UpdateClientAnimName(gentity* ent);
// Copies a name into a fixed animation-record field; true when the field changed.
bool G_StoreAnimName(char* field, size_t size, const char* name);
// The name of a model index, "" for none.
const char* G_ModelNameOrEmpty(int32_t index);
void G_ClientDamageFeedback(gentity* ent);
int32_t G_ClientPickCompassEntry(gentity* ent, const float* viewOrigin, int32_t previous);

// Commands, following and chat.
void G_Say(gentity* speaker, gentity* target, int32_t mode, const char* text);
void G_SayTo(gentity* speaker, gentity* listener, int32_t mode, char colour, const char* teamName, const char* name,
             const char* text);
void G_FollowCycle(gentity* ent, int32_t dir);
void G_StopFollowing(gentity* ent, bool clearPending);
void G_SpectatorPlaceView(gentity* ent, const float* origin, const float* angles);
int32_t G_SpectateTeamAllowed(const GameClient* client, int32_t team);
const char* G_ConcatArgs(int32_t first);
const char* G_CmdArgText(int32_t index);
void G_SetFogConfigString(const char* text);

// Archived or live state of another client for a spectator (the server's archive); false when
// it has none. team receives the state's session team.
bool G_FetchFollowedState(int32_t clientNum, int32_t archiveTime, PlayerState* out, int32_t* team);

// Set while a client spawns: touching an item then picks nothing up.
extern bool g_clientSpawning;

// What the client life cycle needs of the rest of the game world.
void G_TurretReleaseOwner(gentity* ent);
void G_FreeClientHudElems(int32_t clientNum);
void G_InitPlayerViewClamp(GameClient* client);
void G_PlayerUpdateUseTarget(gentity* ent);
void G_PlayerUseThink(gentity* ent);
void G_FirePlayerWeapon(gentity* ent, int32_t time, int32_t event);
void G_PlayerMeleeAttack(gentity* ent, int32_t viewTime);
void G_FireOffhandWeapon(gentity* ent, int32_t time);
