/*
 * Hands one draw list of a scene to the workers: it marks the list's record queued and pending,
 * then passes a job naming the list to the worker queue, or to the hook a test installed. Nothing
 * is marked or queued unless both dvars are on and the list number is 0..63.
 */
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
    // The guard lets one thread at a time drop the reference; a thread that loses the exchange
    // does not wait.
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
