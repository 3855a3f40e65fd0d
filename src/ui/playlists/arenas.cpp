// The map list from the arena file "mp/basemaps.arena" and the game-type list from
// "maps/mp/gametypes/_gametypes.txt" with one file per game type; both are stale after a
// zone unload and rebuilt on first use or after a map's zones load.
#include "ui/playlists/arenas.h"

#include <cstdlib>
#include <string>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/parse.h"
#include "core/scratch.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"
#include "ui/ui_db_services.h"
#include "ui/ui_localization.h"
#include "ui/ui_match_lists.h"

namespace {

// Turns raw text files into fixed tables of maps and game types and answers lookups on them by
// name, index or list position. The tables live in the static s_lists; marking one dirty only sets
// a flag, and a load function rebuilds it later. LoadArenas first stores each arena block as an
// info string, from which UI_LoadMapInfos fills the MapInfo records. Some lookups load on demand,
// while the plain index and count functions for game types expect UI_LoadGametypes to have run.
// Returned pointers lead into the tables, so a rebuild changes what they show.
constexpr int32_t kScratchBytes = 98304;

struct Lists {
  char arenaText[UI_ARENA_TEXT_SIZE];
  // Each entry points into arenaText, so it is good only until the next LoadArenas overwrites that
  // buffer.
  const char* arenas[UI_MAX_ARENAS];
  int32_t arenaCount;
  int32_t arenaBytes;
  MapInfo maps[UI_MAX_MAPS];
  int32_t mapCount;
  // Indices into maps in the order of their translated names; meaningful only while sortedValid is
  // set.
  int32_t sorted[UI_MAX_MAPS];
  bool sortedValid;
  GametypeInfo gametypes[UI_MAX_GAMETYPES];
  int32_t gametypeCount;
  // The flags start true, so the first use builds the tables without a separate start-up call.
  bool arenasStale = true;
  bool gametypesStale = true;
  bool mapLoadStale = true;
  const StringTable* mapLoad;
};
Lists s_lists;

// Copies into a fixed field, cutting text that is too long and storing null as an empty string.
void Keep(char* dest, size_t size, const char* text) { I_CopyTerminated(dest, text ? text : "", size); }

// The raw file's text in a scratch block of the given size; null when no zone has it.
class RawText {
 public:
  // The text lies in the scratch block, so it may be used only while this object lives. Callers
  // copy out what they want to keep.
  explicit RawText(const char* name) {
    Hunk_ScratchPush(&m_handle, kScratchBytes);
    char* buffer = static_cast<char*>(Hunk_ScratchGetPointer(&m_handle));
    m_text = DB_CopyRawFileByName(name, buffer, kScratchBytes);
  }
  ~RawText() { Hunk_ScratchPop(&m_handle); }
  // A copy would hold the same scratch handle and pop it a second time.
  RawText(const RawText&) = delete;
  RawText& operator=(const RawText&) = delete;
  const char* text() const { return m_text; }

 private:
  ScratchHandle m_handle;
  const char* m_text = nullptr;
};

// Reads blocks of key and value lines between braces into info strings. A missing file leaves the
// count at 0. Reading stops at the first token that is not an opening brace or when UI_MAX_ARENAS
// is reached.
void LoadArenas() {
  s_lists.arenaCount = 0;
  s_lists.arenaBytes = 0;
  RawText file("mp/basemaps.arena");
  if (!file.text()) return;
  const char* cursor = file.text();
  Com_BeginParseSession("mp/basemaps.arena");
  char info[MAX_INFO_STRING];
  while (cursor && s_lists.arenaCount < UI_MAX_ARENAS) {
    if (std::strcmp(Com_ParseAcrossLines(&cursor), "{") != 0) break;
    info[0] = 0;
    for (;;) {
      char key[PARSE_MAX_TOKEN];
      Keep(key, sizeof(key), Com_ParseAcrossLines(&cursor));
      // A null cursor means the text has ended. A block cut off that way is still stored with the
      // pairs read so far.
      if (!cursor || std::strcmp(key, "}") == 0) break;
      const char* value = Com_ParseOnLine(&cursor);
      Info_SetValue(info, key, value[0] ? value : "<NULL>");
    }
    int32_t length = static_cast<int32_t>(std::strlen(info));
    // Each string takes its length plus 8 bytes, which covers the terminator. A string of 100
    // characters at offset 0 puts the next one at 108.
    if (s_lists.arenaBytes + length + 8 > UI_ARENA_TEXT_SIZE) {
      // The parse session is closed before the error is raised, as the normal end of the function
      // is not reached.
      Com_EndParseSession();
      Com_RaiseError(ERR_DROP, "ARENA_BUFFER_SIZE exceeded");
      return;
    }
    char* stored = s_lists.arenaText + s_lists.arenaBytes;
    std::memcpy(stored, info, static_cast<size_t>(length) + 1);
    s_lists.arenaBytes += length + 8;
    s_lists.arenas[s_lists.arenaCount++] = stored;
  }
  Com_EndParseSession();
}

// The key/value pairs of an info string, in order.
template <class Visit>
void ForEachPair(const char* info, Visit visit) {
  // The string must start with a backslash, or no pair is visited. For "\map\mp_x\mappack\0" the
  // visitor gets map with mp_x, then mappack with 0.
  const char* p = info;
  while (*p == '\\') {
    const char* key = ++p;
    while (*p && *p != '\\') ++p;
    std::string k(key, static_cast<size_t>(p - key));
    // A last key with no value is dropped.
    if (*p != '\\') break;
    const char* value = ++p;
    while (*p && *p != '\\') ++p;
    visit(k.c_str(), std::string(value, static_cast<size_t>(p - value)).c_str());
  }
}

// Loads the list first if it is stale, then compares without case. A null name finds nothing.
const MapInfo* FindMap(const char* name) {
  UI_LoadMapInfos();
  for (int32_t i = 0; i < s_lists.mapCount; ++i)
    if (name && I_CompareNoCase(s_lists.maps[i].map, name) == 0) return &s_lists.maps[i];
  return nullptr;
}

const GametypeInfo* FindGametype(const char* name) {
  UI_LoadGametypes();
  for (int32_t i = 0; i < s_lists.gametypeCount; ++i)
    if (name && I_CompareNoCase(s_lists.gametypes[i].name, name) == 0) return &s_lists.gametypes[i];
  return nullptr;
}

const char* DvarText(const char* name) { return Dvar_Find(name) ? Dvar_GetStringByName(name) : ""; }

bool PackMode() { return Dvar_Find("ui_mapPackMode") && Dvar_GetBoolByName("ui_mapPackMode"); }

// A map without the mappack key has -1 and appears in neither mode: 2 is listed only in pack mode,
// 0 only outside it.
bool Listed(const MapInfo& m) { return PackMode() ? m.mappack > 0 : m.mappack == 0; }

}  // namespace

void UI_MarkArenasDirty() { s_lists.arenasStale = true; }
void UI_MarkGametypesDirty() { s_lists.gametypesStale = true; }
void UI_MarkMapLoadTableStale() { s_lists.mapLoadStale = true; }

void UI_ReloadMapLoadTableIfStale() {
  if (!s_lists.mapLoadStale) return;
  // Cleared before the lookup, so a missing table is not searched for again until it is marked
  // stale. The pointer then stays null.
  s_lists.mapLoadStale = false;
  s_lists.mapLoad = nullptr;
  if (DB_AssetExists(ASSET_TYPE_STRINGTABLE, "mp/mapLoad.csv")) StringTable_Lookup("mp/mapLoad.csv", &s_lists.mapLoad);
}

const StringTable* UI_GetMapLoadTable() {
  UI_ReloadMapLoadTableIfStale();
  return s_lists.mapLoad;
}

void UI_LoadMapInfos() {
  if (!s_lists.arenasStale) return;
  s_lists.mapCount = 0;
  // The sorted order holds indices into the old table, so it must be dropped along with it.
  s_lists.sortedValid = false;
  LoadArenas();
  for (int32_t a = 0; a < s_lists.arenaCount && s_lists.mapCount < UI_MAX_MAPS; ++a) {
    const char* info = s_lists.arenas[a];
    MapInfo& m = s_lists.maps[s_lists.mapCount];
    // The slot may hold a map from an earlier load; clearing it also sets arenaKeyCount to 0,
    // which the pairs below count up from.
    std::memset(&m, 0, sizeof(m));
    Keep(m.map, sizeof(m.map), Info_ValueForKey(info, "map"));
    Keep(m.longname, sizeof(m.longname), Info_ValueForKey(info, "longname"));
    Keep(m.description, sizeof(m.description), Info_ValueForKey(info, "description"));
    Keep(m.mapimage, sizeof(m.mapimage), Info_ValueForKey(info, "mapimage"));
    Keep(m.camoally, sizeof(m.camoally), Info_ValueForKey(info, "camoally"));
    Keep(m.camoopforce, sizeof(m.camoopforce), Info_ValueForKey(info, "camoopforce"));
    const char* pack = Info_ValueForKey(info, "mappack");
    // -1 keeps a missing key apart from pack 0, which Listed relies on.
    m.mappack = pack[0] ? std::atoi(pack) : -1;
    char gametypes[MAX_INFO_STRING];
    Keep(gametypes, sizeof(gametypes), Info_ValueForKey(info, "gametype"));
    if (gametypes[0]) {
      char session[64];
      Com_FormatInto(session, sizeof(session), ".arena files : %s", m.map);
      Com_BeginParseSession(session);
      for (const char* cursor = gametypes; cursor;) {
        const char* token = Com_ParseAcrossLines(&cursor);
        if (!token[0]) break;
        // The flag is set if this token occurs anywhere in the map's list of game types.
        if (I_CompareNoCase(token, "Aliens") == 0) m.aliens = 1;
      }
      Com_EndParseSession();
    }
    ForEachPair(info, [&m](const char* key, const char* value) {
      // Pairs beyond UI_MAX_ARENA_KEYS are dropped, so UI_GetMapArenaValue cannot find them.
      if (m.arenaKeyCount >= UI_MAX_ARENA_KEYS) return;
      Keep(m.arenaKeys[m.arenaKeyCount], sizeof(m.arenaKeys[0]), key);
      Keep(m.arenaValues[m.arenaKeyCount], sizeof(m.arenaValues[0]), value);
      ++m.arenaKeyCount;
    });
    ++s_lists.mapCount;
  }
  // Cleared even when no map was found, so an empty list is kept until UI_MarkArenasDirty is
  // called.
  s_lists.arenasStale = false;
}

void UI_LoadGametypes() {
  // An empty table is loaded again even if it is not marked stale, so a failed load does not
  // stick.
  if (!s_lists.gametypesStale && s_lists.gametypeCount > 0) return;
  s_lists.gametypesStale = false;
  s_lists.gametypeCount = 0;
  {
    // The inner block ends this object before the files of the game types are read, so only one of
    // these scratch blocks is held at a time.
    RawText list("maps/mp/gametypes/_gametypes.txt");
    Com_BeginParseSession("maps/mp/gametypes/_gametypes.txt");
    for (const char* cursor = list.text(); cursor && s_lists.gametypeCount < UI_MAX_GAMETYPES;) {
      const char* token = Com_ParseAcrossLines(&cursor);
      if (!token[0]) break;
      Keep(s_lists.gametypes[s_lists.gametypeCount++].name, sizeof(GametypeInfo::name), token);
    }
    Com_EndParseSession();
  }
  for (int32_t i = 0; i < s_lists.gametypeCount; ++i) {
    GametypeInfo& g = s_lists.gametypes[i];
    char fileName[64];
    Com_FormatInto(fileName, sizeof(fileName), "maps/mp/gametypes/%s.txt", g.name);
    RawText file(fileName);
    // A game type without its own file uses its raw name for the three texts and stays in the
    // list.
    if (!file.text()) {
      Keep(g.displayName, sizeof(g.displayName), g.name);
      Keep(g.recipeName, sizeof(g.recipeName), g.name);
      Keep(g.third, sizeof(g.third), g.name);
      continue;
    }
    const char* cursor = file.text();
    Com_BeginParseSession(fileName);
    // The file is positional: its first three tokens are the three texts, in this order.
    Keep(g.displayName, sizeof(g.displayName), Com_ParseAcrossLines(&cursor));
    Keep(g.recipeName, sizeof(g.recipeName), Com_ParseAcrossLines(&cursor));
    Keep(g.third, sizeof(g.third), Com_ParseAcrossLines(&cursor));
    Com_EndParseSession();
  }
  if (s_lists.gametypeCount == 0)
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "No game type scripts found in maps/mp/gametypes folder");
}

int32_t UI_GetMapCount() {
  UI_LoadMapInfos();
  return s_lists.mapCount;
}

const MapInfo* UI_GetMapInfo(int32_t index) {
  UI_LoadMapInfos();
  return index >= 0 && index < s_lists.mapCount ? &s_lists.maps[index] : nullptr;
}

int32_t UI_GetGametypeCount() { return s_lists.gametypeCount; }

const GametypeInfo* UI_GetGametypeInfo(int32_t index) {
  return index >= 0 && index < s_lists.gametypeCount ? &s_lists.gametypes[index] : nullptr;
}

// Succeeds only if the map has both camos. On false the two outputs are not written.
bool UI_GetMapCamos(const char* map, const char** ally, const char** opforce) {
  const MapInfo* m = FindMap(map);
  if (!m || !m->camoally[0] || !m->camoopforce[0]) return false;
  *ally = m->camoally;
  *opforce = m->camoopforce;
  return true;
}

// Returns an empty string both for an unknown map and for a map without the key, so a caller
// cannot tell the two apart.
const char* UI_GetMapArenaValue(const char* key, const char* map) {
  const MapInfo* m = FindMap(map);
  if (!m) return "";
  for (int32_t i = 0; i < m->arenaKeyCount; ++i)
    if (I_CompareNoCase(m->arenaKeys[i], key) == 0) return m->arenaValues[i];
  return "";
}

const char* UI_GetMapLongName(const char* map) {
  const MapInfo* m = FindMap(map);
  // An unknown map gives back the caller's own pointer, so a list can still show the raw name.
  return m ? m->longname : map;
}

const char* UI_GetMapLongNameLocalized(const char* map) {
  const MapInfo* m = FindMap(map);
  return m ? UI_GetLocalizedOrRawText(m->longname) : map;
}

const char* UI_GetMapImage(const char* map) {
  const MapInfo* m = FindMap(map);
  return m ? m->mapimage : "";
}

const char* UI_GetCurrentMapArenaValue(const char* key) { return UI_GetMapArenaValue(key, DvarText("ui_mapname")); }
const char* UI_GetCurrentMapImage() { return UI_GetMapImage(DvarText("ui_mapname")); }
const char* UI_GetCurrentMapLongName() { return UI_GetMapLongName(DvarText("ui_mapname")); }
const char* UI_GetSelectedMapArenaValue(const char* key) {
  return UI_GetMapArenaValue(key, DvarText("ui_selectedFeederMap"));
}

const MapInfo* UI_GetMapInfoBySortedIndex(int32_t index) {
  UI_LoadMapInfos();
  if (!s_lists.sortedValid) {
    // Insertion sort by translated long name; equal names keep file order.
    static char names[UI_MAX_MAPS][LOC_TEXT_SIZE];
    for (int32_t i = 0; i < s_lists.mapCount; ++i)
      Keep(names[i], sizeof(names[i]), UI_GetLocalizedOrRawText(s_lists.maps[i].longname));
    // Each map goes before the first sorted one with a greater name. For C, A, B the index list
    // grows from 0 to 1 0 and then to 1 2 0. If none is greater, at stays i and nothing is moved.
    for (int32_t i = 0; i < s_lists.mapCount; ++i) {
      int32_t at = i;
      for (int32_t j = 0; j < i; ++j) {
        if (I_CompareNoCase(names[s_lists.sorted[j]], names[i]) > 0) {
          at = j;
          break;
        }
      }
      std::memmove(&s_lists.sorted[at + 1], &s_lists.sorted[at], static_cast<size_t>(i - at) * sizeof(int32_t));
      s_lists.sorted[at] = i;
    }
    // The order is kept until UI_LoadMapInfos rebuilds the maps.
    s_lists.sortedValid = true;
  }
  return index >= 0 && index < s_lists.mapCount ? &s_lists.maps[s_lists.sorted[index]] : nullptr;
}

const char* UI_GetGametypeDisplayName(const char* gametype) {
  const GametypeInfo* g = FindGametype(gametype);
  return g ? UI_GetLocalizedOrRawText(g->displayName) : gametype;
}

const char* UI_GetGametypeRecipeName(const char* gametype) {
  const GametypeInfo* g = FindGametype(gametype);
  return g ? UI_GetLocalizedOrRawText(g->recipeName) : gametype;
}

// Searches the table as it stands, without loading it. -1 means not found or a null name.
int32_t UI_GetGametypeIndex(const char* name) {
  for (int32_t i = 0; i < s_lists.gametypeCount; ++i)
    if (name && I_CompareNoCase(s_lists.gametypes[i].name, name) == 0) return i;
  return -1;
}

int32_t UI_GetMapIndex(const char* name) {
  for (int32_t i = 0; i < s_lists.mapCount; ++i)
    if (name && I_CompareNoCase(s_lists.maps[i].map, name) == 0) return i;
  return -1;
}

int32_t UI_GetMapListCount() {
  UI_LoadMapInfos();
  int32_t count = 0;
  for (int32_t i = 0; i < s_lists.mapCount; ++i) count += Listed(s_lists.maps[i]) ? 1 : 0;
  return count;
}

// Turns a row of the filtered list into an index in the full table. With mappack values 0, 1, 0
// outside pack mode, row 1 is index 2. A row that does not exist gives 0, the first map of the
// table.
int32_t UI_GetMapListIndex(int32_t position) {
  UI_LoadMapInfos();
  for (int32_t i = 0, at = 0; i < s_lists.mapCount; ++i) {
    if (!Listed(s_lists.maps[i])) continue;
    if (at++ == position) return i;
  }
  return 0;
}

const char* UI_GetMapListName(int32_t position) {
  const MapInfo* m = UI_GetMapInfo(UI_GetMapListIndex(position));
  return m ? m->map : "";
}

// The inverse of UI_GetMapListIndex, but this comparison respects case. An unlisted name gives 0,
// the same result as the first row.
int32_t UI_GetMapListPosition(const char* name) {
  UI_LoadMapInfos();
  for (int32_t i = 0, at = 0; i < s_lists.mapCount; ++i) {
    if (!Listed(s_lists.maps[i])) continue;
    if (name && std::strcmp(s_lists.maps[i].map, name) == 0) return at;
    ++at;
  }
  return 0;
}
