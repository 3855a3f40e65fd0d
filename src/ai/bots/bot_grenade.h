#pragma once
// Grenade throws: the target point, the arc check over five pitch variants, cooking and
// release, and throwing back a held grenade.
#include <cstdint>

struct AIState;
struct PlayerState;
struct UserCmd;

bool Bot_DecideGrenade(AIState* ai, UserCmd* cmd);
bool Bot_ShouldThrowGrenade(AIState* ai);
bool Bot_GetGrenadeTargetAtEnemy(AIState* ai, uint32_t weapon, float* out);
bool Bot_GetGrenadeTargetAtObjective(AIState* ai, uint32_t weapon, float* out);
bool Bot_FindGrenadeAimPoint(AIState* ai, uint32_t weapon, const float* point);
bool Bot_PickGrenadeTargetNode(AIState* ai, const float* point, float* out);
bool Bot_CheckThrowPath(AIState* ai);
int32_t Bot_GrenadeReleaseTime(AIState* ai);
bool Bot_IsThrowingGrenade(AIState* ai);
bool Bot_MayLookAround(AIState* ai);
void Bot_GetFacePoint(AIState* ai, float* out);
void Bot_ClearScriptGrenadeTarget(AIState* ai);
bool Bot_ThrowHeldGrenade(AIState* ai, PlayerState* ps, UserCmd* cmd);
// The box sweep the throw check uses; replaceable by tests, null restores the game trace.
using BotThrowTraceFn = bool (*)(const float* start, const float* end, float halfSize, int32_t passEntity,
                                 int32_t mask);
void Bot_SetThrowTraceFunction(BotThrowTraceFn fn);
