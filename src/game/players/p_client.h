#pragma once
// The game's entry points that the server calls.
#include <cstdint>

struct PlayerState;
struct UserCmd;
struct ClientState;

void G_InitGameModule(int32_t serverTime, int32_t systemTime, int32_t restarting, int32_t a, int32_t restoring);
void G_ShutdownGameModule(int32_t freeAll);
void G_RunLevelFrame(int32_t serverTime);
const char* ClientConnect(int32_t clientNum, uint16_t scriptObject);
void G_ClientBegin(int32_t clientNum);
// Re-enters a client restored from a host migration.
void G_ClientRestoreBegin(int32_t clientNum);
// The game entity of client n (entity number n).
void* G_GetClientEntity(int32_t clientNum);
void G_ClientCommand(int32_t clientNum);
void G_ClientStoreCommandTime(int32_t clientNum, int32_t commandTime);
void G_ClientThink(int32_t clientNum, const UserCmd* cmd);
void G_UserinfoChanged(int32_t clientNum);
void G_ClientDisconnect(int32_t clientNum, const char* reason);
PlayerState* G_GetClientPlayerState(int32_t clientNum);
bool G_IsNormalPlayer(int32_t clientNum);
void G_ReportInvalidWeapon(int32_t clientNum, int32_t weapon);
int32_t G_GetClientScore(int32_t clientNum);
int32_t G_GetClientDeaths(int32_t clientNum);
// The 18-byte score block of the client's session (ping, status icon, score, kills, deaths,
// assists, two extra scores, adrenaline); null when there is no such client.
uint8_t* G_GetClientScoreBlock(int32_t clientNum);
// The client's session state (0 playing, 1 dead, 2 spectator, 3 intermission); 0 when there
// is no such client.
int32_t G_GetClientSessionState(int32_t clientNum);
// The client's voice mask in its session record (18 bits: the slots it hears).
void G_AddClientVoiceMask(int32_t clientNum, uint32_t mask);
void G_RemoveClientVoiceMask(int32_t clientNum, uint32_t mask);
// The hear mask word of the client's session record.
void G_SetClientHearMask(int32_t clientNum, uint32_t mask);
// What the other clients see of client n: its networked session record; false when the
// slot holds no connected client.
bool G_GetClientNetState(int32_t clientNum, ClientState* out);
