#pragma once
// Calls between the parts of the effect runtime: element spawning and freeing, references,
// lighting.
#include <cstdint>

#include "fx/fx_system.h"

// Spawns the elements an effect starts with.
void FX_SpawnInitialElems(FxSystem* system, FxEffect* effect);
// Drops one reference; returns the status left.
uint32_t FX_DelRef(FxSystem* system, FxEffect* effect);
// Frees the element when it is still active in the effect's list.
void FX_FreeElemIfActive(FxSystem* system, int32_t elem, int32_t effect, int32_t list);
bool FX_IsElemActive(FxSystem* system, int32_t elem);
// Records a child effect in the element's extra slot.
void FX_SetElemChildEffect(FxSystem* system, int32_t elem, uint32_t effect);
// The lighting colour at a point, 0..255 per channel.
void FX_SampleLighting(FxSystem* system, const float* origin, bool dynamicLights, float* out);
