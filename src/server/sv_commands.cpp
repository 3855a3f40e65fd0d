// The server's console commands: listings, kicks and bans, map changes and restarts,
// shutdown and host migration. Every handler runs on the main thread with the server thread
// paused (the console executor pauses it for the commands of the server list).
#include <cstdlib>
#include <cstring>

#include "anim/shared_services.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error_recovery.h"
#include "core/lobby_swap.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "database/db_thread.h"
#include "net/net_address.h"
#include "net/net_oob.h"
#include "server/sv_bans.h"
#include "server/sv_commands.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_pending.h"
#include "server/sv_snapshot.h"

namespace {

// Longer reasons are cut to 63 characters and the terminator.
constexpr int32_t kKickReasonSize = 64;

// One command with a record for each of the two lists it is linked into. The lists are given the
// address of these records, so the tables holding them are static.
struct ServerCommand {
  const char* name;
  CmdHandler handler;
  CmdRecord console;
  CmdRecord server;
};

struct PendingRestart {
  bool requested;
  bool full;
  // Stays set after a restart has run, and SV_MapCommand uses it too; SV_ForgetPendingMapRestart
  // clears it.
  int32_t keepClients;
};

PendingRestart s_restart;
// The reason of a host kick that became a host migration.
char s_hostKickReason[kKickReasonSize];
// The reset time of the last fast restart that ran.
int32_t s_lastResetTime = -1;
bool s_commandsAdded;

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Com_PrintToChannelV(CON_CHANNEL_SERVER, format, args);
  va_end(args);
}

bool RequireRunning() {
  if (SV_IsRunning()) return true;
  Print("Server is not running.\n");
  return false;
}

void ColorlessName(const char* name, char* out, size_t size) {
  // The name is cut to the buffer first and stripped after, so colour codes count towards the cut.
  I_CopyTerminated(out, name, size);
  I_StripColorCodes(out);
}

// The host plays on the server's own machine and is known by its loopback address.
bool IsHostPlayer(const ServerClient* client) { return client->channel.remoteAddress.kind == NA_LOOPBACK; }

void TellEveryoneCannotKickHost() {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state >= CS_CONNECTED) SV_QueueServerCommand(c, false, "%c \"EXE_CANNOTKICKHOSTPLAYER\"", 'e');
  }
}

// Runs later from the command queue, so it takes the reason from the static buffer, not from the
// caller's string.
void StartHostKickMigration(int32_t) { SV_StartHostMigration(s_hostKickReason, 1); }

// The map name as the command takes it: a leading "maps/mp/" and a ".d3dbsp" ending go,
// '%' becomes '_', and the name is lower-cased. False when what is left is longer than a map
// name may be (it is refused, not cut).
bool CleanMapName(const char* in, char* out, size_t size) {
  // Example: "maps/mp/MP_Test.d3dbsp" loses 8 characters in front and 7 at the end, and becomes
  // "mp_test".
  if (!I_CompareNoCaseN(in, "maps/mp/", 8)) in += 8;
  size_t length = std::strlen(in);
  if (length >= 7 && !I_CompareNoCase(in + length - 3, "bsp")) length -= 7;
  // A length equal to size is refused too, since the terminator needs a byte.
  if (length >= size) return false;
  std::memcpy(out, in, length);
  out[length] = 0;
  for (char* p = out; *p; ++p)
    if (*p == '%') *p = '_';
  I_ToLowerInPlace(out);
  return true;
}

// ---- Kicks and bans ----

void KickAndReport(ServerClient* client, bool byName) {
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  const char* reason = Cmd_Argc() > 2 ? Cmd_Argv(2) : "EXE_PLAYERKICKED";
  const bool host = IsHostPlayer(client);
  // For the host the name and guid come back empty, so there is nothing to report or to ban for a
  // time. The guid is used from the local copy taken before the disconnect.
  if (!SV_KickClient(client, name, sizeof(name), guid, reason) || host) return;  // a host kick became a migration
  if (byName) Print("\"%s\" (guid \"%s\") was kicked for cheating.\n", Com_Printable(name), Com_Printable(guid));
  else Print("%s (guid \"%s\") was kicked for cheating\n", Com_Printable(name), Com_Printable(guid));
  SV_RecordTempBan(guid);
}

void KickAll() {
  const char* reason = Cmd_Argc() > 2 ? Cmd_Argv(2) : "EXE_PLAYERKICKED";
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    // The host is not left out: SV_KickClient turns its kick into a migration or refuses it, and
    // the loop goes on with the others.
    if (c->state == CS_FREE) continue;
    char name[SV_NAME_SIZE];
    char guid[SV_GUID_SIZE];
    SV_KickClient(c, name, sizeof(name), guid, reason);
  }
}

void PrintKickUsage() {
  Print("Usage: %s \"player name\" <optional reason>\n%s all = kick everyone\n", Cmd_Argv(0), Cmd_Argv(0));
}

void DropCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
    PrintKickUsage();
    return;
  }
  // The search is silent because "all" may be meant. A player who is really called "all" is found
  // first, and then only that player is dropped.
  ServerClient* client = SV_FindClientByName(false);
  if (!client) {
    if (!I_CompareNoCase(Cmd_Argv(1), "all")) KickAll();
    else Print("Player \"%s\" is not on the server.\n", Cmd_Argv(1));
    return;
  }
  const char* reason = Cmd_Argc() > 2 ? Cmd_Argv(2) : "EXE_PLAYERKICKED";
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  // Unlike kick, this neither reports the kick nor records a temporary ban.
  SV_KickClient(client, name, sizeof(name), guid, reason);
}

void DropClientCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
    Print("Usage: %s <client number> <optional reason>\n", Cmd_Argv(0));
    return;
  }
  ServerClient* client = SV_FindClientBySlot();
  if (!client) return;
  const char* reason = Cmd_Argc() > 2 ? Cmd_Argv(2) : "EXE_PLAYERKICKED";
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  SV_KickClient(client, name, sizeof(name), guid, reason);
}

void KickCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
    PrintKickUsage();
    return;
  }
  // Serves both kick and tempBan: through KickAndReport, either one records a temporary ban.
  ServerClient* client = SV_FindClientByName(true);
  if (client) KickAndReport(client, true);
}

void KickClientCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() < 2 || Cmd_Argc() > 3) {
    Print("Usage: %s <client number> <optional reason>\n", Cmd_Argv(0));
    return;
  }
  ServerClient* client = SV_FindClientBySlot();
  if (client) KickAndReport(client, false);
}

void BanCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() != 2) {
    Print("Usage: ban \"player name\"\n");
    return;
  }
  ServerClient* client = SV_FindClientByName(true);
  if (client) SV_BanClient(client);
}

void BanClientCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() != 2) {
    Print("Usage: banClient <client number>\n");
    return;
  }
  ServerClient* client = SV_FindClientBySlot();
  if (client) SV_BanClient(client);
}

void UnbanCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() != 2) {
    Print("Usage: unban \"player name\"\n");
    return;
  }
  SV_UnbanCommand(Cmd_Argv(1));
}

// ---- Listings ----

void PadTo(int32_t printed, int32_t width) {
  // Example: a name of 10 visible characters gets 6 spaces for a width of 16. Text already as wide
  // as the column gets none.
  for (int32_t i = printed; i < width; ++i) Print(" ");
}

void StatusCommand() {
  if (!RequireRunning()) return;
  Print("map: %s\n", SV_DvarString("mapname"));
  Print("num score ping guid                             name            lastmsg address               qport rate\n");
  Print("--- ----- ---- -------------------------------- --------------- ------- --------------------- ----- -----\n");
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    const ServerClient* c = &svs.clients[i];
    if (c->state == CS_FREE) continue;
    Print("%3i ", i);
    // The score function is an optional export of the game module; without it the column shows 0.
    Print("%5i ", SV_Game()->getClientScore ? SV_Game()->getClientScore(i) : 0);
    if (c->state == CS_CONNECTED) Print("CNCT ");
    else if (c->state == CS_ZOMBIE) Print("ZMBI ");
    else Print("%4i ", c->ping < 9999 ? c->ping : 9999);
    Print("%32s ", Com_Printable(c->guid));
    const char* name = Com_Printable(c->name);
    // The ^7 sets the colour back, so a coloured name does not tint the rest of the row. PadTo is
    // given the length without colour codes, as those take no room on screen.
    Print("%s^7", name);
    PadTo(I_LengthWithoutColors(name), 16);
    Print("%7i ", svs.time - c->lastReceiveTime);
    const char* address = NET_AddressToString(&c->channel.remoteAddress);
    Print("%s", address);
    PadTo(static_cast<int32_t>(std::strlen(address)), 21);
    Print(" %5i", c->rate);
    Print("\n");
  }
  Print("\n");
}

void ServerInfoCommand() {
  Print("Server info settings:\n");
  char info[MAX_CONFIGSTRING_TEXT + 1];
  SV_GetConfigstring(CS_SERVERINFO, info, sizeof(info));
  Info_Print(info);
}

void DumpUserCommand() {
  if (!RequireRunning()) return;
  if (Cmd_Argc() != 2) {
    Print("Usage: dumpuser \"user name\"\n");
    return;
  }
  ServerClient* client = SV_FindClientByName(true);
  if (!client) return;
  Print("userinfo\n");
  Print("--------\n");
  Info_Print(client->userinfo);
}

// ---- Maps and restarts ----

void MapCommand() {
  if (Cmd_Argc() < 2) {
    Print("Usage: map <map name>\n");
    return;
  }
  // "map mp_test 0 1" loads without keeping resources and stores 1 as keepClients. Without the
  // third argument the value stored earlier applies.
  if (Cmd_Argc() > 3) s_restart.keepClients = std::atoi(Cmd_Argv(3));
  SV_MapCommand(Cmd_Argv(1), Cmd_Argc() > 2 && std::atoi(Cmd_Argv(2)) != 0);
}

void RequestRestart(bool full) {
  s_restart.requested = true;
  s_restart.full = full;
  // On a running server the request waits for the next call of SV_RunPendingMapRestart. Without
  // one it is handled now, which prints the message and clears the request.
  if (!SV_IsRunning()) SV_RunPendingMapRestart();
}

void MapRestartCommand() { RequestRestart(true); }
void FastRestartCommand() { RequestRestart(false); }

void KillServerCommand() { Com_ShutdownServer("EXE_SERVERKILLED"); }

void HostMigrationStartCommand() {
  // A second migration is not started while one is under way.
  if (!SV_IsRunning() || SV_IsMigrating()) return;
  int32_t reason = Cmd_Argc() > 1 ? std::atoi(Cmd_Argv(1)) : 1;
  SV_StartHostMigration(nullptr, reason);
}

void HostMigrationBackoutCommand() {
  if (!SV_IsRunning() || SV_IsMigrating()) return;
  SV_StartHostMigration(nullptr, 3);
}

// Several names share a handler, which can tell them apart by Cmd_Argv(0) alone, as the usage
// texts do. The empty records are filled in when the commands are linked.
ServerCommand s_commands[] = {
    {"status", StatusCommand, {}, {}},
    {"drop", DropCommand, {}, {}},
    {"dropClient", DropClientCommand, {}, {}},
    {"kick", KickCommand, {}, {}},
    {"tempBan", KickCommand, {}, {}},
    {"kickClient", KickClientCommand, {}, {}},
    {"tempBanClient", KickClientCommand, {}, {}},
    {"ban", BanCommand, {}, {}},
    {"banClient", BanClientCommand, {}, {}},
    {"unban", UnbanCommand, {}, {}},
    {"serverinfo", ServerInfoCommand, {}, {}},
    {"dumpuser", DumpUserCommand, {}, {}},
    {"map_restart", MapRestartCommand, {}, {}},
    {"fast_restart", FastRestartCommand, {}, {}},
    {"map", MapCommand, {}, {}},
    {"killserver", KillServerCommand, {}, {}},
    {"hostmigration_start", HostMigrationStartCommand, {}, {}},
    {"hostmigration_start_backout", HostMigrationBackoutCommand, {}, {}},
};

// The handlers are empty until SV_AddDedicatedServerCommands takes them over from commands that
// are already registered.
ServerCommand s_dedicatedCommands[] = {
    {"ds_startup", nullptr, {}, {}},
    {"ds_shutdown", nullptr, {}, {}},
};

void RestartClientsAfterFastRestart(bool levelRunning) {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    // Free, zombie and reserved slots have no player to carry over.
    if (c->state <= CS_RESERVED) continue;
    SV_AddReliableCommand(c, true, levelRunning ? "k" : "v");
    // With the marker cleared, SV_ClientEnterActive takes the normal begin path and not the
    // restore path.
    c->restoreMarker = 0;
    // The game module was started anew, so the clients must be connected to it again. A returned
    // string is the reason for a refusal, and null means accepted.
    const char* refusal = SV_Game()->clientConnect(i, c->scriptObject);
    if (refusal) {
      SV_DisconnectClient(c, refusal, true);
      continue;
    }
    // Clients that are still loading are left as they are; they become active through their own
    // messages.
    if (c->state == CS_ACTIVE) SV_ClientEnterActive(c, &c->lastCmd);
  }
}

}  // namespace

ServerClient* SV_FindClientByName(bool report) {
  if (!RequireRunning()) return nullptr;
  if (Cmd_Argc() < 2) {
    Print("No player specified.\n");
    return nullptr;
  }
  const char* wanted = Cmd_Argv(1);
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_FREE) continue;
    // The name matches with or without its colour codes, in any case: "^1Ann" is found as "^1ann"
    // and as "ann". The lowest matching slot wins, and zombies count as well.
    if (!I_CompareNoCase(c->name, wanted)) return c;
    char clean[SV_NAME_SIZE];
    ColorlessName(c->name, clean, sizeof(clean));
    if (!I_CompareNoCase(clean, wanted)) return c;
  }
  if (report) Print("Player \"%s\" is not on the server.\n", wanted);
  return nullptr;
}

ServerClient* SV_FindClientBySlot() {
  if (!RequireRunning()) return nullptr;
  if (Cmd_Argc() < 2) {
    Print("No player specified.\n");
    return nullptr;
  }
  const char* text = Cmd_Argv(1);
  // An empty argument is no number. Signs and spaces are refused as well, so strtol sees nothing
  // but digits.
  bool digits = *text != 0;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') digits = false;
  if (!digits) {
    Print("Bad slot number: %s\n", text);
    return nullptr;
  }
  // Long digit strings are no client number either; they must not overflow the conversion.
  long n = std::strlen(text) > 6 ? 1000000 : std::strtol(text, nullptr, 10);
  if (n < 0 || n >= svs.clientCount) {
    Print("Bad client slot: %li\n", n);
    return nullptr;
  }
  ServerClient* client = &svs.clients[n];
  if (client->state == CS_FREE) {
    Print("Client %li is not active\n", n);
    return nullptr;
  }
  return client;
}

// True means that the client was disconnected or that a migration is queued or under way; false
// means that the host was not kicked. The outputs are filled only for a real disconnect and are
// empty otherwise. guidOut must hold SV_GUID_SIZE bytes.
bool SV_KickClient(ServerClient* client, char* nameOut, int32_t size, char* guidOut, const char* reason) {
  if (size > 0) nameOut[0] = 0;
  guidOut[0] = 0;
  if (IsHostPlayer(client)) {
    // The host's leaving ends its server, so an online match that is not private and allows
    // migration moves to another host instead.
    if (!SV_DvarBool("xblive_privatematch") && SV_DvarBool("onlinegame") && !SV_DvarBool("squad_no_migrations")) {
      // Nothing is queued twice, and the reason of the migration under way is kept.
      if (SV_IsMigrating()) return true;
      I_CopyTerminated(s_hostKickReason, reason ? reason : "", sizeof(s_hostKickReason));
      // The migration is queued and not started here, in the middle of a kick. The reason is
      // copied first because the caller's string may be gone by then.
      Cmd_QueueCallback(0, StartHostKickMigration);
      return true;
    }
    TellEveryoneCannotKickHost();
    return false;
  }
  // Name and guid are copied before the disconnect, while the slot still holds them.
  ColorlessName(client->name, nameOut, static_cast<size_t>(size));
  I_CopyTerminated(guidOut, client->guid, SV_GUID_SIZE);
  SV_DisconnectClient(client, reason && *reason ? reason : "EXE_PLAYERKICKED", true);
  // The time since the last message, as the status listing shows it, now counts from the kick.
  client->lastReceiveTime = svs.time;
  return true;
}

void SV_KickClientSlot(int32_t clientNum, const char* reason) {
  // The number comes from a caller, so it is checked here; a number out of range or a free slot is
  // ignored.
  if (clientNum < 0 || clientNum >= svs.clientCount) return;
  ServerClient* client = &svs.clients[clientNum];
  if (client->state == CS_FREE) return;
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  SV_KickClient(client, name, sizeof(name), guid, reason);
}

void SV_BanClient(ServerClient* client) {
  if (IsHostPlayer(client)) {
    TellEveryoneCannotKickHost();
    return;
  }
  // A ban is keyed by guid: a client without one cannot be banned, and one that is already listed
  // is not listed again.
  if (!client->guid[0] || SV_IsGuidPermanentlyBanned(client->guid)) return;
  // The ban is written before the disconnect; if writing fails, the client stays.
  if (!SV_AppendPermanentBan(client->guid, client->name)) return;
  SV_DisconnectClient(client, "EXE_PLAYERKICKED", true);
  client->lastReceiveTime = svs.time;
}

void SV_UnbanCommand(const char* text) { SV_UnbanName(text); }

bool SV_MapExists(const char* name) {
  char map[64];
  // The name is cleaned first, so "maps/mp/MP_Test.d3dbsp" and "mp_test" get the same answer.
  // SV_MapZoneExists does no cleaning of its own.
  return CleanMapName(name, map, sizeof(map)) && SV_MapZoneExists(map);
}

bool SV_MapZoneExists(const char* name) { return SV_IsValidMapName(name) && DB_FastFileExists(name); }

void SV_MapCommand(const char* name, bool keepResources) {
  char map[64];
  // A name from any source must be a plain map name whose zone exists.
  if (!CleanMapName(name, map, sizeof(map)) || !SV_IsValidMapName(map)) {
    Print("WARNING: invalid map name \"%s\"\n", name);
    return;
  }
  if (!SV_MapZoneExists(map)) {
    Print("Can't find map: %s\n", map);
    return;
  }
  Com_ResetLobbySwapBuffer();
  Com_FillLobbySwapBuffer();
  int32_t keepClients = s_restart.keepClients;
  if (const Dvar* gameType = Dvar_Find("g_gametype")) Dvar_ClearModified(gameType);
  SV_SpawnMap(map, keepResources, keepClients != 0, keepClients);
}

bool SV_RunPendingMapRestart() {
  // True tells the caller that a request was handled, even if the restart itself ended early.
  if (!s_restart.requested) return false;
  SV_MapRestart(s_restart.keepClients, s_restart.full);
  return true;
}

void SV_ForgetPendingMapRestart() { s_restart = {}; }

bool SV_IsMapRestartPending() { return s_restart.requested; }

void SV_RequestScriptRestart(int32_t keepClients) {
  // Only notes the request, unlike RequestRestart, which may run it at once. A script's restart is
  // a fast one, unless SV_MapRestart finds a reason for a full one.
  s_restart.requested = true;
  s_restart.full = false;
  s_restart.keepClients = keepClients;
}

void SV_MapRestart(int32_t keepClients, bool full) {
  // The server thread is halted before any server state is touched. The request is cleared ahead
  // of the running test, so that a request without a server does not linger.
  Com_HaltServerThread();
  s_restart.requested = false;
  if (!RequireRunning()) return;
  // Defining the game-type settings again takes up a latched value.
  const Dvar* gameType = Dvar_DefineString("g_gametype", "war", 0x482, "Game Type");
  Dvar_DefineBool("g_hardcore", false, 0x480, "Hardcore?");
  const Dvar* maxClients = Dvar_Find("sv_maxclients");
  // Another game type than the running game's means a full restart. The type the running
  // game started with is what counts: the host's game start sets the setting too, and that
  // set is no change.
  const char* running = SV_IsGameModuleLoaded() ? SV_GetRunningGameType() : nullptr;
  // Without a loaded game module there is no type to compare with, and nothing counts as changed.
  // Case makes no difference: "WAR" equals "war".
  const bool gameTypeChanged = gameType && running && I_CompareNoCase(gameType->current.string, running) != 0;
  if (gameType) Dvar_ClearModified(gameType);
  // A changed sv_maxclients also needs the full path, as the fast one goes on with the present
  // slots.
  if ((maxClients && maxClients->modified) || gameTypeChanged || full) {
    char map[64];
    // The name is copied because starting the map may set the very setting it comes from.
    I_CopyTerminated(map, SV_DvarString("mapname"), sizeof(map));
    SV_SpawnMap(map, false, keepClients != 0, 1);
    return;
  }
  // Two requests before anything ran restart once.
  if (svs.time == s_lastResetTime) return;
  Sys_GetThreadContext()->dvarChangeMask = ~static_cast<uint32_t>(DVAR_THREAD_200);
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state > CS_RESERVED) NET_SendOutOfBandText(2, &svs.clients[i].channel.remoteAddress, "fastrestart");
  svs.numSnapshotEntities = 0;
  svs.numSnapshotClients = 0;
  svs.numSnapshotAgents = 0;
  SV_ResetFrameCounters();
  // Flips one bit, so the value after each restart differs from the one just before it.
  svs.snapshotFlagBase ^= 0x4;
  sv.fastRestart = 1;
  // Must be read before runState is overwritten; it decides which command the clients are sent.
  const bool levelRunning = sv.runState == SS_GAME;
  sv.runState = SS_LOADING;
  sv.restartTime = svs.time;
  uint8_t id = SV_GetServerIdByte();
  // Steps the low half and keeps the high one: 0x2F becomes 0x20, not 0x30. SV_ReadClientMessage
  // relies on this to tell a fast restart from another map.
  SV_SetServerIdByte(static_cast<uint8_t>((id & 0xF0) | ((id + 1) & 0x0F)));
  SV_RefreshPlayerInfos();
  // The old game is shut down before the new one starts, and the clients are connected after that,
  // since clientConnect needs the started module.
  SV_Game()->shutdown(0);
  SV_StartGameModule(true);
  // The level runs again once the configstrings are set; until then the clients are connected
  // to a loading level.
  RestartClientsAfterFastRestart(levelRunning);
  SV_SetInitialConfigstrings();
  s_lastResetTime = svs.time;
}

void SV_RegisterCommands() {
  // The flag alone is not enough: if the server list no longer holds "status", the commands are
  // linked again.
  if (s_commandsAdded && Cmd_FindServerCommand("status")) return;
  s_commandsAdded = true;
  // Linked twice: the console runs them through the server list with the thread paused.
  for (ServerCommand& c : s_commands) {
    // The console record has an empty handler; the real one is reached through the server record.
    Cmd_LinkCommand(c.name, Com_EmptyHandler, &c.console);
    Cmd_LinkServerCommand(c.name, c.handler, &c.server);
  }
  SV_AddDedicatedServerCommands();
}

void SV_AddDedicatedServerCommands() {
  // The host's start and shutdown commands change server state too: they move to the
  // server list so that they run with the server thread paused.
  for (ServerCommand& c : s_dedicatedCommands) {
    const CmdRecord* existing = Cmd_FindCommand(c.name);
    // An empty handler means that the command was moved earlier, so repeated calls do no harm. A
    // command that is not registered yet is skipped and can be picked up by a later call.
    if (!existing || existing->handler == Com_EmptyHandler) continue;
    // The handler must be saved before the unlink, because the record linked next under this name
    // has the empty one.
    c.handler = existing->handler;
    Cmd_UnlinkCommand(c.name);
    Cmd_LinkCommand(c.name, Com_EmptyHandler, &c.console);
    Cmd_LinkServerCommand(c.name, c.handler, &c.server);
  }
}
