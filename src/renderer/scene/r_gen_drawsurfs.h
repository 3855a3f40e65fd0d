#pragma once
// The "gen drawsurfs" job: after a view's visibility is known it assembles the frame's
// draw-surface lists in four stages, re-queueing itself between them so that the scene-entity
// and effects jobs can run, and queues one "draw" job per list when the backend records on
// workers.
#include <atomic>
#include <cstdint>

#include "renderer/scene/r_dyn_lights.h"
#include "renderer/scene/r_scene_passes.h"

constexpr int32_t R_DRAW_LISTS = 64;

// What a list's batches are drawn with.
struct BatchBlock {
  int32_t techniqueType;
  const void* lightingSource;
  float lighting[3];
  uint32_t lightSetId;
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

// The scene record of a view: its draw lists and what the frame set-up says about them.
struct GenDrawScene {
  DrawListRecord lists[R_DRAW_LISTS];
  uint8_t skip[R_DRAW_LISTS];  // lists the scene does not draw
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
