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
