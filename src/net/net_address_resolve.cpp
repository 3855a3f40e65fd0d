// Host-name resolution, socket address conversions and socket error names.
#include "net/net_address_resolve.h"

#include <cctype>
#include <cstring>

#include "platform/random.h"

namespace {

// Answers beyond this many are not considered when an address is picked.
constexpr int32_t kMaxResolvedAddresses = 32;

// A uniform index below count from the system's random source (0 when it fails).
int32_t RandomIndex(int32_t count) {
  // A single answer needs no random bytes; this also keeps a count of 0 away from the modulo
  // below.
  if (count <= 1) return 0;
  uint32_t value = 0;
  if (!Plat_GetRandomBytes(&value, sizeof(value))) return 0;
  return static_cast<int32_t>(value % static_cast<uint32_t>(count));
}

}  // namespace

// The first character decides the path: a leading digit means a dotted address and no lookup is
// tried, so a host name such as "1host" fails. Other names are looked up, and one of the IPv4
// answers is picked at random, so repeated calls may give different addresses. On failure out is
// left untouched.
bool NET_ResolveHost(const char* name, NetAddress* out) {
  if (!name || !name[0]) return false;
  uint8_t bytes[4];
  if (std::isdigit(static_cast<unsigned char>(name[0]))) {
    // An invalid dotted address is a failure, never the broadcast address.
    if (!Plat_ParseIPv4(name, bytes)) return false;
  } else {
    PlatSocketAddress found[kMaxResolvedAddresses];
    int32_t count = Plat_ResolveHostName(name, PLAT_AF_INET, 0, found, kMaxResolvedAddresses);
    if (count <= 0) return false;
    std::memcpy(bytes, found[RandomIndex(count)].bytes, 4);
  }
  // Also sets the local id to 0, a specific id and not the wildcard; a caller that needs another
  // one sets it afterwards.
  std::memset(out, 0, sizeof(*out));
  out->kind = NA_IP;
  std::memcpy(out->ip, bytes, 4);
  out->port = 0;
  // The 0 left by the memset could name a real handle slot, and SamePeer would then compare
  // handles instead of IP and port.
  out->handleIndex = NET_NoHandleIndex();
  return true;
}

// The port is 0 on success, so the caller fills in the one it wants.
bool NET_ResolveHostToSockAddr(const char* name, PlatSocketAddress* out) {
  NetAddress address;
  if (!NET_ResolveHost(name, &address)) return false;
  *out = Plat_SocketAddressIPv4(address.ip, 0);
  return true;
}

void NET_AddrToSockAddr(const NetAddress* address, PlatSocketAddress* out) {
  // Kinds other than broadcast and IP have no socket form and leave this all-zero result, with no
  // other sign of failure.
  std::memset(out, 0, sizeof(*out));
  if (address->kind == NA_BROADCAST) {
    static const uint8_t broadcast[4] = {255, 255, 255, 255};
    *out = Plat_SocketAddressIPv4(broadcast, NET_PortToHost(address->port));
  } else if (address->kind == NA_IP) {
    *out = Plat_SocketAddressIPv4(address->ip, NET_PortToHost(address->port));
  }
}

// Anything but IPv4 returns with out unchanged, so the caller must not take old contents for a
// sender. The local id is never written here and has to be set by the caller.
void NET_SockAddrToAddr(const PlatSocketAddress* socketAddress, NetAddress* out) {
  if (socketAddress->family != PLAT_AF_INET) return;
  out->kind = NA_IP;
  std::memcpy(out->ip, socketAddress->bytes, 4);
  // The socket address holds the port in host order, so it is swapped into the network order that
  // NetAddress keeps; NET_AddrToSockAddr does the reverse.
  out->port = NET_PortFromHost(socketAddress->port);
  // A datagram of the plain socket never belongs to an online peer.
  out->handleIndex = NET_NoHandleIndex();
}

// Returns string literals, so the result stays valid and is never freed. Codes outside the list
// share one text, so a caller that needs the number must log it separately.
const char* NET_ErrorName(int32_t error) {
  switch (error) {
    case WSAEINTR: return "WSAEINTR";
    case WSAEBADF: return "WSAEBADF";
    case WSAEACCES: return "WSAEACCES";
    case WSAEFAULT: return "WSAEFAULT";
    case WSAEINVAL: return "WSAEINVAL";
    case WSAEMFILE: return "WSAEMFILE";
    case WSAEWOULDBLOCK: return "WSAEWOULDBLOCK";
    case WSAEINPROGRESS: return "WSAEINPROGRESS";
    case WSAEALREADY: return "WSAEALREADY";
    case WSAENOTSOCK: return "WSAENOTSOCK";
    case WSAEDESTADDRREQ: return "WSAEDESTADDRREQ";
    case WSAEMSGSIZE: return "WSAEMSGSIZE";
    case WSAEPROTOTYPE: return "WSAEPROTOTYPE";
    case WSAENOPROTOOPT: return "WSAENOPROTOOPT";
    case WSAEPROTONOSUPPORT: return "WSAEPROTONOSUPPORT";
    case 10044: return "WSAESOCKTNOSUPPORT";
    case WSAEOPNOTSUPP: return "WSAEOPNOTSUPP";
    case 10046: return "WSAEPFNOSUPPORT";
    case WSAEAFNOSUPPORT: return "WSAEAFNOSUPPORT";
    case WSAEADDRINUSE: return "WSAEADDRINUSE";
    case WSAEADDRNOTAVAIL: return "WSAEADDRNOTAVAIL";
    case WSAENETDOWN: return "WSAENETDOWN";
    case WSAENETUNREACH: return "WSAENETUNREACH";
    case WSAENETRESET: return "WSAENETRESET";
    case WSAECONNABORTED: return "WSAECONNABORTED";
    case WSAECONNRESET: return "WSAECONNRESET";
    case WSAENOBUFS: return "WSAENOBUFS";
    case WSAEISCONN: return "WSAEISCONN";
    case WSAENOTCONN: return "WSAENOTCONN";
    case WSAESHUTDOWN: return "WSAESHUTDOWN";
    case 10059: return "WSAETOOMANYREFS";
    case WSAETIMEDOUT: return "WSAETIMEDOUT";
    case WSAECONNREFUSED: return "WSAECONNREFUSED";
    case 10062: return "WSAELOOP";
    case 10063: return "WSAENAMETOOLONG";
    case WSAEHOSTDOWN: return "WSAEHOSTDOWN";
    case WSAEHOSTUNREACH: return "WSAEHOSTUNREACHABLE";
    case 10091: return "WSASYSNOTREADY";
    case 10092: return "WSAVERNOTSUPPORTED";
    case 10093: return "WSANOTINITIALISED";
    case 10101: return "WSAEDISCON";
    case WSAHOST_NOT_FOUND: return "WSAHOST_NOT_FOUND";
    case WSATRY_AGAIN: return "WSATRY_AGAIN";
    case WSANO_RECOVERY: return "WSANO_RECOVERY";
    case WSANO_DATA: return "WSANO_DATA";
    default: return "UNKNOWN ERROR";
  }
}

// Names the most recent socket error, so call it right after the failing operation, before another
// socket call can replace that error.
const char* NET_ErrorString() { return NET_ErrorName(Plat_SocketLastError()); }
