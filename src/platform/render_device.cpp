#include "platform/render_device.h"

namespace {
PlatDeviceResult NullCreateBuffer(PlatRenderDevice*, const PlatBufferDesc*, const void*, void** out) {
  *out = nullptr;
  return PLAT_DEVICE_FAILED;
}
PlatDeviceResult NullFinishCommandList(PlatRenderDevice*, void*, void** out) {
  *out = nullptr;
  return PLAT_DEVICE_FAILED;
}
PlatRenderDevice s_nullDevice = {NullCreateBuffer, NullFinishCommandList};
}  // namespace

PlatRenderDevice* Plat_GetNullRenderDevice() { return &s_nullDevice; }
// The null render context: what runs where no device exists.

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
void LayoutNothing(RenderContext*, DeviceObject*) {}

const RenderContextFunctions kNullContext = {&MapNothing,  &UnmapNothing,  &FlushNothing,  &EndNothing, &NoData,
                                             &ReleaseNothing, &CopyNothing, &MipsNothing, &ShaderNothing,
                                             &LayoutNothing};
}  // namespace

const RenderContextFunctions* Plat_NullRenderContextFunctions() { return &kNullContext; }
