// Placeholders for the renderer's scene and world side, which is not built yet.
#include "renderer/scene/r_model.h"

// not built yet: no model is resident.
void* R_FindModelIfResident(const char* name) { return nullptr; }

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
void R_SkinModelJob(const void* cmd) {}
// not built yet
void R_AddSceneEntJob(const void* cmd) {}
// not built yet
void R_MacroClutJob(const void* cmd) {}

#include "renderer/scene/r_asset_data.h"

namespace {
int32_t s_materialPoolChanged;  // not built yet
}

// not built yet
void R_NoteMaterialPoolChanged() { s_materialPoolChanged = 1; }
// not built yet
int32_t R_CheckMaterialPoolChanged() {
  if (!s_materialPoolChanged) s_materialPoolChanged = 1;
  return s_materialPoolChanged;
}
// not built yet
void R_ReleaseMaterial(Material*) {}

// not built yet: no material is looked up by name, so every name gives the default (null).
Material* R_FindMaterialOrDefault(const char*) { return nullptr; }
// not built yet
bool R_IsDefaultMaterial(const Material* material) { return material == nullptr; }
// not built yet
void R_ReleaseModelSurfaces(XModelSurfs*) {}
// not built yet
void R_ReleaseComputeShader(ComputeShader*) {}
// not built yet
void R_ReleaseVertexShader(VertexShader*) {}
// not built yet
void R_ReleaseHullShader(HullShader*) {}
// not built yet
void R_ReleaseDomainShader(DomainShader*) {}
// not built yet
void R_ReleasePixelShader(PixelShader*) {}
// not built yet
void R_ReleaseVertexDecl(VertexDecl*) {}

#include "renderer/scene/r_device_sync.h"

// not built yet: there is no device context.
void R_SyncDeviceContext() {}

#include "renderer/scene/r_smodel_lists.h"

// not built yet: every static model gets its lighting.
bool R_StaticModelLightingAlloc(StaticModelInst*, uint32_t) { return true; }

#include "renderer/scene/r_frame_scratch.h"

// not built yet: no skinned vertices are written.
void R_EndSkinnedVertexWrites() {}
// not built yet: no world is ever in use, so no index is covered.
uint32_t R_WorldMarkedIndexCount() { return 0; }
