// Placeholders for the parts of the dedicated-server host that are not built yet.
#include "dedicated/dedicated.h"

#include "dedicated/ds_host_state.h"

#include "dedicated/ds_pending.h"

// ---- The game's settings and the core's acquire values ----

// not built yet: the playlists are not fetched, so the version is dropped.
void DS_RequestPlaylistVersion(int32_t playlistVersion) {}
// not built yet: the playlist entry is not applied.
void DS_ApplyPlaylist(int32_t playlist, int32_t entry) {}
// not built yet: no custom match rules are ever active.
const char* DS_MatchRulesGameType() { return nullptr; }
