#pragma once
// The local host's name, its aliases and its IPv4 addresses.
#include <cstdint>

constexpr int32_t PLAT_HOST_MAX_ALIASES = 8;
constexpr int32_t PLAT_HOST_MAX_ADDRESSES = 16;

struct PlatHostInfo {
  char name[256];
  int32_t aliasCount;
  char aliases[PLAT_HOST_MAX_ALIASES][256];
  int32_t addressCount;
  uint8_t addresses[PLAT_HOST_MAX_ADDRESSES][4];  // network order
};

// False when the host name cannot be read; the lists are empty when the name does not
// resolve.
bool Plat_GetHostInfo(PlatHostInfo* out);
