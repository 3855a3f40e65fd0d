#pragma once
// What the match data upload needs of the menus: the game-type list and the playlist table.
#include <cstdint>

// Position of the game type in the game-type list (case-insensitive), -1 when absent.
int32_t UI_GetGametypeIndex(const char* name);
// The playlist table index of a playlist number.
int32_t Playlist_IndexFromPlaylistNumber(int32_t controller, int32_t playlistNumber);
