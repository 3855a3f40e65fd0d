#pragma once
// Small shared AI helpers: the agent jump settings, what an AI remembers of a sentient's
// position, goal shapes, position tests, ground drops, the jump-arc test, node claims with
// their notify and the point and node tests against bad places.
#include <cstdint>

#include "collision/cm_trace.h"

struct AIState;
struct Sentient;
struct SentientInfo;
struct gentity;
struct pathnode;

void AI_RegisterAgentJumpDvars();

// The remembered point is kept in the frame of the entity the other sentient stood on.
void AI_SentientInfoSetLastKnownPos(SentientInfo* info, const Sentient* other, const float* point);
void AI_SentientInfoGetLastKnownPos(const SentientInfo* info, float* out);
// "known_event" to the AI's entity: position, time, kind, entity or undefined.
void AI_NotifySentientEvent(AIState* ai, gentity* ent, const float* position, int32_t kind, int32_t time);
bool AI_IsNearestNodeSkyOk(int32_t filter, AIState* ai);
gentity* AI_GetEnemyEntity(const AIState* ai);
Sentient* AI_GetEnemySentient(const AIState* ai);
void AI_ClearStateHandles(AIState* ai);
gentity* AI_GetScriptTargetEntity(const AIState* ai);
// The script target's owner is the AI's own entity (a turret it mans).
bool AI_IsScriptTargetLinkedToSelf(const AIState* ai);
// True without an enemy, or when the horizontal direction to the enemy lies on the front side
// (dot product 0 or more) of every plane normal. No record of the AI state lays out facing
// planes, so the caller passes their normals.
bool AI_IsEnemyInFrontOfPlanes(const AIState* ai, const float (*normals)[3], int32_t count);
struct BadPlaceArc;
bool AI_PointInArcShape(const float* point, const BadPlaceArc* arc);

struct AIGoalShape {
  float position[3];
  float radius;
  float height;
};
void AI_SetGoalShape(AIGoalShape* goal, const float* position, float radius, float height, bool clampHeight);
void AI_SetGoalHeight(AIGoalShape* goal, float height, bool clampHeight);

// One sight test's outcome into the memory: visible, the test time, and when a sighting after
// more than 4 s unseen begins, the time it began.
void AI_UpdateStateTimer(SentientInfo* info, bool seen);

bool AI_IsSamePosition(const float* a, const float* b);
bool AI_IsWithinRadius2D(const float* a, const float* b, float r);
void AI_DropPointToGround(float* point, const Bounds* box);
void AI_ProjectAlongDirection(float* point, const Bounds* box, const float* direction);

struct AIJumpArc {
  float start[3];
  float end[3];
  float apex[3];
};
bool AI_TestJumpArc(const float* start, const float* startDir, const float* end, const float* endDir, float gravity,
                    float speedScale, AIJumpArc* out);
// Boxes as centre and half extents.
bool AI_BoxesOverlap(const Bounds* a, const Bounds* b);
void AI_ClaimNodeAndNotify(AIState* ai, pathnode* node);

bool AI_IsPointInBadPlace(const float* point, const pathnode* node, int32_t clipMask, int32_t teams,
                          int32_t requiredFilter, int32_t excludedFilter, AIState* ai);
bool AI_IsNodeInBadPlace(const pathnode* node, int32_t clipMask, int32_t teams, AIState* ai);

// The world trace the ground drops and jump arcs use; replaceable for tests (null restores).
using AIHelperTraceFn = void (*)(TraceResult* result, const float* start, const float* end, const Bounds* box,
                                 int32_t contentMask);
void AI_SetHelperTrace(AIHelperTraceFn fn);
