#pragma once
// Bot difficulty profiles, personalities and the bot's name in its userinfo.
#include <cstdint>

struct AIState;

enum BotDifficultyParamKind : uint8_t { BOT_PARAM_FLAG = 0, BOT_PARAM_FLOAT = 1 };

struct BotDifficultyParamRow {
  const char* name;
  uint8_t kind;
  int32_t position;  // float index in the block; -1 for flags
  uint32_t mask;     // flag bit; 0 for floats
  int32_t hash;
};

constexpr int32_t BOT_DIFFICULTY_PARAM_ROWS = 60;
constexpr int32_t BOT_DIFFICULTY_DEFAULT = 4;

const BotDifficultyParamRow* Bot_FindDifficultyParam(const char* name);
const BotDifficultyParamRow* Bot_GetDifficultyParamRow(int32_t row);
// The float a row names, or its flag as 0 or 1.
float Bot_GetDifficultyParam(const AIState* ai, const char* name);
void Bot_LoadDifficulty(AIState* ai, int32_t difficulty);
void Bot_ApplyMatchDifficulty(AIState* ai);
// Difficulties outside 0..4 become 4 ("default").
int32_t Bot_ClampDifficulty(int32_t difficulty);
bool Bot_IsOutsideSquadModes();
void Bot_SetNameAndClan(AIState* ai, const char* name, const char* clan);
// The player card: a patch and a background row, drawn when none is chosen or when forced.
void Bot_PickPlayerCard(AIState* ai, bool force);
