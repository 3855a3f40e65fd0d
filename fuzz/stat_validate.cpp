// Persistent player data changed by a client, checked before the server takes it: the input
// is the candidate buffer's first bytes, the changed ranges and the apply policy; the
// reference is the last accepted copy. The definition (made once, as a zone would bring it)
// has a member of every value type under every validation kind, arrays and a nested struct,
// and the rank table gives the experience bound. Validation must stay inside both buffers,
// whatever ranges the client claims.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/stat_validation.h"
#include "core/string_table.h"
#include "core/structured_data.h"
#include "database/asset_link.h"
#include "database/assets/game_data.h"
#include "script/scr_string.h"
#include "zone_support.h"

namespace {
constexpr uint32_t kDefSize = 600;

uint32_t Key(const char* text) { return ScrStr_FromText(text, 0x40); }

StructuredDataEnumEntry s_rankEntries[3];
StructuredDataEnumEntry s_weaponEntries[3];
StructuredDataEnum s_enums[2];
StructuredDataMember s_root[18];
StructuredDataMember s_inner[3];
StructuredDataStruct s_structs[2];
StructuredDataIndexedArray s_indexed[2];
StructuredDataEnumArray s_enumArrays[1];
StructuredDataDef s_def;
StructuredDataDefSet s_set;
StringTableCell s_rankCells[4 * 8];
StringTable s_ranks{"mp/rankTable.csv", 8, 4, s_rankCells};

void MakeDefinition() {
  const char* ranks[] = {"private", "corporal", "sergeant"};
  const char* weapons[] = {"ak", "m4", "pistol"};
  for (uint16_t i = 0; i < 3; ++i) {
    s_rankEntries[i] = {Key(ranks[i]), i, 0};
    s_weaponEntries[i] = {Key(weapons[i]), i, 0};
  }
  s_enums[0] = {3, 3, s_rankEntries};
  s_enums[1] = {3, 4, s_weaponEntries};
  s_indexed[0] = {100, {DATA_INT, 0}, 4};
  s_indexed[1] = {64, {DATA_BOOL, 0}, 1};
  s_enumArrays[0] = {1, {DATA_INT, 0}, 4};
  const StructuredDataMember root[] = {
      {Key("kills"), {DATA_INT, 0}, 8, 2},          {Key("deaths"), {DATA_INT, 0}, 12, 3},
      {Key("score"), {DATA_INT, 0}, 16, 4},         {Key("experience"), {DATA_INT, 0}, 20, 6},
      {Key("assists"), {DATA_INT, 0}, 24, 5},       {Key("locked"), {DATA_INT, 0}, 28, 1},
      {Key("free"), {DATA_INT, 0}, 32, 0},          {Key("title"), {DATA_STRING, 16}, 36, 1},
      {Key("accuracy"), {DATA_FLOAT, 0}, 52, 4},    {Key("prestige"), {DATA_BYTE, 0}, 56, 3},
      {Key("medal"), {DATA_BOOL, 0}, 456, 1},       {Key("streak"), {DATA_SHORT, 0}, 58, 3},
      {Key("guarded"), {DATA_STRUCT, 1}, 60, 1},    {Key("hits"), {DATA_INDEXED_ARRAY, 0}, 100, 2},
      {Key("weaponKills"), {DATA_ENUM_ARRAY, 0}, 500, 3}, {Key("badges"), {DATA_INDEXED_ARRAY, 1}, 520, 3},
      {Key("weird"), {DATA_INT, 0}, 530, 9},        {Key("ratio"), {DATA_FLOAT, 0}, 534, 5},
  };
  std::memcpy(s_root, root, sizeof(root));
  s_inner[0] = {Key("inner"), {DATA_INT, 0}, 0, 0};
  s_inner[1] = {Key("innerRank"), {DATA_ENUM, 0}, 4, 0};
  s_inner[2] = {Key("innerFlag"), {DATA_BOOL, 0}, 48, 0};
  s_structs[0] = {18, 0, s_root, static_cast<int32_t>(kDefSize), 0};
  s_structs[1] = {3, 0, s_inner, 8, 0};
  s_def = {};
  s_def.version = 1;
  s_def.formatChecksum = 0x1234;
  s_def.enumCount = 2;
  s_def.enums = s_enums;
  s_def.structCount = 2;
  s_def.structs = s_structs;
  s_def.indexedArrayCount = 2;
  s_def.indexedArrays = s_indexed;
  s_def.enumArrayCount = 1;
  s_def.enumArrays = s_enumArrays;
  s_def.rootType = {DATA_STRUCT, 0};
  s_def.size = kDefSize;
  s_set = {"mp/playerdata.def", 1, 0, &s_def};
  StructuredData_SortDefSet(&s_set);
  // The highest rank (2) ends at 1,000,000 experience (column 7).
  const char* ids[] = {"0", "1", "2", "maxrank"};
  const char* xp[] = {"500000", "1000000", "1000000", nullptr};
  for (int row = 0; row < 4; ++row) {
    s_rankCells[row * 8] = {ids[row], StringTable_HashText(ids[row]), 0};
    if (xp[row]) s_rankCells[row * 8 + 7] = {xp[row], StringTable_HashText(xp[row]), 0};
  }
  s_rankCells[3 * 8 + 1] = {"2", StringTable_HashText("2"), 0};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t>* reference = [] {
    fuzzzone::Init();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    StatValidate_RegisterDvars();
    for (const char* name : {"validate_clamp_kills", "validate_clamp_score", "validate_clamp_accuracy",
                             "validate_clamp_ratio", "validate_clamp_assists"}) {
      Dvar_DefineInt(name, 5, 0, 1000, 0, "clamp");
    }
    fuzzzone::UseCodeZone();
    MakeDefinition();
    fuzzzone::LinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &s_set);
    fuzzzone::LinkAsset(ASSET_TYPE_STRINGTABLE, &s_ranks);
    auto* r = new std::vector<uint8_t>(STAT_PLAYERDATA_BYTES, 0);
    for (size_t i = 0; i < kDefSize; ++i) (*r)[i] = static_cast<uint8_t>(i * 37);
    return r;
  }();
  if (size < 2) return 0;
  // Byte 0: the policy; byte 1: how many ranges (4 bytes each: start, end as 16-bit values).
  Dvar_SetIntByName("validate_apply_revert", data[0] & 1);
  Dvar_SetIntByName("validate_apply_clamps", (data[0] >> 1) & 1);
  size_t at = 2;
  std::vector<StatValidationRange> ranges;
  for (int i = 0; i < (data[1] & 15) && at + 4 <= size; ++i, at += 4) {
    uint32_t start = data[at] | data[at + 1] << 8, end = data[at + 2] | data[at + 3] << 8;
    ranges.push_back({start, end});
  }
  std::vector<uint8_t> candidate(*reference);
  std::memcpy(candidate.data(), data + at, std::min<size_t>(size - at, kDefSize));
  std::vector<uint8_t> ref(*reference);
  StructuredDataBuffer r{ref.data(), STAT_PLAYERDATA_BYTES};
  StructuredDataBuffer c{candidate.data(), STAT_PLAYERDATA_BYTES};
  try {
    StatValidate_PlayerData(&r, &c, ranges.data(), static_cast<int32_t>(ranges.size()));
    if (data[0] & 4) StatValidate_WholePlayerData(ref.data(), candidate.data());
  } catch (const fuzzzone::Trapped&) {
    Com_ResetErrorStateForTest();
  }
  return 0;
}
