// Playlist queries and the application of a rotation entry when a game starts.
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "dedicated/ds_slots.h"
#include "live/live_storage.h"
#include "ui/match_rules.h"
#include "ui/playlist_version.h"
#include "ui/playlists/playlist.h"
#include "ui/ui.h"
#include "ui/ui_match_lists.h"

namespace {

bool Loaded() { return LiveStorage_ArePlaylistsLoaded(); }

const Playlist* SlotRecord(int32_t slot) {
  return slot >= 0 && slot < PLAYLIST_MAX_PLAYLISTS ? &Playlist_GetTables()->playlists[slot] : nullptr;
}

void SetString(const char* name, const char* value) {
  // A value may come from the dvar being set: copy it first.
  char copy[1024];
  I_CopyTerminated(copy, value, sizeof(copy));
  Dvar_SetStringByName(name, copy);
}

[[noreturn]] void InvalidPlaylist(const char* why) {
  Com_PrintToChannel(CON_CHANNEL_ERROR, "Playlist_Apply: %s\n", why);
  Com_RaiseError(ERR_DROP, "Invalid playlist\n");
  // A drop error always unwinds to the recovery point.
  throw ComErrorUnwind{-1};
}

// The settings the last applied entry's rules assigned, with the values they had before: an
// entry's rules hold for its own game, so the next application first puts back what they
// changed (a setting changed again since, by the console for one, is left as it is).
struct RuleChange {
  char name[64];
  char before[256];
  char after[256];
  bool existed;
};
constexpr int32_t kMaxRuleChanges = 64;
RuleChange s_ruleChanges[kMaxRuleChanges];
int32_t s_ruleChangeCount;
bool s_recordRuleChanges;

void NoteRuleChange(const char* name) {
  if (!s_recordRuleChanges) return;
  for (int32_t i = 0; i < s_ruleChangeCount; ++i)
    if (I_CompareNoCase(s_ruleChanges[i].name, name) == 0) return;
  if (s_ruleChangeCount >= kMaxRuleChanges) return;
  RuleChange& c = s_ruleChanges[s_ruleChangeCount++];
  I_CopyTerminated(c.name, name, sizeof(c.name));
  const Dvar* dvar = Dvar_Find(name);
  c.existed = dvar != nullptr;
  I_CopyTerminated(c.before, dvar ? Dvar_CurrentToString(dvar) : "", sizeof(c.before));
  c.after[0] = 0;
}

void NoteRuleResults() {
  for (int32_t i = 0; i < s_ruleChangeCount; ++i) {
    const Dvar* dvar = Dvar_Find(s_ruleChanges[i].name);
    I_CopyTerminated(s_ruleChanges[i].after, dvar ? Dvar_CurrentToString(dvar) : "", sizeof(s_ruleChanges[i].after));
  }
}

void UndoRuleChanges() {
  for (int32_t i = 0; i < s_ruleChangeCount; ++i) {
    const RuleChange& c = s_ruleChanges[i];
    const Dvar* dvar = Dvar_Find(c.name);
    if (!dvar || !c.existed || std::strcmp(Dvar_CurrentToString(dvar), c.after) != 0) continue;
    char before[sizeof(c.before)];
    I_CopyTerminated(before, c.before, sizeof(before));
    Dvar_SetFromConsole(c.name, before);
  }
  s_ruleChangeCount = 0;
}

}  // namespace

void Playlist_ForgetRuleChangesForTest() { s_ruleChangeCount = 0; }

int32_t Playlist_GetVersion() { return Playlist_GetTables()->version; }

const char* Playlist_GetFileName() {
  return Dvar_Find("playlistAggrFilename") ? Dvar_GetStringByName("playlistAggrFilename") : "";
}

int32_t Playlist_IndexFromPlaylistNumber(int32_t, int32_t number) {
  if (!Loaded()) return 0;
  int32_t defined = 0;
  for (int32_t slot = 0; slot < PLAYLIST_MAX_PLAYLISTS; ++slot) {
    if (Playlist_GetTables()->playlists[slot].entryCount == 0) continue;
    if (defined++ == number) return slot;
  }
  return number;
}

int32_t Playlist_NumberFromIndex(int32_t, int32_t slot) {
  if (!Loaded()) return 0;
  int32_t defined = 0;
  for (int32_t s = 0; s < slot && s < PLAYLIST_MAX_PLAYLISTS; ++s)
    if (Playlist_GetTables()->playlists[s].entryCount != 0) ++defined;
  return defined;
}

int32_t Playlist_GetNumRounds(int32_t, int32_t slot) {
  const Playlist* pl = SlotRecord(slot);
  return Loaded() && pl ? pl->numrounds : 0;
}

bool Playlist_IsNoJip(int32_t, int32_t slot) {
  const Playlist* pl = SlotRecord(slot);
  return Loaded() && pl && (pl->flags & PLAYLIST_FLAG_NOJIP);
}

bool Playlist_UsesPartyTeams(int32_t, int32_t slot) {
  const Playlist* pl = SlotRecord(slot);
  return Loaded() && pl && (pl->flags & PLAYLIST_FLAG_PARTYTEAMS);
}

uint32_t Playlist_GetCurrentEntryFlags() {
  if (!Loaded()) return 0;
  const Playlist* pl = SlotRecord(Playlist_IndexFromPlaylistNumber(0, Dvar_GetIntByName("playlist")));
  return pl ? pl->flags : 0;
}

void Playlist_RunRuleText(const char* rules) {
  char piece[PLAYLIST_STRING_BUFFER_SIZE > 4096 ? 4096 : PLAYLIST_STRING_BUFFER_SIZE];
  for (const char* p = rules; *p;) {
    const char* end = std::strchr(p, ';');
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0 && length < sizeof(piece)) {
      std::memcpy(piece, p, length);
      piece[length] = 0;
      char name[64];
      const char* value = nullptr;
      // Checked when parsed, and again: a setting may have been protected since.
      if (Playlist_ParseRuleAssignment(piece, name, sizeof(name), &value)) {
        NoteRuleChange(name);
        Dvar_SetFromConsole(name, value);
      }
      else
        Com_PrintToChannel(CON_CHANNEL_ERROR, "Playlist: rule '%s' ignored\n", Com_Printable(piece));
    }
    p += length;
    if (*p == ';') ++p;
  }
}

void Playlist_Apply(int32_t localClient, int32_t offset) {
  int32_t controller = CL_GetActiveController();
  const PlaylistTables* tables = Playlist_GetTables();
  int32_t slot = Loaded() ? Playlist_IndexFromPlaylistNumber(controller, Dvar_GetIntByName("playlist")) : 0;
  const Playlist* pl = SlotRecord(slot);
  // The offset comes from the lobby: only the playlist's own entries may be read.
  if (!pl || offset < 0 || offset >= pl->entryCount) InvalidPlaylist("no such rotation entry");
  const PlaylistRotationEntry& entry = tables->rotation[pl->firstEntry + offset];
  if (entry.map >= tables->mapNameCount || entry.gametype >= tables->gametypeCount)
    InvalidPlaylist("the rotation entry names no map");
  const PlaylistGametype& gametype = tables->gametypes[entry.gametype];

  // Before anything of the new entry is set: a previous rule may have assigned a setting this
  // entry sets itself (g_hardcore, say), and putting it back afterwards would undo the new value.
  UndoRuleChanges();

  if (!Dvar_Find("ui_oldmapname") || !Dvar_GetStringByName("ui_oldmapname")[0])
    SetString("ui_oldmapname", Dvar_GetStringByName("ui_mapname"));
  SetString("ui_mapname", tables->mapNames[entry.map]);

  MatchRulesData* rules = MatchRules_GetCurrent();
  if (gametype.recipe != PLAYLIST_NO_RECIPE) {
    if (!rules || !MatchRules_LoadDefaultRecipe(rules, gametype.recipe)) InvalidPlaylist("the recipe cannot be loaded");
    SetString("ui_gametype", MatchRules_GetGametype(rules->data));
    rules->usingRecipe = 1;
  } else {
    if (rules) rules->usingRecipe = 0;
    SetString("ui_gametype", gametype.script);
    Dvar_SetIntByName("g_hardcore", gametype.hardcore);
  }

  // The configuration scripts are our own fixed text; the rule texts come from the back end
  // and only assign settings.
  Cmd_ExecuteLine(localClient, controller,
                  Com_GetGameMode() == 3 ? "exec default_aliens.cfg" : "exec default_xboxlive.cfg");
  s_recordRuleChanges = true;
  Playlist_RunRuleText(Playlist_GetRuleText(tables->globalRules));
  Playlist_RunRuleText(Playlist_GetRuleText(pl->rules));
  Playlist_RunRuleText(Playlist_GetRuleText(gametype.rules));
  s_recordRuleChanges = false;
  NoteRuleResults();

  DSGame_SetLobbyTeams(gametype.teambased != 0);
  SetString("playlist_name", pl->name);
  SetString("playlist_image", pl->image);
}
