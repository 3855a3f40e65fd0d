// Where a melee blow lands on its victim: squarely on the front, the back or a side.
#include <cmath>

#include "core/math.h"
#include "game/shared/bg_melee.h"

float BG_SnapYawToBlow(const float* victimAngles, const float* blowForward, float sideCosine) {
  float facing[3];
  Math_AnglesToVectors(victimAngles, facing, nullptr, nullptr);
  float blow[3] = {blowForward[0], blowForward[1], 0.0f};
  float front[3] = {facing[0], facing[1], 0.0f};
  if (Math_Vec3Normalize(blow) == 0.0f || Math_Vec3Normalize(front) == 0.0f) return victimAngles[1];
  // Facing the attacker is the reversed blow direction.
  const float toward = Math_AngleWrap360(std::atan2(-blow[1], -blow[0]) * 180.0f / static_cast<float>(M_PI));
  const float c = blow[0] * front[0] + blow[1] * front[1];
  if (c < -sideCosine) return toward;
  if (c > sideCosine) return Math_AngleWrap360(toward + 180.0f);
  // Across the victim: the side it is nearer to showing.
  const float left = Math_AngleWrap360(toward + 90.0f), right = Math_AngleWrap360(toward + 270.0f);
  return std::fabs(Math_AngleDiff180(left, victimAngles[1])) <= std::fabs(Math_AngleDiff180(right, victimAngles[1]))
             ? left
             : right;
}
