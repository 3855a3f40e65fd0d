#pragma once
// The game's traces: thin wrappers over the server's world-and-entity traces that fix the pass
// rules, the glass filter and the trace options, so callers give only the segment, the bounds,
// the entity to ignore and a content mask.
#include <cstdint>

#include "collision/cm_trace.h"

// The pass information every trace is built from: the pass entity, its owner (-1 none) and the
// four option bytes (skip the pass entity, skip its owner, skip what the owner owns, and the
// static-model pass).
struct GameTracePass {
  int32_t passEntity;
  int32_t passOwner;
  uint8_t options[4];
};
void G_InitTracePass(GameTracePass* pass, int32_t passEntity);

void G_TraceWorld(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                  int32_t passEntity, int32_t contentMask);
// The same sweep for a route that rides a moving platform (entity movingParent).
void G_TraceWorldWithParent(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                            int32_t passEntity, int32_t contentMask, int32_t movingParent);
// options: the three first option bytes in place of 1, 0, 1.
void G_TraceWorldWithOptions(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                             int32_t passEntity, int32_t contentMask, const uint8_t* options);
// Point traces that fill hit locations from the priority table (null: none).
void G_TraceWorldPoint(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                       int32_t contentMask, const void* hitPriority);
// G_TraceWorldPoint of a segment known to miss the world's brushes, terrain and static models
// (see CM_BoxClearOfWorld): the same result, from the entities alone.
void G_TraceWorldPointPastClearWorld(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                                     int32_t contentMask, const void* hitPriority);
void G_TraceWorldPointNoStaticModels(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                                     int32_t contentMask, const void* hitPriority);
void G_TraceWorldPointSimple(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                             int32_t contentMask, const void* hitPriority);
// True when nothing blocks the line; option chooses how animated models are met.
bool G_SightTraceClear(const float* start, const float* end, int32_t passEntity, int32_t passEntity2,
                       int32_t contentMask, int32_t option);
bool G_SightTraceClearBox(const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
                          int32_t passEntity2, int32_t contentMask);
// The flag is also returned.
bool G_TraceBlocked(bool* blocked, const float* start, const float* end, int32_t passEntity, int32_t passEntity2,
                    int32_t contentMask);
