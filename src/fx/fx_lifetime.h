#pragma once
// Effect lifetime: references, stopping, killing, the release of elements and the garbage
// collection that compacts the active stretch of the handle ring.
#include <cstdint>

#include "fx/fx_system.h"

void FX_ReleaseParent(FxSystem* system, FxEffect* effect);
void FX_StopEffect(FxSystem* system, FxEffect* effect);
void FX_StopLooping(FxSystem* system, FxEffect* effect);
void FX_StartLooping(FxSystem* system, FxEffect* effect);
void FX_MarkStopping(FxSystem* system, FxEffect* effect);
void FX_KillEffect(FxSystem* system, FxEffect* effect, uint32_t effectHandle, bool immediate);
void FX_KillEffectElems(FxSystem* system, FxEffect* effect, uint32_t effectHandle);
void FX_FreeTrailElem(FxSystem* system, int32_t trailElem, FxEffect* effect, FxTrail* trail);
void FX_FreeTrails(FxSystem* system, FxEffect* effect);
void FX_FreeSparkFountains(FxSystem* system, FxEffect* effect);
void FX_StopElemChildEffect(FxSystem* system, uint32_t elem);
int32_t FX_CountProbeElems(FxSystem* system, const FxEffect* effect);
// The next deferred-kill record; null when the array is full.
FxDeferredKill* FX_AddDeferredKill(FxSystem* system);
// Releases the element records whose child effects were stopped in an earlier pass.
void FX_RunDeferredElemKills(FxSystem* system);
void FX_CollectGarbage(FxSystem* system);
