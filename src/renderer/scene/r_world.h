#pragma once
// The world in use and the device objects the renderer keeps per zone. The server never puts a
// world in use and never creates device objects, so the releases find nothing.
#include <cstdint>

struct GfxMap;
struct DeviceObject;

constexpr int32_t R_ZONE_SLOT_COUNT = 81;
constexpr int32_t R_RASTERIZER_STATE_COUNT = 32;

// The five zone lists: constant buffers at slots 0..2, depth-stencil and blend states.
enum ZoneDeviceList : int32_t {
  ZONE_LIST_CONSTANT_BUFFER_0 = 0,
  ZONE_LIST_CONSTANT_BUFFER_1 = 1,
  ZONE_LIST_CONSTANT_BUFFER_2 = 2,
  ZONE_LIST_DEPTH_STENCIL = 3,
  ZONE_LIST_BLEND = 4,
  ZONE_LIST_COUNT = 5,
};
constexpr int32_t R_ZONE_CONSTANT_BUFFER_STATIC = 128;
constexpr int32_t R_ZONE_DEPTH_STENCIL_STATIC = 256;
constexpr int32_t R_ZONE_BLEND_STATIC = 64;

struct ZoneDeviceSlot {
  int32_t count;
  DeviceObject** objects;
};

struct WorldBuffer {
  int32_t created;
  void* handle;
};

// The world in use (null while none is), and the second pointer at its static-model part.
GfxMap* R_GetWorldInUse();
const uint8_t* R_GetWorldStaticPart();
// How many indices a frame's marked-index bit set covers: the world's leading light index
// (0 without a world in use, or when the world holds a negative value).
uint32_t R_WorldMarkedIndexCount();
// Tests: put a world in use (the second pointer follows at offset 2208), or none.
void R_SetWorldInUseForTest(GfxMap* world);

ZoneDeviceSlot* R_GetZoneDeviceSlot(int32_t list, int32_t zone);
DeviceObject** R_GetPermanentStateArray(int32_t list);  // depth-stencil or blend
void* R_GetPermanentStateKeys(int32_t list);              // uint64_t[256] or uint32_t[64]
DeviceObject** R_GetRasterizerStates();
WorldBuffer* R_GetWorldBuffers();                         // two records
DeviceObject** R_GetWorldDeviceObject();
// Points slot 0 of the state lists back at their static arrays (device set-up does this).
void R_AttachPermanentStateArrays(int32_t depthStencilCount, int32_t blendCount);
// The static arrays of the three constant-buffer lists, and their attachment as slot 0.
DeviceObject** R_GetPermanentConstantBufferArray(int32_t list);
void R_AttachPermanentConstantBufferArrays();

void R_ReleaseGfxMapAsset(GfxMap* asset);
void R_ReleaseZoneDeviceObjects(int32_t zoneIndex);
void R_ReleaseZoneStateObjects(int32_t zoneIndex);
void R_ReleaseZoneConstantBuffers(int32_t zoneIndex);
void R_ReleasePermanentStateObjects();
void R_UnbindVertexBuffersForZoneChange();
// A device release or reset of the world in use: the lighting cache starts over; unless in
// reset form, the world buffers' handles and the world device object go. Nothing without a world.
void R_ReleaseWorldDeviceObjects(bool resetForm);
void R_RecreateWorldDeviceObjects();
