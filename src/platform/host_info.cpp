/*
 * Reads the local host name, then asks the resolver for the official name, aliases and IPv4
 * addresses.
 */
#include "platform/host_info.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

bool Plat_GetHostInfo(PlatHostInfo* out) {
  // The strncpy calls below stop one byte short of each field, so these zeros supply the
  // terminators; the counts start at 0 here too.
  std::memset(out, 0, sizeof(*out));
  if (gethostname(out->name, sizeof(out->name) - 1) != 0) return false;
  out->name[sizeof(out->name) - 1] = 0;
  hostent entry;
  hostent* result = nullptr;
  char work[8192];
  int herr = 0;
  // A failed lookup still succeeds overall, with the name as gethostname gave it.
  if (gethostbyname_r(out->name, &entry, work, sizeof(work), &result, &herr) != 0 || !result) return true;
  if (result->h_name && result->h_name[0]) {
    std::strncpy(out->name, result->h_name, sizeof(out->name) - 1);
  }
  for (char** alias = result->h_aliases; alias && *alias && out->aliasCount < PLAT_HOST_MAX_ALIASES; ++alias) {
    std::strncpy(out->aliases[out->aliasCount], *alias, sizeof(out->aliases[0]) - 1);
    ++out->aliasCount;
  }
  // Each address slot holds four bytes, so other address families leave the list empty.
  if (result->h_addrtype == AF_INET && result->h_length == 4) {
    for (char** a = result->h_addr_list; a && *a && out->addressCount < PLAT_HOST_MAX_ADDRESSES; ++a) {
      std::memcpy(out->addresses[out->addressCount], *a, 4);
      ++out->addressCount;
    }
  }
  return true;
}
