#pragma once
// What the asset database needs of the menus and the localisation.

// The current language's three-letter code ("eng" for english).
const char* Loc_GetLanguageCode();
// The zone lists, the game-type list and the map load table depend on the loaded zones.
void UI_MarkZoneListsStale();
void UI_MarkMapLoadTableStale();
void UI_RebuildGameTypeListIfStale();
void UI_ReloadMapLoadTableIfStale();
