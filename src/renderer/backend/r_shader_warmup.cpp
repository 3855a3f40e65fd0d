// Shader warm-up during loading.
#include "renderer/backend/r_shader_warmup.h"

#include "core/dvar.h"
#include "core/threads.h"
#include "database/assets/materials.h"
#include "database/db_load_progress.h"
#include "platform/thread.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_device_objects.h"

namespace {
int32_t s_enabled;
uint32_t s_processed;
uint32_t s_queued;
TechniqueSet* s_queue[R_WARM_UP_QUEUE_SIZE];
int32_t (*s_clockForTest)() = nullptr;

constexpr int32_t kBudgetMs = 5;
constexpr int32_t kQueryWaitMs = 10;

int32_t Now() { return s_clockForTest ? s_clockForTest() : Sys_Milliseconds(); }
int32_t Integer(const Dvar* dvar) { return dvar ? dvar->current.integer : 0; }

// Waits until the GPU has taken the bound shaders, giving the lock up while it waits.
void WaitForTheDevice() {
  DeviceObject* query = nullptr;
  if (r_dx.device->functions->createEventQuery(r_dx.device, &query) < 0 || !query) return;
  RenderContext* context = r_dx.immediateContext;
  context->functions->end(context, query);
  uint32_t result = 0;
  while (context->functions->getData(context, query, &result, sizeof result, 0) == RENDER_FALSE) {
    R_ReleaseDeviceLock();
    Plat_Sleep(kQueryWaitMs);
    R_AcquireDeviceLock();
  }
  R_ReleaseDeviceObject(query);
}
}  // namespace

void R_SetShaderWarmUpEnabled(int32_t enabled) { s_enabled = enabled; }
int32_t R_IsShaderWarmUpEnabled() { return s_enabled; }

void R_ResetShaderWarmUpQueue() {
  s_processed = 0;
  s_queued = 0;
}

void R_QueueTechniqueSetForWarmUp(TechniqueSet* set) {
  if (s_queued - s_processed >= static_cast<uint32_t>(R_WARM_UP_QUEUE_SIZE)) return;
  s_queue[s_queued % R_WARM_UP_QUEUE_SIZE] = set;
  ++s_queued;
}
uint32_t R_GetWarmUpProcessed() { return s_processed; }
uint32_t R_GetWarmUpQueued() { return s_queued; }
void R_SetWarmUpClockForTest(int32_t (*clock)()) { s_clockForTest = clock; }

int32_t R_PumpShaderWarmUp() {
  // The render thread pumps only while a map load has the warm-up on.
  if (Sys_OnBackendThread() && !s_enabled) return 0;
  if (s_queued != 0) DB_ReportLoadProgress(s_processed, s_queued);
  if (s_processed == s_queued) return 0;
  if (!r_dx.device) return 0;
  R_AcquireDeviceLock();
  int32_t count = R_WarmUpQueuedTechniques();
  R_ReleaseDeviceLock();
  return count;
}

int32_t R_WarmUpQueuedTechniques() {
  const int32_t start = Now();
  int32_t count = 0;
  while (s_processed != s_queued) {
    TechniqueSet* set = s_queue[s_processed % R_WARM_UP_QUEUE_SIZE];
    if (set->flags & TECHSET_FLAG_WARMED_UP) {
      ++s_processed;
      continue;
    }
    set->flags |= TECHSET_FLAG_WARMED_UP;
    for (MaterialTechnique* technique : set->techniques) {
      if (!technique || (technique->flags & TECHNIQUE_FLAG_WARMED_UP)) continue;
      technique->flags |= TECHNIQUE_FLAG_WARMED_UP;
      const bool tessellationAllowed = Integer(r_tessellation) != 0 || !(set->flags & TECHSET_FLAG_TESSELLATED) ||
                                       !R_TechniqueHasTessellationPass(technique);
      if (!tessellationAllowed || technique->passCount == 0) continue;
      const VertexShader* vs = technique->passes[0].vertexShader;
      if (vs && vs->prog.shaderModel == static_cast<uint16_t>(Integer(r_rendererInUse))) R_WarmUpTechnique(technique);
      ++count;
    }
    if (count != 0) WaitForTheDevice();
    // Over budget: this set is counted by the next pump, which finds it warmed up.
    if (Now() - start > kBudgetMs) return count;
    ++s_processed;
  }
  return count;
}

void R_WarmUpTechnique(const MaterialTechnique* technique) {
  for (uint32_t i = 0; i < technique->passCount; ++i) {
    const MaterialPass& pass = technique->passes[i];
    R_SetImmediateVertexShader(pass.vertexShader);
    if (pass.hullShader && pass.domainShader) R_SetImmediateTessellationShaders(pass.hullShader, pass.domainShader);
    R_SetImmediatePixelShader(pass.pixelShader);
  }
}
