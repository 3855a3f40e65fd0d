// Omnvar definitions from mp/omnvars.csv: their order and index ranges, the bit counts of the
// delta coder, the default values and the lookups of script builtins, server and coder.
#include "core/omnvars.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/string_table.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "game/players/p_omnvar_storage.h"
#include "game/shared/player_state.h"
#include "game/world/g_omnvar_storage.h"
#include "net/delta_player.h"
#include "net/net_const_strings.h"

// Turns the rows of a string table into omnvar definitions and answers lookups by their index.
// Loading parses each row, assigns it to a group, sorts the table into [global][unpacked
// client][packed client] and derives the coder's view and the default entries from it. All of this
// lives in s_omnvars, and one index addresses a definition, its coder entry and its default alike.
// Omnvar_LoadDefinitions must run first; Omnvar_ResetForMap follows once the map's UI strings are
// registered, because string omnvars are stored as indices into them. Omnvar_GetValueSlot uses the
// group sizes to find where a live value is kept.
static_assert(OMNVAR_MAX_PACKED == PS_PACKED_OMNVARS_MAX, "the packed area holds every packed omnvar");
// RebuildDerived copies the type number into the coder's definition without converting it, so the
// two enums have to agree.
static_assert(static_cast<int32_t>(OMNVAR_BOOL) == OMNVAR_TYPE_BOOL &&
                  static_cast<int32_t>(OMNVAR_FLOAT) == OMNVAR_TYPE_FLOAT &&
                  static_cast<int32_t>(OMNVAR_INT) == OMNVAR_TYPE_INT &&
                  static_cast<int32_t>(OMNVAR_TIME) == OMNVAR_TYPE_TIME &&
                  static_cast<int32_t>(OMNVAR_STRING) == OMNVAR_TYPE_STRING,
              "the coder's omnvar kinds");

namespace {

constexpr const char* kDataFile = "mp/omnvars.csv";
constexpr int32_t kColumnName = 0;
constexpr int32_t kColumnTimed = 1;
constexpr int32_t kColumnPacked = 2;
constexpr int32_t kColumnScope = 3;
constexpr int32_t kColumnType = 4;
constexpr int32_t kColumnDefault = 5;
constexpr int32_t kColumnMin = 6;
constexpr int32_t kColumnMax = 7;

// A client number travels as number + 1 (-1 for none .. 17).
constexpr int32_t kClientNumberMax = 17;

// defs, deltaDefs and defaults run in parallel. clientCount leaves out packed omnvars, so the
// client group starts at globalCount and the packed group at globalCount + clientCount. Names and
// default texts in defs point into pool.
struct OmnvarState {
  OmnvarDef defs[OMNVAR_MAX_DEFS];
  DeltaOmnvarDef deltaDefs[OMNVAR_MAX_DEFS];
  OmnvarEntry defaults[OMNVAR_MAX_DEFS];
  int32_t count;
  int32_t globalCount;
  int32_t clientCount;
  int32_t packedCount;
  int32_t indexBits;
  int32_t packedBits;
  char pool[OMNVAR_NAME_POOL_SIZE];
  int32_t poolUsed;
};

OmnvarState s_omnvars;

// Zero is handled apart because __builtin_clz is undefined for it. For 18 there are 27 leading
// zeros, giving 5 bits.
int32_t BitsOf(uint32_t n) { return n == 0 ? 0 : 32 - __builtin_clz(n); }

// Null when the text does not fit.
const char* CopyToPool(const char* text) {
  size_t length = std::strlen(text) + 1;
  if (length > static_cast<size_t>(OMNVAR_NAME_POOL_SIZE - s_omnvars.poolUsed)) return nullptr;
  char* copy = s_omnvars.pool + s_omnvars.poolUsed;
  std::memcpy(copy, text, length);
  s_omnvars.poolUsed += static_cast<int32_t>(length);
  return copy;
}

// Type letter and default value; false makes the row invalid.
bool ParseTypeAndDefault(const StringTable* table, int32_t row, OmnvarDef* def) {
  const char* defaultText = StringTable_GetCell(table, row, kColumnDefault);
  switch (StringTable_GetCell(table, row, kColumnType)[0]) {
    case 'b':
      def->type = OMNVAR_BOOL;
      // Just a leading '1' enables it; a text such as "true" gives false.
      def->defaultValue.enabled = defaultText[0] == '1';
      def->bits = 1;
      return true;
    case 'f':
      def->type = OMNVAR_FLOAT;
      def->defaultValue.value = static_cast<float>(std::atof(defaultText));
      return true;
    case 'i': {
      def->type = OMNVAR_INT;
      const char* minText = StringTable_GetCell(table, row, kColumnMin);
      const char* maxText = StringTable_GetCell(table, row, kColumnMax);
      int32_t value = std::atoi(defaultText);
      int32_t min = std::atoi(minText);
      int32_t max = std::atoi(maxText);
      // A range counts only if both cells are filled and min is below max. With min -10, max 100
      // and default 5, the span 110 needs 7 bits and the default is stored as 15. The unsigned
      // subtraction keeps very wide ranges from overflowing a signed int.
      if (minText[0] && maxText[0] && min < max) {
        def->base = min;
        def->min = min;
        def->max = max;
        def->bits = BitsOf(static_cast<uint32_t>(max) - static_cast<uint32_t>(min));
        def->defaultValue.integer = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(min));
      } else {
        // Without a usable range the value is stored as it is, at full signed width.
        def->base = 0;
        def->min = INT32_MIN;
        def->max = INT32_MAX;
        def->bits = -32;
        def->defaultValue.integer = value;
      }
      return true;
    }
    // A client number: base -1 shifts -1..17 to 0..18, which fits 5 bits. A default of "3" is
    // stored as 4.
    case 'p':
      def->type = OMNVAR_INT;
      def->base = -1;
      def->min = -1;
      def->max = kClientNumberMax;
      def->bits = BitsOf(kClientNumberMax + 1);
      def->defaultValue.integer = static_cast<int32_t>(static_cast<uint32_t>(std::atoi(defaultText)) + 1u);
      return true;
    case 't':
      def->type = OMNVAR_TIME;
      def->defaultValue.integer = std::atoi(defaultText);
      return true;
    case 's':
      def->type = OMNVAR_STRING;
      // The index of the text is not known until a map's UI strings exist, so the text is kept for
      // Omnvar_ResetForMap to resolve.
      def->defaultText = CopyToPool(defaultText);
      return def->defaultText != nullptr;
    default:
      return false;
  }
}

bool ParseRow(const StringTable* table, int32_t row, const char* name, OmnvarDef* def) {
  *def = OmnvarDef{};
  // The row number later decides the order inside a group.
  def->row = row;
  def->name = CopyToPool(name);
  if (!def->name) return false;
  if (!ParseTypeAndDefault(table, row, def)) return false;
  if (StringTable_GetCell(table, row, kColumnTimed)[0] == '1') def->flags |= OMNVAR_FLAG_TIMED;
  if (StringTable_GetCell(table, row, kColumnPacked)[0] == '1') def->flags |= OMNVAR_FLAG_PACKED;
  switch (StringTable_GetCell(table, row, kColumnScope)[0]) {
    case 'c':
      def->flags |= OMNVAR_FLAG_CLIENT;
      return true;
    case 'g':
      return true;
    default:
      return false;
  }
}

// Must run before the definition is stored, since it may clear the packed flag. Packed places go
// to the first 47 client rows that ask for one, in table order; a 48th counts as an unpacked
// client omnvar.
void CountDefinition(OmnvarDef* def) {
  bool client = (def->flags & OMNVAR_FLAG_CLIENT) != 0;
  if ((def->flags & OMNVAR_FLAG_PACKED) && client && s_omnvars.packedCount < OMNVAR_MAX_PACKED) {
    ++s_omnvars.packedCount;
    return;
  }
  // The packed area is full, or a global: stored unpacked.
  def->flags &= static_cast<uint8_t>(~OMNVAR_FLAG_PACKED);
  if (client) {
    ++s_omnvars.clientCount;
  } else {
    ++s_omnvars.globalCount;
  }
}

// Has to follow each change to defs or their order, or the coder and the default entries would
// describe the old table. With 3 globals, 4 unpacked and 2 packed client omnvars, total is 7 and
// the packed definitions start at index 7.
void RebuildDerived() {
  for (int32_t i = 0; i < s_omnvars.count; ++i) {
    const OmnvarDef& def = s_omnvars.defs[i];
    s_omnvars.deltaDefs[i] = DeltaOmnvarDef{def.flags, def.type, def.bits};
    s_omnvars.defaults[i].time = 0;
    s_omnvars.defaults[i].value = def.defaultValue;
  }
  int32_t total = s_omnvars.globalCount + s_omnvars.clientCount;
  // The width fits the total itself, not just the last index: 7 omnvars give 3 bits, 8 give 4.
  s_omnvars.indexBits = Omnvar_SignificantBits(total);
  s_omnvars.packedBits = Omnvar_SignificantBits(s_omnvars.packedCount);
  Msg_SetPackedOmnvarDefs(s_omnvars.deltaDefs + total, s_omnvars.packedCount);
}

bool IsStringDef(const OmnvarDef* def) { return def && def->type == OMNVAR_STRING; }

}  // namespace

int32_t Omnvar_SignificantBits(int32_t n) { return n <= 0 ? 0 : BitsOf(static_cast<uint32_t>(n)); }

// Starts from zeroed state, so indices, names and definition pointers obtained before a reload no
// longer hold. With no table there are no rows, yet the derived data is still rebuilt and the
// player-state coder receives an empty packed list.
void Omnvar_LoadDefinitions() {
  std::memset(&s_omnvars, 0, sizeof(s_omnvars));
  const StringTable* table = nullptr;
  // Without the default table (no code zone loaded) a missing file is simply missing, not the
  // fatal error of a lookup that cannot make a default.
  if (DB_AssetExists(ASSET_TYPE_STRINGTABLE, kDataFile) ||
      DB_AssetExists(ASSET_TYPE_STRINGTABLE, DB_XAssetDefaultNames[ASSET_TYPE_STRINGTABLE]))
    StringTable_Lookup(kDataFile, &table);
  int32_t rows = table ? StringTable_GetRowCount(table) : 0;
  for (int32_t row = 0; row < rows; ++row) {
    const char* name = StringTable_GetCell(table, row, kColumnName);
    if (!name[0]) continue;
    if (s_omnvars.count >= OMNVAR_MAX_DEFS) break;
    // A rejected row may already have copied its name into the pool; going back to this mark frees
    // that space for the next row.
    int32_t poolMark = s_omnvars.poolUsed;
    OmnvarDef def;
    if (!ParseRow(table, row, name, &def)) {
      s_omnvars.poolUsed = poolMark;
      continue;
    }
    CountDefinition(&def);
    s_omnvars.defs[s_omnvars.count++] = def;
  }
  // Unpacked sorts before packed, then global before client, then by table row. The row comparison
  // is needed because std::sort does not keep the order of equal elements, and the indices depend
  // on it.
  std::sort(s_omnvars.defs, s_omnvars.defs + s_omnvars.count, [](const OmnvarDef& a, const OmnvarDef& b) {
    bool packedA = (a.flags & OMNVAR_FLAG_PACKED) != 0;
    bool packedB = (b.flags & OMNVAR_FLAG_PACKED) != 0;
    if (packedA != packedB) return packedB;
    bool clientA = (a.flags & OMNVAR_FLAG_CLIENT) != 0;
    bool clientB = (b.flags & OMNVAR_FLAG_CLIENT) != 0;
    if (clientA != clientB) return clientB;
    return a.row < b.row;
  });
  RebuildDerived();
}

// Expects the map's UI strings to be registered already. With 100 strings the highest index is 99,
// so string omnvars get 7 bits and a maximum of 99. Live values are not touched; the Copy
// functions hand out the new defaults.
void Omnvar_ResetForMap() {
  int32_t strings = NCS_GetCategoryCount(NCS_CAT_LUI_STRING);
  for (int32_t i = 0; i < s_omnvars.count; ++i) {
    OmnvarDef& def = s_omnvars.defs[i];
    if (def.type != OMNVAR_STRING) continue;
    def.bits = Omnvar_SignificantBits(strings - 1);
    def.min = 0;
    def.max = strings - 1;
    int32_t index = 0;
    if (def.defaultText && NCS_FindStringIndex(NCS_CAT_LUI_STRING, def.defaultText, &index))
      def.defaultValue.integer = index;
  }
  RebuildDerived();
}

const OmnvarDef* Omnvar_GetDef(int32_t index) {
  if (index < 0 || index >= s_omnvars.count) return nullptr;
  return &s_omnvars.defs[index];
}

const OmnvarDef* Omnvar_GetDefs() { return s_omnvars.defs; }
const DeltaOmnvarDef* Omnvar_GetDeltaDefs() { return s_omnvars.deltaDefs; }

// The result is a position in the sorted table, not a row of the file.
int32_t Omnvar_FindIndex(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < s_omnvars.count; ++i) {
    if (I_Compare(s_omnvars.defs[i].name, name) == 0) return i;
  }
  return -1;
}

const OmnvarEntry* Omnvar_GetDefaultValues() { return s_omnvars.defaults; }

// Copies the first group of the table; the destination needs room for Omnvar_GetGlobalCount()
// entries.
void Omnvar_CopyGlobalDefaults(OmnvarEntry* destination) {
  std::memcpy(destination, s_omnvars.defaults, sizeof(OmnvarEntry) * static_cast<size_t>(s_omnvars.globalCount));
}

void Omnvar_CopyClientDefaults(OmnvarEntry* destination) {
  std::memcpy(destination, s_omnvars.defaults + s_omnvars.globalCount,
              sizeof(OmnvarEntry) * static_cast<size_t>(s_omnvars.clientCount));
}

void Omnvar_CopyPackedDefaults(OmnvarEntry* destination) {
  std::memcpy(destination, s_omnvars.defaults + s_omnvars.globalCount + s_omnvars.clientCount,
              sizeof(OmnvarEntry) * static_cast<size_t>(s_omnvars.packedCount));
}

int32_t Omnvar_GetGlobalCount() { return s_omnvars.globalCount; }
int32_t Omnvar_GetClientCount() { return s_omnvars.clientCount; }
int32_t Omnvar_GetFlaggedClientCount() { return s_omnvars.packedCount; }
int32_t Omnvar_GetTotalCount() { return s_omnvars.globalCount + s_omnvars.clientCount; }
int32_t Omnvar_GetIndexBits() { return s_omnvars.indexBits; }
int32_t Omnvar_GetFlaggedClientBits() { return s_omnvars.packedBits; }

// Tests the groups from the end of the table backwards and makes the index relative to its group.
// With 3 globals and 4 unpacked client omnvars, index 8 is packed entry 1, index 5 is client entry
// 2 and index 2 is global entry 2. Packed omnvars need ps and ignore clientNum; unpacked client
// ones do the reverse.
OmnvarEntry* Omnvar_GetValueSlot(int32_t index, int32_t clientNum, PlayerState* ps) {
  if (index < 0 || index >= s_omnvars.count) return nullptr;
  int32_t total = Omnvar_GetTotalCount();
  if (index >= total) {
    if (!ps) return nullptr;
    return reinterpret_cast<OmnvarEntry*>(reinterpret_cast<uint8_t*>(ps) + PS_PACKED_OMNVARS_OFFSET) + (index - total);
  }
  if (index >= s_omnvars.globalCount) {
    if (clientNum < 0) return nullptr;
    OmnvarEntry* values = G_GetClientOmnvarValues(clientNum);
    return values ? values + (index - s_omnvars.globalCount) : nullptr;
  }
  OmnvarEntry* values = G_GetGlobalOmnvarValues();
  return values ? values + index : nullptr;
}

void Omnvar_StampSetTime(OmnvarEntry* entry) {
  int32_t time = G_GetLevelTime();
  // Default entries carry time 0, so a value set at level time 0 is stamped 1 to stay distinct
  // from them.
  entry->time = time < 1 ? 1 : time;
}

// Looks the text up without registering it; an unknown text returns false and leaves the entry
// unchanged. The set time is not updated here, that is Omnvar_StampSetTime's part.
bool Omnvar_SetStringValue(const OmnvarDef* def, OmnvarEntry* entry, const char* text) {
  if (!IsStringDef(def) || !text) return false;
  int32_t index = 0;
  if (!NCS_FindStringIndex(NCS_CAT_LUI_STRING, text, &index)) return false;
  entry->value.integer = index;
  return true;
}

bool Omnvar_GetStringValue(const OmnvarDef* def, const OmnvarEntry* entry, const char** text) {
  *text = nullptr;
  if (!IsStringDef(def)) return false;
  return NCS_GetStringByIndex(NCS_CAT_LUI_STRING, entry->value.integer, text);
}
