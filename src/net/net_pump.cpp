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

// The trailer checked and stripped from what was read into the message.
Received Finish(NetAddress* from, NetMsg* msg, int32_t length) {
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

// Dropped: a datagram was read and refused (bad trailer, a query answered here, ...), and
// more may wait behind it. The socket does not block, so an empty one costs one read.
Received ReceivePlain(NetAddress* from, NetMsg* msg) {
  PlatSocket s = NET_GetQuerySocket();
  if (s == PLAT_INVALID_SOCKET) return Received::Nothing;
  PlatSocketAddress socketAddress;
  int32_t length = Plat_SocketReceiveFrom(s, msg->data, static_cast<size_t>(msg->maxSize), &socketAddress);
  if (length < 0) {
    int32_t error = Plat_SocketLastError();
    // A port-unreachable report or an oversized datagram was taken off the socket.
    if (error == WSAECONNREFUSED || error == WSAECONNRESET || error == WSAEMSGSIZE) return Received::Dropped;
    return Received::Nothing;
  }
  std::memset(from, 0, sizeof(*from));
  NET_SockAddrToAddr(&socketAddress, from);
  if (from->kind != NA_IP) return Received::Dropped;
  msg->readCount = 0;
  if (DS_HandleQueryPacket(from, msg->data, length)) return Received::Dropped;
  // A refused query (wrong word, too short, unknown command) is never game or lobby traffic.
  if (DS_IsQueryDatagram(msg->data, length)) return Received::Dropped;
  return Finish(from, msg, length);
}

Received ReceiveOnline(NetAddress* from, NetMsg* msg) {
  std::memset(from, 0, sizeof(*from));
  int32_t length = s_transport->receive(from, msg->data, msg->maxSize);
  if (length <= 0) return Received::Nothing;
  return Finish(from, msg, length);
}
}  // namespace

bool NET_GetPacket(NetAddress* from, NetMsg* msg) {
  // Without the plain socket neither transport is read.
  if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET) return false;
  Received plain = ReceivePlain(from, msg);
  if (plain != Received::Nothing) return plain == Received::Packet;
  return ReceiveOnline(from, msg) == Received::Packet;
}

void NET_BeginReadPass(NetReadPass* pass) {
  pass->plainLeft = NET_PLAIN_READS_PER_PASS;
  pass->onlineLeft = NET_ONLINE_READS_PER_PASS;
  pass->plainNext = true;
}

bool NET_PollPacket(NetReadPass* pass, NetAddress* from, NetMsg* msg) {
  // The two sources take turns, so junk on the plain socket costs the online transport at
  // most one read per packet of its own; a source that is empty or has used its share is
  // passed over for the rest of the pass.
  if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET) return false;
  while (pass->plainLeft > 0 || pass->onlineLeft > 0) {
    bool plain = pass->plainNext ? pass->plainLeft > 0 : pass->onlineLeft <= 0;
    pass->plainNext = !plain;
    int32_t* left = plain ? &pass->plainLeft : &pass->onlineLeft;
    Received received = plain ? ReceivePlain(from, msg) : ReceiveOnline(from, msg);
    if (received == Received::Nothing) *left = 0;
    else --*left;
    if (received == Received::Packet) return true;
  }
  return false;
}
