// Object fields, native fields of game records and entity objects.
#include "script/scr_fields.h"

#include <cstring>

#include "script/scr_builtin.h"
#include "script/scr_notify.h"
#include "script/scr_object_helpers.h"
#include "script/scr_program.h"
#include "script/scr_variable.h"
#include "script/script.h"

// Resolves fields of script objects, where an entity's field is either a child variable of its
// object or a native field of a game record, reached through installed handlers. A lookup that
// finds no child on an entity returns 0 and leaves the object and name in shared pending state,
// which the following store or array step consumes, so no other lookup may come between them.
// Entity objects are created on demand through their class's entity map; freed ones wait on a
// chain until a sweep strips them. Collecting structs takes marks left clear, then marking, then
// freeing.
ScrObjectClassDef g_scrClasses[SCR_CLASS_COUNT] = {
    {0, 0, 'e', "entity"},      {0, 0, 'h', "hudelem"},
    {0, 0, 'p', "pathnode"},    {0, 0, 'v', "vehiclenode"},
    {0, 0, 't', "vehicletracksegment"}, {0, 0, 'f', "fxentity"},
};

namespace {

// Held as a copy, so the caller's struct need not outlive the call that installs it.
ScrNativeFieldHandlers s_handlers;
// Written together with s_pendingName when an entity lookup misses, and not cleared after use: the
// pair means something only right after a lookup returned 0.
ScrVariableId s_pendingObject;
uint32_t s_pendingName;
ScrVariableId s_deadEntities;  // chain through the objects' aux fields
// Indexed by object id; a nonzero entry means the object has been reached in this marking round.
uint16_t s_marks[SCR_OBJECT_COUNT];

int32_t ClassOf(ScrVariableId o) { return static_cast<int32_t>(Scr_GetObjectData(o)); }
int32_t NumberOf(ScrVariableId o) { return Scr_GetObject(o)->aux; }

// The field index of a class's native field under a canonical-id name, or -1.
int32_t NativeFieldIndex(int32_t objectClass, uint32_t name) {
  ScrVariableId map = g_scrClasses[objectClass].fieldMap;
  if (!map) return -1;
  // The field map is searched here by the integer key of the canonical id, while
  // Scr_FindClassField searches the same map by string id. Either entry holds the field index.
  uint32_t c = Scr_FindChild(map, Scr_IntKey(static_cast<int32_t>(name)));
  return c ? Scr_GetChild(Scr_PoolOf(map), c)->value.intValue : -1;
}

bool IsArrayValue(const ScrValue& v) { return v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY; }

// A new array holding copies of the given one's elements.
ScrVariableId CopyOfArray(ScrVariableId array) {
  ScrVariableId copy = Scr_AllocArray();
  Scr_CopyArray(array, copy);
  return copy;
}

// A new script field of the pending entity holding a new empty array.
ScrVariableId NewArrayField(ScrVariableId object, uint32_t name) {
  uint32_t c = Scr_GetOrAddChild(object, name);
  return Scr_GetOrCreateArrayValue(object, c);
}

}  // namespace

// Null installs an empty set: native reads then give undefined, and writes report false, so values
// end up in child variables.
void Scr_SetNativeFieldHandlers(const ScrNativeFieldHandlers* handlers) {
  s_handlers = handlers ? *handlers : ScrNativeFieldHandlers{};
}

// The previous ids are overwritten without a release, so maps still held must go through
// Scr_FreeClassMaps first.
void Scr_CreateClassMaps(int32_t objectClass) {
  g_scrClasses[objectClass].fieldMap = static_cast<uint16_t>(Scr_AllocArray());
  g_scrClasses[objectClass].entityMap = static_cast<uint16_t>(Scr_AllocArray());
}

void Scr_FreeClassMaps(int32_t objectClass) {
  ScrObjectClassDef& def = g_scrClasses[objectClass];
  if (def.fieldMap) Scr_RemoveRefToObject(def.fieldMap);
  if (def.entityMap) Scr_RemoveRefToObject(def.entityMap);
  def.fieldMap = def.entityMap = 0;
}

// Forgets the maps without releasing them, which fits a reset where the variable pools have just
// been set up anew and the old ids no longer refer to anything.
void Scr_ResetClassMaps() {
  for (ScrObjectClassDef& def : g_scrClasses) def.fieldMap = def.entityMap = 0;
}

// Returns the one object for this number and class, making it on first use. The id is borrowed
// from the map; a caller that keeps it must add a reference.
ScrVariableId Scr_GetEntityObject(int32_t number, int32_t objectClass) {
  ScrVariableId map = g_scrClasses[objectClass].entityMap;
  uint32_t c = Scr_GetOrAddArrayIndex(map, number);
  ScrChild* child = Scr_GetChild(Scr_PoolOf(map), c);
  if (child->type == SCR_UNDEFINED) {
    ScrVariableId id;
    ScrObject* rec = Scr_AllocObject(&id);
    // The kind sits in the low 8 bits and the class above it, so class 2 contributes 0x200. The
    // entity number goes into aux.
    rec->kindWord = SCR_KIND_ENTITY | (static_cast<uint32_t>(objectClass) << 8);
    rec->aux = static_cast<uint16_t>(number);
    child->value.raw = 0;
    child->value.objectValue = id;
    child->type = SCR_OBJECT;  // the map's element holds the object's only reference
  }
  return child->value.objectValue;
}

// Number 5 of class 1 gives 0x00010005.
uint32_t Scr_ObjectToEntityRef(ScrVariableId object) {
  return static_cast<uint32_t>(NumberOf(object)) | (Scr_GetObjectData(object) << 16);
}

void Scr_FreeEntityObject(int32_t number, int32_t objectClass) {
  ScrVariableId map = g_scrClasses[objectClass].entityMap;
  if (!map) return;  // the runtime is not ready
  uint32_t c = Scr_FindArrayIndex(map, number);
  if (!c) return;
  ScrVariableId o = Scr_GetChildValue(map, c);
  ScrObject* rec = Scr_GetObject(o);
  // Replaces the kind byte and keeps the class bits. Scripts still holding the object now see a
  // dead entity.
  rec->kindWord = SCR_KIND_DEAD_ENTITY | (rec->kindWord & ~0xFFu);
  // The chain needs its own reference, because removing the map's element below drops the one that
  // kept the object alive.
  Scr_AddRefToObject(o);
  // The entity number in aux is overwritten by the chain link, so it can't be read from a dead
  // object on the chain.
  rec->aux = static_cast<uint16_t>(s_deadEntities);
  s_deadEntities = o;
  Scr_RemoveChildById(map, c);
}

void Scr_FreeDeadEntityObjects() {
  while (s_deadEntities) {
    ScrVariableId o = s_deadEntities;
    // The link is read before the object is let go, since dropping the chain's reference may free
    // it. If a script still holds the object, it lives on without fields.
    s_deadEntities = Scr_GetObject(o)->aux;
    Scr_CancelNotifyRegistrations(o);
    Scr_FreeChildren(o);
    Scr_RemoveRefToObject(o);
  }
}

// The object stays in its map and keeps its identity, so scripts that hold it see the same entity
// with its script fields gone.
void Scr_ClearEntityObject(int32_t number, int32_t objectClass) {
  ScrVariableId o = Scr_FindEntityObject(number, objectClass);
  if (!o) return;
  Scr_CancelNotifyRegistrations(o);
  Scr_FreeChildren(o);
}

void Scr_CopyEntityFields(int32_t sourceNumber, int32_t destinationNumber, int32_t objectClass) {
  ScrVariableId source = Scr_FindEntityObject(sourceNumber, objectClass);
  // Leaving early also avoids creating a destination object when there is nothing to copy.
  if (!source || !Scr_FirstChild(source)) return;
  Scr_CopyChildrenInto(source, Scr_GetEntityObject(destinationNumber, objectClass));
}

void Scr_DropUnreferencedEntityObject(ScrVariableId object) {
  ScrObject* rec = Scr_GetObject(object);
  int32_t objectClass = ClassOf(object);
  int32_t number = rec->aux;
  rec->kindWord = SCR_KIND_DEAD_ENTITY | (rec->kindWord & ~0xFFu);
  // Removing the map's element drops the last reference and frees the object. While the
  // map itself is being freed the element is already gone and the holder left frees it.
  ScrVariableId map = g_scrClasses[objectClass].entityMap;
  if (map) Scr_RemoveChildIfPresent(map, Scr_IntKey(number));
}

int32_t Scr_GetNativeFieldIndex(ScrVariableId object, uint32_t name) { return NativeFieldIndex(ClassOf(object), name); }

int32_t Scr_FindClassField(int32_t objectClass, const char* name) {
  ScrVariableId map = g_scrClasses[objectClass].fieldMap;
  ScrStringId id = ScrStr_FindText(name);
  if (!map || !id) return -1;
  uint32_t c = Scr_FindChild(map, id);
  return c ? Scr_GetChild(Scr_PoolOf(map), c)->value.intValue : -1;
}

// Finds the variable to write. Kinds below SCR_KIND_DEAD_ENTITY get the field created at once; an
// entity is only searched, because the name may belong to a native field. Other kinds raise an
// error.
uint32_t Scr_FindObjectField(ScrVariableId object, uint32_t name) {
  uint8_t kind = Scr_GetObjectKind(object);
  if (kind < SCR_KIND_DEAD_ENTITY) return Scr_GetOrAddChild(object, name);
  if (kind == SCR_KIND_ENTITY) {
    uint32_t c = Scr_FindChild(object, name);
    if (!c) {
      s_pendingObject = object;
      s_pendingName = name;
    }
    return c;
  }
  Scr_RaiseError();
  return 0;
}

ScrValue Scr_GetObjectFieldValue(ScrVariableId object, uint32_t name) {
  // A child variable hides a native field of the same name. Either way the caller owns a reference
  // to the result and must release it.
  if (uint32_t c = Scr_FindChild(object, name)) {
    ScrValue v = Scr_GetChildScrValue(Scr_PoolOf(object), c);
    Scr_AddRef(v);
    return v;
  }
  if (Scr_GetObjectKind(object) == SCR_KIND_ENTITY) return Scr_GetNativeFieldValue(object, name);
  return Scr_MakeUndefined();
}

// Must directly follow the lookup that produced the variable, since 0 means the pending entity
// field. The value's reference is consumed.
void Scr_SetFieldValue(uint32_t pool, uint32_t variable, ScrValue value) {
  if (variable) {
    Scr_SetChildValue(pool, variable, value);
    return;
  }
  Scr_SetEntityField(s_pendingObject, s_pendingName, value);
}

void Scr_SetEntityField(ScrVariableId object, uint32_t name, ScrValue value) {
  int32_t index = NativeFieldIndex(ClassOf(object), name);
  // If the class has no such field, or the handler declines the write, the value is stored as a
  // child variable instead. After a successful write the reference passed in is dropped here.
  if (index >= 0 && Scr_WriteNativeField(ClassOf(object), NumberOf(object), index, &value)) {
    Scr_Release(value);
    return;
  }
  uint32_t c = Scr_GetOrAddChild(object, name);
  Scr_SetChildValue(Scr_PoolOf(object), c, value);
}

ScrValue Scr_GetNativeFieldValue(ScrVariableId object, uint32_t name) {
  int32_t index = NativeFieldIndex(ClassOf(object), name);
  if (index < 0) return Scr_MakeUndefined();
  ScrValue v = Scr_ReadNativeField(ClassOf(object), NumberOf(object), index);
  // The count leaves out the first holder: 0 means this read alone holds the array, which can be
  // handed over as it is. With the record holding it too the count is 1 and a copy is made.
  if (IsArrayValue(v) && Scr_GetObjectRefCount(v.u.objectValue) > 0) {
    // Arrays are values: the script gets its own copy of a native array held elsewhere.
    ScrVariableId copy = CopyOfArray(v.u.objectValue);
    Scr_Release(v);
    return Scr_MakeObject(copy);
  }
  return v;
}

ScrValue Scr_ReadNativeField(int32_t objectClass, int32_t number, int32_t fieldIndex) {
  ScrValue v = Scr_MakeUndefined();
  if (s_handlers.read) s_handlers.read(objectClass, number, fieldIndex, &v);
  return v;
}

bool Scr_WriteNativeField(int32_t objectClass, int32_t number, int32_t fieldIndex, ScrValue* value) {
  return s_handlers.write && s_handlers.write(objectClass, number, fieldIndex, value);
}

ScrVariableId Scr_GetPendingFieldObject() { return s_pendingObject; }
uint32_t Scr_GetPendingFieldName() { return s_pendingName; }

// Returns the array that an element write should change, creating it when the variable is still
// undefined. The id is borrowed from the variable or record that holds it, and 0 follows an error.
ScrVariableId Scr_EvalArrayRef(uint32_t pool, uint32_t variable) {
  if (variable) {
    ScrChild* child = Scr_GetChild(pool, variable);
    if (child->type == SCR_UNDEFINED) {
      ScrVariableId array = Scr_AllocArray();
      child->value.raw = 0;
      child->value.objectValue = array;
      child->type = SCR_OBJECT;
      return array;
    }
    ScrValue v = Scr_GetChildScrValue(pool, variable);
    if (!IsArrayValue(v)) {
      Scr_RaiseError();
      return 0;
    }
    // A count of 0 means this variable is the sole holder, so the array can be changed in place.
    // The read above added no reference, so none is dropped.
    if (Scr_GetObjectRefCount(v.u.objectValue) == 0) return v.u.objectValue;
    // Shared: this variable gets a private copy before the element is written.
    ScrVariableId copy = CopyOfArray(v.u.objectValue);
    Scr_SetChildValue(pool, variable, Scr_MakeObject(copy));
    return copy;
  }
  // With no variable, the target is the entity field left pending by the last lookup.
  ScrVariableId object = s_pendingObject;
  uint32_t name = s_pendingName;
  int32_t index = NativeFieldIndex(ClassOf(object), name);
  if (index < 0) return NewArrayField(object, name);
  ScrValue v = Scr_ReadNativeField(ClassOf(object), NumberOf(object), index);
  // A native field that reads as undefined is treated like a missing one: the new array becomes a
  // child variable of the entity, not part of the record.
  if (v.type == SCR_UNDEFINED) return NewArrayField(object, name);
  if (IsArrayValue(v) && Scr_GetObjectRefCount(v.u.objectValue) == 1) {
    // Held by the record and this read only: changed in place.
    Scr_Release(v);
    // The id remains valid after the release because the record still holds the array.
    return v.u.objectValue;
  }
  // A native array that lives only for this read would lose the change; one that scripts
  // share cannot be copied back into the record: both are script errors, and the shared
  // array is never changed behind its other holders.
  Scr_Release(v);
  Scr_RaiseError();
  return 0;
}

ScrVariableId Scr_CastObject(uint32_t scratchVariable, ScrValue* value) {
  // Arrays are refused along with values that are not objects. On both paths the caller's value
  // ends as undefined, its reference either moved into the scratch variable, which must be in pool
  // 0, or released.
  if (value->type == SCR_OBJECT && Scr_GetObjectKind(value->u.objectValue) != SCR_KIND_ARRAY) {
    ScrVariableId object = value->u.objectValue;
    Scr_SetChildValue(0, scratchVariable, *value);  // keeps it referenced as the object register
    *value = Scr_MakeUndefined();
    return object;
  }
  Scr_Release(*value);
  *value = Scr_MakeUndefined();
  Scr_RaiseError();
  return 0;
}

ScrVariableId Scr_GetOrCreateStruct(uint32_t pool, uint32_t variable) { return Scr_GetOrCreateStructValue(pool, variable); }

uint32_t Scr_LookupFieldType(uint32_t name, int32_t* outType) {
  // Records are packed three bytes apart, a 16-bit name followed by a type byte, and a zero name
  // ends the table. Every second record starts at an odd offset, hence the memcpy. When the name
  // is absent, outType is not written.
  const uint8_t* record = Scr_GetKeyTypeTable();
  if (!record) return 0;
  for (;; record += 3) {
    uint16_t id;
    std::memcpy(&id, record, 2);
    if (!id) return 0;
    if (id == name) {
      *outType = record[2];
      return name;
    }
  }
}

ScrValue Scr_DecodeKey(uint32_t key) {
  if (key < SCR_KEY_OBJECT_BASE) return Scr_MakeString(key);
  if (key < SCR_KEY_INTEGER_BASE) return Scr_MakeObject(key - SCR_KEY_OBJECT_BASE);
  // Integer keys are stored with an offset of 0x800000, so 0x800005 decodes to 5. No references
  // are added for decoded strings or objects.
  return Scr_MakeInt(static_cast<int32_t>(key) - 0x800000);
}

void Scr_GetChecksum(uint32_t out[3]) {
  out[0] = Scr_GetProgramChecksum();
  out[1] = 0;
  out[2] = 0;
}

// Meaningful for thread objects only, since any other kind also counts as alive.
bool Scr_IsThreadAlive(ScrVariableId object) { return Scr_GetObjectKind(object) != SCR_KIND_DEAD_THREAD; }

void Scr_MarkObject(ScrVariableId object) {
  if (s_marks[object]) return;
  // Marked before its children are visited, so objects that refer to each other in a circle do not
  // recurse without end.
  s_marks[object] = 1;
  const uint32_t pool = Scr_PoolOf(object);
  for (uint32_t c = Scr_FirstChild(object); c; c = Scr_NextSibling(pool, c)) {
    const ScrChild* child = Scr_GetChild(pool, c);
    if (child->type == SCR_OBJECT) Scr_MarkObject(child->value.objectValue);
  }
}

void Scr_MarkReachable() {
  uint32_t global = Scr_GetGlobalArrayVariable();
  // Without a global array nothing is marked, and Scr_FreeUnmarkedStructs would then treat each
  // struct as unreachable.
  if (!global) return;
  const ScrChild* child = Scr_GetChild(0, global);
  if (child->type == SCR_OBJECT) Scr_MarkObject(child->value.objectValue);
}

void Scr_FreeUnmarkedStructs() {
  for (ScrVariableId id = 1; id < SCR_OBJECT_COUNT; ++id) {
    if (s_marks[id] || Scr_GetObjectKind(id) != SCR_KIND_STRUCT) continue;
    // The extra reference keeps the struct alive while its children go. If A and B refer to each
    // other, freeing A's children can free B, which in turn drops its reference to A.
    Scr_AddRefToObject(id);
    Scr_FreeChildren(id);
    Scr_RemoveRefToObject(id);
  }
}

// Needed before another marking round: a mark left over would stop Scr_MarkObject from visiting
// that object's children.
void Scr_ClearMarks() { std::memset(s_marks, 0, sizeof(s_marks)); }

void Scr_ReleaseObject(ScrVariableId object) { Scr_RemoveRefToObject(object); }

ScrVariableId Scr_GetDeadEntityHead() { return s_deadEntities; }
// Replaces the head without touching reference counts, so the caller must supply a chain already
// linked through aux, with a reference held for each object.
void Scr_SetDeadEntityHead(ScrVariableId head) { s_deadEntities = head; }

// Starts over with empty pools and drops old ids without releasing them, as they refer to the
// former contents. The native field handlers are kept.
void Scr_InitVariables() {
  Scr_InitVariablePools();
  Scr_ClearMarks();
  Scr_ResetClassMaps();
  Scr_ForgetGlobalArrayVariable();
  s_deadEntities = 0;
  s_pendingObject = 0;
  s_pendingName = 0;
}
