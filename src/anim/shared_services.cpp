// Small services other subsystems call.
#include "anim/shared_services.h"

#include <cstring>

#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/win/sysinfo.h"

namespace {

// Copies the text up to the next backslash or the end, cut to 511 characters; returns the end.
const char* ReadPart(const char* s, char* out) {
  size_t n = 0;
  while (*s && *s != '\\') {
    if (n < 511) out[n++] = *s;
    ++s;
  }
  out[n] = 0;
  return s;
}

}  // namespace

// A client's userinfo is shown here: its keys and values come from outside.
void Info_Print(const char* info) {
  char part[512];
  char key[COM_PRINTABLE_SIZE];
  const char* s = info;
  if (*s == '\\') ++s;
  while (*s) {
    s = ReadPart(s, part);
    I_EscapeControls(key, sizeof(key), part);
    const size_t length = std::strlen(key);
    if (length < 20) {
      std::memset(key + length, ' ', 20 - length);
      key[20] = 0;
    }
    Com_PrintToConsole(CON_CHANNEL_SERVER, "%s", key);
    if (!*s) {
      Com_PrintToConsole(CON_CHANNEL_SERVER, "MISSING VALUE\n");
      return;
    }
    ++s;
    s = ReadPart(s, part);
    Com_PrintToConsole(CON_CHANNEL_SERVER, "%s\n", Com_Printable(part));
    if (*s) ++s;
  }
}

int32_t Com_GetRequiredBandwidth(int32_t players) { return Com_BandwidthForPlayers(players); }

int32_t Com_GetMaxPlayersForCpuSpeed() {
  SysInfo info;
  Sys_GetSystemInfo(&info);
  return Com_PlayersForCpuSpeed(info.configureGHz);
}

int32_t R_CompareUInt16(const void* a, const void* b) {
  uint16_t x, y;
  std::memcpy(&x, a, 2);
  std::memcpy(&y, b, 2);
  return x < y ? -1 : (x > y ? 1 : 0);
}
