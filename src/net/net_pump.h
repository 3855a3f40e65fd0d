#pragma once
// Packet pumps of the plain UDP socket, the online transport and the thread rings.
#include "net/net_address.h"

struct NetMsg;

bool NET_PollPacket(NetAddress* from, NetMsg* msg);
bool NET_GetLoopbackPacket(int32_t source, NetAddress* from, NetMsg* msg);
bool Com_GetForwardedPacket(NetAddress* from, NetMsg* msg);
void NET_InitWinsock();
void RMSG_Init();
void NCS_Shutdown();
