#pragma once
// Host-name resolution, conversions to and from socket addresses, socket error names.
#include "net/net_address.h"
#include "platform/socket.h"

// A name starting with a digit must be a valid dotted address; any other name is looked
// up and one of its addresses chosen at random. Kind 4, port 0, no address handle.
bool NET_ResolveHost(const char* name, NetAddress* out);
bool NET_ResolveHostToSockAddr(const char* name, PlatSocketAddress* out);
void NET_AddrToSockAddr(const NetAddress* address, PlatSocketAddress* out);
// IPv4 socket addresses become kind 4 without an address handle; others change nothing.
void NET_SockAddrToAddr(const PlatSocketAddress* socketAddress, NetAddress* out);
// The name of the calling thread's last socket error.
const char* NET_ErrorString();
const char* NET_ErrorName(int32_t error);
