// Stream layouts of scripts, tables and other game data.
#include "fastfile_writer/zone_layouts_gamedata.h"

#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Lays out scripts, tables and other game data for the described-asset writer. Each header
// function opens the main block, visits the name first and then the arrays, whose lengths it reads
// from the record bytes. Arrays of records name a callback that walks one record, and these
// callbacks nest: a scriptable leads to parts, states and events. Failures stay in the walk, so a
// function can go on after a failed call and return the state at its end.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

// Fits String to the callback signature of Records; it serves both string table cells and net
// constant strings.
bool StringAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 0); }

bool RawFile(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The length at +8 is signed and is cast to 32 bits first, so a negative one becomes a huge
  // count instead of a sign-extended 64-bit one.
  w.Bytes(h, 16, static_cast<uint32_t>(w.I32(h, 8)), 1, 1, kAlways);
  w.Leave();
  return !w.failed();
}

bool ScriptFile(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // Each buffer gets its own stay in the script block, nested in the main block. Every Enter needs
  // its Leave, or later pieces land in the wrong block.
  w.Enter(FFW_BLOCK_SCRIPT);
  w.Bytes(h, 24, static_cast<uint32_t>(w.I32(h, 8)), 1, 1, kAlways);
  w.Leave();
  w.Enter(FFW_BLOCK_SCRIPT);
  w.Bytes(h, 32, static_cast<uint32_t>(w.I32(h, 16)), 1, 1, kAlways);
  w.Leave();
  w.Leave();
  return !w.failed();
}

bool StringTable(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The cell count is the product of two header fields, taken in 64 bits: 3 and 4 give 12 cells.
  w.Records(h, 16, uint64_t{w.U32(h, 8)} * w.U32(h, 12), FFW_STRINGTABLE_CELL_SIZE, 4, kAlways, StringAt0);
  w.Leave();
  return !w.failed();
}

bool LeaderboardColumn(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 0);
  w.String(r, 24);
  return !w.failed();
}

bool LeaderboardDef(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 24, static_cast<uint32_t>(w.I32(h, 12)), FFW_LEADERBOARD_COLUMN_SIZE, 4, kAlways, LeaderboardColumn);
  w.Leave();
  return !w.failed();
}

// A null callback means that no pointer fields are followed inside the entries. They are still
// given as records, not plain bytes, and so can carry script strings.
bool DataEnum(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, static_cast<uint32_t>(w.I32(r, 0)), FFW_STRUCTURED_DATA_ENTRY_SIZE, 4, kAlways, nullptr);
}
bool DataStruct(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, static_cast<uint32_t>(w.I32(r, 0)), FFW_STRUCTURED_DATA_MEMBER_SIZE, 4, kAlways, nullptr);
}

// Each of the four counts sits 8 bytes before its pointer, for example +24 for the array at +32.
bool DataDef(FFWLayoutWalk& w, const FFWNode& r) {
  w.Records(r, 16, static_cast<uint32_t>(w.I32(r, 8)), FFW_STRUCTURED_DATA_ENUM_SIZE, 4, kAlways, DataEnum);
  w.Records(r, 32, static_cast<uint32_t>(w.I32(r, 24)), FFW_STRUCTURED_DATA_STRUCT_SIZE, 4, kAlways, DataStruct);
  w.Bytes(r, 48, static_cast<uint32_t>(w.I32(r, 40)), 16, 4, kAlways);
  w.Bytes(r, 64, static_cast<uint32_t>(w.I32(r, 56)), 16, 4, kAlways);
  return !w.failed();
}

bool StructuredDataDef(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 16, w.U32(h, 8), FFW_STRUCTURED_DATA_DEF_SIZE, 4, kAlways, DataDef);
  w.Leave();
  return !w.failed();
}

bool NetConstStrings(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // This array of string pointers is aligned to 8, unlike the record arrays above, and may be a
  // packed reference.
  w.Records(h, 24, w.U32(h, 16), 8, 8, kOrOffset, StringAt0);
  w.Leave();
  return !w.failed();
}

// scriptable/4: the kind at +0 selects the record embedded at +8.
bool ScriptableEvent(FFWLayoutWalk& w, const FFWNode& r) {
  // Only the kinds listed have a pointer to follow; for others a described target is left
  // unvisited, which is an error. Kind 7 has its string 16 bytes into the embedded data, at +24 of
  // the event.
  switch (w.U32(r, 0)) {
    case 0:
    case 6: return w.Asset(r, 8, ASSET_TYPE_XMODEL);
    case 1: return w.Asset(r, 8, ASSET_TYPE_FX);  // script string at +16
    case 2: return w.SoundAlias(r, 8);
    case 3: return w.String(r, 8);
    case 7: return w.String(r, 8 + 16);
    case 9: return w.String(r, 8);
    default: return true;
  }
}

bool ScriptableState(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, w.U8(r, 16), FFW_SCRIPTABLE_EVENT_SIZE, 4, kOrOffset, ScriptableEvent);
}

// The state count is a single byte at +12, so a part has at most 255 states; a count of 2 takes 48
// bytes.
bool ScriptablePart(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, w.U8(r, 12), FFW_SCRIPTABLE_STATE_SIZE, 4, kOrOffset, ScriptableState);
}

// scriptable/2: the kind at +4 selects what follows at +8.
bool ScriptableNote(FFWLayoutWalk& w, const FFWNode& r) {
  // These kinds are numbered apart from those of ScriptableEvent: 0 is an effect here but a model
  // there, and 1 a sound here but an effect there.
  switch (w.U32(r, 4)) {
    case 0: return w.Asset(r, 8, ASSET_TYPE_FX);  // script string at +16
    case 1: return w.SoundAlias(r, 8);
    default: return true;
  }
}

bool Scriptable(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Asset(h, 8, ASSET_TYPE_XMODEL);
  w.String(h, 16);
  w.String(h, 24);
  // Parts come before notes, each counted by one byte of the header, at +53 and +56.
  w.Records(h, 32, w.U8(h, 53), FFW_SCRIPTABLE_PART_SIZE, 4, kOrOffset, ScriptablePart);
  w.Records(h, 40, w.U8(h, 56), FFW_SCRIPTABLE_NOTE_SIZE, 4, kOrOffset, ScriptableNote);
  w.Leave();
  return !w.failed();
}

// The size beside each function is that of the header record, not of the data that follows it.
const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_RAWFILE, FFW_RAWFILE_HEADER_SIZE, RawFile},
    {ASSET_TYPE_SCRIPTFILE, FFW_SCRIPTFILE_SIZE, ScriptFile},
    {ASSET_TYPE_STRINGTABLE, FFW_STRINGTABLE_HEADER_SIZE, StringTable},
    {ASSET_TYPE_LEADERBOARDDEF, FFW_LEADERBOARDDEF_SIZE, LeaderboardDef},
    {ASSET_TYPE_STRUCTUREDDATADEF, FFW_STRUCTUREDDATADEF_SIZE, StructuredDataDef},
    {ASSET_TYPE_NETCONSTSTRINGS, FFW_NETCONSTSTRINGS_SIZE, NetConstStrings},
    {ASSET_TYPE_SCRIPTABLE, FFW_SCRIPTABLE_SIZE, Scriptable},
};

}  // namespace

// Hands out the static table itself, so the pointer stays valid and is not the caller's to free.
const FFWTypeLayout* FFW_GameDataLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
