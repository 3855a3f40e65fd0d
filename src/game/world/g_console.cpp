// The game's server-console commands: the IP filter list and "say".
#include "game/world/g_console.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/print.h"
#include "core/strings.h"
#include "game/players/p_client_life.h"
#include "game/world/g_ip_filter.h"
#include "server/sv_game_services.h"

namespace {

constexpr int32_t TEXT_SIZE = 1024;

bool NameIs(const char* name, const char* word) { return I_CompareNoCase(name, word) == 0; }

// The marker bytes that open or close localised keys become '.' and a double quote an
// apostrophe, as in player chat, so the operator's line cannot break out of its quotes.
void ScrubSayText(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p == '\x16' || *p == '\x1e' || *p == '\x1f') *p = '.';
    else if (*p == '"') *p = '\'';
  }
}

}  // namespace

bool G_HandleServerConsoleCommand() {
  const char* name = Cmd_Argv(0);
  if (NameIs(name, "addip")) {
    if (Cmd_Argc() < 2) {
      Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "Usage:  addip <ip-mask>\n");
      return true;
    }
    char text[TEXT_SIZE];
    I_CopyTerminated(text, Cmd_Argv(1), sizeof(text));
    G_IPFilterAdd(text);
    return true;
  }
  if (NameIs(name, "removeip")) {
    G_IPFilterRemove();
    return true;
  }
  if (NameIs(name, "listip")) {
    Cmd_InsertText(0, "g_banIPs\n");
    return true;
  }
  if (NameIs(name, "say")) {
    char text[TEXT_SIZE];
    I_CopyTerminated(text, G_ConcatArgs(1), sizeof(text));
    ScrubSayText(text);
    char line[TEXT_SIZE + 32];
    std::snprintf(line, sizeof(line), "%c \"GAME_SERVER\x1F: %s\"", 'e', text);
    SV_SendGameServerCommand(-1, false, line);
    return true;
  }
  return false;
}
