#pragma once
// The engine's peer address.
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
