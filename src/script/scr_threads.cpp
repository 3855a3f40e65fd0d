// Script threads: script time, saved stacks, the time-wait, notify, owner and parked-thread
// maps, notify delivery, end triggers and the runtime's root objects.
#include <cstring>
#include <initializer_list>

#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_notify.h"
#include "script/scr_object_helpers.h"
#include "script/scr_operators.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"

namespace {

// Layout of a saved stack: 8 bytes resume position, 2 entry count, 2 block size, 2 local object id
// and 1 time byte make the 15-byte header; each entry is 1 type byte plus 8 value bytes. Three
// entries take 15 + 3 * 9 = 42 bytes. The size field has 16 bits, so it can describe at most 7280
// entries.
constexpr int32_t kSavedHeader = 15;
constexpr int32_t kEntrySize = 9;
constexpr int32_t kStackCategory = 1;

// Maps a time to an ordered list of threads, each element keyed by the thread and holding its
// saved stack.
ScrVariableId s_timeWaitMap;
// Maps a self object to its threads in a notify wait, and a function's local object to its
// end-trigger records. The element value is the object being listened to.
ScrVariableId s_ownerMap;
// Maps object, then name, then waiter. A waiting thread's element holds its saved stack; an
// end-trigger record's element holds none.
ScrVariableId s_notifyMap;
// Maps a thread to its saved stack when its wait was cancelled but one of its functions still owns
// end triggers.
ScrVariableId s_parkedMap;
ScrVariableId s_level;
ScrVariableId s_global;
uint32_t s_time;
// EndRunningThread points return positions here, so a function ends when control comes back to it.
const uint8_t s_endCode[1] = {52};

// Saved stack fields, read and written bytewise (blocks are only node aligned).
struct Saved {
  uint8_t* b;
  const uint8_t* resume() const {
    const uint8_t* p;
    std::memcpy(&p, b, 8);
    return p;
  }
  void setResume(const uint8_t* p) { std::memcpy(b, &p, 8); }
  uint16_t count() const { return Get16(8); }
  void setCount(uint16_t v) { Set16(8, v); }
  uint16_t size() const { return Get16(10); }
  void setSize(uint16_t v) { Set16(10, v); }
  ScrVariableId local() const { return Get16(12); }
  void setLocal(ScrVariableId v) { Set16(12, static_cast<uint16_t>(v)); }
  // Low byte of the script time at which the stack was saved.
  uint8_t time() const { return b[14]; }
  ScrValue entry(int32_t i) const {
    ScrValue v;
    v.type = b[kSavedHeader + i * kEntrySize];
    std::memcpy(&v.u.raw, b + kSavedHeader + i * kEntrySize + 1, 8);
    return v;
  }
  void setEntry(int32_t i, const ScrValue& v) {
    b[kSavedHeader + i * kEntrySize] = static_cast<uint8_t>(v.type);
    std::memcpy(b + kSavedHeader + i * kEntrySize + 1, &v.u.raw, 8);
  }
  uint16_t Get16(int32_t at) const {
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return v;
  }
  void Set16(int32_t at, uint16_t v) { std::memcpy(b + at, &v, 2); }
};
Saved AsSaved(ScrSavedStack* s) { return Saved{reinterpret_cast<uint8_t*>(s)}; }
ScrSavedStack* AsBlock(const Saved& s) { return reinterpret_cast<ScrSavedStack*>(s.b); }

// Replaces the whole word: kind in the low 8 bits, data in the 24 above. Data is the wake time for
// a time wait and the name for a notify wait or end trigger. A notify thread with data 0 is
// parked.
void SetKind(ScrVariableId o, uint8_t kind, uint32_t data) { Scr_GetObject(o)->kindWord = kind | (data << 8); }

ScrValue StackValue(ScrSavedStack* block) {
  ScrValue v = Scr_MakeUndefined();
  v.u.stackValue = block;
  v.type = SCR_STACK;
  return v;
}
ScrSavedStack* BlockOf(ScrVariableId list, uint32_t c) {
  ScrChild* child = Scr_GetChild(Scr_PoolOf(list), c);
  // Null marks an element that is no suspended thread: an end-trigger record in a waiter list, or
  // the placeholder in a time list.
  return child->type == SCR_STACK ? static_cast<ScrSavedStack*>(child->value.stackValue) : nullptr;
}
// Removes an element holding a saved stack without touching the block.
void RemoveStackElement(ScrVariableId list, uint32_t c) {
  ScrChild* child = Scr_GetChild(Scr_PoolOf(list), c);
  // The value is blanked first, so removing the child cannot release the block, which the caller
  // still uses.
  child->type = SCR_UNDEFINED;
  child->value.raw = 0;
  Scr_RemoveChildById(list, c);
}

// Returns the array nested under key, or 0 when it is absent and create is false.
ScrVariableId ArrayAt(ScrVariableId map, uint32_t key, bool create) {
  uint32_t c = create ? Scr_GetOrAddChild(map, key) : Scr_FindChild(map, key);
  if (!c) return 0;
  if (create) return Scr_GetOrCreateArrayValue(map, c);
  return Scr_GetChildValue(map, c);
}
ScrVariableId ObjectArrayAt(ScrVariableId map, ScrVariableId object, bool create) {
  return ArrayAt(map, object + SCR_KEY_OBJECT_BASE, create);
}
// Callers prune from the inside out, the name before the object, because an object's entry is only
// empty once its last name has gone.
void RemoveIfEmpty(ScrVariableId map, uint32_t key) {
  uint32_t c = Scr_FindChild(map, key);
  if (c && !Scr_FirstChild(Scr_GetChildValue(map, c))) Scr_RemoveChildById(map, c);
}

ScrVariableId TimeList(uint32_t time, bool create) { return ArrayAt(s_timeWaitMap, time, create); }

void FileInTimeList(ScrVariableId thread, ScrSavedStack* block, uint32_t time, bool atBack) {
  ScrVariableId list = TimeList(time, true);
  // Scr_ResumeThreadList takes from the front, so a thread filed there runs before those already
  // listed.
  uint32_t c = atBack ? Scr_AddObjectKeyChildLast(list, thread) : Scr_AddObjectKeyChildFirst(list, thread);
  ScrChild* child = Scr_GetChild(Scr_PoolOf(list), c);
  child->type = SCR_STACK;
  child->value.stackValue = block;
  // The time is kept in the thread itself so that TakeFromTimeList can find the right list again.
  SetKind(thread, SCR_KIND_TIME_THREAD, time);
}

// The old block may be freed, so callers must go on with the returned one. The count must not be
// below the current count, since all present entries are copied: growing from 2 to 4 entries needs
// 15 + 36 = 51 bytes and copies 33.
Saved Resize(Saved s, int32_t count) {
  int32_t need = kSavedHeader + kEntrySize * count;
  if (MT_CanReuseBlock(s.size(), need)) {
    s.setSize(static_cast<uint16_t>(s.size()));
    return s;
  }
  Saved n{static_cast<uint8_t*>(MT_AllocBlock(need, kStackCategory))};
  std::memcpy(n.b, s.b, kSavedHeader + kEntrySize * s.count());
  n.setSize(static_cast<uint16_t>(need));
  MT_FreeBlock(s.b, s.size());
  return n;
}

// Ends an end-trigger record: out of the notify map, the owner map; its self released.
void EndRecord(ScrVariableId record, ScrVariableId object) {
  // Name and owner are read first because the record's fields are cleared below, while their
  // references are dropped only at the end.
  ScrStringId name = Scr_GetObjectData(record);
  ScrVariableId owner = Scr_GetObject(record)->aux;
  if (ScrVariableId names = ObjectArrayAt(s_notifyMap, object, false)) {
    if (ScrVariableId waiters = ArrayAt(names, name, false)) {
      Scr_RemoveObjectKeyChild(waiters, record);
      RemoveIfEmpty(names, name);
    }
    RemoveIfEmpty(s_notifyMap, object + SCR_KEY_OBJECT_BASE);
  }
  if (ScrVariableId owned = ObjectArrayAt(s_ownerMap, owner, false)) {
    Scr_RemoveObjectKeyChild(owned, record);
    RemoveIfEmpty(s_ownerMap, owner + SCR_KEY_OBJECT_BASE);
  }
  Scr_GetObject(record)->aux = 0;
  SetKind(record, SCR_KIND_DEAD_THREAD, 0);
  ScrStr_Release(name);
  Scr_RemoveRefToObject(owner);
  Scr_RemoveRefToObject(record);
}

bool OwnsRecords(ScrVariableId local) { return s_ownerMap && Scr_FindObjectKeyChild(s_ownerMap, local) != 0; }

// Walks a suspended thread's saved stack from the top: functions end until the victim's
// frame (the thread continues in its caller this frame) or, with victim 0, until a
// function that still owns end triggers (the thread is parked there).
void Unwind(ScrVariableId thread, ScrSavedStack* block, ScrVariableId victim) {
  // Each SCR_CODEPOS entry marks a call boundary and holds the position where the caller
  // continues. Values above it belong to the function that is ending and are released on the way
  // down.
  Saved s = AsSaved(block);
  ScrVariableId local = s.local();
  for (int32_t i = s.count() - 1; i >= 0; --i) {
    ScrValue v = s.entry(i);
    if (v.type != SCR_CODEPOS) {
      Scr_Release(v);
      continue;
    }
    if (victim == 0 && OwnsRecords(local)) {
      // Parking frees the function's locals and swaps its self for the level object, but keeps the
      // frame, because its end triggers still refer to this local object.
      Scr_FreeChildren(local);
      ScrObject* rec = Scr_GetObject(local);
      Scr_RemoveRefToObject(rec->aux);
      rec->aux = static_cast<uint16_t>(Scr_AddRefToObject(s_level));
      // Entry i, the call boundary, stays in the block, so a later unwind starts at this same
      // function.
      s.setCount(static_cast<uint16_t>(i + 1));
      s.setLocal(local);
      SetKind(thread, SCR_KIND_NOTIFY_THREAD, 0);
      uint32_t c = Scr_GetOrAddObjectKeyChild(s_parkedMap, thread);
      ScrChild* child = Scr_GetChild(Scr_PoolOf(s_parkedMap), c);
      child->type = SCR_STACK;
      child->value.stackValue = block;
      return;
    }
    ScrVariableId ended = local;
    // The parent has to be read before Scr_EndThreadObject clears the links of the ended object.
    local = Scr_GetParentThread(ended);
    Scr_EndThreadObject(ended);
    Scr_RemoveRefToObject(ended);
    if (ended == victim) {
      // The boundary entry becomes the undefined result of the ended call. With entries a,
      // boundary, b, c and the top function as victim, c and b are released, the count becomes 2,
      // and the caller resumes with undefined on top.
      s.setEntry(i, Scr_MakeUndefined());
      s.setCount(static_cast<uint16_t>(i + 1));
      s.setResume(v.u.codePosValue);
      s.setLocal(local);
      FileInTimeList(thread, block, s_time, false);
      return;
    }
  }
  // Reached when no boundary stopped the walk. The outermost function has no boundary entry, so
  // passing the thread itself as victim also ends here, with every entry already released.
  Scr_EndThreadObject(thread);
  Scr_FreeSavedStack(block);
  Scr_RemoveRefToObject(thread);
}

void EndRunningThread(ScrVariableId victim) {
  // Searches from the innermost frame outwards; 0 means that the victim is not on the running
  // stack.
  int32_t f = g_vm.depth;
  while (f > 0 && g_frames[f].localId != victim) --f;
  if (f == 0) return;
  for (int32_t d = f; d <= g_vm.depth; ++d) {
    ScrVariableId l = g_frames[d].localId;
    // A deeper frame that is not a child-thread object begins a separate thread and must survive.
    // With the victim in frame 2, a child in 3 and a new thread in 4, only frames 2 and 3 are
    // redirected.
    if (d > f && (l == 0 || Scr_GetObjectKind(l) != SCR_KIND_CHILD_THREAD)) break;
    // Frame d - 1 records where function d's caller continues; function d itself ends when
    // control comes back to it.
    g_frames[d].returnPos = s_endCode;
  }
}

ScrSavedStack* TakeFromTimeList(ScrVariableId thread) {
  uint32_t time = Scr_GetObjectData(thread);
  ScrVariableId list = TimeList(time, false);
  if (!list) return nullptr;
  uint32_t c = Scr_FindObjectKeyChild(list, thread);
  if (!c) return nullptr;
  ScrSavedStack* block = BlockOf(list, c);
  Scr_AddRefToObject(thread);  // the list's reference becomes the wait's own
  RemoveStackElement(list, c);
  Scr_RemoveRefToObject(thread);
  // An emptied list of another time is dropped here; the current one is left to
  // Scr_ResumeThreadList, which removes it when it finds it empty.
  if (!Scr_FirstChild(list) && time != s_time) Scr_RemoveChild(s_timeWaitMap, time);
  return block;
}

// The saved stack of a thread in a notify wait, taken out of the notify and owner maps.
ScrSavedStack* TakeFromNotifyWait(ScrVariableId thread) {
  ScrStringId name = Scr_GetObjectData(thread);
  // Data 0 means parked: the stack is in the parked map and there are no notify or owner entries
  // to undo.
  if (!name) {
    uint32_t c = Scr_FindObjectKeyChild(s_parkedMap, thread);
    if (!c) return nullptr;
    ScrSavedStack* block = BlockOf(s_parkedMap, c);
    RemoveStackElement(s_parkedMap, c);
    return block;
  }
  // The thread stores only the name, so the object it waits on is found through the owner map
  // under its self.
  ScrVariableId self = Scr_GetObject(thread)->aux;
  ScrVariableId owned = ObjectArrayAt(s_ownerMap, self, false);
  uint32_t oc = owned ? Scr_FindObjectKeyChild(owned, thread) : 0;
  if (!oc) return nullptr;
  ScrVariableId object = Scr_GetChildValue(owned, oc);
  ScrSavedStack* block = nullptr;
  if (ScrVariableId names = ObjectArrayAt(s_notifyMap, object, false)) {
    if (ScrVariableId waiters = ArrayAt(names, name, false)) {
      if (uint32_t w = Scr_FindObjectKeyChild(waiters, thread)) {
        block = BlockOf(waiters, w);
        RemoveStackElement(waiters, w);
      }
      RemoveIfEmpty(names, name);
    }
    RemoveIfEmpty(s_notifyMap, object + SCR_KEY_OBJECT_BASE);
  }
  // This entry holds the wait's reference on the object, so it goes only after the notify map no
  // longer needs the object's id.
  Scr_RemoveChildById(owned, oc);
  RemoveIfEmpty(s_ownerMap, self + SCR_KEY_OBJECT_BASE);
  SetKind(thread, SCR_KIND_THREAD, 0);
  ScrStr_Release(name);
  return block;
}

void EndThreadOf(ScrVariableId victim) {
  // A saved stack covers the whole thread, while the victim may be a function called within it, so
  // the root's kind decides where to look.
  ScrVariableId root = Scr_GetRootThread(victim);
  switch (Scr_GetObjectKind(root)) {
    case SCR_KIND_THREAD:
      EndRunningThread(victim);
      break;
    case SCR_KIND_NOTIFY_THREAD:
      if (ScrSavedStack* block = TakeFromNotifyWait(root)) Unwind(root, block, victim);
      break;
    case SCR_KIND_TIME_THREAD:
      if (ScrSavedStack* block = TakeFromTimeList(root)) {
        SetKind(root, SCR_KIND_THREAD, 0);
        Unwind(root, block, victim);
      }
      break;
    default:
      break;
  }
}

// Decides whether a notify wakes this wait. The byte before the resume position tells whether the
// wait compares arguments, and the byte before that tells how many. For 2 values and 5 saved
// entries, entry 4 is compared with args[0] and entry 3 with args[-1].
bool MatchesNotify(Saved s, ScrValue* args) {
  const uint8_t* resume = s.resume();
  if (resume[-1] != 163) return true;
  int32_t m = resume[-2];
  if (m > s.count()) return false;
  for (int32_t j = 0; j < m; ++j) {
    ScrValue match = s.entry(s.count() - 1 - j);
    ScrValue* arg = args - j;
    // SCR_PRECODEPOS ends the notify's argument list, so fewer arguments than the wait asks for
    // never match. On the waiting side the same type accepts whatever value was sent.
    if (arg->type == SCR_PRECODEPOS) return false;
    if (match.type == SCR_PRECODEPOS) continue;
    ScrValue left = match;
    ScrValue right = *arg;
    // The comparison works on copies with their own references and overwrites left with the
    // result; the saved entry and the argument must stay usable for other waiters.
    Scr_AddRef(left);
    Scr_AddRef(right);
    Scr_EvalEquality(&left, &right);
    bool equal = left.type == SCR_INTEGER && left.u.intValue != 0;
    Scr_Release(left);
    if (!equal) return false;
  }
  return true;
}

}  // namespace

uint32_t Scr_GetTime() { return s_time; }
ScrVariableId Scr_GetLevelObject() { return s_level; }
ScrVariableId Scr_GetGlobalObject() { return s_global; }
bool Scr_IsRunning() { return s_timeWaitMap != 0; }
ScrVariableId Scr_GetOwnerMap() { return s_ownerMap; }
const uint8_t* Scr_EndOpcodePosition() { return s_endCode; }

// Frees only the memory. The entries must already have been released or moved elsewhere.
void Scr_FreeSavedStack(ScrSavedStack* block) {
  Saved s = AsSaved(block);
  MT_FreeBlock(s.b, s.size());
}

// Moves the running thread's values off the live stack into a new block, taking no new references.
// Afterwards g_vm.localId is the thread's root object, which the suspend functions use as the key
// for filing the block.
ScrSavedStack* Scr_SaveThreadStack(ScrValue* top, const uint8_t* resumePos) {
  ScrValue* base = g_vm.threadStartBase;
  const int32_t count = static_cast<int32_t>(top - base);
  const int32_t size = kSavedHeader + kEntrySize * count;
  Saved s{static_cast<uint8_t*>(MT_AllocBlock(size, kStackCategory))};
  s.setResume(resumePos);
  s.setCount(static_cast<uint16_t>(count));
  s.setSize(static_cast<uint16_t>(size));
  s.setLocal(g_vm.localId);
  s.b[14] = static_cast<uint8_t>(s_time);
  g_vm.localStackPtr -= g_vm.localCount;
  ScrVariableId local = g_vm.localId;
  for (int32_t i = count - 1; i >= 0; --i) {
    ScrValue v = base[1 + i];
    if (v.type == SCR_CODEPOS) {
      --g_vm.depth;
      // On the live stack the boundary is only a marker; the real return position is in the frame
      // table, so it is copied into the saved entry while depth falls in step.
      v.u.codePosValue = g_frames[g_vm.depth].returnPos;
      g_vm.localStackPtr -= g_frames[g_vm.depth].localCount;
      local = Scr_GetParentThread(local);
    }
    s.setEntry(i, v);
  }
  --g_vm.depth;
  g_vm.localId = Scr_AddRefToObject(local);
  // One undefined value is left in place of the thread's values, as the result of starting it.
  g_vm.top = base + 1;
  *g_vm.top = Scr_MakeUndefined();
  return AsBlock(s);
}

// Rebuilds frames, values and the local-variable stack at the bottom of g_stack. From depth 0 with
// entries a, boundary P, b: frame 0 gets the resume position, frame 1 gets P, depth ends at 2, and
// frames 2 and 1 get the saved local object and its parent.
void Scr_RestoreThreadStack(ScrVariableId thread, ScrSavedStack* block) {
  Saved s = AsSaved(block);
  g_frames[g_vm.depth].returnPos = s.resume();
  ++g_vm.depth;
  const int32_t first = g_vm.depth;
  ScrValue* slot = g_stack;
  for (int32_t i = 0; i < s.count(); ++i) {
    ScrValue v = s.entry(i);
    *++slot = v;
    if (v.type == SCR_CODEPOS) {
      g_frames[g_vm.depth].returnPos = v.u.codePosValue;
      ++g_vm.depth;
    }
  }
  g_vm.top = slot;
  g_vm.pos = s.resume();
  g_vm.localId = s.local();
  SetKind(thread, SCR_KIND_THREAD, 0);
  ScrVariableId l = g_vm.localId;
  for (int32_t d = g_vm.depth; d >= first; --d) {
    g_frames[d].localId = l;
    l = Scr_GetParentThread(l);
  }
  // Locals are pushed from the outermost function inwards, and each count is kept because
  // Scr_SaveThreadStack subtracts it when the thread suspends again.
  for (int32_t d = first; d <= g_vm.depth; ++d) {
    ScrVariableId o = g_frames[d].localId;
    int32_t n = 0;
    const uint32_t pool = Scr_PoolOf(o);
    for (uint32_t c = Scr_LastChild(o); c; c = Scr_PrevSibling(pool, c)) {
      *++g_vm.localStackPtr = c;
      ++n;
    }
    if (d < g_vm.depth) g_frames[d].localCount = n;
    else g_vm.localCount = n;
  }
  // A thread that continues in the frame in which it was saved does not get a fresh loop timer
  // here.
  if (s.time() != static_cast<uint8_t>(s_time)) Scr_ResetLoopTimer();
  // The values now belong to the live stack, so only the block is freed.
  Scr_FreeSavedStack(block);
}

void Scr_SuspendForWait(uint32_t frames, bool endOfFrame) {
  // Saving must come first, since it sets g_vm.localId to the root thread that is filed below.
  ScrSavedStack* block = Scr_SaveThreadStack(g_vm.top, g_vm.pos);
  if (frames) Scr_ResetLoopTimer();
  // Zero frames files the thread under the current time again. At the back it lands behind the
  // placeholder, so Scr_RunFrameWaits reaches it only after the others.
  FileInTimeList(g_vm.localId, block, (s_time + frames) & SCR_TIME_MASK, endOfFrame);
}

// Takes over the caller's reference on name, which TakeFromNotifyWait releases, and adds its own
// on object. The wait is entered in both maps, so it can be found from either the object or the
// self.
void Scr_SuspendForNotify(ScrVariableId object, ScrStringId name) {
  ScrSavedStack* block = Scr_SaveThreadStack(g_vm.top, g_vm.pos);
  ScrVariableId thread = g_vm.localId;
  ScrVariableId names = ObjectArrayAt(s_notifyMap, object, true);
  ScrVariableId waiters = ArrayAt(names, name, true);
  uint32_t w = Scr_AddObjectKeyChildFirst(waiters, thread);
  Scr_SetChildValue(Scr_PoolOf(waiters), w, StackValue(block));
  ScrVariableId self = Scr_GetObject(thread)->aux;
  ScrVariableId owned = ObjectArrayAt(s_ownerMap, self, true);
  uint32_t oc = Scr_GetOrAddObjectKeyChild(owned, thread);
  Scr_SetChildValue(Scr_PoolOf(owned), oc, Scr_MakeObject(Scr_AddRefToObject(object)));
  SetKind(thread, SCR_KIND_NOTIFY_THREAD, name);
}

void Scr_RegisterEndTrigger(ScrVariableId object, ScrVariableId localId, ScrStringId name) {
  // The record is a thread object whose aux names the owning function. Its waiter element gets no
  // stack, which is how Scr_DeliverNotify tells it from a waiting thread.
  ScrVariableId record = Scr_AllocThread(Scr_AddRefToObject(localId));
  SetKind(record, SCR_KIND_NOTIFY_THREAD, name);
  ScrVariableId names = ObjectArrayAt(s_notifyMap, object, true);
  ScrVariableId waiters = ArrayAt(names, name, true);
  Scr_AddObjectKeyChildFirst(waiters, record);
  ScrVariableId owned = ObjectArrayAt(s_ownerMap, localId, true);
  uint32_t oc = Scr_AddObjectKeyChildFirst(owned, record);
  Scr_SetChildValue(Scr_PoolOf(owned), oc, Scr_MakeObject(object));  // the caller's reference moves
}

void Scr_RegisterEndon(ScrVariableId object, ScrVariableId thread, ScrStringId name) {
  // Without a running runtime the references passed in are still consumed, so callers give them up
  // either way.
  if (!s_notifyMap) {
    Scr_RemoveRefToObject(object);
    ScrStr_Release(name);
    return;
  }
  Scr_RegisterEndTrigger(object, thread, name);
}

void Scr_EndThreadObject(ScrVariableId localId) {
  if (ScrVariableId owned = s_ownerMap ? ObjectArrayAt(s_ownerMap, localId, false) : 0) {
    // EndRecord drops the owner-map entry once it is empty; this reference keeps the array valid
    // for the rest of the loop.
    Scr_AddRefToObject(owned);
    while (uint32_t c = Scr_FirstChild(owned)) {
      ScrVariableId record = Scr_GetChildObjectKey(Scr_PoolOf(owned), c);
      ScrVariableId object = Scr_GetChildValue(owned, c);
      if (Scr_GetObjectKind(record) != SCR_KIND_NOTIFY_THREAD || Scr_GetObject(record)->aux != localId) {
        Scr_RemoveChildById(owned, c);  // a notify wait of a thread whose self this is
        continue;
      }
      EndRecord(record, object);
      if (!Scr_FindObjectKeyChild(s_ownerMap, localId)) break;
    }
    Scr_RemoveRefToObject(owned);
  }
  Scr_FreeChildren(localId);
  ScrObject* rec = Scr_GetObject(localId);
  ScrVariableId self = rec->aux;
  rec->aux = 0;
  SetKind(localId, SCR_KIND_DEAD_THREAD, 0);
  if (self) Scr_RemoveRefToObject(self);
}

// Wakes or ends the waiters for one name on one object. Each hit changes the maps and may free the
// arrays being walked, so the scan starts again after every one and stops when a full pass changes
// nothing.
void Scr_DeliverNotify(ScrVariableId object, ScrStringId name, ScrValue* top) {
  if (!s_notifyMap) return;
  ++g_vm.notifying;
  Scr_SetArrayCompareById(true);
  for (bool changed = true; changed;) {
    changed = false;
    ScrVariableId names = ObjectArrayAt(s_notifyMap, object, false);
    ScrVariableId waiters = names ? ArrayAt(names, name, false) : 0;
    if (!waiters) break;
    const uint32_t pool = Scr_PoolOf(waiters);
    // New waiters go in at the front, so walking from the last child serves the oldest first. As
    // each is then filed at the front of the time list, A and B registered in that order resume as
    // B, then A.
    for (uint32_t w = Scr_LastChild(waiters); w; w = Scr_PrevSibling(pool, w)) {
      ScrVariableId waiter = Scr_GetChildObjectKey(pool, w);
      ScrSavedStack* block = BlockOf(waiters, w);
      if (!block) {
        ScrVariableId victim = Scr_GetObject(waiter)->aux;
        // The record's reference on its owner ends with EndRecord, so the victim is held until it
        // has been ended.
        Scr_AddRefToObject(victim);
        EndRecord(waiter, object);
        EndThreadOf(victim);
        Scr_RemoveRefToObject(victim);
        changed = true;
        break;
      }
      Saved s = AsSaved(block);
      if (!MatchesNotify(s, top)) continue;
      const bool matching = s.resume()[-1] == 163;
      // Keeps the waiter alive between leaving the waiter list and entering the time list.
      Scr_AddRefToObject(waiter);
      TakeFromNotifyWait(waiter);
      if (!matching) {
        int32_t n = 0;
        while (top[-n].type != SCR_PRECODEPOS) ++n;
        if (n) {
          int32_t count = s.count();
          s = Resize(s, count + n);
          for (int32_t i = 0; i < n; ++i) {
            // Copies the arguments deepest first to keep their order: with n = 2, top[-1] goes to
            // entry count and top[0] to count + 1. Each copy takes a reference because several
            // waiters may receive the same values.
            ScrValue v = top[-(n - 1 - i)];
            Scr_AddRef(v);
            s.setEntry(count + i, v);
          }
          s.setCount(static_cast<uint16_t>(count + n));
        }
      }
      FileInTimeList(waiter, AsBlock(s), s_time, false);
      Scr_RemoveRefToObject(waiter);
      changed = true;
      break;
    }
  }
  Scr_SetArrayCompareById(false);
  --g_vm.notifying;
}

// Removes every wait and end trigger registered on an object, looking the maps up afresh each
// round because unwinding can change them.
void Scr_CancelNotifyRegistrations(ScrVariableId object) {
  if (!s_notifyMap) return;
  for (;;) {
    ScrVariableId names = ObjectArrayAt(s_notifyMap, object, false);
    if (!names) return;
    uint32_t nc = Scr_FirstChild(names);
    ScrVariableId waiters = Scr_GetChildValue(names, nc);
    uint32_t w = Scr_FirstChild(waiters);
    if (!w) {
      Scr_RemoveChildById(names, nc);
      RemoveIfEmpty(s_notifyMap, object + SCR_KEY_OBJECT_BASE);
      continue;
    }
    ScrVariableId waiter = Scr_GetChildObjectKey(Scr_PoolOf(waiters), w);
    if (BlockOf(waiters, w)) {
      Scr_AddRefToObject(waiter);
      ScrSavedStack* block = TakeFromNotifyWait(waiter);
      Scr_RemoveRefToObject(waiter);
      // Victim 0 ends functions until one still owns end triggers, where the thread is parked.
      if (block) Unwind(waiter, block, 0);
      continue;
    }
    ScrVariableId owner = Scr_GetObject(waiter)->aux;
    ScrVariableId root = Scr_GetRootThread(owner);
    Scr_AddRefToObject(root);
    EndRecord(waiter, object);
    // A parked thread stays only for its end triggers. With this one gone, unwinding resumes and
    // either parks at a function that still owns some or ends the thread.
    if (Scr_GetObjectKind(root) == SCR_KIND_NOTIFY_THREAD && Scr_GetObjectData(root) == 0) {
      if (ScrSavedStack* block = TakeFromNotifyWait(root)) Unwind(root, block, 0);
    }
    Scr_RemoveRefToObject(root);
  }
}

void Scr_ResumeThreadList(uint32_t time) {
  Scr_ResetLoopTimer();
  g_vm.threadStartBase = g_stack;
  g_vm.nestedThreadStarts = 0;
  for (;;) {
    // Looked up on each pass because the script just run may have added waits or shut the runtime
    // down.
    ScrVariableId list = TimeList(time, false);
    if (!list) break;
    uint32_t c = Scr_FirstChild(list);
    if (!c) {
      Scr_RemoveChild(s_timeWaitMap, time);
      break;
    }
    ScrSavedStack* block = BlockOf(list, c);
    if (!block) break;  // the placeholder
    ScrVariableId thread = Scr_GetChildObjectKey(Scr_PoolOf(list), c);
    RemoveStackElement(list, c);
    Scr_RestoreThreadStack(thread, block);
    ScrVariableId done = Scr_Interpret();
    Scr_RemoveRefToObject(done);
    Scr_Release(*g_vm.top);
    g_vm.top = g_stack;
  }
  Scr_SetChildValue(0, g_vm.scratchVar, Scr_MakeUndefined());
  g_vm.top = g_stack;
}

void Scr_RunCurrentWaits() {
  if (s_timeWaitMap) Scr_ResumeThreadList(s_time);
}

// The placeholder splits a frame in two. With the list A, B, placeholder, C, the first round runs
// A and B and stops; the placeholder is removed and the next round runs C. Only when the list is
// gone does time advance.
void Scr_RunFrameWaits() {
  while (s_timeWaitMap && TimeList(s_time, false)) {
    Scr_ResumeThreadList(s_time);
    ScrVariableId list = TimeList(s_time, false);
    if (!list) break;
    if (Scr_FindArrayIndex(list, 0)) Scr_RemoveArrayIndex(list, 0);
  }
  if (!s_timeWaitMap) return;
  Scr_FreeDeadEntityObjects();
  s_time = (s_time + 1) & SCR_TIME_MASK;
  ScrVariableId list = TimeList(s_time, true);
  // Threads already filed for the new time stand before the placeholder; those added at the back
  // during the frame come after it.
  if (!Scr_FindArrayIndex(list, 0)) Scr_AddArrayIndexLast(list, 0);
}

void Scr_SetTimeForTest(uint32_t time) { s_time = time & SCR_TIME_MASK; }

ScrVariableId* Scr_RuntimeRoot(int32_t which) {
  // The index is a position in this table, so the order must stay as it is and which must lie
  // between 0 and 5.
  static ScrVariableId* const roots[] = {&s_level, &s_global, &s_timeWaitMap, &s_ownerMap, &s_notifyMap, &s_parkedMap};
  return roots[which];
}
void Scr_SetTime(uint32_t time) { s_time = time & SCR_TIME_MASK; }

void Scr_CreateRootObjects() {
  s_timeWaitMap = Scr_AllocStruct();
  s_ownerMap = Scr_AllocArray();
  s_notifyMap = Scr_AllocArray();
  s_parkedMap = Scr_AllocArray();
  s_level = Scr_AllocStruct();
  s_global = Scr_AllocStruct();
  s_time = 0;
  g_vm.recoveryIndex = -1;
  // Nothing is waiting yet, so this only moves time from 0 to 1 and sets up that frame's list with
  // its placeholder.
  Scr_RunFrameWaits();
}

void Scr_ShutdownRuntime() {
  Scr_ClearMarks();
  Scr_FreeDeadEntityObjects();
  if (!s_timeWaitMap) return;
  const int32_t depth = g_vm.depth;
  g_vm.depth = 0;
  // Every waiting thread ends.
  while (uint32_t c = Scr_FirstChild(s_timeWaitMap)) {
    ScrVariableId list = Scr_GetChildValue(s_timeWaitMap, c);
    Scr_AddRefToObject(list);
    while (uint32_t e = Scr_FirstChild(list)) {
      ScrSavedStack* block = BlockOf(list, e);
      if (!block) {
        Scr_RemoveChildById(list, e);
        continue;
      }
      ScrVariableId thread = Scr_GetChildObjectKey(Scr_PoolOf(list), e);
      Scr_AddRefToObject(thread);
      RemoveStackElement(list, e);
      Scr_RemoveRefToObject(thread);
      SetKind(thread, SCR_KIND_THREAD, 0);
      // Naming the thread itself as victim ends all of its functions and rules out parking.
      Unwind(thread, block, thread);
    }
    Scr_RemoveRefToObject(list);
    Scr_RemoveChildById(s_timeWaitMap, c);
  }
  while (uint32_t c = Scr_FirstChild(s_notifyMap)) {
    // Cancelling can park threads, so the parked map is emptied after this loop.
    Scr_CancelNotifyRegistrations(Scr_GetChildObjectKey(Scr_PoolOf(s_notifyMap), c));
  }
  while (uint32_t c = Scr_FirstChild(s_parkedMap)) {
    ScrVariableId thread = Scr_GetChildObjectKey(Scr_PoolOf(s_parkedMap), c);
    ScrSavedStack* block = BlockOf(s_parkedMap, c);
    Scr_AddRefToObject(thread);
    RemoveStackElement(s_parkedMap, c);
    Scr_RemoveRefToObject(thread);
    Unwind(thread, block, thread);
  }
  // Parking gives functions the level object as self, so the level may go only after all threads
  // have ended.
  for (ScrVariableId* root : {&s_level, &s_global}) {
    Scr_ClearObject(*root);
    Scr_RemoveRefToObject(*root);
    *root = 0;
  }
  for (ScrVariableId* map : {&s_timeWaitMap, &s_ownerMap, &s_notifyMap, &s_parkedMap}) {
    Scr_RemoveRefToObject(*map);
    *map = 0;
  }
  g_vm.depth = depth;
  // A nonzero depth means that shutdown was called with frames still active; the system is then
  // set up again at once.
  if (depth != 0) Scr_InitSystem();
}

void Scr_InitSystem() {
  Scr_ResetClassMaps();
  Scr_InitRuntime();
}

void Scr_ShutdownSystem() {
  if (g_vm.scratchVar) Scr_FreeChildRecord(0, g_vm.scratchVar);
  // Zeroed so that a second shutdown does not free the same record again.
  g_vm.scratchVar = 0;
  Scr_FreeGlobalArrayVariable();
}

// The core's names for these steps.
void Scr_InitVM() { Scr_InitSystem(); }
void Scr_Shutdown() { Scr_ShutdownSystem(); }
// Resets both things Scr_DeliverNotify changes around its loop, whatever the nesting count is.
void Scr_ClearNotifyInProgress() {
  g_vm.notifying = 0;
  Scr_SetArrayCompareById(false);
}
