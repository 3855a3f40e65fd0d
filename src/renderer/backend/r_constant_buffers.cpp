// Constant buffers by kind and size, shared in zone slot 0, and the rasterizer states.
#include "renderer/backend/r_constant_buffers.h"

#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_subdomain.h"
#include "renderer/scene/r_world.h"

namespace {
// Keeps one pool of constant buffers per kind and builds the rasterizer states from packed bits. A
// request is answered with an index into zone slot 0: a buffer of the same byte size is reused
// from there, borrowed from another zone, or created. R_InitConstantBuffers has to attach the slot
// arrays before the first request, and R_ReleaseConstantBuffers detaches them, so after a release
// the set-up must run again. The rasterizer states read the bias settings when they are created,
// so a changed setting shows after they are created anew.
const char* const kKindNames[3] = {"per primitive", "per object", "stable"};
const int32_t kCullTable[4] = {1, 1, 3, 2};
// Zone slots searched for a buffer of the size asked (the last one is never searched).
constexpr int32_t kSearchedZoneSlots = 80;

DeviceObject* s_sharedBuffers[2];

RenderBufferDesc DynamicConstantBuffer(uint32_t size) { return {size, 2, 4, 0x10000, 0, 0}; }

// A setting that is not registered yet counts as 0, here and in the integer form.
float Value(const Dvar* dvar) { return dvar ? dvar->current.value : 0.0f; }
// The two bias settings are integers.
int32_t Integer(const Dvar* dvar) { return dvar ? dvar->current.integer : 0; }
}  // namespace

int32_t R_CreateBuffer(const RenderBufferDesc* desc, const void* initialData, DeviceObject** out) {
  if (!r_dx.device) {
    *out = nullptr;
    return RENDER_E_FAIL;
  }
  int32_t result = r_dx.device->functions->createBuffer(r_dx.device, desc, initialData, out);
  if (result == RENDER_E_OUTOFMEMORY) Sys_OutOfMemoryError(27);
  return result;
}

void R_InitConstantBuffers() {
  if (!r_dx.device) return;
  // A release leaves slot 0 without an array, and R_FindOrCreateConstantBuffer writes new buffers
  // through that pointer.
  R_AttachPermanentConstantBufferArrays();
  R_InitSubdomainTable();
  for (int32_t i = 0; i < 2; ++i) {
    RenderBufferDesc desc = DynamicConstantBuffer(R_SHARED_CONSTANT_BUFFER_SIZES[i]);
    R_CreateBuffer(&desc, nullptr, &s_sharedBuffers[i]);
  }
}

DeviceObject* const* R_GetSharedConstantBuffers() { return s_sharedBuffers; }

// Index 0 is also the answer for a zero size or a missing device, so a caller has to rule these
// out before trusting it, as R_GetPerPrimitiveConstantBuffer does.
uint8_t R_FindOrCreateConstantBuffer(int32_t kind, uint32_t size) {
  if (size == 0 || !r_dx.device) return 0;
  DeviceObject* found = nullptr;
  for (int32_t zone = 0; zone < kSearchedZoneSlots && !found; ++zone) {
    const ZoneDeviceSlot* slot = R_GetZoneDeviceSlot(kind, zone);
    for (int32_t i = 0; slot->objects && i < slot->count; ++i) {
      DeviceObject* buffer = slot->objects[i];
      if (!buffer || buffer->functions->byteWidth(buffer) != size) continue;
      // Slot 0 is searched first, and a hit there already has its index. A hit in a later zone is
      // instead appended to slot 0 below, so the next request of that size ends here.
      if (zone == 0) return static_cast<uint8_t>(i);
      found = buffer;
      break;
    }
  }
  ZoneDeviceSlot* permanent = R_GetZoneDeviceSlot(kind, 0);
  const int32_t n = permanent->count & 0xFF;
  // The limit of 128 keeps the index within both the array and the returned byte.
  if (n >= R_CONSTANT_BUFFER_CONFIGURATIONS) Sys_Error("Out of %s constant buffer size configurations", kKindNames[kind]);
  permanent->count = n + 1;
  if (found) {
    // A zone's buffer is kept alive past its zone by a reference of its own.
    permanent->objects[n] = found;
    found->functions->addRef(found);
  } else {
    RenderBufferDesc desc = DynamicConstantBuffer(size);
    R_CreateBuffer(&desc, nullptr, &permanent->objects[n]);
  }
  return static_cast<uint8_t>(n);
}

DeviceObject* R_GetPerPrimitiveConstantBuffer(uint32_t size) {
  if (size == 0 || !r_dx.device) return nullptr;
  uint8_t index = R_FindOrCreateConstantBuffer(CONSTANT_BUFFER_PER_PRIMITIVE, size);
  return R_GetZoneDeviceSlot(CONSTANT_BUFFER_PER_PRIMITIVE, 0)->objects[index];
}

void R_ReleaseConstantBuffers() {
  for (int32_t kind = 0; kind < 3; ++kind) {
    ZoneDeviceSlot* slot = R_GetZoneDeviceSlot(kind, 0);
    // A detached slot has no array; falling back to the permanent one gives the clearing below a
    // valid address even with a count of 0.
    DeviceObject** objects = slot->objects ? slot->objects : R_GetPermanentConstantBufferArray(kind);
    const int32_t count = slot->count & 0xFF;
    for (int32_t i = 0; i < count; ++i)
      if (objects[i]) R_ReleaseDeviceObject(objects[i]);
    std::memset(objects, 0, sizeof(DeviceObject*) * static_cast<size_t>(count));
    // Detached until the next set-up attaches the static array again.
    slot->objects = nullptr;
    slot->count = 0;
  }
  R_ShutdownSubdomainTable();
  for (DeviceObject*& buffer : s_sharedBuffers) R_ReleaseDeviceObjectSlot(&buffer);
}

DeviceObject* R_CreateRasterizerState(uint32_t stateBits, uint32_t offsetBits) {
  if (!r_dx.device) return nullptr;
  RenderRasterizerDesc desc{};
  desc.fillMode = (stateBits & 0x20) ? 2 : 3;
  // Bits 3 and 4 choose the cull entry. State bits 0x30 give (0x30 >> 3) & 3 = 2, so cull mode 3,
  // and their bit 0x20 gives fill mode 2.
  desc.cullMode = kCullTable[(stateBits >> 3) & 3];
  desc.frontCounterClockwise = 0;
  const uint32_t mode = (offsetBits >> 4) & 3;
  if (mode == 3) {
    desc.depthBias = -Integer(sm_polygonOffsetBias);
    desc.slopeScaledDepthBias = -Value(sm_polygonOffsetScale);
    desc.depthBiasClamp = -Value(sm_polygonOffsetClamp);
  } else {
    // Modes 0 to 2 multiply the general settings, so mode 0 has no bias and mode 2 with a bias
    // setting of 1 gives -2. Mode 3 takes its own settings unmultiplied.
    const float m = static_cast<float>(mode);
    desc.depthBias = -(static_cast<int32_t>(mode) * Integer(r_polygonOffsetBias));
    desc.slopeScaledDepthBias = -(m * Value(r_polygonOffsetScale));
    desc.depthBiasClamp = -(m * Value(r_polygonOffsetClamp));
  }
  desc.depthClipEnable = 1;
  desc.scissorEnable = 1;
  desc.multisampleEnable = 0;
  desc.antialiasedLineEnable = 0;
  DeviceObject* state = nullptr;
  r_dx.device->functions->createRasterizerState(r_dx.device, &desc, &state);
  return state;
}

void R_CreateRasterizerStates() {
  if (!r_dx.device) return;
  DeviceObject** states = R_GetRasterizerStates();
  for (uint32_t i = 0; i < 32; ++i) {
    // The index packs cull in bits 0 and 1, offset mode in bits 2 and 3 and fill in bit 4. Index
    // 22 gives state bits 0x30 and offset bits 0x10: cull entry 2, fill mode 2, offset mode 1.
    // Code that picks a state must pack its index the same way.
    const uint32_t stateBits = ((i & 3) << 3) | ((i & 16) << 1);
    const uint32_t offsetBits = (i & 12) << 2;
    states[i] = R_CreateRasterizerState(stateBits, offsetBits);
  }
  R_AttachPermanentStateArrays(0, 0);
}
