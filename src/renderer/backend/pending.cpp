// Placeholders for renderer backend parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"
#include "renderer/backend/r_services.h"

// not built yet
void R_SpotShadowEntJob(const void* cmd) {}
// not built yet
void R_GenDrawSurfsJob(const void* cmd) {}
// not built yet
void R_DrawJob(const void* cmd) {}
// not built yet: a draw command never waits.
bool R_DrawCmdMustWait(const void* cmd) { return false; }

#include "renderer/backend/r_backend_pending.h"

// not built yet: the immediate context has no state cache.
void R_SetImmediateVertexShader(const VertexShader* shader) {}
// not built yet
void R_SetImmediateTessellationShaders(const HullShader* hull, const DomainShader* domain) {}
// not built yet
void R_SetImmediatePixelShader(const PixelShader* shader) {}
// not built yet: no vertex streams are ever bound.
void R_UnbindVertexStreams() {}
// not built yet: the render targets, meshes, images and queries of a device.
void R_InitOcclusionQueries() {}
// not built yet
void R_ReleaseOcclusionQueries() {}
// not built yet: no code-constant source or state cache to set up.
void R_SetUpImmediateDrawContext() {}
// not built yet: there is no hull stage to bind to.
void R_SetHullConstantBuffer(uint32_t, DeviceObject*) {}
