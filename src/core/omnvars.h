#pragma once
// Omnvars: small typed values that game scripts set and that travel to clients inside the
// snapshots, for the whole match (global) or per client. Their definitions come from
// mp/omnvars.csv; the table is ordered [global][unpacked client][packed client].
#include <cstdint>

struct DeltaOmnvarDef;
struct PlayerState;

enum OmnvarFlags : uint8_t {
  OMNVAR_FLAG_TIMED = 0x1,   // the set time travels with the value
  OMNVAR_FLAG_CLIENT = 0x2,  // client scope (else global)
  OMNVAR_FLAG_PACKED = 0x4,  // a client omnvar kept in the player state's packed area
};

// Same numbering as the delta coder's omnvar kinds.
enum OmnvarType : int32_t {
  OMNVAR_BOOL = 1,
  OMNVAR_FLOAT = 2,
  OMNVAR_INT = 3,
  OMNVAR_TIME = 4,
  OMNVAR_STRING = 5,
};

union OmnvarValue {
  uint8_t enabled;  // bool
  float value;      // float
  int32_t integer;  // int (minus base), time, string index
};
static_assert(sizeof(OmnvarValue) == 4, "omnvar value size");

// A live or default value: the set time (0 for a default) and the value.
struct OmnvarEntry {
  int32_t time;
  OmnvarValue value;
};
static_assert(sizeof(OmnvarEntry) == 8, "omnvar entry size");

struct OmnvarDef {
  const char* name;
  uint8_t flags;
  int32_t type;
  OmnvarValue defaultValue;
  const char* defaultText;  // string omnvars
  int32_t base;             // subtracted from an int value before it is stored
  int32_t bits;             // stored value width for the delta coder; -32: a full signed int
  int32_t min;
  int32_t max;
  int32_t row;
};

constexpr int32_t OMNVAR_MAX_DEFS = 256;
constexpr int32_t OMNVAR_NAME_POOL_SIZE = 8960;
constexpr int32_t OMNVAR_MAX_PACKED = 47;

// Loads mp/omnvars.csv into the definitions and hands the packed ones to the player-state coder.
void Omnvar_LoadDefinitions();
// At map spawn: string omnvars index the map's UI strings; rebuilds the default entries.
void Omnvar_ResetForMap();

// Null outside 0 .. total count - 1 (packed ones included).
const OmnvarDef* Omnvar_GetDef(int32_t index);
const OmnvarDef* Omnvar_GetDefs();
// The delta coder's view of every definition, in table order.
const DeltaOmnvarDef* Omnvar_GetDeltaDefs();
// Case-sensitive; -1 when none.
int32_t Omnvar_FindIndex(const char* name);
const OmnvarEntry* Omnvar_GetDefaultValues();
void Omnvar_CopyGlobalDefaults(OmnvarEntry* destination);
void Omnvar_CopyClientDefaults(OmnvarEntry* destination);
void Omnvar_CopyPackedDefaults(OmnvarEntry* destination);

int32_t Omnvar_GetGlobalCount();
int32_t Omnvar_GetClientCount();
int32_t Omnvar_GetFlaggedClientCount();
// Globals plus unpacked client omnvars: the snapshot's omnvar list.
int32_t Omnvar_GetTotalCount();
int32_t Omnvar_GetIndexBits();
int32_t Omnvar_GetFlaggedClientBits();
// 0 for n <= 0, else the position of the highest set bit plus one.
int32_t Omnvar_SignificantBits(int32_t n);

// The live entry of an omnvar: a packed client omnvar in the player state, an unpacked one in
// the client's game record, a global in the game's array. Null when the index is unknown or
// the game keeps no such value (no game running, a client without a record).
OmnvarEntry* Omnvar_GetValueSlot(int32_t index, int32_t clientNum, PlayerState* ps);
// Stores the level time (at least 1) as the entry's set time.
void Omnvar_StampSetTime(OmnvarEntry* entry);
// String omnvars: the value is the index of the text among the map's UI strings.
bool Omnvar_SetStringValue(const OmnvarDef* def, OmnvarEntry* entry, const char* text);
bool Omnvar_GetStringValue(const OmnvarDef* def, const OmnvarEntry* entry, const char** text);
