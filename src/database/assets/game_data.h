#pragma once
// Header records of scripts, tables and other game data, as the zone stream lays them out.
#include <cstddef>
#include <cstdint>

#include "database/assets/stream_record.h"

// rawfile header: the file's bytes as a zlib stream of compressedLen bytes that inflates to
// len bytes.
struct RawFile {
  const char* name;
  int32_t compressedLen;
  int32_t len;
  const char* buffer;
};
static_assert(sizeof(RawFile) == 24, "rawfile header size");
static_assert(offsetof(RawFile, name) == 0, "rawfile name place");
static_assert(offsetof(RawFile, compressedLen) == 8, "rawfile compressed length place");
static_assert(offsetof(RawFile, len) == 12, "rawfile length place");
static_assert(offsetof(RawFile, buffer) == 16, "rawfile buffer place");

// scriptfile header: the compressed source (compressedLen bytes, len once inflated) and the
// compiled code (bytecodeLen bytes), both in the script block.
struct ScriptFile {
  const char* name;
  int32_t compressedLen;
  int32_t len;
  int32_t bytecodeLen;
  int32_t padding;
  const char* buffer;
  const uint8_t* bytecode;
};
static_assert(sizeof(ScriptFile) == 40, "scriptfile header size");
static_assert(offsetof(ScriptFile, name) == 0, "scriptfile name place");
static_assert(offsetof(ScriptFile, compressedLen) == 8, "scriptfile compressed length place");
static_assert(offsetof(ScriptFile, bytecodeLen) == 16, "scriptfile bytecode length place");
static_assert(offsetof(ScriptFile, buffer) == 24, "scriptfile buffer place");
static_assert(offsetof(ScriptFile, bytecode) == 32, "scriptfile bytecode place");

// One cell of a string table: its text (may be null) and the case-folded hash of that text,
// computed when the table was built.
struct DB_STREAM_RECORD StringTableCell {
  const char* text;
  int32_t hash;
  int32_t padding;
};
static_assert(sizeof(StringTableCell) == 16, "stringtable cell size");
static_assert(offsetof(StringTableCell, hash) == 8, "stringtable cell hash place");

// stringtable header: columnCount x rowCount cells stored row by row.
struct StringTable {
  const char* name;
  int32_t columnCount;
  int32_t rowCount;
  StringTableCell* cells;
};
static_assert(offsetof(StringTable, columnCount) == 8, "stringtable column count place");
static_assert(offsetof(StringTable, rowCount) == 12, "stringtable row count place");
static_assert(offsetof(StringTable, cells) == 16, "stringtable cells place");
static_assert(sizeof(StringTable) == 24, "stringtable header size");
static_assert(offsetof(StringTable, name) == 0, "stringtable name place");

// One column of a leaderboard definition: its name and a second text; the rest is carried.
struct DB_STREAM_RECORD LeaderboardColumnDef {
  const char* name;
  uint8_t data8[16];
  const char* statName;
  uint8_t data32[24];
};
static_assert(sizeof(LeaderboardColumnDef) == 56, "leaderboard column size");
static_assert(offsetof(LeaderboardColumnDef, statName) == 24, "leaderboard column second text place");

// leaderboarddef header.
struct LeaderboardDef {
  const char* name;
  int32_t data8;
  int32_t columnCount;
  uint8_t data16[8];
  LeaderboardColumnDef* columns;
  uint8_t data32[8];
};
static_assert(sizeof(LeaderboardDef) == 40, "leaderboarddef header size");
static_assert(offsetof(LeaderboardDef, name) == 0, "leaderboarddef name place");
static_assert(offsetof(LeaderboardDef, columnCount) == 12, "leaderboarddef column count place");
static_assert(offsetof(LeaderboardDef, columns) == 24, "leaderboarddef columns place");

// Structured-data definitions: the layout of fixed-size buffers, one record per version. Names
// are script string ids; member and entry lists are sorted by that id when the asset is linked.
enum StructuredDataTypeKind : int32_t {
  DATA_INT = 0,
  DATA_BYTE = 1,
  DATA_BOOL = 2,
  DATA_STRING = 3,
  DATA_ENUM = 4,
  DATA_STRUCT = 5,
  DATA_INDEXED_ARRAY = 6,
  DATA_ENUM_ARRAY = 7,
  DATA_FLOAT = 8,
  DATA_SHORT = 9,
  DATA_COUNT = 10,
};

// index: a string's capacity (terminator included), or the position of the enum, struct or
// array in its definition's lists.
struct StructuredDataType {
  int32_t kind;
  uint32_t index;
};
static_assert(sizeof(StructuredDataType) == 8, "structured data type size");

struct StructuredDataEnumEntry {
  uint32_t name;  // script string id
  uint16_t index;
  uint16_t padding;
};
static_assert(sizeof(StructuredDataEnumEntry) == 8, "structured data enum entry size");

struct DB_STREAM_RECORD StructuredDataEnum {
  int32_t entryCount;
  int32_t slotCount;  // elements of every enum array over this enum
  StructuredDataEnumEntry* entries;
};
static_assert(sizeof(StructuredDataEnum) == 16, "structured data enum size");
static_assert(offsetof(StructuredDataEnum, entries) == 8, "structured data enum entries place");

struct StructuredDataMember {
  uint32_t name;  // script string id
  StructuredDataType type;
  uint32_t offset;     // bytes from the struct's start; bits from its first bit for a bool
  int32_t validation;  // how a change of this member is validated
};
static_assert(sizeof(StructuredDataMember) == 20, "structured data member size");
static_assert(offsetof(StructuredDataMember, offset) == 12, "structured data member offset place");

struct DB_STREAM_RECORD StructuredDataStruct {
  int32_t memberCount;
  int32_t padding;
  StructuredDataMember* members;
  int32_t size;
  int32_t bitOffset;  // carried, not read
};
static_assert(sizeof(StructuredDataStruct) == 24, "structured data struct size");
static_assert(offsetof(StructuredDataStruct, size) == 16, "structured data struct size place");

struct StructuredDataIndexedArray {
  int32_t count;
  StructuredDataType elementType;
  uint32_t elementSize;  // bytes, or bits for bool elements
};
static_assert(sizeof(StructuredDataIndexedArray) == 16, "structured data indexed array size");

struct StructuredDataEnumArray {
  int32_t enumIndex;
  StructuredDataType elementType;
  uint32_t elementSize;  // bytes, or bits for bool elements
};
static_assert(sizeof(StructuredDataEnumArray) == 16, "structured data enum array size");

struct DB_STREAM_RECORD StructuredDataDef {
  int32_t version;
  uint32_t formatChecksum;
  int32_t enumCount;
  int32_t padding0;
  StructuredDataEnum* enums;
  int32_t structCount;
  int32_t padding1;
  StructuredDataStruct* structs;
  int32_t indexedArrayCount;
  int32_t padding2;
  StructuredDataIndexedArray* indexedArrays;
  int32_t enumArrayCount;
  int32_t padding3;
  StructuredDataEnumArray* enumArrays;
  StructuredDataType rootType;
  uint32_t size;
  int32_t padding4;
};
static_assert(sizeof(StructuredDataDef) == 88, "structured data def size");
static_assert(offsetof(StructuredDataDef, enums) == 16, "structured data def enums place");
static_assert(offsetof(StructuredDataDef, structs) == 32, "structured data def structs place");
static_assert(offsetof(StructuredDataDef, indexedArrays) == 48, "structured data def indexed arrays place");
static_assert(offsetof(StructuredDataDef, enumArrays) == 64, "structured data def enum arrays place");
static_assert(offsetof(StructuredDataDef, rootType) == 72, "structured data def root place");
static_assert(offsetof(StructuredDataDef, size) == 80, "structured data def size place");

// structureddatadef header: defs[0] is the current version, the others older ones.
struct StructuredDataDefSet {
  const char* name;
  uint32_t defCount;
  int32_t padding;
  StructuredDataDef* defs;
};
static_assert(offsetof(StructuredDataDefSet, defCount) == 8, "structureddatadef count place");
static_assert(offsetof(StructuredDataDefSet, defs) == 16, "structureddatadef defs place");
static_assert(sizeof(StructuredDataDefSet) == 24, "structureddatadef header size");
static_assert(offsetof(StructuredDataDefSet, name) == 0, "structureddatadef name place");

// netconststrings header: one list of names agreed with the clients for a category
// (NetConstCategory) and a sub-list kind (0, 1 or 2) that some walks filter on.
struct NetConstStrings {
  const char* name;
  int32_t category;
  int32_t kind;
  uint32_t count;
  int32_t padding;
  const char** strings;
};
static_assert(sizeof(NetConstStrings) == 32, "netconststrings header size");
static_assert(offsetof(NetConstStrings, name) == 0, "netconststrings name place");
static_assert(offsetof(NetConstStrings, category) == 8, "netconststrings category place");
static_assert(offsetof(NetConstStrings, kind) == 12, "netconststrings kind place");
static_assert(offsetof(NetConstStrings, count) == 16, "netconststrings count place");
static_assert(offsetof(NetConstStrings, strings) == 24, "netconststrings strings place");

// Scriptables: parts with states whose events name models, effects, sounds and texts, and
// actions that name an effect or a sound. Counts are single bytes.
struct XModel;
struct FxEffectDef;
struct SndAliasList;

enum ScriptableEventKind : int32_t {
  SCRIPTABLE_EVENT_MODEL = 0,
  SCRIPTABLE_EVENT_FX = 1,
  SCRIPTABLE_EVENT_SOUND = 2,
  SCRIPTABLE_EVENT_TEXT = 3,
  SCRIPTABLE_EVENT_EXPLOSION = 4,
  SCRIPTABLE_EVENT_PERIODIC_DAMAGE = 5,
  SCRIPTABLE_EVENT_PART_MODEL = 6,
  SCRIPTABLE_EVENT_TEXT_AT_16 = 7,
  SCRIPTABLE_EVENT_TEXT_AT_0 = 9,
  SCRIPTABLE_EVENT_TIMED_TRANSITION = 10,
};

// An effect and the tag it plays on.
struct DB_STREAM_RECORD ScriptableFxRef {
  FxEffectDef* fx;
  uint32_t tag;  // script string
  uint32_t padding;
};
static_assert(sizeof(ScriptableFxRef) == 16, "scriptable effect size");

struct DB_STREAM_RECORD ScriptableTextAt16 {
  uint8_t data0[16];
  const char* text;
  uint8_t data24[8];
};

// The 32 bytes after an event's kind; which members are live depends on the kind.
union DB_STREAM_RECORD ScriptableEventData {
  XModel* model;         // kinds 0 and 6
  ScriptableFxRef fx;    // kind 1
  SndAliasList* sound;   // kind 2
  const char* text;      // kinds 3 and 9
  ScriptableTextAt16 textAt16;  // kind 7
  struct {
    uint16_t radius;
    uint16_t minDamage;
    uint16_t maxDamage;  // 0: no damage
    uint8_t markBotNodes;
  } explosion;  // kind 4
  struct {
    uint16_t damage;
    uint16_t intervalMs;
    uint16_t badPlaceRadius;  // 0: none
    uint8_t dueOffset;        // runtime-data offset of its due time; its bad-place byte follows
  } periodicDamage;  // kind 5
  struct {
    uint8_t targetState;
    uint8_t dueOffset;
    uint16_t minDelayMs;
    uint16_t maxDelayMs;
  } timedTransition;  // kind 10
  uint8_t bytes[32];
};
static_assert(sizeof(ScriptableEventData) == 32, "scriptable event data size");

struct DB_STREAM_RECORD ScriptableEventDef {
  int32_t kind;
  int32_t padding;
  ScriptableEventData data;
};
static_assert(sizeof(ScriptableEventDef) == 40, "scriptable event size");

struct DB_STREAM_RECORD ScriptableStateDef {
  uint32_t name;   // script string
  uint32_t tag;    // script string
  ScriptableEventDef* events;
  uint8_t eventCount;
  uint8_t damageMask;   // kind bits 0-2, source bits 3-5
  uint8_t passToBase;   // share of a hit passed to part 0, /255
  uint8_t passFromBase; // share of a hit on part 0 passed here, /255
  int16_t health;       // 0: the state takes no damage
  uint8_t data22[2];
};
static_assert(sizeof(ScriptableStateDef) == 24, "scriptable state size");
static_assert(offsetof(ScriptableStateDef, eventCount) == 16, "scriptable state event count place");
static_assert(offsetof(ScriptableStateDef, health) == 20, "scriptable state health place");

struct DB_STREAM_RECORD ScriptablePartDef {
  ScriptableStateDef* states;
  uint32_t name;  // script string
  uint8_t stateCount;
  uint8_t flags;            // bit 0: client state events off; bit 1: replicated
  uint8_t latenessOffset;   // runtime-data offsets of two ints kept for timed transitions
  uint8_t earliestOffset;
};
static_assert(sizeof(ScriptablePartDef) == 16, "scriptable part size");
static_assert(offsetof(ScriptablePartDef, stateCount) == 12, "scriptable part state count place");

enum ScriptableActionKind : int32_t {
  SCRIPTABLE_ACTION_FX = 0,
  SCRIPTABLE_ACTION_SOUND = 1,
};

union DB_STREAM_RECORD ScriptableActionData {
  ScriptableFxRef fx;   // kind 0
  SndAliasList* sound;  // kind 1
  uint8_t bytes[16];
};

struct DB_STREAM_RECORD ScriptableActionDef {
  uint32_t name;  // script string
  int32_t kind;
  ScriptableActionData data;
};
static_assert(sizeof(ScriptableActionDef) == 24, "scriptable action size");

// scriptable header.
struct ScriptableDef {
  const char* name;
  XModel* model;
  const char* text16;
  const char* text24;
  ScriptablePartDef* parts;
  ScriptableActionDef* actions;
  uint8_t data48[4];
  uint8_t flags;      // bit 0: collision changes leave the path-node links alone
  uint8_t partCount;  // +53
  uint8_t serverPartCount;      // parts below it run on the server
  uint8_t replicatedPartCount;  // parts below it are replicated
  uint8_t actionCount;  // +56
  uint8_t collision57;  // runtime data size; +57 and +58 are read with the map's collision data
  uint8_t collision58;  // per-instance byte count
  uint8_t data59[5];
};
static_assert(sizeof(ScriptableDef) == 64, "scriptable header size");
static_assert(offsetof(ScriptableDef, name) == 0, "scriptable name place");
static_assert(offsetof(ScriptableDef, parts) == 32, "scriptable parts place");
static_assert(offsetof(ScriptableDef, actions) == 40, "scriptable actions place");
static_assert(offsetof(ScriptableDef, partCount) == 53, "scriptable part count place");
static_assert(offsetof(ScriptableDef, actionCount) == 56, "scriptable action count place");
static_assert(offsetof(ScriptableDef, collision58) == 58, "scriptable collision bytes place");
