// Net addresses: printing, comparisons, IPv4 helpers, local ids.
#include "net/net_address.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"
#include "live/vl_net.h"
#include "net/net_address_resolve.h"

// For other kinds handleIndex is left as it was, so the caller must set it itself.
void NET_SetAddressKind(NetAddress* address, int32_t kind) {
  address->kind = kind;
  if (kind == NA_BOT || kind == NA_LOOPBACK) address->handleIndex = NET_NoHandleIndex();
}

// One past the last valid slot. With 8 slots, 0 to 7 name handles and 8 means none;
// NET_HasHandleIndex also takes negative values as none.
int32_t NET_NoHandleIndex() { return vlGetAddrHandleSlotCount(); }

bool NET_HasHandleIndex(const NetAddress* address) {
  return address->handleIndex >= 0 && address->handleIndex < NET_NoHandleIndex();
}

// Works on the bytes in memory order, so it gives the same result on any processor: the bytes 0x71
// 0x20 become 0x7120, which is 28960.
uint16_t NET_PortToHost(uint16_t networkPort) {
  uint8_t b[2];
  std::memcpy(b, &networkPort, 2);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint16_t NET_PortFromHost(uint16_t hostPort) {
  uint8_t b[2] = {static_cast<uint8_t>(hostPort >> 8), static_cast<uint8_t>(hostPort)};
  uint16_t port;
  std::memcpy(&port, b, 2);
  return port;
}

// The result lies in one of three buffers that each thread uses in turn, so up to three addresses
// can appear in one print call. The fourth call overwrites the first text; copy it to keep it
// longer. Bots and bad addresses print as "unknown".
const char* NET_AddressToString(const NetAddress* address) {
  thread_local char buffers[3][64];
  thread_local int32_t next = 0;
  char* out = buffers[next];
  next = (next + 1) % 3;
  switch (address->kind) {
    case NA_LOOPBACK:
      std::snprintf(out, 64, "loopback");
      break;
    case NA_BROADCAST:
    case NA_IP:
      // The port is kept in network order; people read it in host order.
      std::snprintf(out, 64, "%u.%u.%u.%u:%u (%d)", address->ip[0], address->ip[1], address->ip[2], address->ip[3],
                    static_cast<unsigned>(NET_PortToHost(address->port)), address->localId);
      break;
    default:
      std::snprintf(out, 64, "unknown");
      break;
  }
  return out;
}

namespace {

// The wildcard makes this match non-transitive: 0 matches 2 and 2 matches 1, but 0 does not match
// 1. Addresses therefore cannot be grouped or hashed by it.
bool LocalIdsMatch(const NetAddress* a, const NetAddress* b) {
  return a->localId == b->localId || a->localId == NET_ANY_LOCAL_ID || b->localId == NET_ANY_LOCAL_ID;
}

// Peers with an online address handle are the same peer exactly when the handles are;
// a peer without one (a datagram of the plain socket) is known only by its IP and port.
bool SamePeer(const NetAddress* a, const NetAddress* b) {
  bool aHandle = NET_HasHandleIndex(a);
  bool bHandle = NET_HasHandleIndex(b);
  // One handle is enough to rule out the IP comparison: a peer with a handle never equals one
  // without, even at the same IP and port.
  if (aHandle || bHandle) return aHandle && bHandle && a->handleIndex == b->handleIndex;
  return std::memcmp(a->ip, b->ip, 4) == 0 && a->port == b->port;
}

}  // namespace

// Bot, bad and loopback addresses are equal on kind and local id alone; their port is ignored, so
// two loopback clients are not told apart here.
bool NET_AddressesEqual(const NetAddress* a, const NetAddress* b) {
  if (a->kind != b->kind) return false;
  if (!LocalIdsMatch(a, b)) return false;
  if (a->kind != NA_BROADCAST && a->kind != NA_IP) return true;
  return SamePeer(a, b);
}

bool NET_AddressesEqualWithPort(const NetAddress* a, const NetAddress* b) {
  if (a->kind != b->kind) return false;
  // For these kinds the port decides and the local id is not looked at, which separates loopback
  // clients by their ring index.
  if (a->kind == NA_BOT || a->kind == NA_LOOPBACK) return a->port == b->port;
  if (!LocalIdsMatch(a, b)) return false;
  // Broadcast addresses are equal here whatever their IP and port, unlike in NET_AddressesEqual.
  if (a->kind != NA_IP) return true;
  return SamePeer(a, b);
}

// Ignores the local id. Without handles the port still counts, so two ports on one IP compare as
// different.
bool NET_AddressesSameHost(const NetAddress* a, const NetAddress* b) {
  if (a->kind != b->kind) return false;
  if (a->kind != NA_IP) return true;
  return SamePeer(a, b);
}

bool NET_IsLocalAddress(const NetAddress* address) {
  return address->kind == NA_BOT || address->kind == NA_LOOPBACK;
}

bool NET_IsLoopbackIPv4(const NetHostPort* address) {
  return address->ip[0] == 127 && address->ip[1] == 0 && address->ip[2] == 0 && address->ip[3] == 1;
}

// The lowest byte becomes the first part of the address: 0x0100007F gives 127.0.0.1.
void NET_IPv4FromInt(uint32_t value, NetHostPort* out) {
  for (int32_t i = 0; i < 4; ++i) out->ip[i] = static_cast<uint8_t>(value >> (8 * i));
  out->port = 0;
}

void NET_CopyIPv4(const uint8_t* source, uint8_t* destination) { std::memcpy(destination, source, 4); }

void NET_GetLoopbackIPv4(uint8_t* destination) {
  static const uint8_t loopback[4] = {127, 0, 0, 1};
  std::memcpy(destination, loopback, 4);
}

void NET_IPv4BytesToString(const uint8_t* bytes, char* buffer) {
  std::snprintf(buffer, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The port is printed as stored because NetHostPort keeps it in host order; port 0 counts as not
// given and is left out.
const char* NET_HostAndPortToString(const NetHostPort* address) {
  if (address->port != 0)
    return va("%d.%d.%d.%d:%d", address->ip[0], address->ip[1], address->ip[2], address->ip[3], address->port);
  return va("%d.%d.%d.%d", address->ip[0], address->ip[1], address->ip[2], address->ip[3]);
}

bool NET_StringToIPv4Port(const char* text, NetHostPort* out) {
  char copy[1025];
  I_CopyTerminated(copy, text, sizeof(copy));
  char* colon = std::strchr(copy, ':');
  const char* portText = nullptr;
  if (colon) {
    *colon = 0;
    portText = colon + 1;
  }
  NetAddress resolved{};
  if (!NET_ResolveHost(copy, &resolved) || resolved.kind != NA_IP) {
    std::memset(out, 0, sizeof(*out));
    return false;
  }
  std::memcpy(out->ip, resolved.ip, 4);
  out->port = portText ? static_cast<uint16_t>(std::atoi(portText)) : 0;
  return true;
}

int32_t NET_DefaultLocalId() { return 0; }

int32_t NET_IdentityLocalId(int32_t id) { return id; }

int32_t NET_GetMaxFragmentPayload() { return NET_MAX_FRAGMENT_PAYLOAD; }

// Clients present the same value as their "platsig" userinfo.
uint32_t NET_GetPlatformSignature() { return 0x33627878u; }
