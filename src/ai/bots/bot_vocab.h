#pragma once
// The words level scripts steer bots with; a word's value is its place in its list.
#include <cstdint>

struct AIState;

int32_t Bot_DifficultyFromName(const char* text);
int32_t Bot_GoalPriorityFromName(const char* text);
int32_t Bot_PathStyleFromName(const char* text);
int32_t Bot_PersonalityFromName(const char* text);
int32_t Bot_GoalTypeFromName(const char* text);
int32_t Bot_MemoryEventFromName(const char* text);
// The flag bit (1, 2 or 4), 0 for an unknown word.
int32_t Bot_MemoryFlagFromName(const char* text);
int32_t Bot_ButtonFromName(const char* text);
int32_t Bot_FlagFromName(const char* text);
int32_t Bot_GrenadeKindFromName(const char* text);
int32_t Bot_NodeDangerFromName(const char* text);
int32_t Bot_ComparisonFromName(const char* text);
const char* Bot_DifficultyName(int32_t difficulty);
const char* Bot_GoalPriorityName(int32_t priority);
const char* Bot_PersonalityName(int32_t personality);

enum BotButton : int32_t {
  BOT_BUTTON_USE,
  BOT_BUTTON_ATTACK,
  BOT_BUTTON_JUMP,
  BOT_BUTTON_MELEE,
  BOT_BUTTON_ADS,
  BOT_BUTTON_LETHAL,
  BOT_BUTTON_TACTICAL,
};

// The script flags in the order of their words. Flag i is bit 1 << i of the brain's
// botFlags, for the builtin that writes them and every step that reads them; the
// separation bit stands for separation switched off.
enum BotFlag : int32_t {
  BOT_FLAG_SEPARATION_OFF,
  BOT_FLAG_HIDE_INDOORS,
  BOT_FLAG_DISABLE_MOVEMENT,
  BOT_FLAG_DISABLE_ROTATION,
  BOT_FLAG_FORCE_SPRINT,
  BOT_FLAG_CAUTIOUS,
  BOT_FLAG_GRENADE_OBJECTIVES,
  BOT_FLAG_DISABLE_STAND,
  BOT_FLAG_DISABLE_CROUCH,
  BOT_FLAG_DISABLE_PRONE,
  BOT_FLAG_USE_OBJ_PATH_STYLE,
  BOT_FLAG_PREFER_MELEE,
  BOT_FLAG_THROW_KNIFE_MELEE,
  BOT_FLAG_PREFER_SHIELD_OUT,
  BOT_FLAG_PATH_MONSTER_CLIP,
  BOT_FLAG_PATH_TRAVERSE_WAIT,
  BOT_FLAG_NO_ENEMY_SEARCH,
  BOT_FLAG_COUNT,
};
constexpr uint32_t Bot_FlagBit(int32_t flag) { return 1u << flag; }

void Bot_PressButton(AIState* ai, int32_t button, int32_t durationMs);
void Bot_ReleaseButton(AIState* ai, int32_t button);
// Places where the bot's side keeps dying to a camping killer still alive.
int32_t Bot_CollectSearchPoints(AIState* ai, bool humansOnly, float (*out)[3], int32_t capacity);
