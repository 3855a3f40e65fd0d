#pragma once
// The bot's view: field of view, view-cone and aim-cone tests, aim points and lead positions,
// reach, shell-shock effects, the view-turn hand-over, the look request and the map-edge test.
#include <cstdint>

struct AIState;
struct gentity;
struct UserCmd;

enum BotShockEffect : int32_t { BOT_SHOCK_VISION = 0, BOT_SHOCK_CONCUSSION = 1 };

float Bot_GetViewFov(const AIState* ai);
bool Bot_IsPointInView(AIState* ai, const float* point);
bool Bot_IsAimedAt(AIState* ai, gentity* ent, float cosLimit, const float* point, float* outDot);
void Bot_AdjustAimPoint(AIState* ai, gentity* ent, float* point);
void Bot_GetAimEndpoints(AIState* ai, gentity* ent, float* target, float* eye);
void Bot_PredictOwnPosition(const AIState* ai, const float* position, float* out);
void Bot_ApplyViewDeltas(AIState* ai, UserCmd* cmd);
bool Bot_IsEnemyInReach(AIState* ai);
// Vision and hearing strengths (either may be null); false when no shock affects the bot.
bool Bot_GetShockEffects(AIState* ai, float* vision, float* hearing);
// One strength: the vision strength, or the concussion (hearing) strength.
float Bot_GetShockEffect(AIState* ai, BotShockEffect which);
bool Bot_IsBlinded(AIState* ai);
bool Bot_IsInVehicleSeat(const AIState* ai);
bool Bot_IsHelicopterPassenger(const AIState* ai);
void Bot_LookAtEntity(AIState* ai, gentity* ent, int32_t durationMs, int32_t priority);
bool Bot_IsNearMapEdge(const float* point, float margin);
// The current weapon's reach in units (weapon handling keeps the real table).
float Bot_GetWeaponRange(const AIState* ai);
// The four map-edge planes of the map's bot data: normal x, y and distance; false without.
bool Bot_GetMapEdgePlanes(float (*planes)[3]);
