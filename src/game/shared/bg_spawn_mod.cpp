// Spawn point adjustments of a map and small shared functions.
#include "game/shared/bg_spawn_mod.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "anim/xanim.h"
#include "core/math.h"
#include "core/string_table.h"

namespace {

// Applies a map's table of spawn point changes, picks quarter-turn yaws, and holds small helpers
// for vectors and animation sets. BG_ApplySpawnMod reads its coordinates through this cell parser,
// where text that is no number counts as 0. The functions keep no state between calls.
float Number(const StringTable* table, int32_t row, int32_t column) {
  return static_cast<float>(std::atof(StringTable_GetCell(table, row, column)));
}

}  // namespace

bool BG_ApplySpawnMod(const StringTable* table, const char* mapName, int32_t spawnNumber, float* origin,
                      float* angles) {
  if (!table || StringTable_GetRowCount(table) <= 0) return true;
  char key[64];
  std::snprintf(key, sizeof(key), "%s:%d", mapName ? mapName : "", spawnNumber);
  // Column 0 holds map name and spawn number joined by a colon, so spawn 3 of a map "x" is "x:3".
  // No match leaves the spawn point as it is.
  const int32_t row = StringTable_FindRow(table, 0, key);
  if (row < 0) return true;
  const char* action = StringTable_GetCell(table, row, 1);
  if (strcasecmp(action, "move") == 0) {
    for (int32_t i = 0; i < 3; ++i) {
      // Columns 2 to 4 are the origin, 5 to 7 the angles.
      origin[i] = Number(table, row, 2 + i);
      angles[i] = Number(table, row, 5 + i);
    }
    return true;
  }
  return strcasecmp(action, "skip") != 0;
}

float BG_QuadrantYaw(const float* angles, const float* direction, float threshold) {
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(angles, forward, right, up);
  const float d = direction[0] * forward[0] + direction[1] * forward[1];
  float turn;
  if (std::fabs(d) < threshold) turn = direction[1] * forward[0] - direction[0] * forward[1] > 0.0f ? 90.0f : 270.0f;
  else turn = d >= 0.0f ? 180.0f : 0.0f;
  // With yaw 0 and direction (1, 0), d is 1 and turn 180, so the reversed direction (-1, 0)
  // becomes (1, 0) again: yaw 0.
  const float back[2] = {-direction[0], -direction[1]};
  float turned[3] = {0.0f, 0.0f, 0.0f};
  Math_Vec2Rotate(back, turn * (MATH_PI / 180.0f), turned);
  return Math_AngleWrap360(Math_VecToYaw(turned));
}

bool Math_Vec3Equal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void BG_AnimSetSetAnimByName(XAnimSet* set, int32_t entry, const char* name) { XAnim_SetPrimitive(set, entry, name); }

void BG_AnimSetSetAnim(XAnimSet* set, int32_t entry, XAnim* animation) {
  set->entries[entry].childCount = 0;
  set->entries[entry].parts.animation = animation;
}
