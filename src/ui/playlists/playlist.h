#pragma once
// The parsed playlist file: game types, playlists with their rotations, and the categories
// that group playlists in menus.
#include <cstdint>

constexpr int32_t PLAYLIST_MAX_GAMETYPES = 64;
constexpr int32_t PLAYLIST_MAX_PLAYLISTS = 41;
constexpr int32_t PLAYLIST_MAX_CATEGORIES = 20;
constexpr int32_t PLAYLIST_MAX_CATEGORY_ENTRIES = 20;
constexpr int32_t PLAYLIST_MAX_ROTATION_ENTRIES = 2048;
constexpr int32_t PLAYLIST_MAX_MAP_NAMES = 128;
constexpr int32_t PLAYLIST_STRING_BUFFER_SIZE = 102400;
constexpr uint8_t PLAYLIST_NO_RECIPE = 255;
constexpr int32_t PLAYLIST_NO_MAP = 255;

enum PlaylistFlags : uint32_t {
  PLAYLIST_FLAG_NOJIP = 0x1,
  PLAYLIST_FLAG_PARTYTEAMS = 0x2,
  PLAYLIST_FLAG_NOLOOPING = 0x4,
  PLAYLIST_FLAG_ALLOWDUPES = 0x8,
  PLAYLIST_FLAG_ALWAYSSEARCH = 0x10,
};

struct PlaylistGametype {
  char script[16];
  char gametype[16];
  char name[64];
  char abbrv[16];
  uint32_t rules;  // offset of the rule text in the string buffer
  uint8_t recipe;
  uint8_t teambased;
  uint8_t hardcore;
  uint8_t nameInLanguage;  // the current language's name or abbreviation was stored
  uint8_t abbrvInLanguage;
};

struct Playlist {
  char name[64];
  char description[256];
  char image[32];
  char video[32];
  uint32_t rules;
  int32_t unlockxp;
  uint32_t flags;
  uint16_t firstEntry;
  uint16_t entryCount;
  uint8_t maxparty;
  uint8_t minparty;
  uint8_t numrounds;
  uint8_t maxhumanplayers;
  uint8_t clan;
  uint8_t userGenerated;
  uint8_t nameInLanguage;
  uint8_t descriptionInLanguage;
  uint32_t squadMode;
};

struct PlaylistRotationEntry {
  uint8_t map;
  uint8_t gametype;
  uint8_t weight;
};

enum PlaylistCategoryEntryKind : uint32_t {
  PLAYLIST_ENTRY_PLAYLIST = 0,
  PLAYLIST_ENTRY_CATEGORY = 1,
};

struct PlaylistCategoryEntry {
  uint32_t kind;
  uint8_t index;
};

struct PlaylistCategory {
  char name[64];
  char description[256];
  char image[32];
  PlaylistCategoryEntry entries[PLAYLIST_MAX_CATEGORY_ENTRIES];
  uint8_t count;
  int32_t unlockxp;
  int32_t categoryclass;
  uint8_t nameInLanguage;
  uint8_t descriptionInLanguage;
};

// Everything one parse produces.
struct PlaylistTables {
  PlaylistGametype gametypes[PLAYLIST_MAX_GAMETYPES];
  int32_t gametypeCount;
  Playlist playlists[PLAYLIST_MAX_PLAYLISTS];
  PlaylistCategory categories[PLAYLIST_MAX_CATEGORIES];
  PlaylistRotationEntry rotation[PLAYLIST_MAX_ROTATION_ENTRIES];
  int32_t rotationCount;
  const char* mapNames[PLAYLIST_MAX_MAP_NAMES];  // in the string buffer once parsed
  int32_t mapNameCount;
  char strings[PLAYLIST_STRING_BUFFER_SIZE];
  uint32_t globalRules;
  int32_t version;
  int32_t parseErrors;  // of the last parse
};

// Parses a whole zero-terminated playlist file text; parse errors are fatal.
void Playlist_ParseFile(const char* text);
const PlaylistTables* Playlist_GetTables();
// The rule text at an offset of the string buffer.
const char* Playlist_GetRuleText(uint32_t offset);
int32_t Playlist_FindGametype(const char* name);
int32_t Playlist_FindMapName(const char* name);
int32_t Playlist_GetGametypeCount();
// Turns each backslash-n of the field into a line feed.
void Playlist_UnescapeNewlines(char* text, int32_t size);

// A rule text piece as a dvar assignment ("set" or "seta", or a dvar name, then the value);
// false for any other command and for a dvar that may not be set from outside.
bool Playlist_ParseRuleAssignment(const char* piece, char* name, int32_t nameSize, const char** value);

// ---- Queries (the controller is not used) ----
const char* Playlist_GetFileName();
// The slot of the number-th defined playlist (the number itself when there are fewer).
int32_t Playlist_IndexFromPlaylistNumber(int32_t controller, int32_t number);
// How many defined playlists lie below the slot.
int32_t Playlist_NumberFromIndex(int32_t controller, int32_t slot);
int32_t Playlist_GetNumRounds(int32_t controller, int32_t slot);
bool Playlist_IsNoJip(int32_t controller, int32_t slot);
bool Playlist_UsesPartyTeams(int32_t controller, int32_t slot);

// Applies rotation entry `offset` of the playlist the `playlist` setting names: map, game type,
// match rules, configuration script and rule texts, after putting back the settings the previous
// entry's rules replaced (those not changed again since). A drop error ("Invalid playlist") when the
// entry or its recipe does not exist.
void Playlist_Apply(int32_t localClient, int32_t offset);
// Runs one rule text (";"-separated setting assignments) through the dvar system.
void Playlist_RunRuleText(const char* rules);

// ---- Browsing (menus) ----
constexpr int32_t PLAYLIST_BROWSE_DEPTH = 3;
struct PlaylistBrowseLevel {
  uint32_t category;
  uint32_t selection;
};
struct PlaylistBrowseState {
  PlaylistBrowseLevel levels[PLAYLIST_BROWSE_DEPTH];
  int32_t height;
};
const PlaylistBrowseState* Playlist_GetBrowseState();
int32_t Playlist_FindCurrentCategory();
int32_t Playlist_FindCurrentEntry();
void Playlist_OpenCategory(int32_t category);
void Playlist_BrowseBack();
void Playlist_CloseBrowse();
void Playlist_BrowseBackOrClose(bool closeAll);
int32_t Playlist_GetBrowseEntryCount();
void Playlist_SetBrowseSelection(int32_t index);
bool Playlist_IsBrowseEntrySelectable(int32_t localClient, int32_t index);
// Clamps the selection, stores it in the item's list selections at listIndex and sets the
// menu's playlist-selected value (1 playlist, 0 category).
void Playlist_UpdateBrowseSelection(int32_t listIndex, int32_t* itemListSelections);
void Playlist_SelectCurrentEntry(int32_t localClient);
bool Playlist_StartEntry(int32_t localClient, int32_t category, int32_t entry);
int32_t Playlist_GetEntryPlaylist(int32_t localClient, int32_t category, int32_t entry);
bool Playlist_IsEntryVisible(int32_t localClient, int32_t category, int32_t entry);
// 0 selectable, 1 no such entry (or no playlists), 2 more experience needed.
int32_t Playlist_GetEntryLockReason(int32_t controller, int32_t category, int32_t entry, int32_t experience,
                                    int32_t prestige);
bool Playlist_IsEntrySelectable(int32_t localClient, int32_t category, int32_t entry);
void Playlist_ResetBrowseForTest();
// Forgets which settings the last applied entry's rules changed (tests).
void Playlist_ForgetRuleChangesForTest();
