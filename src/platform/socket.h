#pragma once
// UDP and TCP sockets. Failures leave an error in the calling thread's last-error word,
// named and numbered as Winsock numbers them, so the callers' tables of error cases read
// the same on every platform.
#include <cstddef>
#include <cstdint>

using PlatSocket = int32_t;
constexpr PlatSocket PLAT_INVALID_SOCKET = -1;

// Address families as Winsock numbers them.
constexpr uint16_t PLAT_AF_INET = 2;
constexpr uint16_t PLAT_AF_INET6 = 23;

enum PlatSocketType : int32_t {
  PLAT_SOCKET_UDP = 0,
  PLAT_SOCKET_TCP = 1,
};

enum PlatSocketError : int32_t {
  PLAT_SOCKET_NO_ERROR = 0,
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAEOPNOTSUPP = 10045,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSASYSCALLFAILURE = 10107,  // any error without a closer name
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

// An IPv4 or IPv6 address with a port. Address bytes in network order (a.b.c.d is the
// bytes a, b, c, d); the port in host order.
struct PlatSocketAddress {
  uint16_t family;  // PLAT_AF_INET or PLAT_AF_INET6
  uint16_t port;
  uint8_t bytes[16];
  uint32_t scopeId;  // IPv6 only
};

// The error left by the calling thread's last failed socket call (0 after none).
int32_t Plat_SocketLastError();
void Plat_SocketSetLastError(int32_t error);

// An IPv4 address from 4 bytes (network order) and a port.
PlatSocketAddress Plat_SocketAddressIPv4(const uint8_t bytes[4], uint16_t port);
// "::" (or 0.0.0.0 for PLAT_AF_INET) with a port.
PlatSocketAddress Plat_SocketAddressAny(uint16_t family, uint16_t port);
// Strict dotted-quad IPv4 text into 4 bytes; false for anything else.
bool Plat_ParseIPv4(const char* text, uint8_t outBytes[4]);

// A new socket (close-on-exec, blocking); PLAT_INVALID_SOCKET on failure.
PlatSocket Plat_SocketCreate(PlatSocketType type, uint16_t family);
bool Plat_SocketClose(PlatSocket socket);
bool Plat_SocketSetNonBlocking(PlatSocket socket, bool nonBlocking);
bool Plat_SocketSetBroadcast(PlatSocket socket, bool broadcast);
bool Plat_SocketSetReuseAddress(PlatSocket socket, bool reuse);
bool Plat_SocketBind(PlatSocket socket, const PlatSocketAddress* address);
bool Plat_SocketGetLocalAddress(PlatSocket socket, PlatSocketAddress* outAddress);
bool Plat_SocketGetPeerAddress(PlatSocket socket, PlatSocketAddress* outAddress);

// Datagrams. Both return the byte count or -1 with the last error set. A datagram larger
// than the buffer fills the buffer, reports its sender and fails with WSAEMSGSIZE (the
// rest of it is lost), as Winsock does; an ICMP port-unreachable report on a datagram
// socket reads as WSAECONNRESET.
int32_t Plat_SocketSendTo(PlatSocket socket, const void* data, size_t length, const PlatSocketAddress* to);
int32_t Plat_SocketReceiveFrom(PlatSocket socket, void* buffer, size_t size, PlatSocketAddress* outFrom);

// Streams. Connect returns true once connected; a non-blocking connect that is still
// under way fails with WSAEWOULDBLOCK. Send and receive return the byte count (0 from
// receive: the peer closed) or -1 with the last error set. Sending never raises SIGPIPE.
bool Plat_SocketConnect(PlatSocket socket, const PlatSocketAddress* to);
bool Plat_SocketListen(PlatSocket socket, int32_t backlog);
PlatSocket Plat_SocketAccept(PlatSocket socket, PlatSocketAddress* outFrom);
int32_t Plat_SocketSend(PlatSocket socket, const void* data, size_t length);
int32_t Plat_SocketReceive(PlatSocket socket, void* buffer, size_t size);

// Readiness (select's three sets). Returns 1 when any asked condition holds (the held ones
// in outEvents), 0 when none did within timeoutMs (0 polls), -1 on failure. An error or
// hang-up of the socket counts as the exception condition.
constexpr uint32_t PLAT_POLL_READ = 1;
constexpr uint32_t PLAT_POLL_WRITE = 2;
constexpr uint32_t PLAT_POLL_EXCEPT = 4;
int32_t Plat_SocketPoll(PlatSocket socket, uint32_t events, uint32_t timeoutMs, uint32_t* outEvents);
// Takes the socket's pending error (a failed non-blocking connect, for one); 0 when none.
int32_t Plat_SocketTakePendingError(PlatSocket socket);

// Host-name lookup: up to maxAddresses addresses of the family (PLAT_AF_INET or
// PLAT_AF_INET6) with the given port; returns their count, 0 with the last error set when
// the name is unknown or the lookup failed. Blocks while the resolver works.
int32_t Plat_ResolveHostName(const char* name, uint16_t family, uint16_t port, PlatSocketAddress* outAddresses,
                             int32_t maxAddresses);
