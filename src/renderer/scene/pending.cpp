// Placeholders for the renderer's scene and world side, which is not built yet.
#include "core/worker_jobs.h"

// not built yet: the worker jobs of the scene side do nothing.
void R_CellDynBrushJob(const void* cmd) {}
// not built yet
void R_CellDynModelJob(const void* cmd) {}
// not built yet
void R_CellSceneEntJob(const void* cmd) {}
// not built yet
void R_DpvsEntJob(const void* cmd) {}
// not built yet
void R_BoundEntJob(const void* cmd) {}
// not built yet
void R_CellStaticJob(const void* cmd) {}
// not built yet
void R_AddBspJob(uint64_t value) {}
// not built yet
void R_AddStaticModelJob(uint64_t value) {}
// not built yet
void R_AddBspSunJob(uint64_t value) {}
// not built yet
void R_AddStaticModelSunJob(uint64_t value) {}
// not built yet
void R_SkinModelJob(const void* cmd) {}
// not built yet
void R_AddSceneEntJob(const void* cmd) {}
// not built yet
void R_ReactiveMotionJob(uint64_t value) {}
// not built yet
void R_MacroClutJob(const void* cmd) {}


#include "renderer/scene/r_frame_scratch.h"

// not built yet: no skinned vertices are written.
void R_EndSkinnedVertexWrites() {}
// not built yet: no world is ever in use, so no index is covered.
uint32_t R_WorldMarkedIndexCount() { return 0; }

#include "renderer/backend/r_backend_pending.h"

// not built yet: the model lighting cache holds no slot.
void R_ResetLightCache() {}
// not built yet: no world is ever in use.
void R_ReleaseWorldDeviceObjects(bool resetForm) {}
// not built yet
void R_RecreateWorldDeviceObjects() {}
// not built yet
void R_InitSceneDynamicBuffers() {}
// not built yet
void R_InitDaltonizeImage() {}
// not built yet
void R_ForgetDaltonizeImage() {}
// not built yet
void R_InitParticleIndexData() {}
// not built yet
void R_ReleaseSceneStaticObjects() {}
// not built yet
void R_ClearSceneBufferRefs() {}
// not built yet
void R_CreateSubdomainMappingBuffer() {}
// not built yet
void R_ReleaseSubdomainMappingBuffer() {}
