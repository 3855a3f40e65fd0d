// The playlist steps of a game start: the playlist version a lobby asks for, the rotation
// entry applied when the game starts (with the bot settings its rules give), and the game type
// of custom match rules.
#include <exception>

#include "dedicated/ds_host.h"
#include "dedicated/ds_host_state.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_pending.h"
#include "live/live_storage.h"
#include "ui/match_rules.h"
#include "ui/playlists/playlist.h"

namespace {

// An entry that cannot be applied refuses the start: the host goes back to waiting for the
// lobby's next start request while the error unwinds.
class RefuseStartOnError {
 public:
  RefuseStartOnError() : m_pending(std::uncaught_exceptions()) {}
  ~RefuseStartOnError() {
    if (std::uncaught_exceptions() > m_pending) {
      DS_Log("WARN", "DS_ApplyPlaylist", "Game start refused: the playlist entry cannot be applied\n");
      DS_SetState(DSLStateAcquired);
    }
  }
  RefuseStartOnError(const RefuseStartOnError&) = delete;
  RefuseStartOnError& operator=(const RefuseStartOnError&) = delete;

 private:
  int m_pending;
};

}  // namespace

void DS_RequestPlaylistVersion(int32_t playlistVersion) { LiveStorage_SelectPlaylistVersion(playlistVersion); }

void DS_ApplyPlaylist(int32_t, int32_t entry) {
  RefuseStartOnError refuse;
  Playlist_Apply(0, entry);
  // The entry's rule texts are how a lobby chooses the game's bots: they set the two bot
  // defaults. The rules record was read before they ran and is rebuilt only when the game mode
  // changes, so the game's bot settings are taken from the defaults once the rules have run.
  if (MatchRulesData* rules = MatchRules_GetCurrent()) MatchRules_ApplyBotDefaults(rules);
}

const char* DS_MatchRulesGameType() {
  MatchRulesData* rules = MatchRules_GetCurrent();
  return rules && rules->usingRecipe ? MatchRules_GetGametype(rules->data) : nullptr;
}
