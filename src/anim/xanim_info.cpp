// The pool of anim infos: playing nodes and primitives of every tree, their bone maps,
// copies, time and rate accessors, and their archive.
#include <cstring>

#include "anim/anim_records.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "core/memfile.h"
#include "core/threads.h"

namespace {

// Records link to one another by 16-bit index, and index 0 means "none". Record 0 can therefore
// never play: it closes the free ring. A live record is in its parent's child list instead, where
// prev 0 marks the first child and next 0 the last.
XAnimInfo s_infos[XANIM_INFO_COUNT];  // record 0: sentinel, its next heads the free list
ScrStringId s_endName;
// Counts records handed out by XAnimInfo_Alloc and not yet freed; both change it inside the pool's
// critical section.
int32_t s_inUse;

// Returns a reference so that callers can read the head of a sibling list and also replace it.
// Parent 0 selects the tree's root link, which works because record 0 is never a parent.
uint16_t& LinkToFirst(XAnimTree* tree, uint16_t parent) {
  return parent ? s_infos[parent].firstChild : tree->rootInfo;
}

// The record's length is not stored beside its id, so it is worked out from byte 32, the bone
// count that XAnim_BuildBoneMap puts after the 32-byte mask.
void ReleaseBoneMap(ScrStringId map) {
  if (!map) return;
  const uint8_t* bytes = Anim_RecordBytes(map);
  Anim_ReleaseRecord(map, XAnimBoneMap_Length(bytes[32]));
}

}  // namespace

// Leaves links, bone map and animation alone. The notify name is overwritten without releasing its
// reference, so a record must hold none when it comes here, as is the case straight after
// XAnimInfo_Alloc.
void XAnimInfo_ClearState(XAnimInfo* info) {
  std::memset(&info->state, 0, sizeof info->state);
  info->nextNote = -1;
  info->notifyName = 0;
  info->noteCallbackKind = 0;
  info->notifyChild = 0;
}

// Links all records into one ring through the sentinel, so the first allocation gets record 1.
// Bone maps and names of records still playing are not released, so free the trees before calling
// this again.
void XAnimInfo_InitPool() {
  for (int32_t i = 0; i < XANIM_INFO_COUNT; ++i) {
    // Adding the count before taking 1 away keeps the value from going negative: record 0 gets the
    // last record as its prev.
    s_infos[i].prev = static_cast<uint16_t>((i + XANIM_INFO_COUNT - 1) % XANIM_INFO_COUNT);
    s_infos[i].next = static_cast<uint16_t>((i + 1) % XANIM_INFO_COUNT);
  }
  std::memset(&s_infos[0].state, 0, sizeof s_infos[0].state);
  s_inUse = 0;
  XAnim_ResetNoteCallbacks();
  s_endName = ScrStr_FromTextWithCategory("end", 0, 3);
}

void XAnimInfo_ReleaseEndName() {
  if (s_endName) ScrStr_ReleaseReference(s_endName);
  s_endName = 0;
}

ScrStringId XAnimInfo_GetEndName() { return s_endName; }
// There is no range check, and index 0 yields the sentinel rather than null, so callers test the
// index and not the pointer.
XAnimInfo* XAnimInfo_Get(uint32_t index) { return &s_infos[index]; }
int32_t XAnimInfo_CountInUse() { return s_inUse; }

// Takes a free record and links it among the parent's children, which stay sorted by animIndex.
// The record takes over the caller's reference to boneMap. State, notify fields and nextNote still
// hold old values, so the caller must set them.
uint16_t XAnimInfo_Alloc(XAnimTree* tree, ScrStringId boneMap, uint16_t animIndex, uint16_t parent,
                         bool appendAfterEqual) {
  Sys_EnterCritSect(CRITSECT_XANIM_INFO);
  const uint16_t index = s_infos[0].next;
  if (index == 0) {
    // The lock is left first so that the error path does not hold it.
    Sys_LeaveCritSect(CRITSECT_XANIM_INFO);
    Sys_Error("exceeded maximum number of anim info");
  }
  s_infos[0].next = s_infos[index].next;
  // If this was the last free record, the index here is 0 and the sentinel ends up linked to
  // itself, which is the empty list.
  s_infos[s_infos[index].next].prev = 0;
  ++s_inUse;
  Sys_LeaveCritSect(CRITSECT_XANIM_INFO);

  // From here on no lock is held, so two threads must not change the same tree at once.
  uint16_t prev = 0;
  uint16_t next = LinkToFirst(tree, parent);
  while (next) {
    const uint16_t at = s_infos[next].animIndex;
    // With siblings 3, 5, 5 and a new 5, appendAfterEqual puts it behind both fives; otherwise it
    // goes before the first, where XAnimInfo_Find meets it first.
    if (appendAfterEqual ? at > animIndex : at >= animIndex) break;
    prev = next;
    next = s_infos[next].next;
  }
  XAnimInfo* info = &s_infos[index];
  info->prev = prev;
  info->next = next;
  info->animIndex = animIndex;
  info->firstChild = 0;
  info->parent = parent;
  info->boneMap = boneMap;
  // The parts are copied, so node flags changed in the set later do not reach this record. Sync
  // flags must be settled before infos are created.
  info->animation = tree->anims->entries[animIndex].parts;
  if (next) s_infos[next].prev = index;
  if (prev) {
    s_infos[prev].next = index;
  } else {
    LinkToFirst(tree, parent) = index;
  }
  return index;
}

// Frees the record with everything below it. A bone map marks a primitive, which has no children;
// for a node, each recursive call unlinks the first child, so the loop runs until the list is
// empty.
void XAnimInfo_Free(XAnimTree* tree, uint16_t index) {
  XAnimInfo* info = &s_infos[index];
  if (info->boneMap) {
    ReleaseBoneMap(info->boneMap);
    info->boneMap = 0;
  } else {
    while (info->firstChild) XAnimInfo_Free(tree, info->firstChild);
  }
  if (info->prev) {
    s_infos[info->prev].next = info->next;
  } else {
    // For the root, parent 0 leads to tree->rootInfo, which becomes 0 and leaves the tree empty
    // but usable.
    LinkToFirst(tree, info->parent) = info->next;
  }
  if (info->next) s_infos[info->next].prev = info->prev;
  if (info->notifyName) ScrStr_ReleaseReference(info->notifyName);
  info->notifyName = 0;
  info->nextNote = -1;
  info->prev = 0;
  Sys_EnterCritSect(CRITSECT_XANIM_INFO);
  info->next = s_infos[0].next;
  s_infos[info->next].prev = index;
  // Freed records go to the front and are the next to be handed out, so an index kept after this
  // call may soon name another animation.
  s_infos[0].next = index;
  --s_inUse;
  Sys_LeaveCritSect(CRITSECT_XANIM_INFO);
}

// Searches depth first, the start record before its children, and returns 0 when nothing matches.
uint16_t XAnimInfo_Find(const XAnimTree* tree, uint16_t animIndex, uint16_t start) {
  if (!start) return 0;
  const XAnimInfo* info = &s_infos[start];
  if (info->animIndex == animIndex) return start;
  // Siblings are sorted, so equal ones are adjacent and remembering one index is enough. -1 cannot
  // equal a 16-bit index, so the first child is not skipped.
  int32_t previousIndex = -1;
  for (uint16_t c = info->firstChild; c; c = s_infos[c].next) {
    if (s_infos[c].animIndex == previousIndex) continue;  // only the newest of equal siblings
    previousIndex = s_infos[c].animIndex;
    const uint16_t hit = XAnimInfo_Find(tree, animIndex, c);
    if (hit) return hit;
  }
  return 0;
}

// Climbs the set's parent links to entry 0, then creates the missing nodes on the way back down.
// An existing node is returned with its state unchanged.
uint16_t XAnimInfo_GetOrCreateNode(DObj* obj, uint16_t animIndex) {
  XAnimTree* tree = obj->tree;
  if (animIndex == 0) {
    if (tree->rootInfo) return tree->rootInfo;
    const uint16_t root = XAnimInfo_Alloc(tree, 0, 0, 0, false);
    XAnimInfo* info = &s_infos[root];
    XAnimInfo_ClearState(info);
    // A new root counts in full at once, while other new nodes stay at the zero weight left by
    // XAnimInfo_ClearState.
    info->state.goalWeight = 1.0f;
    info->state.weight = 1.0f;
    info->state.goalTime = 0.0f;
    info->state.rate = 1.0f;
    return root;
  }
  const uint16_t parent = XAnimInfo_GetOrCreateNode(obj, tree->anims->entries[animIndex].parent);
  for (uint16_t c = s_infos[parent].firstChild; c; c = s_infos[c].next) {
    if (s_infos[c].animIndex == animIndex) return c;
  }
  const uint16_t index = XAnimInfo_Alloc(tree, 0, animIndex, parent, false);
  XAnimInfo_ClearState(&s_infos[index]);
  return index;
}

// Numbers bones through all models in order: after a first model of 40 bones, the second one's
// bone 0 is number 40. The models together must bring at most 256 different names, since a probe
// ends only at a free slot or the same name.
void XAnim_BuildBoneNameHash(const DObj* obj, XAnimBoneNameHash* hash) {
  std::memset(hash, 0, sizeof *hash);
  int32_t bone = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    for (int32_t k = 0; k < model->numBones; ++k, ++bone) {
      const ScrStringId name = model->boneNames[k];
      // Names 0x105 and 0x205 both start at slot 5, so the second moves on to slot 6.
      uint32_t slot = name & 255;
      while (hash->slots[slot].name && hash->slots[slot].name != name) slot = (slot + 1) & 255;
      // When two models share a bone name, the bone of the earlier model keeps the slot.
      if (!hash->slots[slot].name) hash->slots[slot] = {name, static_cast<uint16_t>(bone)};
    }
  }
}

// Builds a 32-byte mask of the object bones used, the bone count, then one object bone per
// animation bone. If three names are found at bones 7 and 2 and not at all, the bytes after the
// count are 7, 2, XANIM_BONE_MISSING, and the mask holds 2 and 7.
ScrStringId XAnim_BuildBoneMap(const XAnim* anim, const XAnimBoneNameHash* hash) {
  uint8_t record[33 + 255] = {};
  auto* mask = reinterpret_cast<uint32_t*>(record);
  record[32] = anim->boneCount;
  for (int32_t i = 0; i < anim->boneCount; ++i) {
    const ScrStringId name = anim->names[i];
    uint32_t slot = name & 255;
    uint8_t bone = XANIM_BONE_MISSING;
    // A full table (256 names) ends the probe after one round.
    for (int32_t probes = 0; probes < 256 && hash->slots[slot].name; ++probes, slot = (slot + 1) & 255) {
      if (hash->slots[slot].name == name) {
        bone = static_cast<uint8_t>(hash->slots[slot].bone);
        BoneMask_Set(mask, bone);
        break;
      }
    }
    record[33 + i] = bone;
  }
  return Anim_InternRecord(record, XAnimBoneMap_Length(anim->boneCount));
}

// Makes a new record even if one for this animation exists, creating its ancestors as needed. The
// object's models must already be in place, because the map refers to their bone numbers.
uint16_t XAnimInfo_CreateForAnim(DObj* obj, uint16_t animIndex, bool appendAfterEqual) {
  XAnimTree* tree = obj->tree;
  const uint16_t parent = XAnimInfo_GetOrCreateNode(obj, tree->anims->entries[animIndex].parent);
  ScrStringId map = 0;
  const XAnimSetEntry& e = tree->anims->entries[animIndex];
  if (e.childCount == 0) {
    XAnimBoneNameHash hash;
    XAnim_BuildBoneNameHash(obj, &hash);
    map = XAnim_BuildBoneMap(e.parts.animation, &hash);
  }
  return XAnimInfo_Alloc(tree, map, animIndex, parent, appendAfterEqual);
}

XAnimInfo* XAnimInfo_CreateForAnimRecord(DObj* obj, uint16_t animIndex, bool appendAfterEqual) {
  return &s_infos[XAnimInfo_CreateForAnim(obj, animIndex, appendAfterEqual)];
}

static void BindSubtree(const XAnimBoneNameHash* hash, uint16_t index) {
  XAnimInfo* info = &s_infos[index];
  if (info->boneMap) {
    // The new map is built before the old one is released, so a record that serves as both stays
    // in use throughout.
    const ScrStringId fresh = XAnim_BuildBoneMap(info->animation.animation, hash);
    ReleaseBoneMap(info->boneMap);
    info->boneMap = fresh;
    return;
  }
  for (uint16_t c = info->firstChild; c; c = s_infos[c].next) BindSubtree(hash, c);
}

void XAnimTree_BindToDObj(DObj* obj, uint16_t info) {
  XAnimBoneNameHash hash;
  XAnim_BuildBoneNameHash(obj, &hash);
  BindSubtree(&hash, info);
}

static void CopySubtree(uint16_t from, XAnimTree* to, uint16_t parent) {
  const XAnimInfo* src = &s_infos[from];
  // Interning the same bytes again gives the copy its own reference under the same id, which its
  // XAnimInfo_Free will release.
  if (src->boneMap) Anim_InternRecord(Anim_RecordBytes(src->boneMap), XAnimBoneMap_Length(Anim_RecordBytes(src->boneMap)[32]));
  // Appending after equals keeps equal siblings in source order; inserting before them would
  // reverse it and change which one XAnimInfo_Find returns.
  const uint16_t index = XAnimInfo_Alloc(to, src->boneMap, src->animIndex, parent, true);
  XAnimInfo* dst = &s_infos[index];
  dst->state = src->state;
  dst->notifyChild = src->notifyChild;
  dst->nextNote = src->nextNote;
  dst->notifyName = src->notifyName;
  if (dst->notifyName) ScrStr_AddUser(dst->notifyName, 0);
  dst->noteCallbackKind = src->noteCallbackKind;
  for (uint16_t c = src->firstChild; c; c = s_infos[c].next) CopySubtree(c, to, index);
}

// The target is cleared first, so the two must be different trees. Both need matching sets, since
// the copy looks up each animIndex in the target's set.
void XAnimTree_CopyInfosTo(const XAnimTree* from, XAnimTree* to) {
  XAnimTree_Clear(to);
  if (from->rootInfo) CopySubtree(from->rootInfo, to, 0);
}

// Null means the animation has no record in this tree; the getters then return 0 and the setters
// do nothing.
static XAnimInfo* FindInfo(const XAnimTree* tree, uint16_t animIndex) {
  if (!tree->rootInfo) return nullptr;
  const uint16_t index = XAnimInfo_Find(tree, animIndex, tree->rootInfo);
  return index ? &s_infos[index] : nullptr;
}

float XAnimTree_GetAnimTime(const XAnimTree* tree, uint16_t animIndex) {
  const XAnimInfo* info = FindInfo(tree, animIndex);
  return info ? info->state.time : 0.0f;
}

float XAnimTree_GetAnimWeight(const XAnimTree* tree, uint16_t animIndex) {
  const XAnimInfo* info = FindInfo(tree, animIndex);
  return info ? info->state.weight : 0.0f;
}

float XAnimTree_GetAnimRate(const XAnimTree* tree, uint16_t animIndex) {
  const XAnimInfo* info = FindInfo(tree, animIndex);
  return info ? info->state.rate : 0.0f;
}

void XAnimTree_SetAnimRate(XAnimTree* tree, uint16_t animIndex, float rate) {
  if (XAnimInfo* info = FindInfo(tree, animIndex)) info->state.rate = rate;
}

// Old and current time are made equal so that the jump does not look like time played, and the
// note position of the old time is dropped.
static void SetTime(XAnimInfo* info, float time) {
  info->state.time = time;
  info->state.oldTime = time;
  info->state.cycleCount = 0;
  info->state.oldCycleCount = 0;
  info->nextNote = -1;
}

void XAnimTree_SetAnimTime(XAnimTree* tree, uint16_t animIndex, float time) {
  if (XAnimInfo* info = FindInfo(tree, animIndex)) SetTime(info, time);
}

void XAnimTree_SetChildrenTime(XAnimTree* tree, uint16_t animIndex, float time) {
  XAnimInfo* info = FindInfo(tree, animIndex);
  if (!info) return;
  for (uint16_t c = info->firstChild; c; c = s_infos[c].next) SetTime(&s_infos[c], time);
}

// Writes parents before children. The animIndex comes first so that a reader can tell a record
// from the end mark by two bytes. The state goes out as raw memory, so changing XAnimState changes
// the archive format.
static void SaveSubtree(uint16_t index, MemFile* file) {
  const XAnimInfo* info = &s_infos[index];
  uint8_t head[8];
  std::memcpy(head, &info->animIndex, 2);
  std::memcpy(head + 2, &info->nextNote, 2);
  std::memcpy(head + 4, &info->notifyChild, 2);
  std::memcpy(head + 6, &info->noteCallbackKind, 2);
  MemFile_WriteData(file, 8, head);
  MemFile_WriteString(file, info->notifyName ? ScrStr_ToText(info->notifyName) : nullptr);
  MemFile_WriteData(file, static_cast<int32_t>(sizeof info->state), &info->state);
  for (uint16_t c = info->firstChild; c; c = s_infos[c].next) SaveSubtree(c, file);
}

void DObj_SaveAnimTreeInfos(const DObj* obj, MemFile* file) {
  // Without a tree not even the end mark is written; the loader makes the same test, so both sides
  // must agree on whether a tree exists.
  if (!obj->tree) return;
  if (obj->tree->rootInfo) SaveSubtree(obj->tree->rootInfo, file);
  const uint16_t end = 0xFFFF;
  MemFile_WriteData(file, 2, &end);
}

// Adds to whatever the tree already holds, so it should start empty.
void DObj_LoadAnimTreeInfos(DObj* obj, MemFile* file) {
  if (!obj->tree) return;
  for (;;) {
    uint16_t animIndex;
    MemFile_ReadData(file, 2, &animIndex);
    if (animIndex == 0xFFFF) return;
    uint8_t head[6];
    MemFile_ReadData(file, 6, head);
    const char* name = MemFile_ReadString(file);
    XAnimState state;
    MemFile_ReadData(file, static_cast<int32_t>(sizeof state), &state);
    if (animIndex >= obj->tree->anims->count) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "bad anim index %u in a saved anim tree", animIndex);
    }
    uint16_t notifyChild;
    std::memcpy(&notifyChild, head + 2, 2);
    // The notify child names the animation whose notes a sync node reports.
    if (notifyChild >= obj->tree->anims->count) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "bad notify anim index %u in a saved anim tree", notifyChild);
    }
    // The root is created by the path of its first child; a saved root only brings its state.
    XAnimInfo* info = animIndex == 0 ? &s_infos[XAnimInfo_GetOrCreateNode(obj, 0)]
                                     : XAnimInfo_CreateForAnimRecord(obj, animIndex, true);
    // The offsets are 2 lower than in SaveSubtree because the animIndex was read separately.
    std::memcpy(&info->nextNote, head, 2);
    std::memcpy(&info->notifyChild, head + 2, 2);
    std::memcpy(&info->noteCallbackKind, head + 4, 2);
    info->notifyName = name ? ScrStr_FromTextWithCategory(name, 0, 16) : 0;
    info->state = state;
  }
}

// Must read the same fields in the same order as DObj_LoadAnimTreeInfos. It has no object to ask,
// so call it only where a tree was saved.
void DObj_SkipAnimTreeInfos(MemFile* file) {
  for (;;) {
    // The preset end mark and the error test stop the loop when the file runs out.
    uint16_t animIndex = 0xFFFF;
    MemFile_ReadData(file, 2, &animIndex);
    if (animIndex == 0xFFFF || file->error) return;
    uint8_t head[6];
    MemFile_ReadData(file, 6, head);
    MemFile_ReadString(file);
    XAnimState state;
    MemFile_ReadData(file, static_cast<int32_t>(sizeof state), &state);
  }
}

void DObj_SaveSingleAnimTreeName(const DObj* obj, MemFile* file) {
  MemFile_WriteString(file, XAnimTree_GetFirstAnimName(obj->tree));
}

// Restores the tree but no playing state: it starts without infos. DObj_LoadAnimTreeInfos needs a
// tree, so it can only follow this call.
void DObj_LoadSingleAnimTree(DObj* obj, MemFile* file) {
  const char* name = MemFile_ReadString(file);
  DObj_SetAnimTree(obj, XAnim_CreateSingleAnimTree(name ? name : ""));
}
