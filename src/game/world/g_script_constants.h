#pragma once
// The game's script string constants, addressed by their fixed positions.
#include <cstdint>

#include "script/scr_string.h"

constexpr int32_t SCR_CONST_COUNT = 739;
// Positions that the shared rules read.
enum ScriptConstant : int32_t {
  SCR_CONST_EMPTY = 0,
  SCR_CONST_ENTITYDELETED = 25,
  SCR_CONST_INVALID_PARENT = 54,
  SCR_CONST_NONE = 63,
  SCR_CONST_TAG_FLASH = 110,
  SCR_CONST_TAG_FLASH_SILENCED = 111,
  SCR_CONST_TAG_WEAPON_RIGHT = 127,
  SCR_CONST_TAG_STOWED_BACK = 129,
  SCR_CONST_J_NECK = 250,
  SCR_CONST_J_SPINE4 = 251,
};

// The means of death in their fixed order; their names stand at positions 172..189.
enum MeansOfDeath : int32_t {
  MOD_UNKNOWN = 0,
  MOD_PISTOL_BULLET = 1,
  MOD_RIFLE_BULLET = 2,
  MOD_EXPLOSIVE_BULLET = 3,
  MOD_GRENADE = 4,
  MOD_GRENADE_SPLASH = 5,
  MOD_PROJECTILE = 6,
  MOD_PROJECTILE_SPLASH = 7,
  MOD_MELEE = 8,
  MOD_HEAD_SHOT = 9,
  MOD_MELEE_DOG = 10,
  MOD_MELEE_ALIEN = 11,
  MOD_CRUSH = 12,
  MOD_FALLING = 13,
  MOD_SUICIDE = 14,
  MOD_TRIGGER_HURT = 15,
  MOD_EXPLOSIVE = 16,
  MOD_IMPACT = 17,
  MOD_COUNT = 18,
};
constexpr int32_t SCR_CONST_FIRST_MEANS_OF_DEATH = 172;

extern ScrStringId g_scriptConstants[SCR_CONST_COUNT];
// For each means of death, the position of its name.
extern const int32_t g_meansOfDeathConstants[MOD_COUNT];

// The script string of a means of death; 0 outside 0..17.
ScrStringId G_MeansOfDeathName(int32_t meansOfDeath);
// The means of death of a script string, or -1 when it names none.
int32_t G_MeansOfDeathFromName(ScrStringId name);

// The game's held copy of a constant name.
ScrStringId G_ScrConstString(const char* text);
// The text at a position; null outside the table.
const char* G_ScriptConstantText(int32_t position);
