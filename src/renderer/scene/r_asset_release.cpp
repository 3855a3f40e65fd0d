// Release of the device objects that the renderer keeps in asset records and world data. On
// the server every reference is null, so each release only skips.
#include <cstring>
#include <initializer_list>

#include "core/cmd.h"
#include "core/threads.h"
#include "database/asset_enum.h"
#include "database/assets/materials.h"
#include "database/assets/models.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_smodel_lighting.h"
#include "renderer/scene/r_world.h"

namespace {
// The first two fields every shader kind shares.
struct ShaderObjectRecord {
  const char* name;
  DeviceObject* object;
};
static_assert(offsetof(ShaderObjectRecord, object) == offsetof(ComputeShader, object) &&
                  offsetof(ShaderObjectRecord, object) == offsetof(VertexShader, object) &&
                  offsetof(ShaderObjectRecord, object) == offsetof(HullShader, object) &&
                  offsetof(ShaderObjectRecord, object) == offsetof(DomainShader, object) &&
                  offsetof(ShaderObjectRecord, object) == offsetof(PixelShader, object),
              "every shader kind keeps its object at the same place");

// Offsets in the static-model part of the world in use.
constexpr size_t kStaticModelCount = 0;
constexpr size_t kStaticModelBuffersA = 200;
constexpr size_t kStaticModelBuffersB = 208;

ModelLightCacheObjects s_lightCache;

void ReleaseDeclCallback(XAssetHeader header, void*) { R_ReleaseVertexDeclAsset(header.vertexDecl); }
void ReleaseShaderCallback(XAssetHeader header, void*) { R_ReleaseShaderObject(header.data); }
void NothingToRecreate(XAssetHeader, void*) { Com_EmptyHandler(); }
}  // namespace

ModelLightCacheObjects* R_GetModelLightCacheObjects() { return &s_lightCache; }

void R_ReleaseXModelSurfsSurface(XSurface* surface) {
  DeviceObject** objects[] = {&surface->vb0,          &surface->vb0View,
                              &surface->indexBuffer,  &surface->vbLmap,
                              &surface->vbLmapView,   &surface->tensionAccumBuffer,
                              &surface->tensionAccumView, &surface->tensionDataBuffer,
                              &surface->tensionDataView,  &surface->indexBufferView};
  for (DeviceObject** slot : objects) R_ReleaseDeviceObjectSlot(slot);
}

void R_ReleaseMaterialAsset(Material* material) {
  if (!material->techniqueData) return;
  for (uint32_t i = 0; i < material->techniqueDataCount; ++i)
    for (DeviceObject*& object : material->techniqueData[i].resources) R_ReleaseDeviceObjectSlot(&object);
}

void R_ReleaseShaderObject(void* shader) {
  R_ReleaseDeviceObjectSlot(&static_cast<ShaderObjectRecord*>(shader)->object);
}

void R_ReleaseVertexDeclAsset(VertexDecl* decl) {
  for (DeviceObject*& layout : decl->layouts) R_ReleaseDeviceObjectSlot(&layout);
}

void R_ReleaseShaderAndDeclObjects() {
  Com_ForEachAssetOfKind(ASSET_TYPE_VERTEXDECL, ReleaseDeclCallback, nullptr);
  for (XAssetType kind : {ASSET_TYPE_COMPUTESHADER, ASSET_TYPE_VERTEXSHADER, ASSET_TYPE_HULLSHADER,
                          ASSET_TYPE_DOMAINSHADER, ASSET_TYPE_PIXELSHADER})
    Com_ForEachAssetOfKind(kind, ReleaseShaderCallback, nullptr);
}

void R_RecreateShaderAndDeclObjects() {
  // No device object is made again here; the passes keep their order for the reset.
  for (XAssetType kind : {ASSET_TYPE_PIXELSHADER, ASSET_TYPE_DOMAINSHADER, ASSET_TYPE_HULLSHADER,
                          ASSET_TYPE_COMPUTESHADER, ASSET_TYPE_VERTEXSHADER, ASSET_TYPE_VERTEXDECL})
    Com_ForEachAssetOfKind(kind, NothingToRecreate, nullptr);
}

void R_ReleaseStaticModelBuffers() {
  const uint8_t* part = R_GetWorldStaticPart();
  if (!part) return;
  uint32_t count;
  DeviceObject** first;
  DeviceObject** second;
  std::memcpy(&count, part + kStaticModelCount, sizeof count);
  std::memcpy(&first, part + kStaticModelBuffersA, sizeof first);
  std::memcpy(&second, part + kStaticModelBuffersB, sizeof second);
  Sys_EnterCritSect(CRITSECT_RENDER_40);
  // Allocation takes its fresh slots from the static-model lighting record; the mirror here
  // follows it.
  R_GetStaticModelLighting()->nextFreshSlot = 1;
  s_lightCache.nextStaticModelSlot = 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (first) R_ReleaseDeviceObjectSlot(&first[i]);
    if (second) R_ReleaseDeviceObjectSlot(&second[i]);
  }
  Sys_LeaveCritSect(CRITSECT_RENDER_40);
}

void R_ForgetLightingCacheObjects() {
  // Forgotten, not released: the device that owned them is gone.
  for (DeviceObject*& object : s_lightCache.deviceObjects) {
    if (object) Com_EmptyHandler();
    object = nullptr;
  }
  s_lightCache.atlas = nullptr;
}
