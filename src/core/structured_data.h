#pragma once
// Structured data: fixed-size binary buffers laid out by a definition asset, addressed by a
// path of keys (member names, enum entry names, array numbers) from the definition's root.
//
// Buffers are handed over as a pointer to their data pointer. Writers never raise errors:
// they answer with a StructuredDataWriteResult. A failed step leaves an error in the cursor.
#include <cstdint>

#include "database/assets/game_data.h"
#include "script/scr_string.h"

struct StructuredDataBuffer {
  uint8_t* data;
  uint32_t size;
};

// Optional: one bit per buffer byte, set when a write changes that byte (never cleared here).
using StructuredDataChangeMask = uint8_t;

enum StructuredDataError : int32_t {
  SD_ERROR_NONE = 0,
  SD_ERROR_NOT_INDEXED = 1,   // a numeric step on a node that is not an indexed array
  SD_ERROR_RANGE = 2,         // index or position out of range
  SD_ERROR_NO_MEMBER = 3,     // no such struct member, or member position out of range
  SD_ERROR_NO_ENUM_ENTRY = 4, // no such enum entry
};

struct StructuredDataCursor {
  const StructuredDataDef* def;
  const StructuredDataType* type;
  uint32_t offset;  // bytes; bits for a bool node
  int32_t error;
};

enum StructuredDataWriteResult : int32_t {
  SD_WRITE_CHANGED = 0,
  SD_WRITE_UNCHANGED = 1,  // also every dry run (no buffer)
  SD_WRITE_WRONG_KIND = 2,
  SD_WRITE_OUT_OF_RANGE = 3,
  SD_WRITE_TOO_LONG = 4,
  SD_WRITE_UNKNOWN_ENUM = 5,
};

enum StructuredDataNodeKind : int32_t {
  SD_NODE_CONTAINER = 0,
  SD_NODE_LEAF = 1,
  SD_NODE_FAILED = 2,
};

enum StructuredDataValueCategory : int32_t {
  SD_VALUE_INT = 0,  // int, byte (and containers)
  SD_VALUE_BOOL = 1,
  SD_VALUE_TEXT = 2,  // string or enum
  SD_VALUE_FLOAT = 3,
  SD_VALUE_SHORT = 4,
};

constexpr int32_t SD_MAX_COMMAND_KEYS = 16;

// ---- Assets ----
StructuredDataDefSet* StructuredData_LookupAsset(const char* name);
StructuredDataDefSet* StructuredData_FindDefSet(const char* name);
// The current version; a drop error when it needs more than `available` bytes.
const StructuredDataDef* StructuredData_GetDefChecked(const char* name, uint32_t available);
uint32_t StructuredData_GetBufferSize(const char* name);
// Link step: sorts every struct's members and every enum's entries by name id.
void StructuredData_SortDefSet(StructuredDataDefSet* set);
// Bytes 4-7 of a record (a definition's formatChecksum).
int32_t Com_ReadInt32At4(const void* record);

// ---- Cursor ----
void StructuredData_BeginPath(const StructuredDataDef* def, StructuredDataCursor* cursor);
void StructuredData_StepByScriptKey(StructuredDataCursor* cursor, ScrStringId key);
void StructuredData_StepByIndex(StructuredDataCursor* cursor, int32_t index);
void StructuredData_StepByPosition(StructuredDataCursor* cursor, int32_t position);
bool StructuredData_WalkPath(StructuredDataCursor* cursor, const ScrStringId* keys, int32_t keyCount,
                             int32_t* consumed);
using StructuredDataArgCountFn = int32_t (*)();
using StructuredDataArgTextFn = const char* (*)(int32_t index);
bool StructuredData_WalkCommandArgs(const StructuredDataDef* def, StructuredDataArgCountFn argCount,
                                    StructuredDataArgTextFn argText, StructuredDataCursor* cursor,
                                    int32_t* valueIndex);
int32_t StructuredData_NodeKind(const StructuredDataCursor* cursor);
int32_t StructuredData_ValueCategory(const StructuredDataCursor* cursor);
bool StructuredData_ChildrenByName(const StructuredDataCursor* cursor);
uint32_t StructuredData_GetSize(const StructuredDataCursor* cursor);
// Size in bytes of a node of that type (1 for a bool).
uint32_t StructuredData_GetTypeSize(const StructuredDataDef* def, const StructuredDataType* type);

// ---- Reads ----
int32_t StructuredData_ReadInt(const StructuredDataCursor* cursor, const uint8_t* const* buffer);
bool StructuredData_ReadBool(const StructuredDataCursor* cursor, const uint8_t* const* buffer);
int16_t StructuredData_ReadShort(const StructuredDataCursor* cursor, const uint8_t* const* buffer);
float StructuredData_ReadFloat(const StructuredDataCursor* cursor, const uint8_t* const* buffer);
// Never null: an enum's entry name, a string inside the buffer, or "".
const char* StructuredData_ReadString(const StructuredDataCursor* cursor, const uint8_t* const* buffer);
const StructuredDataEnumEntry* StructuredData_ReadEnumEntry(const StructuredDataDef* def,
                                                            const StructuredDataType* type, uint32_t offset,
                                                            const uint8_t* const* buffer);
const StructuredDataEnumEntry* StructuredData_FindEnumEntryByIndex(const StructuredDataEnum* enumDef,
                                                                   uint32_t value);
bool StructuredData_AnyBitSet(const StructuredDataCursor* cursor, const uint8_t* const* buffer, bool* anySet);

uint8_t StructuredData_ReadByteAt(uint32_t offset, const uint8_t* const* buffer);
int32_t StructuredData_ReadInt32At(uint32_t offset, const uint8_t* const* buffer);
int32_t StructuredData_WriteInt32At(uint32_t offset, uint8_t* const* buffer, StructuredDataChangeMask* mask,
                                    int32_t value);
int32_t StructuredData_WriteByte(uint8_t* const* buffer, StructuredDataChangeMask* mask, uint32_t offset,
                                 uint8_t value);
int32_t StructuredData_ReadBufferVersion(const uint8_t* const* buffer);

// ---- Writes (buffer may be null: a dry run) ----
int32_t StructuredData_WriteBool(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                 StructuredDataChangeMask* mask, bool value);
int32_t StructuredData_WriteInt(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                StructuredDataChangeMask* mask, int32_t value);
int32_t StructuredData_WriteShort(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                  StructuredDataChangeMask* mask, int32_t value);
int32_t StructuredData_WriteFloat(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                  StructuredDataChangeMask* mask, float value);
int32_t StructuredData_WriteString(const StructuredDataCursor* cursor, uint8_t* const* buffer,
                                   StructuredDataChangeMask* mask, const char* value);
int32_t StructuredData_SetBool(const StructuredDataCursor* cursor, uint8_t* const* buffer, bool value);
int32_t StructuredData_SetInt(const StructuredDataCursor* cursor, uint8_t* const* buffer, int32_t value);
int32_t StructuredData_SetShort(const StructuredDataCursor* cursor, uint8_t* const* buffer, int32_t value);
int32_t StructuredData_SetFloat(const StructuredDataCursor* cursor, uint8_t* const* buffer, float value);
int32_t StructuredData_SetString(const StructuredDataCursor* cursor, uint8_t* const* buffer, const char* value);

// Walks from the root by the script-string keys that follow `out` until a leaf and stores its
// value there: int and byte as int32_t, bool as one byte, string or enum as a const char*, float
// as 4 bytes, short as 2. A key of 0 ends the list. False (out untouched) when no leaf is reached.
bool StructuredData_ReadByPath(const StructuredDataDef* def, const uint8_t* const* buffer, void* out, ...);
