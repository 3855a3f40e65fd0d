#pragma once
// Calls between the parts of the effect runtime: element spawning and freeing, references,
// lighting.
#include <cstdint>

#include "fx/fx_system.h"

// Spawns the elements an effect starts with.
void FX_SpawnInitialElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle);
// Drops one reference; returns the status left.
uint32_t FX_DelRef(FxSystem* system, FxEffect* effect);
// Frees the element when it is still active in the effect's list.
void FX_FreeElemIfActive(FxSystem* system, int32_t elem, int32_t effect, int32_t list);
bool FX_IsElemActive(FxSystem* system, int32_t elem);
// Records a child effect in the element's extra slot.
void FX_SetElemChildEffect(FxSystem* system, int32_t elem, uint32_t effect);
// The lighting colour at a point, 0..255 per channel.
void FX_SampleLighting(FxSystem* system, const float* origin, bool dynamicLights, float* out);

// The value a new element keeps as its origin, by its run mode.
void FX_GetElemSpawnOrigin(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                           float* out);
// The origin of a new trail element and its frame's left and up vectors.
void FX_GetTrailElemFrame(const FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                          float* origin, float* left, float* up);
uint32_t FX_FreeElem(FxSystem* system, uint32_t elem, FxEffect* effect, uint32_t effectHandle, int32_t list);
void FX_FreeSpotLightElem(FxSystem* system, uint32_t elem, FxEffect* effect);
void FX_SpawnRunElem(FxSystem* system, FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed,
                     int32_t msec);
void FX_PlayElemSound(FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed, int32_t msec);
void FX_SpawnImpactMark(FxEffect* effect, const FxElemDef* def, const FxFrame* frame, uint32_t seed);
// Kind-specific starts; false frees the new element.
bool FX_CreateElemPhysics(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elem);
bool FX_SpawnSparkFountain(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elem);
bool FX_SpawnVectorFieldElem(FxSystem* system, FxEffect* effect, const FxElemDef* def, uint32_t elem,
                             const FxFrame* frame, uint32_t seed);
struct FxElemUpdate;
void FX_UpdateVectorFieldElem(uint32_t elem, const FxEffect* effect, const FxElemDef* def, const FxElemUpdate* update);
void FX_UpdateSparkFountain(FxSystem* system, FxElemUpdate* update, FxElem* elem, uint32_t elemHandle);
void FX_AddDeferredElemIfEnabled(FxSystem* system, int32_t defer, uint32_t effectHandle, uint32_t elem);
// Takes the trails and the spark fountain an effect's definitions ask for.
void FX_AllocEffectRecords(FxSystem* system, FxEffect* effect);
// Where an element is in the world now.
void FX_GetElemWorldOrigin(FxSystem* system, const FxEffect* effect, const FxElem* elem, float* out);
// The drawing of element list 1 by the draw workers, under the system's read lock.
struct FxDrawCmd;
void FX_DrawListOneParallel(const FxDrawCmd* cmd);
