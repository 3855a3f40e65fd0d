// The effect system record of the one local client, status access and the error-recovery flag.
#include "fx/fx_system.h"

#include <atomic>
#include <cstring>

#include "database/assets/effects.h"
#include "fx/fx_recovery.h"
#include "fx/fx_scene_services.h"

namespace {

// Holds the single effect system record and gives access to it by client index, to its effects by
// handle and to their status words atomically. Setup clears the record, threads its pools into
// free lists and points its head and lock pointers at words inside itself. The array has one
// element, so 0 is the only valid client index.
FxSystem s_systems[1];

}  // namespace

FxSystem* FX_GetSystem(int32_t localClient) { return &s_systems[localClient]; }

uint32_t FX_GetStatus(const FxSystem*, const FxEffect* effect) {
  return std::atomic_ref<uint32_t>(const_cast<FxEffect*>(effect)->status).load();
}

// Replaces the whole word. A status computed from an earlier FX_GetStatus overwrites changes made
// in between.
void FX_SetStatus(FxSystem*, FxEffect* effect, uint32_t status) {
  std::atomic_ref<uint32_t>(effect->status).store(status);
}

// The handle is the array index, so effect must point into this system's effects.
uint32_t FX_EffectToHandle(const FxSystem* system, const FxEffect* effect) {
  return static_cast<uint32_t>(effect - system->effects);
}

// Checks only the range; an in-range handle yields its slot whether or not an effect is live
// there.
FxEffect* FX_EffectFromHandle(FxSystem* system, uint32_t handle) {
  return handle < static_cast<uint32_t>(FX_EFFECT_LIMIT) ? &system->effects[handle] : nullptr;
}

void FX_OnErrorRecovery() {
  FxSystem* system = FX_GetSystem(0);
  // Clears one bit atomically and keeps the other flags.
  std::atomic_ref<uint32_t>(system->flags).fetch_and(~FX_SYSTEM_ERROR_FLAG);
}

void FX_InitSystemForTest(int32_t localClient) {
  FxSystem* system = FX_GetSystem(localClient);
  std::memset(static_cast<void*>(system), 0, sizeof(*system));
  system->localClient = localClient;
  for (int32_t i = 0; i < FX_EFFECT_LIMIT; ++i) system->ring[i] = static_cast<uint32_t>(i);
  auto thread = [](auto* records, int32_t count, int32_t* head) {
    // A free record's first four bytes hold the next free index, so three records store 1, 2 and
    // -1.
    for (int32_t i = 0; i < count; ++i) *reinterpret_cast<int32_t*>(&records[i]) = i + 1 < count ? i + 1 : -1;
    *head = 0;
  };
  thread(system->trails, FX_TRAIL_LIMIT, &system->firstFreeTrail);
  thread(system->bolts, FX_BOLT_LIMIT, &system->firstFreeBolt);
  thread(system->fountains, FX_SPARK_FOUNTAIN_LIMIT, &system->firstFreeFountain);
  thread(system->chunks, FX_SPARK_CHUNK_LIMIT, &system->firstFreeChunk);
  thread(system->sparkHistories, FX_SPARK_HISTORY_LIMIT, &system->firstFreeSparkHistory);
  thread(system->trailElems, FX_TRAIL_ELEM_LIMIT, &system->firstFreeTrailElem);
  thread(system->elems, FX_ELEM_LIMIT, &system->firstFreeElem);
  for (int32_t i = 0; i < FX_SPAWN_REQUEST_LIMIT; ++i)
    system->requests[i].next = i + 1 < FX_SPAWN_REQUEST_LIMIT ? i + 1 : -1;
  system->pendingHeadWord = 0xffff;  // index -1 in the low half, version 0
  system->freeHeadWord = 0;
  // These point into the record itself, so they must follow the memset, and a byte copy of the
  // record would still refer to the original.
  system->pendingHead = &system->pendingHeadWord;
  system->freeHead = &system->freeHeadWord;
  system->lock = &system->lockWord;
  system->pausedEffects = system->pausedStorage;
  system->spotLightEffect = FX_HANDLE_NONE;
  system->spotLightElem = FX_HANDLE_NONE;
  system->flags = FX_SYSTEM_INITIALISED;
}

void FX_ShutdownSystemForTest(int32_t localClient) {
  // Also nulls the internal pointers, so the system needs initialising again before use.
  std::memset(static_cast<void*>(FX_GetSystem(localClient)), 0, sizeof(FxSystem));
}

// An effects system keeps no view-model instance: the program has no local player whose first-
// person weapon would need one, so every client answers none.
int32_t FX_GetViewModelDObj(int32_t, void** out) {
  *out = nullptr;
  return 0;
}
