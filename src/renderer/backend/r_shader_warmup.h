#pragma once
// Shader warm-up while a map loads: the shaders of newly loaded techniques are bound once, a
// few milliseconds at a time, so that the first frames do not wait on their compilation.
#include <cstdint>

struct TechniqueSet;
struct MaterialTechnique;

void R_SetShaderWarmUpEnabled(int32_t enabled);
int32_t R_IsShaderWarmUpEnabled();
void R_ResetShaderWarmUpQueue();
// The techniques handled by this call, 0 when there is nothing (left) to do.
int32_t R_PumpShaderWarmUp();
int32_t R_WarmUpQueuedTechniques();
void R_WarmUpTechnique(const MaterialTechnique* technique);

// The material loading code that queues sets is not part of this program: tests queue them.
constexpr int32_t R_WARM_UP_QUEUE_SIZE = 256;
void R_QueueTechniqueSetForWarmUp(TechniqueSet* set);
uint32_t R_GetWarmUpProcessed();
uint32_t R_GetWarmUpQueued();
void R_SetWarmUpClockForTest(int32_t (*clock)());
