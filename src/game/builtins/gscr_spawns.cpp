// Level functions that bring bots and test clients into the game through the server's own
// connect path, and agents into free agent slots.
#include "ai/bots/agent_life.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_bots.h"

namespace {

void ReturnClientEntity(int32_t clientNum) {
  if (clientNum >= 0) Scr_ReturnEntityRef(clientNum, 0);
}

}  // namespace

void GScr_AddTestClient() {
  const int32_t n = Scr_ArgCount();
  const bool forceTestClient = n > 0 && Scr_ArgInt(0) != 0;
  int32_t kind = 0, memberIndex = 0, player = -1;
  if (n == 3 || n == 4) {
    kind = Scr_ArgInt(1);
    memberIndex = Scr_ArgInt(2);
  }
  if (n == 4) player = static_cast<int32_t>(Scr_ArgEntityRef(3) & 0xFFFF);
  ReturnClientEntity(SV_AddBot(kind, forceTestClient, memberIndex, player));
}

void GScr_AddNamedBot() {
  if (Scr_ArgCount() != 4) return Scr_RaiseError();
  // The server takes the script's name text with one number token, never as a format.
  const char* name = Scr_ArgText(0);
  const int32_t first = Scr_ArgInt(1);
  const int32_t second = Scr_ArgInt(2);
  const int32_t number = Scr_ArgInt(3);
  ReturnClientEntity(SV_AddTestClient(name, first, second, number));
}

void GScr_SpawnAgent() {
  if (gentity* ent = Agent_Alloc()) G_ScriptPushEntity(ent);
}
