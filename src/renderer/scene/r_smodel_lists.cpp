/*
 * Turns the camera's visible static models into draw records and key-ordered batch streams.
 * R_AddStaticModelsCamera walks the visibility bits and gathers instances into buckets by level,
 * instancing and sun visibility; a change of model or lighting, or a full bucket, makes
 * R_SmodelFlushBuckets write a record per bucket and a value per surface. Values of the batch's
 * reference material go straight into a list, while others wait in a delayed array. List and draw
 * memory comes from frame pools reserved through atomic counters. The shadow and light passes use
 * the same helpers, which must run in the order initialise, fill, finish, deliver.
 */
#include "renderer/scene/r_smodel_lists.h"
#include "renderer/scene/r_smodel_lighting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/dvar.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_material_fields.h"

namespace {
// Codes for R_SceneLimitWarning. The shadow lists pass the delayed-full code as a literal 18, so a
// change here has to be made there too.
constexpr int32_t kWarningLighting = 15;
constexpr int32_t kWarningDrawPool = 16;
constexpr int32_t kWarningListFull = 17;
constexpr int32_t kWarningDelayedFull = 18;
constexpr int32_t kWarningHeatMapLight = 83;

// Room for one list. The plain and the instanced list of a kind each get this much, which is why
// the totals below are doubled.
struct KindCapacity {
  uint32_t areaBytes;
  uint32_t delayed;
};
// Kinds 4, 6 and 7 have no room, so a value sent to them is dropped with a warning. Kind 5 is as
// large as kind 0 because it takes the kind 0 surfaces of instances outside the sun sets.
constexpr KindCapacity kCameraKinds[R_SMODEL_LIST_KINDS] = {
    {8192, 256}, {1024, 128}, {1024, 128}, {1024, 256}, {0, 0}, {8192, 256}, {0, 0}, {0, 0}};
// Must equal twice the table's areaBytes sum: R_SmodelInitLists reserves this amount once and then
// steps through it by the table.
constexpr uint32_t kCameraListBytes = 2 * (8192 + 1024 + 1024 + 1024 + 8192);
static_assert(kCameraListBytes == 38912);
// The least length of the delayed array passed to R_SmodelInitLists: 2 * 1024 = 2048 entries, 32
// KB at 16 bytes each.
constexpr uint32_t kCameraDelayed = 2 * (256 + 128 + 128 + 256 + 256);
// Region of each camera kind (-1: not delivered).
constexpr int32_t kCameraRegion[R_SMODEL_LIST_KINDS] = {0, 14, 15, 21, -1, 1, -1, -1};

bool (*s_lightingAlloc)(StaticModelInst*, uint32_t) = R_AllocStaticModelLightingSlot;

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// All ones stands for "no group open" and "nothing delayed". The keys built by the flushes end in
// a zero byte, so none of them equals it. A null area leaves pos and end null, and appends then
// end in the list-full warning.
void InitList(SmodelList* list, uint8_t* area, uint32_t bytes, SmodelDelayedEntry* delayed, uint32_t delayedCap) {
  list->groupKey = ~0ull;
  list->groupHeader = nullptr;
  list->groupCount = 0;
  list->start = list->pos = area;
  list->end = area ? area + bytes : nullptr;
  list->delayed = delayed;
  list->delayedCount = 0;
  list->delayedCapacity = delayedCap;
  list->minDelayed = ~0ull;
}

// Reserves `bytes` of a frame pool; null when the pool cannot hold them.
uint8_t* ReservePool(std::atomic<uint32_t>& used, uint8_t* pool, uint32_t poolBytes, uint32_t bytes) {
  // The counter moves even when the request fails, so it can pass poolBytes; testing start first
  // keeps the unsigned subtraction from wrapping. With 90 of 100 bytes used, a request for 20
  // fails and leaves 110, and a later one for 5 fails too. The atomic add gives concurrent callers
  // separate ranges.
  const uint32_t start = used.fetch_add(bytes);
  if (start > poolBytes || poolBytes - start < bytes) return nullptr;
  return pool + start;
}

bool ReserveDraw(SmodelListSet* set, uint32_t bytes) {
  FrameData* frame = R_GetFrameData();
  set->drawUsed = 0;
  // Without a frame there is no pool to take from.
  set->drawPool = frame ? ReservePool(frame->smodelDrawUsed, frame->smodelDrawPool, R_SMODEL_DRAW_POOL_BYTES, bytes)
                        : nullptr;
  // Zero capacity and a null pool make later R_SmodelWriteDrawRecord calls return -1, so a failed
  // reservation needs no other handling.
  set->drawCapacity = set->drawPool ? bytes : 0;
  return set->drawPool != nullptr;
}

// Holds back a value whose key may be out of order; a full array drops it. Tracking the smallest
// key lets AppendDelayedUpTo return without a scan when nothing is due.
void AddDelayed(SmodelList* list, uint64_t key, uint16_t value) {
  if (list->delayedCount >= list->delayedCapacity) {
    R_SceneLimitWarning(kWarningDelayedFull);
    return;
  }
  list->delayed[list->delayedCount++] = {static_cast<uint64_t>(value) << 48, key};
  if (key < list->minDelayed) list->minDelayed = key;
}

void AppendDelayedUpTo(SmodelList* list, uint64_t key) {
  if (list->minDelayed > key) return;
  SmodelDelayedEntry* e = list->delayed;
  // The partition brings the due entries to the front but orders neither side. The taken ones are
  // sorted before they are appended; the rest are sorted when their turn comes.
  SmodelDelayedEntry* split = std::partition(e, e + list->delayedCount, [key](const SmodelDelayedEntry& d) { return d.key <= key; });
  const uint32_t taken = static_cast<uint32_t>(split - e);
  R_SmodelSortEntries(e, 0, taken);
  for (uint32_t i = 0; i < taken; ++i) R_SmodelListAppend(list, e[i].key, static_cast<uint16_t>(e[i].value >> 48));
  // Keep only the later ones, at the front.
  std::memmove(e, split, (list->delayedCount - taken) * sizeof *e);
  list->delayedCount -= taken;
  list->minDelayed = ~0ull;
  for (uint32_t i = 0; i < list->delayedCount; ++i) list->minDelayed = std::min(list->minDelayed, e[i].key);
}
}  // namespace

// Null puts the real allocator back.
void R_SetSmodelLightingAllocForTest(bool (*alloc)(StaticModelInst*, uint32_t)) {
  s_lightingAlloc = alloc ? alloc : R_AllocStaticModelLightingSlot;
}

bool R_SmodelInstancedRenderer() {
  if (const SceneSwitches* s = R_GetSceneSwitchesForTest()) return s->instancedRenderer;
  return !r_smodelInstancedRenderer || r_smodelInstancedRenderer->current.enabled;
}
int32_t R_SmodelInstancedThreshold() {
  if (const SceneSwitches* s = R_GetSceneSwitchesForTest()) return s->instancedThreshold;
  return r_smodelInstancedThreshold ? r_smodelInstancedThreshold->current.integer : 2;
}

// Stores the group size less one in header byte 6, over bits 48-55 of the key. The sort index
// starts at bit 32, so this byte is free only while sort indexes stay below 65536. A group of one
// leaves the byte alone, and closing twice writes the same number.
void R_SmodelListClose(SmodelList* list) {
  if (list->groupHeader && list->groupCount > 1) list->groupHeader[6] = static_cast<uint8_t>(list->groupCount - 1);
}

// Extends the open group, or starts another when the key changes or 16 values are in. Twenty
// values under one key become groups of 16 and 4 with count bytes 15 and 3, in 40 + 16 = 56 bytes.
// Key order is up to the caller.
void R_SmodelListAppend(SmodelList* list, uint64_t key, uint16_t value) {
  if (key != list->groupKey || list->groupCount >= R_SMODEL_GROUP_MAX) {
    R_SmodelListClose(list);
    if (list->pos && list->end - list->pos >= 10) {
      for (int i = 0; i < 4; ++i) Put16(list->pos + 2 * i, static_cast<uint16_t>(key >> (16 * i)));
      Put16(list->pos + 8, value);
      list->groupHeader = list->pos;
      list->groupKey = key;
      list->groupCount = 1;
      list->pos += 10;
      return;
    }
  } else if (list->end - list->pos >= 2) {
    Put16(list->pos, value);
    list->pos += 2;
    ++list->groupCount;
    return;
  } else {
    R_SmodelListClose(list);
  }
  // The value is dropped for lack of room. Forgetting the group, already closed, keeps a later
  // value with the same key from being added behind its count.
  list->groupKey = ~0ull;
  list->groupHeader = nullptr;
  list->groupCount = 0;
  R_SceneLimitWarning(kWarningListFull);
}

void R_SmodelSortEntries(SmodelDelayedEntry* entries, uint32_t first, uint32_t end) {
  std::sort(entries + first, entries + end, [](const SmodelDelayedEntry& a, const SmodelDelayedEntry& b) {
    // Ties fall back to the batch value, so the order does not depend on std::sort, which is not
    // stable.
    if (a.key != b.key) return a.key < b.key;
    return (a.value >> 48) < (b.value >> 48);
  });
}

void R_SmodelFlushDelayed(SmodelListSet* set, int32_t kind, uint64_t key) {
  AppendDelayedUpTo(&set->lists[kind][0], key);
  AppendDelayedUpTo(&set->lists[kind][1], key);
}

bool R_SmodelInitLists(SmodelListSet* set, SmodelDelayedEntry* delayed) {
  FrameData* frame = R_GetFrameData();
  set->kindCount = R_SMODEL_LIST_KINDS;
  uint8_t* area =
      frame ? ReservePool(frame->smodelListUsed, frame->smodelListPool, R_SMODEL_LIST_POOL_BYTES, kCameraListBytes)
            : nullptr;
  if (!area) R_SceneLimitWarning(kWarningListFull);
  for (int32_t k = 0; k < R_SMODEL_LIST_KINDS; ++k) {
    for (int32_t inst = 0; inst < 2; ++inst) {
      const KindCapacity& cap = kCameraKinds[k];
      InitList(&set->lists[k][inst], area && cap.areaBytes ? area : nullptr, cap.areaBytes, delayed, cap.delayed);
      // Kinds without room add nothing here, so the steps end exactly at kCameraListBytes.
      if (area) area += cap.areaBytes;
      delayed += cap.delayed;
    }
  }
  if (!ReserveDraw(set, R_SMODEL_COMMAND_DRAW_BYTES)) R_SceneLimitWarning(kWarningDrawPool, 0);
  return true;
}

bool R_SmodelInitShadowLists(SmodelListSet* set, SmodelDelayedEntry* delayed, uint32_t drawBytes, uint32_t listBytes,
                             uint32_t delayedPerList) {
  FrameData* frame = R_GetFrameData();
  // Limits R_SmodelFinishLists to kind 0; the lists of the other kinds stay uninitialised and must
  // not be touched.
  set->kindCount = 1;
  uint8_t* area =
      frame ? ReservePool(frame->smodelListUsed, frame->smodelListPool, R_SMODEL_LIST_POOL_BYTES, 2 * listBytes)
            : nullptr;
  if (!area) R_SceneLimitWarning(kWarningListFull);
  for (int32_t inst = 0; inst < 2; ++inst) {
    InitList(&set->lists[0][inst], area ? area + inst * listBytes : nullptr, listBytes, delayed + inst * delayedPerList,
             delayedPerList);
  }
  if (!ReserveDraw(set, drawBytes)) R_SceneLimitWarning(kWarningDrawPool, 0);
  return area != nullptr;
}

int32_t R_SmodelWriteDrawRecord(SmodelListSet* set, const XModel* model, int32_t level, const uint16_t* items,
                                uint32_t count) {
  // Ten header bytes plus two per instance, rounded up to a multiple of 4: one instance takes 12
  // bytes, two take 16, and 128 take 268.
  const uint32_t size = (2 * count + 13) & ~3u;
  if (!set->drawPool || set->drawCapacity - set->drawUsed < size) {
    R_SceneLimitWarning(kWarningDrawPool, static_cast<int32_t>(set->drawCapacity));
    return -1;
  }
  uint8_t* rec = set->drawPool + set->drawUsed;
  const XSurface* surfaces = nullptr;
  XModel_GetLodSurfaces(model, &surfaces, level);
  // The record holds the level's surface pointer, a 16-bit count, then the instance indices. The
  // tail is zeroed so no old pool bytes remain in the padding.
  std::memcpy(rec, &surfaces, 8);
  Put16(rec + 8, static_cast<uint16_t>(count));
  std::memcpy(rec + 10, items, 2 * count);
  std::memset(rec + 10 + 2 * count, 0, size - 10 - 2 * count);
  const int32_t offset = static_cast<int32_t>(set->drawUsed);
  set->drawUsed += size;
  return offset;
}

void R_SmodelFlushBuckets(SmodelListSet* set, SmodelBuckets* buckets, uint64_t mask, const SmodelBatch& batch) {
  // Must come before any use of the batch, which has no model yet when the camera loop flushes for
  // its first instance.
  if (!mask) return;
  R_MarkLightSetLights(R_GetFrameData(), R_GetSceneWorld(), batch.lightSet);
  const uint64_t ownParts = (static_cast<uint64_t>(batch.lightSet) << 16) | (static_cast<uint64_t>(batch.probe) << 8);
  for (int32_t b = 0; b < R_SMODEL_CAMERA_BUCKETS; ++b) {
    if (!(mask & (1ull << (63 - b)))) continue;
    // A bucket number is 4 * level + 2 * instanceable + sun, so bucket 7 is level 1, instanceable
    // and in a sun set.
    const int32_t level = b / 4;
    const int32_t surfCount = XModel_GetLodSurfaceCount(batch.model, level);
    Material* const* materials = XModel_GetLodSurfaceList(batch.model, level);
    const uint32_t count = buckets->count[b];
    // Emptied before the record is written: if the draw window is full, these instances are
    // dropped and the bucket starts over.
    buckets->count[b] = 0;
    // Instanceable instances below the threshold go to the plain list; with a threshold of 2, a
    // lone one does.
    const bool instanced = (b & 2) && static_cast<int32_t>(count) >= R_SmodelInstancedThreshold();
    const int32_t offset = R_SmodelWriteDrawRecord(set, batch.model, level, buckets->items[b], count);
    if (offset < 0) continue;
    for (int32_t i = 0; i < surfCount; ++i) {
      const Material* m = materials[i];
      int32_t kind = R_MaterialDrawList(m);
      if (kind >= R_SMODEL_LIST_KINDS) continue;
      // Offsets are multiples of 4, so offset * 4 leaves the low four bits for surfaces 0 to 15:
      // offset 16, surface 3 gives 67. A draw window of at most 16384 bytes keeps the result
      // within 16 bits.
      const uint16_t value = static_cast<uint16_t>(offset * 4 + i);
      const uint64_t sortIndex = R_MaterialSortIndex(m);
      uint64_t key = (sortIndex << 32) | ownParts;
      // These materials swap light set and probe for 255, so batches with different lighting can
      // share a group. A batch that really has 255 in both would be indistinguishable, hence the
      // warning.
      if (batch.heat && R_MaterialHasHeatMapTechnique(m)) {
        if (batch.lightSet == 255 && batch.probe == 255) R_SceneLimitWarning(kWarningHeatMapLight);
        key = (sortIndex << 32) | (255ull << 16) | (255ull << 8);
      }
      if (kind == 0 && !(b & 1)) kind = 5;
      SmodelList* list = &set->lists[kind][instanced ? 1 : 0];
      // Delayed entries up to this key go in first, in both lists of the kind, to keep the streams
      // in key order. Other materials may sort later than batches still to come, so they wait.
      if (sortIndex == batch.refSortIndex) {
        R_SmodelFlushDelayed(set, kind, (sortIndex << 32) | ownParts);
        R_SmodelListAppend(list, key, value);
      } else {
        AddDelayed(list, key, value);
      }
    }
  }
}

// Needed before R_SmodelDeliver: until then the delayed values are not in the stream and the last
// group has no count.
void R_SmodelFinishLists(SmodelListSet* set) {
  for (int32_t k = 0; k < set->kindCount; ++k) {
    for (SmodelList& list : set->lists[k]) {
      R_SmodelSortEntries(list.delayed, 0, list.delayedCount);
      for (uint32_t i = 0; i < list.delayedCount; ++i)
        R_SmodelListAppend(&list, list.delayed[i].key, static_cast<uint16_t>(list.delayed[i].value >> 48));
      list.delayedCount = 0;
      list.minDelayed = ~0ull;
      R_SmodelListClose(&list);
    }
  }
}

void R_SmodelDeliver(const SmodelList* lists, const uint8_t* drawPool, SmodelListSlot* slots) {
  for (int32_t inst = 0; inst < 2; ++inst) {
    slots[inst].byteCount = static_cast<uint32_t>(lists[inst].pos - lists[inst].start);
    slots[inst].list = lists[inst].start;
    slots[inst].drawPool = drawPool;
  }
}

int32_t R_SmodelLevel(const StaticModelInst* inst, const LodParams& lod, float* distOut) {
  const float dx = inst->origin[0] - lod.origin[0], dy = inst->origin[1] - lod.origin[1],
              dz = inst->origin[2] - lod.origin[2];
  const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Written ahead of the early return, because callers read the distance even when the level is
  // -1.
  if (distOut) *distOut = dist;
  // A cullDist of 0 means no distance limit.
  if (inst->cullDist != 0 && dist * lod.distScale >= static_cast<float>(inst->cullDist)) return -1;
  // Dividing by the scale keeps detail longer on enlarged instances: at scale 2, a distance of
  // 1000 selects the level for 500.
  const float d = dist / inst->scale;
  return XModel_GetLodForDistance(inst->model, d * lod.scale + lod.bias, d * lod.distScale);
}

bool R_SmodelInstanceable(const StaticModelInst* inst) {
  return R_SmodelInstancedRenderer() && !(inst->flags & SMODEL_FLAG_REACTIVE_MOTION) && inst->instanceWord == 0 &&
         inst->instanceWord2 == -1;
}

void R_AddStaticModelsCamera(const SceneView* view) {
  const SceneWorld* world = R_GetSceneWorld();
  const WorldDpvs* dpvs = world->dpvs;
  FrameData* frame = R_GetFrameData();
  SmodelListSet set;
  SmodelDelayedEntry delayed[kCameraDelayed];
  R_SmodelInitLists(&set, delayed);
  SmodelBuckets buckets;
  std::memset(buckets.count, 0, sizeof buckets.count);
  buckets.pending = 0;
  const XModel* currentModel = nullptr;
  const XModel* prevModel = nullptr;
  bool skip = false;
  SmodelBatch batch{};
  uint32_t currentKey = 0xFFFFFFFFu;
  const uint8_t heat = view->flags & 1;
  uint32_t* bits0 = dpvs->smodelVis[0];

  for (uint32_t w = 0; w < dpvs->smodelWords; ++w) {
    uint32_t word = bits0[w];
    while (word) {
      // Index 0 is the top bit of word 0, so scanning from the top gives rising indices; bit 31 of
      // word 1 is instance 32. The scan uses a copy, as the loop clears bits in the set itself.
      const uint32_t bit = 31u - static_cast<uint32_t>(std::countl_zero(word));
      word &= ~(1u << bit);
      const uint32_t n = w * 32 + (31 - bit);
      if (n >= dpvs->smodelCount) break;
      StaticModelInst* inst = &dpvs->smodelInsts[n];
      if (inst->model != prevModel) {
        prevModel = inst->model;
        skip = (inst->model->flags & XMODEL_FLAG_DEFAULT_SURFACES) != 0;
      }
      const float dx = inst->origin[0] - frame->lod.origin[0], dy = inst->origin[1] - frame->lod.origin[1],
                  dz = inst->origin[2] - frame->lod.origin[2];
      const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      if ((inst->cullDist != 0 && dist * frame->lod.distScale >= static_cast<float>(inst->cullDist)) || skip) {
        // Instances not drawn for distance, level, default surfaces or lighting lose their bit, so
        // the set no longer lists them after this pass.
        bits0[w] &= ~(1u << bit);
        continue;
      }
      // The top byte is 0 or 1, so the initial all-ones key matches no instance.
      const uint32_t key = inst->lightSet | (static_cast<uint32_t>(inst->probe) << 16) | (static_cast<uint32_t>(heat) << 24);
      if (inst->model != currentModel || key != currentKey) {
        // The waiting instances belong to the old batch, so they are flushed before its fields are
        // overwritten.
        R_SmodelFlushBuckets(&set, &buckets, buckets.pending, batch);
        buckets.pending = 0;
        currentKey = key;
        currentModel = inst->model;
        batch.model = inst->model;
        batch.lightSet = inst->lightSet;
        batch.probe = inst->probe;
        batch.heat = heat;
        Material* const* refList = XModel_GetLodSurfaceList(inst->model, 0);
        batch.refSortIndex = R_MaterialSortIndex(refList[inst->refSurface]);
      }
      const float d = dist / inst->scale;
      const int32_t level = XModel_GetLodForDistance(inst->model, d * frame->lod.scale + frame->lod.bias,
                                                     d * frame->lod.distScale);
      if (level < 0) {
        bits0[w] &= ~(1u << bit);
        continue;
      }
      if (!s_lightingAlloc(inst, n)) {
        R_SceneLimitWarning(kWarningLighting);
        bits0[w] &= ~(1u << bit);
        continue;
      }
      const bool sun = R_VisTest(dpvs->smodelVis[1], n) || R_VisTest(dpvs->smodelVis[2], n);
      const int32_t b = 4 * level + 2 * (R_SmodelInstanceable(inst) ? 1 : 0) + (sun ? 1 : 0);
      if (b >= R_SMODEL_CAMERA_BUCKETS) continue;
      buckets.items[b][buckets.count[b]++] = static_cast<uint16_t>(n);
      buckets.pending |= 1ull << (63 - b);
      // Flushing at 128 keeps the next add inside the items array; only this bucket is written and
      // the others go on filling.
      if (buckets.count[b] == R_SMODEL_BUCKET_SIZE) {
        R_SmodelFlushBuckets(&set, &buckets, 1ull << (63 - b), batch);
        buckets.pending &= ~(1ull << (63 - b));
      }
    }
  }
  R_SmodelFlushBuckets(&set, &buckets, buckets.pending, batch);
  R_SmodelFinishLists(&set);
  auto* v = const_cast<SceneView*>(view);
  for (int32_t k = 0; k < R_SMODEL_LIST_KINDS; ++k) {
    if (kCameraRegion[k] >= 0) R_SmodelDeliver(set.lists[k], set.drawPool, v->regions[kCameraRegion[k]].smodels);
  }
}

void R_AddStaticModelJob(uint64_t value) { R_AddStaticModelsCamera(reinterpret_cast<const SceneView*>(value)); }
