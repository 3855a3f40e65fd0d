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

// Datagrams each socket gives a frame at most, so that a flood can neither hold the frame
// nor leave valid datagrams waiting behind it for long.
constexpr int32_t DS_PING_READS_PER_FRAME = 256;

// Reads the socket until it is empty (or its share of the frame is read), echoing each
// datagram of at most 32 bytes to its sender; returns the number echoed. A read error other
// than a blocked read or a reset connection is fatal.
int32_t DS_EchoPingSocket(PlatSocket socket);
// Offers what waits on the query socket to the query port, up to the frame's share; returns
// the number of datagrams read.
int32_t DS_ServeQuerySocket();
// The ping socket of the running mode (PLAT_INVALID_SOCKET before start-up).
PlatSocket DS_GetPingSocket();
