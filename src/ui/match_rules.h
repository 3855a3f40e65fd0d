#pragma once
// The current custom match rules: one static record whose bot and agent settings the shared
// game rules read.
#include <cstdint>

constexpr int32_t MATCH_RULES_DATA_SIZE = 3072;

struct MatchRulesData {
  int32_t built;
  int32_t gameMode;     // Com_GetGameMode at the last build
  int32_t usingRecipe;  // 1 while a recipe is in use
  uint8_t* data;        // the recipe buffer below, MATCH_RULES_DATA_SIZE bytes
  int32_t botsFlag;     // non-zero: bots take part
  uint8_t botConnectType;  // 0 off, 1 fill open, 2 fireteam
  uint8_t botDifficulty[2];
  uint8_t botTeamSize[2];
  uint8_t maxAgents;  // agents run when above 0
  uint8_t buffer[MATCH_RULES_DATA_SIZE];
  uint32_t checksum;
};

// The record; null only on a thread that may not build it.
MatchRulesData* MatchRules_GetCurrent();
