#pragma once
// What the bot script builtins share with the agents' builtins.
#include <cstdint>

struct AIState;
struct gentity;

// The bot learns who attacked it: remembered, sighted now and noticed.
void Bot_SetAttacker(AIState* ai, gentity* attacker);
// The script's target becomes the bot's enemy; whether its model has an eye tag is kept with it.
void Bot_SetScriptTarget(AIState* ai, gentity* target);

struct pathnode;

// Argument i as a spawned path node (a script error otherwise); a node returned to the script.
bool Bot_ScrArgPathNode(int32_t i, pathnode** out);
void Bot_ScrReturnPathNode(const pathnode* node);

// Goals set by script; each returns 1 when the goal changed.
int32_t Bot_SetGoalPosition(AIState* ai, const float* position, float radius, int32_t priority, const float* lookYaw,
                            float objectiveRadius);
int32_t Bot_SetGoalNode(AIState* ai, pathnode* node, int32_t priority, const float* lookYaw, float objectiveRadius);
void Bot_ClearGoal(AIState* ai);
void Bot_SetFlag(AIState* ai, int32_t index, int32_t value);
void Bot_SetPersonality(AIState* ai, int32_t personality);
void Bot_SetDifficulty(AIState* ai, int32_t difficulty);
// The bot team setting of a team position of the match (9 outside private matches).
int32_t Bot_GetTeamBotSetting(int32_t position);
// Every AI's knowledge of the old entity passes to the new one (a body swap).
void Bot_TransferKnowledge(gentity* newEntity, gentity* oldEntity);
