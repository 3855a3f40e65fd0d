#pragma once
// Script objects and their children (variables). Objects are small records in one pool of
// 36,864; their children hold one script value each under a 24-bit key, in two pools chosen
// by the parent's parity, found through one shared hash table. Server thread only.
#include <cstdint>

#include "script/scr_value.h"

constexpr int32_t SCR_OBJECT_COUNT = 36864;
constexpr int32_t SCR_CHILD_POOL_SIZE = 51200;  // record 0 of each pool is its sentinel
constexpr int32_t SCR_CHILD_HASH_SIZE = 65536;

// Key spaces.
constexpr uint32_t SCR_KEY_OBJECT_BASE = 0x40000;  // 0x40000 + object id
constexpr uint32_t SCR_KEY_INTEGER_BASE = 0x49000;
constexpr uint32_t SCR_KEY_MASK = 0xFFFFFF;
constexpr int32_t SCR_MIN_ARRAY_INDEX = -8089600;
constexpr int32_t SCR_MAX_ARRAY_INDEX = 8388607;

struct ScrObject {
  uint16_t refs;      // references minus one; previous free record while free
  uint16_t aux;       // element count, entity number, self object or next free record
  uint32_t kindWord;  // bits 0-7 kind, bits 8-31 data (class, parent thread, name, time)
};
static_assert(sizeof(ScrObject) == 8, "object records are 8 bytes");

struct ScrChildList {
  uint16_t first;  // newest
  uint16_t last;   // oldest
};

struct ScrChild {
  ScrValuePayload value;  // while free: previous free in the first 16 bits, next in the second
  uint16_t hashNext;
  uint8_t type;           // ScrValueType; 24 while free
  uint8_t keyLow;
  uint16_t keyHigh;
  uint16_t parent;
  uint16_t nextSibling;   // towards the oldest
  uint16_t prevSibling;   // towards the newest
};

inline uint32_t Scr_IntKey(int32_t i) { return static_cast<uint32_t>(i - 0x800000) & SCR_KEY_MASK; }
inline bool Scr_IsValidArrayIndex(int32_t i) {
  return static_cast<uint32_t>(i) + 8089600u <= 0xFB6FFFu;
}
inline uint32_t Scr_PoolOf(ScrVariableId o) { return o & 1; }

// The two child pools; the interpreter reads and writes locals in them in line.
extern ScrChild g_scrChildren[2][SCR_CHILD_POOL_SIZE];

void Scr_InitVariablePools();
ScrObject* Scr_GetObject(ScrVariableId id);

// Allocation: each returns the new id with one reference held by the caller.
ScrObject* Scr_AllocObject(ScrVariableId* outId);
ScrVariableId Scr_AllocStruct();
ScrVariableId Scr_AllocArray();
ScrVariableId Scr_AllocThread(ScrVariableId self);
ScrVariableId Scr_AllocChildThread(ScrVariableId self, ScrVariableId parentThread);

// References.
ScrVariableId Scr_AddRefToObject(ScrVariableId id);
void Scr_RemoveRefToObject(ScrVariableId id);
void Scr_RemoveRefToEmptyObject(ScrVariableId id);
uint32_t Scr_GetObjectRefCount(ScrVariableId id);  // references minus one

// Children.
uint32_t Scr_FindChild(ScrVariableId o, uint32_t key);
uint32_t Scr_FindArrayIndex(ScrVariableId o, int32_t i);
uint32_t Scr_FindObjectKeyChild(ScrVariableId o, ScrVariableId id);
uint32_t Scr_GetOrAddChild(ScrVariableId o, uint32_t key);
uint32_t Scr_GetOrAddArrayIndex(ScrVariableId o, int32_t i);
uint32_t Scr_GetOrAddObjectKeyChild(ScrVariableId o, ScrVariableId id);
uint32_t Scr_AddChildFirst(ScrVariableId o, uint32_t key);
uint32_t Scr_AddChildLast(ScrVariableId o, uint32_t key);
uint32_t Scr_AddArrayIndexFirst(ScrVariableId o, int32_t i);
uint32_t Scr_AddArrayIndexLast(ScrVariableId o, int32_t i);
uint32_t Scr_AddObjectKeyChildFirst(ScrVariableId o, ScrVariableId id);
uint32_t Scr_AddObjectKeyChildLast(ScrVariableId o, ScrVariableId id);
uint32_t Scr_FirstChild(ScrVariableId o);
uint32_t Scr_LastChild(ScrVariableId o);
uint32_t Scr_NextSibling(uint32_t pool, uint32_t c);
uint32_t Scr_PrevSibling(uint32_t pool, uint32_t c);
ScrChild* Scr_GetChild(uint32_t pool, uint32_t c);
uint32_t Scr_GetChildKey(uint32_t pool, uint32_t c);
uint32_t Scr_GetChildKeyById(ScrVariableId o, uint32_t c);
uint32_t Scr_GetChildObjectKey(uint32_t pool, uint32_t c);
int32_t Scr_GetChildType(uint32_t pool, uint32_t c);
ScrValuePayload* Scr_GetChildValueAddress(ScrVariableId o, uint32_t c);
uint32_t Scr_GetChildValue(ScrVariableId o, uint32_t c);
ScrValue Scr_GetChildScrValue(uint32_t pool, uint32_t c);  // no reference added
// Stores v (its reference moves into the child) after releasing the old value.
void Scr_SetChildValue(uint32_t pool, uint32_t c, const ScrValue& v);
ScrVariableId Scr_GetOrCreateArrayValue(ScrVariableId o, uint32_t c);
ScrVariableId Scr_GetOrCreateStructValue(uint32_t pool, uint32_t c);
void Scr_ClearVariableValue(uint32_t pool, uint32_t c);
void Scr_RemoveChild(ScrVariableId o, uint32_t key);
void Scr_RemoveChildIfPresent(ScrVariableId o, uint32_t key);
void Scr_RemoveChildById(ScrVariableId o, uint32_t c);
void Scr_RemoveArrayIndex(ScrVariableId o, int32_t i);
void Scr_RemoveObjectKeyChild(ScrVariableId o, ScrVariableId id);
void Scr_RemoveFirstChild(ScrVariableId o);
void Scr_FreeChildRecord(uint32_t pool, uint32_t c);

// Objects as a whole.
uint8_t Scr_GetObjectKind(ScrVariableId o);
uint32_t Scr_GetObjectData(ScrVariableId o);
ScrVariableId Scr_GetParentThread(ScrVariableId o);
ScrVariableId Scr_GetRootThread(ScrVariableId o);
bool Scr_IsFieldObject(ScrVariableId o);
uint32_t Scr_GetArraySize(ScrVariableId o);
void Scr_FreeChildren(ScrVariableId o);
void Scr_ClearObject(ScrVariableId o);
void Scr_CopyArray(ScrVariableId source, ScrVariableId destination);

// Counts for diagnostics and tests.
int32_t Scr_GetChildCount(uint32_t pool);
int32_t Scr_CountLiveObjects();
