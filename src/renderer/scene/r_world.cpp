// The world in use, its buffer records and the per-zone device-object lists.
#include "renderer/scene/r_world.h"

#include <cstring>
#include <initializer_list>

#include "core/error.h"
#include "core/cmd.h"
#include "database/assets/world.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_services.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_light_cache.h"

namespace {
GfxMap* s_worldInUse;
// Points at staticModelCount inside the world in use, so it must change together with
// s_worldInUse.
const uint8_t* s_worldStaticPart;

WorldBuffer s_worldBuffers[2];
DeviceObject* s_worldDeviceObject;

ZoneDeviceSlot s_zoneLists[ZONE_LIST_COUNT][R_ZONE_SLOT_COUNT];
DeviceObject* s_permanentConstantBuffers[3][R_ZONE_CONSTANT_BUFFER_STATIC];
DeviceObject* s_permanentDepthStencil[R_ZONE_DEPTH_STENCIL_STATIC];
uint64_t s_permanentDepthStencilKeys[R_ZONE_DEPTH_STENCIL_STATIC];
DeviceObject* s_permanentBlend[R_ZONE_BLEND_STATIC];
uint32_t s_permanentBlendKeys[R_ZONE_BLEND_STATIC];
DeviceObject* s_rasterizerStates[R_RASTERIZER_STATE_COUNT];

// Slot 0 of every list sits on its static array from the start.
const bool s_slotZeroAttached = [] {
  // Runs during static initialisation and sets only the pointers; the counts stay zero, so an
  // early release of slot 0 visits no entries.
  for (int32_t list = 0; list < 3; ++list) s_zoneLists[list][0].objects = s_permanentConstantBuffers[list];
  s_zoneLists[ZONE_LIST_DEPTH_STENCIL][0].objects = s_permanentDepthStencil;
  s_zoneLists[ZONE_LIST_BLEND][0].objects = s_permanentBlend;
  return true;
}();

// Buffer release has no body in this program.
void ReleaseWorldBuffer(void*) { Com_EmptyHandler(); }
}  // namespace

GfxMap* R_GetWorldInUse() { return s_worldInUse; }
const uint8_t* R_GetWorldStaticPart() { return s_worldStaticPart; }

void R_SetWorldInUseForTest(GfxMap* world) {
  s_worldInUse = world;
  s_worldStaticPart = world ? reinterpret_cast<const uint8_t*>(world) + offsetof(GfxMap, staticModelCount) : nullptr;
}

uint32_t R_WorldMarkedIndexCount() {
  // A negative index counts as none; cast to unsigned, -1 would become 4294967295.
  if (!s_worldInUse || s_worldInUse->leadingLightIndex < 0) return 0;
  return static_cast<uint32_t>(s_worldInUse->leadingLightIndex);
}

// Neither index is checked, so the caller must keep both inside the table.
ZoneDeviceSlot* R_GetZoneDeviceSlot(int32_t list, int32_t zone) { return &s_zoneLists[list][zone]; }

DeviceObject** R_GetPermanentStateArray(int32_t list) {
  return list == ZONE_LIST_DEPTH_STENCIL ? s_permanentDepthStencil : s_permanentBlend;
}

void* R_GetPermanentStateKeys(int32_t list) {
  // Depth-stencil keys are 64 bits wide and blend keys 32, so the caller must cast according to
  // the list it asked for.
  return list == ZONE_LIST_DEPTH_STENCIL ? static_cast<void*>(s_permanentDepthStencilKeys)
                                         : static_cast<void*>(s_permanentBlendKeys);
}

DeviceObject** R_GetRasterizerStates() { return s_rasterizerStates; }
WorldBuffer* R_GetWorldBuffers() { return s_worldBuffers; }
DeviceObject** R_GetWorldDeviceObject() { return &s_worldDeviceObject; }

void R_AttachPermanentStateArrays(int32_t depthStencilCount, int32_t blendCount) {
  // Sets the pointers again as well as the counts, because releasing zone 0 nulls them.
  s_zoneLists[ZONE_LIST_DEPTH_STENCIL][0] = {depthStencilCount, s_permanentDepthStencil};
  s_zoneLists[ZONE_LIST_BLEND][0] = {blendCount, s_permanentBlend};
}

DeviceObject** R_GetPermanentConstantBufferArray(int32_t list) { return s_permanentConstantBuffers[list]; }

void R_AttachPermanentConstantBufferArrays() {
  // With a count of zero, the release loop leaves the array alone until the count is raised.
  for (int32_t list = ZONE_LIST_CONSTANT_BUFFER_0; list <= ZONE_LIST_CONSTANT_BUFFER_2; ++list)
    s_zoneLists[list][0] = {0, s_permanentConstantBuffers[list]};
}

void R_ReleaseGfxMapAsset(GfxMap*) {
  // Any gfx_map, not only the one in use: the world's data may point into the zone.
  if (s_worldInUse) Sys_Error("Cannot unload bsp while it is in use");
  for (WorldBuffer& buffer : s_worldBuffers) {
    if (!buffer.created) continue;
    if (buffer.handle) ReleaseWorldBuffer(buffer.handle);
    buffer.handle = nullptr;
  }
  // Clears the flag too, unlike R_ReleaseWorldDeviceObjects, which nulls the handles but leaves
  // created set.
  for (WorldBuffer& buffer : s_worldBuffers) buffer.created = 0;
  R_ReleaseDeviceObjectSlot(&s_worldDeviceObject);
}

void R_ReleaseZoneDeviceObjects(int32_t zoneIndex) {
  // Keeps the low byte, so 0x103 releases zone 3. The two calls below index the table without a
  // check of their own.
  int32_t zone = zoneIndex & 0xFF;
  R_ReleaseZoneStateObjects(zone);
  R_ReleaseZoneConstantBuffers(zone);
}

void R_ReleaseZoneStateObjects(int32_t zoneIndex) {
  for (int32_t list : {ZONE_LIST_DEPTH_STENCIL, ZONE_LIST_BLEND}) {
    ZoneDeviceSlot& slot = s_zoneLists[list][zoneIndex];
    int32_t count = slot.count;
    DeviceObject** objects = slot.objects;
    // Detached first, so that the slot is empty while its objects go.
    slot.count = 0;
    slot.objects = nullptr;
    // Entries are released but not nulled in the array, which is why
    // R_ReleasePermanentStateObjects zeroes the static arrays after calling this for zone 0.
    for (int32_t i = 0; objects && i < count; ++i)
      if (objects[i]) R_ReleaseDeviceObject(objects[i]);
  }
}

void R_ReleaseZoneConstantBuffers(int32_t zoneIndex) {
  for (int32_t list = ZONE_LIST_CONSTANT_BUFFER_0; list <= ZONE_LIST_CONSTANT_BUFFER_2; ++list) {
    ZoneDeviceSlot& slot = s_zoneLists[list][zoneIndex];
    for (int32_t i = 0; slot.objects && i < slot.count; ++i)
      if (slot.objects[i]) R_ReleaseDeviceObject(slot.objects[i]);
    // Emptying the slot keeps a second call from releasing the same objects again. Zone 0 gets its
    // array back through R_AttachPermanentConstantBufferArrays.
    slot.objects = nullptr;
    slot.count = 0;
  }
}

void R_ReleasePermanentStateObjects() {
  auto clamp = [](int32_t count, int32_t size) { return count < 0 ? 0 : (count > size ? size : count); };
  // The counts must be read before the release, which zeroes them in the slots. Clamping bounds
  // the memsets below: a negative count would turn into a huge size, and one above the array
  // length would clear past its end.
  int32_t depthStencilCount = clamp(s_zoneLists[ZONE_LIST_DEPTH_STENCIL][0].count, R_ZONE_DEPTH_STENCIL_STATIC);
  int32_t blendCount = clamp(s_zoneLists[ZONE_LIST_BLEND][0].count, R_ZONE_BLEND_STATIC);
  R_ReleaseZoneStateObjects(0);
  std::memset(s_permanentDepthStencil, 0, sizeof(DeviceObject*) * depthStencilCount);
  std::memset(s_permanentDepthStencilKeys, 0, sizeof(uint64_t) * depthStencilCount);
  std::memset(s_permanentBlend, 0, sizeof(DeviceObject*) * blendCount);
  std::memset(s_permanentBlendKeys, 0, sizeof(uint32_t) * blendCount);
  // These states belong to no zone list, so the zone release above does not reach them.
  for (DeviceObject*& state : s_rasterizerStates) R_ReleaseDeviceObjectSlot(&state);
}

void R_UnbindVertexBuffersForZoneChange() {
  // Without a usable device the function returns before taking the lock.
  if (!R_HasDevice() || R_IsRenderDeviceLost()) return;
  R_AcquireDeviceLock();
  R_UnbindVertexStreams();
  R_ReleaseDeviceLock();
}

void R_ReleaseWorldDeviceObjects(bool resetForm) {
  if (!s_worldInUse) return;
  // Both forms reset the light cache; resetForm stops after that and keeps the buffers and the
  // device object.
  R_ResetLightCache();
  // The world keeps no other per-device data or object references in this program.
  if (resetForm) return;
  for (WorldBuffer& buffer : s_worldBuffers) {
    if (!buffer.created) continue;
    if (buffer.handle) ReleaseWorldBuffer(buffer.handle);
    // The null handle makes a repeated call skip the release even though created is still set.
    buffer.handle = nullptr;
  }
  R_ReleaseDeviceObjectSlot(&s_worldDeviceObject);
}

// Nothing in this program creates the world's device objects, so there is nothing to make again.
void R_RecreateWorldDeviceObjects() {}
