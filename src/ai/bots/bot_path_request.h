#pragma once
// Every path a bot-brain AI follows: the request with its team danger memories, crowded zones
// and style costs, the relaxed retry, and the re-planning and give-up rules around it.
#include <cstdint>

struct AIState;
struct AIPath;
struct gentity;
struct pathnode;

enum BotPathStyle : int32_t {
  BOT_PATH_UNDEFINED = 0,
  BOT_PATH_DEFAULT = 1,
  BOT_PATH_SNEAK = 2,
  BOT_PATH_CQB = 3,
  BOT_PATH_BEELINE = 4,
  BOT_PATH_HUNT_TRAFFIC = 5,
  BOT_PATH_HUNT_EDGES = 6,
  BOT_PATH_OVERWATCH = 7,
  BOT_PATH_OBJECTIVE = 8,
  BOT_PATH_SCRIPTED = 9,
};

// radius 0: the profile's goal radius.
bool Bot_PathToPoint(AIState* ai, const float* point, AIPath* path, float radius);
int32_t Bot_ChoosePathStyle(AIState* ai, const float* point);
bool Bot_GetNoticedFacing(AIState* ai, const gentity* ent, float* out);
pathnode* Bot_GetEntityNode(AIState* ai, const gentity* ent);
bool Bot_IsGoalPoint(const AIState* ai, const float* point);
bool Bot_PathReachesGoal(const AIState* ai);
bool Bot_IsNearPathEnd(const AIState* ai, float radius);
bool Bot_IsPointNearPathEnd(const AIState* ai, float radius, const float* point);
int32_t Bot_RefreshPath(AIState* ai);
int32_t Bot_RetryPathOnTimer(AIState* ai);
void Bot_RefreshPlatformPath(AIState* ai, AIPath* path);
int32_t Bot_PathToGoalOrWander(AIState* ai);
void Bot_AbandonPath(gentity* ent);
bool Bot_PathEndsAtDrop(const AIState* ai);
// The cost weights of a style: total exposure, peak exposure, traffic, centre.
const float* Bot_GetPathStyleWeights(int32_t style);
// The script notifies the path rules send ("bad_path", "no_path"); replaceable by tests, null
// restores the entity notify.
using BotNotifyFn = void (*)(gentity* ent, const char* name);
void Bot_SetNotifyFunction(BotNotifyFn fn);
// Notifies the entity through the notify function above.
void Bot_Notify(gentity* ent, const char* name);
