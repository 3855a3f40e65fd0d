// Incremental draw ordering: the ring is almost sorted from the last frame, and only elements
// spawned since the last sort are inserted.
#include "fx/fx_sort.h"

#include "database/assets/effects.h"
#include "fx/fx_runtime.h"

namespace {

// Keeps two orders, both by insertion. FX_SortEffects reorders the handles in the ring between
// firstActive and lastActive, farthest first, with the sort key settling near ties among siblings.
// FX_SortNewElems takes the elements in front of an effect's sortMark off list 0 and puts each
// back through FX_InsertElemSorted, which asks FX_ElemSortsBefore how far to walk.
float DistanceSquared(const float* a, const float* b) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

const FxElemDef* ElemDef(const FxEffect* effect, const FxElem* elem) {
  return &effect->def->elemDefs[elem->defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK];
}

// Measured from spawnCamera, while FX_SortEffects measures from camera, so the two kinds of
// distance must not be compared with each other.
float ElemDistanceSquared(FxSystem* system, const FxEffect* effect, const FxElem* elem) {
  float world[3];
  FX_GetElemWorldOrigin(system, effect, elem, world);
  return DistanceSquared(system->spawnCamera.origin, world);
}

}  // namespace

// The mean is an integer division, so orders 2 and 5 give 3, and a definition of run elements
// alone gives 0. The result is capped at 254 because 255 marks a key not yet computed.
uint8_t FX_EffectSortKey(FxEffect* effect) {
  if (effect->sortKey != 255) return effect->sortKey;
  const FxEffectDef* def = effect->def;
  int32_t count = static_cast<int32_t>(def->elemDefCountLooping + def->elemDefCountOneShot + def->elemDefCountEmission);
  int32_t sum = 0, n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (def->elemDefs[i].elemType == FX_ELEM_TYPE_RUNNER) continue;
    sum += def->elemDefs[i].sortOrder;
    ++n;
  }
  int32_t key = n ? sum / n : 0;
  effect->sortKey = static_cast<uint8_t>(key > 254 ? 254 : key);
  return effect->sortKey;
}

void FX_SortEffects(FxSystem* system) {
  // Parallel to the ring: each slot is written before a later step reads it, so nothing carries
  // over between calls. Being static, it is shared, and two sorts must not overlap.
  static float distances[FX_EFFECT_LIMIT];
  const int32_t first = system->firstActive;
  for (int32_t i = first; i < system->lastActive; ++i) {
    uint32_t handle = system->ring[static_cast<uint32_t>(i) % FX_EFFECT_LIMIT];
    FxEffect* effect = &system->effects[handle];
    float d = DistanceSquared(system->camera.origin, effect->frame.origin);
    int32_t at = i;
    while (at > first) {
      uint32_t below = system->ring[static_cast<uint32_t>(at - 1) % FX_EFFECT_LIMIT];
      FxEffect* p = &system->effects[below];
      float dp = distances[static_cast<uint32_t>(at - 1) % FX_EFFECT_LIMIT];
      // Distances within about 0.01 percent count as equal, which stops near ties from swapping
      // back and forth. For d = 10000, a dp of 9998 is nearer and moves up, 10001 or more ends the
      // walk, and 9999.5 is a tie. A tie is reordered only between effects of one parent, lower
      // key first.
      if (!(dp < 0.9999f * d)) {
        if (dp >= 1.0001f * d) break;
        if (p->parent != effect->parent) break;
        if (p->sortKey == 255 && effect->sortKey == 255) break;
        if (FX_EffectSortKey(effect) >= FX_EffectSortKey(p)) break;
      }
      system->ring[static_cast<uint32_t>(at) % FX_EFFECT_LIMIT] = below;
      distances[static_cast<uint32_t>(at) % FX_EFFECT_LIMIT] = dp;
      --at;
    }
    system->ring[static_cast<uint32_t>(at) % FX_EFFECT_LIMIT] = handle;
    distances[static_cast<uint32_t>(at) % FX_EFFECT_LIMIT] = d;
  }
}

void FX_ElemSortKey(FxSystem* system, const FxEffect* effect, const FxElem* elem, FxElemSortKey* out) {
  const FxElemDef* def = ElemDef(effect, elem);
  out->sortOrder = def->sortOrder;
  out->distanceSquared = ElemDistanceSquared(system, effect, elem);
  out->msecBegin = elem->msecBegin;
  out->defIndex = elem->defIndexAndFlags & FX_ELEM_DEF_INDEX_MASK;
  out->kind = def->elemType;
}

// True keeps the listed element in front of the new one. Kinds from 6 up are passed over, and an
// element without visuals stops the walk. Otherwise lower sort orders come first, then greater
// distances; at equal distance the new element goes in front.
bool FX_ElemSortsBefore(FxSystem* system, const FxEffect* effect, const FxElem* listed, const FxElemSortKey* key) {
  const FxElemDef* def = ElemDef(effect, listed);
  if (def->elemType >= 6) return true;
  if (def->visualCount == 0) return false;
  if (def->sortOrder < key->sortOrder) return true;
  if (def->sortOrder > key->sortOrder) return false;
  return ElemDistanceSquared(system, effect, listed) > key->distanceSquared;
}

void FX_InsertElemSorted(FxSystem* system, FxEffect* effect, FxElem* elem, uint32_t elemHandle) {
  FxElemSortKey key;
  FX_ElemSortKey(system, effect, elem, &key);
  uint32_t after = FX_HANDLE_NONE;
  // The empty handle is not below FX_ELEM_LIMIT, so the bound also ends the walk at the tail.
  for (uint32_t e = effect->elemLists[0]; e < static_cast<uint32_t>(FX_ELEM_LIMIT); e = system->next[e]) {
    if (!FX_ElemSortsBefore(system, effect, &system->elems[e], &key)) break;
    after = e;
  }
  if (after == FX_HANDLE_NONE) {
    system->next[elemHandle] = effect->elemLists[0];
    system->prev[elemHandle] = FX_HANDLE_NONE;
    if (effect->elemLists[0] != FX_HANDLE_NONE) system->prev[effect->elemLists[0]] = elemHandle;
    effect->elemLists[0] = elemHandle;
  } else {
    uint32_t next = system->next[after];
    system->next[elemHandle] = next;
    system->prev[elemHandle] = after;
    system->next[after] = elemHandle;
    if (next != FX_HANDLE_NONE) system->prev[next] = elemHandle;
  }
}

void FX_SortNewElems(FxSystem* system, FxEffect* effect) {
  uint32_t head = effect->elemLists[0];
  if (head == effect->sortMark) return;
  // Detach the new elements in front of the mark, then insert them one by one in list order.
  uint32_t fresh[FX_ELEM_LIMIT];
  int32_t n = 0;
  for (uint32_t e = head; e != effect->sortMark && e < static_cast<uint32_t>(FX_ELEM_LIMIT) && n < FX_ELEM_LIMIT;
       e = system->next[e])
    fresh[n++] = e;
  // The handles were collected first because each insertion overwrites next. The list must restart
  // at the mark with its prev link cleared, or the insertions would walk through and link to
  // elements just detached.
  effect->elemLists[0] = effect->sortMark;
  if (effect->sortMark < static_cast<uint32_t>(FX_ELEM_LIMIT)) system->prev[effect->sortMark] = FX_HANDLE_NONE;
  for (int32_t i = 0; i < n; ++i) FX_InsertElemSorted(system, effect, &system->elems[fresh[i]], fresh[i]);
  // The whole list is sorted now, so its head becomes the mark and another call returns at once
  // until something new is linked in front.
  effect->sortMark = effect->elemLists[0];
}
