#pragma once
// Player statistics: the chunked upload before the game state, the changes sent back as
// reliable data, the match data and the table of values by xuid.
#include <cstdint>

struct NetMsg;
struct NetAddress;
struct ServerClient;

constexpr int32_t SV_STATS_CHUNK_SIZE = 1240;
constexpr int32_t SV_STATS_MAIN_SIZE = 37888;
constexpr int32_t SV_STATS_MAIN_CHUNKS = 31;
constexpr int32_t SV_STATS_EXT_SIZE = 9240;
constexpr int32_t SV_STATS_EXT_CHUNKS = 8;
constexpr int32_t SV_PLAYER_DATA_OFFSET = 4;
constexpr int32_t SV_PLAYER_DATA_SIZE = 37884;
constexpr int32_t SV_STAT_CHANGES_SIZE = 1020;
constexpr int32_t SV_MAX_XUID_VALUES = 54;
constexpr int32_t SV_SCRIPT_MATCH_DATA_SIZE = 1400;

// The chunks a client must upload. Without a player-data definition the server has no
// statistics layout to take, and none are required.
uint32_t SV_RequiredStatChunks();
uint32_t SV_RequiredExtStatChunks();
// Tests: fixed required masks in place of the rule above; clear restores the rule.
void SV_SetRequiredStatChunksForTest(bool fixed, uint32_t main, uint32_t extended);

// The player-data definition's version and format checksum (0 and 0 without one).
void SV_GetStatVersion(int32_t* version, uint32_t* checksum);

void SV_HandleStats(const NetAddress* from, NetMsg* msg);
void SV_SendStatResponse(ServerClient* client, const NetAddress* to);
// The two masks of the connect response and the stat response: required chunks not received.
void SV_WriteMissingStatChunks(const ServerClient* client, NetMsg* msg);
// Bots and test clients count as having uploaded everything (blocks zeroed).
void SV_FillBotStats(ServerClient* client);
// True when the client has every required chunk.
bool SV_HasRequiredStats(const ServerClient* client);

void SV_SendStatChanges(int32_t clientNum);
void SV_MarkStatsDirty(int32_t clientNum);
uint8_t* SV_GetClientPlayerData(int32_t clientNum);
uint8_t* SV_GetClientPlayerDataChanged(int32_t clientNum);
uint8_t* SV_GetClientStatsExtended(int32_t clientNum);
bool SV_GetClientOnlineStats(int32_t clientNum);

int32_t SV_RecordXuidValue(int32_t clientNum, int32_t value);
void SV_ClearXuidValues();
void SV_WriteMatchDataUpdate(ServerClient* client, NetMsg* msg);
void SV_WriteXuidValues(ServerClient* client, NetMsg* msg);
// The script match-data block and the name of the definition that lays it out (set by the game).
uint8_t* SV_GetScriptMatchData();
void SV_SetScriptMatchDataDefinition(const char* name);
// The script match-data block goes to that client with a later server message.
void SV_RequestClientMatchDataSend(int32_t clientNum);
