// Anim sets, the two fixed trees of script models, tree instances and their accessors.
#include <cstring>

#include "anim/anim_records.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/error.h"
#include "core/strings.h"
#include "database/asset_hash.h"

// Only the count is written. The parent of entry 0 is set by no blend node yet can be read by
// XAnim_SetBlendNode, so alloc must return zeroed memory.
XAnimSet* XAnim_CreateAnimSet(const char*, int32_t count, XAnimAllocFn alloc) {
  auto* set = static_cast<XAnimSet*>(alloc(static_cast<int32_t>(XAnimSet_Size(count))));
  set->count = count;
  return set;
}

// A childCount of 0 is what marks an entry as a primitive. The parent link is not touched; it
// comes from the blend node that owns the entry.
void XAnim_SetPrimitive(XAnimSet* set, int32_t index, const char* animName) {
  set->entries[index].childCount = 0;
  set->entries[index].parts.animation = static_cast<XAnim*>(DB_FindAssetHeader(ASSET_TYPE_XANIM, animName, 1).data);
}

// The child count is tested first because parts.node has a meaning only for entries with children.
static bool IsAdditiveNode(const XAnimSetEntry& e) {
  return e.childCount != 0 && (e.parts.node.flags & XANIM_NODE_ADDITIVE) != 0;
}

// Children occupy consecutive entries: index 2 with firstChild 5 and childCount 3 makes 2 the
// parent of 5, 6 and 7. Set a node after its parent, since the additive check climbs links that
// the parent's own call writes.
void XAnim_SetBlendNode(XAnimSet* set, int32_t index, const char*, int32_t firstChild, int32_t childCount,
                        uint16_t flags) {
  XAnimSetEntry& e = set->entries[index];
  e.childCount = static_cast<uint16_t>(childCount);
  e.parts.node.flags = flags;
  e.parts.node.firstChild = static_cast<uint16_t>(firstChild);
  for (int32_t i = 0; i < childCount; ++i) set->entries[firstChild + i].parent = static_cast<uint16_t>(index);
  if (childCount == 0 || !(flags & XANIM_NODE_ADDITIVE)) return;
  for (uint32_t up = e.parent; up != 0; up = set->entries[up].parent) {
    if (IsAdditiveNode(set->entries[up])) Com_RaiseError(ERR_DROP, ERR_LITERAL "Do not nest additives");
  }
}

namespace {

// Declared ahead because the two marking functions call each other.
void MarkSyncEntry(XAnimSet* set, int32_t index, bool looping);

void MarkSyncChildren(XAnimSet* set, int32_t index, bool looping) {
  const XAnimSetEntry& e = set->entries[index];
  for (int32_t i = 0; i < e.childCount; ++i) MarkSyncEntry(set, e.parts.node.firstChild + i, looping);
}

// Hands the sync kind of the group down to the nodes and checks that the primitives loop the same
// way.
void MarkSyncEntry(XAnimSet* set, int32_t index, bool looping) {
  XAnimSetEntry& e = set->entries[index];
  if (e.childCount != 0) {
    // A flag already present means that a node inside the group asked for sync itself. It also
    // means a set can be validated only once if a sync root has nodes below it.
    if (e.parts.node.flags & (XANIM_NODE_LOOPSYNC | XANIM_NODE_NONLOOPSYNC)) {
      int32_t levels = 0;
      for (int32_t at = index; set->entries[at].childCount != 0; at = set->entries[at].parts.node.firstChild) ++levels;
      Com_RaiseError(ERR_DROP, ERR_LITERAL "animation sync given twice, %d nodes above '%s'", levels,
                     va("%i", index));
    }
    e.parts.node.flags |= looping ? XANIM_NODE_LOOPSYNC : XANIM_NODE_NONLOOPSYNC;
    MarkSyncChildren(set, index, looping);
    return;
  }
  const XAnim* anim = e.parts.animation;
  const char* name = anim ? anim->name : "";
  if (!anim || DB_IsAssetMissingOrDefault(ASSET_TYPE_XANIM, name)) {
    // The loop flag is read from the animation next, so this relies on the error not returning.
    Com_RaiseError(ERR_DROP, ERR_LITERAL "Cannot find 'xanim/%s'.", name);
  }
  const bool animLoops = (anim->flags & XANIM_FLAG_LOOPING) != 0;
  if (looping != animLoops) {
    if (looping) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "animation '%s' cannot be sync looping and nonlooping", name);
    } else {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "animation '%s' cannot be sync nonlooping and looping", name);
    }
  }
}

// Descends until it meets the topmost node with a sync flag, makes it the sync root and leaves the
// rest of that branch to MarkSyncChildren. Branches without sync flags pass unchanged.
void ValidateSyncNode(XAnimSet* set, int32_t index) {
  XAnimSetEntry& e = set->entries[index];
  if (e.childCount == 0) return;
  // The two low bits are the looping and nonlooping sync flags, so 3 means both were given.
  const uint16_t s = e.parts.node.flags & 3;
  if (s == 0) {
    for (int32_t i = 0; i < e.childCount; ++i) ValidateSyncNode(set, e.parts.node.firstChild + i);
    return;
  }
  if (s == 3) Com_RaiseError(ERR_DROP, ERR_LITERAL "animation cannot be sync looping and sync nonlooping");
  e.parts.node.flags |= XANIM_NODE_SYNC_ROOT;
  MarkSyncChildren(set, index, s == XANIM_NODE_LOOPSYNC);
}

// The fixed trees: the tree record and its set in one zero-filled block.
struct SingleAnimBlock {
  XAnimTree tree;
  int32_t count;
  XAnimSetEntry entries[2];
};
struct DoubleAnimBlock {
  XAnimTree tree;
  int32_t count;
  XAnimSetEntry entries[3];
};
static_assert(offsetof(SingleAnimBlock, count) + offsetof(XAnimSet, entries) - offsetof(XAnimSet, count) ==
                  offsetof(SingleAnimBlock, entries),
              "the set follows the tree");

// Tree and set share one allocation: the set must not be freed on its own and is gone once the
// tree is freed.
template <class Block>
XAnimTree* CreateFixedTree(const char* const* names, int32_t count) {
  auto* block = static_cast<Block*>(Anim_AllocBlock(sizeof(Block)));
  // The zero fill also gives the animations parent 0, the blend root, which is why
  // XAnim_SetBlendNode is not needed here.
  std::memset(block, 0, sizeof(Block));
  auto* set = reinterpret_cast<XAnimSet*>(&block->count);
  // One more than the animations, for the root: 2 for a single tree, 3 for a double one.
  set->count = count + 1;
  set->entries[0].childCount = static_cast<uint16_t>(count);
  set->entries[0].parts.node.firstChild = 1;
  for (int32_t i = 0; i < count; ++i) XAnim_SetPrimitive(set, i + 1, names[i]);
  block->tree.anims = set;
  block->tree.rootInfo = 0;
  return &block->tree;
}

// Freeing the root record frees all below it and sets rootInfo to 0, so a second call does
// nothing.
void FreeInfos(XAnimTree* tree) {
  if (tree->rootInfo) XAnimInfo_Free(tree, tree->rootInfo);
}

}  // namespace

// Call this once all entries below index are set, because the walk follows child ranges and reads
// the animations' flags.
void XAnim_ValidateSyncFlags(XAnimSet* set, int32_t index, const char*) { ValidateSyncNode(set, index); }

XAnimTree* XAnim_CreateSingleAnimTree(const char* animName) {
  const char* names[1] = {animName};
  return CreateFixedTree<SingleAnimBlock>(names, 1);
}

XAnimTree* XAnim_CreateDoubleAnimTree(const char* first, const char* second) {
  const char* names[2] = {first, second};
  return CreateFixedTree<DoubleAnimBlock>(names, 2);
}

// The tree only refers to the set, which may serve other trees and must outlive this one.
XAnimTree* XAnimTree_Create(XAnimSet* set, XAnimAllocFn alloc) {
  auto* tree = static_cast<XAnimTree*>(alloc(static_cast<int32_t>(sizeof(XAnimTree))));
  tree->anims = set;
  tree->rootInfo = 0;
  return tree;
}

// Only for trees from XAnim_CreateSingleAnimTree: the block is given back with that type's size.
// The tree is the block's first member, so its address is the block's address.
void XAnimTree_FreeSingle(XAnimTree* tree) {
  FreeInfos(tree);
  Anim_FreeBlock(tree, sizeof(SingleAnimBlock));
}

void XAnimTree_FreeDouble(XAnimTree* tree) {
  FreeInfos(tree);
  Anim_FreeBlock(tree, sizeof(DoubleAnimBlock));
}

// With a null free the infos are still released and the tree's memory stays with the caller. The
// set is not freed in either case.
void XAnimTree_Free(XAnimTree* tree, XAnimFreeFn free) {
  FreeInfos(tree);
  if (free) free(tree, static_cast<int32_t>(sizeof(XAnimTree)));
}

void XAnimTree_Clear(XAnimTree* tree) { FreeInfos(tree); }

void DObj_ClearAnimTree(DObj* obj) {
  if (obj->tree) XAnimTree_Clear(obj->tree);
}

// Copying the bytes avoids any demand on the record's type or alignment; it must hold at least the
// size of a pointer.
void* Com_GetFirstPointer(const void* record) {
  void* p;
  std::memcpy(&p, record, sizeof p);
  return p;
}

bool XAnim_IsPrimitive(const XAnimSet* set, int32_t index) { return set->entries[index].childCount == 0; }
int32_t XAnim_GetChildCount(const XAnimSet* set, int32_t index) { return set->entries[index].childCount; }
// The child number is not checked and must be from 0 up to the child count minus 1.
int32_t XAnim_GetChildAnimIndex(const XAnimSet* set, int32_t index, int32_t child) {
  return set->entries[index].parts.node.firstChild + child;
}

// Blend nodes have no name of their own, so their index is returned as text;
// XAnim_GetPrimitiveName gives an empty string for them instead.
const char* XAnim_GetName(const XAnimSet* set, int32_t index) {
  if (set->entries[index].childCount != 0) return va("%i", index);
  return set->entries[index].parts.animation->name;
}

const char* XAnim_GetPrimitiveName(const XAnimSet* set, int32_t index) {
  if (set->entries[index].childCount != 0) return "";
  return set->entries[index].parts.animation->name;
}

// For a node the answer comes from its sync flag, so nodes inside a group report it only after
// XAnim_ValidateSyncFlags has run.
bool XAnim_IsLooped(const XAnimSet* set, int32_t index) {
  const XAnimSetEntry& e = set->entries[index];
  if (e.childCount != 0) return (e.parts.node.flags & XANIM_NODE_LOOPSYNC) != 0;
  return (e.parts.animation->flags & XANIM_FLAG_LOOPING) != 0;
}

// For primitives only, as the entry's parts are read as an animation without a test: 60 frames at
// 30 per second give 2.0.
float XAnim_GetLengthSeconds(const XAnimSet* set, int32_t index) {
  const XAnim* a = set->entries[index].parts.animation;
  return static_cast<float>(a->numframes) / a->frameRate;
}

// The fraction is cut off, not rounded: 50 frames at 30 per second give 1666.
int32_t XAnim_GetLengthMsec(const XAnimSet* set, int32_t index) {
  const XAnim* a = set->entries[index].parts.animation;
  return static_cast<int32_t>(static_cast<float>(a->numframes) / a->frameRate * 1000.0f);
}

// Looks only at the root's child count, so other sets with exactly two children under the root
// also answer true.
bool XAnimTree_IsDouble(const XAnimTree* tree) { return tree->anims->entries[0].childCount == 2; }
const char* XAnimTree_GetFirstAnimName(const XAnimTree* tree) { return tree->anims->entries[1].parts.animation->name; }
// Entry 2 does not exist in a single tree, so ask XAnimTree_IsDouble first.
const char* XAnimTree_GetSecondAnimName(const XAnimTree* tree) {
  return tree->anims->entries[2].parts.animation->name;
}
