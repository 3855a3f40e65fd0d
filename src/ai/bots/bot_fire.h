#pragma once
// The bot's fire, melee and special-attack decisions and the tests they share, and the reload
// decision of the fire steps.
#include <cstdint>

struct AIState;
struct PlayerState;
struct UserCmd;
struct TraceResult;

bool Bot_DecideFire(AIState* ai, PlayerState* ps, UserCmd* cmd);
bool Bot_DecideCornerFire(AIState* ai, UserCmd* cmd);
// point may be null (the enemy).
bool Bot_IsAimOffTarget(AIState* ai, const PlayerState* ps, const float* point);
int32_t Bot_NextFireTime(AIState* ai, int32_t fireType, int32_t weaponClass, bool twoGuns);
bool Bot_DecideMelee(AIState* ai, PlayerState* ps, UserCmd* cmd);
bool Bot_DecideSpecialAttack(AIState* ai, PlayerState* ps, UserCmd* cmd);
bool Bot_CanMeleeReact(AIState* ai);
bool Bot_ShouldMeleeCharge(AIState* ai);
bool Bot_CanFightNow(AIState* ai);
bool Bot_WantsAds(AIState* ai, const PlayerState* ps);
bool Bot_IsInLowStance(AIState* ai);
bool Bot_CanJumpOutOfCorner(AIState* ai);
bool Bot_ShouldHoldLowStance(AIState* ai);
bool Bot_PrimaryOfClassUsable(AIState* ai, uint32_t classMask);
bool Bot_IsFireHeld(const AIState* ai);
bool Bot_IsHandSwitching(const AIState* ai);
bool Bot_CarriesRiotShield(const PlayerState* ps);

bool Bot_DecideReload(AIState* ai, UserCmd* cmd);
// Whether a sweep toward end was stopped by an entity nearer to end than the bot; hostile is
// set when that entity is a sentient not friendly to the bot.
bool Bot_TraceBlockedByEnemy(AIState* ai, const TraceResult* trace, const float* end, bool* hostile);
// Drops the sentient's script target (and the enemy when it was the same entity).
void Bot_ClearScriptTarget(AIState* ai);
