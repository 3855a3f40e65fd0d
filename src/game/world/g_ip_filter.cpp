// The IP filter list and its persistence in "g_banIPs".
#include "game/world/g_ip_filter.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/strings.h"
#include "game/world/g_settings.h"
#include "net/net_address.h"

namespace {

// Keeps a list of IPv4 masks in memory and mirrors it as text in g_banIPs. An address text goes
// through G_IPFilterParse into a slot of s_filters, and each change to the list is written back
// through G_IPFilterSave. G_IPFilterLoad rebuilds the list from the dvar at game start, and
// G_IPFilterRefusal tests an address against it. A removed slot is not closed up but marked free
// in its compare word, so s_filterCount counts free slots too.
constexpr uint32_t FREE_ENTRY = 0xFFFFFFFFu;
constexpr int32_t NUMBER_DIGITS = 127;
constexpr int32_t TEXT_SIZE = 1024;

IPMaskEntry s_filters[IP_FILTER_MAX];
int32_t s_filterCount;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool G_IPFilterParse(const char* text, IPMaskEntry* out) {
  uint32_t mask = 0;
  uint32_t compare = 0;
  const char* p = text;
  for (int32_t k = 0; k < 4; ++k) {
    if (!IsDigit(*p)) return false;
    uint32_t number = 0;
    int32_t digits = 0;
    while (IsDigit(*p)) {
      // A run longer than the number buffer makes the address malformed.
      if (++digits > NUMBER_DIGITS) return false;
      number = number * 10u + static_cast<uint32_t>(*p - '0');
      ++p;
    }
    // Only the low eight bits count, so 256 acts as 0.
    const uint32_t byte = number & 0xFFu;
    compare |= byte << (8 * k);
    if (byte) mask |= 0xFFu << (8 * k);
    if (!*p) break;
    ++p;
  }
  out->mask = mask;
  out->compare = compare;
  return true;
}

void G_IPFilterAdd(const char* text) {
  int32_t i = 0;
  while (i < s_filterCount && s_filters[i].compare != FREE_ENTRY) ++i;
  if (i == s_filterCount) {
    if (s_filterCount == IP_FILTER_MAX) {
      Com_PrintToChannel(CON_CHANNEL_SERVER, "IP filter list is full\n");
      return;
    }
    ++s_filterCount;
  }
  if (!G_IPFilterParse(text, &s_filters[i])) s_filters[i].compare = FREE_ENTRY;
  G_IPFilterSave();
}

void G_IPFilterRemove() {
  if (Cmd_Argc() < 2) {
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "Usage:  sv removeip <ip-mask>\n");
    return;
  }
  char text[TEXT_SIZE];
  I_CopyTerminated(text, Cmd_Argv(1), sizeof(text));
  IPMaskEntry wanted;
  if (!G_IPFilterParse(text, &wanted)) return;
  for (int32_t i = 0; i < s_filterCount; ++i) {
    if (s_filters[i].mask == wanted.mask && s_filters[i].compare == wanted.compare) {
      s_filters[i].compare = FREE_ENTRY;
      G_IPFilterSave();
      return;
    }
  }
  Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "Didn't find %s.\n", text);
}

void G_IPFilterLoad() {
  s_filterCount = 0;
  char text[TEXT_SIZE];
  // The work is done on a copy because each G_IPFilterAdd below saves the list and so rewrites the
  // dvar being read.
  I_CopyTerminated(text, g_banIPs ? g_banIPs->current.string : "", sizeof(text));
  char* p = text;
  for (;;) {
    char* blank = std::strchr(p, ' ');
    // Only a token that a blank follows is taken.
    if (!blank) break;
    *blank = 0;
    G_IPFilterAdd(p);
    p = blank + 1;
  }
}

void G_IPFilterSave() {
  char text[TEXT_SIZE];
  text[0] = 0;
  size_t used = 0;
  for (int32_t i = 0; i < s_filterCount; ++i) {
    const uint32_t c = s_filters[i].compare;
    if (c == FREE_ENTRY) continue;
    char one[20];
    // The blank after each address is needed, also after the last one, because G_IPFilterLoad
    // takes only tokens that a blank follows.
    const int32_t n = std::snprintf(one, sizeof(one), "%u.%u.%u.%u ", c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu,
                                    c >> 24);
    if (used + static_cast<size_t>(n) >= sizeof(text)) break;
    std::memcpy(text + used, one, static_cast<size_t>(n) + 1);
    used += static_cast<size_t>(n);
  }
  if (g_banIPs) Dvar_SetFromString(g_banIPs, text);
}

bool G_IPFilterMatches(const uint8_t* ip) {
  // The first number goes in the lowest byte, the same layout the parser gives mask and compare.
  const uint32_t address = static_cast<uint32_t>(ip[0]) | static_cast<uint32_t>(ip[1]) << 8 |
                           static_cast<uint32_t>(ip[2]) << 16 | static_cast<uint32_t>(ip[3]) << 24;
  for (int32_t i = 0; i < s_filterCount; ++i) {
    const IPMaskEntry& e = s_filters[i];
    if (e.compare == FREE_ENTRY) continue;
    if ((address & e.mask) == e.compare) return true;
  }
  return false;
}

const char* G_IPFilterRefusal(const NetAddress* address) {
  if (address->kind != NA_IP || !G_IPFilterMatches(address->ip)) return nullptr;
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Refused a connection from filtered address %u.%u.%u.%u\n", address->ip[0],
                     address->ip[1], address->ip[2], address->ip[3]);
  return "EXE_ERR_BANNED_PERM";
}

int32_t G_IPFilterCount() { return s_filterCount; }
const IPMaskEntry* G_IPFilterEntry(int32_t index) {
  return index >= 0 && index < s_filterCount ? &s_filters[index] : nullptr;
}
