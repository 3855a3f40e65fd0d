// The menu script commands: the command table, each command's arguments and effect, and the
// small operations behind them (command buffer, dvar comparisons, script-menu responses).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "core/threads.h"
#include "game/shared/bg_rules.h"
#include "live/live_companion_classes.h"
#include "live/live_storage.h"
#include "renderer/scene/r_asset_data.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cl_state.h"
#include "ui/client/key_bindings.h"
#include "ui/cg_dvars.h"
#include "ui/match_rules.h"
#include "ui/playlists/arenas.h"
#include "ui/menus/menus.h"
#include "ui/menus/menu_services.h"
#include "ui/playlists/recipe_files.h"
#include "ui/ui.h"

namespace {

// The config strings numbered 2684 to 2726 hold the script menu names. A menu's position in this
// range, 0 to 42, is the index sent with its responses, so both constants have to agree with
// whoever fills and reads those strings.
constexpr int32_t kScriptMenuFirst = 2684;
constexpr int32_t kScriptMenuCount = 43;

menuDef* MenuOf(itemDef* item) { return item ? item->parent : nullptr; }
int32_t Lc(UiContext* ctx) { return ctx->localClientNum; }

bool ReadName(const char** args, char* buffer, int32_t size) { return Menu_ReadToken(args, buffer, size); }

// Calls apply once for each item that name selects in the menu owning item, and does nothing when
// item is null or has no menu. The callbacks are lambdas without captures, because only those
// convert to a plain function pointer; whatever they need has to come through their two arguments.
void ForMatchingItems(UiContext* ctx, itemDef* item, const char* name, bool allowSelf, void (*apply)(UiContext*, itemDef*)) {
  menuDef* menu = MenuOf(item);
  if (!menu) return;
  // With allowSelf false, the word "self" has to be kept away from the matching functions below,
  // so the items are walked by hand and compared by name. Every item bearing the name is handled,
  // not just the first.
  if (!allowSelf && std::strcmp(name, "self") == 0) {
    // "self" is an ordinary item name here.
    for (int32_t i = 0; i < menu->itemCount; ++i) {
      itemDef* candidate = Menu_Item(menu, i);
      if (candidate && candidate->window.name && I_CompareNoCase(candidate->window.name, name) == 0) apply(ctx, candidate);
    }
    return;
  }
  int32_t count = Menu_CountMatchingItems(menu, item, name);
  for (int32_t n = 0; n < count; ++n) {
    // The item is passed only when allowSelf is set; otherwise null stands in for it. A null match
    // is skipped rather than ending the loop, so later matches are still handled.
    itemDef* match = Menu_GetMatchingItem(allowSelf ? item : nullptr, menu, n, name);
    if (match) apply(ctx, match);
  }
}

void Script_FadeIn(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  ForMatchingItems(ctx, item, name, false, [](UiContext* c, itemDef* it) {
    // The dynamic flags are kept per local client, so a fade started here changes the item for the
    // client running the script and leaves the others as they were.
    uint32_t& flags = it->window.dynamicFlags[Lc(c)];
    // The opposite fade bit is cleared in the same assignment, so an item never carries both fade
    // directions after this command. Script_FadeOut mirrors this.
    flags = (flags & ~WINDOW_FADING_OUT) | WINDOW_FADING_IN | WINDOW_VISIBLE;
  });
}

void Script_FadeOut(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  ForMatchingItems(ctx, item, name, false, [](UiContext* c, itemDef* it) {
    uint32_t& flags = it->window.dynamicFlags[Lc(c)];
    // The visible bit is set even though the item is fading out, so a hidden item that is told to
    // fade out becomes visible first. Nothing in this command clears the bit again.
    flags = (flags & ~WINDOW_FADING_IN) | WINDOW_FADING_OUT | WINDOW_VISIBLE;
  });
}

void Script_Show(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  ForMatchingItems(ctx, item, name, false, [](UiContext* c, itemDef* it) { it->window.dynamicFlags[Lc(c)] |= WINDOW_VISIBLE; });
}

void Script_Hide(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  ForMatchingItems(ctx, item, name, false, [](UiContext* c, itemDef* it) {
    uint32_t& flags = it->window.dynamicFlags[Lc(c)];
    // The leaveFocus handlers run only for an item that is both visible and focused. Hiding an
    // item that is already hidden, or one without focus, changes flags and runs no script.
    if ((flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) == (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) {
      // Focus is dropped before the handlers run. If a handler hides this same item again, the
      // test above fails and the handlers are not entered a second time.
      flags &= ~WINDOW_HAS_FOCUS;
      Menu_RunEventHandlers(c, it, it->leaveFocus);
    }
    // Both bits are cleared again after the handlers, since flags is a reference and a handler may
    // have changed the item's state meanwhile. The item ends up hidden whatever the script did.
    flags &= ~(WINDOW_VISIBLE | WINDOW_HAS_FOCUS);
  });
}

void Script_ShowMenu(UiContext* ctx, itemDef*, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  if (menuDef* menu = Menus_FindByName(ctx, name)) Menu_Window(menu)->dynamicFlags[Lc(ctx)] |= WINDOW_VISIBLE;
}

void Script_HideMenu(UiContext* ctx, itemDef*, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  if (menuDef* menu = Menus_FindByName(ctx, name)) {
    Menu_Window(menu)->dynamicFlags[Lc(ctx)] &= ~(WINDOW_VISIBLE | WINDOW_HAS_FOCUS);
  }
}

// Maps a colour word, in any letter case, to the item's colour array and to the flag that marks
// that colour as set. The border colour has no such flag, so it yields 0, which is harmless to OR
// in. Null means the word is unknown. The item must not be null.
float* ColourOf(itemDef* item, const char* which, uint32_t* flag) {
  *flag = 0;
  if (I_CompareNoCase(which, "backcolor") == 0) {
    *flag = WINDOW_BACKCOLOR_SET;
    return item->window.backColor;
  }
  if (I_CompareNoCase(which, "forecolor") == 0) {
    *flag = WINDOW_FORECOLOR_SET;
    return item->window.foreColor;
  }
  if (I_CompareNoCase(which, "bordercolor") == 0) return item->window.borderColor;
  return nullptr;
}

void Script_SetColor(UiContext* ctx, itemDef* item, const char** args) {
  char which[1024];
  if (!ReadName(args, which, sizeof(which)) || !item) return;
  uint32_t flag;
  float* colour = ColourOf(item, which, &flag);
  if (!colour) return;
  // The flag is per local client, while the colour array itself belongs to the item and is shared
  // by all of them.
  item->window.dynamicFlags[Lc(ctx)] |= flag;
  for (int32_t i = 0; i < 4; ++i) {
    float value;
    // Components are stored as they are read, so a list that ends early keeps what was already
    // written: "forecolor 1 0" changes the first two components and leaves the other two at their
    // old values. Script_SetItemColor instead reads all four before it touches an item.
    if (!Menu_ReadFloat(args, &value)) return;
    colour[i] = value;
  }
}

// Takes the one name argument and uses it for nothing else. Reading it still matters, because it
// moves args past the token, and the text after it is where the next command is looked for.
void Script_ReadOnly(UiContext*, itemDef*, const char** args) {
  char name[1024];
  ReadName(args, name, sizeof(name));
}

// The word "self" stands for the menu that owns the item and is matched in lower case only. For
// "self" the result is null when there is no item; any other word is looked up by menu name.
menuDef* MenuByNameOrSelf(UiContext* ctx, itemDef* item, const char* name) {
  if (std::strcmp(name, "self") == 0) return MenuOf(item);
  return Menus_FindByName(ctx, name);
}

void Script_Close(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (ReadName(args, name, sizeof(name))) Menus_Close(ctx, MenuByNameOrSelf(ctx, item, name));
}

void Script_ForceClose(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (ReadName(args, name, sizeof(name))) Menus_CloseNow(ctx, MenuByNameOrSelf(ctx, item, name));
}

void Script_Escape(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (ReadName(args, name, sizeof(name))) Menu_RunEscape(ctx, MenuByNameOrSelf(ctx, item, name));
}

void Script_CloseForAllPlayers(UiContext* ctx, itemDef*, const char** args) {
  char name[1024];
  if (ReadName(args, name, sizeof(name))) Menus_Close(ctx, Menus_FindByName(ctx, name));
}

void Script_InGameClose(UiContext* ctx, itemDef*, const char** args) {
  char name[1024];
  // The name is read before the connection is tested, so the argument is consumed even when the
  // client is not active and nothing gets closed.
  if (ReadName(args, name, sizeof(name)) && CL_IsActive(Lc(ctx))) Menus_Close(ctx, Menus_FindByName(ctx, name));
}

void Script_SetBackground(UiContext*, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name)) || !item) return;
  item->window.background = R_FindMaterialOrDefault(name);
}

void Script_SetItemColor(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  char which[1024];
  if (!ReadName(args, name, sizeof(name)) || !ReadName(args, which, sizeof(which))) return;
  float colour[4];
  // All four components are read before any item is looked up, so an incomplete colour changes
  // nothing at all.
  for (float& c : colour) {
    if (!Menu_ReadFloat(args, &c)) return;
  }
  menuDef* menu = MenuOf(item);
  if (!menu) return;
  int32_t count = Menu_CountMatchingItems(menu, item, name);
  for (int32_t n = 0; n < count; ++n) {
    // Here the item is passed along with the name, unlike in the show, hide and fade commands, so
    // the lookup knows which item the script runs on.
    itemDef* match = Menu_GetMatchingItem(item, menu, n, name);
    if (!match) continue;
    float* target = nullptr;
    if (I_CompareNoCase(which, "backcolor") == 0) {
      target = match->window.backColor;
    } else if (I_CompareNoCase(which, "forecolor") == 0) {
      target = match->window.foreColor;
      match->window.dynamicFlags[Lc(ctx)] |= WINDOW_FORECOLOR_SET;
    } else if (I_CompareNoCase(which, "bordercolor") == 0) {
      target = match->window.borderColor;
    } else if (I_CompareNoCase(which, "disablecolor") == 0) {
      target = match->window.disableColor;
    }
    // An unknown colour word leaves target null and the matching items untouched. sizeof(colour)
    // is the size of the whole local array, four floats, and not that of a pointer.
    if (target) std::memcpy(target, colour, sizeof(colour));
  }
}

// Gives a text field its edit state together with the focus, so the player can type at once. Null
// is accepted because the focus functions may find no item.
void BeginEditIfTextEntry(UiContext* ctx, itemDef* item) {
  if (item && Item_IsTextEntry(item)) Item_BeginEdit(ctx, item);
}

void Script_FocusFirst(UiContext* ctx, itemDef* item, const char**) {
  menuDef* menu = MenuOf(item);
  if (!menu) return;
  BeginEditIfTextEntry(ctx, Menu_FocusFirstItem(ctx, menu));
}

void Script_SetFocus(UiContext* ctx, itemDef* item, const char** args) {
  char name[1024];
  if (!ReadName(args, name, sizeof(name))) return;
  // The name can come from a local variable: "setfocus localvarstring ( v )" focuses the item
  // whose name is stored in v. The keyword is overwritten in place by the variable's text, and a
  // variable that is not found leaves an empty name.
  if (I_CompareNoCase(name, "localvarstring") == 0) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    I_CopyTerminated(name, var ? Menu_LocalVarGetString(var) : "", sizeof(name));
  }
  menuDef* menu = MenuOf(item);
  itemDef* target = menu ? Menu_FindItemByName(menu, name) : nullptr;
  // The item's own top left corner is handed over as the position, since no mouse position belongs
  // to a scripted focus change. Editing starts only if the item accepted the focus.
  if (target && Item_SetFocus(ctx, target, target->window.rect[0], target->window.rect[1])) BeginEditIfTextEntry(ctx, target);
}

void Script_SetFocusByDvar(UiContext* ctx, itemDef* item, const char** args) {
  char value[1024];
  if (!ReadName(args, value, sizeof(value))) return;
  menuDef* menu = MenuOf(item);
  if (!menu) return;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* candidate = Menu_Item(menu, i);
    // Only items that carry a dvar focus condition take part; all others are passed over before
    // their dvarTest is looked at, so an empty dvarTest is an error only on an item with this
    // flag.
    if (!candidate || !(candidate->dvarFlags & ITEM_DVAR_FOCUS)) continue;
    if (!candidate->dvarTest || !candidate->dvarTest[0]) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Script_SetFocusByDvar: Item's dvarTest field is empty.");
      return;
    }
    // Two things must hold: the item tests the dvar named in the command, and that dvar's present
    // value satisfies the item's condition.
    if (I_CompareNoCase(candidate->dvarTest, value) != 0 || !Item_DvarTest(candidate, ITEM_DVAR_FOCUS)) continue;
    // The first item that accepts the focus ends the search. One that refuses it does not, so
    // several items can share a condition and the next in menu order gets its turn.
    if (Item_SetFocus(ctx, candidate, candidate->window.rect[0], candidate->window.rect[1])) return;
  }
}

void Script_SetDvar(UiContext* ctx, itemDef*, const char** args) {
  char name[1024];
  char value[1024];
  if (!ReadName(args, name, sizeof(name)) || !ReadName(args, value, sizeof(value))) return;
  // "setdvar name localvarstring ( v )" stores the text of v. The keyword is recognised in any
  // letter case, so that word itself cannot be given as a literal value.
  if (I_CompareNoCase(value, "localvarstring") == 0) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    I_CopyTerminated(value, var ? Menu_LocalVarGetString(var) : "", sizeof(value));
  }
  // The write is marked as coming from a menu script, which lets the dvar code tell it from writes
  // made by the engine or the console.
  Dvar_SetByNameFromSource(name, value, DVAR_SOURCE_UISCRIPT);
}

// The command text plus a line break, cut to fit 1024 bytes.
void WithLineBreak(const char* command, char* out, size_t size) { snprintf(out, size, "%.1022s\n", command); }

// Runs a command at once if possible. It has the same signature as AppendWithLineBreak, so
// Menu_ExecOnDvarValue can be given either one to choose between immediate and queued execution.
void RunNow(int32_t lc, int32_t controller, const char* command) {
  // At most 1022 characters of the command are kept, plus the line break and the terminator, which
  // makes exactly 1024. A command of 1023 characters therefore loses its last one, but the line
  // break always survives to separate it from the next.
  char text[1024];
  WithLineBreak(command, text, sizeof(text));
  if (Sys_OnMainThread()) {
    Cmd_ExecuteTextNow(lc, controller, text);
  } else {
    // Off the main thread the command goes to the command buffer instead, so a caller cannot count
    // on its effect being visible when this returns. The controller is not passed on along this
    // path.
    Cmd_AppendText(lc, text);
  }
}

void AppendWithLineBreak(int32_t lc, int32_t controller, const char* command) {
  char text[1024];
  WithLineBreak(command, text, sizeof(text));
  Menu_AppendCommand(lc, controller, text);
}

void Script_Exec(UiContext* ctx, itemDef*, const char** args) {
  char command[1024];
  if (ReadName(args, command, sizeof(command))) AppendWithLineBreak(Lc(ctx), CL_GetActiveController(), command);
}

void Script_ExecNow(UiContext* ctx, itemDef*, const char** args) {
  char command[1024];
  if (ReadName(args, command, sizeof(command))) RunNow(Lc(ctx), CL_GetActiveController(), command);
}

void Script_ExecKeyPress(UiContext* ctx, itemDef* item, const char** args) {
  int32_t key;
  if (!Menu_ReadInt(args, &key)) return;
  menuDef* menu = MenuOf(item);
  if (!menu) return;
  // The key is handled twice, first as pressed and then as released, so the menu is not left with
  // a key that appears to be held down.
  Menu_HandleKey(ctx, menu, key, true);
  Menu_HandleKey(ctx, menu, key, false);
}

void Script_ExecOnDvarString(UiContext* ctx, itemDef*, const char** args) {
  // The six commands of this group differ in just two choices: how the dvar is compared (text,
  // integer or float) and whether the command is queued or run now. Menu_ExecOnDvarValue does the
  // parsing for all of them.
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarStringEquals, AppendWithLineBreak);
}
void Script_ExecOnDvarInt(UiContext* ctx, itemDef*, const char** args) {
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarIntEquals, AppendWithLineBreak);
}
void Script_ExecOnDvarFloat(UiContext* ctx, itemDef*, const char** args) {
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarFloatEquals, AppendWithLineBreak);
}
void Script_ExecNowOnDvarString(UiContext* ctx, itemDef*, const char** args) {
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarStringEquals, RunNow);
}
void Script_ExecNowOnDvarInt(UiContext* ctx, itemDef*, const char** args) {
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarIntEquals, RunNow);
}
void Script_ExecNowOnDvarFloat(UiContext* ctx, itemDef*, const char** args) {
  Menu_ExecOnDvarValue(Lc(ctx), args, Menu_DvarFloatEquals, RunNow);
}

// A response is one token: separators, quotes and line ends are removed so that it can never
// add a command of its own to the text it is sent in.
void CleanResponse(char* response) {
  char* out = response;
  // The text is rewritten in place. The write position never passes the read position, because
  // each character yields one character or none. For example, "a b;c" becomes "a_bc": the space
  // turns into an underscore and the semicolon disappears.
  for (const char* in = response; *in; ++in) {
    char c = *in;
    if (c == ';' || c == '"' || c == '\r' || c == '\n') continue;
    if (c == ' ' || c == '\t') c = '_';
    *out++ = c;
  }
  *out = 0;
}

// Sends a response to the server together with the index of the menu it came from. With
// splitscreenCut the menu is identified by its name without the splitscreen suffix, so both
// variants of a menu answer as the same script menu.
void SendResponse(UiContext* ctx, menuDef* menu, const char* response, bool splitscreenCut) {
  if (!menu) return;
  char name[64];
  I_CopyTerminated(name, Menu_Name(menu) ? Menu_Name(menu) : "", sizeof(name));
  if (splitscreenCut && Dvar_GetBoolByName("splitscreen") && Dvar_GetBoolByName("onlinegame")) {
    // The search returns a pointer to const, so its offset is used to write the terminator through
    // the array itself. "team_splitscreen" becomes "team", and anything after the suffix goes as
    // well.
    if (const char* cut = I_FindNoCase(name, "_splitscreen")) name[cut - name] = 0;
  }
  char cleaned[1024];
  // The cleaning works in place, so it is done on a copy and the caller's text stays as it was.
  I_CopyTerminated(cleaned, response, sizeof(cleaned));
  CleanResponse(cleaned);
  // The name is found among the script menus by the (possibly cut) name.
  int32_t index = -1;
  for (int32_t i = 0; i < kScriptMenuCount; ++i) {
    // The first config string equal to the name wins. Without a match the index stays -1 and the
    // response is still sent with that value.
    const char* text = CL_GetConfigString(kScriptMenuFirst + i);
    if (text && I_CompareNoCase(text, name) == 0) {
      index = i;
      break;
    }
  }
  // The fixed part, the index and a response of up to 1023 characters come to fewer than 1200
  // bytes, so the closing line break is never cut off and the next command cannot run into this
  // one.
  char text[1200];
  snprintf(text, sizeof(text), "cmd mr %i %i %s\n", 0, index, cleaned);
  Cmd_AppendText(Lc(ctx), text);
}

void Script_ScriptMenuResponse(UiContext* ctx, itemDef* item, const char** args) {
  // A zero here switches off the plain response command. The variants that depend on a dvar go
  // through Menu_RespondOnDvarValue and do not make this test.
  if (UI_GetScriptMenuResponse() == 0) return;
  char response[1024];
  if (!Menu_ReadResponseValue(ctx, args, response, sizeof(response))) return;
  SendResponse(ctx, MenuOf(item), response, true);
}

void Script_RespondOnDvarString(UiContext* ctx, itemDef* item, const char** args) {
  Menu_RespondOnDvarValue(ctx, item, args, Menu_DvarStringEquals);
}
void Script_RespondOnDvarInt(UiContext* ctx, itemDef* item, const char** args) {
  Menu_RespondOnDvarValue(ctx, item, args, Menu_DvarIntEquals);
}
void Script_RespondOnDvarFloat(UiContext* ctx, itemDef* item, const char** args) {
  Menu_RespondOnDvarValue(ctx, item, args, Menu_DvarFloatEquals);
}

void Script_SetPlayerData(UiContext* ctx, itemDef*, const char** args) { Menu_SetPlayerData(ctx, args); }

void Script_Nothing(UiContext*, itemDef*, const char**) {}

void Script_ResetStatsConfirm(UiContext*, itemDef*, const char**) { Com_RaiseError(ERR_DROP, "MENU_RESETCUSTOMCLASSES"); }

void Script_ResetStatsCancel(UiContext*, itemDef*, const char**) { LiveStorage_ResetStatsCancel(); }

void Script_SetGameMode(UiContext*, itemDef*, const char** args) {
  char mode[1024];
  // Unlike most commands, which quietly stop when an argument is missing, this one raises an
  // error. If the dvar does not exist, the mode is read and then ignored.
  if (!Menu_ReadToken(args, mode, sizeof(mode))) {
    Com_RaiseError(ERR_DROP, "SetGameMode: Must specify game mode\n");
    return;
  }
  if (const Dvar* dvar = Dvar_FindByName("gameMode")) Dvar_SetFromTextWithSource(dvar, mode, DVAR_SOURCE_UISCRIPT);
}

void Script_DeleteCompanionFile(UiContext*, itemDef*, const char**) { LiveStorage_DeleteCompanionClasses(CL_GetActiveController()); }
void Script_MergeCompanionFile(UiContext*, itemDef*, const char**) { LiveStorage_IntegrateCompanionClasses(); }

void Script_SetMatchRulesData(UiContext* ctx, itemDef*, const char** args) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  // Single values may only be written while a recipe is in use, so both a missing rules object and
  // one without a recipe raise the error before any argument is read.
  if (!rules || !rules->usingRecipe) {
    Com_RaiseError(ERR_DROP, "SetMatchRulesData called when not using recipe!");
    return;
  }
  const StructuredDataDef* def = MatchRules_GetDef();
  if (!def) return;
  uint8_t* bytes = rules->data;
  // The rules are committed only when the write reports a change. Writing the value that is
  // already there, or failing to write, does not cause a commit.
  if (Menu_WriteStructuredData(def, &bytes, ctx, args, "SetMatchRulesData", false, 5) == SD_WRITE_CHANGED) {
    MatchRules_Commit(rules);
  }
}

// Shared by the saved and the history recipes; kind picks the file group, and command is the name
// handed to the argument reader. The slot starts at 0 so that it has a defined value whatever the
// reader does.
void LoadSlot(UiContext* ctx, const char** args, int32_t kind, const char* command) {
  int32_t controller;
  int32_t slot = 0;
  Menu_ReadSlotArgument(ctx, args, &controller, &slot, command);
  MatchRulesData* rules = MatchRules_GetCurrent();
  // The commit depends on a successful load, so the rules are not announced as changed when the
  // file could not be read.
  if (rules && MatchRules_LoadFromFile(rules, kind, slot)) MatchRules_Commit(rules);
}

void Script_LoadFromPlayer(UiContext* ctx, itemDef*, const char** args) {
  LoadSlot(ctx, args, RECIPE_FILE_SAVE, "LoadMatchRulesFromPlayer");
}
void Script_LoadFromHistory(UiContext* ctx, itemDef*, const char** args) {
  LoadSlot(ctx, args, RECIPE_FILE_HISTORY, "LoadMatchRulesFromHistory");
}
void Script_SaveToPlayer(UiContext* ctx, itemDef*, const char** args) {
  int32_t controller;
  int32_t slot = 0;
  Menu_ReadSlotArgument(ctx, args, &controller, &slot, "SaveMatchRulesToPlayer");
  if (MatchRulesData* rules = MatchRules_GetCurrent()) MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, slot);
}

void Script_LoadDefaults(UiContext*, itemDef*, const char**) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules) return;
  const char* gametype = MatchRules_GetGametype(rules->data);
  const char* recipe = gametype ? UI_GetGametypeRecipeName(gametype) : nullptr;
  // A gametype without a recipe name of its own falls back to the gametype's name, so the default
  // rules are then looked up under that. If there is no gametype either, recipe is null and
  // nothing is loaded.
  if (!recipe || !recipe[0]) recipe = gametype;
  if (recipe && LoadMatchRulesDefaultFromFF(rules, recipe)) MatchRules_Commit(rules);
}

// Consumes one token and raises an error unless it is exactly the text in open, which is also used
// for the closing parenthesis; the opening argument only selects the word in the message. Callers
// get no result to test, as a mismatch is reported through the raised error alone.
void RequireParen(const char** args, const char* open, const char* command, bool opening) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, open) != 0) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "%s: no %s parenthesis found\n", command, opening ? "opening" : "closing");
  }
}

void Script_SetUsingMatchRules(UiContext* ctx, itemDef*, const char** args) {
  RequireParen(args, "(", "SetUsingMatchRules", true);
  char token[1024];
  Menu_ReadToken(args, token, sizeof(token));
  bool value;
  // Accepts "( localvarbool ( v ) )" or one of the literals true, 1, false and 0. The keyword may
  // be in any letter case, but the literals must match exactly. A variable that is not found
  // counts as false.
  if (I_CompareNoCase(token, "localvarbool") == 0) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    value = var && Menu_LocalVarGetBool(var);
  } else if (std::strcmp(token, "true") == 0 || std::strcmp(token, "1") == 0) {
    value = true;
  } else if (std::strcmp(token, "false") == 0 || std::strcmp(token, "0") == 0) {
    value = false;
  } else {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "SetUsingMatchRules: parameter not recognized as bool\n");
    return;
  }
  // The closing parenthesis is checked before the value takes effect, so the setting is the last
  // step of the command.
  RequireParen(args, ")", "SetUsingMatchRules", false);
  MatchRules_SetUsing(value);
}

void Script_CycleBotsConnectType(UiContext*, itemDef*, const char** args) {
  RequireParen(args, "(", "CycleBotsConnectType", true);
  RequireParen(args, ")", "CycleBotsConnectType", false);
  if (!BG_IsPrivateMatch()) {
    Com_RaiseError(ERR_DROP, "CycleBotsConnectType called while bots are not allowed");
    return;
  }
  const Dvar* entries = Dvar_FindByName("bot_AutoConnectDefault");
  // The number of connect types is taken from the enum dvar's list of strings instead of a
  // constant, so the cycle follows that list when it grows. A dvar that is missing or not an enum
  // counts as having none.
  int32_t count = entries && entries->type == DVAR_TYPE_ENUM ? entries->domain.enumeration.stringCount : 0;
  int32_t next = BG_GetBotsConnectType() + 1;
  // Steps to the next type and wraps at the end: with three types the sequence is 0, 1, 2, 0. With
  // a count of 0, next is never below it and the type is always set to 0.
  BG_SetMatchRulesBotConnectType(next < count ? next : 0);
}

void Script_CycleBotsDifficulty(UiContext*, itemDef*, const char** args) {
  RequireParen(args, "(", "CycleBotsDifficulty", true);
  RequireParen(args, ")", "CycleBotsDifficulty", false);
  if (!BG_IsPrivateMatch()) {
    Com_RaiseError(ERR_DROP, "CycleBotsDifficulty called while bots are not allowed");
    return;
  }
  int32_t current = BG_GetBotsDifficulty(0);
  // The levels run from 0 to 4: 3 goes to 4, and 4 goes back to 0. Testing with >= also brings a
  // value above 4 back into the range.
  int32_t next = current >= 4 ? 0 : current + 1;
  BG_SetMatchRulesBotDifficulty(0, next);
  // Both entries get the level derived from entry 0, so they are equal afterwards even if they
  // differed before.
  BG_SetMatchRulesBotDifficulty(1, next);
}

// The kind chooses how the value text is converted: 0 for bool, 1 for int, 2 for float, anything
// else for plain text. The variable's name comes first in the script and then the value, which is
// cut to fit 256 bytes. If either is missing, the variable keeps its old value.
void SetLocalVar(UiContext* ctx, const char** args, int32_t kind) {
  MenuLocalVar* var = Menu_ReadLocalVarName(ctx, args);
  if (!var) return;
  char value[256];
  if (!Menu_ReadToken(args, value, sizeof(value))) return;
  switch (kind) {
    case 0:
      // A bool is read as a number, and every value other than zero counts as true.
      Menu_LocalVarSetBool(var, Expr_TextToInt(value) != 0);
      break;
    case 1:
      Menu_LocalVarSetInt(var, Expr_TextToInt(value));
      break;
    case 2:
      Menu_LocalVarSetFloat(var, Expr_TextToFloat(value));
      break;
    default:
      Menu_LocalVarSetString(var, value);
      break;
  }
}

void Script_SetLocalVarBool(UiContext* ctx, itemDef*, const char** args) { SetLocalVar(ctx, args, 0); }
void Script_SetLocalVarInt(UiContext* ctx, itemDef*, const char** args) { SetLocalVar(ctx, args, 1); }
void Script_SetLocalVarFloat(UiContext* ctx, itemDef*, const char** args) { SetLocalVar(ctx, args, 2); }
void Script_SetLocalVarString(UiContext* ctx, itemDef*, const char** args) { SetLocalVar(ctx, args, 3); }

void Script_FeederTop(UiContext* ctx, itemDef* item, const char**) {
  if (item) Item_List_ScrollToTop(ctx, item);
}
void Script_FeederBottom(UiContext* ctx, itemDef* item, const char**) {
  if (item) Item_List_ScrollToBottom(ctx, item);
}

// A number or localvarint ( v ).
int32_t ReadIndexArgument(UiContext* ctx, const char** args) {
  char token[1024];
  // A missing token and a variable that is not found both give 0, which is also an ordinary index,
  // so the caller cannot tell these cases apart.
  if (!Menu_ReadToken(args, token, sizeof(token))) return 0;
  if (I_CompareNoCase(token, "localvarint") == 0) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    return var ? Menu_LocalVarGetInt(var) : 0;
  }
  return Expr_TextToInt(token);
}

// Like ReadIndexArgument, but for flags: either localvarbool with its variable, or a number where
// nonzero means true. A missing argument is false.
bool ReadBoolArgument(UiContext* ctx, const char** args) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token))) return false;
  if (I_CompareNoCase(token, "localvarbool") == 0) {
    MenuLocalVar* var = Menu_ReadLocalVarRef(ctx, args, 0);
    return var && Menu_LocalVarGetBool(var);
  }
  return Expr_TextToInt(token) != 0;
}

// The word must match exactly, including its letter case. The message is a finished text and goes
// in as an argument to "%s", so a percent sign in it would not be taken for a format.
void Expect(const char** args, const char* word, const char* message) {
  char token[1024];
  if (!Menu_ReadToken(args, token, sizeof(token)) || std::strcmp(token, word) != 0) {
    Com_RaiseError(ERR_DROP, "%s", message);
  }
}

// Handles commands of the form "setCardIcon ( 12 )", which stores 12 in the cardIcon member for
// the active controller. The value is stored only after the closing parenthesis has been read.
void SetCardValue(UiContext* ctx, const char** args, const char* member, const char* command) {
  char open[128];
  char close[128];
  snprintf(open, sizeof(open), "%s: no opening parenthesis found\n", command);
  snprintf(close, sizeof(close), "%s: no closing parenthesis found\n", command);
  Expect(args, "(", open);
  int32_t index = ReadIndexArgument(ctx, args);
  Expect(args, ")", close);
  Menu_SetPlayerDataMember(CL_GetActiveController(), member, index);
}

void Script_SetCardIcon(UiContext* ctx, itemDef*, const char** args) { SetCardValue(ctx, args, "cardIcon", "SetCardIcon"); }
void Script_SetCardTitle(UiContext* ctx, itemDef*, const char** args) {
  SetCardValue(ctx, args, "cardTitle", "SetCardTitle");
}

// Handles commands of the form "setCardIconNew ( 12 , 1 )", which sets flag 12 of iconNew to true;
// a second argument of 0 clears it. The comma is a token of its own, checked like the parentheses.
// One buffer serves all the messages, so each is built just before the check that may need it.
void SetCardNew(UiContext* ctx, const char** args, const char* member, const char* command) {
  char message[128];
  snprintf(message, sizeof(message), "%s: no opening parenthesis found\n", command);
  Expect(args, "(", message);
  int32_t index = ReadIndexArgument(ctx, args);
  snprintf(message, sizeof(message), "%s: no comma found after title index\n", command);
  Expect(args, ",", message);
  int32_t flag = ReadIndexArgument(ctx, args);
  snprintf(message, sizeof(message), "%s: no closing parenthesis found\n", command);
  Expect(args, ")", message);
  Menu_SetPlayerDataFlag(CL_GetActiveController(), member, index, flag != 0);
}

void Script_SetCardIconNew(UiContext* ctx, itemDef*, const char** args) {
  SetCardNew(ctx, args, "iconNew", "SetCardIconNew");
}
void Script_SetCardTitleNew(UiContext* ctx, itemDef*, const char** args) {
  SetCardNew(ctx, args, "titleNew", "SetCardTitleNew");
}

void SetArrayElement(const char* array, const char* element, int32_t value) {
  Menu_SetPlayerDataArrayElement(CL_GetActiveController(), array, element, value);
}

void Script_PurchasePrestigeTitle(UiContext*, itemDef*, const char** args) {
  Expect(args, "(", "PurchasePrestigeTitle: no opening parenthesis found.\n");
  char name[1024];
  // An empty name is rejected like a missing one, because the name selects the element that is
  // written in both arrays below.
  if (!Menu_ReadToken(args, name, sizeof(name)) || !name[0]) {
    Com_RaiseError(ERR_DROP, "PurchasePrestigeTitle: unable to parse arg1 (string)\n");
    return;
  }
  Expect(args, ")", "PurchasePrestigeTitle: no closing parenthesis found\n");
  CG_InitUnlockTable(CL_GetActiveController());
  SetArrayElement("challengeState", name, 2);
  SetArrayElement("challengeProgress", name, 1);
}

void Script_SetProfileItemNew(UiContext* ctx, itemDef*, const char** args) {
  Expect(args, "(", "SetProfileItemNew: no opening parenthesis found\n");
  char name[32];
  Menu_ReadToken(args, name, sizeof(name));
  Expect(args, ",", "SetProfileItemNew: no comma found after item name\n");
  ReadIndexArgument(ctx, args);
  Expect(args, ")", "SetProfileItemNew: no closing parenthesis found\n");
}

void Script_CloseForGametype(UiContext* ctx, itemDef* item, const char** args) {
  char format[1024];
  if (!Menu_ReadToken(args, format, sizeof(format))) return;
  // The name is built from the dvar attached to the item that runs the script. Without an item or
  // a dvar the inserted text is empty.
  const char* value = item && item->dvar ? Dvar_GetStringByName(item->dvar) : "";
  // The format takes the dvar's value as its one text argument; anything else is literal.
  char name[1024];
  const char* place = std::strstr(format, "%s");
  if (place) {
    // The text before "%s", the dvar's value and the text after it are joined as plain strings.
    // With the format "menu_%s" and the value "dm" the result is "menu_dm". Only the first "%s" is
    // replaced; a second one stays in the name as it is. The precision for "%.*s" has to be an
    // int, hence the cast.
    snprintf(name, sizeof(name), "%.*s%s%s", static_cast<int>(place - format), format, value ? value : "", place + 2);
  } else {
    I_CopyTerminated(name, format, sizeof(name));
  }
  Menus_Close(ctx, Menus_FindByName(ctx, name));
}

void Script_ResolveError(UiContext* ctx, itemDef*, const char**) {
  const Dvar* dvar = Dvar_FindByName("com_errorResolveCommand");
  if (!dvar) return;
  const char* command = Dvar_GetStringByName("com_errorResolveCommand");
  if (!command || !command[0]) return;
  char text[1024];
  // The text is copied first, so the checks below look at exactly the characters that are later
  // sent, even if the dvar changes in between.
  I_CopyTerminated(text, command, sizeof(text));
  size_t length = std::strlen(text);
  bool prefixed = std::strncmp(text, "xsigninlive", 11) == 0 || std::strncmp(text, "xsignin", 7) == 0;
  bool clean = true;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    // A semicolon is tolerated only as the very last character, where no second command can follow
    // it: "xsignin;" passes, while "xsignin;quit" does not. Line ends and quotes are refused
    // anywhere.
    if ((c == ';' && i + 1 != length) || c == '\n' || c == '\r' || c == '"') clean = false;
  }
  if (prefixed && clean) {
    Cmd_AppendText(Lc(ctx), text);
    Cmd_AppendText(Lc(ctx), "\n");
    // The buffer is executed right away, so the command has been taken up by the time the dvar is
    // emptied. Whatever else was waiting in the buffer is executed along with it.
    Cmd_ExecuteBuffer(Lc(ctx), CL_GetActiveController());
  }
  // Emptied even when the command was refused, so each stored command is considered once and a
  // later call finds nothing to do.
  Dvar_SetStringByName("com_errorResolveCommand", "");
}

// Starts a menu transition, for example "lerp scale from 0 to 1 over 200", which sets from to 0,
// to to 1 and duration to 200. The three parts may come in any order.
void Script_Lerp(UiContext* ctx, itemDef* item, const char** args) {
  char word[1024];
  if (!Menu_ReadToken(args, word, sizeof(word))) return;
  // The position of a word in this list is the index into the menu's transitions, so its order
  // must match the order in which they are used elsewhere.
  static const char* const kKinds[] = {"scale", "alpha", "x", "y"};
  int32_t kind = -1;
  for (int32_t i = 0; i < 4; ++i) {
    if (I_CompareNoCase(word, kKinds[i]) == 0) kind = i;
  }
  menuDef* menu = MenuOf(item);
  if (kind < 0 || !menu || !Menu_Data(menu)) return;
  MenuTransition& transition = Menu_Data(menu)->transitions[Lc(ctx)][kind];
  // The transition is started before its values are read. If the arguments end early, it stays
  // active with the parts read so far and the old values for the rest.
  transition.active = 1;
  transition.startTime = ctx->realTime;
  bool from = false;
  bool to = false;
  bool over = false;
  // Reading stops as soon as all three parts have been seen, which leaves the following command in
  // place. Unknown words are skipped, and a part given twice before that takes its last value.
  while (!(from && to && over)) {
    if (!Menu_ReadToken(args, word, sizeof(word))) return;
    float value;
    if (I_CompareNoCase(word, "from") == 0) {
      if (!Menu_ReadFloat(args, &value)) return;
      transition.from = value;
      from = true;
    } else if (I_CompareNoCase(word, "to") == 0) {
      if (!Menu_ReadFloat(args, &value)) return;
      transition.to = value;
      to = true;
    } else if (I_CompareNoCase(word, "over") == 0) {
      if (!Menu_ReadFloat(args, &value)) return;
      transition.duration = value;
      over = true;
    }
  }
}

void Script_PlayMenuVideo(UiContext* ctx, itemDef*, const char** args) {
  Expect(args, "(", "playVideoMenu: no opening parenthesis found\n");
  char name[64];
  Menu_ReadToken(args, name, sizeof(name));
  Expect(args, ",", "playVideoMenu: no comma found after video name\n");
  // Zero is allowed as an offset; only negative values raise the error.
  if (ReadIndexArgument(ctx, args) < 0) {
    Com_RaiseError(ERR_DROP, "playVideoMenu: negative start offset is not allowed\n");
    return;
  }
  Expect(args, ",", "playVideoMenu: no comma found after start offset\n");
  ReadBoolArgument(ctx, args);
  Expect(args, ")", "playVideoMenu: no closing parenthesis found\n");
}

void Script_SetBackgroundVideo(UiContext*, itemDef*, const char** args) {
  Expect(args, "(", "setBackgroundVideo: no opening parenthesis found\n");
  char name[64];
  Menu_ReadToken(args, name, sizeof(name));
  Expect(args, ")", "setBackgroundVideo: no closing parenthesis found\n");
}

void Script_ClearEntitlementNew(UiContext*, itemDef*, const char** args) {
  char name[1024];
  // A missing or empty name ends the command quietly, since the name selects the element that is
  // set to 0.
  if (!Menu_ReadToken(args, name, sizeof(name)) || !name[0]) return;
  SetArrayElement("newEntitlement", name, 0);
}

}  // namespace

// Ties each script word to its handler. A handler gets the item that runs the script and the text
// position after the word, and must itself consume its arguments. Several words may share a
// handler, as exec and execWithResolve do. Keep MENU_COMMAND_COUNT in step: an extra entry does
// not compile, but one too few compiles and leaves an entry with null pointers at the end.
const MenuCommand g_menuCommands[MENU_COMMAND_COUNT] = {
    {"fadein", Script_FadeIn},
    {"fadeout", Script_FadeOut},
    {"show", Script_Show},
    {"hide", Script_Hide},
    {"showMenu", Script_ShowMenu},
    {"hideMenu", Script_HideMenu},
    {"setcolor", Script_SetColor},
    {"open", Script_ReadOnly},
    {"close", Script_Close},
    {"forceClose", Script_ForceClose},
    {"escape", Script_Escape},
    {"closeForAllPlayers", Script_CloseForAllPlayers},
    {"ingameopen", Script_ReadOnly},
    {"ingameclose", Script_InGameClose},
    {"setbackground", Script_SetBackground},
    {"setitemcolor", Script_SetItemColor},
    {"focusfirst", Script_FocusFirst},
    {"setfocus", Script_SetFocus},
    {"setfocusbydvar", Script_SetFocusByDvar},
    {"setdvar", Script_SetDvar},
    {"exec", Script_Exec},
    {"execfirstclient", Script_Exec},
    {"execnow", Script_ExecNow},
    {"execkeypress", Script_ExecKeyPress},
    {"execOnDvarStringValue", Script_ExecOnDvarString},
    {"execOnDvarIntValue", Script_ExecOnDvarInt},
    {"execOnDvarFloatValue", Script_ExecOnDvarFloat},
    {"execNowOnDvarStringValue", Script_ExecNowOnDvarString},
    {"execNowOnDvarIntValue", Script_ExecNowOnDvarInt},
    {"execNowOnDvarFloatValue", Script_ExecNowOnDvarFloat},
    {"play", Script_ReadOnly},
    {"scriptmenuresponse", Script_ScriptMenuResponse},
    {"scriptMenuRespondOnDvarStringValue", Script_RespondOnDvarString},
    {"scriptMenuRespondOnDvarIntValue", Script_RespondOnDvarInt},
    {"scriptMenuRespondOnDvarFloatValue", Script_RespondOnDvarFloat},
    {"setPlayerData", Script_SetPlayerData},
    {"setPlayerDataSplitScreen", Script_Nothing},
    {"resetStatsConfirm", Script_ResetStatsConfirm},
    {"resetStatsCancel", Script_ResetStatsCancel},
    {"setGameMode", Script_SetGameMode},
    {"deleteOstrelCacFile", Script_DeleteCompanionFile},
    {"integrateOstrelCacFile", Script_MergeCompanionFile},
    {"setMatchRulesData", Script_SetMatchRulesData},
    {"loadMatchRulesDataFromPlayer", Script_LoadFromPlayer},
    {"saveMatchRulesDataToPlayer", Script_SaveToPlayer},
    {"loadMatchRulesDataFromHistory", Script_LoadFromHistory},
    {"loadMatchRulesDataDefaults", Script_LoadDefaults},
    {"setUsingMatchRulesData", Script_SetUsingMatchRules},
    {"cyclebotsconnecttype", Script_CycleBotsConnectType},
    {"usebots", Script_CycleBotsConnectType},
    {"cyclebotsdifficulty", Script_CycleBotsDifficulty},
    {"setLocalVarBool", Script_SetLocalVarBool},
    {"setLocalVarInt", Script_SetLocalVarInt},
    {"setLocalVarFloat", Script_SetLocalVarFloat},
    {"setLocalVarString", Script_SetLocalVarString},
    {"feederTop", Script_FeederTop},
    {"feederBottom", Script_FeederBottom},
    {"showGamerCard", Script_Nothing},
    {"showCoopGamerCard", Script_Nothing},
    {"showSplitscreenGamerCard", Script_Nothing},
    {"reportPlayerOffensive", Script_Nothing},
    {"reportPlayerExploiting", Script_Nothing},
    {"reportPlayerCheating", Script_Nothing},
    {"reportPlayerBoosting", Script_Nothing},
    {"setCardIcon", Script_SetCardIcon},
    {"setCardTitle", Script_SetCardTitle},
    {"setCardIconNew", Script_SetCardIconNew},
    {"setCardTitleNew", Script_SetCardTitleNew},
    {"setCardIconSplitScreen", Script_Nothing},
    {"setCardTitleSplitScreen", Script_Nothing},
    {"setCardIconNewSplitScreen", Script_Nothing},
    {"setCardTitleNewSplitScreen", Script_Nothing},
    {"purchasePrestigeTitle", Script_PurchasePrestigeTitle},
    {"setProfileItemNew", Script_SetProfileItemNew},
    {"setProfileItemNewSplitScreen", Script_Nothing},
    {"openforgametype", Script_ReadOnly},
    {"closeforgametype", Script_CloseForGametype},
    {"resolveError", Script_ResolveError},
    {"runCompletionResolve", Script_Nothing},
    {"clearCompletionResolve", Script_Nothing},
    {"execWithResolve", Script_Exec},
    {"lerp", Script_Lerp},
    {"playMenuVideo", Script_PlayMenuVideo},
    {"setBackgroundVideo", Script_SetBackgroundVideo},
    {"clearEntitlementNew", Script_ClearEntitlementNew},
    {"luiOpenMenu", Script_Nothing},
    {"luiLeaveMenu", Script_Nothing},
    {"luiRestoreMenu", Script_Nothing},
    {"luiRestoreMenuExclusively", Script_Nothing},
};

// Adds the text as given, without a line break, so callers have to supply one. The controller is
// accepted but not used, because the buffer is chosen by local client alone.
void Menu_AppendCommand(int32_t lc, int32_t controller, const char* text) { Cmd_AppendText(lc, text); }

// The comparison decides what counts as equal: "1" and "1.0" differ here but are the same value
// for Menu_DvarFloatEquals, while "On" and "on" match.
bool Menu_DvarStringEquals(const char* current, const char* value) { return I_CompareNoCase(current, value) == 0; }
bool Menu_DvarIntEquals(const char* current, const char* value) { return Expr_TextToInt(current) == Expr_TextToInt(value); }
bool Menu_DvarFloatEquals(const char* current, const char* value) {
  // A small tolerance absorbs rounding from the text conversion: 0.5 and 0.500001 count as equal,
  // 0.5 and 0.5001 do not.
  return std::fabs(Expr_TextToFloat(current) - Expr_TextToFloat(value)) < 0.00001f;
}

void Menu_ExecOnDvarValue(int32_t lc, const char** args, MenuDvarCompare compare, MenuCommandRun run) {
  char name[1024];
  char value[1024];
  char command[1024];
  // All three tokens are read before the dvar is looked at, so the position in the script ends up
  // after the command whether or not it is run.
  if (!Menu_ReadToken(args, name, sizeof(name)) || !Menu_ReadToken(args, value, sizeof(value)) ||
      !Menu_ReadToken(args, command, sizeof(command))) {
    return;
  }
  const char* current = Dvar_GetStringByName(name);
  // A dvar that does not exist is compared as empty text, so the compare functions never receive
  // null.
  if (compare(current ? current : "", value)) run(lc, CL_GetActiveController(), command);
}

void Menu_RespondOnDvarValue(UiContext* ctx, itemDef* item, const char** args, MenuDvarCompare compare) {
  char name[1024];
  char value[1024];
  char response[1024];
  // The response is read before the comparison for the same reason as the command in
  // Menu_ExecOnDvarValue: it must be consumed even when the value does not match.
  if (!Menu_ReadToken(args, name, sizeof(name)) || !Menu_ReadToken(args, value, sizeof(value)) ||
      !Menu_ReadResponseValue(ctx, args, response, sizeof(response))) {
    return;
  }
  const char* current = Dvar_GetStringByName(name);
  // The menu's full name is used here, splitscreen suffix included, unlike for the plain
  // scriptmenuresponse command.
  if (compare(current ? current : "", value)) SendResponse(ctx, MenuOf(item), response, false);
}

// Finds the menu's position among the script menu names, from 0 to 42, or -1 if it has no name or
// is not listed. It uses the same search as SendResponse but never cuts a splitscreen suffix.
int32_t Menu_ScriptMenuIndex(const menuDef* menu) {
  const char* name = Menu_Name(menu);
  if (!name) return -1;
  for (int32_t i = 0; i < kScriptMenuCount; ++i) {
    const char* text = CL_GetConfigString(kScriptMenuFirst + i);
    if (text && I_CompareNoCase(text, name) == 0) return i;
  }
  return -1;
}

int32_t UI_ClearError(int32_t lc) {
  {
    // The message is changed only while this section is held, so other code that takes it never
    // sees the text half replaced. No return may be added between entering and leaving, or the
    // section would stay locked.
    Sys_EnterCritSect(CRITSECT_UI_ERROR_MESSAGE);
    if (Dvar_FindByName("com_errorMessage")) Dvar_SetStringByName("com_errorMessage", "");
    Sys_LeaveCritSect(CRITSECT_UI_ERROR_MESSAGE);
  }
  if (Dvar_FindByName("com_isNotice")) Dvar_SetBoolByName("com_isNotice", false);
  // The mask has every bit set except the one for menus. This happens only while the connection
  // state is above 0 and the dvar asks for it.
  if (Dvar_GetBoolByName("com_errorRemoveKeyCatcher") && CL_GetConnectionState() > 0) Key_RemoveCatchers(~KEYCATCH_MENU);
  // Set back to true after it was read above, so a false value holds for one call only and the
  // next error gets the usual treatment. Moving this line before the test would make that
  // exception ineffective.
  if (Dvar_FindByName("com_errorRemoveKeyCatcher")) Dvar_SetBoolByName("com_errorRemoveKeyCatcher", true);
  return 0;
}
