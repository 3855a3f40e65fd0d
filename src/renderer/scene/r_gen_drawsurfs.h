#pragma once
// The "gen drawsurfs" job: after a view's visibility is known it assembles the frame's
// draw-surface lists in four stages, re-queueing itself between them so that the scene-entity
// and effects jobs can run, and queues one "draw" job per list when the backend records on
// workers.
#include <atomic>
#include <cstdint>

#include "renderer/backend/r_glass_meshes.h"
#include "renderer/backend/r_sparks.h"
#include "renderer/scene/r_dyn_lights.h"
#include "renderer/scene/r_mark_meshes.h"
#include "renderer/scene/r_scene_passes.h"

constexpr int32_t R_DRAW_LISTS = 64;

// What a list's batches are drawn with.
struct BatchBlock {
  int32_t techniqueType;
  const void* lightingSource;
  float lighting[3];
  uint32_t lightSetId;
  uint32_t lightingRecords;  // non-zero: the list's model surfaces come with object lighting records
  uint32_t codeMeshPool;     // the code-mesh pool 0..2 the list's code meshes were written into
};

// A draw list of the scene as the frontend fills it and the backend reads it.
struct DrawListRecord {
  BatchBlock batch;
  uint32_t firstMerged;
  uint32_t count;
  uint32_t capacity;
  uint8_t queued;
  uint8_t pending;
};

constexpr int32_t R_LIST_FINAL = 21;
constexpr int32_t R_MARK_VIEW_LIMIT = 16;
constexpr int32_t R_GLASS_VIEW_LIMIT = 16;

struct SurfaceArray {
  const SceneDrawSurf* surfs;
  uint32_t count;
};

// The scene record of a view: its draw lists, what the frame set-up says about them and what
// the stages leave in it.
struct GenDrawScene {
  DrawListRecord lists[R_DRAW_LISTS];
  uint8_t skip[R_DRAW_LISTS];  // lists the scene does not draw
  SurfaceArray effectSurfs[3];  // the three effect surface lists
  SurfaceArray list16Surfs, list61Surfs, finalSurfs;
  uint8_t spotLightFlag;        // the scene draws the spot light
  uint8_t wantsReferenceLight;  // record whether the final list uses the world's reference light
  uint8_t usesReferenceLight;
  int32_t finalPassMode;
  uint32_t dynLightCount;       // chosen this frame
  int32_t spotCount;
  uint8_t spotEntries[4][12];
  uint32_t litLightWord[2];
  uint8_t drawsCasters;         // the sun lists have per-partition copies
  uint32_t partitionCounts[2];
  MarkViewList markViews[2];
  GlassViewList glassViews[2];
  SparkSortEntry sparks[R_MAX_SPARK_SURFS];
  uint32_t sparkCount;
  const struct ViewDrawData* drawData;  // what the view's "draw" jobs record from
};
inline DrawListRecord& R_GenSceneList(GenDrawScene* scene, int32_t list) { return scene->lists[list]; }

// The "draw" job record: the frontend data, the scene and the list.
struct DrawJobCmd {
  const void* frontend;
  GenDrawScene* scene;
  int32_t list;
  int32_t pad;
};
static_assert(sizeof(DrawJobCmd) == 24);

// The backend's hold on last frame's frontend data, cleared once the backend is idle.
struct BackendFrameRefs {
  std::atomic<const void*> previousFrame;
  std::atomic<bool> idle;
  std::atomic<int32_t> guard;
};
BackendFrameRefs* R_GetBackendFrameRefs();
const void* R_GetFrontendData();
void R_SetFrontendData(const void* data);

// Tests: where queued jobs go (null: the worker queue).
void R_SetDrawJobQueueForTest(void (*queue)(int32_t kind, const void* cmd));
void R_QueueDrawJob(GenDrawScene* scene, int32_t list, int32_t kind);

// The job record: stage, the view's parameters, lists and light information, the scene, the view
// index and the trailing flag.
struct GenDrawParams {
  uint32_t handoffFlags;
  uint8_t pad4[5];
  uint8_t keepLitWords;  // byte 9: the lit-light words are not written
  uint8_t fixedTarget;   // the view wants the fixed-target list
  uint8_t pad11;
  int32_t localClient;
  const uint32_t* cameraLightSets[4];  // first words are what the stage reads
};
struct GenDrawLists;
struct GenDrawJob {
  int32_t stage;
  const GenDrawParams* params;
  GenDrawLists* lists;
  DynLightScene* lights;
  GenDrawScene* scene;
  int32_t viewIndex;
  uint8_t flag;
};
static_assert(sizeof(GenDrawJob) == 48);

// The renderer state words that nothing in this program writes: they stay 0.
struct GenDrawStateWords {
  int32_t suppress;
  int32_t finalPassMode;
  uint8_t extraMode;
};
GenDrawStateWords* R_GetGenDrawStateWords();

// What the stages hand to the rest of the frame; tests install their own.
struct GenDrawServices {
  void (*addSceneEnts)(GenDrawScene* scene, uint32_t entityCount, uint32_t modelCount);  // fills and queues
  void (*copyCursors)(GenDrawScene* scene);
  void (*collectSceneEnts)(uint32_t group, uint32_t capacity, GenDrawScene* scene);
  void (*prepareLightTests)(GenDrawScene* scene);
  void (*endSkinnedVertexWrites)();
  void (*issueFrame)(uint32_t flags);
  void (*stageDone)(int32_t stage);
  void (*refreshDirtyLighting)();
  void (*generateMarkDrawSurfs)(int32_t localClient);
  bool (*viewHasMarkedIndex)(GenDrawScene* scene);
  void (*buildShadowLists)(GenDrawScene* scene);
  void (*setupSpotShadowLists)(GenDrawScene* scene);
  void (*setupSunShadowLists)(GenDrawScene* scene);
  void (*splitList)(GenDrawScene* scene, int32_t list, int32_t pieces);
  void (*setupDecalLists)(GenDrawScene* scene, int32_t which);
  void (*setupParticleClouds)(GenDrawScene* scene);
  void (*setupFinalPrimitives)(GenDrawScene* scene);
  uint32_t (*firstSurfaceLightBits)(const GenDrawScene* scene);  // draw-data bits 21..26
  void (*requeue)(const GenDrawJob* job);
};
void R_SetGenDrawServicesForTest(const GenDrawServices* services);

void R_GenDrawSurfsJob(const void* cmd);
void R_CollectViewEnts(GenDrawScene* scene, const GenDrawParams* params);
void R_AddViewLights(GenDrawScene* scene, DynLightScene* lights, const GenDrawParams* params, int32_t viewIndex);
void R_QueueSunShadowDraws(GenDrawScene* scene);
void R_QueueMainLists(GenDrawScene* scene, DynLightScene* lights, const GenDrawParams* params);
void R_QueueLateLists(GenDrawScene* scene);
void R_SetupFinalLists(GenDrawScene* scene);
void R_QueueFinalList(GenDrawScene* scene, DynLightScene* lights);
// The world's reference-light value (header offset 76) compared with the list's first surface.
bool R_ViewListUsesReferenceLight(const GenDrawScene* scene, uint32_t referenceLight);
void R_SetReferenceLightForTest(uint32_t value);

// The scene-entity code's "add scene ent" job for the view.
void R_GenAddSceneEnts(GenDrawScene* scene, uint32_t entityCount, uint32_t modelCount);
