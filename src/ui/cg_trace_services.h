#pragma once
// What trace jobs ask of the client-side entities.
#include <cstdint>

struct TraceResult;

// True while the per-index state byte is below 2 (the trace jobs' glass filter).
bool CG_EntityTraceFilter(int32_t index);
// Clips a trace job's result against the client-side entities.
void CG_ClipTraceToClientEntities(const void* query, TraceResult* result);
// 1 with the tag's world position (plus the base offset) on the target entity, else 0.
int32_t CG_GetEntityTagPosition(uint32_t selector0, uint32_t selector1, const float* baseOffset, int32_t target,
                                uint32_t tagId, float* out);

struct Bounds;
// A box trace against the world and the client-side entities, for the client physics worlds.
void CG_TraceWithEntityFilter(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                              int32_t contentMask);
