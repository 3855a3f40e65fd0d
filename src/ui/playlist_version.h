#pragma once
// The playlists the menus hold: the version of the playlist file, its parser and the playlist
// menu's browsing state.
#include <cstdint>

int32_t Playlist_GetVersion();
// Parses a whole zero-terminated playlist file text.
void Playlist_ParseFile(const char* text);
// Puts the browsing state on the category and entry of the current playlist.
void Playlist_InitBrowse();
// The flags of the playlist entry the `playlist` setting names (bit 0: no joining in progress).
uint32_t Playlist_GetCurrentEntryFlags();
