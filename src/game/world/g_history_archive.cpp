// The history state around the game block: the flagged settings, the first segment (server
// words, configstrings, the name table), the glass states, and the new host's load sequence.
// The archive is outside input: it is checked whole before the level is touched, and every
// count read is held against its array.
#include "game/world/g_history_archive.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/build_info.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/hunk.h"
#include "core/omnvars.h"
#include "core/print.h"
#include "core/strings.h"
#include "database/assets/world.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/world/g_glass.h"
#include "game/world/g_history_state.h"
#include "game/world/g_module_services.h"
#include "game/world/g_level.h"
#include "game/world/g_level_scripts.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/g_save.h"
#include "game/world/items/g_hudelem.h"
#include "net/net_const_strings.h"
#include "script/scr_fields.h"
#include "script/scr_vm.h"
#include "server/sv_history_block.h"
#include "server/sv_local.h"
#include "server/sv_world.h"
#include "vehicles/veh_path.h"

namespace {

// A dvar with either of these bits keeps this host's value during a load: AcceptsRestoredValue
// turns it away even when it also carries the history flag.
constexpr uint32_t kDvarReadOnly = 0x2000;
constexpr uint32_t kDvarWriteProtected = 0x800;
constexpr const char* kCorrupted = "The save file has become corrupted.\n";

// Slot i is handed out as index i + 1, so that 0 can stand for no name. A slot holds 63 characters
// and the terminator, and only the first s_nameCount slots count as filled.
char s_names[HISTORY_NAME_TABLE_SIZE][64];
int32_t s_nameCount;

// Builds the value byte by byte, so a header offset needs no alignment and the host's byte order
// does not matter. The bytes 78 56 34 12 (hex) give 0x12345678.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}


// The text goes out as a 4-byte length and its characters, without a terminator. A longer text is
// cut to DVAR_SAVE_STRING_MAX, the same bound ReadText enforces, so it arrives shortened instead
// of being refused.
void WriteText(MemFile* file, const char* text) {
  int32_t length = static_cast<int32_t>(std::strlen(text));
  if (length > DVAR_SAVE_STRING_MAX) length = DVAR_SAVE_STRING_MAX;
  MemFile_WriteData(file, 4, &length);
  MemFile_WriteData(file, length, text);
}

// A length read and checked, then its text.
void ReadText(MemFile* file, int32_t length, char* out) {
  // Both callers pass a buffer of DVAR_SAVE_STRING_MAX + 1 bytes, so the longest accepted text
  // still leaves room for the terminator at out[length]. The bound has to come before the read.
  if (length < 0 || length > DVAR_SAVE_STRING_MAX) G_RefuseHistoryState("%s", kCorrupted);
  G_SaveReadBytes(out, length, file);
  out[length] = 0;
}

// The flags tested are those of the dvar registered on this host. Nothing in the archive can widen
// the set of settings it may change.
bool AcceptsRestoredValue(const Dvar* dvar) {
  return (dvar->flags & HISTORY_DVAR_FLAG) && !(dvar->flags & (kDvarReadOnly | kDvarWriteProtected));
}

}  // namespace

// The stream is a run of name and value pairs. It is written before the first segment is started,
// and G_BeginHistoryLoad reads it back at that same place.
void G_WriteHistoryDvars(MemFile* file) {
  // Private settings travel too: the new host must enforce the same password.
  Dvar_ForEachInHashOrder(
      [](const Dvar* dvar, void* user) {
        if (!(dvar->flags & HISTORY_DVAR_FLAG)) return;
        auto* f = static_cast<MemFile*>(user);
        WriteText(f, dvar->name);
        WriteText(f, Dvar_CurrentToString(dvar));
      },
      file);
  // The marker stands where the next name's length would be. WriteText writes lengths of 0 or
  // more, so even an empty name cannot be taken for the end.
  const int32_t end = -1;
  MemFile_WriteData(file, 4, &end);
}

void G_ReadHistoryDvars(MemFile* file) {
  char name[DVAR_SAVE_STRING_MAX + 1];
  char value[DVAR_SAVE_STRING_MAX + 1];
  for (;;) {
    int32_t length = 0;
    G_SaveReadBytes(&length, 4, file);
    // The end marker has to be tested before ReadText, which refuses every negative length. A -1
    // in the place of a value's length is therefore a corrupted archive, not an end.
    if (length == -1) return;
    ReadText(file, length, name);
    G_SaveReadBytes(&length, 4, file);
    ReadText(file, length, value);
    // Name and value are both consumed before the lookup, so skipping a setting leaves the stream
    // at the start of the next pair.
    const Dvar* dvar = Dvar_Find(name);
    if (!dvar || !AcceptsRestoredValue(dvar)) {
      // The name only: a value may be a secret.
      Com_PrintToChannel(CON_CHANNEL_SERVER, "WARNING: history state setting '%s' not restored\n", Com_Printable(name));
      continue;
    }
    Dvar_SetFromTextWithSource(dvar, value, DVAR_SOURCE_INTERNAL);
  }
}

void G_ClearHistoryNames() {
  s_nameCount = 0;
  std::memset(s_names, 0, sizeof(s_names));
}

// Finds the text or appends it, and returns its 1-based index. The first name put into an empty
// table lands in s_names[0] and gets 1; asking for the same name again gives 1 without a new slot.
uint16_t G_HistoryNameIndex(const char* text) {
  if (!text || !*text) return 0;
  for (int32_t i = 0; i < s_nameCount; ++i)
    if (!std::strcmp(s_names[i], text)) return static_cast<uint16_t>(i + 1);
  // A full table drops the name and answers 0, just as for a null or empty text, so the caller
  // cannot tell the two apart from the result.
  if (s_nameCount >= HISTORY_NAME_TABLE_SIZE) return 0;
  std::snprintf(s_names[s_nameCount], sizeof(s_names[0]), "%s", text);
  return static_cast<uint16_t>(++s_nameCount);
}

// Index 3 reads s_names[2]. The pointer leads into the static table, so its text changes when the
// table is cleared or read again.
const char* G_HistoryNameText(uint16_t index) {
  if (index == 0 || index > s_nameCount) return nullptr;
  return s_names[index - 1];
}

// Fixes the order of the archive's opening: dvars, segment start, server words, configstrings,
// name table. G_BeginHistoryLoad and G_ReadHistoryConfigstrings follow the same order, so a change
// here needs the same change there.
void G_WriteHistoryConfigstrings(MemFile* file) {
  G_WriteHistoryDvars(file);
  MemFile_StartSegment(file, HISTORY_SEGMENT_CONFIGSTRINGS);
  SV_WriteHistoryServerWords(file);
  char text[HISTORY_CONFIGSTRING_MAX];
  for (int32_t i = 0; i < HISTORY_CONFIGSTRING_COUNT; ++i) {
    // A skipped index leaves no placeholder in the stream. The reader applies the same test, and
    // both hosts must agree on it, or the strings that follow would land on the wrong indices.
    if (NCS_IsConstStringIndex(i)) continue;
    SV_GetConfigstring(i, text, sizeof(text));
    G_SaveWriteString(text, HISTORY_CONFIGSTRING_MAX, file);
  }
  // The name table, with every connected client's name registered first.
  G_ClearHistoryNames();
  SV_RegisterHistoryNames();
  // The count is taken after the registration, which is what fills the table cleared just before.
  const int32_t count = s_nameCount;
  MemFile_WriteData(file, 4, &count);
  for (int32_t i = 0; i < count; ++i) G_SaveWriteString(s_names[i], static_cast<int32_t>(sizeof(s_names[0])), file);
}

void G_ReadHistoryConfigstrings(MemFile* file, bool apply) {
  Com_ClearPendingError();
  MemFile_BeginSegmentRead(file, HISTORY_SEGMENT_CONFIGSTRINGS);
  SV_ReadHistoryServerWords(file);
  char text[HISTORY_CONFIGSTRING_MAX];
  for (int32_t i = 0; i < HISTORY_CONFIGSTRING_COUNT; ++i) {
    if (NCS_IsConstStringIndex(i)) continue;
    // With apply false the string is still read, because the stream has to move past it to reach
    // the name table.
    G_SaveReadString(text, HISTORY_CONFIGSTRING_MAX, file);
    if (apply) SV_SetConfigstring(i, text);
  }
  G_ClearHistoryNames();
  int32_t count = 0;
  G_SaveReadBytes(&count, 4, file);
  // The count bounds the writes into s_names, so it is checked first. HISTORY_NAME_TABLE_SIZE
  // itself is allowed, being a count: 64 fills the slots 0 to 63.
  if (count < 0 || count > HISTORY_NAME_TABLE_SIZE)
    G_RefuseHistoryState("SV_LoadHistoryState: name count out of range (%i, MAX = %i)", count, HISTORY_NAME_TABLE_SIZE);
  for (int32_t i = 0; i < count; ++i) G_SaveReadString(s_names[i], static_cast<int32_t>(sizeof(s_names[0])), file);
  // The count is set after the last string is in. Until then G_HistoryNameText answers null for
  // every index, so a read that stops halfway exposes no partial table.
  s_nameCount = count;
  MemFile_BeginSegmentRead(file, -1);
  if (file->error) G_RefuseHistoryState("%s", kCorrupted);
}

// Pieces go out as raw records in index order and carry no number of their own; the reader matches
// them by position alone.
void G_WriteGlassState(MemFile* file) {
  const int32_t count = static_cast<int32_t>(G_GlassPieceCount());
  MemFile_WriteData(file, 4, &count);
  for (int32_t i = 0; i < count; ++i) MemFile_WriteData(file, sizeof(GlassPieceState), G_GlassPieceRecord(i));
}

void G_ReadGlassState(MemFile* file) {
  int32_t count = 0;
  G_SaveReadBytes(&count, 4, file);
  // The same map is loaded on both hosts: its piece count must agree.
  if (count != static_cast<int32_t>(G_GlassPieceCount()))
    G_RefuseHistoryState("SV_LoadHistoryState: glass piece count %i, the map has %u", count, G_GlassPieceCount());
  for (int32_t i = 0; i < count; ++i) {
    // The record is read into a local first and then assigned whole to the live piece. The
    // equality check on the count also keeps the index within the map's pieces.
    GlassPieceState piece;
    G_SaveReadBytes(&piece, sizeof(piece), file);
    *G_GlassPieceRecord(static_cast<uint32_t>(i)) = piece;
  }
}

// Reads the header and the body buffer without changing the level. The order matters in one place:
// the body length must be bounded before the checksum walks that many bytes.
void G_PreLoadGame(const uint8_t* header) {
  char text[129];
  // The field fills 128 bytes and may come without a terminator, so one is added in the 129th.
  std::memcpy(text, header + SAVE_OFS_BUILD, 128);
  text[128] = 0;
  // The old host's text goes into the error shown and logged.
  const char* description = Com_Printable(text);
  const int32_t version = static_cast<int32_t>(GetU32(header + SAVE_OFS_VERSION));
  if (version != SAVE_VERSION)
    G_RefuseHistoryState("G_PreLoadGame: savegame is wrong version (%i, should be %i)\n%s", version, SAVE_VERSION, description);
  const uint32_t protocol = GetU32(header + SAVE_OFS_PROTOCOL);
  const uint32_t own = static_cast<uint32_t>(Com_GetSaveProtocol());
  // The message shows the low half before the high half: 0x00020005 is printed as 5.2.
  if (protocol != own)
    G_RefuseHistoryState("G_PreLoadGame: savegame has wrong network protocol version (%i.%i, should be %i.%i)\n%s",
           static_cast<int32_t>(protocol & 0xFFFF), static_cast<int32_t>(protocol >> 16),
           static_cast<int32_t>(own & 0xFFFF), static_cast<int32_t>(own >> 16), description);
  const uint32_t length = GetU32(header + SAVE_OFS_BODY_SIZE);
  if (length > static_cast<uint32_t>(SAVE_BODY_CAPACITY)) G_RefuseHistoryState("%s", kCorrupted);
  // The checksum covers the first length bytes of the body and not the header, whose fields are
  // compared one by one.
  const uint32_t computed = G_SaveAdler32(G_SaveBodyBuffer(), length);
  const uint32_t saved = GetU32(header + SAVE_OFS_CHECKSUM);
  if (computed != saved)
    G_RefuseHistoryState("G_PreLoadGame: savegame has wrong checksum (%i, should be %i)\n%s", static_cast<int32_t>(computed),
           static_cast<int32_t>(saved), description);
  // The omnvar blocks in the body are sized from these counts and carry no length. A differing
  // count would shift everything read after them.
  const int32_t clientOmnvars = static_cast<int32_t>(GetU32(header + SAVE_OFS_CLIENT_OMNVARS));
  if (clientOmnvars != Omnvar_GetClientCount())
    G_RefuseHistoryState("G_PreLoadGame: savegame has wrong number of client omnvars (%d, should be %d)\n", clientOmnvars,
           Omnvar_GetClientCount());
  const int32_t globalOmnvars = static_cast<int32_t>(GetU32(header + SAVE_OFS_GLOBAL_OMNVARS));
  if (globalOmnvars != Omnvar_GetGlobalCount())
    G_RefuseHistoryState("G_PreLoadGame: savegame has wrong number of game omnvars (%d, should be %d)\n", globalOmnvars,
           Omnvar_GetGlobalCount());
}

// G_BeginHistoryLoad calls this before the header is checked, so the animation trees and the
// mantle set are gone even when the archive is then refused.
void G_ReinitAfterHistoryLoad() {
  BG_MantleClearAnimSet();
  G_FreeAnimTrees();
  // An error left unhandled before the load must not fire in the middle of it.
  Com_ClearPendingError();
  Hunk_ClearTempMemoryHigh();
}

// The header is checked before the load is recorded and before the body is opened, so the size
// handed to MemFile_InitForReading is already within the buffer. On return the dvars and the first
// segment have been consumed.
int32_t G_BeginHistoryLoad() {
  G_ReinitAfterHistoryLoad();
  SaveArchive* archive = G_GetSaveBuffer(false);
  const uint8_t* header = archive->header;
  G_PreLoadGame(header);
  SV_RecordHistoryLoad(static_cast<int32_t>(GetU32(header + SAVE_OFS_VALUE12)));
  MemFile* file = G_SaveMemFile(archive);
  MemFile_InitForReading(file, GetU32(header + SAVE_OFS_BODY_SIZE), G_SaveBodyBuffer(), false);
  G_ReadHistoryDvars(file);
  // Restoring the dvars may have set sv_maxclients and marked it modified; the mark is dropped so
  // that the restored value does not pass for a new change.
  if (const Dvar* maxClients = Dvar_Find("sv_maxclients")) Dvar_ClearModified(maxClients);
  G_ReadHistoryConfigstrings(file);
  return static_cast<int32_t>(GetU32(header + SAVE_OFS_VALUE956));
}

// Compares three 32-bit words, at offsets 0, 4 and 8 from SAVE_OFS_SCRIPT_ID. One differing word
// is enough for false.
bool G_HistoryScriptsMatch() {
  const uint8_t* header = G_GetSaveBuffer(false)->header;
  uint32_t own[3];
  Scr_GetChecksum(own);
  for (int32_t i = 0; i < 3; ++i)
    if (GetU32(header + SAVE_OFS_SCRIPT_ID + 4 * i) != own[i]) return false;
  return true;
}

void G_LoadHistoryState(const uint8_t* header, bool release) {
  if (release) {
    G_ReleaseAllEntities();
    G_FreeAllHudElems();
    // The archive lists just the objectives in use, so a slot it does not name would otherwise
    // keep the old level's objective.
    std::memset(level.objectives, 0, sizeof(level.objectives));
    std::memset(level.entityMarkSets, 0, sizeof(level.entityMarkSets));
    VEH_ReleaseVehicleNodeObjects();
    // The archive brings the whole script runtime: threads still waiting here, and the
    // objects only they hold, would otherwise outlive the level they belonged to.
    Scr_ShutdownRuntime();
  }
  MemFile* file = G_SaveMemFile(G_GetSaveBuffer(false));
  SV_ReadHistoryServerBlock(header, file, true);
  // This comes after the read because level.numEntities is restored by it. The address is that of
  // the first entity's world part and the step is a whole gentity, so each step lands on the next
  // entity's world part.
  SV_RegisterGameArrays(&g_entities[0].world, level.numEntities, static_cast<int32_t>(sizeof(gentity)), level.clients,
                        static_cast<int32_t>(sizeof(GameClient)));
}

// The game start's three steps of a start from a history state.
int32_t G_OpenHistoryState() { return G_BeginHistoryLoad(); }
bool G_HistoryScriptChecksumMatches() { return G_HistoryScriptsMatch(); }
// Needs G_OpenHistoryState to have run first, since it goes on reading from the stream opened
// there.
void G_RestoreHistoryState() {
  G_LoadHistoryState(G_GetSaveBuffer(false)->header, true);
  // The level's scripts are loaded by now: the one that handles a restored state runs.
  G_RunGameRestoredCallback();
}
