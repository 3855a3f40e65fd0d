#pragma once
// Goals, traversals, stance and the per-map node data as the fire, path and movement code
// ask them.
#include <cstdint>

struct AIState;
struct UserCmd;
struct pathnode;
struct Sentient;

enum BotGoalPriority : uint8_t {
  BOT_GOAL_NONE = 0,
  BOT_GOAL_HUNT = 1,
  BOT_GOAL_GUARD = 2,
  BOT_GOAL_CAMP = 3,
  BOT_GOAL_OBJECTIVE = 4,
  BOT_GOAL_CRITICAL = 5,
  BOT_GOAL_TACTICAL = 6,
};

struct BotEscapeNode {
  pathnode* node;
  float distSq;
};

// A goal is set, the path reaches it and the bot is within the goal radius of the path's end.
bool Bot_IsAtGoal(const AIState* ai);
// At the goal for a second or more.
bool Bot_IsSettledAtGoal(const AIState* ai);
bool Bot_IsFacingGoalYaw(const AIState* ai);
// 1 when a slide towards a close objective was started.
int32_t Bot_TrySlideToObjective(AIState* ai);
// 1 when the goal should not be pursued this think.
int32_t Bot_ShouldPauseGoal(AIState* ai);
// The movement step's bad-place check: 1 while the bot escapes or should keep its cover path.
int32_t Bot_UpdateBadPlaceEscape(AIState* ai);
int32_t Bot_EscapeBadPlace(AIState* ai);
pathnode* Bot_FindPathNodeOutsideBadPlace(AIState* ai);
// Claimable nodes outside bad places within the radius, nearest first (random first under a
// global bad place); out holds 256 entries.
int32_t Bot_CollectEscapeNodes(AIState* ai, BotEscapeNode* out, float radius);
// Clears the bit of every zone reachable through zones with at least the indoor share; the
// count of such zones, or -1 without a zone for the bot.
int32_t Bot_FloodSafeZones(AIState* ai, float minShare, uint8_t* bits, int32_t bytes);
void Bot_ReplanEvictedBot(Sentient* s);
// 1 to reject the node as a random wander node.
int32_t Bot_RandomNodeFilter(AIState* ai, const pathnode* node, const uint8_t* zoneBits, bool restrict);
// The point nearest the given one that a small hull reaches from a nearby node, within maxDist.
bool Bot_FindReachablePointNear(const float* point, float maxDist, int32_t clipMask, float* out, int32_t entityNum);
// The best combat node near the reference node, or null.
pathnode* Bot_PickCombatNodeNear(AIState* ai, pathnode* reference);
int32_t Bot_GetNodeVisitTime(const pathnode* node);
void Bot_ClearNodeVisits();

// Settled at a goal of priority camp or guard.
bool Bot_IsCamping(const AIState* ai);
bool Bot_IsHoldingPosition(const AIState* ai);
bool Bot_IsAtGoalNode(const AIState* ai);
bool Bot_IsNearObjective(const AIState* ai);
void Bot_StampNodeVisit(AIState* ai, const pathnode* node);
bool Bot_IsGoalInBadPlace(AIState* ai, const float* goal);
// Claims the node, evicting whoever holds it or its paired nodes; true when the claim was taken.
bool Bot_ClaimNode(AIState* ai, pathnode* node);
bool Bot_MayClaimNode(const AIState* ai, const pathnode* node);
// The token holder's choice of where its path leads; nothing for the other bots.
void Bot_ThinkGoal(AIState* ai, UserCmd* cmd);
// Path choosers: 1 when the chooser decided the path this think.
int32_t Bot_PursueGoal(AIState* ai);
int32_t Bot_PathToEnemy(AIState* ai);
// The search for a lost enemy over where it may be now.
int32_t Bot_HuntEnemy(AIState* ai);
// Moving away from a tracked danger to a node hidden from it; a spot to fight a helicopter from.
int32_t Bot_EvadePathDanger(AIState* ai);
int32_t Bot_SeekAerialTargetNode(AIState* ai);
void Bot_LookAheadOnPath(AIState* ai);
void Bot_CheckStuck(AIState* ai);
void Bot_MarkPathNodes(AIState* ai, int32_t time);
void Bot_CountPathZones(AIState* ai, int32_t delta);
// The zone's path count for a team.
int32_t Bot_GetZonePathCount(int32_t zone, int32_t team);
// True when a ladder, a mantle or a traversal owns the move this think.
bool Bot_ThinkTraversal(AIState* ai, UserCmd* cmd);
// The ladder's share of the traversal step: true when it handled the move.
bool Bot_ThinkLadder(AIState* ai, UserCmd* cmd);
void Bot_ThinkJumpTraversal(AIState* ai, UserCmd* cmd);
// Asks for the attack or melee press that breaks glass in the way.
void Bot_BreakGlassOnTraversal(AIState* ai);
void Bot_ChooseSprint(AIState* ai, UserCmd* cmd);
bool Bot_ApplySlide(AIState* ai, UserCmd* cmd);
void Bot_ChooseDive(AIState* ai, UserCmd* cmd);
void Bot_ChooseStance(AIState* ai, UserCmd* cmd);
void Bot_JumpToMantle(AIState* ai, UserCmd* cmd);
// One grenade-target node pick among the nodes near the point; false when none is chosen.
bool Bot_PickGrenadeNode(AIState* ai, const float* point, float* out);
// A random roaming node for the bot: node index or -1. radius (may be null) gets the radius to
// stop within; yaw (may be null) replaces the view yaw as the facing.
int32_t SV_BotFindNodeRandom(AIState* ai, float* radius, const float* yaw);
// The map's node-bounds centre and the smaller horizontal half-extent; false without data.
bool Bot_GetNodeBoundsCenter(float* centre, float* radius);
