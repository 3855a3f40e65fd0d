#pragma once
// Object fields as the interpreter reads and assigns them, native fields of the game's
// records, the per-class maps and the entity objects that give game records a script object.
#include <cstdint>

#include "script/scr_value.h"

enum ScrObjectClass : int32_t {
  SCR_CLASS_ENTITY = 0,
  SCR_CLASS_HUDELEM = 1,
  SCR_CLASS_PATHNODE = 2,
  SCR_CLASS_VEHICLENODE = 3,
  SCR_CLASS_VEHICLETRACKSEGMENT = 4,
  SCR_CLASS_FXENTITY = 5,
  SCR_CLASS_COUNT = 6,
};

struct ScrObjectClassDef {
  uint16_t fieldMap;   // array: canonical-id integer key and name string key -> field index
  uint16_t entityMap;  // array: integer key of the record number -> the record's object
  char code;
  const char* name;
};
extern ScrObjectClassDef g_scrClasses[SCR_CLASS_COUNT];

// The game's field reader and writer of native records. read stores exactly one value with
// a reference of its own into *out (left undefined when the field has none); write stores
// *value into the record (adding its own reference to what it keeps) and returns whether
// it handled the field; the runtime releases the value afterwards.
struct ScrNativeFieldHandlers {
  void (*read)(int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* out);
  bool (*write)(int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* value);
};
// Null restores the defaults (every native field reads undefined and no write is handled).
void Scr_SetNativeFieldHandlers(const ScrNativeFieldHandlers* handlers);

void Scr_CreateClassMaps(int32_t objectClass);
void Scr_FreeClassMaps(int32_t objectClass);
void Scr_ResetClassMaps();

ScrVariableId Scr_GetEntityObject(int32_t number, int32_t objectClass);
uint32_t Scr_ObjectToEntityRef(ScrVariableId object);  // number | class << 16
void Scr_FreeEntityObject(int32_t number, int32_t objectClass);
void Scr_FreeDeadEntityObjects();
void Scr_ClearEntityObject(int32_t number, int32_t objectClass);
void Scr_CopyEntityFields(int32_t sourceNumber, int32_t destinationNumber, int32_t objectClass);
// The last script reference of an entity object without fields went: only its class's
// entity map holds it, so it leaves the map and is freed.
void Scr_DropUnreferencedEntityObject(ScrVariableId object);

int32_t Scr_FindClassField(int32_t objectClass, const char* name);
// The index of the entity object's native field of a canonical-id name, or -1.
int32_t Scr_GetNativeFieldIndex(ScrVariableId object, uint32_t name);
// Variable id of a field to reference or assign, or 0 (the pending native field, or a
// script error on a dead entity or an array).
uint32_t Scr_FindObjectField(ScrVariableId object, uint32_t name);
ScrValue Scr_GetObjectFieldValue(ScrVariableId object, uint32_t name);
// Stores value (its reference moves) into the variable, or into the pending native field.
void Scr_SetFieldValue(uint32_t pool, uint32_t variable, ScrValue value);
void Scr_SetEntityField(ScrVariableId object, uint32_t name, ScrValue value);
ScrValue Scr_GetNativeFieldValue(ScrVariableId object, uint32_t name);
ScrValue Scr_ReadNativeField(int32_t objectClass, int32_t number, int32_t fieldIndex);
bool Scr_WriteNativeField(int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* value);
// The pending native field: the entity object and name of the last field lookup that
// found no script field on an entity object.
ScrVariableId Scr_GetPendingFieldObject();
uint32_t Scr_GetPendingFieldName();

ScrVariableId Scr_EvalArrayRef(uint32_t pool, uint32_t variable);
ScrVariableId Scr_CastObject(uint32_t scratchVariable, ScrValue* value);
ScrVariableId Scr_GetOrCreateStruct(uint32_t pool, uint32_t variable);
uint32_t Scr_LookupFieldType(uint32_t name, int32_t* outType);
ScrValue Scr_DecodeKey(uint32_t key);  // no reference added
void Scr_GetChecksum(uint32_t out[3]);
bool Scr_IsThreadAlive(ScrVariableId object);

void Scr_MarkReachable();
void Scr_MarkObject(ScrVariableId object);
void Scr_FreeUnmarkedStructs();
void Scr_ClearMarks();

void Scr_ReleaseObject(ScrVariableId object);
// The chain of dead entity objects whose release is deferred (through their aux fields).
ScrVariableId Scr_GetDeadEntityHead();
void Scr_SetDeadEntityHead(ScrVariableId head);
