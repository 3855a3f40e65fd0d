#pragma once
// Renderer hooks of the loading code, and the serialisation of device use: the device lock,
// the GPU fence and its critical section.
#include <cstdint>

constexpr int32_t R_PER_MAP_SLOT_COUNT = 16;
constexpr int32_t R_PER_MAP_RING_BANKS = 2;
constexpr int32_t R_PER_MAP_RING_SLOTS = 70;
constexpr int32_t R_PER_LIGHT_SMODEL_TABLES = 7;
constexpr int32_t R_NO_RENDER_TARGET = 385;

struct PerMapSlot {
  int32_t number;
  int16_t kind;
  int32_t renderTarget;
  int32_t value;
  PerMapSlot* prev;
  PerMapSlot* next;
  uint8_t data[16];
};

struct PerMapList {
  PerMapSlot* head;
  PerMapSlot* tail;
  int32_t counts[2][2];
};

struct PerMapRingSlot {
  uint8_t used;
  uint64_t value;
  int32_t a;
  int32_t b;
  uint16_t number;
  PerMapRingSlot* prev;
  PerMapRingSlot* next;
  uint8_t data[16];
};

void R_SetShadowMapsSuspended(int32_t suspended);
uint8_t R_GetShadowMapSwitch();
void R_ClearPerMapSlots();
void R_ClearPerMapRings();
PerMapList* R_GetPerMapList();
PerMapSlot* R_GetPerMapSlots();
PerMapRingSlot* R_GetPerMapRingStart(int32_t bank);
PerMapRingSlot* R_GetPerMapRingSlots(int32_t bank);
const void* const* R_GetPerLightSModelTables();
void R_SetPerLightSModelTableForTest(int32_t light, const void* table);

void R_LockGpuFence();
void R_UnlockGpuFence();
void R_WaitForGpuFence();
void R_IssueGpuFence();
// The fence's event query (made with the device) and its pending flag.
struct DeviceObject** R_GetGpuFenceQuery();
void R_ClearGpuFencePending();

void R_AcquireDeviceLock();
void R_ReleaseDeviceLock();
// Owner thread id (-1 when free) and nesting depth.
int32_t R_GetDeviceLockOwner();
int32_t R_GetDeviceLockDepth();
// The lock's record, for the forms that wait in slices (the scene side's R_LockDevice).
struct PlatOwnedMutex;
PlatOwnedMutex* R_GetDeviceLockRecord();

void R_KeepPerPrimConstantBuffer();
void R_ForgetPerPrimConstantBuffer();
void* R_GetPerPrimConstantBuffer();
void R_ReleaseSceneDeviceObject();
// The world's shutdown releases the device objects its records hold (pending.cpp).
void R_ReleaseWorldRecordObjects();
