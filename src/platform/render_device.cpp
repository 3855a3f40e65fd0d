// The null render context: what runs where no device exists.
#include "platform/render_device.h"

namespace {
void* MapNothing(RenderContext*, DeviceObject*, uint32_t) { return nullptr; }
void UnmapNothing(RenderContext*, DeviceObject*) {}
void FlushNothing(RenderContext*) {}
void EndNothing(RenderContext*, DeviceObject*) {}
int32_t NoData(RenderContext*, DeviceObject*, void*, uint32_t, uint32_t) { return RENDER_OK; }
void ReleaseNothing(RenderContext*) {}
void CopyNothing(RenderContext*, DeviceObject*, DeviceObject*) {}
void MipsNothing(RenderContext*, DeviceObject*) {}
void ShaderNothing(RenderContext*, int32_t, DeviceObject*) {}
void ObjectNothing(RenderContext*, DeviceObject*) {}
void TopologyNothing(RenderContext*, int32_t) {}
void DepthStencilNothing(RenderContext*, DeviceObject*, uint32_t) {}
void BlendNothing(RenderContext*, DeviceObject*, const float*, uint32_t) {}
void ViewportNothing(RenderContext*, const RenderViewport*) {}
void ScissorNothing(RenderContext*, const RenderRect*) {}
void TargetsNothing(RenderContext*, uint32_t, DeviceObject* const*, DeviceObject*) {}
void NoTargets(RenderContext*, DeviceObject** view, DeviceObject** depthStencil) {
  *view = nullptr;
  *depthStencil = nullptr;
}
void StageNothing(RenderContext*, int32_t, uint32_t, uint32_t, DeviceObject* const*) {}
void IndexNothing(RenderContext*, DeviceObject*, uint32_t, uint32_t) {}
void StreamsNothing(RenderContext*, uint32_t, uint32_t, DeviceObject* const*, const uint32_t*, const uint32_t*) {}
void DrawNothing(RenderContext*, uint32_t, uint32_t, int32_t) {}
void DrawInstancedNothing(RenderContext*, uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {}
void ClearNothing(RenderContext*, DeviceObject*, const float*) {}
void ClearDepthNothing(RenderContext*, DeviceObject*, uint32_t, float, uint8_t) {}
int32_t NoCommandList(RenderContext*, int32_t, DeviceObject** out) {
  *out = nullptr;
  return RENDER_E_FAIL;
}

void ResolveNothing(RenderContext*, DeviceObject*, DeviceObject*, uint32_t) {}

const RenderContextFunctions kNullContext = {
    &MapNothing,       &UnmapNothing,     &FlushNothing,        &EndNothing,          &NoData,
    &ReleaseNothing,   &CopyNothing,      &MipsNothing,         &ShaderNothing,       &ObjectNothing,
    &TopologyNothing,  &ObjectNothing,    &DepthStencilNothing, &BlendNothing,        &ViewportNothing,
    &ScissorNothing,   &TargetsNothing,   &NoTargets,           &StageNothing,        &StageNothing,
    &StageNothing,     &IndexNothing,     &StreamsNothing,      &DrawNothing,         &DrawInstancedNothing,
    &ClearNothing,     &ClearDepthNothing, &NoCommandList,       &ResolveNothing};
}  // namespace

const RenderContextFunctions* Plat_NullRenderContextFunctions() { return &kNullContext; }
