// Placeholders for the menus, UI and client remnants, which are not built yet.
#include "ui/ui.h"

// not built yet
void Con_RegisterGameMessageDvars() {}

// not built yet
void Con_InitChannels() {}

// not built yet
void Con_ShutdownChannels() {}

// not built yet: no key-binding commands.
void Key_RegisterBindCommands() {}

// not built yet
void Key_RegisterAxisCommands() {}

// not built yet
void Key_ResetAxisBindings() {}

// not built yet
void Key_ClearBindings() {}

// not built yet
void CL_InitOnce() {}

// not built yet
void CL_Shutdown() {}

// not built yet: the server has one local controller.
int32_t CL_GetActiveController() { return 0; }

// not built yet
void UI_ResetExpressionState() {}

// not built yet: references are returned as they are.
const char* Loc_GetStringOrCopy(const char* reference) { return reference; }

#include "ui/ui_command_time.h"

// not built yet: no menu reads the time of the last command text.
void UI_NoteCommandExecution() {}

#include "ui/ui_localization.h"

// not built yet: no language table, so every key stays as it is; the markers go.
const char* Loc_TranslateErrorMessage(const char* message, const char* context, int32_t flag) {
  static thread_local char text[4096];
  uint32_t length = 0;
  for (const char* p = message ? message : ""; *p && length + 1 < sizeof(text); ++p)
    if (*p != '\x1f' && *p != '\x1e') text[length++] = *p;
  text[length] = 0;
  return text;
}

// not built yet: no language table, so no name is found.
bool Loc_FindLanguageByName(const char* name, int32_t* index) { return false; }

// not built yet
void Loc_SetCurrentLanguage(int32_t language) {}

// not built yet: the language settings are not registered.
void Loc_RegisterDvars() {}

// not built yet: the one language there is.
#include "ui/ui_language_name.h"
const char* Loc_GetLanguageName() { return "english"; }

#include "ui/ui_db_services.h"

// not built yet: the code of the one language there is.
const char* Loc_GetLanguageCode() { return "eng"; }
// not built yet: there are no zone lists.
void UI_MarkZoneListsStale() {}
// not built yet
void UI_MarkMapLoadTableStale() {}
// not built yet
void UI_RebuildGameTypeListIfStale() {}
// not built yet
void UI_ReloadMapLoadTableIfStale() {}

#include "ui/cg_trace_services.h"
#include "collision/cm_trace.h"

// not built yet: no client entity has changed state, so glass pieces block.
bool CG_EntityTraceFilter(int32_t) { return true; }
// not built yet: there are no client-side entities to hit.
void CG_ClipTraceToClientEntities(const void*, TraceResult*) {}
// not built yet: the client worlds are never stepped here; their sweeps hit nothing.
void CG_TraceWithEntityFilter(TraceResult* result, const float*, const float*, const Bounds*, int32_t) {
  CM_ResetTraceResult(result);
}
// not built yet: no client entity is in use.
int32_t CG_GetEntityTagPosition(uint32_t, uint32_t, const float*, int32_t, uint32_t, float*) { return 0; }

#include "ui/match_rules.h"

// not built yet: no recipe is ever loaded, so the record keeps the settings of an empty build
// (no bots, no agents).
MatchRulesData* MatchRules_GetCurrent() {
  static MatchRulesData s_rules;
  s_rules.data = s_rules.buffer;
  return &s_rules;
}

#include "ui/playlist_version.h"

// not built yet: no playlist file was read.
int32_t Playlist_GetCurrentVersion() { return 0; }

#include "ui/cg_dvars.h"

// not built yet: no client display settings.
void CG_RegisterViewDvars(uint32_t) {}
// not built yet
void CG_RegisterCrosshairDvars(uint32_t) {}

// not built yet: the playlist text is not parsed.
void Playlist_ParseFile(const char* text) {}

// not built yet: there is no playlist menu.
void Playlist_ResetMenuSelection() {}

// not built yet: no playlist entry is parsed, so none carries flags.
uint32_t Playlist_GetCurrentEntryFlags() { return 0; }

#include <cstdio>
#include <cstring>

#include "ui/ui_menus.h"

// not built yet: no menu opens.
int32_t UI_OpenMenuByName(int32_t controller, const char* name) { return 0; }

// not built yet
void UI_CloseMenuByName(int32_t controller, const char* name) {}

// not built yet: no menu is ever open.
bool UI_IsMenuOpenByName(int32_t controller, const char* name) { return false; }

// not built yet: no unlock table is loaded, and items missing from it count as unlocked.
bool UI_IsUnlockTableItemUnlocked(int32_t controller, const char* item, const char* itemType) { return true; }

// not built yet: no language table, so the key stands for its text; the number takes the place
// of "&&1" or follows the key.
const char* UI_LocalizeWithIntArg(const char* key, int32_t value) {
  static thread_local char text[1024];
  const char* localised = Loc_GetStringOrCopy(key);
  const char* mark = std::strstr(localised, "&&1");
  if (mark) {
    std::snprintf(text, sizeof(text), "%.*s%d%s", static_cast<int>(mark - localised), localised, value, mark + 3);
  } else {
    std::snprintf(text, sizeof(text), "%s %d", localised, value);
  }
  return text;
}

// not built yet: the server has no client front end.
bool CL_IsInFrontend() { return false; }

#include "ui/ui_match_lists.h"

// not built yet: there is no game-type list, so match data is never uploaded.
int32_t UI_GetGameTypeIndex(const char*) { return -1; }
// not built yet: there is no playlist table.
int32_t Playlist_IndexFromPlaylistNumber(int32_t, int32_t) { return -1; }
