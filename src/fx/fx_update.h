#pragma once
// Effect and element updates: one effect from its last update to the system's time, its
// elements and trail elements advanced, the dead freed, and the list helpers of the passes.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemDef;

void FX_UpdateEffect(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle);
// first and end: per list, the element to start at and the one to stop before (-1: the end);
// the trail ranges are optional.
void FX_UpdateEffectElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle, int32_t msecFrom,
                          int32_t msecTo, float distanceFrom, float distanceTo, float rotation, const uint32_t* first,
                          const uint32_t* end, const int32_t* trailFirst, const int32_t* trailEnd);
void FX_UpdateElemList(FxSystem* system, FxEffect* effect, uint32_t effectHandle, int32_t msecFrom, int32_t msecTo,
                       uint32_t first, uint32_t end, int32_t list);
void FX_UpdateTrailElems(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail, int32_t msecFrom,
                         int32_t msecTo, float texCoord, int32_t first, int32_t end, const FxFrame* frame);
bool FX_UpdateElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxElem* elem, uint32_t elemHandle,
                   int32_t msecFrom, int32_t msecTo);
bool FX_UpdateTrailElem(FxSystem* system, FxEffect* effect, uint32_t effectHandle, FxTrail* trail,
                        FxTrailElem* elem, int32_t msecFrom, int32_t msecTo);
float FX_FrameRotationAngle(const FxEffect* effect);

void FX_SpawnLoopingAndTrailElems(FxSystem* system, int32_t defer, FxEffect* effect, uint32_t effectHandle,
                                  int32_t firstDef, int32_t defCount, const FxFrame* previous, const FxFrame* current,
                                  int32_t msecBegin, int32_t msecFrom, int32_t msecTo, float distanceFrom,
                                  float distanceTo, float rotation);

int32_t FX_UpdateEffectList(FxSystem* system, int32_t defer, uint32_t* list, int32_t start, bool skipBolted);
int32_t FX_FinishEffectList(FxSystem* system, uint32_t* list, int32_t start, bool keepBolted);
void FX_UpdateEffectsPass(const void* cmd);

void FX_AddDeferredElem(FxSystem* system, uint32_t effectHandle, uint32_t elem);
void FX_SetDeferringElems(int32_t value);
void FX_UpdateDeferredElems(FxSystem* system);
void FX_UpdateSpotLightEffect(FxSystem* system);
