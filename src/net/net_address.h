#pragma once
// The engine's peer address, its printing and comparisons, and the IPv4 helpers.
#include <cstdint>

enum NetAddressKind : int32_t {
  NA_BOT = 0,
  NA_BAD = 1,
  NA_LOOPBACK = 2,
  NA_BROADCAST = 3,
  NA_IP = 4,
};

struct NetAddress {
  int32_t kind;
  uint8_t ip[4];     // network order
  uint16_t port;     // network order; the client ring index for loopback
  int32_t localId;   // 0..15; 2 matches any in comparisons
  int32_t handleIndex;
};
static_assert(sizeof(NetAddress) == 20, "net address layout");

// An IPv4 address with a port in host order (local address, "host:port" texts).
struct NetHostPort {
  uint8_t ip[4];
  uint16_t port;
};
static_assert(sizeof(NetHostPort) == 6, "host and port layout");

// The local id that matches every other one.
constexpr int32_t NET_ANY_LOCAL_ID = 2;
// Largest payload of one channel fragment.
constexpr int32_t NET_MAX_FRAGMENT_PAYLOAD = 1247;

// Sets the kind; bots and loopback addresses never have an online address handle.
void NET_SetAddressKind(NetAddress* address, int32_t kind);
// The handle index that names no online address handle.
int32_t NET_NoHandleIndex();
bool NET_HasHandleIndex(const NetAddress* address);

// Port field conversions (the field is kept in network order).
uint16_t NET_PortToHost(uint16_t networkPort);
uint16_t NET_PortFromHost(uint16_t hostPort);

// Printing and comparison.
const char* NET_AddressToString(const NetAddress* address);
bool NET_AddressesEqual(const NetAddress* a, const NetAddress* b);
bool NET_AddressesEqualWithPort(const NetAddress* a, const NetAddress* b);
bool NET_AddressesSameHost(const NetAddress* a, const NetAddress* b);
bool NET_IsLocalAddress(const NetAddress* address);

// IPv4 helpers.
bool NET_IsLoopbackIPv4(const NetHostPort* address);
void NET_IPv4FromInt(uint32_t value, NetHostPort* out);
void NET_CopyIPv4(const uint8_t* source, uint8_t* destination);
void NET_GetLoopbackIPv4(uint8_t* destination);
void NET_IPv4BytesToString(const uint8_t* bytes, char* buffer);  // 16-byte buffer
const char* NET_HostAndPortToString(const NetHostPort* address);
bool NET_StringToIPv4Port(const char* text, NetHostPort* out);

// Local ids and sizes.
int32_t NET_DefaultLocalId();
int32_t NET_IdentityLocalId(int32_t id);
int32_t NET_GetMaxFragmentPayload();
uint32_t NET_GetPlatformSignature();
