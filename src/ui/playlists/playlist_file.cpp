// The playlist file parser: keyword lines that open and fill game-type, playlist and category
// sections, and comma-separated rotation lines of map, game type and weight.
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/parse.h"
#include "core/print.h"
#include "core/strings.h"
#include "ui/playlists/playlist.h"
#include "ui/playlist_version.h"
#include "ui/ui_localization.h"

namespace {

// Turns the playlist text into one set of static tables that the rest of the program reads through
// Playlist_GetTables. Playlist_ParseFile clears the tables, then hands each line's first word to
// KeywordLine, which opens a section, fills the open one, or takes the line for a rotation entry.
// Rule texts and map names share one string buffer that only grows, so the order in which texts
// are opened and appended matters. Errors are counted while parsing goes on and raised as one
// fatal error at the end. Rules are checked here when read, and Playlist_RunRuleText uses the same
// check again before it sets anything.
constexpr int32_t kSummaryChannel = 0x8000 | CON_CHANNEL_CLIENT;
// A dvar with any one of these flags cannot be set by a rule; see Playlist_ParseRuleAssignment.
constexpr uint32_t kProtectedDvarFlags = DVAR_READONLY | DVAR_WRITEPROTECTED | DVAR_CHEAT | DVAR_PRIVATE;

// Static storage that each parse overwrites in place, so pointers into it stay valid addresses but
// show the new file's data afterwards.
PlaylistTables s_tables;

enum class Section { None, Gametype, Playlist, Category };

// Where the parse stands. The section decides which record a line fills, while gametype, playlist
// and category keep the last one opened even after a section of another kind begins.
struct ParseState {
  const char* cursor;
  Section section;
  int32_t gametype;  // -1: no gametype line yet
  int32_t playlist;  // as given, possibly out of range
  int32_t category;  // possibly out of range
  int32_t errors;
  bool stop;  // an error that ends the parse
  uint32_t writePos;  // the terminating zero of the last text
};

bool PlaylistInRange(int32_t n) { return n >= 0 && n < PLAYLIST_MAX_PLAYLISTS; }
bool CategoryInRange(int32_t n) { return n >= 0 && n < PLAYLIST_MAX_CATEGORIES; }

// A new empty text one byte after the last one; its offset.
bool NewText(ParseState* p, uint32_t* offset) {
  // Each text keeps its own terminating zero. If the last text is "ab" at offset 1, its zero is at
  // 3, writePos is 3 and the new text starts at 4.
  if (p->writePos + 1 >= PLAYLIST_STRING_BUFFER_SIZE) return false;
  p->writePos += 1;
  s_tables.strings[p->writePos] = 0;
  *offset = p->writePos;
  return true;
}

// Appends to the last text.
bool AppendText(ParseState* p, const char* text) {
  // The copy starts on the old terminating zero and brings its own, so the text stays whole after
  // each append. A text that fills the buffer to its last byte still fits.
  size_t length = std::strlen(text);
  if (p->writePos + length + 1 > PLAYLIST_STRING_BUFFER_SIZE) return false;
  std::memcpy(s_tables.strings + p->writePos, text, length + 1);
  p->writePos += static_cast<uint32_t>(length);
  return true;
}

// Gives 0 for a missing or non-numeric argument, so callers that must tell these from a real 0
// look at the text itself.
int32_t Number(const char* text) { return std::atoi(text); }

// The section line's record may not exist (out of range): its lines count one error each.
bool SectionValid(const ParseState* p) {
  if (p->section == Section::Playlist) return PlaylistInRange(p->playlist);
  if (p->section == Section::Category) return CategoryInRange(p->category);
  // A game-type section is entered only once its record exists, and lines before the first section
  // belong to the global rules, so neither needs a range test.
  return true;
}

void OpenGametype(ParseState* p, const char* name) {
  if (s_tables.gametypeCount >= PLAYLIST_MAX_GAMETYPES) {
    ++p->errors;
    return;
  }
  // The lines of a section may come in any order, so a game type is checked for script and name
  // only when the next one opens. Lacking both counts two errors.
  if (s_tables.gametypeCount > 0) {
    const PlaylistGametype& previous = s_tables.gametypes[s_tables.gametypeCount - 1];
    if (!previous.script[0]) ++p->errors;
    if (!previous.name[0]) ++p->errors;
  }
  // The text is opened before the record is made, so that the rule lines that follow are appended
  // to this game type's text and not to the previous section's.
  uint32_t rules = 0;
  if (!NewText(p, &rules)) {
    ++p->errors;
    p->stop = true;
    return;
  }
  PlaylistGametype& g = s_tables.gametypes[s_tables.gametypeCount];
  std::memset(&g, 0, sizeof(g));
  I_CopyTerminated(g.gametype, name, sizeof(g.gametype));
  // Playlist_Apply loads a recipe for any other value, so a game type without a recipe line must
  // hold this one.
  g.recipe = PLAYLIST_NO_RECIPE;
  g.rules = rules;
  p->gametype = s_tables.gametypeCount++;
  p->section = Section::Gametype;
}

void OpenPlaylist(ParseState* p, int32_t number) {
  // Set before the range test: after a bad number the following lines must count as errors instead
  // of changing the section that was open before.
  p->section = Section::Playlist;
  p->playlist = number;
  if (!PlaylistInRange(number)) {
    ++p->errors;
    return;
  }
  uint32_t rules = 0;
  if (!NewText(p, &rules)) {
    ++p->errors;
    p->stop = true;
    return;
  }
  // Name and description are not cleared here. They are zero from Playlist_ParseFile, and if a
  // number is opened twice they stay until a new line replaces them.
  Playlist& pl = s_tables.playlists[number];
  pl.image[0] = 0;
  pl.video[0] = 0;
  pl.rules = rules;
  pl.unlockxp = 0;
  pl.flags = 0;
  pl.firstEntry = 0;
  // Opening a number again starts its rotation afresh. RotationLine takes a count of 0 as the sign
  // to set firstEntry.
  pl.entryCount = 0;
  pl.maxparty = 1;
  pl.minparty = 1;
  pl.numrounds = 0;
  pl.maxhumanplayers = 0;
  pl.clan = 0;
  pl.userGenerated = 0;
  pl.squadMode = 0;
  pl.nameInLanguage = 0;
  pl.descriptionInLanguage = 0;
}

void OpenCategory(ParseState* p, const char* token) {
  // -1 stays for any token that is neither TOP nor a single character, and fails the range test
  // below.
  int32_t slot = -1;
  if (std::strcmp(token, "TOP") == 0) {
    slot = 0;
  } else if (token[0] && !token[1]) {
    // A letter gives its place in the alphabet, as in IncludeLine: A is 1 and C is 3. The cast
    // keeps bytes above 127 from turning negative.
    slot = static_cast<uint8_t>(token[0]) - 64;
  }
  p->section = Section::Category;
  p->category = slot;
  if (!CategoryInRange(slot)) {
    ++p->errors;
    return;
  }
  PlaylistCategory& c = s_tables.categories[slot];
  c.image[0] = 0;
  c.count = 0;
  c.unlockxp = 0;
  c.categoryclass = 1;
  c.nameInLanguage = 0;
  c.descriptionInLanguage = 0;
}

int32_t CategoryClass(const char* value) {
  // A nonzero number is taken as it is; words, and 0 itself, go on to the table. So 7 gives 7,
  // squad gives 4 and an unknown word gives 0.
  if (int32_t n = Number(value)) return n;
  static const struct {
    const char* word;
    int32_t value;
  } kWords[] = {{"0", 0},       {"NONE", 0},   {"OFF", 0},     {"DEFAULT", 1},     {"ANY", 1},    {"ALL", 1},
                {"ON", 1},      {"CORE", 2},   {"MP", 2},      {"MPCORE", 2},      {"ALIENS", 3}, {"ALIEN", 3},
                {"SQUADS", 4},  {"SQUAD", 4},  {"SQUAD_MATCH", 5}};
  for (const auto& w : kWords)
    if (I_CompareNoCase(value, w.word) == 0) return w.value;
  return 0;
}

// name, abbrv and description lines: the current language's text wins, English is the
// fallback; other languages are ignored.
enum class Field { Name, Abbrv, Description };

// The InLanguage flag makes the order of the lines unimportant. With German as the current
// language, an English name is stored first and then overwritten by the German one; if the German
// line comes first, it sets the flag and the English line is skipped.
void LanguageLine(ParseState* p, Field field) {
  char language[PARSE_MAX_TOKEN];
  I_CopyTerminated(language, Com_ParseOnLine(&p->cursor), sizeof(language));
  bool current = I_CompareNoCase(language, Loc_GetLanguageNameByIndex(Loc_GetLanguageIndex())) == 0;
  bool english = I_CompareNoCase(language, "english") == 0;
  char* dest = nullptr;
  size_t size = 0;
  uint8_t* flag = nullptr;
  bool allowed = false;
  if (field == Field::Abbrv) {
    // An abbrv line goes by the last game type, whatever section is open now.
    if (p->gametype < 0) {
      // Only when the line is chosen does it count; there is no record to write to.
      if (current || english) ++p->errors;
      return;
    }
    PlaylistGametype& g = s_tables.gametypes[p->gametype];
    dest = g.abbrv;
    size = sizeof(g.abbrv);
    flag = &g.abbrvInLanguage;
    allowed = true;
  } else if (p->section == Section::Gametype && field == Field::Name) {
    PlaylistGametype& g = s_tables.gametypes[p->gametype];
    dest = g.name;
    size = sizeof(g.name);
    flag = &g.nameInLanguage;
    allowed = true;
  } else if (p->section == Section::Playlist && SectionValid(p)) {
    Playlist& pl = s_tables.playlists[p->playlist];
    dest = field == Field::Name ? pl.name : pl.description;
    size = field == Field::Name ? sizeof(pl.name) : sizeof(pl.description);
    flag = field == Field::Name ? &pl.nameInLanguage : &pl.descriptionInLanguage;
    allowed = true;
  } else if (p->section == Section::Category && SectionValid(p)) {
    PlaylistCategory& c = s_tables.categories[p->category];
    dest = field == Field::Name ? c.name : c.description;
    size = field == Field::Name ? sizeof(c.name) : sizeof(c.description);
    flag = field == Field::Name ? &c.nameInLanguage : &c.descriptionInLanguage;
    allowed = true;
  }
  // Outside a usable section flag is null, so an English line still counts as chosen and reaches
  // the error below. Lines in other languages are dropped without an error wherever they stand.
  bool chosen = current || (english && !(flag && *flag));
  if (!chosen) return;
  if (!allowed) {
    ++p->errors;
    return;
  }
  I_CopyTerminated(dest, Com_ParseOnLine(&p->cursor), size);
  // Set only for the current language, so that an English text can still be replaced later.
  if (current) *flag = 1;
  if (field == Field::Description) Playlist_UnescapeNewlines(dest, static_cast<int32_t>(size));
}

void IncludeLine(ParseState* p) {
  PlaylistCategory& c = s_tables.categories[p->category];
  // Lets commas part the entries, as in 1,2,5. The setting outlives this call, so every way out of
  // the loop must reach the line that turns it back on.
  Com_SetParseSpaceDelimited(false);
  for (;;) {
    const char* token = Com_ParseOnLine(&p->cursor);
    if (!token[0]) break;
    // The commas come back as tokens of their own.
    if (token[0] == ',' && !token[1]) continue;
    // Entries beyond the limit are dropped without an error, and the line is read to its end.
    if (c.count >= PLAYLIST_MAX_CATEGORY_ENTRIES) continue;
    // Checked by hand because Number would read 12a as 12.
    bool digits = true;
    for (const char* q = token; *q; ++q) digits = digits && *q >= '0' && *q <= '9';
    int32_t n = Number(token);
    if (digits && n >= 1) {
      // One bad entry counts one error and gives up the rest of the line; the entries before it
      // stay.
      if (n >= PLAYLIST_MAX_PLAYLISTS) {
        ++p->errors;
        break;
      }
      c.entries[c.count++] = {PLAYLIST_ENTRY_PLAYLIST, static_cast<uint8_t>(n)};
    } else if (p->category == 0 && token[0] >= 'A' && token[0] <= 'S' && !token[1]) {
      // Only the top category may hold categories, named by the letters A to S, which give slots 1
      // to 19.
      c.entries[c.count++] = {PLAYLIST_ENTRY_CATEGORY, static_cast<uint8_t>(token[0] - 64)};
    } else {
      ++p->errors;
      break;
    }
  }
  Com_SetParseSpaceDelimited(true);
}

void RuleLine(ParseState* p) {
  const int32_t line = Com_GetCurrentParseLine();
  const char* rule = Com_ParseRestOfLine(&p->cursor);
  // A category has no rule text. Appending here would add the rule to whichever text was opened
  // last, so the parse ends.
  if (p->section == Section::Category) {
    ++p->errors;
    p->stop = true;
    return;
  }
  // An out-of-range playlist opened no text either, so its rules must not reach AppendText.
  if (!SectionValid(p)) {
    ++p->errors;
    return;
  }
  // The text comes from the back end: only assignments of settings open to it are kept. Any
  // other rule is left out with a warning; it does not make the whole file fatal.
  char name[64];
  const char* value = nullptr;
  if (!Playlist_ParseRuleAssignment(rule, name, sizeof(name), &value)) {
    Com_PrintToChannel(kSummaryChannel, "WARNING: Playlist line %d: rule '%s' is not a setting assignment; skipped\n",
                       line, Com_Printable(rule));
    return;
  }
  char text[PARSE_MAX_TOKEN + 2];
  std::memcpy(text, rule, std::strlen(rule));
  // Playlist_RunRuleText splits at this character. Two rules "set a_one 1" and "a_two 2" are kept
  // as "set a_one 1;a_two 2;", and a value holding a semicolon was refused above, so the pieces
  // come apart as they went in.
  text[std::strlen(rule)] = ';';
  text[std::strlen(rule) + 1] = 0;
  if (!AppendText(p, text)) {
    ++p->errors;
    p->stop = true;
  }
}

void RotationLine(ParseState* p, const char* lineStart) {
  // The first field was already read as the keyword, so the line is read again from its start, now
  // split at commas.
  p->cursor = lineStart;
  Com_SetCsvLineMode(true);
  char fields[3][PARSE_MAX_TOKEN];
  // Always fills three fields; those the line lacks become empty and are caught below.
  for (auto& field : fields) I_CopyTerminated(field, p->cursor ? Com_ParseOnLine(&p->cursor) : "", sizeof(field));
  Com_SetCsvLineMode(false);
  // The test is on the last playlist number, not on the section, so a rotation line after a
  // game-type or category section still belongs to that playlist.
  if (s_tables.rotationCount >= PLAYLIST_MAX_ROTATION_ENTRIES || !PlaylistInRange(p->playlist)) {
    ++p->errors;
    return;
  }
  if (!fields[0][0]) {
    ++p->errors;
    return;
  }
  // Each map name is stored once, and rotation entries hold its index.
  int32_t map = Playlist_FindMapName(fields[0]);
  if (map == PLAYLIST_NO_MAP) {
    if (s_tables.mapNameCount >= PLAYLIST_MAX_MAP_NAMES) {
      ++p->errors;
      return;
    }
    // Names live in the string buffer once the file is read; until then in this table.
    static char s_names[PLAYLIST_MAX_MAP_NAMES][16];
    map = s_tables.mapNameCount++;
    I_CopyTerminated(s_names[map], fields[0], sizeof(s_names[map]));
    s_tables.mapNames[map] = s_names[map];
  }
  // The name is looked up at once, so a game type must be defined above the rotation lines that
  // use it.
  int32_t gametype = fields[1][0] ? Playlist_FindGametype(fields[1]) : -1;
  if (gametype < 0) {
    ++p->errors;
    return;
  }
  uint8_t weight = static_cast<uint8_t>(Number(fields[2]));
  if (!fields[2][0] || weight == 0) {
    ++p->errors;
    return;
  }
  Playlist& pl = s_tables.playlists[p->playlist];
  // A playlist's entries lie side by side, which Playlist_Apply needs to read firstEntry + offset.
  // If 5 entries exist when the playlist gets its first line, firstEntry is 5 and three lines fill
  // 5, 6 and 7.
  if (pl.entryCount == 0) pl.firstEntry = static_cast<uint16_t>(s_tables.rotationCount);
  ++pl.entryCount;
  s_tables.rotation[s_tables.rotationCount++] = {static_cast<uint8_t>(map), static_cast<uint8_t>(gametype), weight};
}

// Clamped numbers: a missing value takes the given default.
int32_t Clamped(const char* value, int32_t missing, int32_t min, int32_t max) {
  // The default is returned as given, without clamping. With limits 1 and 18, a value of 40 gives
  // 18 and 0 gives 1.
  if (!value[0]) return missing;
  int32_t n = Number(value);
  return n < min ? min : n > max ? max : n;
}

// Keywords are compared without regard to case, and a word that matches none is taken for a map
// name. A misspelt nojipp therefore ends in RotationLine and counts an error because it has no
// game type.
void KeywordLine(ParseState* p, const char* keyword, const char* lineStart) {
  auto is = [keyword](const char* word) { return I_CompareNoCase(keyword, word) == 0; };
  auto argument = [p]() { return Com_ParseOnLine(&p->cursor); };
  bool inGametype = p->section == Section::Gametype;
  bool inPlaylist = p->section == Section::Playlist;
  bool inCategory = p->section == Section::Category;
  // At most one of these three pointers is set. A null one means either another section or a
  // record out of range, and the branches below test the section to tell the two apart.
  Playlist* pl = inPlaylist && SectionValid(p) ? &s_tables.playlists[p->playlist] : nullptr;
  PlaylistCategory* cat = inCategory && SectionValid(p) ? &s_tables.categories[p->category] : nullptr;
  PlaylistGametype* gt = inGametype ? &s_tables.gametypes[p->gametype] : nullptr;
  // A keyword of the section's kind in a section whose record does not exist.
  auto missing = [p]() { ++p->errors; };

  if (is("protocol")) {
    // A protocol other than 0 ends the parse at once; a missing number reads as 0 and passes.
    if (Number(argument()) != 0) {
      ++p->errors;
      p->stop = true;
    }
  } else if (is("version")) {
    int32_t version = Number(argument());
    // A negative version leaves the one already held.
    if (version < 0)
      ++p->errors;
    else
      s_tables.version = version;
  } else if (is("gametype")) {
    char name[PARSE_MAX_TOKEN];
    I_CopyTerminated(name, argument(), sizeof(name));
    OpenGametype(p, name);
  } else if (is("playlist")) {
    OpenPlaylist(p, Number(argument()));
  } else if (is("category")) {
    char token[PARSE_MAX_TOKEN];
    I_CopyTerminated(token, argument(), sizeof(token));
    OpenCategory(p, token);
  } else if (is("categoryclass")) {
    if (!inCategory) ++p->errors;
    else if (!cat) missing();
    else cat->categoryclass = CategoryClass(argument());
  } else if (is("include")) {
    if (!inCategory) ++p->errors;
    else if (!cat) missing();
    else IncludeLine(p);
  } else if (is("recipe")) {
    if (!gt) ++p->errors;
    else gt->recipe = static_cast<uint8_t>(Number(argument()));
  } else if (is("script")) {
    if (!gt) ++p->errors;
    else I_CopyTerminated(gt->script, argument(), sizeof(gt->script));
  } else if (is("rule") || is("set") || is("dsrule")) {
    RuleLine(p);
  } else if (is("name")) {
    LanguageLine(p, Field::Name);
  } else if (is("abbrv")) {
    LanguageLine(p, Field::Abbrv);
  } else if (is("description")) {
    LanguageLine(p, Field::Description);
  } else if (is("teambased") || is("hardcore")) {
    if (!gt) ++p->errors;
    else if (is("teambased")) gt->teambased = 1;
    else gt->hardcore = 1;
  } else if (is("ranked")) {
    // Named here so that it counts as an error itself and is not read as a rotation line.
    ++p->errors;
  } else if (is("nojip") || is("partyteams") || is("nolooping") || is("allowdupes") || is("alwayssearch")) {
    uint32_t flag = is("nojip") ? PLAYLIST_FLAG_NOJIP
                    : is("partyteams") ? PLAYLIST_FLAG_PARTYTEAMS
                    : is("nolooping") ? PLAYLIST_FLAG_NOLOOPING
                    : is("allowdupes") ? PLAYLIST_FLAG_ALLOWDUPES
                                       : PLAYLIST_FLAG_ALWAYSSEARCH;
    if (!inPlaylist) ++p->errors;
    else if (!pl) missing();
    else pl->flags |= flag;
  } else if (is("unlockxp")) {
    if (!inPlaylist && !inCategory) {
      ++p->errors;
    } else if (!pl && !cat) {
      missing();
    } else {
      int32_t xp = Number(argument());
      // Playlist_GetEntryLockReason treats 0 as no limit, and a negative number becomes that.
      if (xp < 0) xp = 0;
      (pl ? pl->unlockxp : cat->unlockxp) = xp;
    }
  } else if (is("maxparty") || is("minparty") || is("clan") || is("maxhumanplayers") || is("numrounds") ||
             is("squad_mode") || is("video") || is("user_generated")) {
    if (!inPlaylist) {
      ++p->errors;
    } else if (!pl) {
      missing();
    } else if (is("maxparty")) {
      pl->maxparty = static_cast<uint8_t>(Clamped(argument(), 1, 1, 18));
    } else if (is("minparty")) {
      pl->minparty = static_cast<uint8_t>(Clamped(argument(), 1, 1, 18));
    } else if (is("clan")) {
      pl->clan = Number(argument()) > 0 ? 1 : 0;
    } else if (is("maxhumanplayers")) {
      pl->maxhumanplayers = static_cast<uint8_t>(Clamped(argument(), 1, 1, 17));
    } else if (is("numrounds")) {
      const char* value = argument();
      // A line without a number means 1 round. 0 is what OpenPlaylist leaves when there is no
      // numrounds line.
      int32_t rounds = value[0] ? Number(value) : 1;
      pl->numrounds = static_cast<uint8_t>(rounds < 1 ? 1 : rounds);
    } else if (is("squad_mode")) {
      pl->squadMode = static_cast<uint32_t>(Clamped(argument(), 1, 1, 21));
    } else if (is("video")) {
      I_CopyTerminated(pl->video, argument(), sizeof(pl->video));
    } else {
      pl->userGenerated = 1;
    }
  } else if (is("image")) {
    if (!inPlaylist && !inCategory) ++p->errors;
    else if (!pl && !cat) missing();
    else I_CopyTerminated(pl ? pl->image : cat->image, argument(), 32);
  } else if (is("numaislots") || is("squad_assault")) {
    // Accepted and ignored.
  } else {
    RotationLine(p, lineStart);
  }
}

void FillTopCategory(ParseState* p) {
  PlaylistCategory& top = s_tables.categories[0];
  // A TOP section with include lines is kept whole, its name included. Otherwise the list is built
  // here: if only A and C hold entries, the top level gets categories 1 and 3.
  if (top.count != 0) return;
  for (int32_t slot = 1; slot < PLAYLIST_MAX_CATEGORIES && top.count < PLAYLIST_MAX_CATEGORY_ENTRIES; ++slot)
    if (s_tables.categories[slot].count > 0) top.entries[top.count++] = {PLAYLIST_ENTRY_CATEGORY, static_cast<uint8_t>(slot)};
  // With no filled category, the playlists that have rotation entries are listed directly.
  if (top.count == 0) {
    for (int32_t slot = 1; slot < PLAYLIST_MAX_PLAYLISTS && top.count < PLAYLIST_MAX_CATEGORY_ENTRIES; ++slot)
      if (s_tables.playlists[slot].entryCount > 0)
        top.entries[top.count++] = {PLAYLIST_ENTRY_PLAYLIST, static_cast<uint8_t>(slot)};
  }
  // An empty top level would leave the menus nothing to show, so it counts as an error.
  if (top.count == 0) ++p->errors;
  const char* title = Loc_LocalizeMessage("MENU_PUBLIC_PLAYLISTS", "playlist title", 1);
  // The text key itself serves as title when there is no translation.
  I_CopyTerminated(top.name, title ? title : "MENU_PUBLIC_PLAYLISTS", sizeof(top.name));
}

// Must run after the last line is parsed: opening texts here moves writePos, and a rule appended
// afterwards would end up on a map name.
void CopyMapNames(ParseState* p) {
  for (int32_t i = 0; i < s_tables.mapNameCount; ++i) {
    uint32_t offset = 0;
    char name[16];
    I_CopyTerminated(name, s_tables.mapNames[i], sizeof(name));
    if (!NewText(p, &offset) || !AppendText(p, name)) {
      ++p->errors;
      // The names not yet moved keep pointing to the static table in RotationLine, so they can
      // still be read.
      return;
    }
    s_tables.mapNames[i] = s_tables.strings + offset;
  }
}

void PrintSummary(const ParseState* p) {
  // The playlist and category figures are the numbers last opened, not counts, and the game-type
  // figure is the highest index.
  Com_PrintToChannel(kSummaryChannel, "Playlist: %d/%d gametypes, %d/%d playlists, %d/%d categories (%d parse errors)\n",
                     s_tables.gametypeCount - 1, PLAYLIST_MAX_GAMETYPES, p->playlist, PLAYLIST_MAX_PLAYLISTS,
                     p->category, PLAYLIST_MAX_CATEGORIES, p->errors);
  Com_PrintToChannel(kSummaryChannel, "Playlist: There are %i/%i bytes of the playlist string buffer used\n",
                     static_cast<int32_t>(p->writePos) + 1, PLAYLIST_STRING_BUFFER_SIZE);
  size_t used = 0;
  // The extra 2 stands for the terminating zeros of the two strings.
  for (const Playlist& pl : s_tables.playlists) used += std::strlen(pl.name) + std::strlen(pl.description) + 2;
  for (const PlaylistCategory& c : s_tables.categories) used += std::strlen(c.name) + std::strlen(c.description) + 2;
  for (int32_t i = 0; i < 32; ++i) {
    const PlaylistGametype& g = s_tables.gametypes[i];
    used += std::strlen(g.abbrv) + std::strlen(g.name) + std::strlen(g.gametype) + 3;
  }
  Com_PrintToChannel(kSummaryChannel, "Playlist: There are %d/%d bytes of static char arrays being used\n",
                     static_cast<int32_t>(used), 22592);
  Com_PrintToChannel(kSummaryChannel, "Playlist: Total memory footprint of data is approximately %d bytes\n", 139984);
}

}  // namespace

// Accepts "set name value", "seta name value" and "name value". "set a_one 5 6" gives the name
// a_one and the value "5 6", since the value runs to the end of the piece. The value points into
// piece and lasts only as long as it does. After a refusal value is unchanged, but name may
// already be written.
bool Playlist_ParseRuleAssignment(const char* piece, char* name, int32_t nameSize, const char** value) {
  const char* p = piece;
  while (*p == ' ') ++p;
  // Reads one word and the spaces after it, leaving p at the next word. A word too long for its
  // buffer is refused, not cut, because a shortened name could be that of another setting.
  auto word = [&p](char* out, size_t size) {
    size_t n = 0;
    while (*p && *p != ' ') {
      if (n + 1 < size) out[n++] = *p;
      else return false;
      ++p;
    }
    out[n] = 0;
    while (*p == ' ') ++p;
    return n > 0;
  };
  char first[64];
  if (!word(first, sizeof(first))) return false;
  if (I_CompareNoCase(first, "set") == 0 || I_CompareNoCase(first, "seta") == 0) {
    if (!word(name, static_cast<size_t>(nameSize))) return false;
  } else {
    // Anything but a setting's name would run a command.
    if (Cmd_FindCommand(first)) return false;
    I_CopyTerminated(name, first, static_cast<size_t>(nameSize));
  }
  // A value is required. A semicolon would split the rule in two when Playlist_RunRuleText runs
  // it.
  if (!Dvar_IsValidName(name) || !*p || std::strchr(p, ';') || std::strchr(p, '"')) return false;
  // A name that no dvar has yet is accepted; only an existing dvar can be protected.
  if (const Dvar* dvar = Dvar_Find(name))
    if (dvar->flags & kProtectedDvarFlags) return false;
  *value = p;
  return true;
}

void Playlist_ParseFile(const char* text) {
  std::memset(&s_tables, 0, sizeof(s_tables));
  // The version stays when a file has none.
  static int32_t s_version = 0;
  // The static copy carries the version from one parse to the next, past the clearing of the
  // tables.
  s_tables.version = s_version;
  ParseState p{};
  p.cursor = text;
  p.section = Section::None;
  p.gametype = -1;
  p.writePos = 0;
  // Offset 0 is an empty text in the cleared buffer. Rule lines before the first section are
  // appended there and become the global rules.
  s_tables.globalRules = 0;
  Com_BeginParseSession("playlists");
  Com_SetParseSpaceDelimited(true);
  while (p.cursor && !p.stop) {
    const char* keyword = Com_ParseOnLine(&p.cursor);
    // A null cursor marks the end of the text.
    if (!p.cursor) break;
    if (keyword[0]) {
      // Must be taken before KeywordLine reads more tokens, because RotationLine needs the start
      // of the line.
      const char* lineStart = Com_GetLastTokenLocation();
      char word[PARSE_MAX_TOKEN];
      I_CopyTerminated(word, keyword, sizeof(word));
      KeywordLine(&p, word, lineStart);
    }
    // Drops what the keyword did not use, such as the rest of a line given up after an error.
    Com_SkipRestOfLine(&p.cursor);
  }
  Com_EndParseSession();
  CopyMapNames(&p);
  FillTopCategory(&p);
  s_version = s_tables.version;
  s_tables.parseErrors = p.errors;
  PrintSummary(&p);
  // Raised last, so that the tables, the error count and the summary are complete whatever the
  // raise does. A single counted error is enough.
  if (p.errors > 0) Com_RaiseError(ERR_FATAL, ERR_LITERAL "There were %i error(s) parsing the playlist.\n", p.errors);
}

const PlaylistTables* Playlist_GetTables() { return &s_tables; }

// Returns all rules of one section joined by semicolons, or an empty text if the section had none
// or the offset lies outside the buffer.
const char* Playlist_GetRuleText(uint32_t offset) {
  return offset < PLAYLIST_STRING_BUFFER_SIZE ? s_tables.strings + offset : "";
}

// Ignores case, and of two game types with the same name the first is found.
int32_t Playlist_FindGametype(const char* name) {
  for (int32_t i = 0; i < s_tables.gametypeCount; ++i)
    if (I_CompareNoCase(s_tables.gametypes[i].gametype, name) == 0) return i;
  return -1;
}

// Also used while parsing, when the names still lie in RotationLine's own table.
int32_t Playlist_FindMapName(const char* name) {
  for (int32_t i = 0; i < s_tables.mapNameCount; ++i)
    if (I_CompareNoCase(s_tables.mapNames[i], name) == 0) return i;
  return PLAYLIST_NO_MAP;
}

int32_t Playlist_GetGametypeCount() { return s_tables.gametypeCount; }

// Replaces each backslash followed by n with one newline, in place. size is that of the whole
// buffer, not the length of the text.
void Playlist_UnescapeNewlines(char* text, int32_t size) {
  for (int32_t i = 0; i + 1 < size && text[i]; ++i) {
    if (text[i] == '\\' && text[i + 1] == 'n') {
      text[i] = '\n';
      // Closes the gap of one byte by moving the rest of the buffer, terminating zero included.
      // For size 8 and a match at 1, the 5 bytes from 3 on move to 2.
      std::memmove(text + i + 1, text + i + 2, static_cast<size_t>(size - i - 2));
      text[size - 1] = 0;
    }
  }
}
