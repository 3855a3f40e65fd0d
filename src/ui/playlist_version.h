#pragma once
// The version of the playlist file the menus hold.
#include <cstdint>

int32_t Playlist_GetCurrentVersion();
