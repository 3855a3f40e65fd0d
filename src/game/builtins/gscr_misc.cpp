// The remaining level functions: precaches (every asset index comes from the level's
// net-constant strings, so they load nothing), the interface calls the server does not
// support, debug prints and asserts, the level time, the lobby data flags and constant stubs.
#include "core/parse.h"
#include "core/print.h"
#include "dedicated/ds_slots.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_level.h"
#include "net/net_const_strings.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// The script print channel the game module starts with; prints go out only on a channel with
// bit 0x8000, so the scripts' debug prints stay silent on this server.
constexpr int32_t kScriptPrintChannel = 24;
constexpr int32_t kPrintChannelOpen = 0x8000;

bool PrintsOpen() { return (kScriptPrintChannel & kPrintChannelOpen) != 0; }

void PrintArgs() {
  for (int32_t i = 0; i < Scr_ArgCount(); ++i) Com_PrintToChannel(kScriptPrintChannel, "%s", Scr_ArgDisplayText(i));
}

void SetLobbyDataFlag(int32_t flag) {
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  DSGame_SetDataEventFlag(flag, Scr_ArgInt(0));
}

}  // namespace

void GScr_PrecacheWeapon() {}
void GScr_PrecacheModel() {}
void GScr_PrecacheShellShock() {}
void GScr_PrecacheLocationSelector() {}

void GScr_GetLuiStringId() {
  int32_t index = 0;
  if (NCS_FindStringIndex(NCS_CAT_LUI_STRING, Scr_ArgText(0), &index) ||
      NCS_FindStringIndex(NCS_CAT_LUI_STRING, "unknown", &index))
    return Scr_ReturnInt(index);
  Com_ParseWarning("Couldn't find 'unknown' in the Lui NetConstStrings.");
}

void LoadLuiFile() { Com_ParseWarning("LoadLuiFile not supported."); }

void GScr_Print() {
  if (PrintsOpen()) PrintArgs();
}

void GScr_PrintLine() {
  if (!PrintsOpen()) return;
  PrintArgs();
  Com_PrintToChannel(kScriptPrintChannel, "\n");
}

void GScr_Assert() {
  if (Scr_ArgInt(0) == 0) Scr_RaiseError();
}

void GScr_GetTime() { Scr_ReturnInt(level.time); }

void GScr_AssetQueryStub() {
  if (Scr_ArgCount() != 1) return Scr_RaiseError();
  Scr_ArgText(0);
  Scr_ReturnInt(0);
}

void GScr_EmptyTextStub() { Scr_ReturnText(""); }

void GScr_SetLobbyDataFlagA() { SetLobbyDataFlag(0); }
void GScr_SetLobbyDataFlagB() { SetLobbyDataFlag(1); }
