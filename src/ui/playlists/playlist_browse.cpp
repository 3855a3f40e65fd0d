// The three-level browsing state of the playlist menus: categories opened one inside the
// other, each level keeping its selection.
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "live/live_player_cards.h"
#include "live/live_storage.h"
#include "ui/playlist_version.h"
#include "ui/playlists/playlist.h"
#include "ui/ui.h"
#include "ui/ui_menus.h"

namespace {

// Keeps a stack of open categories behind the playlist popup and starts the playlist that is
// picked from it. Opening a category pushes a level and going back pops one; each time the popup
// is closed, and opened again if a level is left to show. The browse functions take the category
// and selection from the top level, and the entry queries look them up in the parsed tables. A
// selection is stored as given and clamped when it is used. Picking a playlist stores its number
// in the playlist dvar, and Playlist_Apply then sets up its first rotation entry.
constexpr const char* kPopup = "popup_findgame";

// height counts the open levels, and levels[height - 1] is the one on show. Going back leaves the
// popped record as it was, and Playlist_OpenCategory relies on that.
PlaylistBrowseState s_browse;

bool Loaded() { return LiveStorage_ArePlaylistsLoaded(); }

const PlaylistCategory* CategoryAt(int32_t category) {
  return category >= 0 && category < PLAYLIST_MAX_CATEGORIES ? &Playlist_GetTables()->categories[category] : nullptr;
}

// The entry with its index clamped to the category's last one; null for an empty category.
const PlaylistCategoryEntry* EntryAt(int32_t category, int32_t entry) {
  const PlaylistCategory* c = CategoryAt(category);
  // Without this test an empty category would clamp to index -1.
  if (!c || c->count == 0) return nullptr;
  if (entry < 0) entry = 0;
  if (entry >= c->count) entry = c->count - 1;
  return &c->entries[entry];
}

const Playlist* PlaylistAt(int32_t slot) {
  return slot >= 0 && slot < PLAYLIST_MAX_PLAYLISTS ? &Playlist_GetTables()->playlists[slot] : nullptr;
}

void SetTitle(uint32_t category) {
  const PlaylistCategory* c = CategoryAt(static_cast<int32_t>(category));
  Dvar_SetStringByName("playlist_title", c ? c->name : "");
}

void ReopenPopup() {
  if (UI_IsMenuOpenByName(0, kPopup)) UI_CloseMenuByName(0, kPopup);
  UI_OpenMenuByName(0, kPopup);
}

PlaylistBrowseLevel* Top() { return s_browse.height > 0 ? &s_browse.levels[s_browse.height - 1] : nullptr; }

// The selection is unsigned, so a negative index from Playlist_SetBrowseSelection reads as a huge
// number and ends on the last entry: -1 in a category of 5 gives 4.
uint32_t ClampedSelection(const PlaylistBrowseLevel* level) {
  const PlaylistCategory* c = CategoryAt(static_cast<int32_t>(level->category));
  if (!c || c->count == 0) return 0;
  return level->selection < c->count ? level->selection : c->count - 1u;
}

}  // namespace

const PlaylistBrowseState* Playlist_GetBrowseState() { return &s_browse; }

// The first hit wins, so a playlist listed in several categories is reported in the lowest one. 0
// also stands for not found and not loaded.
int32_t Playlist_FindCurrentCategory() {
  if (!Loaded()) return 0;
  int32_t slot = Playlist_IndexFromPlaylistNumber(0, Dvar_GetIntByName("playlist"));
  for (int32_t c = 0; c < PLAYLIST_MAX_CATEGORIES; ++c) {
    const PlaylistCategory& category = Playlist_GetTables()->categories[c];
    for (int32_t e = 0; e < category.count; ++e)
      if (category.entries[e].kind == PLAYLIST_ENTRY_PLAYLIST && category.entries[e].index == slot) return c;
  }
  return 0;
}

// Must scan in the same order as Playlist_FindCurrentCategory, because Playlist_InitBrowse pairs
// the two results as one position.
int32_t Playlist_FindCurrentEntry() {
  if (!Loaded()) return 0;
  int32_t slot = Playlist_IndexFromPlaylistNumber(0, Dvar_GetIntByName("playlist"));
  for (int32_t c = 0; c < PLAYLIST_MAX_CATEGORIES; ++c) {
    const PlaylistCategory& category = Playlist_GetTables()->categories[c];
    for (int32_t e = 0; e < category.count; ++e)
      if (category.entries[e].kind == PLAYLIST_ENTRY_PLAYLIST && category.entries[e].index == slot) return e;
  }
  return 0;
}

// Seeds the two outer levels but leaves height alone, so nothing opens yet. Playlist_OpenCategory
// keeps a seeded selection when it is asked for the same category.
void Playlist_InitBrowse() {
  uint32_t category = static_cast<uint32_t>(Playlist_FindCurrentCategory());
  s_browse.levels[0] = {0, category};
  s_browse.levels[1] = {category, static_cast<uint32_t>(Playlist_FindCurrentEntry())};
}

void Playlist_OpenCategory(int32_t category) {
  if (s_browse.height >= PLAYLIST_BROWSE_DEPTH) return;
  PlaylistBrowseLevel& level = s_browse.levels[s_browse.height];
  // Leave category 3 at entry 2 and open 3 again at this level, and entry 2 is still chosen;
  // opening 4 instead starts at 0.
  if (level.category != static_cast<uint32_t>(category)) level.selection = 0;
  level.category = static_cast<uint32_t>(category);
  ++s_browse.height;
  ReopenPopup();
  SetTitle(level.category);
}

void Playlist_BrowseBack() {
  if (s_browse.height == 0) return;
  --s_browse.height;
  UI_CloseMenuByName(0, kPopup);
  // With no level left the popup stays closed.
  if (s_browse.height > 0) {
    UI_OpenMenuByName(0, kPopup);
    SetTitle(Top()->category);
  }
}

void Playlist_CloseBrowse() {
  while (s_browse.height > 0) Playlist_BrowseBack();
}

void Playlist_BrowseBackOrClose(bool closeAll) {
  if (closeAll)
    Playlist_CloseBrowse();
  else
    Playlist_BrowseBack();
}

int32_t Playlist_GetBrowseEntryCount() {
  const PlaylistBrowseLevel* top = Top();
  const PlaylistCategory* c = top ? CategoryAt(static_cast<int32_t>(top->category)) : nullptr;
  return c ? c->count : 0;
}

void Playlist_SetBrowseSelection(int32_t index) {
  if (PlaylistBrowseLevel* top = Top()) top->selection = static_cast<uint32_t>(index);
}

bool Playlist_IsBrowseEntrySelectable(int32_t localClient, int32_t index) {
  const PlaylistBrowseLevel* top = Top();
  return top && Playlist_IsEntrySelectable(localClient, static_cast<int32_t>(top->category), index);
}

void Playlist_UpdateBrowseSelection(int32_t listIndex, int32_t* itemListSelections) {
  PlaylistBrowseLevel* top = Top();
  if (!top) return;
  top->selection = ClampedSelection(top);
  if (itemListSelections) itemListSelections[listIndex] = static_cast<int32_t>(top->selection);
  const PlaylistCategoryEntry* entry = EntryAt(static_cast<int32_t>(top->category), static_cast<int32_t>(top->selection));
  // The dvar tells the menus whether a playlist is highlighted; a category or an empty list gives
  // 0.
  if (const Dvar* selected = Dvar_Find("ui_playlistSelected"))
    Dvar_SetFloat(selected, entry && entry->kind == PLAYLIST_ENTRY_PLAYLIST ? 1.0f : 0.0f);
}

void Playlist_SelectCurrentEntry(int32_t localClient) {
  PlaylistBrowseLevel* top = Top();
  if (!top) return;
  top->selection = ClampedSelection(top);
  int32_t category = static_cast<int32_t>(top->category);
  const PlaylistCategoryEntry* entry = EntryAt(category, static_cast<int32_t>(top->selection));
  if (!entry) return;
  if (Playlist_StartEntry(localClient, category, static_cast<int32_t>(top->selection))) {
    Playlist_CloseBrowse();
    UI_OpenMenuByName(0, "menu_xboxlive_lobby");
  } else if (entry->kind == PLAYLIST_ENTRY_CATEGORY) {
    // A playlist entry that could not start (playlists not loaded) is no category to open.
    Playlist_OpenCategory(entry->index);
  }
}

bool Playlist_StartEntry(int32_t, int32_t category, int32_t entry) {
  if (!Loaded()) return false;
  const PlaylistCategoryEntry* e = EntryAt(category, entry);
  if (!e || e->kind != PLAYLIST_ENTRY_PLAYLIST) return false;
  // The dvar holds a number counted over the playlists that have rotation entries, not a slot:
  // with slots 1, 3 and 7 in use, slot 7 is number 2. A playlist without entries leaves 0 here,
  // which Playlist_IndexFromPlaylistNumber turns into the first slot in use.
  Dvar_SetIntByName("playlist", 0);
  const Playlist* pl = PlaylistAt(e->index);
  if (pl && pl->entryCount > 0) Dvar_SetIntByName("playlist", Playlist_NumberFromIndex(0, e->index));
  // Needs the dvar set above, since Playlist_Apply finds the playlist through it. If the entry
  // cannot be applied, a drop error is raised and nothing below runs.
  Playlist_Apply(CL_GetActiveController(), 0);
  if (!Dvar_GetBoolByName("squad_match")) {
    Cmd_InsertText(0, "xstartlobby\n");
    Cmd_InsertText(0, "updategamerprofile\n");
  }
  return true;
}

int32_t Playlist_GetEntryPlaylist(int32_t, int32_t category, int32_t entry) {
  if (!Loaded()) return 0;
  const PlaylistCategoryEntry* e = EntryAt(category, entry);
  return e && e->kind == PLAYLIST_ENTRY_PLAYLIST ? e->index : 0;
}

bool Playlist_IsEntryVisible(int32_t, int32_t category, int32_t entry) {
  if (!Loaded()) return false;
  const PlaylistCategoryEntry* e = EntryAt(category, entry);
  if (!e) return false;
  if (e->kind == PLAYLIST_ENTRY_PLAYLIST) {
    const Playlist* pl = PlaylistAt(e->index);
    return pl && pl->entryCount > 0;
  }
  // A category shows when it directly lists a playlist; categories nested inside it are not
  // searched.
  const PlaylistCategory* inner = CategoryAt(e->index);
  if (!inner) return false;
  for (int32_t i = 0; i < inner->count; ++i)
    if (inner->entries[i].kind == PLAYLIST_ENTRY_PLAYLIST) return true;
  return false;
}

// Returns 0 for open, 1 for no such entry or playlists not loaded, and 2 for too little
// experience. Any prestige lifts the experience limit. With unlockxp 5000 and prestige 0, 3000
// experience gives 2 and 5000 gives 0.
int32_t Playlist_GetEntryLockReason(int32_t, int32_t category, int32_t entry, int32_t experience, int32_t prestige) {
  const PlaylistCategory* c = CategoryAt(category);
  if (!Loaded() || !c || entry < 0 || entry >= c->count) return 1;
  if (experience < 0) experience = 0;
  const PlaylistCategoryEntry& e = c->entries[entry];
  int32_t unlockxp = 0;
  if (e.kind == PLAYLIST_ENTRY_PLAYLIST) {
    const Playlist* pl = PlaylistAt(e.index);
    unlockxp = pl ? pl->unlockxp : 0;
  } else {
    const PlaylistCategory* inner = CategoryAt(e.index);
    unlockxp = inner ? inner->unlockxp : 0;
  }
  return prestige == 0 && unlockxp > 0 && unlockxp > experience ? 2 : 0;
}

bool Playlist_IsEntrySelectable(int32_t localClient, int32_t category, int32_t entry) {
  const PlaylistCategory* c = CategoryAt(category);
  const PlaylistCategoryEntry* e = EntryAt(category, entry);
  if (!e) return false;
  if (e->kind == PLAYLIST_ENTRY_PLAYLIST) {
    const Playlist* pl = PlaylistAt(e->index);
    if (!pl || pl->entryCount == 0) return false;
  } else {
    const PlaylistCategory* inner = CategoryAt(e->index);
    if (!inner || inner->count == 0) return false;
  }
  if (!Playlist_IsEntryVisible(localClient, category, entry)) return false;
  // Playlist_GetEntryLockReason refuses an index past the end instead of clamping it, so it must
  // get the index EntryAt settled on.
  int32_t clamped = static_cast<int32_t>(e - c->entries);
  int32_t controller = CL_GetActiveController();
  return Playlist_GetEntryLockReason(controller, category, clamped, LiveStorage_GetExperience(controller),
                                     LiveStorage_GetPrestigeLevel(controller)) == 0;
}

// Clears the levels without closing a menu, unlike Playlist_CloseBrowse.
void Playlist_ResetBrowseForTest() { std::memset(&s_browse, 0, sizeof(s_browse)); }
