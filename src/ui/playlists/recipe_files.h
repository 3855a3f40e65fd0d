#pragma once
// The players' recipe files "recipes/cmr_history" and "recipes/cmr_save": ten slots of custom
// match rules each, behind a header of slot descriptors and a CRC-32.
#include <cstdint>

#include "server/sv_recipe_header.h"
#include "ui/match_rules.h"

constexpr uint32_t RECIPE_FILE_MAX_BYTES = 31128;

enum MatchRulesFileKind : int32_t { RECIPE_FILE_SAVE = 0, RECIPE_FILE_HISTORY = 1, RECIPE_FILE_NONE = 2 };
enum MatchRulesSlotQuery : int32_t {
  RECIPE_QUERY_TIMESTAMP = 0,
  RECIPE_QUERY_RAW_GAMETYPE = 1,
  RECIPE_QUERY_GAMETYPE = 2,
  RECIPE_QUERY_NAME = 3,
  RECIPE_QUERY_SLOT_COUNT = 4,
  RECIPE_QUERY_NONE = 5,
};

// A menu expression's result: an integer or a text.
struct MatchRulesSlotInfo {
  bool isText;
  int32_t integer;
  char text[1024];
};

int32_t MatchRules_FileKindFromName(const char* word);
int32_t MatchRules_SlotQueryFromName(const char* word);
// The file name of a kind ("cmr_history" for history, else "cmr_save").
const char* MatchRules_FileName(int32_t kind);
// Bytes read from "recipes/<name>" under the home path (0 when it cannot be opened).
uint32_t MatchRules_ReadFile(const char* name, uint8_t* buffer, uint32_t size);
// Bytes written; the old file is replaced only once the new one is complete.
uint32_t MatchRules_WriteFile(const char* name, const uint8_t* data, uint32_t length);
// 1 valid, -1 missing or malformed, -3 CRC mismatch.
int32_t MatchRules_ParseFile(const char* name, MatchRulesRecipeHeader* header, uint8_t* buffer, uint32_t size,
                             bool headersOnly);
const MatchRulesRecipeHeader* MatchRules_CacheFileHeader(const MatchRulesRecipeHeader* header, int32_t kind,
                                                         const char* name);
bool MatchRules_LoadFromFile(MatchRulesData* rules, int32_t kind, int32_t slot);
bool MatchRules_SaveToFile(const MatchRulesData* rules, int32_t kind, int32_t slot);
bool MatchRules_GetFileSlotInfo(int32_t kind, int32_t slot, int32_t query, MatchRulesSlotInfo* result);
// Forgets the cached headers (tests).
void MatchRules_ResetFileCacheForTest();
