#pragma once
// One bullet while it is traced, and its step past a surface it hit.
#include <cstdint>

struct TraceResult;

struct BulletRecord {
  int32_t ignoreNum;  // the entity that fired, or the given ignore entity; 2046 none
  int32_t passNum;    // the entity the next trace passes through: the one just crossed; 2047 none
  float damageScale;  // 1 at start; penetration and players passed through reduce it
  int32_t meansOfDeath;
  uint8_t noRicochet;  // the bullet is itself a ricochet
  float origin[3];     // the muzzle, for the damage distance
  float start[3];      // of the current trace
  float end[3];
  float dir[3];  // unit direction
};

// After a trace from start to end that hit: the next trace passes through the entity hit and
// starts just beyond the hit, depth into a world surface (deeper the flatter the incidence).
// False for a grazing hit on the world, which is stepped a fixed 8 x depth.
bool BG_BulletAdvancePastSurface(BulletRecord* bullet, const TraceResult* trace, float depth);
