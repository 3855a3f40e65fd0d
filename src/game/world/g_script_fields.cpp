// Script field access of game records and the entity glue of the scripts.
#include "game/world/g_script_fields.h"

#include <cstring>
#include <initializer_list>

#include "game/builtins/gscr_field_setters.h"
#include "game/players/p_entity_services.h"
#include "game/players/p_player_words.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_field_services.h"
#include "script/scr_archive.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Carries values between scripts and the native records behind script objects. Reads and writes
// enter through two handlers installed in the script runtime, are split by object class, and for
// entities split again by the class bits of the field id, ending in a sub-table or in a row of the
// entity table. A row's own getter or setter takes precedence, and a null one falls back to the
// typed read or write chosen by the row's type code. Values handed out carry their own reference,
// and values of the wrong type raise a script error. The rest turns entities into script values
// and back, and searches the live entities by their string fields.
ScrValue StringValue(ScrStringId id) {
  ScrStr_AddRef(id);
  return Scr_MakeString(id);
}

// Copies the three floats into a newly allocated script vector, so the value handed out does not
// alias the record's own floats.
ScrValue VectorValue(const float* v) { return Scr_MakeVectorValue(Scr_AllocVector(v[0], v[1], v[2])); }

// The object id gets an extra reference here because the value made from it owns one. The pointer
// must not be null.
ScrValue EntityValue(const gentity* ent) {
  return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(G_EntityNumber(ent), SOC_ENTITY)));
}

// Accepts integers only: a script float such as 3.0 is an error here and is not rounded. On
// failure *out is left as it was, so callers must test the result before storing anything.
bool ValueInt(const ScrValue* v, int32_t* out) {
  if (v->type != SCR_INTEGER) {
    Scr_RaiseError();
    return false;
  }
  *out = v->u.intValue;
  return true;
}

// Integers are widened, so a script may write 5 to a float field and 5.0 is stored. Other types
// are an error and leave *out alone.
bool ValueFloat(const ScrValue* v, float* out) {
  if (v->type == SCR_FLOAT) *out = v->u.floatValue;
  else if (v->type == SCR_INTEGER) *out = static_cast<float>(v->u.intValue);
  else {
    Scr_RaiseError();
    return false;
  }
  return true;
}

bool ValueVector(const ScrValue* v, float* out) {
  if (v->type != SCR_VECTOR) {
    Scr_RaiseError();
    return false;
  }
  for (int32_t i = 0; i < 3; ++i) out[i] = v->u.vectorValue[i];
  return true;
}

// Views the bytes at an offset as a T without any check. The type code passed along with the
// offset has to match the member that really lies there, otherwise neighbouring memory is read or
// overwritten.
template <class T>
T* At(void* record, size_t offset) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(record) + offset);
}
template <class T>
const T* At(const void* record, size_t offset) {
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(record) + offset);
}

// The upper bound is exclusive: ENTITY_COUNT itself is already past the last slot.
bool InRange(int32_t n) { return n >= 0 && n < ENTITY_COUNT; }

}  // namespace

// A row's index is its field id: health sits in row 7, so id 7 reaches it, and moving a row
// changes the ids registered for all rows it passes. The name column holds the address of a
// constant slot, not its content. A null setter or getter selects the typed access by type and
// offset, while members inside a nested struct add both offsets.
const ScriptFieldDef g_entityFields[ENTITY_FIELD_COUNT + 1] = {
    {&g_scriptConstants[431], 99, offsetof(gentity, code_classname), SF_SCRIPT_STRING, G_ReadOnlyFieldSetter, nullptr},
    {&g_scriptConstants[432], 97, offsetof(gentity, classname), SF_SCRIPT_STRING, G_ReadOnlyFieldSetter, nullptr},
    {&g_scriptConstants[65], 430, offsetof(gentity, world) + offsetof(WorldEntity, origin), SF_VECTOR,
     G_SetEntityOriginField, nullptr},
    {&g_scriptConstants[433], 392, offsetof(gentity, model), SF_MODEL, G_ReadOnlyFieldSetter, nullptr},
    {&g_scriptConstants[434], 542, offsetof(gentity, spawnflags), SF_INT, G_ReadOnlyFieldSetter, nullptr},
    {&g_scriptConstants[435], 640, offsetof(gentity, target), SF_SCRIPT_STRING, nullptr, nullptr},
    {&g_scriptConstants[436], 642, offsetof(gentity, targetname), SF_SCRIPT_STRING, nullptr, nullptr},
    {&g_scriptConstants[439], 271, offsetof(gentity, health), SF_INT, G_SetHealthField, nullptr},
    {&g_scriptConstants[440], 158, offsetof(gentity, dmg), SF_INT, nullptr, nullptr},
    {&g_scriptConstants[6], 47, offsetof(gentity, world) + offsetof(WorldEntity, angles), SF_VECTOR,
     G_SetEntityAnglesField, nullptr},
    {&g_scriptConstants[441], 78, offsetof(gentity, birthtime), SF_INT, G_ReadOnlyFieldSetter, nullptr},
    {&g_scriptConstants[442], 504, offsetof(gentity, script_linkname), SF_SCRIPT_STRING, nullptr, nullptr},
    {&g_scriptConstants[443], 529, offsetof(gentity, kindData) + offsetof(EntityKindData, slideVelocity), SF_VECTOR,
     G_SetSlideVelocityField, G_GetSlideVelocityField},
    {nullptr, 0, 0, 0, nullptr, nullptr},
};

void G_RegisterEntityFields() {
  // Stops at the closing row's null name, so that row has to stay last. The constant slots are
  // dereferenced here and must be filled before this runs.
  for (int32_t row = 0; g_entityFields[row].name; ++row)
    Scr_AddClassField(SOC_ENTITY, *g_entityFields[row].name, g_entityFields[row].canonicalId, row);
  G_RegisterClientFields();
  Sentient_RegisterFields();
  VEH_RegisterFields();
  Agent_RegisterFields();
  G_LoadKeyTypeTable();
}

void G_LoadKeyTypeTable() { Scr_LoadKeyTypeTable(); }

// Starts from undefined, so an empty string id, a null entity or an unknown type code needs no
// branch of its own. Types that involve strings, vectors or objects produce a value with its own
// reference, which the receiver has to give up.
void G_ScriptPushTypedField(const void* record, uint32_t type, size_t offset, ScrValue* out) {
  *out = Scr_MakeUndefined();
  switch (type) {
    case SF_INT: *out = Scr_MakeInt(*At<int32_t>(record, offset)); break;
    case SF_SHORT: *out = Scr_MakeInt(*At<int16_t>(record, offset)); break;
    case SF_USHORT: *out = Scr_MakeInt(*At<uint16_t>(record, offset)); break;
    case SF_BYTE: *out = Scr_MakeInt(*At<uint8_t>(record, offset)); break;
    case SF_FLOAT: *out = Scr_MakeFloat(*At<float>(record, offset)); break;
    // The id made from the text already comes with a counted reference, so it is wrapped directly;
    // going through StringValue would add a second one that nobody gives back.
    case SF_INLINE_TEXT: *out = Scr_MakeString(ScrStr_FromText(At<char>(record, offset), 0)); break;
    case SF_SCRIPT_STRING:
      if (ScrStringId id = *At<ScrStringId>(record, offset)) *out = StringValue(id);
      break;
    case SF_VECTOR: *out = VectorValue(At<float>(record, offset)); break;
    case SF_ENTITY:
      if (const gentity* ent = *At<gentity*>(record, offset)) *out = EntityValue(ent);
      break;
    case SF_ENTITY_HANDLE:
      // A handle is resolved first and yields undefined when it no longer leads to an entity.
      if (const gentity* ent = EntHandle_Get(At<EntHandle>(record, offset))) *out = EntityValue(ent);
      break;
    // The record stores one float, but scripts see a full angle vector: a stored 90 reads as (0,
    // 90, 0).
    case SF_YAW: {
      const float v[3] = {0.0f, *At<float>(record, offset), 0.0f};
      *out = VectorValue(v);
      break;
    }
    case SF_SCRIPT_OBJECT:
      if (uint16_t id = *At<uint16_t>(record, offset)) *out = Scr_MakeObject(Scr_AddRefToObject(id));
      break;
    case SF_MODEL:
      // The record holds a model index, and scripts get the model's name; an index without a name
      // stays undefined.
      if (ScrStringId name = G_ModelNameForIndex(*At<uint16_t>(record, offset))) *out = StringValue(name);
      break;
    default: break;  // class-specific: served by the row's getter
  }
}

// Each case converts the value first and stores only if that worked, so a rejected write leaves
// the field with its former content.
void G_WriteTypedFieldFromScript(void* record, uint32_t type, size_t offset, const ScrValue* value) {
  int32_t i = 0;
  float f = 0.0f, v[3];
  switch (type) {
    case SF_INT:
      if (ValueInt(value, &i)) *At<int32_t>(record, offset) = i;
      break;
    case SF_SHORT:
      if (ValueInt(value, &i)) *At<int16_t>(record, offset) = static_cast<int16_t>(i);
      break;
    case SF_USHORT:
    case SF_BYTE:
      if (!ValueInt(value, &i)) break;
      // Negative numbers are refused before the narrowing cast, since -1 would otherwise be stored
      // as 65535 or 255.
      if (i < 0) {
        Scr_RaiseError();
        break;
      }
      if (type == SF_USHORT) *At<uint16_t>(record, offset) = static_cast<uint16_t>(i);
      else *At<uint8_t>(record, offset) = static_cast<uint8_t>(i);
      break;
    case SF_FLOAT:
      if (ValueFloat(value, &f)) *At<float>(record, offset) = f;
      break;
    case SF_SCRIPT_STRING:
      // Undefined clears the string. Both paths go through ScrStr_SetField instead of a plain
      // assignment, because the field holds a counted reference that must be kept in balance.
      if (value->type == SCR_UNDEFINED) ScrStr_SetField(At<ScrStringId>(record, offset), 0);
      else if (value->type == SCR_STRING) ScrStr_SetField(At<ScrStringId>(record, offset), value->u.stringValue);
      else Scr_RaiseError();
      break;
    case SF_VECTOR:
      if (ValueVector(value, v)) std::memcpy(At<float>(record, offset), v, sizeof(v));
      break;
    case SF_ENTITY: {
      // A null entity is a valid result, as undefined clears the field, so null cannot signal
      // failure. Comparing the error count before and after the conversion tells the two apart,
      // and the field is written only when no error was added.
      uint32_t before = Scr_GetScriptErrorCount();
      gentity* ent = G_EntityFromScriptValue(value);
      if (Scr_GetScriptErrorCount() == before) *At<gentity*>(record, offset) = ent;
      break;
    }
    case SF_ENTITY_HANDLE: {
      uint32_t before = Scr_GetScriptErrorCount();
      gentity* ent = G_EntityFromScriptValue(value);
      if (Scr_GetScriptErrorCount() == before) EntHandle_Set(At<EntHandle>(record, offset), ent);
      break;
    }
    case SF_YAW:
      // Takes only the middle component, mirroring the read: writing (10, 90, 0) stores 90, and
      // the other two are dropped.
      if (ValueVector(value, v)) *At<float>(record, offset) = v[1];
      break;
    default: break;  // inline text, script objects and models are not written; class-specific by setters
  }
}

// Stands in the setter column of fields that scripts may read but not write; without it, a null
// setter would let the typed write through.
void G_ReadOnlyFieldSetter(void*, int32_t, const ScrValue*) { Scr_RaiseError(); }

// Runs in place of the typed write because health has copies elsewhere. With a player state, the
// new value goes into that state as well and maxHealth is untouched; without one, maxHealth
// follows health. A value that is not an integer changes nothing.
void G_SetHealthField(void* record, int32_t, const ScrValue* value) {
  auto* ent = static_cast<gentity*>(record);
  int32_t health = 0;
  if (!ValueInt(value, &health)) return;
  ent->health = health;
  // A player's or agent's state carries it at once, for readers before the frame's end.
  if (PlayerState* ps = G_EntityClientOrAgent(ent)) PS_SetWord(ps, PS_HEALTH_OFFSET, health);
  else ent->maxHealth = health;
}

// Leaves undefined in *out when the number is out of range, the class bits are unknown, or the
// entity lacks the record that the id refers to, for instance a client field on an entity without
// a client. None of these raises an error here.
void G_GetEntityFieldForScript(int32_t entityNumber, int32_t fieldId, ScrValue* out) {
  *out = Scr_MakeUndefined();
  if (!InRange(entityNumber)) return;
  gentity* ent = &g_entities[entityNumber];
  // The top three of the low 16 bits pick the sub-table and the remaining bits are the row: 0x6003
  // gives kind 0x6000, the client table, and row 3. A plain 7 gives kind 0 and row 7 of the entity
  // table.
  uint32_t kind = static_cast<uint32_t>(fieldId) & FIELD_CLASS_MASK;
  int32_t row = static_cast<int32_t>(static_cast<uint32_t>(fieldId) & ~FIELD_CLASS_MASK);
  switch (kind) {
    case FIELD_CLASS_SENTIENT:
      if (ent->sentientRec) Sentient_ReadField(ent->sentientRec, row, out);
      return;
    case FIELD_CLASS_CLIENT:
      if (ent->gameClient) G_ReadClientField(ent->gameClient, row, out);
      return;
    case FIELD_CLASS_VEHICLE:
      if (ent->vehicleInstance) VEH_ReadField(ent->vehicleInstance, row, out);
      return;
    case FIELD_CLASS_AGENT:
      if (ent->agentRec) Agent_ReadField(ent->agentRec, row, out);
      return;
    case 0: break;
    default: return;
  }
  if (row >= ENTITY_FIELD_COUNT) return;
  const ScriptFieldDef& def = g_entityFields[row];
  // The getter receives the whole entity, not the member's address, so it applies any offset
  // itself.
  if (def.getter) def.getter(ent, fieldId, out);
  else G_ScriptPushTypedField(ent, def.type, def.offset, out);
}

// Splits the id exactly as the read does. False means there was no target: a bad number, unknown
// class bits, a missing record or a row past the table. True means only that a writer was called,
// even if that writer raised a script error, as the read-only setter does.
bool G_SetEntityFieldForScript(int32_t entityNumber, int32_t fieldId, const ScrValue* value) {
  if (!InRange(entityNumber)) return false;
  gentity* ent = &g_entities[entityNumber];
  uint32_t kind = static_cast<uint32_t>(fieldId) & FIELD_CLASS_MASK;
  int32_t row = static_cast<int32_t>(static_cast<uint32_t>(fieldId) & ~FIELD_CLASS_MASK);
  switch (kind) {
    case FIELD_CLASS_SENTIENT:
      if (!ent->sentientRec) return false;
      Sentient_WriteField(ent->sentientRec, row, value);
      return true;
    case FIELD_CLASS_CLIENT:
      if (!ent->gameClient) return false;
      G_WriteClientField(ent->gameClient, row, value);
      return true;
    case FIELD_CLASS_VEHICLE:
      if (!ent->vehicleInstance) return false;
      VEH_WriteField(ent->vehicleInstance, row, value);
      return true;
    case FIELD_CLASS_AGENT:
      if (!ent->agentRec) return false;
      Agent_WriteField(ent->agentRec, row, value);
      return true;
    case 0: break;
    default: return false;
  }
  if (row >= ENTITY_FIELD_COUNT) return false;
  const ScriptFieldDef& def = g_entityFields[row];
  if (def.setter) def.setter(ent, fieldId, value);
  else G_WriteTypedFieldFromScript(ent, def.type, def.offset, value);
  return true;
}

void G_ReadScriptObjectField(int32_t objectClass, int32_t number, int32_t fieldId, ScrValue* out) {
  *out = Scr_MakeUndefined();
  switch (objectClass) {
    case SOC_ENTITY: G_GetEntityFieldForScript(number, fieldId, out); break;
    case SOC_HUDELEM: G_ReadHudElemField(number, fieldId, out); break;
    case SOC_PATHNODE: PathNode_ReadField(number, fieldId, out); break;
    case SOC_VEHICLENODE: VEH_ReadNodeField(number, fieldId, out); break;
    default: break;
  }
}

// Only the entity branch can return false. Path and vehicle nodes raise an error yet still return
// true, as do classes without a writer here, so the result does not tell whether anything was
// stored.
bool G_WriteScriptObjectField(int32_t objectClass, int32_t number, int32_t fieldId, const ScrValue* value) {
  switch (objectClass) {
    case SOC_ENTITY: return G_SetEntityFieldForScript(number, fieldId, value);
    case SOC_HUDELEM: G_WriteHudElemField(number, fieldId, value); return true;
    case SOC_PATHNODE:
    case SOC_VEHICLENODE: Scr_RaiseError(); return true;  // read-only
    default: return true;
  }
}

void G_InstallScriptFieldHandlers() {
  // Static because the runtime is handed the address of this table, which has to outlive this
  // call.
  static const ScrNativeFieldHandlers handlers = {
      [](int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* out) {
        G_ReadScriptObjectField(objectClass, number, fieldIndex, out);
      },
      [](int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* value) {
        return G_WriteScriptObjectField(objectClass, number, fieldIndex, value);
      },
  };
  Scr_SetNativeFieldHandlers(&handlers);
  // Archived entity objects must name one of the game's records; the other classes' counts
  // come with their records.
  const uint16_t counts[SCR_CLASS_COUNT] = {ENTITY_COUNT, 0, 0, 0, 0, 0};
  Scr_SetArchiveObjectCounts(counts);
}

// Undefined gives null quietly, and so does an entity reference of another class. Other types
// raise an error and also give null, so a caller that must tell these cases apart has to compare
// the script error count.
gentity* G_EntityFromScriptValue(const ScrValue* value) {
  if (value->type == SCR_UNDEFINED) return nullptr;
  if (value->type != SCR_OBJECT || Scr_GetObjectKind(value->u.objectValue) != SCR_KIND_ENTITY) {
    Scr_RaiseError();
    return nullptr;
  }
  // The reference packs the class in the upper 16 bits and the number in the lower 16: 0x00010005
  // is number 5 of class 1, a HUD element, and therefore not an entity here.
  uint32_t ref = Scr_ObjectToEntityRef(value->u.objectValue);
  if ((ref >> 16) != SOC_ENTITY) return nullptr;
  int32_t n = static_cast<int32_t>(ref & 0xFFFF);
  return InRange(n) ? &g_entities[n] : nullptr;
}

void G_ScriptPushEntity(gentity* ent) { Scr_ReturnEntityRef(G_EntityNumber(ent), SOC_ENTITY); }

void G_ScriptPushEntityOrUndefined(gentity* ent) {
  if (ent) G_ScriptPushEntity(ent);
  else Scr_ReturnUndefined();
}

// The strict form for required arguments: a missing argument, undefined, another class or an
// out-of-range number all raise an error. A null result therefore always comes with an error
// already raised.
gentity* G_ScriptArgEntity(int32_t n) {
  ScrValue* v = Scr_ArgValue(n);
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) {
    Scr_RaiseError();
    return nullptr;
  }
  uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
  if ((ref >> 16) != SOC_ENTITY || !InRange(static_cast<int32_t>(ref & 0xFFFF))) {
    Scr_RaiseError();
    return nullptr;
  }
  return &g_entities[ref & 0xFFFF];
}

// The lenient form for optional arguments: a missing argument gives null without an error, and the
// rest follows G_EntityFromScriptValue.
gentity* G_ScriptArgEntityOrNull(int32_t n) {
  ScrValue* v = Scr_ArgValue(n);
  return v ? G_EntityFromScriptValue(v) : nullptr;
}

uint16_t G_RunScriptOnEntity(gentity* ent, uint32_t function, int32_t argCount) {
  return Scr_StartEntityThread(G_EntityNumber(ent), SOC_ENTITY, function, argCount);
}

void G_EntityNotify(gentity* ent, ScrStringId name, int32_t argCount) {
  Scr_NotifyEntity(G_EntityNumber(ent), SOC_ENTITY, name, argCount);
}

// Drops the references the entity holds, then frees its script object. The string fields are set
// to 0 through ScrStr_SetField, so each counted reference is given back and no old id stays behind
// in the slot. A new script-string member of the entity would need clearing here too.
void G_FreeEntityScriptData(gentity* ent) {
  if (ent->gameClient) G_ReleaseClientReferences(ent->gameClient);
  for (ScrStringId* field : {&ent->code_classname, &ent->classname, &ent->script_linkname, &ent->target,
                             &ent->targetname})
    ScrStr_SetField(field, 0);
  for (ScrStringId& tag : ent->attachTags) ScrStr_SetField(&tag, 0);
  Scr_FreeEntityObject(G_EntityNumber(ent), SOC_ENTITY);
}

void G_SetStringField(ScrStringId* field, const char* text) {
  ScrStringId id = ScrStr_FromText(text, 0);  // a counted reference, given back below
  ScrStr_SetField(field, id);
  // Released only after the field has been set, so the string stays referenced throughout the
  // hand-over.
  ScrStr_Release(id);
}

// Compares string ids, not text. An unknown name raises an error but also returns 0, the same
// number as a valid "free".
int32_t G_TeamFromScriptString(ScrStringId name) {
  if (!name || name == g_scriptConstants[498]) return 0;
  if (name == g_scriptConstants[41]) return 0;
  if (name == g_scriptConstants[9]) return 1;
  if (name == g_scriptConstants[5]) return 2;
  if (name == g_scriptConstants[294]) return 3;
  Scr_RaiseError();
  return 0;
}

namespace {

// The entity-table row of a field name; -1 for a name that is none, or a sub-table field.
int32_t EntityRowOfName(const char* name) {
  const int32_t index = name ? Scr_FindClassField(SOC_ENTITY, name) : -1;
  // Ids with class bits belong to a sub-table: 0x6002 is a client field, and using it as a row
  // would index far beyond the 13 entries.
  if (index < 0 || (static_cast<uint32_t>(index) & FIELD_CLASS_MASK) || index >= ENTITY_FIELD_COUNT) return -1;
  return index;
}

// Reads the member as a string id without looking at the row's type, so callers must first make
// sure the row is in range and of type SF_SCRIPT_STRING.
ScrStringId StringFieldOf(const gentity* ent, int32_t row) {
  return *reinterpret_cast<const ScrStringId*>(reinterpret_cast<const uint8_t*>(ent) + g_entityFields[row].offset);
}

}  // namespace

// Expects at most one match. With none, or with a name that is not a string field of the entity
// table, nothing is pushed; a second match raises an error and also pushes nothing, which is why
// the push waits until the loop has finished.
void GScr_GetEntByField() {
  const ScrStringId value = Scr_ArgStringId(0);
  const int32_t row = EntityRowOfName(Scr_ArgText(1));
  if (row < 0 || g_entityFields[row].type != SF_SCRIPT_STRING) return;
  gentity* found = nullptr;
  for (int32_t i = 0; i < level.numEntities; ++i) {
    gentity* ent = &g_entities[i];
    // Unset fields are skipped explicitly, so a search value of 0 does not match every entity that
    // lacks the field.
    if (!ent->isLive || !StringFieldOf(ent, row) || StringFieldOf(ent, row) != value) continue;
    if (found) {
      Scr_RaiseError();
      return;
    }
    found = ent;
  }
  if (found) G_ScriptPushEntity(found);
}

void G_GetEntArrayByField(int32_t row, ScrStringId value, bool scriptableBinding) {
  if (row < 0 || row >= ENTITY_FIELD_COUNT || g_entityFields[row].type != SF_SCRIPT_STRING) {
    Scr_RaiseError();
    return;
  }
  // The array is pushed before the search, so no match still returns an empty array. Each entity
  // is then pushed and at once appended; the two calls belong together in this order.
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < level.numEntities; ++i) {
    gentity* ent = &g_entities[i];
    // An entity not in use counts as holding no string, so the test below drops it without reading
    // its field.
    const ScrStringId held = ent->isLive ? StringFieldOf(ent, row) : 0;
    if (!held || held != value || G_ScriptableOwnsEntity(ent) != scriptableBinding) continue;
    G_ScriptPushEntity(ent);
    Scr_AppendToReturnedArray();
  }
}

void GScr_GetEntArray() {
  // Without arguments, every live entity is returned, whatever its scriptable binding. The search
  // by field below passes false and so leaves out entities owned by a scriptable.
  if (Scr_ArgCount() == 0) {
    Scr_ReturnNewArray();
    for (int32_t i = 0; i < level.numEntities; ++i) {
      if (!g_entities[i].isLive) continue;
      G_ScriptPushEntity(&g_entities[i]);
      Scr_AppendToReturnedArray();
    }
    return;
  }
  const ScrStringId value = Scr_ArgStringId(0);
  const int32_t row = EntityRowOfName(Scr_ArgText(1));
  // Unlike the single-entity search, an unknown field name is an error here.
  if (row < 0) {
    Scr_RaiseError();
    return;
  }
  G_GetEntArrayByField(row, value, false);
}
