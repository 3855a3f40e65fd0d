#pragma once
// Client traces: through the world and the client's entities, the entity part and bone
// positions of queued trace jobs, and the entity bounds decoded from the packed solid word.
#include <cstdint>

#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"

struct Bounds;
struct EntityPose;

// True while client entity processing lets the entity (or glass piece) block traces.
bool CG_EntityTraceFilter(int32_t entityNumber);

void CG_Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
              int32_t contentMask);
// options: the collision model's three trace flag bytes, passed on unchanged.
void CG_TraceWithFlags(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                       int32_t passEntity, int32_t contentMask, const uint8_t* options);
void CG_TraceWithEntityFilter(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                              int32_t contentMask, const uint8_t* options);
int32_t CG_SightTrace(int32_t hint, const float* start, const float* end, const Bounds* bounds, ClipHandle model,
                      int32_t contentMask);
// A trace job's entity step: the box walk of the client entity sectors.
void CG_ClipTraceJobToEntities(const BoxTraceQuery* clip, TraceResult* result);
// 1 with the bone's position (plus the offset) on the entity in the frame of the stamp, else 0.
int32_t CG_GetTraceJobBonePosition(uint32_t localClient, uint32_t stamp, const float* offset, int32_t entityNumber,
                                   uint32_t boneName, float* out);
bool CG_IsEntityLinked(int32_t localClient, int32_t entityNumber);
void CG_UnlinkClientEntity(int32_t localClient, int32_t entityNumber);
// The entity's bounds and contents from its solid word, and the radius of its bounding cube
// about the pose origin; contents 0 when the entity is not solid.
float CG_GetEntityTraceBounds(const EntityPose* pose, Bounds* bounds, Bounds* cube, int32_t* contents);
struct PlayerState;
// Where a vehicle camera can sit between start and end; raised when it starts in solid.
void CG_TraceCameraPosition(const PlayerState* ps, const float* start, const float* end, int32_t contentMask,
                            float raise, float* out);
