// The entity list's parser: one brace-delimited block of key and value tokens at a time into
// the spawn-variable store. The map's entity text may go on in its add-on entity text.
#include <cstdlib>
#include <cstring>

#include "collision/cm_map.h"
#include "core/error.h"
#include "core/parse.h"
#include "core/strings.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_string.h"

namespace {

constexpr size_t kTokenSize = 1024;

struct SpawnParser {
  const char* cursor;
  const char* additional;
  const char* blockStart;
  bool onAdditional;
};

SpawnParser s_parser;
char s_token[kTokenSize];

// The next token into s_token; false at the end of both texts.
bool ReadToken() {
  for (;;) {
    if (s_parser.cursor) {
      const char* token = Com_ParseAcrossLines(&s_parser.cursor);
      if (s_parser.cursor || token[0]) {
        I_CopyTerminated(s_token, token, sizeof(s_token));
        return true;
      }
    }
    if (s_parser.onAdditional || !s_parser.additional) {
      s_token[0] = 0;
      return false;
    }
    s_parser.onAdditional = true;
    s_parser.cursor = s_parser.additional;
  }
}

[[noreturn]] void ParseError(const char* format, const char* detail = nullptr) {
  Com_EndParseSession();
  if (detail)
    Com_RaiseError(ERR_DROP, format, detail);
  else
    Com_RaiseError(ERR_DROP, "%s", format);
  std::abort();  // not reached: a drop error unwinds
}

void ReadOrEof() {
  if (!ReadToken()) ParseError(ERR_LITERAL "G_ParseSpawnVars: EOF without closing brace");
}

}  // namespace

void G_ResetSpawnVarParserOver(const char* text, const char* additionalText) {
  s_parser.cursor = text;
  s_parser.additional = additionalText;
  s_parser.blockStart = text;
  s_parser.onAdditional = false;
}

void G_ResetSpawnVarParser() { G_ResetSpawnVarParserOver(CM_GetMapEntityString(), CM_GetAddonEntityString()); }

bool G_ParseSpawnVars(SpawnVarStore* store) {
  store->valid = 0;
  store->count = 0;
  store->textUsed = 0;
  Com_BeginParseSession("G_ParseSpawnVars");
  if (!ReadToken()) {
    Com_EndParseSession();
    return false;
  }
  s_parser.blockStart = s_parser.cursor;
  if (std::strcmp(s_token, "{") != 0) ParseError(ERR_LITERAL "G_ParseSpawnVars: found %s when expecting {", s_token);
  for (;;) {
    ReadOrEof();
    if (std::strcmp(s_token, "}") == 0) break;
    // A key is a canonical id in decimal, or 0 (or no digits) followed by the key's name.
    uint32_t key = static_cast<uint32_t>(std::strtol(s_token, nullptr, 10));
    if (key == 0) {
      ReadOrEof();
      key = ScrStr_Canonical(s_token);
    }
    ReadOrEof();
    if (std::strcmp(s_token, "}") == 0) ParseError(ERR_LITERAL "G_ParseSpawnVars: closing brace without data");
    if (store->count == MAX_SPAWN_VARS) ParseError(ERR_LITERAL "G_ParseSpawnVars: MAX_SPAWN_VARS");
    const int32_t length = static_cast<int32_t>(std::strlen(s_token));
    if (store->textUsed + length + 1 > MAX_SPAWN_VAR_CHARS)
      ParseError(ERR_LITERAL "G_AddSpawnVarToken: MAX_SPAWN_VARS");
    char* value = store->text + store->textUsed;
    std::memcpy(value, s_token, static_cast<size_t>(length) + 1);
    store->vars[store->count].key = key;
    store->vars[store->count].value = value;
    store->textUsed += length + 1;
    ++store->count;
  }
  Com_EndParseSession();
  store->valid = 1;
  return true;
}

bool G_SpawnVarLookup(const SpawnVarStore* store, uint32_t key, const char* defaultText, const char** out) {
  for (int32_t i = 0; i < store->count; ++i) {
    if (store->vars[i].key == key) {
      *out = store->vars[i].value;
      return true;
    }
  }
  *out = defaultText;
  return false;
}

ScrStringId G_NewString(const char* text) { return ScrStr_FromText(text, 0); }
