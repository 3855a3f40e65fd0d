// Packet pumps: the trailer on every packet, the plain socket and the online transport.
#include "net/net_pump.h"

#include <cstring>

#include "core/error.h"
#include "dedicated/dedicated.h"
#include "live/vl_net.h"
#include "net/msg.h"
#include "net/net_address_resolve.h"
#include "net/net_trailer.h"
#include "net/net_udp.h"

namespace {

constexpr int32_t kSendBufferSize = 1280;

const NetOnlineTransport kNetGlue = {vlSendPacket, vlReceivePacket, vlHasAddrHandleForNetAdr,
                                     vlGetConnectionStatusForNetAdr};
const NetOnlineTransport* s_transport = &kNetGlue;

}  // namespace

void NET_SetOnlineTransport(const NetOnlineTransport* transport) { s_transport = transport ? transport : &kNetGlue; }

const NetOnlineTransport* NET_GetOnlineTransport() { return s_transport; }

bool NET_SendPacket(int32_t source, int32_t length, const uint8_t* bytes, const NetAddress* to) {
  if (to->kind != NA_BROADCAST && to->kind != NA_IP)
    Com_RaiseError(ERR_FATAL, "NET_SendPacket: bad address type %i", to->kind);
  // Refused rather than written past the buffer.
  if (length < 0 || length > NET_MAX_SEND_PAYLOAD) return false;
  uint8_t buffer[kSendBufferSize];
  if (length > 0) std::memcpy(buffer, bytes, static_cast<size_t>(length));
  NET_WriteTrailer(buffer, length, source, to->localId);
  int32_t total = length + NET_TRAILER_SIZE;
  if (to->kind == NA_BROADCAST) {
    PlatSocket s = NET_GetQuerySocket();
    if (s == PLAT_INVALID_SOCKET) return false;
    PlatSocketAddress address;
    NET_AddrToSockAddr(to, &address);
    return Plat_SocketSendTo(s, buffer, static_cast<size_t>(total), &address) >= 0;
  }
  return s_transport->send(total, buffer, to) >= 0;
}

namespace {
enum class Received { Nothing, Dropped, Packet };

// Dropped: a datagram was read and refused (bad trailer, a query answered here, ...), and
// more may wait behind it.
Received ReceiveOne(NetAddress* from, NetMsg* msg) {
  PlatSocket s = NET_GetQuerySocket();
  if (s == PLAT_INVALID_SOCKET) return Received::Nothing;
  PlatSocketAddress socketAddress;
  // Game traffic comes through the online transport, so the plain socket is usually empty:
  // a readiness test is the cheapest way to learn that.
  uint32_t events = 0;
  int32_t ready = Plat_SocketPoll(s, PLAT_POLL_READ, 0, &events);
  if (ready < 0) return Received::Nothing;
  int32_t length = -1;
  if (ready == 0) Plat_SocketSetLastError(WSAEWOULDBLOCK);
  else length = Plat_SocketReceiveFrom(s, msg->data, static_cast<size_t>(msg->maxSize), &socketAddress);
  if (length < 0) {
    int32_t error = Plat_SocketLastError();
    // Nothing waiting on the plain socket (a port-unreachable report counts as nothing).
    if (error != WSAEWOULDBLOCK && error != WSAECONNREFUSED && error != WSAECONNRESET) return Received::Nothing;
    std::memset(from, 0, sizeof(*from));
    length = s_transport->receive(from, msg->data, msg->maxSize);
    if (length < 0) return Received::Nothing;
  } else {
    std::memset(from, 0, sizeof(*from));
    NET_SockAddrToAddr(&socketAddress, from);
    if (from->kind != NA_IP) return Received::Dropped;
    msg->readCount = 0;
    if (DS_HandleQueryPacket(from, msg->data, length)) return Received::Dropped;
    // A refused query (wrong word, too short, unknown command) is never game or lobby traffic.
    if (DS_IsQueryDatagram(msg->data, length)) return Received::Dropped;
  }
  if (length >= msg->maxSize) return Received::Dropped;
  NetTrailerInfo trailer;
  if (!NET_CheckTrailer(msg->data, length, &trailer)) return Received::Dropped;
  msg->curSize = trailer.payloadLength;
  msg->readCount = 0;
  msg->bit = 0;
  msg->overflowed = 0;
  msg->targetLocalId = trailer.targetLocalId;
  from->localId = trailer.sourceId;
  return Received::Packet;
}
}  // namespace

bool NET_GetPacket(NetAddress* from, NetMsg* msg) { return ReceiveOne(from, msg) == Received::Packet; }

bool NET_PollPacket(NetAddress* from, NetMsg* msg) {
  // A refused datagram must not end the caller's receive loop, or junk would leave the valid
  // traffic behind it to the kernel; the bound keeps a flood of junk from holding the frame.
  for (int32_t dropped = 0; dropped < NET_MAX_DROPPED_PER_POLL; ++dropped) {
    Received received = ReceiveOne(from, msg);
    if (received != Received::Dropped) return received == Received::Packet;
  }
  return false;
}
