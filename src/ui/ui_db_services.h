#pragma once
// What the asset database needs of the menus and the localisation.

// The current language's three-letter code ("eng" for english).
const char* Loc_GetLanguageCode();
// The map and game-type lists and the map load table depend on the loaded zones: marked stale
// when zones unload, rebuilt after a map's zones load.
void UI_MarkArenasDirty();
void UI_MarkGametypesDirty();
void UI_LoadGametypes();
void UI_LoadMapInfos();
void UI_MarkMapLoadTableStale();
void UI_ReloadMapLoadTableIfStale();
