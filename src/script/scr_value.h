#pragma once
// Script values: an 8-byte payload and a 32-bit type tag. Only objects, strings, localized
// strings and heap vectors carry a reference.
#include <cstdint>

#include "script/scr_string.h"

using ScrVariableId = uint32_t;  // object id 2..36,863 (16 bits used); 0 = none

enum ScrValueType : int32_t {
  SCR_UNDEFINED = 0,
  SCR_OBJECT = 1,
  SCR_STRING = 2,
  SCR_ISTRING = 3,  // localized string: the id of its localisation key
  SCR_VECTOR = 4,
  SCR_FLOAT = 5,
  SCR_INTEGER = 6,
  SCR_CODEPOS = 7,  // also the frame marker of the value stack
  SCR_PRECODEPOS = 8,
  SCR_FUNCTION = 9,
  SCR_BUILTIN_FUNCTION = 10,
  SCR_BUILTIN_METHOD = 11,
  SCR_STACK = 12,
  SCR_ANIMATION = 13,  // anim tree index << 16 | animation index
  SCR_TYPE_NAME_COUNT = 27,  // tags 14..26 are the object kinds
};

enum ScrObjectKind : uint8_t {
  SCR_KIND_THREAD = 15,
  SCR_KIND_NOTIFY_THREAD = 16,  // waiting in a waittill, or an end-on record
  SCR_KIND_TIME_THREAD = 17,
  SCR_KIND_CHILD_THREAD = 18,
  SCR_KIND_STRUCT = 19,
  SCR_KIND_DEAD_ENTITY = 20,
  SCR_KIND_ENTITY = 21,
  SCR_KIND_ARRAY = 22,
  SCR_KIND_DEAD_THREAD = 23,
  SCR_KIND_FREE = 24,
};

union ScrValuePayload {
  int32_t intValue;
  float floatValue;
  ScrStringId stringValue;
  ScrVariableId objectValue;
  const float* vectorValue;  // x of three floats
  const uint8_t* codePosValue;
  void* stackValue;
  uint32_t animValue;
  uint64_t raw;
};
static_assert(sizeof(ScrValuePayload) == 8, "script value payloads are 8 bytes");

struct ScrValue {
  ScrValuePayload u;
  int32_t type;  // ScrValueType
};
static_assert(sizeof(ScrValue) == 16, "script values are 16 bytes");

inline ScrValue Scr_MakeUndefined() {
  ScrValue v;
  v.u.raw = 0;
  v.type = SCR_UNDEFINED;
  return v;
}
inline ScrValue Scr_MakeInt(int32_t value) {
  ScrValue v = Scr_MakeUndefined();
  v.u.intValue = value;
  v.type = SCR_INTEGER;
  return v;
}
inline ScrValue Scr_MakeFloat(float value) {
  ScrValue v = Scr_MakeUndefined();
  v.u.floatValue = value;
  v.type = SCR_FLOAT;
  return v;
}
// The value takes over the caller's reference.
inline ScrValue Scr_MakeString(ScrStringId id) {
  ScrValue v = Scr_MakeUndefined();
  v.u.stringValue = id;
  v.type = SCR_STRING;
  return v;
}
inline ScrValue Scr_MakeObject(ScrVariableId id) {
  ScrValue v = Scr_MakeUndefined();
  v.u.objectValue = id;
  v.type = SCR_OBJECT;
  return v;
}
inline ScrValue Scr_MakeVectorValue(const float* xyz) {
  ScrValue v = Scr_MakeUndefined();
  v.u.vectorValue = xyz;
  v.type = SCR_VECTOR;
  return v;
}

// Heap vectors: 16-byte memory-tree blocks (16-bit extra-reference count, a byte, a flag
// byte that is 0) followed by x, y, z. A vector whose preceding byte is not 0 is a constant
// in the bytecode and is never counted.
const float* Scr_AllocVector(float x, float y, float z);
void Scr_AddRefToVector(const float* vector);
void Scr_RemoveRefToVector(const float* vector);
uint32_t Scr_GetVectorRefCount(const float* vector);  // references minus one

void Scr_AddRefToValue(int32_t type, ScrValuePayload payload);
void Scr_RemoveRefToValue(int32_t type, ScrValuePayload payload);
inline void Scr_AddRef(const ScrValue& v) { Scr_AddRefToValue(v.type, v.u); }
inline void Scr_Release(const ScrValue& v) { Scr_RemoveRefToValue(v.type, v.u); }
