#pragma once
// Goals, traversals, stance and the per-map node data as the fire, path and movement code
// ask them.
#include <cstdint>

struct AIState;
struct UserCmd;
struct pathnode;

// Settled at a goal of priority camp or guard.
bool Bot_IsHoldingPosition(const AIState* ai);
bool Bot_IsAtGoalNode(const AIState* ai);
bool Bot_IsNearObjective(const AIState* ai);
void Bot_StampNodeVisit(AIState* ai, const pathnode* node);
bool Bot_IsGoalInBadPlace(AIState* ai, const float* goal);
bool Bot_ClaimNode(AIState* ai, pathnode* node);
bool Bot_MayClaimNode(const AIState* ai, const pathnode* node);
void Bot_ThinkGoal(AIState* ai, UserCmd* cmd);
void Bot_LookAheadOnPath(AIState* ai);
void Bot_CheckStuck(AIState* ai);
void Bot_MarkPathNodes(AIState* ai, int32_t time);
void Bot_CountPathZones(AIState* ai, int32_t delta);
// The zone's path count for a team.
int32_t Bot_GetZonePathCount(int32_t zone, int32_t team);
// True when a ladder, a mantle or a traversal owns the move this think.
bool Bot_ThinkTraversal(AIState* ai, UserCmd* cmd);
void Bot_ChooseSprint(AIState* ai, UserCmd* cmd);
bool Bot_ApplySlide(AIState* ai, UserCmd* cmd);
void Bot_ChooseDive(AIState* ai, UserCmd* cmd);
void Bot_ChooseStance(AIState* ai, UserCmd* cmd);
void Bot_JumpToMantle(AIState* ai, UserCmd* cmd);
// One grenade-target node pick among the nodes near the point; false when none is chosen.
bool Bot_PickGrenadeNode(AIState* ai, const float* point, float* out);
// A random node for a wander path, with the radius to stop within; false when none.
bool SV_BotFindNodeRandom(AIState* ai, float* origin, float* radius);
// The map's node-bounds centre and the smaller horizontal half-extent; false without data.
bool Bot_GetNodeBoundsCenter(float* centre, float* radius);
