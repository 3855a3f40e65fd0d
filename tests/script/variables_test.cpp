/*
 * Exercises the store behind script values: numbered objects whose children are records in one of
 * two pools, chosen by whether the object's number is odd or even. A child is found by object and
 * key, and one key space holds strings, objects and integers. Storing a value in a child hands
 * over the caller's reference, and dropping an object's last reference frees its children and what
 * they hold. Objects and vectors count only holders beyond the first, so a new one has count 0,
 * while strings count every holder. Many tests therefore end by checking that objects, children,
 * strings or tree nodes are back at their starting level.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "script_test_support.h"

namespace {

using Variables = ScriptRuntime;

TEST_F(Variables, NewObjectsGoToTheLessUsedPoolNearTheLastOne) {
  ScrVariableId a = Scr_AllocStruct();
  EXPECT_EQ(a % 2, 1u);  // equal pools: the odd one
  EXPECT_TRUE(a == 3 || a % 16 == 1) << a;
  // An object without children does not change the pool counts, so the choice stays with the odd
  // pool and takes the next odd number.
  ScrVariableId b = Scr_AllocStruct();
  EXPECT_EQ(b, a + 2);
  Scr_GetOrAddChild(a, 100);  // pool 1 now holds more children
  EXPECT_EQ(Scr_GetChildCount(1), 1);
  ScrVariableId c = Scr_AllocStruct();
  EXPECT_EQ(c % 2, 0u);
  // Clearing the low four bits compares blocks of 16 numbers: the even object comes from the same
  // block as the last odd one.
  EXPECT_EQ(c & ~15u, b & ~15u);
  Scr_GetOrAddChild(c, 100);
  EXPECT_EQ(Scr_GetChildCount(0), 1);
  EXPECT_EQ(Scr_AllocStruct() % 2, 1u);  // ties go to the odd pool
}

TEST_F(Variables, OneChildPerKey) {
  ScrVariableId o = Scr_AllocStruct();
  uint32_t first = Scr_GetOrAddChild(o, 7);
  EXPECT_EQ(Scr_GetOrAddChild(o, 7), first);
  // Shares its low 16 bits with key 7, so the two stay apart only if the whole key is compared.
  uint32_t second = Scr_GetOrAddChild(o, 0x30007);
  EXPECT_NE(second, first);
  EXPECT_EQ(Scr_FindChild(o, 7), first);
  // 0 stands for "no child", both in lookups and at the end of a sibling chain.
  EXPECT_EQ(Scr_FindChild(o, 8), 0u);
  // Newest first.
  EXPECT_EQ(Scr_FirstChild(o), second);
  EXPECT_EQ(Scr_NextSibling(Scr_PoolOf(o), second), first);
  EXPECT_EQ(Scr_NextSibling(Scr_PoolOf(o), first), 0u);
  EXPECT_EQ(Scr_LastChild(o), first);
  // Goes behind the existing children, whereas Scr_GetOrAddChild puts a new one in front.
  uint32_t oldest = Scr_AddChildLast(o, 9);
  EXPECT_EQ(Scr_LastChild(o), oldest);
  Scr_RemoveChild(o, 7);
  EXPECT_EQ(Scr_FindChild(o, 7), 0u);
  EXPECT_EQ(Scr_FindChild(o, 0x30007), second);
  // Key 7 is already gone; this variant accepts a missing key.
  Scr_RemoveChildIfPresent(o, 7);
  // The two children still present, keys 0x30007 and 9, must go with the object.
  Scr_RemoveRefToObject(o);
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(Scr_GetChildCount(0) + Scr_GetChildCount(1), 0);
}

// A string or object used as an array key is held by the array until that key is removed; an
// integer key holds nothing.
TEST_F(Variables, ArrayKeysHoldWhatTheyName) {
  ScrVariableId array = Scr_AllocArray();
  ScrStringId name = ScrStr_FromText("array_key_name", 0);
  ScrVariableId keyObject = Scr_AllocStruct();
  Scr_GetOrAddChild(array, name);
  Scr_GetOrAddObjectKeyChild(array, keyObject);
  Scr_GetOrAddArrayIndex(array, -5);
  EXPECT_EQ(Scr_GetArraySize(array), 3u);
  // One reference from ScrStr_FromText and one from the key.
  EXPECT_EQ(ScrStr_GetRefCount(name), 2u);
  // The creator is not counted, so 1 means the key is an additional holder.
  EXPECT_EQ(Scr_GetObjectRefCount(keyObject), 1u);
  Scr_RemoveChild(array, name);
  EXPECT_EQ(ScrStr_GetRefCount(name), 1u);
  ScrStr_Release(name);
  EXPECT_EQ(ScrStr_FindText("array_key_name"), 0u);
  Scr_RemoveRefToObject(keyObject);  // the key still holds it
  EXPECT_EQ(Scr_GetObjectKind(keyObject), SCR_KIND_STRUCT);
  // Removing the key drops the last holder, which frees the object.
  Scr_RemoveObjectKeyChild(array, keyObject);
  EXPECT_EQ(Scr_GetObjectKind(keyObject), SCR_KIND_FREE);
  EXPECT_EQ(Scr_GetArraySize(array), 1u);
  Scr_RemoveArrayIndex(array, -5);
  EXPECT_EQ(Scr_GetArraySize(array), 0u);
}

// An integer key is the index plus 0x800000. The highest index, 8388607, gives 0xFFFFFF; the
// lowest, -8089600, gives 0x49000. Object keys start at 0x40000, so 0x40007 is object 7, and the
// keys below that are strings.
TEST_F(Variables, IntegerKeyRange) {
  struct Case {
    int32_t index;
    bool valid;
  } cases[] = {{-8089600, true}, {8388607, true}, {-8089601, false}, {8388608, false}, {0, true},
               {-1, true},       {INT32_MIN, false}, {INT32_MAX, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Scr_IsValidArrayIndex(c.index), c.valid) << c.index;
    // Only indices in range may be turned into keys, so the rejected ones stop here.
    if (!c.valid) continue;
    ScrValue key = Scr_DecodeKey(Scr_IntKey(c.index));
    EXPECT_EQ(key.type, SCR_INTEGER);
    EXPECT_EQ(key.u.intValue, c.index);
    EXPECT_GE(Scr_IntKey(c.index), SCR_KEY_INTEGER_BASE) << c.index;
  }
  EXPECT_EQ(SvDescribe(Scr_DecodeKey(0x800005)), "int 5");
  ScrValue object = Scr_DecodeKey(0x40007);
  EXPECT_EQ(object.type, SCR_OBJECT);
  EXPECT_EQ(object.u.objectValue, 7u);
  EXPECT_EQ(Scr_DecodeKey(0x3FFFF).type, SCR_STRING);
}

TEST_F(Variables, CopiedArraysAreDeepAndStructsShared) {
  ScrVariableId source = Scr_AllocArray();
  ScrVariableId inner = Scr_AllocArray();
  ScrVariableId shared = Scr_AllocStruct();
  // Appended with the "Last" variant so that the children keep the order 0, 1, 2; adding at the
  // front would reverse it.
  Scr_SetChildValue(Scr_PoolOf(inner), Scr_AddArrayIndexLast(inner, 0), SvInt(11));
  Scr_SetChildValue(Scr_PoolOf(source), Scr_AddArrayIndexLast(source, 0), Scr_MakeObject(inner));
  Scr_SetChildValue(Scr_PoolOf(source), Scr_AddArrayIndexLast(source, 1), Scr_MakeObject(shared));
  Scr_SetChildValue(Scr_PoolOf(source), Scr_AddArrayIndexLast(source, 2), SvString("third"));
  ScrVariableId copy = Scr_AllocArray();
  Scr_CopyArray(source, copy);
  EXPECT_EQ(Scr_GetArraySize(copy), 3u);
  // Source and copy both hold the struct: the first holder is not counted, the second makes 1.
  EXPECT_EQ(Scr_GetObjectRefCount(shared), 1u);  // one more holder
  // Same order as the source.
  std::vector<int32_t> keys;
  for (uint32_t c = Scr_FirstChild(copy); c; c = Scr_NextSibling(Scr_PoolOf(copy), c))
    keys.push_back(Scr_DecodeKey(Scr_GetChildKey(Scr_PoolOf(copy), c)).u.intValue);
  EXPECT_EQ(keys, (std::vector<int32_t>{0, 1, 2}));
  // For a child that holds an object, the raw value is the object's number.
  ScrVariableId innerCopy = Scr_GetChildValue(copy, Scr_FindArrayIndex(copy, 0));
  EXPECT_NE(innerCopy, inner);
  Scr_SetChildValue(Scr_PoolOf(innerCopy), Scr_GetOrAddArrayIndex(innerCopy, 0), SvInt(99));
  // Writing 99 into the copy's inner array must leave the 11 in the source's.
  EXPECT_EQ(Scr_GetChildScrValue(Scr_PoolOf(inner), Scr_FindArrayIndex(inner, 0)).u.intValue, 11);
  // The struct and the string "third" are held by both arrays, so they go only with the second
  // release.
  Scr_RemoveRefToObject(source);
  Scr_RemoveRefToObject(copy);
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(ScrStr_FindText("third"), 0u);
}

TEST_F(Variables, ReleasingTheLastReferenceFreesEverythingReachable) {
  ScrVariableId root = Scr_AllocStruct();
  ScrVariableId child = Scr_AllocStruct();
  Scr_SetChildValue(Scr_PoolOf(root), Scr_GetOrAddChild(root, 1), Scr_MakeObject(child));
  Scr_SetChildValue(Scr_PoolOf(child), Scr_GetOrAddChild(child, 2), SvString("deep string"));
  Scr_SetChildValue(Scr_PoolOf(child), Scr_GetOrAddChild(child, 3), SvVector(1, 2, 3));
  // Raises the count from 0 to 1. The first release takes it back to 0 and frees nothing; the
  // second finds no further holder and frees root, child and their values.
  Scr_AddRefToObject(root);
  Scr_RemoveRefToObject(root);
  EXPECT_EQ(Scr_CountLiveObjects(), 2);
  Scr_RemoveRefToObject(root);
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(ScrStr_FindText("deep string"), 0u);
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
  EXPECT_EQ(Scr_GetChildCount(0) + Scr_GetChildCount(1), 0);
}

TEST_F(Variables, VectorsCountExtraHoldersAndConstantsNever) {
  const float* v = Scr_AllocVector(1, 2, 3);
  Scr_AddRefToVector(v);
  EXPECT_EQ(Scr_GetVectorRefCount(v), 1u);
  Scr_RemoveRefToVector(v);
  // The vector is still held once and takes up two tree nodes, which come back with the next
  // release.
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_ - 2);
  Scr_RemoveRefToVector(v);
  EXPECT_EQ(MT_CountFreeNodes(), baseFreeNodes_);
  // A constant vector sits in the bytecode right after its opcode byte (non-zero).
  alignas(4) uint8_t code[16] = {0, 0, 0, 86};
  float xyz[3] = {4, 5, 6};
  std::memcpy(code + 4, xyz, sizeof(xyz));
  const float* constant = reinterpret_cast<const float*>(code + 4);
  // The non-zero byte in front of the floats marks the vector as a constant, so references are
  // ignored. One add and two removes would free a counted vector; here the bytes stay as they
  // were.
  Scr_AddRefToVector(constant);
  Scr_RemoveRefToVector(constant);
  Scr_RemoveRefToVector(constant);
  EXPECT_EQ(code[0], 0);
  EXPECT_EQ(code[1], 0);
}

TEST_F(Variables, ThreadsAndTheirRoots) {
  ScrVariableId self = Scr_AllocStruct();
  ScrVariableId top = Scr_AllocThread(self);
  ScrVariableId child = Scr_AllocChildThread(self, top);
  ScrVariableId grandchild = Scr_AllocChildThread(self, child);
  EXPECT_EQ(Scr_GetObjectKind(top), SCR_KIND_THREAD);
  EXPECT_EQ(Scr_GetParentThread(grandchild), child);
  EXPECT_EQ(Scr_GetParentThread(top), 0u);
  // Follows the parents from grandchild through child to top, whose own parent is 0.
  EXPECT_EQ(Scr_GetRootThread(grandchild), top);
  // A thread keeps its self object in aux.
  EXPECT_EQ(Scr_GetObject(grandchild)->aux, self);
  EXPECT_TRUE(Scr_IsFieldObject(grandchild));
  EXPECT_FALSE(Scr_IsFieldObject(Scr_AllocArray()));
  EXPECT_TRUE(Scr_IsThreadAlive(top));
}

TEST_F(Variables, PoolLimitsAreFatal) {
  // One child in pool 1 makes the next struct even, so the loop below fills pool 0.
  ScrVariableId odd = Scr_AllocStruct();
  Scr_GetOrAddChild(odd, 1);
  ScrVariableId even = Scr_AllocStruct();
  ASSERT_EQ(even % 2, 0u);
  // One record fewer than the pool size can be used, as child 0 means "none".
  for (int32_t i = 0; i < SCR_CHILD_POOL_SIZE - 1; ++i) Scr_AddArrayIndexFirst(even, i);
  EXPECT_EQ(Scr_GetChildCount(0), SCR_CHILD_POOL_SIZE - 1);
  EXPECT_EQ(QzTest_FatalMessage([&] { Scr_AddChildFirst(even, 0x123); }), "exceeded maximum number of child0 script variables");
  // Clears the state left by the caught fatal error before the store is used again.
  Com_ResetErrorStateForTest();
  Scr_GetOrAddChild(odd, 2);  // pool 1 still has room
  EXPECT_EQ(Scr_GetChildCount(1), 2);
}

TEST_F(Variables, ObjectRecordsRunOut) {
  // None of these structs has children, so each choice is a tie in favour of odd numbers. Reaching
  // this total means that allocation moves on to even numbers once the odd ones are used up.
  for (int32_t i = 0; i < SCR_OBJECT_COUNT - 2; ++i) Scr_AllocStruct();
  EXPECT_EQ(QzTest_FatalMessage([] { Scr_AllocStruct(); }), "exceeded maximum number of parent script variables");
}

// The count is 16 bits wide and starts at 0, so 0xFFFF adds fill it. One more would wrap to 0 and
// make a widely held object look as if it had a single holder.
TEST_F(Variables, ObjectReferenceCountsNeverWrap) {
  ScrVariableId o = Scr_AllocStruct();
  for (int32_t i = 0; i < 0xFFFF; ++i) Scr_AddRefToObject(o);
  EXPECT_EQ(Scr_GetObjectRefCount(o), 0xFFFFu);
  EXPECT_EQ(QzTest_FatalMessage([&] { Scr_AddRefToObject(o); }), "script object " + std::to_string(o) + " has too many references");
}

TEST_F(Variables, DetachedVariablesBelongToNoObject) {
  // Has parent 0 but still takes a record of pool 0 and counts there, so it must be freed by hand.
  uint32_t v = Scr_AllocDetachedVariable(0);
  EXPECT_EQ(Scr_GetChild(0, v)->parent, 0);
  EXPECT_EQ(Scr_GetChildType(0, v), SCR_UNDEFINED);
  EXPECT_EQ(Scr_GetChildCount(0), 1);
  Scr_SetChildValue(0, v, SvString("detached"));
  // Freeing the record also releases the value in it.
  Scr_FreeChildRecord(0, v);
  EXPECT_EQ(ScrStr_FindText("detached"), 0u);
  EXPECT_EQ(Scr_GetChildCount(0), 0);
  Scr_CreateGlobalArrayVariable();
  uint32_t global = Scr_GetGlobalArrayVariable();
  ASSERT_NE(global, 0u);
  // A second call keeps the existing variable instead of replacing it.
  Scr_CreateGlobalArrayVariable();
  EXPECT_EQ(Scr_GetGlobalArrayVariable(), global);
  EXPECT_EQ(SvDescribe(Scr_GetChildScrValue(0, global)), "object kind 22");
  Scr_FreeGlobalArrayVariable();
  EXPECT_EQ(Scr_CountLiveObjects(), 0);
  EXPECT_EQ(Scr_GetChildCount(0), 0);
}

}  // namespace
