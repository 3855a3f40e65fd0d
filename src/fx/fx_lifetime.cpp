// Effect lifetime. An effect that loses its last reference only raises the garbage flag; the
// next collection moves its handle out of the active stretch.
#include "fx/fx_lifetime.h"

#include <atomic>
#include <cfloat>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_motion.h"
#include "fx/fx_renderer.h"
#include "fx/fx_runtime.h"
#include "fx/fx_vector_field.h"

namespace {

constexpr uint32_t kElemFlagEmitAsChild = 0x80000000u;
constexpr uint32_t kElemFlagLightingProbe = FX_ELEM_USE_LIGHTING_PROBE;

// The status word packs several things: the reference count sits in the low bits, the child count
// starts at bit 16, and the root and looping flags sit in bits of their own. Adding or subtracting
// 1 therefore changes the reference count alone, as long as it does not overflow or go below zero.
uint32_t Refs(uint32_t status) { return status & FX_STATUS_REF_MASK; }

// The flag word is changed with one atomic operation, so a bit that another thread sets at the
// same moment is not lost.
void SetGarbagePending(FxSystem* system) {
  std::atomic_ref<uint32_t>(system->flags).fetch_or(FX_SYSTEM_GARBAGE_PENDING);
}

// The methods that stop or kill take this extra reference first. While they hold it, the
// references dropped on the way cannot bring the count to zero, and the effect is not given up
// halfway through the work.
void AddRef(FxSystem* system, FxEffect* effect) { FX_SetStatus(system, effect, FX_GetStatus(system, effect) + 1); }

// Free lists run through the records themselves: the first four bytes of a free record hold the
// index of the next free one. With the head at 9, pushing record 5 writes 9 into record 5 and
// makes the head 5. A record has to be cleared before the push, because clearing it afterwards
// would wipe the link and lose the rest of the list.
void PushFreeWord(int32_t* head, void* record, int32_t index) {
  std::memcpy(record, head, sizeof(int32_t));
  *head = index;
}

// Zeroing the record also drops its FX_ELEM_ACTIVE bit, so FX_IsElemActive answers false from here
// on, even while the record still waits for its deferred release.
void ClearElem(FxElem* elem) {
  std::memset(static_cast<void*>(elem), 0, sizeof(*elem));
  for (float& f : elem->drawBounds) f = FLT_MAX;
  elem->drawFrame = 2147483647;
}

void ClearTrailElem(FxTrailElem* elem) {
  std::memset(static_cast<void*>(elem), 0, sizeof(*elem));
  for (float& f : elem->drawBounds) f = FLT_MAX;
  elem->drawFrame = 2147483647;
}

// Reads the definition index from the element record, so it has to be called before ClearElem,
// which resets that index to 0.
const FxElemDef* ElemDef(const FxSystem* system, const FxEffect* effect, uint32_t elem) {
  return &effect->def->elemDefs[system->elems[elem].defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK];
}

bool CarriesChild(const FxElemDef* def) { return (def->flags & kElemFlagEmitAsChild) && def->effectEmitted; }

// Each effect in the active stretch other than the parent whose parent it is.
template <class F>
void ForEachChild(FxSystem* system, uint32_t parentHandle, F&& visit) {
  // firstActive and lastActive are running counters, reduced to a ring slot only at the access.
  // The visitor may drop references freely, since that leaves the ring as it is; only the
  // collection moves handles.
  for (int32_t i = system->firstActive; i != system->lastActive; ++i) {
    uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    FxEffect* effect = &system->effects[handle];
    if (handle != parentHandle && effect->parent == parentHandle) visit(effect, handle);
  }
}

}  // namespace

// Drops one reference and returns the new status. The last reference raises the garbage flag and,
// for an effect that is not a root, gives back the hold on its parent at once, so the parent need
// not wait for the collection.
uint32_t FX_DelRef(FxSystem* system, FxEffect* effect) {
  uint32_t s = FX_GetStatus(system, effect);
  if (Refs(s) == 0) return s;  // nothing left to drop: never wrap into the flag bits
  if (Refs(s) == 1) {
    SetGarbagePending(system);
    if (!(s & FX_STATUS_ROOT)) {
      FX_ReleaseParent(system, effect);
      // The release above can run up a whole chain of parents, so the status is read again before
      // it is written back.
      s = FX_GetStatus(system, effect);
    }
  }
  s -= 1;
  FX_SetStatus(system, effect, s);
  return s;
}

// Takes one reference and one child count off the parent. When that was the parent's last
// reference, the parent first releases its own parent in the same way, so a chain of finished
// effects unwinds in one call.
void FX_ReleaseParent(FxSystem* system, FxEffect* effect) {
  FxEffect* parent = FX_EffectFromHandle(system, effect->parent);
  if (!parent || parent == effect) return;
  uint32_t s = FX_GetStatus(system, parent);
  if (Refs(s) == 0 || !(s & FX_STATUS_CHILD_MASK)) return;
  if (Refs(s) == 1) {
    SetGarbagePending(system);
    if (!(s & FX_STATUS_ROOT)) {
      FX_ReleaseParent(system, parent);
      s = FX_GetStatus(system, parent);
    }
  }
  // One subtraction lowers both counts: a parent with two references and one child goes from
  // 0x00010002 to 0x00000001. The tests above make sure that both counts are at least 1, so
  // nothing is borrowed from neighbouring bits.
  FX_SetStatus(system, parent, s - 0x10001u);
}

// The looping flag stands for one reference. It is cleared before that reference is dropped, so a
// second call finds no flag and takes nothing more.
void FX_StopLooping(FxSystem* system, FxEffect* effect) {
  uint32_t s = FX_GetStatus(system, effect);
  if (!(s & FX_STATUS_LOOPING)) return;
  FX_SetStatus(system, effect, s & ~FX_STATUS_LOOPING);
  FX_DelRef(system, effect);
}

void FX_StartLooping(FxSystem* system, FxEffect* effect) {
  uint32_t s = FX_GetStatus(system, effect);
  if (s & FX_STATUS_LOOPING) return;
  // Flag and reference go in with a single status write, the counterpart of FX_StopLooping. An
  // effect that already loops returned above and does not gain a second reference.
  FX_SetStatus(system, effect, (s | FX_STATUS_LOOPING) + 1);
}

void FX_MarkStopping(FxSystem* system, FxEffect* effect) {
  if (Refs(FX_GetStatus(system, effect))) effect->effectFlags |= FX_EFFECT_ENDING;
}

// Ends the looping of the effect and, through recursion, of its children. Elements that are still
// alive keep their own references, so the effect lasts until they are freed.
void FX_StopEffect(FxSystem* system, FxEffect* effect) {
  if (!Refs(FX_GetStatus(system, effect))) return;
  AddRef(system, effect);
  FX_StopLooping(system, effect);
  if (FX_GetStatus(system, effect) & FX_STATUS_CHILD_MASK) {
    ForEachChild(system, FX_EffectToHandle(system, effect),
                 [&](FxEffect* child, uint32_t) { FX_StopEffect(system, child); });
  }
  FX_DelRef(system, effect);
}

void FX_KillEffectElems(FxSystem* system, FxEffect* effect, uint32_t effectHandle) {
  AddRef(system, effect);
  FX_StopEffect(system, effect);
  // FX_FreeElem unlinks the element it is given, and freeing a head moves the list head to the
  // next one, so the loop ends when the list is empty.
  for (int32_t list = 0; list < 3; ++list) {
    while (effect->elemLists[list] != FX_HANDLE_NONE)
      FX_FreeElem(system, effect->elemLists[list], effect, effectHandle, list);
  }
  // Only the elements of the trails go here. The trail records stay linked to the effect until
  // FX_FreeTrails runs, from an immediate kill or from the collection.
  for (uint32_t t = effect->trailList; t < static_cast<uint32_t>(FX_TRAIL_LIMIT);
       t = static_cast<uint32_t>(system->trails[t].nextTrail)) {
    FxTrail* trail = &system->trails[t];
    while (trail->firstElem >= 0) FX_FreeTrailElem(system, trail->firstElem, effect, trail);
  }
  if (system->spotLightEffect == effectHandle && system->spotLightElemCount > 0 &&
      system->spotLightElem != FX_HANDLE_NONE)
    FX_FreeSpotLightElem(system, system->spotLightElem, effect);
  FX_DelRef(system, effect);
}

// Kills the elements of an effect and then its children. With immediate set, trails and spark
// fountains return to their free lists now; otherwise they wait for the collection.
void FX_KillEffect(FxSystem* system, FxEffect* effect, uint32_t effectHandle, bool immediate) {
  if (!Refs(FX_GetStatus(system, effect))) return;
  AddRef(system, effect);
  FX_KillEffectElems(system, effect, effectHandle);
  if (immediate) {
    FX_FreeTrails(system, effect);
    FX_FreeSparkFountains(system, effect);
  }
  // A child that keeps a reference from elsewhere keeps its count on this effect: the walk
  // is bounded and the garbage collection finishes the rest.
  uint32_t walks = (FX_GetStatus(system, effect) & FX_STATUS_CHILD_MASK) >> 16;
  // A child that loses its last reference lowers the child count through FX_ReleaseParent, which
  // can end the loop early. With two children counted at the start there are at most two passes.
  while (walks-- && (FX_GetStatus(system, effect) & FX_STATUS_CHILD_MASK)) {
    ForEachChild(system, effectHandle, [&](FxEffect* child, uint32_t childHandle) {
      FX_KillEffect(system, child, childHandle, immediate);
    });
  }
  FX_DelRef(system, effect);
}

int32_t FX_CountProbeElems(FxSystem* system, const FxEffect* effect) {
  int32_t count = 0;
  for (uint32_t e = effect->elemLists[0]; e < static_cast<uint32_t>(FX_ELEM_LIMIT); e = system->next[e])
    if (ElemDef(system, effect, e)->flags & kElemFlagLightingProbe) ++count;
  return count;
}

// The record comes back with whatever it held before, so the caller has to fill in its fields. The
// array empties as a whole in FX_RunDeferredElemKills.
FxDeferredKill* FX_AddDeferredKill(FxSystem* system) {
  if (system->deferredKillCount >= FX_ELEM_LIMIT) return nullptr;
  return &system->deferredKills[system->deferredKillCount++];
}

// The slot in extra stands for one reference on the child. It is emptied before that reference is
// dropped, so a repeated call for the same element does nothing.
void FX_StopElemChildEffect(FxSystem* system, uint32_t elem) {
  uint16_t child = system->extra[elem];
  FxEffect* effect = FX_EffectFromHandle(system, child);
  if (child == FX_HANDLE16_NONE || !effect) return;
  FX_MarkStopping(system, effect);
  FX_StopEffect(system, effect);
  system->extra[elem] = FX_HANDLE16_NONE;
  FX_DelRef(system, effect);
}

// Releases what the element holds, unlinks it, clears its record and drops its reference on the
// effect. The order matters: the type cases below still read the record and its extra slot, and
// the neighbours are found through links that are reset at the end.
uint32_t FX_FreeElem(FxSystem* system, uint32_t elem, FxEffect* effect, uint32_t effectHandle, int32_t list) {
  const FxElemDef* def = ElemDef(system, effect, elem);
  // The last element that used the effect's lighting probe gives it back.
  if ((def->flags & kElemFlagLightingProbe) && effect->lightingHandle != -1 && FX_CountProbeElems(system, effect) == 1) {
    FX_Renderer()->closeProbe(effect->lightingHandle);
    effect->lightingHandle = -1;
  }
  bool deferred = false;
  if (CarriesChild(def)) {
    FX_StopElemChildEffect(system, elem);
    // The record waits for the next pass, when nothing reads it any more; with the array
    // full it is released now.
    if (FxDeferredKill* kill = FX_AddDeferredKill(system)) {
      kill->effect = static_cast<int32_t>(effectHandle);
      kill->elem = static_cast<int32_t>(elem);
      kill->extra = system->elems[elem].defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK;
      deferred = true;
    }
  }
  // The sort mark must not stay on an element that leaves the list, so it moves on while the link
  // to the next one still exists.
  if (list == 0 && effect->sortMark == elem) effect->sortMark = system->next[elem];
  uint32_t next = system->next[elem];
  uint32_t prev = system->prev[elem];
  if (prev != FX_HANDLE_NONE)
    system->next[prev] = next;
  else if (effect->elemLists[list] == elem)
    effect->elemLists[list] = next;
  if (next != FX_HANDLE_NONE) system->prev[next] = prev;
  // For this element type the extra slot holds the index of a spark history record, not the handle
  // of a child effect.
  if (def->elemType == 7 && system->extra[elem] != FX_HANDLE16_NONE &&
      system->extra[elem] < FX_SPARK_HISTORY_LIMIT) {
    PushFreeWord(&system->firstFreeSparkHistory, &system->sparkHistories[system->extra[elem]], system->extra[elem]);
  } else if (def->elemType == FX_ELEM_TYPE_NAMED) {
    FX_RemoveVectorFieldInstances(static_cast<int32_t>(elem));
  } else if (def->elemType == FX_ELEM_TYPE_MODEL && (def->flags & FX_ELEM_USE_MODEL_PHYSICS)) {
    FX_DestroyElemPhysics(&system->elems[elem]);
  }
  ClearElem(&system->elems[elem]);
  system->extra[elem] = FX_HANDLE16_NONE;
  system->next[elem] = FX_HANDLE_NONE;
  system->prev[elem] = FX_HANDLE_NONE;
  // A deferred element is already cleared and unlinked but stays off the free list, so its index
  // cannot be handed out until FX_RunDeferredElemKills pushes it.
  if (!deferred) PushFreeWord(&system->firstFreeElem, &system->elems[elem], static_cast<int32_t>(elem));
  return FX_DelRef(system, effect);
}

// Checks the handles and the list number, 0 to 2, before freeing. An element that was already
// freed is no longer active and is left alone, which prevents a second push onto the free list.
void FX_FreeElemIfActive(FxSystem* system, int32_t elem, int32_t effect, int32_t list) {
  FxEffect* owner = FX_EffectFromHandle(system, static_cast<uint32_t>(effect));
  if (!owner || list < 0 || list > 2 || !FX_IsElemActive(system, elem)) return;
  FX_FreeElem(system, static_cast<uint32_t>(elem), owner, static_cast<uint32_t>(effect), list);
}

bool FX_IsElemActive(FxSystem* system, int32_t elem) {
  return elem >= 0 && elem < FX_ELEM_LIMIT && (system->elems[elem].defIndexAndFlags & FX_ELEM_ACTIVE);
}

// Stores the handle without taking a reference, although FX_StopElemChildEffect later drops one.
void FX_SetElemChildEffect(FxSystem* system, int32_t elem, uint32_t effect) {
  if (elem >= 0 && elem < FX_ELEM_LIMIT) system->extra[elem] = static_cast<uint16_t>(effect);
}

// The spot light element is in none of the three element lists, so there is nothing to unlink. The
// system's spotLightEffect stays set until the collection takes that effect.
void FX_FreeSpotLightElem(FxSystem* system, uint32_t elem, FxEffect* effect) {
  if (elem >= static_cast<uint32_t>(FX_ELEM_LIMIT)) return;
  ClearElem(&system->elems[elem]);
  system->extra[elem] = FX_HANDLE16_NONE;
  system->next[elem] = FX_HANDLE_NONE;
  system->prev[elem] = FX_HANDLE_NONE;
  PushFreeWord(&system->firstFreeElem, &system->elems[elem], static_cast<int32_t>(elem));
  if (effect) FX_DelRef(system, effect);
  system->spotLightElemCount -= 1;
  system->spotLightElem = FX_HANDLE_NONE;
}

// Works only for the first element of the trail, because firstElem is moved on to its successor
// without a search.
void FX_FreeTrailElem(FxSystem* system, int32_t trailElem, FxEffect* effect, FxTrail* trail) {
  FxTrailElem* elem = &system->trailElems[trailElem];
  if (trail->lastElem == trailElem) trail->lastElem = -1;
  trail->firstElem = elem->next;
  ClearTrailElem(elem);
  PushFreeWord(&system->firstFreeTrailElem, elem, trailElem);
  FX_DelRef(system, effect);
}

// Detaches the list before walking it, so a later call for the same effect finds nothing. The
// trail elements are not returned here and have to be freed beforehand.
void FX_FreeTrails(FxSystem* system, FxEffect* effect) {
  uint32_t t = effect->trailList;
  effect->trailList = FX_HANDLE_NONE;
  while (t < static_cast<uint32_t>(FX_TRAIL_LIMIT)) {
    FxTrail* trail = &system->trails[t];
    uint32_t next = static_cast<uint32_t>(trail->nextTrail);
    std::memset(static_cast<void*>(trail), 0, sizeof(*trail));
    PushFreeWord(&system->firstFreeTrail, trail, static_cast<int32_t>(t));
    t = next;
  }
}

void FX_FreeSparkFountains(FxSystem* system, FxEffect* effect) {
  uint32_t f = effect->fountainList;
  effect->fountainList = FX_HANDLE_NONE;
  while (f < static_cast<uint32_t>(FX_SPARK_FOUNTAIN_LIMIT)) {
    FxSparkFountain* fountain = &system->fountains[f];
    uint32_t next = static_cast<uint32_t>(fountain->nextFountain);
    // The count is capped at the size of the chunk array, and indices outside the pool are
    // skipped, so a bad entry cannot push a false index onto the free list.
    for (int32_t c = 0; c < fountain->chunkCount && c < FX_FOUNTAIN_CHUNK_MAX; ++c) {
      int32_t chunk = fountain->chunks[c];
      if (chunk < 0 || chunk >= FX_SPARK_CHUNK_LIMIT) continue;
      std::memset(static_cast<void*>(&system->chunks[chunk]), 0, sizeof(FxSparkChunk));
      PushFreeWord(&system->firstFreeChunk, &system->chunks[chunk], chunk);
    }
    std::memset(static_cast<void*>(fountain), 0, sizeof(*fountain));
    PushFreeWord(&system->firstFreeFountain, fountain, static_cast<int32_t>(f));
    f = next;
  }
}

void FX_RunDeferredElemKills(FxSystem* system) {
  for (int32_t i = 0; i < system->deferredKillCount; ++i) {
    const FxDeferredKill& kill = system->deferredKills[i];
    FxEffect* effect = kill.effect >= 0 ? FX_EffectFromHandle(system, static_cast<uint32_t>(kill.effect)) : nullptr;
    if (kill.elem < 0) {
      // A record for the effect alone: its probe goes once no list-0 element uses it.
      if (effect && effect->lightingHandle != -1 && FX_CountProbeElems(system, effect) == 0) {
        FX_Renderer()->closeProbe(effect->lightingHandle);
        effect->lightingHandle = -1;
      }
      continue;
    }
    if (kill.elem >= FX_ELEM_LIMIT) continue;
    // FX_FreeElem emptied the extra slot, so this finds a child only if the slot has been filled
    // again since.
    if (effect && effect->def && kill.extra < 64 && CarriesChild(&effect->def->elemDefs[kill.extra]))
      FX_StopElemChildEffect(system, static_cast<uint32_t>(kill.elem));
    PushFreeWord(&system->firstFreeElem, &system->elems[kill.elem], kill.elem);
  }
  system->deferredKillCount = 0;
}

// Releases the effects without references and packs the live ones toward lastActive, keeping their
// order. Handles 10, 11, 12, 13 with 11 and 13 dead become 11, 13, 10, 12, and firstActive moves
// up by 2. The dead handles thus lie outside the active stretch, but still in the ring.
void FX_CollectGarbage(FxSystem* system) {
  // The flag is cleared before the walk, so a last reference dropped during or after it raises the
  // flag again and is not missed.
  std::atomic_ref<uint32_t>(system->flags).fetch_and(~FX_SYSTEM_GARBAGE_PENDING);
  if (system->firstActive == system->lastActive) return;
  uint32_t dead[FX_EFFECT_LIMIT];
  int32_t n = 0;
  for (int32_t i = system->lastActive - 1; i >= system->firstActive; --i) {
    uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    FxEffect* effect = &system->effects[handle];
    if (Refs(FX_GetStatus(system, effect))) {
      // n dead handles have been passed so far, so a live one moves up by n slots. Walking
      // downward means the slot it overwrites has already been read.
      if (n) system->ring[static_cast<uint32_t>(i + n) % FX_EFFECT_LIMIT] = handle;
      continue;
    }
    if (effect->bolt != FX_HANDLE16_NONE && effect->bolt < FX_BOLT_LIMIT) {
      std::memset(&system->bolts[effect->bolt], 0, sizeof(FxBolt));
      PushFreeWord(&system->firstFreeBolt, &system->bolts[effect->bolt], effect->bolt);
    }
    FX_FreeTrails(system, effect);
    FX_FreeSparkFountains(system, effect);
    if (system->spotLightEffect == handle) {
      system->spotLightEffect = FX_HANDLE_NONE;
      system->spotLightEffectCount -= 1;
    }
    // Elements outside list 0 may have used the probe; the effect gives it back when it goes.
    if (effect->lightingHandle != -1) {
      FX_Renderer()->closeProbe(effect->lightingHandle);
      effect->lightingHandle = -1;
    }
    dead[n++] = handle;  // lastActive side first
  }
  for (int32_t k = 0; k < n; ++k) {
    uint32_t handle = dead[n - 1 - k];  // back into ring order
    system->ring[static_cast<uint32_t>(system->firstActive + k) % FX_EFFECT_LIMIT] = handle;
    std::memset(static_cast<void*>(&system->effects[handle]), 0, sizeof(FxEffect));
  }
  system->firstActive += n;
}
