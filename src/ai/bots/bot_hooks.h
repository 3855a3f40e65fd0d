#pragma once
// What perception, threat, damage and bad-place code ask of the bot brain.
#include <cstdint>

struct AIState;
struct gentity;

// Whether a bot-brain AI takes bad places of the kind into account.
bool Bot_BadPlaceKindApplies(const AIState* ai, int32_t kind);
// A grenade or projectile warning reached a living bot.
void Bot_OnGrenadeDanger(AIState* ai, gentity* projectile, const float* position);
// Breaks the glass the moving entity is about to run into.
void AI_SmashGlassAhead(gentity* ent, const float* velocity);
