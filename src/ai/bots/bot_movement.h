#pragma once
// The movement step: path and goal upkeep, the view turn, and the move input chosen from a
// fixed list of sources, each of which may decline and hand over to the next.
#include <cstdint>

struct AIState;
struct UserCmd;

void Bot_ThinkMoveInput(AIState* ai, UserCmd* cmd);
bool Bot_HoldForCheckSix(AIState* ai, UserCmd* cmd);
bool Bot_ApplyScriptMove(AIState* ai, UserCmd* cmd);
bool Bot_HoldForLockOn(AIState* ai, UserCmd* cmd);
bool Bot_MoveAtGoal(AIState* ai, UserCmd* cmd);
bool Bot_HoldWhileTurning(AIState* ai, UserCmd* cmd);
bool Bot_MeleeApproachMove(AIState* ai, UserCmd* cmd);
bool Bot_CombatMove(AIState* ai, UserCmd* cmd);
bool Bot_FollowPathMove(AIState* ai, UserCmd* cmd);
void Bot_StartCheckSix(AIState* ai);
// move: refresh the goal jitter; out (may be null): refresh the look offset.
void Bot_UpdateLookJitter(AIState* ai, bool move, float* out);
// Whether the vehicle seat the bot rides leaves it its own view.
bool Bot_VehicleSeatKeepsView(const AIState* ai);
