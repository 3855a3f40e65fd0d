// Placeholders for renderer backend parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"
#include "renderer/backend/r_services.h"

// not built yet: there is no device to lose.
bool R_IsRenderDeviceLost() { return false; }
// not built yet
void R_SpotShadowEntJob(const void* cmd) {}
// not built yet
void R_GenDrawSurfsJob(const void* cmd) {}
// not built yet
void R_DrawJob(const void* cmd) {}
// not built yet: a draw command never waits.
bool R_DrawCmdMustWait(const void* cmd) { return false; }

#include "renderer/backend/r_db_services.h"

// not built yet: the server never creates a device.
bool R_HasRenderDevice() { return false; }
// not built yet
void R_FinishDeviceWork() {}
// not built yet
void R_UnbindVertexShader() {}
// not built yet
void R_UnbindHullShader() {}
// not built yet
void R_UnbindDomainShader() {}
// not built yet
void R_UnbindPixelShader() {}
// not built yet
void R_UnbindInputLayout() {}
// not built yet: nothing is ever pending.
int32_t R_ProcessPendingWork() { return 0; }
// not built yet
void R_ResetPendingWorkCounters() {}
// not built yet
void R_AllowBackendPendingWork(int32_t allow) {}

#include "renderer/backend/r_backend_pending.h"

// not built yet: there is no shader warm-up to switch.
void R_SetShaderWarmUpEnabled(int32_t enabled) {}
// not built yet: the constant-buffer pool has no buffers.
void* R_GetConstantBufferFromPool(uint32_t size) { return nullptr; }
// not built yet: no vertex streams are ever bound.
void R_UnbindVertexStreams() {}

#include "renderer/backend/r_backend_pending.h"

// not built yet: there is no hull stage to bind to.
void R_SetHullConstantBuffer(uint32_t, DeviceObject*) {}
