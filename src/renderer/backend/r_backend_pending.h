#pragma once
// Backend steps that the built parts call and that are not built yet.
#include <cstdint>

struct DeviceObject;

void R_SetShaderWarmUpEnabled(int32_t enabled);
// The pool's constant buffer of that size (null while the pool has none).
void* R_GetConstantBufferFromPool(uint32_t size);
// The vertex-stream step of unbinding the draw state on the immediate context.
void R_UnbindVertexStreams();
// Binds a constant buffer to a slot of the hull-shader stage.
void R_SetHullConstantBuffer(uint32_t slot, DeviceObject* buffer);
