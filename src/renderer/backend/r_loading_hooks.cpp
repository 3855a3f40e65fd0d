// Loading hooks, the device lock and the GPU fence. The server has no device: the fence is never
// pending and no device object ever exists, but the per-map resets and the switch run.
#include "renderer/backend/r_loading_hooks.h"

#include <cstring>

#include "core/dvar.h"
#include "core/threads.h"
#include "platform/mutex.h"
#include "renderer/backend/r_constant_buffers.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_device_objects.h"

namespace {
// Keeps the small pieces of renderer state that loading resets or switches, and the means to take
// turns on the device. The per-map slots and rings are static arrays whose links are rebuilt in
// place, so nothing is allocated. For the fence, R_IssueGpuFence ends a query and raises a pending
// flag, and R_WaitForGpuFence polls until the query answers. The fence's critical section and the
// device lock are separate, and neither the issue nor the wait takes them itself.
uint8_t s_shadowMapSwitch = 1;
const void* s_perLightSModelTables[R_PER_LIGHT_SMODEL_TABLES];
PerMapSlot s_perMapSlots[R_PER_MAP_SLOT_COUNT];
PerMapList s_perMapList;
PerMapRingSlot s_rings[R_PER_MAP_RING_BANKS][R_PER_MAP_RING_SLOTS];
PerMapRingSlot* s_ringStart[R_PER_MAP_RING_BANKS];

// Starts out free: no owner (-1) and a depth of 0.
PlatOwnedMutex s_deviceLock = {nullptr, -1, 0};
// Read and written through the atomic built-ins, because the thread that waits need not be the one
// that issued the fence.
uint8_t s_fencePending;
DeviceObject* s_fenceQuery;  // created with the device
void* s_perPrimConstantBuffer;
DeviceObject* s_sceneDeviceObject;
}  // namespace

void R_SetShadowMapsSuspended(int32_t suspended) {
  // While the database is busy the request is dropped, not queued, and the switch keeps its value.
  if (!Sys_IsDatabaseIdle()) return;
  // Lifting the suspension does not force shadow maps on: the switch follows sm_enable, and is 0
  // if that dvar is not registered.
  s_shadowMapSwitch = suspended ? 0 : (sm_enable && sm_enable->current.enabled ? 1 : 0);
}

uint8_t R_GetShadowMapSwitch() { return s_shadowMapSwitch; }

// Links the slots into one open chain from slot 0 to slot 15. The outer links of the two end slots
// are not written; they are null from static storage.
void R_ClearPerMapSlots() {
  std::memset(s_perLightSModelTables, 0, sizeof s_perLightSModelTables);
  s_perMapList.head = &s_perMapSlots[0];
  s_perMapList.tail = &s_perMapSlots[R_PER_MAP_SLOT_COUNT - 1];
  for (int32_t i = 0; i < R_PER_MAP_SLOT_COUNT; ++i) {
    PerMapSlot& slot = s_perMapSlots[i];
    slot.number = i;
    slot.kind = 6;
    slot.renderTarget = R_NO_RENDER_TARGET;
    slot.value = 0;
    if (i > 0) slot.prev = &s_perMapSlots[i - 1];
    if (i < R_PER_MAP_SLOT_COUNT - 1) slot.next = &s_perMapSlots[i + 1];
  }
  for (auto& pair : s_perMapList.counts) {
    pair[0] = 6;
    pair[1] = 6;
  }
}

// Unlike the slots, these are closed rings, one for each bank.
void R_ClearPerMapRings() {
  for (int32_t b = 0; b < R_PER_MAP_RING_BANKS; ++b) {
    s_ringStart[b] = &s_rings[b][0];
    for (int32_t j = 0; j < R_PER_MAP_RING_SLOTS; ++j) {
      PerMapRingSlot& slot = s_rings[b][j];
      slot.used = 1;
      slot.value = 0;
      slot.a = 0;
      slot.b = 0;
      slot.number = static_cast<uint16_t>(j);
      slot.next = &s_rings[b][(j + 1) % R_PER_MAP_RING_SLOTS];
      // The slot count is added before subtracting because % of a negative number is negative in
      // C++. Slot 0 thus gets (0 + 69) % 70 = 69, and slot 69 has slot 0 as its next.
      slot.prev = &s_rings[b][(j + R_PER_MAP_RING_SLOTS - 1) % R_PER_MAP_RING_SLOTS];
    }
  }
}

PerMapList* R_GetPerMapList() { return &s_perMapList; }
PerMapSlot* R_GetPerMapSlots() { return s_perMapSlots; }
// Null until R_ClearPerMapRings has run once.
PerMapRingSlot* R_GetPerMapRingStart(int32_t bank) { return s_ringStart[bank]; }
PerMapRingSlot* R_GetPerMapRingSlots(int32_t bank) { return s_rings[bank]; }
const void* const* R_GetPerLightSModelTables() { return s_perLightSModelTables; }
void R_SetPerLightSModelTableForTest(int32_t light, const void* table) { s_perLightSModelTables[light] = table; }

void R_LockGpuFence() { Sys_EnterCritSect(CRITSECT_RENDER_DEVICE); }
void R_UnlockGpuFence() { Sys_LeaveCritSect(CRITSECT_RENDER_DEVICE); }

void R_WaitForGpuFence() {
  // Without a device or its query no fence is ever reached: the flag only clears.
  while (__atomic_load_n(&s_fencePending, __ATOMIC_ACQUIRE)) {
    // Tested again on each turn, so a device that goes away during the wait ends it.
    if (!R_HasDevice() || !s_fenceQuery || !r_dx.immediateContext) {
      __atomic_store_n(&s_fencePending, 0, __ATOMIC_RELEASE);
      break;
    }
    RenderContext* context = r_dx.immediateContext;
    // Any result but "not yet" (a query error included) ends the wait.
    if (context->functions->getData(context, s_fenceQuery, nullptr, 0, 0) != RENDER_FALSE)
      __atomic_store_n(&s_fencePending, 0, __ATOMIC_RELEASE);
  }
}

void R_IssueGpuFence() {
  if (!R_HasDevice() || !s_fenceQuery || !r_dx.immediateContext) return;
  // The query is ended before the flag is raised, so a thread that sees the flag polls a query
  // that was really issued.
  r_dx.immediateContext->functions->end(r_dx.immediateContext, s_fenceQuery);
  __atomic_store_n(&s_fencePending, 1, __ATOMIC_RELEASE);
}

// Gives the address of the pointer, so that the query can be stored or cleared in place.
DeviceObject** R_GetGpuFenceQuery() { return &s_fenceQuery; }
void R_ClearGpuFencePending() { __atomic_store_n(&s_fencePending, 0, __ATOMIC_RELEASE); }

void R_AcquireDeviceLock() { Plat_LockOwnedMutex(&s_deviceLock); }
void R_ReleaseDeviceLock() { Plat_UnlockOwnedMutex(&s_deviceLock); }
// Reads without taking the lock, so the answer may be out of date at once unless the caller itself
// holds it.
int32_t R_GetDeviceLockOwner() { return __atomic_load_n(&s_deviceLock.owner, __ATOMIC_ACQUIRE); }
int32_t R_GetDeviceLockDepth() { return __atomic_load_n(&s_deviceLock.depth, __ATOMIC_ACQUIRE); }
PlatOwnedMutex* R_GetDeviceLockRecord() { return &s_deviceLock; }

void R_KeepPerPrimConstantBuffer() { s_perPrimConstantBuffer = R_GetPerPrimitiveConstantBuffer(80); }
// Drops the pointer without a release.
void R_ForgetPerPrimConstantBuffer() { s_perPrimConstantBuffer = nullptr; }
void* R_GetPerPrimConstantBuffer() { return s_perPrimConstantBuffer; }

void R_ReleaseSceneDeviceObject() {
  if (!s_sceneDeviceObject) return;
  R_ReleaseDeviceObject(s_sceneDeviceObject);
  // Cleared after the release, so a second call does nothing.
  s_sceneDeviceObject = nullptr;
}
