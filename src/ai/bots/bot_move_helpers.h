#pragma once
// What the movement step relies on: traversal kinds and progress with stuck detection, the
// move across a traversal and the blocked-ladder test, path following with the wait at busy
// traversals, wandering, yielding to the owner, ledge and glass tests and the stance hints.
#include <cstdint>

struct AIState;
struct gentity;
struct pathnode;
struct UserCmd;

enum BotTraversalKind : uint32_t {
  BOT_TRAVERSAL_LADDER_UP = 0x1,
  BOT_TRAVERSAL_STEP_UP = 0x2,
  BOT_TRAVERSAL_JUMP_ACROSS = 0x4,
  BOT_TRAVERSAL_JUMP_STANDING = 0x8,
  BOT_TRAVERSAL_OTHER = 0x10,
  BOT_TRAVERSAL_KINDS = 0x1f,
};

uint32_t Bot_GetNodeTraversalKinds(const pathnode* node);
uint32_t Bot_GetNodeTraversalClass(const pathnode* node);
int32_t Bot_GetNodeExposureLayers(const pathnode* node);
float Bot_GetTraversalYaw(const pathnode* start, const pathnode* end);
bool Bot_ShouldAvoidTraversals(AIState* ai);
bool Bot_CheckTraversalProgress(AIState* ai, int32_t checkEnd, UserCmd* cmd);
void Bot_MoveAcrossTraversal(AIState* ai, UserCmd* cmd);
bool Bot_IsTraversalBlocked(AIState* ai, bool* hostile);
bool Bot_IsLookingAtGlass(AIState* ai, float distance);
void Bot_MoveAlongPath(AIState* ai, UserCmd* cmd, float speed);
bool Bot_GetPathMoveDir(AIState* ai, float* out);
bool Bot_FindBotAtTraversal(AIState* ai, int32_t source, int32_t dest, float* push);
void Bot_WanderMove(AIState* ai, UserCmd* cmd);
void Bot_YieldToOwner(AIState* ai);
bool Bot_IsPointNearEntity(const gentity* ent, const float* point, float scale);
bool Bot_MoveLeadsOffLedge(AIState* ai, const UserCmd* cmd);
bool Bot_WantsSlide(AIState* ai);
bool Bot_ShouldStayStanding(AIState* ai);
