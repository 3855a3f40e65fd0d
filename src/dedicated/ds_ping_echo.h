#pragma once
// Ping-echo mode (command-line key pingServer): the process only answers ping-echo queries on
// the query port and echoes small datagrams on its game port, so that clients can measure
// their latency to a data centre.
#include <cstdint>

#include "net/net_address.h"
#include "platform/socket.h"

// Largest datagram that is echoed back.
constexpr int32_t DS_PING_ECHO_MAX = 32;

void DS_PingServerStartup();
void DS_PingServerFrame();


// Reads the socket until it is empty, echoing each datagram of at most 32 bytes to its
// sender; returns the number echoed. A read error other than a
// blocked read or a reset connection is fatal.
int32_t DS_EchoPingSocket(PlatSocket socket);
// Offers at most one datagram of the query socket to the query port.
void DS_ServeQuerySocketOnce();
// The ping socket of the running mode (PLAT_INVALID_SOCKET before start-up).
PlatSocket DS_GetPingSocket();
