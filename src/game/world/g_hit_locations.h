#pragma once
// Hit locations: their names as script strings, the damage multiplier of each from the
// level's hit-location damage table, and the script-argument readers of hit locations and
// means of death.
#include <cstdint>

#include "script/scr_string.h"

enum HitLocation : int32_t {
  HITLOC_NONE = 0,
  HITLOC_HELMET = 1,
  HITLOC_HEAD = 2,
  HITLOC_NECK = 3,
  HITLOC_TORSO_UPPER = 4,
  HITLOC_TORSO_LOWER = 5,
  HITLOC_RIGHT_ARM_UPPER = 6,
  HITLOC_LEFT_ARM_UPPER = 7,
  HITLOC_RIGHT_ARM_LOWER = 8,
  HITLOC_LEFT_ARM_LOWER = 9,
  HITLOC_RIGHT_HAND = 10,
  HITLOC_LEFT_HAND = 11,
  HITLOC_RIGHT_LEG_UPPER = 12,
  HITLOC_LEFT_LEG_UPPER = 13,
  HITLOC_RIGHT_LEG_LOWER = 14,
  HITLOC_LEFT_LEG_LOWER = 15,
  HITLOC_RIGHT_FOOT = 16,
  HITLOC_LEFT_FOOT = 17,
  HITLOC_GUN = 18,
  HITLOC_SHIELD = 19,
  HITLOC_ARMOR = 20,
  HITLOC_SOFT = 21,
  HITLOC_COUNT = 22,
};

constexpr const char* HIT_LOCATION_TABLE_FILE = "info/mp_lochit_dmgtable";

// Every multiplier back to 1, the names made script strings, then the table file read; a
// missing or malformed file is a drop error.
void G_LoadHitLocationTable();
// Forgets the table with the level's strings: multipliers 1, names back to "none".
void G_FreeHitLocationTable();
float G_HitLocationMultiplier(int32_t hitLocation, uint32_t weapon, bool alternate);
// The location a name stands for; 0 ("none") for any other string.
int32_t G_HitLocationFromString(ScrStringId name);
// Script argument n as a hit location or a means of death; an unknown name is a script error
// (0 when the error returns).
int32_t G_HitLocationFromScriptArg(int32_t n);
int32_t G_MeansOfDeathFromScriptArg(int32_t n);
// The text of a location's name; null outside 0..21.
const char* G_HitLocationText(int32_t hitLocation);
