#pragma once
// What the core needs of the server.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

void SV_Init();
void SV_CreateServerThread();
void SV_PauseServerThread();
void SV_SetServerThreadRunning(bool run);
void SV_MainThreadFrame(int32_t msec);
// Milliseconds of frame time until the server thread's next frame is due; 0 when the main
// thread should not wait for it.
int32_t SV_MsecUntilFrameDue();
void SV_Shutdown(const char* reason);
void SV_EndGameAndHalt();
void SV_HandlePacket(NetAddress from, NetMsg* msg);
bool SV_HasMinPlayers();
void SV_RunBufferedUserCommands();
int32_t SV_GetServerTime();
