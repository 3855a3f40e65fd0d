/*
 * Replaces the online transport with a loopback UDP socket and offers further loopback sockets as
 * remote peers. Installing opens the socket and registers kTransport, through which the network
 * layer reaches the static functions here. The transport's state is file-wide, so one can be
 * installed at a time, while each NetUdpPeer holds its own socket. A peer is known by its port,
 * which HandleFor turns into a table row.
 */
#include "net_udp_peer.h"

#include <cstring>

#include "net/net_pump.h"

namespace {

constexpr int32_t kMaxPeers = 16;
const uint8_t kLoopback[4] = {127, 0, 0, 1};

PlatSocket s_socket = PLAT_INVALID_SOCKET;
uint16_t s_port = 0;
uint16_t s_peerPorts[kMaxPeers];
int32_t s_peerCount = 0;
int32_t s_status = 1;
bool s_sendFailure = false;
int32_t s_sent = 0;

// Finds the port's row or adds one, and the row index is the handle. Rows stay until the next
// install, so a handle keeps its meaning. Sixteen ports get 0 to 15; a seventeenth gets -1 while
// the known ones still resolve.
int32_t HandleFor(uint16_t port) {
  for (int32_t i = 0; i < s_peerCount; ++i)
    if (s_peerPorts[i] == port) return i;
  if (s_peerCount == kMaxPeers) return -1;
  s_peerPorts[s_peerCount] = port;
  return s_peerCount++;
}

int32_t Send(int32_t length, const uint8_t* bytes, const NetAddress* to) {
  // An address without a handle is refused even when its IP and port are usable.
  if (s_sendFailure || !NET_HasHandleIndex(to)) return -1;
  PlatSocketAddress address = Plat_SocketAddressIPv4(to->ip, NET_PortToHost(to->port));
  int32_t sent = Plat_SocketSendTo(s_socket, bytes, static_cast<size_t>(length), &address);
  if (sent >= 0) ++s_sent;
  return sent;
}

int32_t Receive(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  PlatSocketAddress source;
  int32_t length = Plat_SocketReceiveFrom(s_socket, buffer, static_cast<size_t>(capacity), &source);
  if (length < 0) return -2;
  int32_t handle = HandleFor(source.port);
  // The datagram has already left the socket, so with a full table it is dropped. The 0 returned
  // looks like an empty datagram, but from stays unwritten.
  if (handle < 0) return 0;
  // Clearing first keeps old values out of the fields not set below, such as localId.
  std::memset(from, 0, sizeof(*from));
  from->kind = NA_IP;
  std::memcpy(from->ip, source.bytes, 4);
  from->port = NET_PortFromHost(source.port);
  from->handleIndex = handle;
  return length;
}

bool HasHandle(const NetAddress* address) { return NET_HasHandleIndex(address); }

int32_t Status(const NetAddress*) { return s_status; }

// The initialisers are positional and must follow the member order of NetOnlineTransport.
const NetOnlineTransport kTransport = {Send, Receive, HasHandle, Status};

bool OpenLoopbackSocket(PlatSocket* outSocket, uint16_t* outPort) {
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  if (s == PLAT_INVALID_SOCKET) return false;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
  // choice is read back below.
  PlatSocketAddress bind = Plat_SocketAddressIPv4(kLoopback, 0);
  PlatSocketAddress local;
  if (!Plat_SocketSetNonBlocking(s, true) || !Plat_SocketBind(s, &bind) || !Plat_SocketGetLocalAddress(s, &local)) {
    Plat_SocketClose(s);
    return false;
  }
  *outSocket = s;
  *outPort = local.port;
  return true;
}

}  // namespace

bool NetUdpTransport_Install() {
  // Removing first closes the socket of an earlier install. If opening then fails, no transport is
  // left registered.
  NetUdpTransport_Remove();
  if (!OpenLoopbackSocket(&s_socket, &s_port)) return false;
  s_peerCount = 0;
  s_status = 1;
  s_sendFailure = false;
  s_sent = 0;
  // Registered last, once the socket is open and the counters are reset.
  NET_SetOnlineTransport(&kTransport);
  return true;
}

void NetUdpTransport_Remove() {
  // Detached before the socket closes, so the network layer is not left with a transport whose
  // socket is gone.
  NET_SetOnlineTransport(nullptr);
  if (s_socket != PLAT_INVALID_SOCKET) Plat_SocketClose(s_socket);
  s_socket = PLAT_INVALID_SOCKET;
  s_port = 0;
}

NetAddress NetUdpTransport_AddressFor(uint16_t port, int32_t localId) {
  NetAddress a{};
  a.kind = NA_IP;
  std::memcpy(a.ip, kLoopback, 4);
  a.port = NET_PortFromHost(port);
  a.localId = localId;
  a.handleIndex = HandleFor(port);
  return a;
}

NetAddress NetUdpTransport_SelfAddress() { return NetUdpTransport_AddressFor(s_port, 0); }

uint16_t NetUdpTransport_Port() { return s_port; }

void NetUdpTransport_SetConnectionStatus(int32_t status) { s_status = status; }

void NetUdpTransport_SetSendFailure(bool fail) { s_sendFailure = fail; }

int32_t NetUdpTransport_SentCount() { return s_sent; }

bool NetUdpPeer_Open(NetUdpPeer* peer) { return OpenLoopbackSocket(&peer->socket, &peer->port); }

void NetUdpPeer_Close(NetUdpPeer* peer) {
  // The check makes a second close harmless, but the struct must start with PLAT_INVALID_SOCKET,
  // because a failed open leaves it untouched.
  if (peer->socket != PLAT_INVALID_SOCKET) Plat_SocketClose(peer->socket);
  peer->socket = PLAT_INVALID_SOCKET;
}

bool NetUdpPeer_SendTo(const NetUdpPeer* peer, uint16_t port, const void* bytes, int32_t length) {
  PlatSocketAddress to = Plat_SocketAddressIPv4(kLoopback, port);
  return Plat_SocketSendTo(peer->socket, bytes, static_cast<size_t>(length), &to) == length;
}

bool NetUdp_WaitReadable(PlatSocket socket, uint32_t timeoutMs) {
  uint32_t events = 0;
  // The count rules out a timeout or failure, and the flag rules out a wake-up for some other
  // event.
  return Plat_SocketPoll(socket, PLAT_POLL_READ, timeoutMs, &events) == 1 && (events & PLAT_POLL_READ);
}

int32_t NetUdpPeer_Receive(const NetUdpPeer* peer, uint8_t* buffer, int32_t capacity, uint32_t timeoutMs,
                           uint16_t* fromPort) {
  if (!NetUdp_WaitReadable(peer->socket, timeoutMs)) return -1;
  PlatSocketAddress from;
  int32_t length = Plat_SocketReceiveFrom(peer->socket, buffer, static_cast<size_t>(capacity), &from);
  // fromPort may be null, and it is left unchanged when the receive fails.
  if (length >= 0 && fromPort) *fromPort = from.port;
  return length;
}

bool NetUdpTransport_WaitReadable(uint32_t timeoutMs) { return NetUdp_WaitReadable(s_socket, timeoutMs); }
