// The server's console commands that start, change and stop a map and drop a client.
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/error_recovery.h"
#include "core/print.h"
#include "core/strings.h"
#include "server/sv_local.h"
#include "server/sv_pending.h"

namespace {

struct ServerCommand {
  const char* name;
  CmdHandler handler;
  CmdRecord console;
  CmdRecord server;
};

// The map name as the command takes it: a leading "maps/mp/" and a ".d3dbsp" ending go,
// '%' becomes '_', and the name is lower-cased. False when what is left is longer than a map
// name may be (it is refused, not cut).
bool CleanMapName(const char* in, char* out, size_t size) {
  if (!I_CompareNoCaseN(in, "maps/mp/", 8)) in += 8;
  size_t length = std::strlen(in);
  if (length >= 7 && !I_CompareNoCase(in + length - 3, "bsp")) length -= 7;
  if (length >= size) return false;
  std::memcpy(out, in, length);
  out[length] = 0;
  for (char* p = out; *p; ++p)
    if (*p == '%') *p = '_';
  I_ToLowerInPlace(out);
  return true;
}

void MapCommand() {
  if (Cmd_Argc() < 2) return;
  char map[64];
  // A name from any source must be a plain map name whose zone exists.
  if (!CleanMapName(Cmd_Argv(1), map, sizeof(map)) || !SV_IsValidMapName(map)) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "WARNING: invalid map name \"%s\"\n", Cmd_Argv(1));
    return;
  }
  if (!SV_MapExists(map)) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Can't find map: %s\n", map);
    return;
  }
  bool keepResources = Cmd_Argc() > 2 && std::atoi(Cmd_Argv(2)) != 0;
  bool keepClients = Cmd_Argc() > 3 && std::atoi(Cmd_Argv(3)) != 0;
  SV_SpawnMap(map, keepResources, keepClients, keepClients ? 1 : 0);
}

void KillServerCommand() { Com_ShutdownServer("EXE_SERVERKILLED"); }

void DropClientCommand() {
  if (!SV_IsRunning()) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Server is not running.\n");
    return;
  }
  if (Cmd_Argc() < 2) return;
  const char* text = Cmd_Argv(1);
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (!*text || *end || n < 0 || n >= SV_GetClientCount()) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Bad client slot: %s\n", text);
    return;
  }
  ServerClient* client = SV_GetClient(static_cast<int32_t>(n));
  if (client->state < CS_CONNECTED) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Client %li is not active\n", n);
    return;
  }
  SV_DisconnectClient(client, Cmd_Argc() > 2 ? Cmd_Argv(2) : "EXE_PLAYERKICKED", true);
}

ServerCommand s_commands[] = {
    {"map", MapCommand, {}, {}},
    {"killserver", KillServerCommand, {}, {}},
    {"dropClient", DropClientCommand, {}, {}},
};

}  // namespace

void SV_RegisterCommands() {
  // Linked twice: the console runs them through the server list with the thread paused.
  for (ServerCommand& c : s_commands) {
    Cmd_LinkCommand(c.name, Com_EmptyHandler, &c.console);
    Cmd_LinkServerCommand(c.name, c.handler, &c.server);
  }
}
