// Level functions that talk to clients: announcements, game messages and short server
// commands to everyone or one player, per-xuid values and kicks.
#include <cstring>

#include "core/print.h"
#include "core/strings.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_messages.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_commands.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_stats.h"

namespace {

// Passed as the client number for a broadcast. ArgClientSlot returns the same -1 on failure, so
// its callers have to stop on a negative slot; otherwise a message for one player would go to
// everyone.
constexpr int32_t kAllClients = -1;
constexpr char kDefaultKickReason[] = "EXE_PLAYERKICKED";
// sizeof counts the terminating zero, hence the minus 1: the prefix is 16 characters long.
constexpr size_t kKickReasonPrefix = sizeof(kDefaultKickReason) - 1;

// The client slot of a player argument. Entities from 18 on have no slot: a script error.
int32_t ArgClientSlot(int32_t i) {
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(i));
  if (!ent) return -1;
  const int32_t number = G_EntityNumber(ent);
  if (number >= SV_MAX_CLIENTS || !ent->gameClient) {
    Scr_RaiseError();
    return -1;
  }
  return number;
}

// Joins the arguments from first to the last into one message, then wraps it in the command
// format. The text buffer is 76 bytes larger than message, which leaves room for the command
// letter, the quotes and the suffix.
void SendMessage(int32_t clientNum, char kind, const char* format, int32_t first) {
  char message[1024];
  G_BuildMessageFromScriptArgs(first, Scr_ArgCount() - 1, message, sizeof(message));
  char text[1100];
  Com_FormatInto(text, sizeof(text), format, kind, message);
  SV_SendGameServerCommand(clientNum, false, text);
}

void SendTextFlag(int32_t flag) {
  char text[1100];
  Com_FormatInto(text, sizeof(text), "%c \"%s\" %d", '4', Scr_ArgText(0), flag);
  SV_SendGameServerCommand(kAllClients, false, text);
}

}  // namespace

void GScr_Announcement() { SendMessage(kAllClients, 'c', "%c \"%s\" 2", 0); }

void GScr_AnnouncementToPlayer() {
  const int32_t slot = ArgClientSlot(0);
  if (slot < 0) return;
  // Argument 0 was the player, so the message starts at argument 1.
  SendMessage(slot, 'c', "%c \"%s\" 2", 1);
}

void GScr_SendGameMessageF() { SendMessage(kAllClients, 'f', "%c \"%s\"", 0); }
void GScr_SendGameMessageG() { SendMessage(kAllClients, 'g', "%c \"%s\"", 0); }

void GScr_BroadcastTextCommand4Off() { SendTextFlag(0); }
void GScr_BroadcastTextCommand4On() { SendTextFlag(1); }

void GScr_BroadcastCommand5() { SV_SendGameServerCommand(kAllClients, false, "5"); }

void GScr_BroadcastTextCommand() {
  if (Scr_ArgCount() < 1) return;
  char text[1100];
  Com_FormatInto(text, sizeof(text), "%c \"%s\"", 'e', Scr_ArgText(0));
  SV_SendGameServerCommand(kAllClients, false, text);
}

void GScr_SendTextCommand() {
  if (Scr_ArgCount() < 1) return;
  const int32_t slot = ArgClientSlot(0);
  if (slot < 0) return;
  char text[1100];
  Com_FormatInto(text, sizeof(text), "%c \"%s\"", 'e', Scr_ArgText(1));
  SV_SendGameServerCommand(slot, false, text);
}

void GScr_SetPlayerXuidValue() {
  if (Scr_ArgCount() != 3) return Scr_RaiseError();
  const int32_t slot = ArgClientSlot(0);
  if (slot < 0) return;
  if (Scr_ArgInt(1) < 0) return Scr_RaiseError();
  int32_t value = Scr_ArgInt(2);
  // Held to the signed 16-bit range: 40000 is recorded as 32767.
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  SV_RecordXuidValue(slot, value);
}

void GScr_KickPlayer() {
  const int32_t n = Scr_ArgCount();
  if (n < 1 || n > 2) return Scr_RaiseError();
  const int32_t clientNum = Scr_ArgInt(0);
  const char* reason = kDefaultKickReason;
  if (n > 1) {
    reason = Scr_ArgText(1);
    // A custom reason must begin with the default one, ignoring case: "exe_playerkicked_idle"
    // passes, while "bye" is a script error.
    if (I_CompareNoCaseN(reason, kDefaultKickReason, kKickReasonPrefix) != 0) return Scr_RaiseError();
  }
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS) return Scr_RaiseError();
  // Bad arguments are script errors, but from here on a kick the server's state rules out only
  // prints a message.
  if (!SV_IsRunning()) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Server is not running.\n");
    return;
  }
  // clientCount is tested first, so a slot is read only when it lies inside the range of clients
  // in use.
  if (clientNum >= svs.clientCount || svs.clients[clientNum].state == CS_FREE) {
    Com_PrintToChannel(CON_CHANNEL_SERVER, "Can't kick an inactive client in slot %i.\n", clientNum);
    return;
  }
  // The server's own kick: the host player's kick becomes a migration there, as from the console.
  char name[SV_NAME_SIZE];
  char guid[SV_GUID_SIZE];
  // The call takes buffers for the name and guid; nothing here reads them afterwards.
  SV_KickClient(&svs.clients[clientNum], name, sizeof(name), guid, reason);
}
