#pragma once
// The playlist steps of a game start (dedicated/ds_playlist.cpp).
#include <cstdint>

// The playlists: the version the lobby asks for, the entry of the started game, and the game
// type of custom match rules while they are active (null: none are).
void DS_RequestPlaylistVersion(int32_t playlistVersion);
void DS_ApplyPlaylist(int32_t playlist, int32_t entry);
const char* DS_MatchRulesGameType();
