// The playlist text as the back end serves it (game types, playlists with their rotations,
// categories, rule texts): parsed into the tables (a text with parse errors ends in the parse's
// fatal error, caught here), then every rule text's pieces read as the rule assignments a game
// start applies. Nothing may read or write outside the tables; the
// rotation names only game types and maps the parse stored, every rule text ends inside the
// string buffer, and an accepted assignment names a dvar with a terminated name.
//
// Input: the playlist text (a zero byte ends it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/error.h"

#include "fuzz_support.h"
#include "ui/playlists/playlist.h"

namespace {

void Trap(const char* message) { throw std::runtime_error(message); }

void CheckRules(const PlaylistTables* t, uint32_t offset) {
  if (offset >= PLAYLIST_STRING_BUFFER_SIZE) return;  // no text: read as empty
  const char* rules = Playlist_GetRuleText(offset);
  const size_t room = static_cast<size_t>(PLAYLIST_STRING_BUFFER_SIZE) - offset;
  if (rules != t->strings + offset || !std::memchr(rules, 0, room)) abort();
  char piece[4096];
  for (const char* p = rules; *p;) {
    const char* end = std::strchr(p, ';');
    const size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (length > 0 && length < sizeof(piece)) {
      std::memcpy(piece, p, length);
      piece[length] = 0;
      char name[64];
      const char* value = nullptr;
      if (Playlist_ParseRuleAssignment(piece, name, sizeof(name), &value)) {
        if (!std::memchr(name, 0, sizeof(name)) || !name[0] || !value) abort();
      }
    }
    p += length;
    if (*p == ';') ++p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    fuzzsupport::StartDvars();
    Sys_SetErrorTrap(&Trap);
    ready = true;
  }
  if (size > 200000) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  try {
    Com_RunWithRecovery([&] { Playlist_ParseFile(text.c_str()); });
  } catch (const std::runtime_error&) {
  }
  Com_ResetErrorStateForTest();
  const PlaylistTables* t = Playlist_GetTables();
  if (t->gametypeCount < 0 || t->gametypeCount > PLAYLIST_MAX_GAMETYPES) abort();
  if (t->rotationCount < 0 || t->rotationCount > PLAYLIST_MAX_ROTATION_ENTRIES) abort();
  if (t->mapNameCount < 0 || t->mapNameCount > PLAYLIST_MAX_MAP_NAMES) abort();
  for (int32_t i = 0; i < t->rotationCount; ++i) {
    const PlaylistRotationEntry& e = t->rotation[i];
    if (e.gametype >= t->gametypeCount && t->gametypeCount > 0) abort();
    if (e.map != PLAYLIST_NO_MAP && e.map >= t->mapNameCount) abort();
  }
  for (int32_t i = 0; i < PLAYLIST_MAX_PLAYLISTS; ++i) {
    const Playlist& p = t->playlists[i];
    if (p.entryCount && p.firstEntry + p.entryCount > t->rotationCount) abort();
    CheckRules(t, p.rules);
  }
  for (int32_t i = 0; i < t->gametypeCount; ++i) CheckRules(t, t->gametypes[i].rules);
  CheckRules(t, t->globalRules);
  return 0;
}
