#pragma once
// The graphics device as the renderer calls it: a table of operations. The server has only the
// null device, which never creates anything.
#include <cstdint>

enum PlatDeviceResult : int32_t {
  PLAT_DEVICE_OK = 0,
  PLAT_DEVICE_OUT_OF_MEMORY = 1,
  PLAT_DEVICE_FAILED = 2,
};

struct PlatBufferDesc {
  uint32_t byteWidth;
  uint32_t usage;  // 0 default, 2 dynamic (written by the processor)
  uint32_t bindFlags;
  uint32_t cpuAccess;
};

struct PlatRenderDevice {
  // Writes the created buffer (an opaque device object) or null.
  PlatDeviceResult (*createBuffer)(PlatRenderDevice* device, const PlatBufferDesc* desc, const void* initialData,
                                   void** out);
  // Finishes a deferred context's command list; state is not restored.
  PlatDeviceResult (*finishCommandList)(PlatRenderDevice* device, void* context, void** out);
};

PlatRenderDevice* Plat_GetNullRenderDevice();
