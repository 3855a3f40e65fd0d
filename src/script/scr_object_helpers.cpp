// Object helpers of the interpreter, the thread code and the builtins.
#include "script/scr_object_helpers.h"

#include <cstring>

#include "core/error.h"
#include "core/hunk.h"
#include "core/hunk_user.h"
#include "database/asset_hash.h"
#include "database/asset_types.h"
#include "database/assets/game_data.h"
#include "database/db_rawfile.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_notify.h"
#include "script/scr_variable.h"

namespace {

// Carries out operations on arrays, object fields and threads on top of the variable store:
// removing elements, clearing fields, walking keys, and copying children or end-ons. Array keys
// have one encoded form, made from script values by ArrayKeyOf and turned back by KeyValue, so
// lookups and key listings agree. A reference count of zero stands for a single holder, which
// decides when an array is copied before a change. Static state holds a growing key type table and
// one global array variable; the table's allocator must be set before entries are added.
HunkUser* s_keyTypeAllocator;
uint8_t* s_keyTypeTable;  // first record; null until loaded
uint8_t* s_keyTypeEnd;    // the current terminator
uint32_t s_globalVariable;

ScrValue KeyValue(uint32_t key) { return Scr_DecodeKey(key); }

// The key a script value names in an array, or false (a script error is the caller's).
bool ArrayKeyOf(const ScrValue& key, uint32_t* out) {
  if (key.type == SCR_INTEGER) {
    // On failure the output stays unset, so callers must test the result before using the key.
    if (!Scr_IsValidArrayIndex(key.u.intValue)) return false;
    *out = Scr_IntKey(key.u.intValue);
    return true;
  }
  if (key.type == SCR_STRING) {
    *out = key.u.stringValue;
    return true;
  }
  return false;
}

}  // namespace

// Takes over the caller's reference on key and releases it on each path, errors included. A
// variable of 0 means that the array is in the pending native field instead.
void Scr_RemoveArrayElement(uint32_t pool, uint32_t variable, ScrValue key) {
  ScrValue held;
  if (variable) {
    held = Scr_GetChildScrValue(pool, variable);
  } else {
    ScrVariableId object = Scr_GetPendingFieldObject();
    int32_t index = Scr_GetNativeFieldIndex(object, Scr_GetPendingFieldName());
    if (index < 0) {
      Scr_Release(key);
      Scr_RaiseError();
      return;
    }
    held = Scr_ReadNativeField(static_cast<int32_t>(Scr_GetObjectData(object)), Scr_GetObject(object)->aux, index);
    // Has to be read before the release: a count of zero means the value just read is the only
    // holder, so the release ends the array and it must not be used afterwards.
    bool transient = held.type == SCR_OBJECT && Scr_GetObjectRefCount(held.u.objectValue) == 0;
    Scr_Release(held);
    if (held.type == SCR_UNDEFINED || transient) {
      Scr_Release(key);
      Scr_RaiseError();
      return;
    }
  }
  if (held.type != SCR_OBJECT || Scr_GetObjectKind(held.u.objectValue) != SCR_KIND_ARRAY) {
    Scr_Release(key);
    Scr_RaiseError();
    return;
  }
  ScrVariableId array = held.u.objectValue;
  // More than one holder: the variable gets its own copy and the removal is done there, so the
  // other holders keep the element.
  if (Scr_GetObjectRefCount(array) > 0) {
    if (!variable) {
      // A private copy of a shared native array has no variable to live in; the shared
      // array itself is never changed behind its other holders.
      Scr_Release(key);
      Scr_RaiseError();
      return;
    }
    ScrVariableId copy = Scr_AllocArray();
    Scr_CopyArray(array, copy);
    Scr_SetChildValue(pool, variable, Scr_MakeObject(copy));
    array = copy;
  }
  uint32_t k;
  bool valid = ArrayKeyOf(key, &k);
  Scr_Release(key);
  if (!valid) {
    Scr_RaiseError();
    return;
  }
  // A valid key that the array lacks is no error; nothing is removed.
  if (uint32_t c = Scr_FindChild(array, k)) Scr_RemoveChildById(array, c);
}

// A script-set child takes precedence and is simply removed. Only an entity without one has its
// native field overwritten with undefined, and slot is written in that case alone.
void Scr_ClearField(ScrVariableId object, uint32_t name, ScrValue* slot) {
  if (uint32_t c = Scr_FindChild(object, name)) {
    Scr_RemoveChildById(object, c);
    return;
  }
  if (Scr_GetObjectKind(object) != SCR_KIND_ENTITY) return;
  int32_t index = Scr_GetNativeFieldIndex(object, name);
  if (index < 0) return;
  *slot = Scr_MakeUndefined();
  Scr_WriteNativeField(static_cast<int32_t>(Scr_GetObjectData(object)), Scr_GetObject(object)->aux, index, slot);
}

// The new thread inherits the end-ons of its parent and, while the thread looked at is a child
// thread, of the next parent up. If P is a child thread of Q and Q is not one, a thread started
// from P gets those of both.
ScrVariableId Scr_AllocThreadWithEndons(ScrVariableId self, ScrVariableId parentThread) {
  ScrVariableId thread = Scr_AllocThread(self);
  ScrVariableId ownerMap = Scr_GetOwnerMap();
  if (!ownerMap) return thread;
  for (ScrVariableId t = parentThread;;) {
    if (uint32_t entry = Scr_FindObjectKeyChild(ownerMap, t)) {
      ScrVariableId records = Scr_GetChildValue(ownerMap, entry);
      const uint32_t pool = Scr_PoolOf(records);
      for (uint32_t c = Scr_FirstChild(records); c; c = Scr_NextSibling(pool, c)) {
        // In this map the key object is the waiting record, whose data is the notify name, and the
        // value is the object waited on.
        ScrVariableId record = Scr_GetChildObjectKey(pool, c);
        ScrVariableId object = Scr_GetChildValue(records, c);
        ScrStringId name = Scr_GetObjectData(record);
        Scr_AddRefToObject(object);
        ScrStr_AddRef(name);
        Scr_RegisterEndon(object, thread, name);
      }
    }
    // Tested after the copying, so the first thread that is not a child thread still contributes
    // its end-ons before the walk stops.
    if (Scr_GetObjectKind(t) != SCR_KIND_CHILD_THREAD) break;
    t = Scr_GetParentThread(t);
  }
  return thread;
}

ScrVariableId Scr_CollectArrayKeys(ScrVariableId array) {
  ScrVariableId keys = Scr_AllocArray();
  const uint32_t pool = Scr_PoolOf(array);
  int32_t i = 0;
  // Runs from the last child backwards, the order in which Scr_GetFirstArrayKey and
  // Scr_GetNextArrayKey step, so index 0 holds the key the former gives.
  for (uint32_t c = Scr_LastChild(array); c; c = Scr_PrevSibling(pool, c)) {
    ScrValue key = KeyValue(Scr_GetChildKey(pool, c));
    // The new array becomes a further holder of a string key, so it needs a reference of its own.
    Scr_AddRef(key);
    uint32_t slot = Scr_AddArrayIndexFirst(keys, i++);
    Scr_SetChildValue(Scr_PoolOf(keys), slot, key);
  }
  return keys;
}

// Leaves the output untouched for an empty array, and adds no reference to the key it gives.
bool Scr_GetFirstArrayKey(ScrVariableId array, ScrValue* out) {
  uint32_t c = Scr_LastChild(array);
  if (!c) return false;
  *out = KeyValue(Scr_GetChildKey(Scr_PoolOf(array), c));
  return true;
}

bool Scr_GetNextArrayKey(ScrVariableId array, const ScrValue& key, ScrValue* out) {
  uint32_t k;
  uint32_t c = ArrayKeyOf(key, &k) ? Scr_FindChild(array, k) : 0;
  // The previous key must still be in the array: removing that element before asking for the next
  // raises an error. False without an error means the end was reached.
  if (!c) {
    Scr_RaiseError();
    return false;
  }
  uint32_t newer = Scr_PrevSibling(Scr_PoolOf(array), c);
  if (!newer) return false;
  *out = KeyValue(Scr_GetChildKey(Scr_PoolOf(array), newer));
  return true;
}

void Scr_ReturnArrayKeys(ScrVariableId array) {
  ScrVariableId keys = Scr_CollectArrayKeys(array);
  Scr_ReturnObject(keys);
  // Dropped only after the return value has the array; dropping the sole reference earlier would
  // free it.
  Scr_RemoveRefToObject(keys);
}

void Scr_ReturnFirstArrayKey(ScrVariableId array) {
  ScrValue key;
  if (Scr_GetFirstArrayKey(array, &key)) Scr_ReturnValue(key);
}

void Scr_ReturnNextArrayKey(ScrVariableId array, ScrValue key) {
  ScrValue next;
  if (Scr_GetNextArrayKey(array, key, &next)) Scr_ReturnValue(next);
}

// Stores the field index twice in one map, under the canonical id as an integer key and under the
// name as a string key, so either finds it. Adding the same field again overwrites the index.
void Scr_AddClassField(int32_t objectClass, ScrStringId name, uint32_t canonicalId, int32_t fieldIndex) {
  ScrVariableId map = g_scrClasses[objectClass].fieldMap;
  const uint32_t pool = Scr_PoolOf(map);
  Scr_SetChildValue(pool, Scr_GetOrAddChild(map, Scr_IntKey(static_cast<int32_t>(canonicalId))), Scr_MakeInt(fieldIndex));
  Scr_SetChildValue(pool, Scr_GetOrAddChild(map, name), Scr_MakeInt(fieldIndex));
}

// Gives 0 both when the class has no map and when the entity has no object yet; it creates
// neither.
ScrVariableId Scr_FindEntityObject(int32_t number, int32_t objectClass) {
  ScrVariableId map = g_scrClasses[objectClass].entityMap;
  if (!map) return 0;
  uint32_t c = Scr_FindArrayIndex(map, number);
  return c ? Scr_GetChildValue(map, c) : 0;
}

// Merges rather than replaces: fields that only the destination has are kept.
void Scr_CopyChildrenInto(ScrVariableId source, ScrVariableId destination) {
  const uint32_t sp = Scr_PoolOf(source), dp = Scr_PoolOf(destination);
  for (uint32_t c = Scr_FirstChild(source); c; c = Scr_NextSibling(sp, c)) {
    ScrValue v = Scr_GetChildScrValue(sp, c);
    Scr_AddRef(v);
    // The destination's old value of that field is released, not leaked.
    Scr_SetChildValue(dp, Scr_GetOrAddChild(destination, Scr_GetChildKey(sp, c)), v);
  }
}

void Scr_SetKeyTypeAllocator(HunkUser* user) { s_keyTypeAllocator = user; }

void* Scr_KeyTypeAlloc(int32_t size) { return Hunk_UserAlloc(s_keyTypeAllocator, static_cast<size_t>(size), 1); }

// Whatever this allocator handed out beyond the address will be overwritten, so nothing else may
// be allocated from it while the table grows.
void Scr_SetKeyTypeAllocPosition(void* address) { s_keyTypeAllocator->current->pos = static_cast<uint8_t*>(address); }

void Scr_LoadKeyTypeTable() {
  // An empty table is set up first, so that readers find a terminator even when the load below
  // fails.
  s_keyTypeTable = s_keyTypeEnd = static_cast<uint8_t*>(Scr_KeyTypeAlloc(2));
  s_keyTypeEnd[0] = s_keyTypeEnd[1] = 0;
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, "*")) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "cannot find '%s'", "*");
    return;
  }
  const auto* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "*", 0).rawfile;
  int32_t size = DB_GetRawFileBufferSize(rawfile);
  auto* data = static_cast<char*>(Hunk_AllocateTempMemory(static_cast<size_t>(size)));
  DB_InflateRawFile(rawfile, data, size);
  Scr_AddKeyTypeEntries(reinterpret_cast<const uint8_t*>(data), DB_GetRawFileLength(rawfile));
  // The entries were copied into the table, so the inflated text is no longer needed.
  Hunk_FreeTempMemory(data);
}

void Scr_AddKeyTypeEntries(const uint8_t* data, int32_t size) {
  if (!s_keyTypeTable) {
    s_keyTypeTable = s_keyTypeEnd = static_cast<uint8_t*>(Scr_KeyTypeAlloc(2));
    s_keyTypeEnd[0] = s_keyTypeEnd[1] = 0;
  }
  int32_t at = 0;
  // Needs two id bytes and at least one more; a shorter tail is ignored. Two plain records take 6
  // bytes and are read at 0 and 3.
  while (at + 2 < size) {
    uint16_t id;
    std::memcpy(&id, data + at, 2);
    at += 2;
    if (id == 0) {
      // A name follows instead; a source cut inside it ends the table.
      const void* zero = std::memchr(data + at, 0, static_cast<size_t>(size - at));
      if (!zero) break;
      id = static_cast<uint16_t>(ScrStr_Canonical(reinterpret_cast<const char*>(data + at)));
      at = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data) + 1;
      // The name used up the data and left no type byte, so the entry is dropped.
      if (at >= size) break;
    }
    uint8_t type = data[at++];
    // Each record overwrites the previous terminator and ends with a new one.
    Scr_SetKeyTypeAllocPosition(s_keyTypeEnd);
    // Three bytes of record and two of terminator. Only the record advances the end, so the next
    // one starts three bytes later, on this terminator.
    auto* record = static_cast<uint8_t*>(Scr_KeyTypeAlloc(5));
    std::memcpy(record, &id, 2);
    record[2] = type;
    record[3] = record[4] = 0;
    s_keyTypeEnd = record + 3;
  }
}

// Clears the pointers without freeing memory; the next added entries start a new table.
void Scr_ForgetKeyTypeTable() { s_keyTypeTable = s_keyTypeEnd = nullptr; }
// The start stays put while entries are appended. Records are three bytes apart, and a zero id
// ends them.
const uint8_t* Scr_GetKeyTypeTable() { return s_keyTypeTable; }

// Does nothing if the variable exists, so repeated calls keep the array and its contents.
void Scr_CreateGlobalArrayVariable() {
  if (s_globalVariable) return;
  s_globalVariable = Scr_AllocDetachedVariable(0);
  Scr_SetChildValue(0, s_globalVariable, Scr_MakeObject(Scr_AllocArray()));
}

void Scr_FreeGlobalArrayVariable() {
  if (!s_globalVariable) return;
  Scr_FreeChildRecord(0, s_globalVariable);
  s_globalVariable = 0;
}

uint32_t Scr_GetGlobalArrayVariable() { return s_globalVariable; }
// Unlike Scr_FreeGlobalArrayVariable, this drops only the id and leaves the record in the pool as
// it is.
void Scr_ForgetGlobalArrayVariable() { s_globalVariable = 0; }
