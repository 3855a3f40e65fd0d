#pragma once
// The plain UDP socket (bound to the query address and port), the local address and the
// net dvars.
#include <cstdint>

#include "platform/socket.h"

// Opens a non-blocking broadcast-capable IPv4 datagram socket bound to the address (null,
// empty or "localhost": any interface) and port (-1: any port). PLAT_INVALID_SOCKET on
// failure.
PlatSocket UDP_OpenSocket(const char* address, int32_t port, PlatSocketType protocol);

void NET_InitWinsock();
bool NET_RegisterDvars();
void NET_Config(bool enable);
void NET_OpenQuerySocket();
// Closes the plain socket (its handle becomes invalid) and disables networking.
void NET_CloseQuerySocket();
// The plain socket, PLAT_INVALID_SOCKET while closed.
PlatSocket NET_GetQuerySocket();
// The port the plain socket is bound to (host order), 0 while closed.
uint16_t NET_GetQuerySocketPort();

void NET_GetLocalAddress();
void Sys_ShowHostInfo();
// Tests: the host lookup behind the local addresses (null: the machine's own).
struct PlatHostInfo;
using NetHostInfoSource = bool (*)(PlatHostInfo* out);
void NET_SetHostInfoSourceForTest(NetHostInfoSource source);
uint32_t NET_GetLocalIPv4();
uint32_t NET_GetLocalAddressByIndex(int32_t index);
int32_t NET_GetLocalAddressCount();

void Sys_SleepMs(int32_t milliseconds);
