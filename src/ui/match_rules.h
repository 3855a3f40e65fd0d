#pragma once
// The current custom match rules: one static record whose bot and agent settings the shared
// game rules read.
#include <cstdint>

#include "core/structured_data.h"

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
// Sets the record's bot connect type, difficulties and team sizes from the two bot defaults
// (`bot_AutoConnectDefault`, `bot_DifficultyDefault`) as a build does.
void MatchRules_ApplyBotDefaults(MatchRulesData* rules);

constexpr const char* MATCH_RULES_DEF_NAME = "mp/recipes.def";

// The recipe layout's current definition.
const StructuredDataDef* MatchRules_GetDef();
// Fills the record's buffer with the game mode's default recipe (a drop error when there is
// none).
void InitializeMatchRules(MatchRulesData* rules);
// Copies the zone's default recipe of that name ("mp/recipes/<name>.recipe") into the buffer.
bool LoadMatchRulesDefaultFromFF(MatchRulesData* rules, const char* name);
// Copies recipe number index of the fetched recipe set into the buffer and finalises it.
bool MatchRules_LoadDefaultRecipe(MatchRulesData* rules, int32_t index);
// Stamps the definition version and stores the checksum of the buffer.
void MatchRules_Finalize(MatchRulesData* rules);
// Finalises and makes the recipe's game type current.
void MatchRules_Commit(MatchRulesData* rules);
void MatchRules_SetUsing(bool on);
const char* MatchRules_GetGametype(const uint8_t* buffer);
// A string or enum leaf at the top of the definition; a drop error for anything else.
const char* MatchRules_GetString(const uint8_t* buffer, const char* key);
// The byte (or bit) leaf at the path of key texts; 0 when the path names no leaf.
uint8_t MatchRules_ReadByte(const StructuredDataDef* def, const uint8_t* buffer, const char* const* keys,
                            int32_t keyCount);
// Forgets the cached default recipe and the built record (tests start from nothing).
void MatchRules_ResetForTest();
// Tests of code that reads the match rules but not recipes: builds keep an all-zero recipe
// instead of loading the game mode's default one.
void MatchRules_UseEmptyRecipesForTest(bool on);
