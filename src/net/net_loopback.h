#pragma once
// Rings between threads: loopback packets to the server and to local client 0, and
// out-of-band packets the server thread forwards to the main thread. One producer and
// one consumer per ring; a producer that laps its consumer loses the oldest packets.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

constexpr int32_t NET_LOOPBACK_SLOT_BYTES = 1264;
constexpr int32_t NET_SERVER_LOOPBACK_SLOTS = 64;
constexpr int32_t NET_CLIENT_LOOPBACK_SLOTS = 12;
constexpr int32_t NET_FORWARD_SLOTS = 16;

// To the server ring when the address's localId is 2 and source is 0 or less, else to the
// client ring named by the address's port (only ring 0 exists). False when the packet is
// longer than a slot or names no ring: nothing is queued then.
bool NET_QueueLoopbackPacket(int32_t source, int32_t length, const uint8_t* bytes, const NetAddress* to);
// Source 2 reads the server ring, any other source the client ring of that index.
bool NET_GetLoopbackPacket(int32_t source, NetAddress* from, NetMsg* msg);
bool NET_GetServerLoopbackPacket(NetAddress* from, NetMsg* msg);
bool NET_GetClientLoopbackPacket(int32_t client, NetAddress* from, NetMsg* msg);

// Server thread: hands an out-of-band packet to the main thread (false when it is longer
// than a slot or all slots still wait for the main thread: it is dropped).
bool SV_ForwardPacketToMain(const NetAddress* from, const NetMsg* msg);
// Main thread: the next forwarded packet.
bool Com_GetForwardedPacket(NetAddress* from, NetMsg* msg);
