#pragma once
// Perception: the eye and view cone, sight tests and the visibility sweep, and notices.
#include <cstdint>

struct AIState;
struct Sentient;
struct SentientInfo;
struct gentity;

// The sight trace; true when the segment is blocked. Tests put their own world here.
using AISightTraceFn = bool (*)(const float* from, const float* to, int32_t passEntity, int32_t ignoredEntity,
                                int32_t contentMask);
void AI_SetSightTrace(AISightTraceFn fn);

constexpr int32_t AI_SIGHT_MASK = 0x2805803;
constexpr int32_t AI_SIGHT_MASK_MOUNTED = 0x2805003;
constexpr int32_t AI_CONTENTS_FOLIAGE = 2;

SentientInfo* AI_GetSentientInfo(AIState* ai, const Sentient* s);
void AI_UpdateEye(AIState* ai);
void AI_GetViewForward(AIState* ai, float* out);
float AI_GetViewConeFor(AIState* ai, const gentity* ent);
bool AI_IsPointInViewCone(AIState* ai, const float* point);
bool AI_IsInViewAndRange(AIState* ai, const float* eye, const float* point, float cone, float maxDistSq);
bool AI_CanSeePoint(AIState* ai, const float* from, const float* to, int32_t ignored, bool targetIgnoresFoliage);
bool AI_CanSeeBetween(AIState* ai, const float* from, const float* to, float maxDistSq, int32_t ignored);
bool AI_CanSeePointFromEye(AIState* ai, const float* point, float cone, float maxDistSq, int32_t ignored);
bool AI_CanSeePointInView(AIState* ai, const float* point);
bool AI_CanSeeTarget(AIState* ai, const float* point, const gentity* ent);
bool AI_CanSeeEntity(AIState* ai, gentity* ent, float cone, float maxDistSq);
bool AI_CanSeeEntityDefault(AIState* ai, gentity* ent);
bool AI_CanSeeSentientCached(AIState* ai, const Sentient* s, int32_t maxAgeMs);
void AI_UpdateSight(AIState* ai);
void AI_NoticeSentient(AIState* ai, const Sentient* s, int32_t kind);
void AI_NoticeSentientFar(AIState* ai, const Sentient* s, const float* position, int32_t kind);
bool AI_IsNoticeStale(AIState* ai, const Sentient* s);
void AI_MarkSentientSighted(AIState* ai, const Sentient* s);
// Moves a sight point on a vehicle to where the line from the eye enters the vehicle's box.
void AI_ClipSightPointToVehicle(const gentity* vehicle, const float* eye, float* t);
