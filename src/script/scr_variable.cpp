// Script objects, their children and the reference counts of values.
#include "script/scr_variable.h"

#include <cstring>

#include "core/error.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"

// Stores script objects and the variables they hold, and counts the references that keep them
// alive. An object's low id bit picks one of two child pools, and each hashed child also sits in
// its owner's sibling list, so it can be found by key or walked in order. Free records wait in
// circular lists whose sentinels are objects 0 and 1 and child 0 of each pool. Dropping an
// object's last reference releases its children's values, which may free further objects in turn.
// Scr_InitVariablePools must run before any allocation.
ScrChild g_scrChildren[2][SCR_CHILD_POOL_SIZE];

namespace {

ScrObject s_objects[SCR_OBJECT_COUNT];
ScrChildList s_childLists[SCR_OBJECT_COUNT];
// Children in use per pool, detached ones included. Scr_AllocObject compares the two to choose the
// parity of a new object.
int32_t s_childCount[2];
// Holds child numbers without their pool; 0 ends a chain. This works because Bucket gives the two
// pools separate buckets.
uint16_t s_childHash[SCR_CHILD_HASH_SIZE];
ScrVariableId s_allocHint;  // survives re-initialisation: new objects stay near the last one

constexpr uint32_t KIND_MASK = 0xFF;

ScrChild& Child(uint32_t pool, uint32_t c) { return g_scrChildren[pool][c]; }
uint16_t FreeNext(const ScrChild& r) { return static_cast<uint16_t>(r.value.raw >> 16); }
uint16_t FreePrev(const ScrChild& r) { return static_cast<uint16_t>(r.value.raw); }
void SetFreeLinks(ScrChild& r, uint32_t prev, uint32_t next) { r.value.raw = (prev & 0xFFFF) | ((next & 0xFFFF) << 16); }
void SetFreeNext(ScrChild& r, uint32_t next) { SetFreeLinks(r, FreePrev(r), next); }
void SetFreePrev(ScrChild& r, uint32_t prev) { SetFreeLinks(r, prev, FreeNext(r)); }

uint32_t KeyOf(const ScrChild& r) { return r.keyLow | (static_cast<uint32_t>(r.keyHigh) << 8); }
// 101 is odd and key * 2 is even, so the bucket has the parity of o: object 3 with key 5 gives 303
// + 10 = 313, an odd bucket. If a new formula lost this, chains would mix both pools and a walk
// would follow hashNext into the wrong one.
uint32_t Bucket(ScrVariableId o, uint32_t key) { return (o * 101 + key * 2) & (SCR_CHILD_HASH_SIZE - 1); }
uint8_t Kind(ScrVariableId o) { return static_cast<uint8_t>(s_objects[o].kindWord & KIND_MASK); }

// The value a key stands for in an array: a string, an object or an integer.
void KeyAsValue(uint32_t key, int32_t* type, ScrValuePayload* payload) {
  payload->raw = 0;
  if (key < SCR_KEY_OBJECT_BASE) {
    *type = SCR_STRING;
    payload->stringValue = key;
  } else if (key < SCR_KEY_INTEGER_BASE) {
    *type = SCR_OBJECT;
    payload->objectValue = key - SCR_KEY_OBJECT_BASE;
  } else {
    *type = SCR_INTEGER;
    // Undoes Scr_IntKey: index 5 has key 0x800005 and index -1 has key 0x7FFFFF.
    payload->intValue = static_cast<int32_t>(key) - 0x800000;
  }
}

// Unlinks the record after the sentinel, which is the one freed last. Its old fields stay in
// place, so the caller must set them all.
uint32_t TakeChild(uint32_t pool) {
  ScrChild& sentinel = Child(pool, 0);
  uint32_t c = FreeNext(sentinel);
  // The sentinel pointing to itself means that the ring is empty.
  if (c == 0) Sys_Error(pool ? "exceeded maximum number of child1 script variables" : "exceeded maximum number of child0 script variables");
  uint32_t next = FreeNext(Child(pool, c));
  SetFreeNext(sentinel, next);
  SetFreePrev(Child(pool, next), 0);
  ++s_childCount[pool];
  return c;
}

// Puts the record at the front of the ring. When the ring is empty, first is 0 and the back link
// lands in the sentinel, which keeps the circle closed.
void PushFreeChild(uint32_t pool, uint32_t c) {
  ScrChild& sentinel = Child(pool, 0);
  uint32_t first = FreeNext(sentinel);
  ScrChild& r = Child(pool, c);
  r.type = SCR_KIND_FREE;
  r.parent = 0;
  SetFreeLinks(r, 0, first);
  SetFreePrev(Child(pool, first), c);
  SetFreeNext(sentinel, c);
  --s_childCount[pool];
}

// Adds a child with an undefined value without looking for the key first. Callers must know that
// the key is absent, or the object ends up with two records for it.
uint32_t NewChild(ScrVariableId o, uint32_t key, bool atBack) {
  const uint32_t pool = Scr_PoolOf(o);
  uint32_t c = TakeChild(pool);
  ScrChild& r = Child(pool, c);
  uint32_t b = Bucket(o, key);
  r.hashNext = s_childHash[b];
  s_childHash[b] = static_cast<uint16_t>(c);
  r.value.raw = 0;
  r.type = SCR_UNDEFINED;
  r.keyLow = static_cast<uint8_t>(key);
  r.keyHigh = static_cast<uint16_t>(key >> 8);
  r.parent = static_cast<uint16_t>(o);
  // An array holds a reference to each string or object used as a key; the keys of other kinds are
  // not counted. UnhashChild makes the same test, so an object must not turn into or out of an
  // array while it has children.
  if (Kind(o) == SCR_KIND_ARRAY) {
    ++s_objects[o].aux;  // at most 51,199 children: the 16-bit count cannot wrap
    int32_t type;
    ScrValuePayload payload;
    KeyAsValue(key, &type, &payload);
    Scr_AddRefToValue(type, payload);
  }
  ScrChildList& list = s_childLists[o];
  if (atBack) {
    r.nextSibling = 0;
    r.prevSibling = list.last;
    if (list.last) Child(pool, list.last).nextSibling = static_cast<uint16_t>(c);
    else list.first = static_cast<uint16_t>(c);
    list.last = static_cast<uint16_t>(c);
  } else {
    r.prevSibling = 0;
    r.nextSibling = list.first;
    if (list.first) Child(pool, list.first).prevSibling = static_cast<uint16_t>(c);
    else list.last = static_cast<uint16_t>(c);
    list.first = static_cast<uint16_t>(c);
  }
  return c;
}

// Unhashes a child, with the array count and the key's reference.
void UnhashChild(ScrVariableId o, uint32_t c) {
  const uint32_t pool = Scr_PoolOf(o);
  ScrChild& r = Child(pool, c);
  uint32_t key = KeyOf(r);
  if (Kind(o) == SCR_KIND_ARRAY) {
    --s_objects[o].aux;
    int32_t type;
    ScrValuePayload payload;
    KeyAsValue(key, &type, &payload);
    Scr_RemoveRefToValue(type, payload);
  }
  // The walk starts after the key's release, so it sees the chain as that release left it. The
  // child must still be in this bucket, because the loop has no other way to end.
  uint16_t* link = &s_childHash[Bucket(o, key)];
  while (*link != c) link = &Child(pool, *link).hashNext;
  *link = r.hashNext;
}

// The type is cleared before the release, so code reached through it finds no value here to
// release again. The record joins the free ring only afterwards and cannot be reused meanwhile.
void ReleaseAndFreeChild(uint32_t pool, uint32_t c) {
  ScrChild& r = Child(pool, c);
  int32_t type = r.type;
  ScrValuePayload value = r.value;
  r.type = SCR_UNDEFINED;
  Scr_RemoveRefToValue(type, value);
  PushFreeChild(pool, c);
}

// Links the object in right behind the sentinel of its parity. Children are not touched, so they
// must be gone already.
void PushFreeObject(ScrVariableId o) {
  const uint32_t p = o & 1;
  ScrObject& sentinel = s_objects[p];
  ScrObject& rec = s_objects[o];
  rec.kindWord = SCR_KIND_FREE;
  rec.refs = static_cast<uint16_t>(p);
  rec.aux = sentinel.aux;
  s_objects[sentinel.aux].refs = static_cast<uint16_t>(o);
  sentinel.aux = static_cast<uint16_t>(o);
}

// The double links let Scr_AllocObject take a record from the middle of the ring, not just its
// head.
void UnlinkFreeObject(ScrVariableId o) {
  ScrObject& rec = s_objects[o];
  s_objects[rec.refs].aux = rec.aux;
  s_objects[rec.aux].refs = rec.refs;
}

struct VectorHeader {
  uint16_t refs;
  uint8_t unused;
  uint8_t constant;
};
static_assert(sizeof(VectorHeader) == 4, "vector headers are 4 bytes");

// Valid for heap vectors only; IsConstantVector must have been asked first.
VectorHeader* HeaderOf(const float* vector) {
  return reinterpret_cast<VectorHeader*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(vector) - 4));
}

}  // namespace

// Resets all records without releasing any value, so strings and heap vectors still held by
// variables keep their counts.
void Scr_InitVariablePools() {
  s_childCount[0] = s_childCount[1] = 0;
  for (uint32_t p = 0; p < 2; ++p) {
    const uint32_t last = SCR_OBJECT_COUNT - 2 + p;
    for (uint32_t id = p; id < SCR_OBJECT_COUNT; id += 2) {
      s_objects[id].kindWord = SCR_KIND_FREE;
      // Ids step by two to keep each ring to one parity: the even ring runs 0, 2, ... 36862 and
      // back to 0.
      s_objects[id].aux = static_cast<uint16_t>(id == last ? p : id + 2);
      s_objects[id].refs = static_cast<uint16_t>(id == p ? last : id - 2);
    }
  }
  std::memset(s_childLists, 0, sizeof(s_childLists));
  for (uint32_t pool = 0; pool < 2; ++pool) {
    for (uint32_t c = 0; c < SCR_CHILD_POOL_SIZE; ++c) {
      ScrChild& r = Child(pool, c);
      std::memset(&r, 0, sizeof(r));
      r.type = c ? static_cast<uint8_t>(SCR_KIND_FREE) : static_cast<uint8_t>(SCR_UNDEFINED);
      SetFreeLinks(r, c ? c - 1 : SCR_CHILD_POOL_SIZE - 1, (c + 1) % SCR_CHILD_POOL_SIZE);
    }
  }
  std::memset(s_childHash, 0, sizeof(s_childHash));
}

ScrObject* Scr_GetObject(ScrVariableId id) { return &s_objects[id]; }

ScrObject* Scr_AllocObject(ScrVariableId* outId) {
  // The new object goes to the pool with fewer children in use, or to the odd one on a tie.
  const uint32_t p = s_childCount[0] >= s_childCount[1] ? 1 : 0;
  // Tries the eight ids of that parity in the hint's block of 16: hint 37 and parity 1 give 33,
  // 35, ... 47.
  const uint32_t base = (s_allocHint & ~15u) + p;
  ScrVariableId id = 0;
  for (uint32_t probe = base; probe < base + 16; probe += 2) {
    // Sentinels carry the free kind too, so the kind test alone would hand them out.
    if (probe < 2) continue;
    if (Kind(probe) == SCR_KIND_FREE) {
      id = probe;
      break;
    }
  }
  if (!id) {
    // With no free id nearby, the head of the ring is taken, then that of the other parity. An id
    // below 2 means that both rings are empty.
    id = s_objects[p].aux;
    if (id == p) id = s_objects[p ^ 1].aux;
    if (id < 2) Sys_Error("exceeded maximum number of parent script variables");
  }
  UnlinkFreeObject(id);
  s_allocHint = id;
  ScrObject& rec = s_objects[id];
  // The count is references minus one, so 0 is the caller's single reference. The kind is left at
  // 0 for the caller to set.
  rec.refs = 0;
  rec.aux = 0;
  rec.kindWord = 0;
  s_childLists[id].first = s_childLists[id].last = 0;
  *outId = id;
  return &rec;
}

ScrVariableId Scr_AllocStruct() {
  ScrVariableId id;
  Scr_AllocObject(&id)->kindWord = SCR_KIND_STRUCT;
  return id;
}

ScrVariableId Scr_AllocArray() {
  ScrVariableId id;
  Scr_AllocObject(&id)->kindWord = SCR_KIND_ARRAY;
  return id;
}

// Keeps self as a plain id and takes no reference to it.
ScrVariableId Scr_AllocThread(ScrVariableId self) {
  ScrVariableId id;
  ScrObject* rec = Scr_AllocObject(&id);
  rec->kindWord = SCR_KIND_THREAD;
  rec->aux = static_cast<uint16_t>(self);
  return id;
}

ScrVariableId Scr_AllocChildThread(ScrVariableId self, ScrVariableId parentThread) {
  ScrVariableId id;
  ScrObject* rec = Scr_AllocObject(&id);
  // The parent's id goes above the kind byte: parent 300 gives 300 << 8 | 18 = 76818, and
  // Scr_GetObjectData shifts it back to 300. No reference to the parent is taken here.
  rec->kindWord = SCR_KIND_CHILD_THREAD | (parentThread << 8);
  rec->aux = static_cast<uint16_t>(self);
  return id;
}

ScrVariableId Scr_AddRefToObject(ScrVariableId id) {
  if (s_objects[id].refs == 0xFFFF) Sys_Error("script object %u has too many references", id);
  ++s_objects[id].refs;
  return id;
}

// A count of 0 on entry means that this is the last reference: the children go first, then the
// record. Otherwise the count just drops by one.
void Scr_RemoveRefToObject(ScrVariableId id) {
  ScrObject& rec = s_objects[id];
  if (rec.refs) {
    if (--rec.refs == 0 && Kind(id) == SCR_KIND_ENTITY && !s_childLists[id].first) {
      // Only the class's entity map holds it now: an entity object lives only while
      // scripts reference it or while it has fields.
      Scr_DropUnreferencedEntityObject(id);
    }
    return;
  }
  if (s_childLists[id].first) Scr_ClearObject(id);
  PushFreeObject(id);
}

// For objects without children: it frees the record without clearing any, and it skips the entity
// check of Scr_RemoveRefToObject.
void Scr_RemoveRefToEmptyObject(ScrVariableId id) {
  if (s_objects[id].refs) {
    --s_objects[id].refs;
    return;
  }
  PushFreeObject(id);
}

uint32_t Scr_GetObjectRefCount(ScrVariableId id) { return s_objects[id].refs; }

// Even a lookup may reorder the hash chain, so it counts as a write to shared state. Sibling order
// does not change.
uint32_t Scr_FindChild(ScrVariableId o, uint32_t key) {
  if (!s_childLists[o].first) return 0;  // no children: nothing in the hash chains is o's
  const uint32_t pool = Scr_PoolOf(o);
  const uint32_t b = Bucket(o, key);
  uint32_t prev = 0;
  for (uint32_t c = s_childHash[b]; c; prev = c, c = Child(pool, c).hashNext) {
    ScrChild& r = Child(pool, c);
    if (r.parent != o || KeyOf(r) != key) continue;
    if (prev) {  // move to the head so that repeated lookups cost one comparison
      Child(pool, prev).hashNext = r.hashNext;
      r.hashNext = s_childHash[b];
      s_childHash[b] = static_cast<uint16_t>(c);
    }
    return c;
  }
  return 0;
}

uint32_t Scr_FindArrayIndex(ScrVariableId o, int32_t i) { return Scr_FindChild(o, Scr_IntKey(i)); }
uint32_t Scr_FindObjectKeyChild(ScrVariableId o, ScrVariableId id) { return Scr_FindChild(o, id + SCR_KEY_OBJECT_BASE); }

// A missing key is added as the newest child with an undefined value, so a result of 0 is not
// possible.
uint32_t Scr_GetOrAddChild(ScrVariableId o, uint32_t key) {
  uint32_t c = Scr_FindChild(o, key);
  return c ? c : NewChild(o, key, false);
}
uint32_t Scr_GetOrAddArrayIndex(ScrVariableId o, int32_t i) { return Scr_GetOrAddChild(o, Scr_IntKey(i)); }
uint32_t Scr_GetOrAddObjectKeyChild(ScrVariableId o, ScrVariableId id) { return Scr_GetOrAddChild(o, id + SCR_KEY_OBJECT_BASE); }
uint32_t Scr_AddChildFirst(ScrVariableId o, uint32_t key) { return NewChild(o, key, false); }
uint32_t Scr_AddChildLast(ScrVariableId o, uint32_t key) { return NewChild(o, key, true); }
uint32_t Scr_AddArrayIndexFirst(ScrVariableId o, int32_t i) { return NewChild(o, Scr_IntKey(i), false); }
uint32_t Scr_AddArrayIndexLast(ScrVariableId o, int32_t i) { return NewChild(o, Scr_IntKey(i), true); }
uint32_t Scr_AddObjectKeyChildFirst(ScrVariableId o, ScrVariableId id) { return NewChild(o, id + SCR_KEY_OBJECT_BASE, false); }
uint32_t Scr_AddObjectKeyChildLast(ScrVariableId o, ScrVariableId id) { return NewChild(o, id + SCR_KEY_OBJECT_BASE, true); }

uint32_t Scr_FirstChild(ScrVariableId o) { return s_childLists[o].first; }
uint32_t Scr_LastChild(ScrVariableId o) { return s_childLists[o].last; }
uint32_t Scr_NextSibling(uint32_t pool, uint32_t c) { return Child(pool, c).nextSibling; }
uint32_t Scr_PrevSibling(uint32_t pool, uint32_t c) { return Child(pool, c).prevSibling; }
ScrChild* Scr_GetChild(uint32_t pool, uint32_t c) { return &Child(pool, c); }
uint32_t Scr_GetChildKey(uint32_t pool, uint32_t c) { return KeyOf(Child(pool, c)); }
uint32_t Scr_GetChildKeyById(ScrVariableId o, uint32_t c) { return KeyOf(Child(Scr_PoolOf(o), c)); }
// Meaningful only for keys made from an object id; other keys give an unrelated number.
uint32_t Scr_GetChildObjectKey(uint32_t pool, uint32_t c) { return KeyOf(Child(pool, c)) - SCR_KEY_OBJECT_BASE; }
int32_t Scr_GetChildType(uint32_t pool, uint32_t c) { return Child(pool, c).type; }
ScrValuePayload* Scr_GetChildValueAddress(ScrVariableId o, uint32_t c) { return &Child(Scr_PoolOf(o), c).value; }
uint32_t Scr_GetChildValue(ScrVariableId o, uint32_t c) { return static_cast<uint32_t>(Child(Scr_PoolOf(o), c).value.raw); }

// The copy borrows the child's reference. Add one with Scr_AddRef if it must outlive the child's
// value.
ScrValue Scr_GetChildScrValue(uint32_t pool, uint32_t c) {
  ScrValue v;
  v.u = Child(pool, c).value;
  v.type = Child(pool, c).type;
  return v;
}

// The new value is in place before the old one is released, since that release can free objects
// and reach other variables.
void Scr_SetChildValue(uint32_t pool, uint32_t c, const ScrValue& v) {
  ScrChild& r = Child(pool, c);
  int32_t oldType = r.type;
  ScrValuePayload oldValue = r.value;
  r.value = v.u;
  r.type = static_cast<uint8_t>(v.type);
  Scr_RemoveRefToValue(oldType, oldValue);
}

// Returns the payload of any defined value as an object id, so the caller must know that the child
// holds an object. The child owns the new array's only reference; the returned id is borrowed.
ScrVariableId Scr_GetOrCreateArrayValue(ScrVariableId o, uint32_t c) {
  ScrChild& r = Child(Scr_PoolOf(o), c);
  if (r.type != SCR_UNDEFINED) return r.value.objectValue;
  ScrVariableId array = Scr_AllocArray();
  r.value.raw = 0;
  r.value.objectValue = array;
  r.type = SCR_OBJECT;
  return array;
}

ScrVariableId Scr_GetOrCreateStructValue(uint32_t pool, uint32_t c) {
  ScrChild& r = Child(pool, c);
  if (r.type != SCR_UNDEFINED) return r.value.objectValue;
  ScrVariableId object = Scr_AllocStruct();
  r.value.raw = 0;
  r.value.objectValue = object;
  r.type = SCR_OBJECT;
  return object;
}

// Empties the value but keeps the child, its key and its place in the order.
void Scr_ClearVariableValue(uint32_t pool, uint32_t c) {
  ScrChild& r = Child(pool, c);
  int32_t type = r.type;
  ScrValuePayload value = r.value;
  r.type = SCR_UNDEFINED;
  r.value.raw = 0;
  Scr_RemoveRefToValue(type, value);
}

// The child leaves the hash chain and the sibling list before its value is released, so a release
// that comes back to this object no longer finds it.
void Scr_RemoveChildById(ScrVariableId o, uint32_t c) {
  const uint32_t pool = Scr_PoolOf(o);
  UnhashChild(o, c);
  ScrChild& r = Child(pool, c);
  ScrChildList& list = s_childLists[o];
  if (r.prevSibling) Child(pool, r.prevSibling).nextSibling = r.nextSibling;
  else list.first = r.nextSibling;
  if (r.nextSibling) Child(pool, r.nextSibling).prevSibling = r.prevSibling;
  else list.last = r.prevSibling;
  ReleaseAndFreeChild(pool, c);
}

// The key must exist, as a missing one is a fatal error; Scr_RemoveChildIfPresent tolerates it.
void Scr_RemoveChild(ScrVariableId o, uint32_t key) {
  uint32_t c = Scr_FindChild(o, key);
  if (!c) Sys_Error("Scr_RemoveChild: object %u has no key %u", o, key);
  Scr_RemoveChildById(o, c);
}

void Scr_RemoveChildIfPresent(ScrVariableId o, uint32_t key) {
  uint32_t c = Scr_FindChild(o, key);
  if (c) Scr_RemoveChildById(o, c);
}

void Scr_RemoveArrayIndex(ScrVariableId o, int32_t i) { Scr_RemoveChild(o, Scr_IntKey(i)); }
void Scr_RemoveObjectKeyChild(ScrVariableId o, ScrVariableId id) { Scr_RemoveChild(o, id + SCR_KEY_OBJECT_BASE); }

void Scr_RemoveFirstChild(ScrVariableId o) {
  if (s_childLists[o].first) Scr_RemoveChildById(o, s_childLists[o].first);
}

// Does not unhash or unlink, so it suits records from Scr_AllocDetachedVariable and not children
// of an object.
void Scr_FreeChildRecord(uint32_t pool, uint32_t c) { ReleaseAndFreeChild(pool, c); }

// A child record of the pool that belongs to no object (type 0, parent 0).
uint32_t Scr_AllocDetachedVariable(uint32_t pool) {
  uint32_t c = TakeChild(pool);
  ScrChild& r = Child(pool, c);
  r.value.raw = 0;
  r.type = SCR_UNDEFINED;
  r.parent = 0;
  r.hashNext = r.nextSibling = r.prevSibling = 0;
  r.keyLow = 0;
  r.keyHigh = 0;
  return c;
}

uint8_t Scr_GetObjectKind(ScrVariableId o) { return Kind(o); }
uint32_t Scr_GetObjectData(ScrVariableId o) { return s_objects[o].kindWord >> 8; }
ScrVariableId Scr_GetParentThread(ScrVariableId o) { return Kind(o) == SCR_KIND_CHILD_THREAD ? Scr_GetObjectData(o) : 0; }

// Climbs parent by parent; a thread that is not a child thread is its own root.
ScrVariableId Scr_GetRootThread(ScrVariableId o) {
  while (Kind(o) == SCR_KIND_CHILD_THREAD) o = Scr_GetObjectData(o);
  return o;
}

bool Scr_IsFieldObject(ScrVariableId o) { return Kind(o) < SCR_KIND_ARRAY; }
// Only arrays keep a count in aux; for other kinds the field means something else.
uint32_t Scr_GetArraySize(ScrVariableId o) { return s_objects[o].aux; }

void Scr_FreeChildren(ScrVariableId o) {
  const uint32_t pool = Scr_PoolOf(o);
  uint32_t c = s_childLists[o].first;
  // The list is emptied first, so lookups made during the releases below find no children,
  // although some are still hashed.
  s_childLists[o].first = s_childLists[o].last = 0;
  while (c) {
    // Read before the record goes back to the ring, where it can be handed out again.
    uint32_t next = Child(pool, c).nextSibling;
    UnhashChild(o, c);
    ReleaseAndFreeChild(pool, c);
    c = next;
  }
}

// The extra reference keeps the object alive while its children go. If its only reference sits in
// one of its own children, the count goes 0, 1, 0, and the record is freed at the end instead of
// halfway through.
void Scr_ClearObject(ScrVariableId o) {
  Scr_AddRefToObject(o);
  Scr_FreeChildren(o);
  Scr_RemoveRefToEmptyObject(o);
}

// Copies nested arrays in depth, while other objects, strings and vectors are shared with one more
// reference. The destination must not hold any of the source's keys.
void Scr_CopyArray(ScrVariableId source, ScrVariableId destination) {
  const uint32_t sp = Scr_PoolOf(source);
  for (uint32_t c = s_childLists[source].first; c; c = Child(sp, c).nextSibling) {
    const ScrChild& from = Child(sp, c);
    // Walking from newest to oldest and adding at the back gives the copy the same order.
    uint32_t d = NewChild(destination, KeyOf(from), true);
    ScrChild& to = Child(Scr_PoolOf(destination), d);
    to.type = from.type;
    if (from.type == SCR_OBJECT && Kind(from.value.objectValue) == SCR_KIND_ARRAY) {
      ScrVariableId copy = Scr_AllocArray();
      to.value.raw = 0;
      to.value.objectValue = copy;
      Scr_CopyArray(from.value.objectValue, copy);
    } else {
      to.value = from.value;
      Scr_AddRefToValue(from.type, from.value);
    }
  }
}

int32_t Scr_GetChildCount(uint32_t pool) { return s_childCount[pool]; }

// Scans the whole pool from id 2, past the sentinels, so its cost does not depend on how many
// objects are live.
int32_t Scr_CountLiveObjects() {
  int32_t count = 0;
  for (uint32_t id = 2; id < SCR_OBJECT_COUNT; ++id)
    if (Kind(id) != SCR_KIND_FREE) ++count;
  return count;
}

// Values.
const float* Scr_AllocVector(float x, float y, float z) {
  auto* block = static_cast<uint8_t*>(MT_AllocBlock(16, SCR_MEM_VECTOR));
  // A count of 0 is the caller's one reference, and the zero flag byte marks the vector as a heap
  // one.
  VectorHeader header = {0, 0, 0};
  std::memcpy(block, &header, sizeof(header));
  float xyz[3] = {x, y, z};
  std::memcpy(block + 4, xyz, sizeof(xyz));
  return reinterpret_cast<const float*>(block + 4);
}

// A constant vector lies in bytecode after its opcode byte, without alignment: the flag
// byte is read alone before the header is touched.
static bool IsConstantVector(const float* vector) { return reinterpret_cast<const uint8_t*>(vector)[-1] != 0; }

void Scr_AddRefToVector(const float* vector) {
  if (IsConstantVector(vector)) return;
  VectorHeader* h = HeaderOf(vector);
  if (h->refs == 0xFFFF) Sys_Error("script vector has too many references");
  ++h->refs;
}

void Scr_RemoveRefToVector(const float* vector) {
  if (IsConstantVector(vector)) return;
  VectorHeader* h = HeaderOf(vector);
  if (h->refs) {
    --h->refs;
    return;
  }
  // The last holder is gone; the block starts at the header, four bytes before x.
  MT_FreeBlock(h, 16);
}

// Returns 0 both for a constant and for a heap vector with a single holder.
uint32_t Scr_GetVectorRefCount(const float* vector) { return IsConstantVector(vector) ? 0 : HeaderOf(vector)->refs; }

// Types without a reference, such as integers and floats, fall through to the default and need no
// check by the caller.
void Scr_AddRefToValue(int32_t type, ScrValuePayload payload) {
  switch (type) {
    case SCR_OBJECT:
      Scr_AddRefToObject(payload.objectValue);
      break;
    case SCR_STRING:
    case SCR_ISTRING:
      ScrStr_AddRef(payload.stringValue);
      break;
    case SCR_VECTOR:
      Scr_AddRefToVector(payload.vectorValue);
      break;
    default:
      break;
  }
}

// Must mirror Scr_AddRefToValue case by case: a type handled in only one of them would leak or be
// freed too early.
void Scr_RemoveRefToValue(int32_t type, ScrValuePayload payload) {
  switch (type) {
    case SCR_OBJECT:
      Scr_RemoveRefToObject(payload.objectValue);
      break;
    case SCR_STRING:
    case SCR_ISTRING:
      ScrStr_Release(payload.stringValue);
      break;
    case SCR_VECTOR:
      Scr_RemoveRefToVector(payload.vectorValue);
      break;
    default:
      break;
  }
}
