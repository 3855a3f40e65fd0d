#pragma once
// Safe entity references: every live handle is registered in a ring that belongs to its
// target entity, so releasing the entity zeroes every handle that names it at once.
#include <cstdint>

#include "ai/nav/path_data.h"

struct gentity;

constexpr int32_t ENT_HANDLE_COUNT = 4096;
constexpr int32_t SENTIENT_COUNT = 66;

// number: entity number + 1 (0 none); slot: the pool slot that registers this handle. A handle
// is set only through EntHandle_Set and never copied as raw bytes into another live place.
struct EntHandle {
  uint16_t number;
  uint16_t slot;
};

// Level start: every slot free and every entity and sentient ring empty.
void EntHandle_Init();
// Points the handle at the target, or clears it for null.
void EntHandle_Set(EntHandle* handle, const gentity* target);
// The entity the handle names, or null.
gentity* EntHandle_Get(const EntHandle* handle);
bool EntHandle_IsSet(const EntHandle* handle);
void EntHandle_ClearAllForEntity(const gentity* target);
// Sentient handles share the pool; -1 (or any index outside the 66 records) clears the handle.
void EntHandle_SetSentient(SentientHandle* handle, int32_t sentientIndex);
int32_t EntHandle_GetSentientIndex(const SentientHandle* handle);
void EntHandle_ClearAllForSentient(int32_t sentientIndex);
// Slots in use, for tests and diagnostics.
int32_t EntHandle_UsedSlotCount();
