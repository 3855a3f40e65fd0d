#pragma once
// What the core needs of the dedicated-server host.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

void DS_ParseCommandLine(char* commandLine);
bool DS_HasServerId();
bool DS_IsCrashDumpEnabled();
bool DS_IsPingEchoMode();
void DS_PingServerStartup();
void DS_PingServerFrame();
void DS_Init();
void DS_Startup();
void DS_Reset(int32_t flag, const char* reason);
// An error's recovery shut the server down: a game of the lobby's that was starting or running
// is over, and the host is reset (released, advertised again).
void DS_OnServerError();
// The process quits: an acquired host releases itself to its lobby host first.
void DS_OnQuit();
void DS_ClearTimescaleRequest();
void DS_ApplyTimescaleRequest();
void DS_RunFrame();
void DS_FlushLobbyDataEvent();
// The host's entry for every connectionless packet the main thread reads; true when taken.
bool DS_HandleConnectionlessPacket(NetAddress from, NetMsg* msg, int32_t time);
// A query-port request (int32 -1, command byte 0..5, the access word) is answered at once
// and consumed (true); any other datagram is left to the caller.
bool DS_HandleQueryPacket(const NetAddress* from, const uint8_t* bytes, int32_t length);
// Whether the datagram has a query's form; the plain socket drops one the query port refused.
bool DS_IsQueryDatagram(const uint8_t* bytes, int32_t length);
