#pragma once
// Packet pumps of the plain UDP socket, the online transport and the thread rings.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

// Largest payload NET_SendPacket takes: its 1280-byte buffer less the trailer.
constexpr int32_t NET_MAX_SEND_PAYLOAD = 1277;

// Appends the trailer and sends by the address kind: 3 on the plain socket to the
// broadcast address, 4 through the online transport; other kinds are a fatal error.
bool NET_SendPacket(int32_t source, int32_t length, const uint8_t* bytes, const NetAddress* to);
// One packet with its trailer checked and stripped: the plain socket first (query
// requests are answered there and never returned), then the online transport; false also
// when the one datagram read was refused.
bool NET_GetPacket(NetAddress* from, NetMsg* msg);

// The pumps' form: one pass of a receive loop reads the plain socket and the online
// transport in turn, each within its share of reads per pass (refused datagrams count), so
// that a flood on one source neither holds the frame nor leaves the other source unread.
constexpr int32_t NET_PLAIN_READS_PER_PASS = 128;
constexpr int32_t NET_ONLINE_READS_PER_PASS = 512;
struct NetReadPass {
  int32_t plainLeft;
  int32_t onlineLeft;
  bool plainNext;
};
void NET_BeginReadPass(NetReadPass* pass);
// The pass's next packet; false when both sources are empty or have used their share.
bool NET_PollPacket(NetReadPass* pass, NetAddress* from, NetMsg* msg);

// The online secure transport as the pumps and the reliable messages see it. By default
// the online integration's net glue; a replacement serves tests and benchmarks.
struct NetOnlineTransport {
  int32_t (*send)(int32_t length, const uint8_t* bytes, const NetAddress* to);
  int32_t (*receive)(NetAddress* from, uint8_t* buffer, int32_t capacity);
  bool (*hasAddrHandle)(const NetAddress* address);
  int32_t (*connectionStatus)(const NetAddress* address);
};
// Null restores the net glue.
void NET_SetOnlineTransport(const NetOnlineTransport* transport);
const NetOnlineTransport* NET_GetOnlineTransport();

bool NET_GetLoopbackPacket(int32_t source, NetAddress* from, NetMsg* msg);
bool Com_GetForwardedPacket(NetAddress* from, NetMsg* msg);
void NET_InitWinsock();
void RMSG_Init();
void NCS_Shutdown();
