/*
 * Exercises script objects, their fields and arrays by calling the variable functions directly,
 * without running a script program. The fixture registers three entity fields and backs them with
 * plain records, so a test can tell a value kept by a record from one kept as a child of the
 * entity object. Field access often takes two steps: a lookup that returns 0 leaves an object and
 * a name pending, and the next write, array access or element removal given pool 0 and variable 0
 * acts on that pending field. Reference counts, string lookups and free node counts then show who
 * still holds what.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hunk_user.h"
#include "script_test_support.h"

namespace {

// A game with four native entity records: field 0 "health" (integers only), field 1
// "targets" (an array the record holds), field 2 "name" (read-only: never handled).
struct FakeRecord {
  int32_t health;
  // The record owns one reference to this value, which TearDown releases.
  ScrValue targets;
};
FakeRecord g_records[4];
std::vector<std::string> g_writes;

// Index 2 matches neither branch, so *out stays as the caller passed it; that is how "name" comes
// to have no value.
void ReadField(int32_t objectClass, int32_t number, int32_t index, ScrValue* out) {
  const FakeRecord& r = g_records[number];
  if (index == 0) *out = Scr_MakeInt(r.health);
  if (index == 1) {
    *out = r.targets;
    // The caller receives a reference of its own and the record keeps the one it has. Without
    // this, releasing the value read would free the record's array.
    Scr_AddRef(*out);
  }
}

// Returning false refuses the value, and the assignment then becomes a script field on the object.
// The attempt is logged before the decision, so g_writes lists refused writes as well as accepted
// ones, in the form "record.field=value".
bool WriteField(int32_t objectClass, int32_t number, int32_t index, ScrValue* value) {
  g_writes.push_back(std::to_string(number) + "." + std::to_string(index) + "=" + SvDescribe(*value));
  if (index == 0 && value->type == SCR_INTEGER) {
    g_records[number].health = value->u.intValue;
    return true;
  }
  // Clearing a native field arrives here as a write of undefined, which resets health to 0 instead
  // of being refused.
  if (index == 0 && value->type == SCR_UNDEFINED) {
    g_records[number].health = 0;
    return true;
  }
  return false;
}

// The first three ids are registered as entity fields in SetUp. The last two are left
// unregistered, so they can only name script fields.
constexpr uint32_t kHealth = 100, kTargets = 101, kName = 102, kScriptField = 200, kOther = 201;

class Fields : public ScriptRuntime {
 protected:
  void SetUp() override {
    ScriptRuntime::SetUp();
    g_writes.clear();
    // Plain assignment releases nothing, so this relies on the previous TearDown having released
    // the old targets value.
    for (FakeRecord& r : g_records) r = {50, Scr_MakeUndefined()};
    // Static because the runtime is handed the address, and the table has to outlive SetUp.
    static const ScrNativeFieldHandlers handlers = {ReadField, WriteField};
    Scr_SetNativeFieldHandlers(&handlers);
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    // The last argument is the index that reaches ReadField and WriteField; kHealth is the id by
    // which objects are asked for the field.
    Scr_AddClassField(SCR_CLASS_ENTITY, ScrStr_FromText("health", 0), kHealth, 0);
    Scr_AddClassField(SCR_CLASS_ENTITY, ScrStr_FromText("targets", 0), kTargets, 1);
    Scr_AddClassField(SCR_CLASS_ENTITY, ScrStr_FromText("name", 0), kName, 2);
    // Taken after the maps and field names are in place, so a test that returns to this count has
    // given back all it took itself.
    baseFreeNodes_ = MT_CountFreeNodes();
  }
  void TearDown() override {
    // The arrays live in the script pools, so they have to be released before the runtime is torn
    // down.
    for (FakeRecord& r : g_records) Scr_Release(r.targets);
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    ScriptRuntime::TearDown();
  }
  // Gives the values the keys 0, 1, 2 and so on, and returns the array with a single reference
  // that belongs to the caller.
  static ScrVariableId ArrayOf(std::initializer_list<int32_t> values) {
    ScrVariableId a = Scr_AllocArray();
    int32_t i = 0;
    for (int32_t v : values) Scr_SetChildValue(Scr_PoolOf(a), Scr_AddArrayIndexLast(a, i++), SvInt(v));
    return a;
  }
  // Lists the elements in sibling order and reads each as an integer without looking at its type,
  // so it suits integer arrays only.
  static std::string Elements(ScrVariableId a) {
    std::string out;
    for (uint32_t c = Scr_FirstChild(a); c; c = Scr_NextSibling(Scr_PoolOf(a), c))
      out += (out.empty() ? "" : ",") + std::to_string(Scr_GetChildScrValue(Scr_PoolOf(a), c).u.intValue);
    return out;
  }
};

TEST_F(Fields, ClassFieldsByName) {
  // The result is the handler index given at registration, not the field's id. Since 0 is a valid
  // index, a missing field is reported as -1.
  EXPECT_EQ(Scr_FindClassField(SCR_CLASS_ENTITY, "health"), 0);
  EXPECT_EQ(Scr_FindClassField(SCR_CLASS_ENTITY, "targets"), 1);
  EXPECT_EQ(Scr_FindClassField(SCR_CLASS_ENTITY, "nonexistent_field"), -1);
  EXPECT_EQ(Scr_FindClassField(SCR_CLASS_HUDELEM, "health"), -1);  // no maps for that class
  ScrVariableId o = Scr_GetEntityObject(1, SCR_CLASS_ENTITY);
  EXPECT_EQ(Scr_GetNativeFieldIndex(o, kTargets), 1);
  EXPECT_EQ(Scr_GetNativeFieldIndex(o, kScriptField), -1);
}

TEST_F(Fields, EntityObjectsLiveWhileReferencedOrHoldingFields) {
  ScrVariableId o = Scr_GetEntityObject(3, SCR_CLASS_ENTITY);
  EXPECT_EQ(Scr_GetEntityObject(3, SCR_CLASS_ENTITY), o);
  EXPECT_EQ(Scr_GetObjectKind(o), SCR_KIND_ENTITY);
  EXPECT_EQ(Scr_ObjectToEntityRef(o), 3u);
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), o);
  // Asking for the object did not count as holding it. This pair takes the first reference and
  // drops it again, and with no fields on the object that frees it and removes it from the map.
  Scr_AddRefToObject(o);  // a script takes it
  Scr_RemoveRefToObject(o);
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), 0u);
  EXPECT_EQ(Scr_GetObjectKind(o), SCR_KIND_FREE);
  // With a script field the object stays in the map after the scripts let go.
  o = Scr_GetEntityObject(3, SCR_CLASS_ENTITY);
  Scr_AddRefToObject(o);
  Scr_SetEntityField(o, kScriptField, SvInt(1));
  Scr_RemoveRefToObject(o);
  EXPECT_EQ(Scr_FindEntityObject(3, SCR_CLASS_ENTITY), o);
  EXPECT_EQ(SvDescribe(Scr_GetObjectFieldValue(o, kScriptField)), "int 1");
}

TEST_F(Fields, FreedEntitiesKeepScriptFieldsUntilTheFrameEnds) {
  ScrVariableId o = Scr_GetEntityObject(2, SCR_CLASS_ENTITY);
  Scr_AddRefToObject(o);  // held by a script variable
  Scr_SetEntityField(o, kScriptField, SvString("kept"));
  // The object leaves the map at once and changes kind, but its children stay until
  // Scr_FreeDeadEntityObjects runs.
  Scr_FreeEntityObject(2, SCR_CLASS_ENTITY);
  EXPECT_EQ(Scr_GetObjectKind(o), SCR_KIND_DEAD_ENTITY);
  EXPECT_EQ(Scr_FindEntityObject(2, SCR_CLASS_ENTITY), 0u);
  ScrValue kept = Scr_GetObjectFieldValue(o, kScriptField);
  EXPECT_EQ(SvDescribe(kept), "string 'kept'");
  // Reading the field gave the test its own reference to the string. Kept, it would make the
  // lookup of "kept" further down succeed.
  Scr_Release(kept);
  // The record still holds 50, but a dead entity object no longer reads through to it.
  EXPECT_EQ(SvDescribe(Scr_GetObjectFieldValue(o, kHealth)), "undefined");
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_FindObjectField(o, kOther), 0u); }), 1u);
  Scr_FreeDeadEntityObjects();
  EXPECT_EQ(Scr_FirstChild(o), 0u);
  // The text can no longer be found, which shows that freeing the fields released the last
  // reference to the string.
  EXPECT_EQ(ScrStr_FindText("kept"), 0u);
  EXPECT_EQ(Scr_GetObjectKind(o), SCR_KIND_DEAD_ENTITY);  // the script's reference remains
  Scr_RemoveRefToObject(o);
  EXPECT_EQ(Scr_GetObjectKind(o), SCR_KIND_FREE);
  // A record that never had an object frees nothing.
  Scr_FreeEntityObject(1, SCR_CLASS_ENTITY);
  Scr_FreeDeadEntityObjects();
}

TEST_F(Fields, AssignmentsGoToNativeFieldsOrBecomeScriptFields) {
  ScrVariableId o = Scr_GetEntityObject(0, SCR_CLASS_ENTITY);
  EXPECT_EQ(Scr_FindObjectField(o, kHealth), 0u);  // pending native field
  EXPECT_EQ(Scr_GetPendingFieldObject(), o);
  EXPECT_EQ(Scr_GetPendingFieldName(), kHealth);
  // Pool 0 and variable 0 name no real variable; they direct the value to the pending field noted
  // by the lookup above.
  Scr_SetFieldValue(0, 0, SvInt(75));
  EXPECT_EQ(g_records[0].health, 75);
  EXPECT_EQ(Scr_FindChild(o, kHealth), 0u);
  EXPECT_EQ(SvDescribe(Scr_GetObjectFieldValue(o, kHealth)), "int 75");
  // The writer refuses a string for health: it becomes a script field that shadows it.
  Scr_FindObjectField(o, kHealth);
  Scr_SetFieldValue(0, 0, SvString("lots"));
  EXPECT_EQ(g_records[0].health, 75);
  // Health is still 75 in the record, so getting the string back shows that the object's own child
  // is looked at before the reader.
  ScrValue shadow = Scr_GetObjectFieldValue(o, kHealth);
  EXPECT_EQ(SvDescribe(shadow), "string 'lots'");
  Scr_Release(shadow);
  // A name that is no native field at all.
  EXPECT_EQ(Scr_FindObjectField(o, kOther), 0u);
  // The lookup created nothing on the entity; the child comes into being only with this
  // assignment, so the next lookup returns a real id.
  Scr_SetFieldValue(0, 0, SvInt(9));
  uint32_t field = Scr_FindObjectField(o, kOther);
  ASSERT_NE(field, 0u);
  EXPECT_EQ(SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(o), field)), "int 9");
  // Structs create fields on lookup; arrays refuse them.
  ScrVariableId s = Scr_AllocStruct();
  uint32_t sf = Scr_FindObjectField(s, kOther);
  EXPECT_NE(sf, 0u);
  EXPECT_EQ(Scr_FindObjectField(s, kOther), sf);
  ScrVariableId a = Scr_AllocArray();
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_FindObjectField(a, kOther), 0u); }), 1u);
}

TEST_F(Fields, ArraysAreValuesUntilWrittenThrough) {
  ScrVariableId holder = Scr_AllocStruct();
  const uint32_t pool = Scr_PoolOf(holder);
  uint32_t first = Scr_GetOrAddChild(holder, 1), second = Scr_GetOrAddChild(holder, 2);
  ScrVariableId shared = ArrayOf({1, 2, 3});
  // The reference from ArrayOf moves into the first variable and the next line adds one for the
  // second. An object's count leaves out its first holder, so two holders give a count of 1.
  Scr_SetChildValue(pool, first, Scr_MakeObject(shared));
  Scr_SetChildValue(pool, second, Scr_MakeObject(Scr_AddRefToObject(shared)));
  // The array has two holders, so the first variable gets a copy to write to and gives up its hold
  // on the shared one. That leaves the second variable as sole holder and the count at 0.
  ScrVariableId written = Scr_EvalArrayRef(pool, first);
  EXPECT_NE(written, shared);
  Scr_SetChildValue(Scr_PoolOf(written), Scr_GetOrAddArrayIndex(written, 0), SvInt(100));
  EXPECT_EQ(Elements(written), "100,2,3");
  EXPECT_EQ(Elements(shared), "1,2,3");
  EXPECT_EQ(Scr_GetObjectRefCount(shared), 0u);
  // Now each variable has its own array: written in place.
  EXPECT_EQ(Scr_EvalArrayRef(pool, first), written);
  EXPECT_EQ(Scr_EvalArrayRef(pool, second), shared);
  // A new child holds undefined, and asking for it as an array puts an empty array in it. Any
  // other value that is no array, such as the integer set below, raises an error and yields 0.
  uint32_t empty = Scr_GetOrAddChild(holder, 3);
  ScrVariableId created = Scr_EvalArrayRef(pool, empty);
  EXPECT_EQ(Scr_GetObjectKind(created), SCR_KIND_ARRAY);
  Scr_SetChildValue(pool, empty, SvInt(4));
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_EvalArrayRef(pool, empty), 0u); }), 1u);
}

TEST_F(Fields, NativeArraysAreNeverChangedBehindTheirHolders) {
  ScrVariableId o = Scr_GetEntityObject(1, SCR_CLASS_ENTITY);
  // The record takes over the only reference, so the count of this array starts at 0.
  g_records[1].targets = Scr_MakeObject(ArrayOf({7, 8}));
  ScrVariableId native = g_records[1].targets.u.objectValue;
  // Held by the record alone: a write through the field changes it in place.
  Scr_FindObjectField(o, kTargets);
  EXPECT_EQ(Scr_EvalArrayRef(0, 0), native);
  // ReadField added a reference while the field was being looked at; a count of 0 shows it was
  // given back.
  EXPECT_EQ(Scr_GetObjectRefCount(native), 0u);
  // Scripts read a copy: the record keeps its own array to itself.
  ScrValue copy = Scr_GetObjectFieldValue(o, kTargets);
  EXPECT_NE(copy.u.objectValue, native);
  EXPECT_EQ(Elements(copy.u.objectValue), "7,8");
  EXPECT_EQ(Scr_GetObjectRefCount(native), 0u);
  Scr_Release(copy);
  // Native code handed the same array to another holder: writing through the field is
  // refused rather than changing it behind that holder's back.
  Scr_AddRefToObject(native);
  Scr_FindObjectField(o, kTargets);
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_EvalArrayRef(0, 0), 0u); }), 1u);
  Scr_FindObjectField(o, kTargets);
  EXPECT_EQ(ErrorsOf([&] { Scr_RemoveArrayElement(0, 0, SvInt(0)); }), 1u);
  EXPECT_EQ(Elements(native), "7,8");
  // Both refused operations went through ReadField, so a count still at 1 shows that the error
  // paths return the reference they were given.
  EXPECT_EQ(Scr_GetObjectRefCount(native), 1u);
  Scr_RemoveRefToObject(native);
  // Alone again: the element goes from the record's array.
  Scr_FindObjectField(o, kTargets);
  EXPECT_EQ(ErrorsOf([&] { Scr_RemoveArrayElement(0, 0, SvInt(0)); }), 0u);
  // Only key 0 was removed; the 8 is left under key 1.
  EXPECT_EQ(Elements(native), "8");
  // A native field without a value gets a script field holding a new array.
  Scr_FindObjectField(o, kName);
  ScrVariableId made = Scr_EvalArrayRef(0, 0);
  EXPECT_EQ(Scr_GetObjectKind(made), SCR_KIND_ARRAY);
  EXPECT_NE(Scr_FindChild(o, kName), 0u);
}

TEST_F(Fields, RemovingAnElementCopiesASharedArrayFirst) {
  ScrVariableId holder = Scr_AllocStruct();
  const uint32_t pool = Scr_PoolOf(holder);
  uint32_t mine = Scr_GetOrAddChild(holder, 1);
  ScrVariableId shared = ArrayOf({1, 2, 3});
  Scr_SetChildValue(pool, mine, Scr_MakeObject(Scr_AddRefToObject(shared)));  // the test holds one too
  // Key 1 holds the value 2. The variable gets its own copy without it, while the test's array
  // keeps all three elements.
  Scr_RemoveArrayElement(pool, mine, SvInt(1));
  EXPECT_EQ(Elements(shared), "1,2,3");
  EXPECT_EQ(Elements(Scr_GetChildValue(holder, mine)), "1,3");
  ScrVariableId own = Scr_GetChildValue(holder, mine);
  Scr_RemoveArrayElement(pool, mine, SvInt(40));  // absent: nothing happens
  // The variable is already sole holder of its array, so the same id must still be there after a
  // removal that finds nothing.
  EXPECT_EQ(Scr_GetChildValue(holder, mine), own);
  struct Bad {
    const char* what;
    ScrValue key;
  } bad[] = {{"float key", SvFloat(1)}, {"out of range", SvInt(8388608)}, {"vector key", SvVector(1, 2, 3)}};
  for (Bad& b : bad) EXPECT_EQ(ErrorsOf([&] { Scr_RemoveArrayElement(pool, mine, b.key); }), 1u) << b.what;
  ScrStringId k = ScrStr_FromText("string_key", 0);
  Scr_SetChildValue(Scr_PoolOf(own), Scr_GetOrAddChild(own, k), SvInt(5));
  // The call uses up the test's reference to the string, and removing the element releases the one
  // held by its key.
  Scr_RemoveArrayElement(pool, mine, Scr_MakeString(k));
  EXPECT_EQ(ScrStr_FindText("string_key"), 0u);  // key and element both let it go
  uint32_t notArray = Scr_GetOrAddChild(holder, 2);
  EXPECT_EQ(ErrorsOf([&] { Scr_RemoveArrayElement(pool, notArray, SvInt(0)); }), 1u);
  Scr_RemoveRefToObject(shared);
  Scr_RemoveRefToObject(holder);
  // Covers the failed removals as well: had an error path kept a node, the count would be below
  // the starting one.
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
}

TEST_F(Fields, ClearingFields) {
  ScrVariableId o = Scr_GetEntityObject(2, SCR_CLASS_ENTITY);
  Scr_SetEntityField(o, kScriptField, SvInt(3));
  // The slot starts with a value that must not get through: the log shows that the writer received
  // undefined, not 123.
  ScrValue slot = SvInt(123);
  Scr_ClearField(o, kScriptField, &slot);
  EXPECT_EQ(Scr_FindChild(o, kScriptField), 0u);
  EXPECT_TRUE(g_writes.empty());
  // Health is native and has no child on the object, so the clear goes to the writer.
  Scr_ClearField(o, kHealth, &slot);
  EXPECT_EQ(g_writes, std::vector<std::string>{"2.0=undefined"});
  EXPECT_EQ(g_records[2].health, 0);
  Scr_ClearField(o, kOther, &slot);  // neither: nothing
  EXPECT_EQ(g_writes.size(), 1u);
}

TEST_F(Fields, CopiedFieldsReleaseWhatTheyReplace) {
  ScrVariableId from = Scr_AllocStruct(), to = Scr_AllocStruct();
  Scr_SetChildValue(Scr_PoolOf(from), Scr_GetOrAddChild(from, 1), SvString("new value"));
  Scr_SetChildValue(Scr_PoolOf(to), Scr_GetOrAddChild(to, 1), SvString("old value"));
  Scr_SetChildValue(Scr_PoolOf(to), Scr_GetOrAddChild(to, 2), SvInt(2));
  Scr_CopyChildrenInto(from, to);
  EXPECT_EQ(ScrStr_FindText("old value"), 0u);
  EXPECT_EQ(SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(to), Scr_FindChild(to, 1))), "string 'new value'");
  // Strings count every holder, unlike objects: 2 means one reference in each struct.
  EXPECT_EQ(ScrStr_GetRefCount(ScrStr_FindText("new value")), 2u);
  // Entity fields follow a record that takes another's place.
  ScrVariableId e = Scr_GetEntityObject(0, SCR_CLASS_ENTITY);
  Scr_SetEntityField(e, kScriptField, SvInt(8));
  // Record 3 had no object before this; the copy creates one, and its field keeps it in the map.
  Scr_CopyEntityFields(0, 3, SCR_CLASS_ENTITY);
  ScrVariableId copy = Scr_FindEntityObject(3, SCR_CLASS_ENTITY);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(SvDescribe(Scr_GetObjectFieldValue(copy, kScriptField)), "int 8");
  // Removes the fields but leaves the object itself in the map, unlike Scr_FreeEntityObject.
  Scr_ClearEntityObject(0, SCR_CLASS_ENTITY);
  EXPECT_EQ(Scr_FirstChild(e), 0u);
  EXPECT_EQ(Scr_FindEntityObject(0, SCR_CLASS_ENTITY), e);
}

TEST_F(Fields, ArrayKeysOldestFirst) {
  ScrVariableId array = Scr_AllocArray();
  ScrVariableId keyObject = Scr_AllocStruct();
  Scr_GetOrAddChild(array, ScrStr_FromText("first", 0));
  ScrStr_Release(ScrStr_FindText("first"));  // the key holds it
  Scr_GetOrAddArrayIndex(array, 12);
  Scr_GetOrAddObjectKeyChild(array, keyObject);
  ScrVariableId keys = Scr_CollectArrayKeys(array);
  std::vector<std::string> seen;
  for (int32_t i = 0; i < 3; ++i)
    seen.push_back(SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(keys), Scr_FindArrayIndex(keys, i))));
  EXPECT_EQ(seen, (std::vector<std::string>{"string 'first'", "int 12", "object kind 19"}));
  // Three holders give a count of 2, since the first is not counted.
  EXPECT_EQ(Scr_GetObjectRefCount(keyObject), 2u);  // test, array key, keys array
  Scr_RemoveRefToObject(keys);
  EXPECT_EQ(Scr_GetObjectRefCount(keyObject), 1u);
  ScrValue key;
  ASSERT_TRUE(Scr_GetFirstArrayKey(array, &key));
  EXPECT_EQ(SvDescribe(key), "string 'first'");
  ASSERT_TRUE(Scr_GetNextArrayKey(array, key, &key));
  EXPECT_EQ(SvDescribe(key), "int 12");
  ASSERT_TRUE(Scr_GetNextArrayKey(array, key, &key));
  EXPECT_EQ(key.u.objectValue, keyObject);
  EXPECT_EQ(ErrorsOf([&] { EXPECT_FALSE(Scr_GetNextArrayKey(array, key, &key)); }), 1u);  // object keys cannot be asked
  EXPECT_EQ(ErrorsOf([&] { EXPECT_TRUE(Scr_GetNextArrayKey(array, SvInt(12), &key)); }), 0u);
  // With the object key gone, 12 is the last key. Asking for the one after it is a normal end and
  // returns false without an error, while asking after 13, which is not in the array, raises one.
  Scr_RemoveObjectKeyChild(array, keyObject);
  EXPECT_EQ(ErrorsOf([&] { EXPECT_FALSE(Scr_GetNextArrayKey(array, SvInt(12), &key)); }), 0u);  // the newest
  EXPECT_EQ(ErrorsOf([&] { Scr_GetNextArrayKey(array, SvInt(13), &key); }), 1u);
  ScrVariableId empty = Scr_AllocArray();
  EXPECT_FALSE(Scr_GetFirstArrayKey(empty, &key));
}

TEST_F(Fields, UnreachableStructsAreSweptCyclesIncluded) {
  Scr_CreateGlobalArrayVariable();
  ScrVariableId global = Scr_GetChildScrValue(0, Scr_GetGlobalArrayVariable()).u.objectValue;
  ScrVariableId reachable = Scr_AllocStruct();
  Scr_SetChildValue(Scr_PoolOf(global), Scr_GetOrAddArrayIndex(global, 0), Scr_MakeObject(reachable));
  ScrVariableId a = Scr_AllocStruct(), b = Scr_AllocStruct();
  // Each struct ends up held only by the other. Both counts stand at 0, which still means one
  // holder each, so counting alone would never free them.
  Scr_SetChildValue(Scr_PoolOf(a), Scr_GetOrAddChild(a, 1), Scr_MakeObject(b));
  Scr_SetChildValue(Scr_PoolOf(b), Scr_GetOrAddChild(b, 1), Scr_MakeObject(Scr_AddRefToObject(a)));
  Scr_RemoveRefToObject(a);  // only the cycle holds them now
  // Marking starts from the global array, so it has to be filled before this and marked before the
  // sweep. The marks are cleared afterwards so that a later pass does not take them for its own.
  Scr_MarkReachable();
  Scr_FreeUnmarkedStructs();
  EXPECT_EQ(Scr_GetObjectKind(a), SCR_KIND_FREE);
  EXPECT_EQ(Scr_GetObjectKind(b), SCR_KIND_FREE);
  EXPECT_EQ(Scr_GetObjectKind(reachable), SCR_KIND_STRUCT);
  Scr_ClearMarks();
  Scr_FreeGlobalArrayVariable();
}

TEST_F(Fields, CastObjectKeepsTheObjectInTheScratchVariable) {
  uint32_t scratch = Scr_AllocDetachedVariable(0);
  ScrVariableId s = Scr_AllocStruct();
  ScrValue v = Scr_MakeObject(s);
  // The scratch variable takes over the struct's reference, so the id returned stays good for as
  // long as the scratch variable holds it.
  EXPECT_EQ(Scr_CastObject(scratch, &v), s);
  EXPECT_EQ(Scr_GetChildScrValue(0, scratch).u.objectValue, s);
  ScrValue array = Scr_MakeObject(Scr_AllocArray());
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_CastObject(scratch, &array), 0u); }), 1u);
  ScrValue number = SvInt(3);
  EXPECT_EQ(ErrorsOf([&] { EXPECT_EQ(Scr_CastObject(scratch, &number), 0u); }), 1u);
  Scr_FreeChildRecord(0, scratch);
  // The struct went with the scratch variable; the array has to be gone too, so the refused cast
  // must have released it.
  EXPECT_EQ(Scr_CountLiveObjects(), 2);  // the two class maps
}

TEST_F(Fields, KeyTypeTable) {
  HunkUser* program = Hunk_UserCreate(65536, "test.program", true, 0);
  HunkUser* canonical = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
  Scr_AllocCanonicalBuffer(canonical);
  Scr_SetKeyTypeAllocator(program);
  // {id 430, vector}, {named "origin_offset", float}, {id 12, integer}
  const uint8_t source[] = {0xAE, 0x01, 4, 0, 0, 'o', 'r', 'i', 'g', 'i', 'n', '_', 'o', 'f', 'f', 's', 'e', 't', 0, 5, 12, 0, 6};
  Scr_AddKeyTypeEntries(source, sizeof(source));
  int32_t type = -1;
  // A hit returns the id that was asked for and sets the type; a miss returns 0.
  EXPECT_EQ(Scr_LookupFieldType(430, &type), 430u);
  EXPECT_EQ(type, SCR_VECTOR);
  ScrCanonicalId named = ScrStr_Canonical("origin_offset");
  EXPECT_EQ(Scr_LookupFieldType(named, &type), named);
  EXPECT_EQ(type, SCR_FLOAT);
  EXPECT_EQ(Scr_LookupFieldType(12, &type), 12u);
  EXPECT_EQ(type, SCR_INTEGER);
  EXPECT_EQ(Scr_LookupFieldType(13, &type), 0u);
  const uint8_t* table = Scr_GetKeyTypeTable();
  // Three records end at offset 9, so each takes three bytes, including the one that was given by
  // name.
  EXPECT_EQ(table[9], 0);  // three packed records, then the terminator
  EXPECT_EQ(table[10], 0);
  Scr_ForgetKeyTypeTable();
  EXPECT_EQ(Scr_LookupFieldType(430, &type), 0u);
  // No zone holds the key type source: a drop error, and an empty table.
  EXPECT_TRUE(QzTest_Unwound([] { Scr_LoadKeyTypeTable(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "cannot find '*'");
  EXPECT_EQ(Scr_LookupFieldType(430, &type), 0u);
  // The table and the canonical buffer were set up with these two hunks, so both are forgotten
  // before the hunks are destroyed.
  Scr_ForgetKeyTypeTable();
  Scr_ForgetCanonicalBuffer();
  Hunk_UserDestroy(canonical);
  Hunk_UserDestroy(program);
}

}  // namespace
