// The recipe files: versions 2 to 4 are read, version 4 is written; each used slot holds one
// match-rules buffer of its definition version's size.
#include "ui/playlists/recipe_files.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/dvar.h"
#include "core/file_system.h"
#include "core/strings.h"
#include "core/structured_data_version.h"
#include "live/live_storage.h"
#include "platform/file.h"
#include "ui/playlists/arenas.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

// Keeps match rules in the slots of small files on disk and answers menu questions about those
// slots. Loading, saving and uncached queries go through MatchRules_ParseFile, which reads a file
// into the shared s_fileBuffer and leaves slot data pointers aimed into it, so they hold only
// until the next read. Saving rebuilds a whole image from the slots just parsed plus the new one,
// then swaps it in for the old file. Loads, saves and queries hand their headers to a two-entry
// cache, without the data, so a menu that asks repeatedly need not read the disk each time.
struct CachedHeader {
  bool inUse;
  int64_t lastUse;
  int32_t kind;
  char name[64];
  MatchRulesRecipeHeader header;
};

CachedHeader s_cache[2];
uint8_t s_fileBuffer[RECIPE_FILE_MAX_BYTES];

// Bytes are joined lowest first whatever the machine's own order: 04 01 00 00 gives 260. The top
// byte is cast before its shift because it would otherwise be shifted into the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

bool OsPath(const char* name, char* out) {
  char relative[256];
  Com_FormatInto(relative, sizeof(relative), "recipes/%s", name);
  // The dvar is looked up first, so its string is asked for only once it is known to exist.
  const char* home = Dvar_Find("fs_homepath") ? Dvar_GetStringByName("fs_homepath") : "";
  FS_BuildOSPath(home, FS_GetCurrentGameFolder(), relative, out);
  return out[0] != 0;
}

// The definition size of a buffer's version; 0 when no definition of that version exists.
uint32_t SizeOfVersion(int32_t version) {
  const StructuredDataDefSet* set = StructuredData_FindDefSet(MATCH_RULES_DEF_NAME);
  // The null test sits in the loop condition, so a missing definition set falls through to the 0
  // result.
  for (uint32_t i = 0; set && i < set->defCount; ++i)
    if (set->defs[i].version == version) return set->defs[i].size;
  return 0;
}

// The last byte is overwritten, so a field filled to its end in the file still yields a terminated
// string. The size must be at least 1.
void CopyText(char* dest, const uint8_t* source, size_t size) {
  std::memcpy(dest, source, size);
  dest[size - 1] = 0;
}

void Popup(const char* menu) { UI_OpenMenuByName(0, menu); }

const MatchRulesRecipeHeader* CachedOf(int32_t kind) {
  for (CachedHeader& c : s_cache) {
    // Only entries with an empty name are served here. A hit also renews lastUse, which keeps a
    // header that menus are using from being the next one evicted.
    if (c.inUse && c.kind == kind && c.name[0] == 0) {
      c.lastUse = Now();
      return &c.header;
    }
  }
  return nullptr;
}

}  // namespace

int32_t MatchRules_FileKindFromName(const char* word) {
  if (word && I_CompareNoCase(word, "history") == 0) return RECIPE_FILE_HISTORY;
  if (word && I_CompareNoCase(word, "save") == 0) return RECIPE_FILE_SAVE;
  return RECIPE_FILE_NONE;
}

int32_t MatchRules_SlotQueryFromName(const char* word) {
  // The position of a word is returned as the query value, so this order must match
  // MatchRulesSlotQuery: "gametype" stands third and gives 2. The slot count has no word here.
  static const char* const kWords[] = {"timestamp", "rawgametype", "gametype", "name"};
  for (int32_t i = 0; i < 4; ++i)
    if (word && I_CompareNoCase(word, kWords[i]) == 0) return i;
  return RECIPE_QUERY_NONE;
}

const char* MatchRules_FileName(int32_t kind) { return kind == RECIPE_FILE_HISTORY ? "cmr_history" : "cmr_save"; }

uint32_t MatchRules_ReadFile(const char* name, uint8_t* buffer, uint32_t size) {
  char path[512];
  if (!OsPath(name, path)) return 0;
  FILE* file = FS_FileOpenReadBinary(path);
  if (!file) return 0;
  int64_t read = FS_FileRead(buffer, size, file);
  FS_FileClose(file);
  // A failed read, reported as a negative count, becomes 0, so callers see it just like a missing
  // file.
  return read > 0 ? static_cast<uint32_t>(read) : 0;
}

uint32_t MatchRules_WriteFile(const char* name, const uint8_t* data, uint32_t length) {
  char path[512];
  if (!OsPath(name, path) || FS_CreatePath(path) != 0) return 0;
  // The new image goes to a file of its own first: a failed write leaves the old file whole.
  char temporary[540];
  char previous[540];
  Com_FormatInto(temporary, sizeof(temporary), "%s.new", path);
  Com_FormatInto(previous, sizeof(previous), "%s.old", path);
  Plat_RemoveFile(temporary);
  FILE* file = FS_FileOpenWriteBinary(temporary);
  if (!file) return 0;
  uint32_t written = 0;
  // One write may take only part of the data, so the loop goes on from what was taken and gives up
  // when a call makes no progress.
  while (written < length) {
    int64_t n = FS_FileWrite(data + written, length - written, file);
    if (n <= 0) break;
    written += static_cast<uint32_t>(n);
  }
  FS_FileClose(file);
  if (written != length) {
    Plat_RemoveFile(temporary);
    // The short count is returned, so success must be tested by comparing with length, not with
    // zero.
    return written;
  }
  // A leftover from an earlier run is removed first so that it does not stand in the way of the
  // rename. On a first save there is no old file, hadOld is false, and nothing is restored or
  // removed later.
  Plat_RemoveFile(previous);
  bool hadOld = Plat_RenameFile(path, previous);
  if (!Plat_RenameFile(temporary, path)) {
    // The old file goes back under its real name when the new one cannot take its place.
    if (hadOld) Plat_RenameFile(previous, path);
    Plat_RemoveFile(temporary);
    return 0;
  }
  if (hadOld) Plat_RemoveFile(previous);
  return written;
}

int32_t MatchRules_ParseFile(const char* name, MatchRulesRecipeHeader* header, uint8_t* buffer, uint32_t size,
                             bool headersOnly) {
  std::memset(header, 0, sizeof(*header));
  uint32_t length = MatchRules_ReadFile(name, buffer, size);
  header->imageLength = length;
  if (length < 8) return -1;
  // The checksum covers all bytes after its own four, including the version. It is compared before
  // the version is looked at, so damage to the version field reports -3 rather than -1.
  header->imageCrc = Com_Crc32(buffer + 4, length - 4);
  if (header->imageCrc != Le32(buffer)) return -3;
  header->version = Le32(buffer + 4);
  if (header->version < 2 || header->version > 4) return -1;
  uint32_t end = length < size ? length : size;
  uint32_t at = 8;
  // Size of a used slot's descriptor with its two length bytes. Version 3 adds a 4-byte data
  // checksum to the 36 of version 2, and version 4 adds 20 more for the mlgVersion text.
  uint32_t usedSize = header->version == 2 ? 36 : header->version == 3 ? 40 : 60;
  for (MatchRulesRecipeSlot& slot : header->slots) {
    // The whole descriptor must lie in the file before it is read.
    if (at + 2 > end) return -1;
    slot.dataLength = Le16(buffer + at);
    // An empty slot is stored as its two zero length bytes alone, so a file of ten empty slots has
    // its descriptors end at 8 + 10 * 2 = 28.
    if (slot.dataLength == 0) {
      at += 2;
      continue;
    }
    // The upper bound on dataLength also protects MatchRules_LoadFromFile, which copies that many
    // bytes into a buffer of MATCH_RULES_DATA_SIZE.
    if (at + usedSize > end || slot.dataLength > MATCH_RULES_DATA_SIZE) return -1;
    const uint8_t* d = buffer + at + 2;
    slot.savedTime = Le32(d);
    d += 4;
    if (header->version >= 3) {
      slot.dataCrc = Le32(d);
      d += 4;
    }
    CopyText(slot.gametype, d, sizeof(slot.gametype));
    d += sizeof(slot.gametype);
    if (header->version >= 4) {
      CopyText(slot.mlgVersion, d, sizeof(slot.mlgVersion));
      d += sizeof(slot.mlgVersion);
    }
    CopyText(slot.recipeName, d, sizeof(slot.recipeName));
    at += usedSize;
  }
  // With headers only, the data pointers stay null from the memset above and must not be followed.
  if (headersOnly) return 1;
  for (MatchRulesRecipeSlot& slot : header->slots) {
    if (slot.dataLength == 0) continue;
    // A slot whose layout this program does not know stays in the file: only loading that
    // slot fails, and saving another slot keeps its bytes.
    if (at + slot.dataLength > end) return -1;
    // The data blocks are packed in slot order straight after the descriptors, so each position
    // depends on the lengths of the used slots before it.
    slot.data = buffer + at;
    at += slot.dataLength;
  }
  return 1;
}

const MatchRulesRecipeHeader* MatchRules_CacheFileHeader(const MatchRulesRecipeHeader* header, int32_t kind,
                                                         const char* name) {
  CachedHeader* entry = nullptr;
  CachedHeader* freeEntry = nullptr;
  for (CachedHeader& c : s_cache) {
    if (c.inUse && c.kind == kind && std::strcmp(c.name, name) == 0) entry = &c;
    if (!c.inUse && !freeEntry) freeEntry = &c;
  }
  if (!entry) {
    // With no match and no free entry, the one used longer ago is replaced: times 100 and 90 evict
    // the second. Equal times, possible as the clock counts seconds, evict the first.
    entry = freeEntry ? freeEntry : (s_cache[1].lastUse < s_cache[0].lastUse ? &s_cache[1] : &s_cache[0]);
    entry->inUse = true;
    I_CopyTerminated(entry->name, name, sizeof(entry->name));
    entry->kind = kind;
  }
  entry->lastUse = Now();
  entry->header = *header;
  // The data lives in the read buffer, which the next read reuses.
  for (MatchRulesRecipeSlot& slot : entry->header.slots) slot.data = nullptr;
  return &entry->header;
}

bool MatchRules_LoadFromFile(MatchRulesData* rules, int32_t kind, int32_t slot) {
  static MatchRulesRecipeHeader header;
  bool loaded = false;
  // The tests run in this order so that the slot number is known to be in range before it indexes
  // the parsed header.
  if (slot >= 0 && slot < RECIPE_SLOTS &&
      MatchRules_ParseFile(MatchRules_FileName(kind), &header, s_fileBuffer, sizeof(s_fileBuffer), false) == 1 &&
      header.slots[slot].dataLength) {
    const MatchRulesRecipeSlot& s = header.slots[slot];
    MatchRules_CacheFileHeader(&header, kind, "");
    const StructuredDataDef* def = MatchRules_GetDef();
    int32_t version = s.dataLength >= 4 ? static_cast<int32_t>(Le32(s.data)) : 0;
    // The version is the first four bytes of the data. An unknown version has size 0, which cannot
    // equal a length of 4 or more, so it is refused here too.
    if (s.dataLength < 4 || s.dataLength != SizeOfVersion(version)) {
      // Not one buffer of a known layout: nothing to load.
    } else if (version != def->version) {
      static uint8_t upgraded[MATCH_RULES_DATA_SIZE];
      // The upgrade works on a zeroed copy with full room, as the stored block is packed between
      // other slots in s_fileBuffer. The caller's rules are touched only once the upgrade has
      // succeeded.
      std::memset(upgraded, 0, sizeof(upgraded));
      std::memcpy(upgraded, s.data, s.dataLength);
      StructuredDataBuffer buffer{upgraded, MATCH_RULES_DATA_SIZE};
      if (StructuredData_UpgradeBuffer(StructuredData_FindDefSet(MATCH_RULES_DEF_NAME), &buffer)) {
        std::memcpy(rules->data, upgraded, def->size);
        loaded = true;
      }
    } else if (s.dataLength == def->size) {
      std::memcpy(rules->data, s.data, s.dataLength);
      loaded = true;
    }
  }
  if (!loaded) Popup("recipe_load_failed_popup");
  return loaded;
}

bool MatchRules_SaveToFile(const MatchRulesData* rules, int32_t kind, int32_t slot) {
  if (slot < 0 || slot >= RECIPE_SLOTS) return false;
  static MatchRulesRecipeHeader header;
  static uint8_t image[RECIPE_FILE_MAX_BYTES];
  const char* name = MatchRules_FileName(kind);
  // A file that cannot be parsed counts as one with all slots empty, which lets the first save
  // create it.
  if (MatchRules_ParseFile(name, &header, s_fileBuffer, sizeof(s_fileBuffer), false) != 1) {
    std::memset(&header, 0, sizeof(header));
  }
  const StructuredDataDef* def = MatchRules_GetDef();
  // From here until the image is filled, the other slots' data still lies in s_fileBuffer, so no
  // other file may be read in between.
  MatchRulesRecipeSlot& s = header.slots[slot];
  s.savedTime = static_cast<uint32_t>(Now());
  // The fields are wiped whole so that no tail of a longer old text stays behind a shorter new
  // one.
  std::memset(s.gametype, 0, sizeof(s.gametype));
  std::memset(s.mlgVersion, 0, sizeof(s.mlgVersion));
  std::memset(s.recipeName, 0, sizeof(s.recipeName));
  I_CopyTerminated(s.gametype, MatchRules_GetString(rules->data, "gametype"), sizeof(s.gametype));
  I_CopyTerminated(s.mlgVersion, MatchRules_GetString(rules->data, "mlgVersion"), sizeof(s.mlgVersion));
  I_CopyTerminated(s.recipeName, MatchRules_GetString(rules->data, "recipeName"), sizeof(s.recipeName));
  s.dataCrc = rules->checksum;
  s.dataLength = static_cast<uint16_t>(def->size);
  s.data = rules->data;
  // The new image: the header, then every used slot's data in slot order.
  uint32_t length = MatchRules_RecipeHeaderSize(&header);
  for (const MatchRulesRecipeSlot& other : header.slots) length += other.dataLength;
  if (length > sizeof(image)) {
    Popup("recipe_save_failed_popup");
    return false;
  }
  std::memset(image, 0, sizeof(image));
  uint32_t at = MatchRules_RecipeHeaderSize(&header);
  for (MatchRulesRecipeSlot& other : header.slots) {
    if (!other.dataLength) continue;
    std::memcpy(image + at, other.data, other.dataLength);
    other.data = image + at;
    at += other.dataLength;
  }
  header.imageLength = length;
  // The header is written last: the checksum at the front covers the data, so the data and
  // imageLength must already be in place.
  bool saved = MatchRules_WriteRecipeHeader(&header, image, sizeof(image)) == 1 &&
               MatchRules_WriteFile(name, image, length) == length;
  if (saved)
    MatchRules_CacheFileHeader(&header, kind, "");
  else
    Popup("recipe_save_failed_popup");
  return saved;
}

bool MatchRules_GetFileSlotInfo(int32_t kind, int32_t slot, int32_t query, MatchRulesSlotInfo* result) {
  const MatchRulesRecipeHeader* header = CachedOf(kind);
  if (!header) {
    static MatchRulesRecipeHeader parsed;
    int32_t status = MatchRules_ParseFile(MatchRules_FileName(kind), &parsed, s_fileBuffer, sizeof(s_fileBuffer), true);
    if (status != 1) {
      std::memset(&parsed, 0, sizeof(parsed));
      // An empty header is cached even though parsing failed, so queries answered from it report
      // no used slots instead of reading the file again. The popup is kept for a checksum
      // mismatch, since a player who never saved simply has no file.
      MatchRules_CacheFileHeader(&parsed, kind, "");
      if (status != -1) Popup("recipe_load_failed_popup");
      return false;
    }
    header = MatchRules_CacheFileHeader(&parsed, kind, "");
  }
  std::memset(result, 0, sizeof(*result));
  // Handled before the slot check because the count does not depend on the slot argument.
  if (query == RECIPE_QUERY_SLOT_COUNT) {
    for (const MatchRulesRecipeSlot& s : header->slots) result->integer += s.dataLength ? 1 : 0;
    return true;
  }
  if (slot < 0 || slot >= RECIPE_SLOTS || query < 0 || query > RECIPE_QUERY_NAME) return false;
  const MatchRulesRecipeSlot& s = header->slots[slot];
  result->isText = true;
  // An empty slot is a valid answer: true with an empty text.
  if (!s.dataLength) return true;
  switch (query) {
    case RECIPE_QUERY_TIMESTAMP: {
      // The saved stamp comes from this machine's clock, and the server offset is applied only for
      // display. If the time cannot be converted, the zeroed fields print as "1/0/1900  00:00".
      time_t when = static_cast<time_t>(s.savedTime) + (LiveStorage_HasServerTime() ? LiveStorage_GetServerTimeOffset() : 0);
      const struct tm* at = std::localtime(&when);
      struct tm local = at ? *at : tm{};
      std::snprintf(result->text, sizeof(result->text), "%d/%d/%d  %.2d:%.2d", local.tm_mon + 1, local.tm_mday,
                    local.tm_year + 1900, local.tm_hour, local.tm_min);
      break;
    }
    case RECIPE_QUERY_RAW_GAMETYPE: I_CopyTerminated(result->text, s.gametype, sizeof(result->text)); break;
    case RECIPE_QUERY_GAMETYPE:
      I_CopyTerminated(result->text, UI_GetGametypeDisplayName(s.gametype), sizeof(result->text));
      break;
    default:
      // A recipe without a name of its own falls back to a text built from mlgVersion, and then to
      // one chosen by its game type.
      if (s.recipeName[0])
        I_CopyTerminated(result->text, s.recipeName, sizeof(result->text));
      else if (s.mlgVersion[0])
        I_CopyTerminated(result->text,
                         UI_LocalizeWithStringArg(UI_GetLocalizedOrRawText("PATCH_MENU_MATCHRULES_MLG_RECIPE_NAME"),
                                                  s.mlgVersion),
                         sizeof(result->text));
      else
        I_CopyTerminated(result->text, UI_GetGametypeRecipeName(s.gametype), sizeof(result->text));
  }
  return true;
}

void MatchRules_ResetFileCacheForTest() { std::memset(s_cache, 0, sizeof(s_cache)); }
