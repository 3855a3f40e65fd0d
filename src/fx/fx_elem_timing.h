#pragma once
// How long element definitions and effects can last, and whether an element is spawned where
// the cameras are.
#include <cstdint>

#include "fx/fx_system.h"

struct FxEffectDef;
struct FxElemDef;

constexpr int32_t FX_DURATION_FOREVER = 2147483647;

// Milliseconds, never above the limit.
int32_t FX_EffectDefMaxDuration(const FxEffectDef* def, int32_t limit);
int32_t FX_ElemDefMaxDuration(const FxElemDef* def, bool includeLooping, int32_t limit);
int32_t FX_ElemDefOneShotDuration(const FxElemDef* def, int32_t limit);

bool FX_SphereOutsidePlanes(const FxPlane* planes, int32_t planeCount, const float* centre, float radius);
bool FX_ElemSpawnVisible(const FxCamera* camera, const FxElemDef* def, const float* point);
// Whether a trail element far from both cameras is left out.
bool FX_TrailElemThinned(const FxSystem* system, const FxElemDef* def, const float* point, uint32_t sequence);
