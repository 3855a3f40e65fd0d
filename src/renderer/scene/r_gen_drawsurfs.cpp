#include "renderer/scene/r_gen_drawsurfs.h"

#include "core/dvar.h"
#include "core/worker.h"
#include "renderer/backend/r_dvars.h"

namespace {
BackendFrameRefs s_backend;
const void* s_frontend;
void (*s_queue)(int32_t, const void*);

bool Enabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }

void Queue(int32_t kind, const void* cmd) {
  if (s_queue)
    s_queue(kind, cmd);
  else
    Worker_QueueCmd(kind, cmd);
}
}  // namespace

BackendFrameRefs* R_GetBackendFrameRefs() { return &s_backend; }
const void* R_GetFrontendData() { return s_frontend; }
void R_SetFrontendData(const void* data) { s_frontend = data; }
void R_SetDrawJobQueueForTest(void (*queue)(int32_t, const void*)) { s_queue = queue; }

void R_QueueDrawJob(GenDrawScene* scene, int32_t list, int32_t kind) {
  if (!Enabled(r_smp_backend) || !Enabled(r_cmdbuf_worker)) return;
  if (list < 0 || list >= R_DRAW_LISTS) return;
  // The backend's reference to last frame's data goes once it is idle on this frame's data.
  if (s_backend.previousFrame.load(std::memory_order_acquire) == s_frontend && s_backend.idle.load()) {
    int32_t free = 0;
    if (s_backend.guard.compare_exchange_strong(free, 1, std::memory_order_acq_rel)) {
      s_backend.previousFrame.store(nullptr, std::memory_order_release);
      s_backend.guard.store(0, std::memory_order_release);
    }
  }
  DrawListRecord& r = R_GenSceneList(scene, list);
  r.queued = 1;
  r.pending = 1;
  const DrawJobCmd cmd{s_frontend, scene, list, 0};
  Queue(kind, &cmd);
}

#include <algorithm>
#include <cstring>

#include "fx/fx_scene_services.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/scene/r_frame_scratch.h"
#include "renderer/scene/r_scene_additions.h"
#include "renderer/scene/r_smodel_lighting.h"

namespace {
GenDrawStateWords s_words;
uint32_t s_referenceLight;

void NoScene(GenDrawScene*) {}
void NoCollect(uint32_t, uint32_t, GenDrawScene*) {}
void StageDone(int32_t stage) {
  if (stage == 1) R_MarkFrameStage1Done();
  if (stage == 2) R_MarkFrameStage2Done();
  if (stage == 3) R_MarkFrameStage3Done();
}
bool MarkedIndex(GenDrawScene*) { return R_FindFirstMarkedIndex(R_GetCurrentFrameData(), nullptr); }
void SpotShadows(GenDrawScene*) {}
void NoSplit(GenDrawScene*, int32_t, int32_t) {}
void NoDecals(GenDrawScene*, int32_t) {}
uint32_t FirstSurfaceBits(const GenDrawScene* scene) {
  const DrawListRecord& r = scene->lists[R_LIST_FINAL];
  if (r.count == 0) return 0xFFFFFFFFu;
  const SceneAdditions* add = R_GetSceneAdditions();
  if (r.firstMerged >= R_MAX_MERGED_DRAWSURFS) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(add->merged[r.firstMerged].data >> 21) & 0x3F;
}
void Requeue(const GenDrawJob* job) { Queue(WRKCMD_GEN_DRAWSURFS, job); }

const GenDrawServices kDefaults = {
    R_GenAddSceneEnts, NoScene,   NoCollect,     NoScene,  R_EndSkinnedVertexWrites, R_IssueFrameToRenderThread,
    StageDone,         R_RefreshDirtyStaticModelLighting, FX_GenerateMarkDrawSurfs, MarkedIndex, NoScene,
    SpotShadows,       NoScene,   NoSplit,       NoDecals, NoScene,                  NoScene,
    FirstSurfaceBits,  Requeue,
};
const GenDrawServices* s_services = &kDefaults;

bool Skipped(const GenDrawScene* scene, int32_t list) { return scene->skip[list] != 0; }

void QueueUnlessSkipped(GenDrawScene* scene, int32_t list) {
  if (!Skipped(scene, list)) R_QueueDrawJob(scene, list, WRKCMD_DRAW);
}

void Append(const SurfaceArray& a, DrawListRecord* r) { R_AppendDrawSurfs(a.surfs, a.count, &r->firstMerged, &r->count); }
}  // namespace

GenDrawStateWords* R_GetGenDrawStateWords() { return &s_words; }
void R_SetGenDrawServicesForTest(const GenDrawServices* services) { s_services = services ? services : &kDefaults; }
void R_SetReferenceLightForTest(uint32_t value) { s_referenceLight = value; }

void R_CollectViewEnts(GenDrawScene* scene, const GenDrawParams*) {
  if (s_words.suppress) {
    s_services->collectSceneEnts(1, 13312, scene);
    s_services->collectSceneEnts(2, 4096, scene);
    s_services->collectSceneEnts(3, 4096, scene);
  }
  s_services->collectSceneEnts(0, 1024, scene);
}

void R_AddViewLights(GenDrawScene* scene, DynLightScene* lights, const GenDrawParams*, int32_t viewIndex) {
  scene->dynLightCount = 0;
  DynLightState* st = R_GetDynLightState();
  if (st->frameLightLimit != 0 && !s_words.suppress && lights) {
    s_services->prepareLightTests(scene);
    scene->dynLightCount = static_cast<uint32_t>(R_SelectFrameDynLights(lights));
    if (scene->dynLightCount) {
      R_DynLightsAddWorld(lights);
      R_DynLightsAddEntities(lights);
    }
  }
  scene->spotCount = st->spotCount;
  std::memset(scene->spotEntries, 0, sizeof scene->spotEntries);
  if (viewIndex != 1 || s_words.suppress) return;
  if (s_services->viewHasMarkedIndex(scene)) {
    s_services->buildShadowLists(scene);
    R_QueueSunShadowDraws(scene);
  }
  s_services->setupSpotShadowLists(scene);
}

void R_QueueSunShadowDraws(GenDrawScene* scene) {
  s_services->setupSunShadowLists(scene);
  if (!Enabled(r_sunshadowmap_cmdbuf_worker)) return;
  for (int32_t p = 0; p < 2; ++p) {
    const int32_t list = 19 + p;
    R_QueueDrawJob(scene, list, WRKCMD_DRAW);
    if (!scene->drawsCasters) continue;
    const int32_t base = p == 0 ? 30 : 39;
    const uint32_t n = std::min<uint32_t>(scene->partitionCounts[p], 9);
    for (uint32_t j = 0; j < n; ++j) R_QueueDrawJob(scene, base + static_cast<int32_t>(j), WRKCMD_DRAW);
  }
}

void R_QueueMainLists(GenDrawScene* scene, DynLightScene* lights, const GenDrawParams* params) {
  R_TakeMarkSurfs(&scene->markViews[0], R_MARK_VIEW_LIMIT);
  R_TakeMarkSurfs2(&scene->markViews[1], R_MARK_VIEW_LIMIT);
  R_SortGlassSurfacesA(&scene->glassViews[0], R_GLASS_VIEW_LIMIT);
  R_SortGlassSurfacesB(&scene->glassViews[1], R_GLASS_VIEW_LIMIT);
  s_services->setupDecalLists(scene, 0);
  s_services->setupDecalLists(scene, 1);
  Append(scene->effectSurfs[0], &scene->lists[13]);
  Append(scene->effectSurfs[1], &scene->lists[14]);
  if (scene->dynLightCount && lights) R_SubmitDynLightLists(lights, lights->viewOrigin);
  Append(scene->effectSurfs[2], &scene->lists[15]);
  QueueUnlessSkipped(scene, 62);
  QueueUnlessSkipped(scene, 63);
  for (int32_t list : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 14, 15}) R_QueueDrawJob(scene, list, WRKCMD_DRAW);
  if (params && params->fixedTarget) R_QueueDrawJob(scene, 17, WRKCMD_DRAW);
}

void R_QueueLateLists(GenDrawScene* scene) {
  Append(scene->list16Surfs, &scene->lists[16]);
  R_QueueDrawJob(scene, 16, WRKCMD_DRAW);
  QueueUnlessSkipped(scene, 48);
  for (int32_t l = 2; l <= 12; ++l) scene->lists[l] = scene->lists[1];
  s_services->splitList(scene, 1, 12);
  if (!Skipped(scene, 49))
    for (int32_t l = 49; l <= 60; ++l) R_QueueDrawJob(scene, l, WRKCMD_DRAW);
  Append(scene->list61Surfs, &scene->lists[61]);
  QueueUnlessSkipped(scene, 61);
}

void R_SetupFinalLists(GenDrawScene* scene) {
  s_services->setupDecalLists(scene, 2);
  s_services->setupParticleClouds(scene);
  scene->sparkCount = R_SortSparkSurfaces(scene->sparks, R_MAX_SPARK_SURFS);
  s_services->setupFinalPrimitives(scene);
}

void R_QueueFinalList(GenDrawScene* scene, DynLightScene* lights) {
  int32_t mode = s_words.finalPassMode;
  if (mode == 3) {
    const uint32_t n = lights ? lights->worldLightCount : 0;
    const uint32_t* bits = lights ? lights->frameLightBits : nullptr;
    const bool marked = bits && ((bits[n >> 5] >> (n & 31)) & 1u);
    if (scene->spotLightFlag && scene->dynLightCount && Enabled(r_spotLightShadows) && marked) mode = 5;
    if (s_words.extraMode) ++mode;
  }
  scene->finalPassMode = mode;
  Append(scene->finalSurfs, &scene->lists[R_LIST_FINAL]);
  R_QueueDrawJob(scene, R_LIST_FINAL, WRKCMD_DRAW);
  if (scene->wantsReferenceLight) scene->usesReferenceLight = R_ViewListUsesReferenceLight(scene, s_referenceLight);
}

bool R_ViewListUsesReferenceLight(const GenDrawScene* scene, uint32_t referenceLight) {
  return s_services->firstSurfaceLightBits(scene) == referenceLight;
}

void R_GenDrawSurfsJob(const void* cmd) {
  GenDrawJob job;
  std::memcpy(&job, cmd, sizeof job);
  GenDrawScene* scene = job.scene;
  if (!scene) return;
  switch (job.stage) {
    case 0:
      s_services->addSceneEnts(scene, job.lights ? job.lights->entityCount : 0, job.lights ? job.lights->modelCount : 0);
      break;
    case 1:
      s_services->copyCursors(scene);
      R_CollectViewEnts(scene, job.params);
      if (job.params && !job.params->keepLitWords) {
        const uint32_t* const* sets = job.params->cameraLightSets;
        auto first = [&](int32_t i) { return sets[i] ? sets[i][0] : 0u; };
        scene->litLightWord[0] = first(0) | first(1) | first(2) | first(3);
        scene->litLightWord[1] = (first(1) | first(3)) & ~(first(0) | first(2));
      }
      R_AddViewLights(scene, job.lights, job.params, job.viewIndex);
      s_services->endSkinnedVertexWrites();
      s_services->issueFrame(job.params ? job.params->handoffFlags : 0);
      s_services->stageDone(1);
      s_services->refreshDirtyLighting();
      R_QueueLateLists(scene);
      break;
    case 2:
      s_services->generateMarkDrawSurfs(job.params ? job.params->localClient : 0);
      s_services->copyCursors(scene);
      R_QueueMainLists(scene, job.lights, job.params);
      s_services->stageDone(2);
      break;
    case 3:
      R_SetupFinalLists(scene);
      R_QueueFinalList(scene, job.lights);
      s_services->stageDone(3);
      return;
    default:
      return;
  }
  ++job.stage;
  s_services->requeue(&job);
}
