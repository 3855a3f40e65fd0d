/*
 * Builds the static-model lists for sun, spot and light passes. ShadowCollector gathers casters of
 * one model into level and instancing buckets, flushes them into a plain and an instanced list,
 * and delivers both to a view region. For cached shadow maps, the tracking functions compare each
 * caster's level with the stored one and record the rectangles that changed; the cached passes
 * then collect only casters that changed or overlap such a rectangle. Tracking therefore has to
 * run before collecting. R_AddStaticModelsLight does its own batching, because it writes a lit
 * list with lighting keys and, for shadowing lights, a shadow list beside it.
 */
#include "renderer/scene/r_smodel_shadow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/scene/r_material_fields.h"

namespace {
// Six levels times two instancing choices. The shared SmodelBuckets type has 24 buckets, of which
// these passes use the first 12.
constexpr int32_t kShadowBuckets = 12;
constexpr int32_t kDelayedPerList = 256;

bool ModelSkipped(const XModel* model) { return (model->flags & XMODEL_FLAG_DEFAULT_SURFACES) != 0; }

uint64_t DefaultShadowKey() {
  // Sort index in the upper half, light set 0 and probe 255 below, so materials that use the
  // default shadow share one key whatever the instance's lighting.
  return (static_cast<uint64_t>(R_GetFrameData()->defaultShadowSortIndex) << 32) | 0xFF00u;
}

// The per-bucket part the shadow and light flushes share: the level, the instancing choice and
// the draw record. -1 when the record did not fit.
int32_t FlushBucketRecord(SmodelListSet* set, SmodelBuckets* buckets, int32_t b, const XModel* model, bool* instanced) {
  const int32_t level = b / 2;
  const uint32_t count = buckets->count[b];
  // Clears the count but not the items, so a caller that writes a second record from this bucket
  // has to read the count beforehand.
  buckets->count[b] = 0;
  *instanced = (b & 1) && static_cast<int32_t>(count) >= R_SmodelInstancedThreshold();
  return R_SmodelWriteDrawRecord(set, model, level, buckets->items[b], count);
}

void AddDelayedEntry(SmodelList* list, uint64_t key, uint16_t value) {
  // Values beyond the capacity are dropped with a warning, and their surfaces are missing from the
  // pass.
  if (list->delayedCount >= list->delayedCapacity) {
    R_SceneLimitWarning(18);
    return;
  }
  list->delayed[list->delayedCount++] = {static_cast<uint64_t>(value) << 48, key};
  if (key < list->minDelayed) list->minDelayed = key;
}

// Collects a batch of shadow casters: flushes on a model change and on a full bucket.
struct ShadowCollector {
  SmodelListSet set;
  // The first 256 entries serve the plain list and the rest the instanced one. The lists in `set`
  // point into this array, so a copied collector would still write to the original's entries.
  SmodelDelayedEntry delayed[2 * kDelayedPerList];
  SmodelBuckets buckets;
  const XModel* model = nullptr;

  ShadowCollector(uint32_t drawBytes, uint32_t listBytes) {
    // The result can be ignored: with the pool spent, the lists have no area and appends only
    // warn.
    R_SmodelInitShadowLists(&set, delayed, drawBytes, listBytes, kDelayedPerList);
    std::memset(buckets.count, 0, sizeof buckets.count);
    buckets.pending = 0;
  }
  void Add(const StaticModelInst* inst, uint16_t n, int32_t level) {
    // Only the model splits a batch here, since shadow keys carry no lighting. The old model's
    // buckets are flushed before `model` changes; on the first call nothing is pending and the
    // flush returns at once.
    if (inst->model != model) {
      R_SmodelFlushShadow(&set, &buckets, buckets.pending, model);
      buckets.pending = 0;
      model = inst->model;
    }
    const bool instanceable = R_SmodelInstanceable(inst);
    R_SmodelBucketAdd(&buckets, n, level, instanceable);
    const int32_t b = 2 * level + (instanceable ? 1 : 0);
    // R_SmodelBucketAdd does not check for room, so a bucket that reaches 128 must be emptied
    // before the next add.
    if (buckets.count[b] == R_SMODEL_BUCKET_SIZE) {
      R_SmodelFlushShadow(&set, &buckets, 1ull << (63 - b), model);
      buckets.pending &= ~(1ull << (63 - b));
    }
  }
  void Deliver(SmodelListSlot* slots) {
    // The order matters: the flush puts the last batch into the lists, finishing adds the delayed
    // values and closes the groups, and only then are the byte counts final.
    R_SmodelFlushShadow(&set, &buckets, buckets.pending, model);
    buckets.pending = 0;
    R_SmodelFinishLists(&set);
    R_SmodelDeliver(set.lists[0], set.drawPool, slots);
  }
};

// The shadow-optimisation bit an instance must carry for this view, 0 for none.
uint8_t ShadowOptMask(const SceneView* view, const WorldDpvs* dpvs) {
  if (!view->shadowOptLevel || !view->shadowOptEnable || !dpvs->shadowOptRows) return 0;
  // The lower of the world's and the view's level picks the bit, so level 3 gives 0x04. A result
  // of 0 makes callers skip the test instead of rejecting every instance.
  const int32_t level = std::min<int32_t>(dpvs->shadowOptLevels, view->shadowOptLevel);
  if (level < 1 || level > 8) return 0;
  return static_cast<uint8_t>(1u << (level - 1));
}

// Calls fn for each set bit in rising index order, top bit first. It scans a copy of the word and
// passes the live one, so fn may clear its own bit. Because indices rise, the first one past count
// ends the whole walk.
template <typename Fn>
void ForEachBit(uint32_t* bits, uint32_t words, uint32_t count, Fn fn) {
  for (uint32_t w = 0; w < words; ++w) {
    uint32_t word = bits[w];
    while (word) {
      const uint32_t bit = 31u - static_cast<uint32_t>(std::countl_zero(word));
      word &= ~(1u << bit);
      const uint32_t n = w * 32 + (31 - bit);
      if (n >= count) return;
      fn(n, &bits[w], 1u << bit);
    }
  }
}

// World box of an instance's model bounds: centre and the instance axes scaled by the half-size.
void InstanceBox(const StaticModelInst* inst, float* centre, float (*axes)[3]) {
  const XModel* m = inst->model;
  for (int k = 0; k < 3; ++k) {
    // The bounds midpoint is rotated by the instance axes and scaled before the origin is added,
    // so a model whose box is off-centre still gets the right centre. Corners are the centre plus
    // or minus each of the three vectors in `axes`.
    centre[k] = inst->origin[k] + inst->scale * (m->boundsMidPoint[0] * inst->axis[0][k] +
                                                 m->boundsMidPoint[1] * inst->axis[1][k] +
                                                 m->boundsMidPoint[2] * inst->axis[2][k]);
  }
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) axes[j][k] = inst->axis[j][k] * inst->scale * m->boundsHalfSize[j];
}

float Clamp(float v, float hi) { return v < 0 ? 0 : (v > hi ? hi : v); }
// The top four bits of levelX0 hold the level, the low twelve the left edge; 15 stands for not
// drawn.
uint16_t EntryLevel(const SunCacheEntry& e) { return e.levelX0 >> 12; }
}  // namespace

// Levels outside 0 to 5 are ignored. The caller must have flushed a bucket that holds 128 entries.
void R_SmodelBucketAdd(SmodelBuckets* buckets, uint16_t smodel, int32_t level, bool instanceable) {
  const int32_t b = 2 * level + (instanceable ? 1 : 0);
  if (b < 0 || b >= kShadowBuckets) return;
  buckets->items[b][buckets->count[b]++] = smodel;
  buckets->pending |= 1ull << (63 - b);
}

void R_SmodelFlushShadow(SmodelListSet* set, SmodelBuckets* buckets, uint64_t mask, const XModel* model) {
  // A null model occurs while a collector has taken no caster yet.
  if (!mask || !model) return;
  const uint64_t defaultKey = DefaultShadowKey();
  for (int32_t b = 0; b < kShadowBuckets; ++b) {
    if (!(mask & (1ull << (63 - b)))) continue;
    bool instanced;
    const int32_t offset = FlushBucketRecord(set, buckets, b, model, &instanced);
    if (offset < 0) continue;
    const int32_t level = b / 2;
    const int32_t surfCount = XModel_GetLodSurfaceCount(model, level);
    Material* const* materials = XModel_GetLodSurfaceList(model, level);
    SmodelList* list = &set->lists[0][instanced ? 1 : 0];
    for (int32_t i = 0; i < surfCount; ++i) {
      const uint8_t shadow = R_MaterialShadow(materials[i]);
      const uint16_t value = static_cast<uint16_t>(offset * 4 + i);
      // Bit 0x40 selects the default shadow and wins over 0x80, which asks for the material's own
      // sort index. A surface with neither bit casts no shadow.
      if (shadow & 0x40) {
        // Appended at once because the key is the same for every batch, so the values pack into
        // full groups. Own-material keys differ, so they are delayed and sorted at the end.
        R_SmodelListAppend(list, defaultKey, value);
      } else if (shadow & 0x80) {
        const uint64_t own = static_cast<uint64_t>(R_MaterialSortIndex(materials[i])) << 32;
        // Replaces bits 32-47 with the material's sort index and keeps the 0xFF00 lighting part.
        AddDelayedEntry(list, (defaultKey & ~0x0000FFFF00000000ull) | own, value);
      }
    }
  }
}

void R_AddStaticModelsSunPartition(const SceneView* view, int32_t partition) {
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  FrameData* frame = R_GetFrameData();
  ShadowCollector c(16384, partition == 0 ? 1024 : 2048);
  const uint8_t mask = ShadowOptMask(view, dpvs);
  // With cached sun partitions, ordinary casters come through the cached lists, so just the
  // never-cached ones are left for this pass.
  const bool onlyNeverCached = view->cachedSun && frame->cachedPartitionCount[0];
  ForEachBit(dpvs->smodelVis[1 + partition], dpvs->smodelWords, dpvs->smodelCount,
             [&](uint32_t n, uint32_t* word, uint32_t bit) {
               const StaticModelInst* inst = &dpvs->smodelInsts[n];
               if (mask && !(inst->shadowOptMask & mask)) return;
               if (onlyNeverCached && !(inst->flags & SMODEL_FLAG_NEVER_CACHED)) return;
               if ((inst->flags & SMODEL_FLAG_NO_SHADOW) || ModelSkipped(inst->model)) return;
               float dist;
               const int32_t level = R_SmodelLevel(inst, frame->lod, &dist);
               // R_SmodelLevel also returns -1 past the cull distance, but the test is repeated to
               // tell the cases apart: culled instances lose their visibility bit, while those
               // without a level keep it.
               if (inst->cullDist != 0 && dist * frame->lod.distScale >= static_cast<float>(inst->cullDist)) {
                 *word &= ~bit;
                 return;
               }
               if (level < 0) return;
               c.Add(inst, static_cast<uint16_t>(n), level);
             });
  c.Deliver(const_cast<SceneView*>(view)->regions[19 + partition].smodels);
}

void R_SunCacheRebuildEntries(const SceneView* view, int32_t sun, int32_t partition) {
  const SceneWorld* world = R_GetSceneWorld();
  const WorldDpvs* dpvs = world->dpvs;
  FrameData* frame = R_GetFrameData();
  SunPartitionCache& cache = frame->sunCache[sun][partition];
  SunCacheTable* table = cache.table;
  // No table means nothing to fill.
  if (!table) return;
  const uint8_t mask = ShadowOptMask(view, dpvs);
  const float size = static_cast<float>(frame->sunShadowMapSize / 2);
  uint32_t count = 0;
  // The bases 3 and 12 are 9 apart, so a partition index of 9 for sun 0 would land in sun 1's
  // sets.
  uint32_t* bits = world->visSets->sets[(sun == 0 ? 3 : 12) + partition];
  ForEachBit(bits, dpvs->smodelWords, dpvs->smodelCount, [&](uint32_t n, uint32_t*, uint32_t) {
    const StaticModelInst* inst = &dpvs->smodelInsts[n];
    if (mask && !(inst->shadowOptMask & mask)) return;
    if ((inst->flags & (SMODEL_FLAG_NO_SHADOW | SMODEL_FLAG_NEVER_CACHED)) || ModelSkipped(inst->model)) return;
    // Casters beyond the table's capacity get no entry, so the cached lists do not draw them.
    if (count >= table->capacity) return;
    float centre[3], axes[3][3];
    InstanceBox(inst, centre, axes);
    float c[2], e[2];
    for (int r = 0; r < 2; ++r) {
      const float* row = table->basis[r];
      c[r] = row[0] * (centre[0] - table->origin[0]) + row[1] * (centre[1] - table->origin[1]) +
             row[2] * (centre[2] - table->origin[2]);
      e[r] = 0;
      // Summing the absolute projections of the three half-size vectors gives the box's
      // half-extent along this basis row, without visiting its eight corners.
      for (int j = 0; j < 3; ++j) e[r] += std::fabs(row[0] * axes[j][0] + row[1] * axes[j][1] + row[2] * axes[j][2]);
    }
    // Maps -1..1 to 0..size, with y flipped, so the top edge comes from c + e. With size 1024, a
    // centre of 0 and half-extent 0.25 give 384 to 640 on both axes. Floor and ceil widen the
    // rectangle to whole texels.
    const auto texX = [size](float v) { return v * size / 2 + size / 2; };
    const auto texY = [size](float v) { return -v * size / 2 + size / 2; };
    const float x0 = std::floor(Clamp(texX(c[0] - e[0]), size)), x1 = std::ceil(Clamp(texX(c[0] + e[0]), size));
    const float y0 = std::floor(Clamp(texY(c[1] + e[1]), size)), y1 = std::ceil(Clamp(texY(c[1] - e[1]), size));
    SunCacheEntry& entry = table->entries[count++];
    entry.smodel = static_cast<uint16_t>(n);
    // Level 15 means nothing is drawn yet, so the first real level found by R_SunCacheTrackLods
    // counts as a change. Twelve bits hold x0 up to 4095.
    entry.levelX0 = static_cast<uint16_t>((15u << 12) | (static_cast<uint32_t>(x0) & 0xFFF));
    entry.changedX1 = static_cast<uint16_t>(static_cast<uint32_t>(x1) & 0x7FFF);
    entry.y0 = static_cast<uint16_t>(y0);
    entry.y1 = static_cast<uint16_t>(y1);
  });
  table->entryCount = static_cast<uint16_t>(count);
}

void R_SunCacheTrackLods(const SceneView* view, int32_t sun, int32_t partition) {
  (void)view;
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  FrameData* frame = R_GetFrameData();
  SunPartitionCache& cache = frame->sunCache[sun][partition];
  cache.changeCount = 0;
  cache.overflow = 0;
  if (!cache.table) return;
  for (uint32_t i = 0; i < cache.table->entryCount; ++i) {
    SunCacheEntry& e = cache.table->entries[i];
    // Bit 15 marks a change found in this call, so last time's mark is cleared before the
    // visibility test can skip the entry.
    e.changedX1 &= 0x7FFF;
    // An entry outside the sun's visible set keeps its stored level and is not reported.
    if (!R_VisTest(dpvs->smodelVis[1 + sun], e.smodel)) continue;
    const int32_t lod = R_SmodelLevel(&dpvs->smodelInsts[e.smodel], frame->lod, nullptr);
    // A caster that is no longer drawn gets 15, which is a change too: its old rectangle has to be
    // redrawn without it.
    const uint16_t level = lod < 0 ? 15 : static_cast<uint16_t>(lod);
    if (level == EntryLevel(e)) continue;
    if (cache.changeCount < static_cast<uint32_t>(R_SUN_CHANGE_RECTS)) {
      uint16_t* r = cache.changeRects[cache.changeCount++];
      r[0] = e.levelX0 & 0xFFF;
      r[1] = e.changedX1 & 0x7FFF;
      r[2] = e.y0;
      r[3] = e.y1;
    } else {
      cache.overflow = 1;  // too many changes: the partition is redrawn whole
    }
    // The level is stored even when no rectangle was left, otherwise the same change would be
    // found again next time. Level 2 with x0 384 packs to 0x2180.
    e.levelX0 = static_cast<uint16_t>((level << 12) | (e.levelX0 & 0xFFF));
    e.changedX1 |= 0x8000;
  }
}

void R_AddStaticModelsSunCached(const SceneView* view, int32_t sun, int32_t partition) {
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  FrameData* frame = R_GetFrameData();
  SunPartitionCache& cache = frame->sunCache[sun][partition];
  // Rebuilding comes first because tracking reads the entries; tracking comes before collecting
  // because it sets the marks and rectangles tested below.
  if (cache.rebuild) R_SunCacheRebuildEntries(view, sun, partition);
  R_SunCacheTrackLods(view, sun, partition);
  ShadowCollector c(16384, sun == 0 ? 1024 : 2048);
  if (cache.table) {
    for (uint32_t i = 0; i < cache.table->entryCount; ++i) {
      const SunCacheEntry& e = cache.table->entries[i];
      const uint16_t level = EntryLevel(e);
      // Undrawn casters add nothing themselves, though their rectangles still pull in the casters
      // they overlap.
      if (level >= 15) continue;
      // Besides changed casters, those overlapping a changed rectangle are taken, so that area
      // gets its unchanged casters as well. The comparisons are strict: rectangles that only share
      // an edge do not overlap.
      bool take = (e.changedX1 & 0x8000) != 0 || cache.overflow;
      const uint16_t x0 = e.levelX0 & 0xFFF, x1 = e.changedX1 & 0x7FFF;
      for (uint32_t r = 0; r < cache.changeCount && !take; ++r) {
        const uint16_t* rect = cache.changeRects[r];
        take = x1 > rect[0] && x0 < rect[1] && e.y1 > rect[2] && e.y0 < rect[3];
      }
      if (take) c.Add(&dpvs->smodelInsts[e.smodel], e.smodel, level);
    }
  }
  // Runs without a table as well, so the region's slots receive empty lists instead of keeping old
  // ones.
  c.Deliver(const_cast<SceneView*>(view)->regions[(sun == 0 ? 30 : 39) + partition].smodels);
}

void R_AddStaticModelsSun(const SceneView* view) {
  const FrameData* frame = R_GetFrameData();
  // The cached passes go first because their tracking reads the sun visibility sets, from which
  // the partition passes below clear distance-culled instances.
  if (view->cachedSun) {
    for (int32_t sun = 0; sun < R_SUN_COUNT; ++sun) {
      const uint32_t count = std::min<uint32_t>(frame->cachedPartitionCount[sun], R_SUN_CACHED_PARTITIONS);
      for (uint32_t p = 0; p < count; ++p) R_AddStaticModelsSunCached(view, sun, static_cast<int32_t>(p));
    }
  }
  R_AddStaticModelsSunPartition(view, 0);
  R_AddStaticModelsSunPartition(view, 1);
}

SmodelRect R_ProjectSmodelToSpot(const StaticModelInst* inst, const SpotCacheState* spot) {
  float centre[3], axes[3][3];
  InstanceBox(inst, centre, axes);
  // Starts inverted, so the first corner sets all four edges.
  SmodelRect r{1e30f, -1e30f, 1e30f, -1e30f};
  for (int corner = 0; corner < 8; ++corner) {
    float p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = centre[k] - spot->origin[k];
      // Bits 0 to 2 of the corner number choose the sign of each half-size vector; corner 5 is
      // +axes[0], -axes[1], +axes[2].
      for (int j = 0; j < 3; ++j) p[k] += ((corner >> j) & 1 ? 1.0f : -1.0f) * axes[j][k];
    }
    float clip[4];
    for (int c = 0; c < 4; ++c)
      clip[c] = p[0] * spot->viewProj[0][c] + p[1] * spot->viewProj[1][c] + p[2] * spot->viewProj[2][c] +
                spot->viewProj[3][c];
    // Keeps w positive for corners at or behind the light, where the division would otherwise flip
    // their side or divide by zero.
    const float w = std::max(clip[3], 0.001f);
    const float x = clip[0] / w * spot->width / 2 + spot->width / 2;
    // The y axis is flipped for the texture: with height 512, a projected y of 0.5 becomes 128 and
    // -0.5 becomes 384.
    const float y = clip[1] / w * -spot->height / 2 + spot->height / 2;
    r.x0 = std::min(r.x0, x);
    r.x1 = std::max(r.x1, x);
    r.y0 = std::min(r.y0, y);
    r.y1 = std::max(r.y1, y);
  }
  // A box wholly outside the map collapses onto an edge, and the strict overlap tests then reject
  // it for rectangles clamped to the same map.
  r.x0 = Clamp(r.x0, spot->width);
  r.x1 = Clamp(r.x1, spot->width);
  r.y0 = Clamp(r.y0, spot->height);
  r.y1 = Clamp(r.y1, spot->height);
  return r;
}

bool R_SmodelTouchesDirtyRects(const StaticModelInst* inst, const SpotCacheState* spot) {
  // Without rectangles there is nothing to touch, so the eight-corner projection is skipped.
  if (spot->dirtyCount == 0) return false;
  const SmodelRect r = R_ProjectSmodelToSpot(inst, spot);
  for (uint32_t i = 0; i < spot->dirtyCount; ++i) {
    const float* d = spot->dirtyRects[i];
    if (r.x1 > d[0] && r.x0 < d[1] && r.y1 > d[2] && r.y0 < d[3]) return true;
  }
  return false;
}

// Updates the stored level of each caster of a light and gathers the map areas that changed. The
// levels array runs parallel to the light's caster list, so entry i belongs to rec.smodels[i]. A
// change of that list's order would compare levels of different instances.
void R_SpotCacheTrackLods(int32_t spot, uint32_t light) {
  const SceneWorld* world = R_GetSceneWorld();
  const WorldDpvs* dpvs = world->dpvs;
  FrameData* frame = R_GetFrameData();
  SpotCacheState& state = frame->spots[spot];
  state.dirtyCount = 0;
  uint8_t* levels = frame->spotLevels[spot];
  if (!levels || !world->casters) return;
  const ShadowCasterRecord& rec = world->casters[light];
  for (uint32_t i = 0; i < rec.smodelCount; ++i) {
    const StaticModelInst* inst = &dpvs->smodelInsts[rec.smodels[i]];
    if ((inst->flags & (SMODEL_FLAG_NO_SHADOW | SMODEL_FLAG_NEVER_CACHED)) || ModelSkipped(inst->model)) continue;
    float dist;
    const int32_t level = R_SmodelLevel(inst, frame->lod, &dist);
    const bool beyond = inst->cullDist != 0 && dist * frame->lod.distScale >= static_cast<float>(inst->cullDist);
    bool changed = false;
    // 255 means not drawn. Read back as int8_t it is -1, the value R_SmodelLevel returns, so a
    // caster that stays undrawn is not reported again.
    if (beyond && levels[i] != 255) {
      levels[i] = 255;
      changed = true;
    } else if (!beyond && level != static_cast<int8_t>(levels[i])) {
      levels[i] = static_cast<uint8_t>(level);
      changed = true;
    }
    // Tested after the level is stored, so levels stay current even when a full redraw is already
    // due.
    if (!changed || state.fullRedraw) continue;
    state.dirty = 1;
    if (state.dirtyCount >= static_cast<uint32_t>(R_SPOT_DIRTY_RECTS)) {
      // With no rectangle left, the whole map is redrawn and the partial mark is dropped. The loop
      // goes on instead of stopping, to bring the remaining levels up to date.
      state.fullRedraw = 1;
      state.dirty = 0;
      continue;
    }
    const SmodelRect r = R_ProjectSmodelToSpot(inst, &state);
    float* d = state.dirtyRects[state.dirtyCount++];
    d[0] = r.x0;
    d[1] = r.x1;
    d[2] = r.y0;
    d[3] = r.y1;
  }
}

namespace {
// The common tests of the spot and light lists: the instance's level, -1 when not drawn.
int32_t CasterLevel(const StaticModelInst* inst, bool flagTests) {
  // The light lists pass false: an instance that casts no shadow must still be lit.
  if (flagTests && (inst->flags & SMODEL_FLAG_NO_SHADOW)) return -1;
  if (ModelSkipped(inst->model)) return -1;
  return R_SmodelLevel(inst, R_GetFrameData()->lod, nullptr);
}
}  // namespace

void R_AddStaticModelsSpot(const SceneView* view, int32_t spot, uint32_t light) {
  const SceneWorld* world = R_GetSceneWorld();
  const ShadowCasterRecord& rec = world->casters[light];
  ShadowCollector c(8192, 1024);
  for (uint32_t i = 0; i < rec.smodelCount; ++i) {
    const StaticModelInst* inst = &world->dpvs->smodelInsts[rec.smodels[i]];
    const int32_t level = CasterLevel(inst, true);
    if (level >= 0) c.Add(inst, rec.smodels[i], level);
  }
  c.Deliver(const_cast<SceneView*>(view)->regions[22 + spot].smodels);
}

// Splits a spot's casters between two lists: never-cached ones drawn each frame, and cached ones
// only where the stored map changes. It reads the state left by R_SpotCacheTrackLods, so that has
// to run first. With neither a full redraw nor a dirty area, the cached list is delivered empty.
void R_AddStaticModelsSpotCached(const SceneView* view, int32_t spot, uint32_t light) {
  const SceneWorld* world = R_GetSceneWorld();
  const SpotCacheState& state = R_GetFrameData()->spots[spot];
  const ShadowCasterRecord& rec = world->casters[light];
  ShadowCollector perFrame(8192, 1024);
  ShadowCollector cached(8192, 1024);
  for (uint32_t i = 0; i < rec.smodelCount; ++i) {
    const StaticModelInst* inst = &world->dpvs->smodelInsts[rec.smodels[i]];
    const int32_t level = CasterLevel(inst, true);
    if (level < 0) continue;
    if (inst->flags & SMODEL_FLAG_NEVER_CACHED) {
      perFrame.Add(inst, rec.smodels[i], level);
    } else if (state.fullRedraw || (state.dirty && R_SmodelTouchesDirtyRects(inst, &state))) {
      cached.Add(inst, rec.smodels[i], level);
    }
  }
  auto* v = const_cast<SceneView*>(view);
  perFrame.Deliver(v->regions[22 + spot].smodels);
  cached.Deliver(v->regions[26 + spot].smodels);
}

void R_AddStaticModelsLight(uint32_t light, const uint16_t* smodels, uint32_t count) {
  const SceneWorld* world = R_GetSceneWorld();
  FrameData* frame = R_GetFrameData();
  if (light >= static_cast<uint32_t>(R_MAX_LIGHTS)) return;
  const bool shadowing = frame->shadowingLight[light] != 0;
  SmodelListSet lit, shadow;
  SmodelDelayedEntry litDelayed[2 * kDelayedPerList], shadowDelayed[2 * kDelayedPerList];
  R_SmodelInitShadowLists(&lit, litDelayed, 8192, 2048, kDelayedPerList);
  // Left uninitialised for lights without shadows, so every later use of `shadow` depends on the
  // same flag.
  if (shadowing) R_SmodelInitShadowLists(&shadow, shadowDelayed, 8192, 2048, kDelayedPerList);
  SmodelBuckets buckets;
  std::memset(buckets.count, 0, sizeof buckets.count);
  buckets.pending = 0;
  const StaticModelInst* batchInst = nullptr;
  const uint64_t defaultSort = static_cast<uint64_t>(frame->defaultShadowSortIndex) << 32;

  // Captures by reference, so it works on whatever batchInst is at the time of the call.
  auto flush = [&](uint64_t mask) {
    if (!mask || !batchInst) return;
    const XModel* model = batchInst->model;
    const uint64_t parts = (static_cast<uint64_t>(batchInst->lightSet) << 16) | (static_cast<uint64_t>(batchInst->probe) << 8);
    // The batch's first instance supplies the reference surface. Its material in level 0 marks the
    // key that may be appended directly.
    const uint32_t refSort = R_MaterialSortIndex(XModel_GetLodSurfaceList(model, 0)[batchInst->refSurface]);
    for (int32_t b = 0; b < kShadowBuckets; ++b) {
      if (!(mask & (1ull << (63 - b)))) continue;
      // Read before FlushBucketRecord zeroes the count, because the shadow record below needs it
      // too.
      const uint32_t n = buckets.count[b];
      bool instanced;
      const int32_t offset = FlushBucketRecord(&lit, &buckets, b, model, &instanced);
      int32_t shadowOffset = -1;
      // The shadow list has a draw window of its own, so the same instances are written again at a
      // separate offset. If that fails, the batch is still lit, just without a shadow.
      if (shadowing && offset >= 0) shadowOffset = R_SmodelWriteDrawRecord(&shadow, model, b / 2, buckets.items[b], n);
      if (offset < 0) continue;
      const int32_t level = b / 2;
      const int32_t surfCount = XModel_GetLodSurfaceCount(model, level);
      Material* const* materials = XModel_GetLodSurfaceList(model, level);
      const int32_t which = instanced ? 1 : 0;
      for (int32_t i = 0; i < surfCount; ++i) {
        const Material* m = materials[i];
        const uint64_t sortIndex = R_MaterialSortIndex(m);
        const uint64_t key = (sortIndex << 32) | parts;
        const uint16_t value = static_cast<uint16_t>(offset * 4 + i);
        if (sortIndex == refSort) {
          // Brings in earlier materials first, so the lit stream stays in key order around the
          // direct append.
          R_SmodelFlushDelayed(&lit, 0, key);
          R_SmodelListAppend(&lit.lists[0][which], key, value);
        } else {
          AddDelayedEntry(&lit.lists[0][which], key, value);
        }
        const uint8_t shadowByte = R_MaterialShadow(m);
        // Below 64, neither 0x40 nor 0x80 is set and the surface casts no shadow; past this line,
        // a clear 0x40 implies 0x80.
        if (shadowOffset < 0 || shadowByte < 64) continue;
        const uint16_t shadowValue = static_cast<uint16_t>(shadowOffset * 4 + i);
        if (shadowByte & 0x40) {
          // Unlike the sun and spot lists, the default key here keeps the batch's light set and
          // probe.
          R_SmodelListAppend(&shadow.lists[0][which], defaultSort | parts, shadowValue);
        } else {
          AddDelayedEntry(&shadow.lists[0][which], key, shadowValue);
        }
      }
    }
  };

  for (uint32_t i = 0; i < count; ++i) {
    const StaticModelInst* inst = &world->dpvs->smodelInsts[smodels[i]];
    const int32_t level = CasterLevel(inst, false);
    if (level < 0) continue;
    // Lit keys contain the light set and probe, so a change in either ends the batch just as a new
    // model does.
    if (!batchInst || inst->model != batchInst->model || inst->lightSet != batchInst->lightSet ||
        inst->probe != batchInst->probe) {
      // Must precede the new batchInst, from which the flush takes the model and key.
      flush(buckets.pending);
      buckets.pending = 0;
      batchInst = inst;
    }
    const bool instanceable = R_SmodelInstanceable(inst);
    R_SmodelBucketAdd(&buckets, smodels[i], level, instanceable);
    const int32_t b = 2 * level + (instanceable ? 1 : 0);
    // The range test matches the one in R_SmodelBucketAdd, which ignores levels without a bucket.
    if (b < kShadowBuckets && buckets.count[b] == R_SMODEL_BUCKET_SIZE) {
      flush(1ull << (63 - b));
      buckets.pending &= ~(1ull << (63 - b));
    }
  }
  flush(buckets.pending);
  R_SmodelFinishLists(&lit);
  R_SmodelDeliver(lit.lists[0], lit.drawPool, frame->lights[light].lit);
  // For a light without shadows the shadow slots are not written at all.
  if (shadowing) {
    R_SmodelFinishLists(&shadow);
    R_SmodelDeliver(shadow.lists[0], shadow.drawPool, frame->lights[light].shadow);
  }
}

// The job value is the view's address; the view has to outlive the job, which also writes its
// region slots.
void R_AddStaticModelSunJob(uint64_t value) { R_AddStaticModelsSun(reinterpret_cast<const SceneView*>(value)); }
