/*
 * Turns world surfaces into compact runs for the camera, sun and spot lists. An emit routine
 * reserves a window of the frame's shared word pool and feeds surface indices to Emitter::Add,
 * which extends the open run or closes it and starts another. Finish then closes the last run and
 * publishes the window through the list's slot. Sun and spot lists first pass surfaces through a
 * variant filter that separates cached casters from per-frame ones. Only surfaces fed one after
 * the other to the same list can join.
 */
#include "renderer/scene/r_surface_runs.h"

#include <algorithm>

#include "core/dvar.h"
#include "core/worker_jobs.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_material_fields.h"

namespace {
constexpr int32_t kWarningSurfListFull = 20;
constexpr int32_t kCameraSet = -1;

// State of one list while it is built. The open run reaches the window only when it closes; the
// prev fields describe the last surface seen and decide whether the next one extends the run.
struct RunOutput {
  uint32_t* window = nullptr;
  uint32_t size = 0;
  uint32_t written = 0;
  SurfaceRunSlot* header = nullptr;
  SurfSortKey prevKey = {~0ull, ~0ull};
  uint32_t prevEnd = 0, prevVertexBuffer = 0, prevLayout = 0;
  bool havePrev = false;
  uint32_t runLength = 0;
  uint32_t keyChange = 0;
  uint32_t runEnd = 0;
  uint32_t prevClass = 0;
};

bool Reserve(FrameData* frame, const SurfaceRunRequest& req, RunOutput* out) {
  if (!frame) return false;  // no frame, no pool
  // The atomic add gives concurrent jobs separate windows without a lock. Near the pool's end the
  // window is cut short: with 1000 words left, a request for 6144 gets 1000. Past the end, the
  // call fails and the list's slot stays as it was.
  const uint32_t start = frame->runPoolUsed.fetch_add(req.capacity);
  if (start >= R_SURFACE_RUN_POOL_WORDS) return false;
  out->window = frame->runPool + start;
  out->size = std::min(req.capacity, R_SURFACE_RUN_POOL_WORDS - start);
  out->header = req.header;
  return true;
}

void WriteEntry(RunOutput* o) {
  // Length minus one sits in bits 0-15, the key-change flag in bit 16 and the class in bits 17-19.
  // Surfaces 10 to 12 of class 2 with a key change give 0x50002, then 13 - 3 = 10 as the first
  // surface.
  o->window[o->written++] = ((o->runLength - 1) & 0xFFFFu) | (o->keyChange << 16) | ((o->prevClass & 7u) << 17);
  o->window[o->written++] = o->runEnd - o->runLength;
}

struct Emitter {
  FrameData* frame;
  const SceneWorld* world;
  int32_t setNumber;  // kCameraSet for camera lists
  bool markLights;
  bool stopped = false;

  // False once the scan must stop.
  bool Add(RunOutput* o, uint32_t s) {
    const WorldDpvs* dpvs = world->dpvs;
    SurfSortKey key = dpvs->sortKeys[s];
    const uint32_t cls = R_AdjustSurfaceClass(key.low, s, setNumber);
    // The resolved class goes in before keys are compared: bits 43-45 lie inside the run mask, and
    // an entry has room for one class only.
    key.low = (key.low & ~(7ull << 43)) | (static_cast<uint64_t>(cls) << 43);
    const WorldSurface& surf = dpvs->surfaces[s];
    // Index ranges must touch: a surface at index 300 with 20 triangles ends at 360, so the next
    // must start at 360.
    const bool continues = o->havePrev && surf.firstIndex == o->prevEnd && surf.vertexBuffer == o->prevVertexBuffer &&
                           surf.vertexLayout == o->prevLayout && R_SurfKeysEqual(key, o->prevKey);
    o->havePrev = true;
    o->prevEnd = surf.firstIndex + 3u * surf.triCount;
    o->prevVertexBuffer = surf.vertexBuffer;
    o->prevLayout = surf.vertexLayout;
    if (!continues) {
      // Keeps room for Finish. With 5 words left, closing the old run leaves 3; the next new run
      // stops here, and Finish needs exactly 3, two for the open run and one for the terminator.
      if (o->size - o->written <= 4) {
        R_SceneLimitWarning(kWarningSurfListFull);
        return false;
      }
      // Once per run is enough, because the key comparison covers these 16 bits and so keeps one
      // light set to a run.
      if (markLights) R_MarkLightSetLights(frame, world, static_cast<uint32_t>(key.high & 0xFFFF));
      if (o->runLength > 0) {
        WriteEntry(o);
        // Set after the old entry is written, so the flag describes the run now opening; 0 means
        // that only a gap, buffer or layout split it. The list's first run keeps 0.
        o->keyChange = R_SurfKeysEqual(key, o->prevKey) ? 0 : 1;
        o->runLength = 0;
      }
    }
    o->prevKey = key;
    o->prevClass = cls;
    o->runEnd = s + 1;
    ++o->runLength;
    return true;
  }

  static void Finish(RunOutput* o) {
    if (o->runLength > 0) {
      WriteEntry(o);
      o->window[o->written++] = R_RUN_TERMINATOR;
    }
    // An empty list leaves its slot untouched. The word count includes the terminator, so two runs
    // give 5.
    if (o->written > 0) {
      o->header->wordCount = o->written;
      o->header->words = o->window;
    }
  }
};

bool MaterialFlag(const SceneWorld* world, uint32_t s) {
  const uint32_t sortIndex = static_cast<uint32_t>(world->dpvs->sortKeys[s].low >> 30) & 0x1FFF;
  return R_MaterialShadowCached(R_MaterialBySortIndex(sortIndex));
}

// The per-frame and cached variants test the material flag in opposite senses, so a caster goes to
// one list or the other, not both. Only the fast variants read casterBits; the others may pass
// null.
bool Selected(SurfaceRunVariant v, const SceneWorld* world, const uint32_t* casterBits, uint32_t s) {
  switch (v) {
    case RUNS_SPOT_PER_FRAME:
    case RUNS_SUN_CACHED_VIEW:
      return MaterialFlag(world, s);
    case RUNS_SPOT_CACHED:
    case RUNS_SUN_CACHED_PARTITION:
      return !MaterialFlag(world, s);
    case RUNS_SUN_FAST:
      return R_CasterTest(casterBits, s);
    case RUNS_SUN_FAST_CACHED_VIEW:
      return R_CasterTest(casterBits, s) && MaterialFlag(world, s);
    case RUNS_SUN_FAST_CACHED_PARTITION:
      return R_CasterTest(casterBits, s) && !MaterialFlag(world, s);
    case RUNS_SUN:
      return ((world->dpvs->sortKeys[s].low >> 25) & 31) != 0;
    default:
      return true;
  }
}

// One list over the set bits of [first, end), filtered by the variant.
void EmitBits(const uint32_t* bits, uint32_t first, uint32_t end, SurfaceRunVariant v, int32_t setNumber,
              const uint32_t* casterBits, const SurfaceRunRequest& req) {
  FrameData* frame = R_GetFrameData();
  RunOutput out;
  if (!Reserve(frame, req, &out)) return;
  Emitter e{frame, R_GetSceneWorld(), setNumber, false};
  for (uint32_t s = first; s < end; ++s) {
    if (!R_VisTest(bits, s) || !Selected(v, e.world, casterBits, s)) continue;
    if (!e.Add(&out, s)) break;
  }
  Emitter::Finish(&out);
}

void EmitIndexList(const uint32_t* list, uint32_t count, SurfaceRunVariant v, int32_t setNumber,
                   const SurfaceRunRequest& req) {
  FrameData* frame = R_GetFrameData();
  RunOutput out;
  if (!Reserve(frame, req, &out)) return;
  Emitter e{frame, R_GetSceneWorld(), setNumber, false};
  for (uint32_t i = 0; i < count; ++i) {
    if (!Selected(v, e.world, nullptr, list[i])) continue;
    if (!e.Add(&out, list[i])) break;
  }
  Emitter::Finish(&out);
}

}  // namespace

void R_EmitCameraSurfaceLists(uint32_t first, uint32_t end, uint32_t capacity, SurfaceRunSlot* sunSeen,
                              SurfaceRunSlot* notSunSeen) {
  FrameData* frame = R_GetFrameData();
  const SceneWorld* world = R_GetSceneWorld();
  const WorldDpvs* dpvs = world->dpvs;
  RunOutput outs[2];
  if (!Reserve(frame, {capacity, sunSeen}, &outs[0])) return;
  if (!Reserve(frame, {capacity, notSunSeen}, &outs[1])) return;
  Emitter e{frame, world, kCameraSet, true};
  for (uint32_t s = first; s < end; ++s) {
    if (!R_VisTest(dpvs->surfaceVis[0], s)) continue;
    const bool sun = R_VisTest(dpvs->surfaceVis[1], s) || R_VisTest(dpvs->surfaceVis[2], s);
    // Each list has its own run state, but one full list ends the scan for both; what they hold so
    // far is still published.
    if (!e.Add(&outs[sun ? 0 : 1], s)) break;
  }
  Emitter::Finish(&outs[0]);
  Emitter::Finish(&outs[1]);
}

bool R_SurfKeysEqual(const SurfSortKey& a, const SurfSortKey& b) {
  // The mask covers bits 16-23 and 30-45 of the low word, so a difference in bits 25-29 does not
  // split a run.
  return ((a.low ^ b.low) & R_SURF_KEY_RUN_MASK) == 0 && ((a.high ^ b.high) & 0xFFFF) == 0;
}

uint32_t R_AdjustSurfaceClass(uint64_t low, uint32_t surface, int32_t setNumber) {
  const uint32_t cls = static_cast<uint32_t>(low >> 43) & 7;
  if (cls != 3) return cls;
  const FrameData* frame = R_GetFrameData();
  // Mode 0 turns class 3 into 2 for every list. In other modes a set class bit gives 2 only for
  // the camera or list 0, so sun list 1 gets 1 even with the bit set.
  if (frame->surfaceClassMode == 0) return 2;
  const bool classBit = R_VisTest(R_GetSceneWorld()->dpvs->surfaceClassBits, surface);
  if (setNumber == kCameraSet) return classBit ? 2 : 1;
  return setNumber == 0 && classBit ? 2 : 1;
}

bool R_UseShadowGeomOpt() {
  if (const SceneSwitches* s = R_GetSceneSwitchesForTest()) return s->useShadowGeomOpt;
  return r_useShadowGeomOpt && r_useShadowGeomOpt->current.enabled;
}
bool R_FastSunShadow() {
  if (const SceneSwitches* s = R_GetSceneSwitchesForTest()) return s->fastSunShadow;
  return sm_fastSunShadow && sm_fastSunShadow->current.enabled;
}

void R_AddWorldSurfacesCamera(const SceneView* view) {
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  auto* v = const_cast<SceneView*>(view);
  R_EmitCameraSurfaceLists(dpvs->litBegin, dpvs->litEnd, 13312, &v->regions[0].runs[0], &v->regions[1].runs[0]);
  R_EmitCameraSurfaceLists(dpvs->decalBegin, dpvs->decalEnd, 4096, &v->regions[14].runs[0], &v->regions[14].runs[1]);
  R_EmitCameraSurfaceLists(dpvs->transBegin, dpvs->transEnd, 4096, &v->regions[15].runs[0], &v->regions[15].runs[1]);
}

void R_AddWorldSurfacesSun(const SceneView* view) {
  const SceneWorld* world = R_GetSceneWorld();
  const WorldDpvs* dpvs = world->dpvs;
  const FrameData* frame = R_GetFrameData();
  auto* v = const_cast<SceneView*>(view);
  const uint32_t first = dpvs->litBegin, end = dpvs->sunCasterEnd;

  const uint32_t* casters = dpvs->sunCasterBits;
  if (R_UseShadowGeomOpt() && dpvs->shadowOptRows && view->shadowOptLevel >= 1 &&
      view->shadowOptLevel <= world->shadowOptLevelLimit) {
    // Level 3 reads row 2, and a view level beyond the rows present uses the last row. If the
    // checks above fail, the plain caster bits stay in use.
    const int32_t level = std::min<int32_t>(dpvs->shadowOptLevels, view->shadowOptLevel);
    if (level >= 1) casters = dpvs->shadowOptRows + static_cast<size_t>(level - 1) * dpvs->shadowOptRowWords;
  }
  const bool fast = R_FastSunShadow() && frame->sunShadowMode == 0;
  const bool cached = view->cachedSun != 0 && frame->cachedPartitionCount[0] != 0;
  const SurfaceRunVariant viewVariant =
      fast ? (cached ? RUNS_SUN_FAST_CACHED_VIEW : RUNS_SUN_FAST) : (cached ? RUNS_SUN_CACHED_VIEW : RUNS_SUN);
  EmitBits(dpvs->surfaceVis[1], first, end, viewVariant, 1, casters, {6144, &v->regions[19].runs[0]});
  EmitBits(dpvs->surfaceVis[2], first, end, viewVariant, 2, casters, {12288, &v->regions[20].runs[0]});
  if (!cached) return;
  const SurfaceRunVariant partVariant = fast ? RUNS_SUN_FAST_CACHED_PARTITION : RUNS_SUN_CACHED_PARTITION;
  for (int32_t sun = 0; sun < R_SUN_COUNT; ++sun) {
    const uint32_t count = std::min<uint32_t>(frame->cachedPartitionCount[sun], R_SUN_CACHED_PARTITIONS);
    for (uint32_t p = 0; p < count; ++p) {
      if (!frame->partitionUpdate[sun][p]) continue;
      // Partition 2 of sun 0 uses set 5 and region 32; partition 2 of sun 1 uses set 14 and region
      // 41.
      const int32_t set = (sun == 0 ? 3 : 12) + static_cast<int32_t>(p);
      const int32_t region = (sun == 0 ? 30 : 39) + static_cast<int32_t>(p);
      EmitBits(world->visSets->sets[R_VIS_SET_COUNT + set], first, end, partVariant, set, casters,
               {sun == 0 ? 6144u : 12288u, &v->regions[region].runs[0]});
    }
  }
}

void R_AddWorldSurfacesRange(uint32_t first, uint32_t end, const SurfaceRunRequest& out) {
  EmitBits(R_GetSceneWorld()->dpvs->surfaceVis[0], first, end, RUNS_CAMERA_RANGE, kCameraSet, nullptr, out);
}

void R_AddSurfacePointerList(const WorldSurface** surfaces, uint32_t count, const SurfaceRunRequest& out) {
  // Reorders the caller's array. The pointers must all lie in the world's surface array, where
  // address order is index order, so neighbours meet and can merge.
  std::sort(surfaces, surfaces + count, [](const WorldSurface* a, const WorldSurface* b) { return a < b; });
  FrameData* frame = R_GetFrameData();
  RunOutput o;
  if (!Reserve(frame, out, &o)) return;
  Emitter e{frame, R_GetSceneWorld(), kCameraSet, false};
  const WorldSurface* base = e.world->dpvs->surfaces;
  for (uint32_t i = 0; i < count; ++i) {
    if (!e.Add(&o, static_cast<uint32_t>(surfaces[i] - base))) break;
  }
  Emitter::Finish(&o);
}

void R_AddSpotShadowSurfaces(const SceneView* view, int32_t spot, uint32_t primaryLight) {
  const SceneWorld* world = R_GetSceneWorld();
  const FrameData* frame = R_GetFrameData();
  auto* v = const_cast<SceneView*>(view);
  const ShadowCasterRecord* table = R_UseShadowGeomOpt() && world->castersOpt ? world->castersOpt : world->casters;
  const ShadowCasterRecord& rec = table[primaryLight];
  const int32_t set = 21 + spot;
  const SpotCacheState& state = frame->spots[spot];
  // Flagged materials are listed on every call, the rest only for a full redraw. Without the
  // cache, one list takes them all.
  if (view->spotShadowCache && state.enabled) {
    if (state.fullRedraw)
      EmitIndexList(rec.surfaces, rec.surfaceCount, RUNS_SPOT_CACHED, set, {1536, &v->regions[26 + spot].runs[0]});
    EmitIndexList(rec.surfaces, rec.surfaceCount, RUNS_SPOT_PER_FRAME, set, {1536, &v->regions[22 + spot].runs[0]});
    return;
  }
  EmitIndexList(rec.surfaces, rec.surfaceCount, RUNS_SPOT_PLAIN, set, {1536, &v->regions[22 + spot].runs[0]});
}

// The job value is the view's address, so the view must outlive the job.
void R_AddBspJob(uint64_t value) { R_AddWorldSurfacesCamera(reinterpret_cast<const SceneView*>(value)); }
void R_AddBspSunJob(uint64_t value) { R_AddWorldSurfacesSun(reinterpret_cast<const SceneView*>(value)); }
