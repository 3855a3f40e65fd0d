#pragma once
// The machine's network adapters (their hardware addresses) and its default IPv4 gateway.
#include <cstdint>

constexpr int32_t PLAT_MAX_ADAPTERS = 16;

struct PlatAdapter {
  char name[32];
  uint8_t address[8];  // hardware address, unused bytes 0
  uint32_t addressLength;
};

// The adapters that have a hardware address, in the system's order; false when the list
// cannot be read.
bool Plat_ListAdapters(PlatAdapter* out, int32_t capacity, int32_t* count);
// The default gateway of the kernel's IPv4 routing table as 4 bytes in network order;
// false when there is none.
bool Plat_GetDefaultGateway(uint8_t* out);
// The same from a routing table in the kernel's text form (tests give their own).
bool Plat_ParseDefaultGateway(const char* routeTable, uint8_t* out);
