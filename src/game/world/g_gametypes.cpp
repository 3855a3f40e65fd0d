// The game type catalogue: "maps/mp/gametypes/_gametypes.txt" names the game types, and each
// type's own file gives its display name and whether it is team based.
#include "game/world/g_gametypes.h"

#include <vector>

#include "core/parse.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "database/asset_lookup.h"
#include "database/db_rawfile.h"
#include "game/world/g_db_services.h"

namespace {

constexpr int32_t kListBytes = 98304;
constexpr int32_t kTypeFileBytes = 1024;

GameTypeList s_list;
bool s_stale = true;

// The raw file's text into buffer; false when no loaded zone has it or it does not fit (its
// length must stay below size).
bool ReadRawFile(const char* name, char* buffer, int32_t size) {
  DB_WaitForAssetOrIdle(ASSET_TYPE_RAWFILE, name);
  if (!DB_AssetExists(ASSET_TYPE_RAWFILE, name)) return false;
  const RawFile* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, name, 1).rawfile;
  if (!rawfile || DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, name)) return false;
  if (DB_GetRawFileLength(rawfile) >= size) return false;
  return DB_InflateRawFile(rawfile, buffer, size);
}

void ParseGameTypeList() {
  s_list.count = 0;
  std::vector<char> list(kListBytes);
  if (!ReadRawFile("maps/mp/gametypes/_gametypes.txt", list.data(), kListBytes)) return;
  char typeFile[kTypeFileBytes];
  Com_BeginParseSession("G_ParseGameTypeList");
  const char* cursor = list.data();
  while (s_list.count < GAMETYPE_MAX) {
    const char* token = Com_ParseAcrossLines(&cursor);
    if (!cursor || !*token) break;
    GameTypeEntry& e = s_list.entries[s_list.count++];
    I_CopyTerminated(e.name, token, sizeof(e.name));
    I_ToLowerInPlace(e.name);
    I_CopyTerminated(e.displayName, e.name, sizeof(e.displayName));
    e.teamBased = 0;
    char fileName[96];
    Com_FormatInto(fileName, sizeof(fileName), "maps/mp/gametypes/%s.txt", e.name);
    if (!ReadRawFile(fileName, typeFile, kTypeFileBytes) || !typeFile[0]) continue;
    // The type file is parsed in its own session so the list's cursor state is kept.
    Com_BeginParseSession(fileName);
    const char* at = typeFile;
    I_CopyTerminated(e.displayName, Com_ParseAcrossLines(&at), sizeof(e.displayName));
    e.teamBased = at && I_CompareNoCase(Com_ParseAcrossLines(&at), "team") == 0 ? 1 : 0;
    Com_EndParseSession();
  }
  Com_EndParseSession();
}

}  // namespace

void G_InvalidateGameTypeList() { s_stale = true; }

void G_RefreshGameTypeList() {
  if (!s_stale) return;
  s_stale = false;
  ParseGameTypeList();
}

void G_RefreshGameTypeListIfStale() { G_RefreshGameTypeList(); }

const char* G_FindGameType(const char* name) {
  G_RefreshGameTypeList();
  if (!name) return nullptr;
  for (int32_t i = 0; i < s_list.count; ++i)
    if (I_CompareNoCase(s_list.entries[i].name, name) == 0) return s_list.entries[i].displayName;
  return nullptr;
}

bool G_IsValidGameType(const char* name) { return G_FindGameType(name) != nullptr; }

const GameTypeList* G_GetGameTypeList() {
  G_RefreshGameTypeList();
  return &s_list;
}
