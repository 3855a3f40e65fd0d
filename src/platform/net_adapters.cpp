// Adapters through getifaddrs (link-level entries) and the gateway from /proc/net/route.
#include "platform/net_adapters.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool Plat_ListAdapters(PlatAdapter* out, int32_t capacity, int32_t* count) {
  *count = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* entry = list; entry && *count < capacity; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen == 0) continue;
    PlatAdapter& adapter = out[(*count)++];
    std::memset(&adapter, 0, sizeof(adapter));
    std::snprintf(adapter.name, sizeof(adapter.name), "%s", entry->ifa_name ? entry->ifa_name : "");
    adapter.addressLength = link->sll_halen < 8 ? link->sll_halen : 8;
    std::memcpy(adapter.address, link->sll_addr, adapter.addressLength);
  }
  freeifaddrs(list);
  return true;
}

bool Plat_ParseDefaultGateway(const char* routeTable, uint8_t* out) {
  if (!routeTable) return false;
  const char* line = std::strchr(routeTable, '\n');  // the header line
  while (line) {
    ++line;
    char name[64];
    unsigned long destination = 0, gateway = 0, flags = 0;
    // Iface Destination Gateway Flags ...: hexadecimal words in the machine's byte order.
    if (std::sscanf(line, "%63s %lx %lx %lx", name, &destination, &gateway, &flags) == 4) {
      constexpr unsigned long kRouteUp = 0x1, kRouteGateway = 0x2;
      if (destination == 0 && (flags & kRouteUp) && (flags & kRouteGateway) && gateway != 0) {
        uint32_t word = static_cast<uint32_t>(gateway);
        std::memcpy(out, &word, 4);
        return true;
      }
    }
    line = std::strchr(line, '\n');
  }
  return false;
}

bool Plat_GetDefaultGateway(uint8_t* out) {
  FILE* file = std::fopen("/proc/net/route", "r");
  if (!file) return false;
  char table[16384];
  size_t n = std::fread(table, 1, sizeof(table) - 1, file);
  std::fclose(file);
  table[n] = 0;
  return Plat_ParseDefaultGateway(table, out);
}
