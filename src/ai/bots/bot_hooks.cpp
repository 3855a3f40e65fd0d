// Hooks through which the shared AI code reaches the bot brain.
#include "ai/bots/bot_hooks.h"

#include "ai/bots/bot_difficulty.h"
#include "ai/nav/bad_place.h"

// Bots without strategy ignore map-wide bad places.
bool Bot_BadPlaceKindApplies(const AIState* ai, int32_t kind) {
  return kind != BAD_PLACE_GLOBAL || Bot_GetDifficultyParam(ai, "strategyLevel") > 0.0f;
}
