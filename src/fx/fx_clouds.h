#pragma once
// Particle and spark clouds, model elements and the effects' lights.
#include <cstdint>

#include "fx/fx_system.h"

struct FxElemDrawContext;
struct FxElemUpdate;

// The element's placement: orientation, position and scale as drawn.
void FX_GetModelElemPose(const FxElemDrawContext* context, float* quat, float* position, float* scale);
bool FX_CloudsVisible(const FxElemDrawContext* context);
// mode 6 (particle cloud) or 7 (spark cloud).
void FX_FillCloudRecord(FxElemDrawContext* context, GfxParticleCloud* record, int32_t mode);
// The two history records that follow the element's own record (out[-1]).
void FX_FillSparkHistory(const FxElemDrawContext* context, const FxSparkHistory* history, GfxParticleCloud* out);
void FX_LerpCloudRecord(const GfxParticleCloud* older, const GfxParticleCloud* newer, float t, GfxParticleCloud* out);
// A spark cloud's state at the update's time, into its history ring.
void FX_RecordSparkSample(FxSystem* system, const FxElemUpdate* update, FxEffect* effect, uint32_t elemHandle,
                          GfxParticleCloud* sample);
