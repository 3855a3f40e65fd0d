// Placeholders for effects parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: the worker jobs of the effects system do nothing.
void FX_Pass0Job(const void* cmd) {}
// not built yet
void FX_Pass2Job(const void* cmd) {}
// not built yet
void FX_GlassJob(uint32_t value) {}
// not built yet
void FX_Pass4Job(const void* cmd) {}
// not built yet
void FX_Pass5Job(const void* cmd) {}
// not built yet
void FX_CellGlassJob(const void* cmd) {}
// not built yet
void FX_GlassLightJob(const void* cmd) {}
// not built yet
void FX_GlassVertsJob(const void* cmd) {}
// not built yet
void FX_MarkVertsJob(const void* cmd) {}
// not built yet
void FX_DynMarkVertsJob(const void* cmd) {}
// not built yet
void FX_VertsJob(const void* cmd) {}
// not built yet: effect commands never wait.
bool FX_Pass0CmdMustWait(const void* cmd) { return false; }
// not built yet
bool FX_Pass2CmdMustWait(const void* cmd) { return false; }
// not built yet
bool FX_Pass4CmdMustWait(const void* cmd) { return false; }

#include "fx/fx_asset_change.h"

// not built yet: no effect runs.
void FX_StopForAssetChange() {}
// not built yet
void FX_SaveLiveEffects() {}
// not built yet
void FX_RestoreLiveEffects() {}

#include "fx/dynent_trace.h"

// not built yet: the map's dynamic entities are not placed, so nothing is hit.
void DynEnt_TraceAgainstAll(const void*, TraceResult*) {}

#include <atomic>

#include "fx/fx_runtime.h"

// not built yet: effects start with no elements.
void FX_SpawnInitialElems(FxSystem*, FxEffect*) {}
// not built yet: drops the reference only; an effect left without references waits for the
// garbage collection, which is not built either.
uint32_t FX_DelRef(FxSystem* system, FxEffect* effect) {
  uint32_t status = FX_GetStatus(system, effect);
  if (status & FX_STATUS_REF_MASK) status -= 1;
  FX_SetStatus(system, effect, status);
  if (!(status & FX_STATUS_REF_MASK)) std::atomic_ref<uint32_t>(system->flags).fetch_or(FX_SYSTEM_GARBAGE_PENDING);
  return status;
}
// not built yet: there are no elements to free.
void FX_FreeElemIfActive(FxSystem*, int32_t, int32_t, int32_t) {}
// not built yet
bool FX_IsElemActive(FxSystem*, int32_t) { return false; }
// not built yet
void FX_SetElemChildEffect(FxSystem*, int32_t, uint32_t) {}
// not built yet: lit as when nothing was sampled.
void FX_SampleLighting(FxSystem*, const float*, bool, float* out) { out[0] = out[1] = out[2] = 255.0f; }
