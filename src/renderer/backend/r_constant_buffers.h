#pragma once
// The constant-buffer pool with its two shared buffers, and the 32 rasterizer states. All of
// it needs a device.
#include <cstdint>

#include "platform/render_device.h"

enum ConstantBufferKind : int32_t {
  CONSTANT_BUFFER_PER_PRIMITIVE = 0,
  CONSTANT_BUFFER_PER_OBJECT = 1,
  CONSTANT_BUFFER_STABLE = 2,
};
constexpr int32_t R_CONSTANT_BUFFER_CONFIGURATIONS = 128;
constexpr uint32_t R_SHARED_CONSTANT_BUFFER_SIZES[2] = {8192, 2048};

void R_InitConstantBuffers();
uint8_t R_FindOrCreateConstantBuffer(int32_t kind, uint32_t size);
DeviceObject* R_GetPerPrimitiveConstantBuffer(uint32_t size);
void R_ReleaseConstantBuffers();
DeviceObject* const* R_GetSharedConstantBuffers();  // two

void R_CreateRasterizerStates();
DeviceObject* R_CreateRasterizerState(uint32_t stateBits, uint32_t offsetBits);

// The device's buffer creation: out of memory ends the process (code 27); other results return.
int32_t R_CreateBuffer(const RenderBufferDesc* desc, const void* initialData, DeviceObject** out);
