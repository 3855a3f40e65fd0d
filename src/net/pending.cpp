// Placeholders for the network messaging parts that are not built yet.
#include "net/net_pump.h"

// not built yet: no packet arrives.
bool NET_PollPacket(NetAddress* from, NetMsg* msg) { return false; }

// not built yet: the loopback rings are empty.
bool NET_GetLoopbackPacket(int32_t source, NetAddress* from, NetMsg* msg) { return false; }

// not built yet: nothing is forwarded.
bool Com_GetForwardedPacket(NetAddress* from, NetMsg* msg) { return false; }

// not built yet: no socket is opened.
void NET_InitWinsock() {}

// not built yet
void RMSG_Init() {}

// not built yet
void NCS_Shutdown() {}
