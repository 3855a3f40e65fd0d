#pragma once
// Native fields of game records as scripts read and write them: the row format of the
// field tables, the typed read and write by type code, the dispatch by object class and by
// the class bits of entity field ids, and the entity glue that hands entities to scripts.
#include <cstddef>
#include <cstdint>

#include "script/scr_value.h"

struct gentity;

enum ScriptFieldType : uint32_t {
  SF_INT = 0,
  SF_SHORT = 1,
  SF_USHORT = 2,
  SF_BYTE = 3,
  SF_FLOAT = 4,
  SF_INLINE_TEXT = 5,
  SF_SCRIPT_STRING = 6,
  SF_VECTOR = 7,
  SF_ENTITY = 8,
  SF_ENTITY_HANDLE = 9,
  SF_CLASS_10 = 10,
  SF_CLASS_11 = 11,
  SF_CLASS_12 = 12,
  SF_CLASS_13 = 13,
  SF_YAW = 14,
  SF_SCRIPT_OBJECT = 15,
  SF_MODEL = 16,
};

enum ScriptObjectClass : int32_t {
  SOC_ENTITY = 0,
  SOC_HUDELEM = 1,
  SOC_PATHNODE = 2,
  SOC_VEHICLENODE = 3,
  SOC_VEHICLETRACKSEGMENT = 4,
  SOC_FXENTITY = 5,
};

// Class bits 13..15 of an entity field id: the sub-table the low bits index.
constexpr uint32_t FIELD_CLASS_MASK = 0xE000;
constexpr uint32_t FIELD_CLASS_SENTIENT = 0x2000;
constexpr uint32_t FIELD_CLASS_CLIENT = 0x6000;
constexpr uint32_t FIELD_CLASS_VEHICLE = 0x8000;
constexpr uint32_t FIELD_CLASS_AGENT = 0xA000;

// Setters receive the value being written (the write's argument 0); getters store one value
// with a reference of its own.
using ScriptFieldSetter = void (*)(void* record, int32_t fieldId, const ScrValue* value);
using ScriptFieldGetter = void (*)(void* record, int32_t fieldId, ScrValue* out);

struct ScriptFieldDef {
  const ScrStringId* name;  // a slot of the script constants
  uint32_t canonicalId;
  uint64_t offset;
  uint32_t type;  // ScriptFieldType
  ScriptFieldSetter setter;
  ScriptFieldGetter getter;
};

constexpr int32_t ENTITY_FIELD_COUNT = 13;
// 13 rows and the closing row with a null name.
extern const ScriptFieldDef g_entityFields[ENTITY_FIELD_COUNT + 1];

// Adds the entity fields (and the sub-tables' fields) to class 0, then loads the key types.
void G_RegisterEntityFields();
void G_LoadKeyTypeTable();
// Installs the field reader and writer into the script runtime, and the entity count that
// archived entity objects are checked against.
void G_InstallScriptFieldHandlers();

// The typed read: one value with its own reference into *out (undefined for none).
void G_ScriptPushTypedField(const void* record, uint32_t type, size_t offset, ScrValue* out);
// The typed write of value; a wrong type or a negative unsigned value is a script error.
void G_WriteTypedFieldFromScript(void* record, uint32_t type, size_t offset, const ScrValue* value);

void G_ReadScriptObjectField(int32_t objectClass, int32_t number, int32_t fieldId, ScrValue* out);
bool G_WriteScriptObjectField(int32_t objectClass, int32_t number, int32_t fieldId, const ScrValue* value);
void G_GetEntityFieldForScript(int32_t entityNumber, int32_t fieldId, ScrValue* out);
bool G_SetEntityFieldForScript(int32_t entityNumber, int32_t fieldId, const ScrValue* value);
void G_ReadOnlyFieldSetter(void* record, int32_t fieldId, const ScrValue* value);
void G_SetHealthField(void* record, int32_t fieldId, const ScrValue* value);

// Entity glue.
void G_ScriptPushEntity(gentity* ent);
void G_ScriptPushEntityOrUndefined(gentity* ent);
gentity* G_ScriptArgEntity(int32_t n);
gentity* G_ScriptArgEntityOrNull(int32_t n);
// The entity a script value names; null for undefined or an object of another class, and a
// script error for other types.
gentity* G_EntityFromScriptValue(const ScrValue* value);
// The spline planes announce their labelled nodes as an entity notify with the label.
void G_InstallSplineNodeNotify();
uint16_t G_RunScriptOnEntity(gentity* ent, uint32_t function, int32_t argCount);
void G_EntityNotify(gentity* ent, ScrStringId name, int32_t argCount);
void G_FreeEntityScriptData(gentity* ent);
void G_SetStringField(ScrStringId* field, const char* text);
// "free" 0, "axis" 1, "allies" 2, "spectator" 3; 0 for no string and "only_sky"; any other
// string is a script error.
int32_t G_TeamFromScriptString(ScrStringId name);

// Level builtins searching entities by a script-string field of the entity table.
void GScr_GetEntByField();
void GScr_GetEntArray();
// A new array (pushed) of the in-use entities whose field at the row equals the value and whose
// scriptable binding is the given one; the row must be a script-string row.
void G_GetEntArrayByField(int32_t row, ScrStringId value, bool scriptableBinding);
constexpr uint32_t GSCR_GET_ENT_BY_FIELD = 0x188;
constexpr uint32_t GSCR_GET_ENT_ARRAY = 0x189;

// The map's spawn points of the classname in argument 0, as an array of structs (classname,
// target, noteworthy, origin, angles and index); the spawn modifier table moves or skips them
// and each origin is dropped to the floor.
void GetSpawnArray();
constexpr uint32_t GSCR_GET_SPAWN_ARRAY = 0x18A;
// Traces the player box up 128 units, then down from there; the origin becomes the end.
void G_DropSpawnPointToFloor(float* origin);
