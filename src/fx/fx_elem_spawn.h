#pragma once
// Spawning of elements: at an effect's creation, while it loops, along its trails, and the
// flush of a finite looping emitter.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemDef;

void FX_SpawnElem(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t defIndex,
                  const FxFrame* frame, int32_t msec, int32_t sequence);
void FX_SpawnLoopingStartElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle,
                               bool retrigger);
void FX_SpawnOneShotElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, bool retrigger);
// One looping definition between the previous frame at t1 and the current frame at t2.
void FX_SpawnLoopingElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t defIndex,
                          const FxFrame* previous, const FxFrame* current, int32_t msecBegin, int32_t t1, int32_t t2);
void FX_SpawnTrailElemsAlongPath(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                                 const FxFrame* previous, const FxFrame* current, int32_t t1, int32_t t2,
                                 float distanceFrom, float distanceTo, float rotation);
void FX_TrySpawnTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                          const FxFrame* frame, int32_t msec, float texCoord);
void FX_SpawnTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                       const FxFrame* frame, int32_t msec, float texCoord);
void FX_FlushLoopingElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle);
// The list an element of the kind joins: 0, 1 or 2, or -1 for none.
int32_t FX_ElemKindList(uint8_t kind);
