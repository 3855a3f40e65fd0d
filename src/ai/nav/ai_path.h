#pragma once
// The route one AI mover follows: up to 32 waypoints filled from a finished search, consumed
// from the mover's end as it walks, with a lookahead target chosen by an area budget that grows
// while straight walks succeed and shrinks when they fail.
#include <cstdint>

#include "ai/nav/path_data.h"
#include "collision/cm_trace.h"

constexpr int32_t AI_PATH_MAX_WAYPOINTS = 32;
constexpr float AI_PATH_LOOK_AREA_START = 32768.0f;
constexpr float AI_PATH_LOOK_AREA_MAX = 65536.0f;

enum AIPathFlags : uint32_t {
  AIPATH_LOOK_AT_END = 0x1,  // always with AIPATH_LOOK_AT_END2
  AIPATH_WALK_CLEAR = 0x2,
  AIPATH_TRUNCATED = 0x4,
  AIPATH_TRAVERSALS = 0x10,
  AIPATH_STRAYED = 0x20,
  AIPATH_LOOK_AT_END2 = 0x40,
  AIPATH_OWNER_START_FULL = 0x80,
  AIPATH_OWNER_START_CAREFUL = 0x100,
  AIPATH_OWNER_START_SMALL = 0x200,
  AIPATH_WALK_CLEAR_TWICE = 0x400,
  AIPATH_RANDOMIZED = 0x800,
  AIPATH_OWNER_SHRINK = 0x1000,
  AIPATH_OWNER_NO_ARC_TEST = 0x2000,
  AIPATH_OWNER_NO_STRAY_AREA = 0x4000,
  AIPATH_REWOUND = 0x8000,
  AIPATH_3D = 0x10000,
  AIPATH_ON_PARENT = 0x20000,
  AIPATH_WALKED = 0x40000,
  AIPATH_OWNER_REPLANS = 0x80000,
  AIPATH_REPATH_REQUESTED = 0x100000,
};

struct AIPathWaypoint {
  float pos[3];   // path frame
  float dir[2];   // horizontal unit direction of travel into this waypoint
  float segLen;   // length of that segment
  int32_t node;   // -1: the exact goal position
};

struct AIPath {
  AIPathWaypoint waypoints[AI_PATH_MAX_WAYPOINTS];  // 0 is the goal end
  uint8_t count;  // waypoints not yet consumed; 0 no path
  uint8_t builtCount;
  int8_t traversalIndex;  // waypoint of the traversal source nearest the mover; 0 none
  int8_t lookIndex;
  uint8_t agentMark;
  int16_t goalEntity;
  float goalPos[3];  // relative to the goal node's moving parent
  float lookDir[3];
  float lastClearTarget[3];
  float lookDist;
  float lookArea;
  float lookFraction;
  int32_t minLookWaypoints;
  uint32_t flags;
  int32_t buildTime;
  int32_t team;
  float segRemaining;
  float segStart[3];
  int32_t jitterRange;
  int32_t parentEntity;  // 0: world
  int32_t ownerEntity;
  float turnPoint[2];
  uint32_t clipMask;
};

void AIPath_InitRecord(AIPath* path);
void AIPath_Clear(AIPath* path);
bool AIPath_HasPath(const AIPath* path);
bool AIPath_HasTraversalAhead(const AIPath* path);
pathnode* AIPath_GetTraversalNode(const AIPath* path);
void AIPath_AddTraversalUse(AIPath* path);
void AIPath_ReleaseTraversalUse(AIPath* path);
void AIPath_GetWaypointPos(const AIPath* path, int32_t index, float* out);
void AIPath_GetGoalWorldPos(const AIPath* path, float* out);
void AIPath_GetLookDirWorld(const AIPath* path, float* out);
int32_t AIPath_GetAllowedStances(const AIPath* path);
bool AIPath_IsLookAreaOutOfRange(const AIPath* path);

// Points and directions between world space and the frame of the path's moving parent.
void AIPath_WorldToLocal(const AIPath* path, const float* in, float* out);
void AIPath_LocalToWorld(const AIPath* path, const float* in, float* out);
void AIPath_WorldDirToLocal(const AIPath* path, const float* in, float* out);
void AIPath_LocalDirToWorld(const AIPath* path, const float* in, float* out);

// Turns the finished search into waypoints; 0 when the route needs a traversal not allowed.
int32_t AIPath_BuildFromSearch(AIPath* path, const float* startPos, const float* goalPos, pathnode* startNode,
                               pathnode* goalNode, int32_t exactGoal, int32_t allowTraversals,
                               int32_t randomizePenalties);
// moveDir and box may be null.
void AIPath_Update(AIPath* path, const float* moverPos, bool forceShrink, bool deductTravelled, bool allowRewind,
                   const float* moveDir, const Bounds* box);
void AIPath_UpdateSimple(AIPath* path, const float* moverPos, bool forceShrink, bool deductTravelled,
                         bool allowRewind, const float* moveDir);
void AIPath_CutAtBadPlace(AIPath* path, int32_t team);
void AIPath_DropGoalWaypoints(AIPath* path, int32_t k, bool keepGoal);
// A mover that finished a traversal on the moving parent the path is kept in goes on along the
// same route: the waypoint behind it goes, the nearest traversal ahead is found again and the
// lookahead restarts on the new first segment. False (nothing changed) when the waypoint behind
// the current one does not ride that parent.
bool AIPath_ResumeOnParent(AIPath* path);
bool AIPath_IsCurrentLinkDisconnected(const AIPath* path);
bool AIPath_CanWalkTo(AIPath* path, const float* from, const float* to, const Bounds* box);

// Walk tests for the move code: a stepped box sweep that climbs steps and slopes, and one
// straight sweep. outPoint and outSlope may be null; box null is the standing box.
bool AI_WalkTest(const float* from, const float* to, int32_t passEntity, int32_t mask, float* outPoint, float step,
                 bool use3D, const Bounds* box, int32_t movingParent, bool allowStartSolid);
// movingParent: the entity the swept body rides (a mover, else what it stands on), whose own
// motion the sweep allows for; 0 is none.
bool AI_StraightMoveTest(const float* from, const float* to, int32_t passEntity, int32_t mask, float* outPoint,
                         bool* outSlope, bool use3D, const Bounds* box, int32_t movingParent = 0);

// The box sweep the walk tests use. Replaceable for tools and tests; null restores the game trace.
using AIWalkTraceFn = void (*)(TraceResult* result, const float* start, const float* end, const Bounds* box,
                               int32_t passEntity, int32_t mask, int32_t movingParent);
void AI_SetWalkTraceFunction(AIWalkTraceFn fn);

// The path's fields the search reads and writes.
int32_t AIPath_GetTeam(const AIPath* path);
int32_t AIPath_GetClipMask(const AIPath* path);
int32_t AIPath_GetJitterRange(const AIPath* path);
void AIPath_SetOwnerEntity(AIPath* path, int32_t entityNum);
