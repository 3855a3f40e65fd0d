#pragma once
// The playlists the menus hold: the version of the playlist file, its parser and the playlist
// menu's selection.
#include <cstdint>

int32_t Playlist_GetCurrentVersion();
// Parses a whole zero-terminated playlist file text.
void Playlist_ParseFile(const char* text);
void Playlist_ResetMenuSelection();
// The flags of the playlist entry the `playlist` setting names (bit 0: no joining in progress).
uint32_t Playlist_GetCurrentEntryFlags();
