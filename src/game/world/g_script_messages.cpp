// Messages from script arguments: the separators tell the client which parts to localise, so
// no part may carry them itself.
#include "game/world/g_script_messages.h"

#include <cstring>

#include "core/strings.h"
#include "game/builtins/gscr_args.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_value.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Turns a range of script arguments into one bounded text and sends it to a client as a quoted
// server command. G_SendGameMessageToClient passes its whole argument list to
// G_BuildMessageFromScriptArgs, which converts each argument to text, puts a marker byte in front
// and copies it in. An argument that can't be used ends the build early, and what was joined
// before it stays as a terminated text.
bool IsSeparator(char c) { return c == 0x16 || c == 0x1E || c == 0x1F; }

// One form is chosen by clanTagUsed, and an empty tag falls through to the bare name. With
// clanAbbrev "AB", name "Joe" and clanTagUsed 0 the result is "[AB]Joe^7". The closing ^7 resets
// the colour so that it can't run into the text that follows.
void PlayerDisplayName(const ClientNetInfo& ni, char* out, size_t size) {
  if (ni.clanAbbrev[0] && ni.clanTagUsed == 0) Com_FormatInto(out, size, "[%s]%s^7", ni.clanAbbrev, ni.name);
  else if (ni.clanTagText[0] && ni.clanTagUsed == 2) Com_FormatInto(out, size, "[^3%s^7]%s^7", ni.clanTagText, ni.name);
  else if (ni.clanTagText[0] && ni.clanTagUsed == 3) Com_FormatInto(out, size, "[^1%s^7]%s^7", ni.clanTagText, ni.name);
  else Com_FormatInto(out, size, "%s^7", ni.name);
}

}  // namespace

void G_BuildMessageFromScriptArgs(int32_t first, int32_t last, char* out, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  out[0] = 0;
  // Outside a running script an error does not unwind: the message ends where it failed.
  const auto stop = [&] { out[i < size ? i : size - 1] = 0; };
  const auto fail = [&] {
    stop();
    Scr_RaiseError();
  };
  char name[128];
  for (int32_t a = first; a <= last; ++a) {
    const char* text;
    if (Scr_ArgType(a) == SCR_ISTRING) {
      text = Scr_ArgLocalizedText(a);
      const size_t length = std::strlen(text);
      // The check reports only through the error count, so the count before and after tells
      // whether this argument raised an error.
      const uint32_t errors = Scr_GetScriptErrorCount();
      GScr_CheckIdentifierText(text, static_cast<int32_t>(length));
      if (Scr_GetScriptErrorCount() != errors) return stop();
      // Room is needed for a separator, the text and the terminator: with size 1024 and i at 0,
      // 1022 characters fit and 1023 fail.
      if (i + 1 + length >= size) return fail();
      if (i > 0) out[i++] = 0x1E;
    } else {
      if (Scr_ArgType(a) == SCR_OBJECT && Scr_ArgObjectKind(a) == SCR_KIND_ENTITY) {
        gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(a));
        if (!ent || !ent->gameClient) return fail();
        PlayerDisplayName(ent->gameClient->session.netInfo, name, sizeof(name));
        text = name;
      } else if (Scr_ArgType(a) == SCR_OBJECT) {
        return fail();
      } else {
        text = Scr_ArgText(a);
        // Up to and including the first letter: a leading separator would split the message.
        for (const char* c = text; *c; ++c) {
          if (IsSeparator(*c)) return fail();
          if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) break;
        }
      }
      const size_t length = std::strlen(text);
      if (i + 1 + length >= size) return fail();
      // An empty plain argument leaves no separator behind.
      if (length == 0) continue;
      out[i++] = 0x1F;
    }
    for (const char* c = text; *c && i + 1 < size; ++c) out[i++] = IsSeparator(*c) ? '.' : *c;
  }
  out[i] = 0;
}

// With no arguments the range is 0 to -1 and the message is empty. A full message of 1023
// characters, the space and two quotes leave 173 characters for the command.
void G_SendGameMessageToClient(int32_t clientNum, const char* command) {
  char message[1024];
  G_BuildMessageFromScriptArgs(0, Scr_ArgCount() - 1, message, sizeof(message));
  char text[1200];
  Com_FormatInto(text, sizeof(text), "%s \"%s\"", command, message);
  SV_SendGameServerCommand(clientNum, false, text);
}
