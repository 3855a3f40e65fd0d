/*
 * Steps a linear congruential generator on the caller's seed and scales its 15-bit draws to
 * fractions or ranges.
 */
#include "game/shared/bg_random.h"

int32_t BG_RandomRaw(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  return static_cast<int32_t>(*seed >> 17);
}

float BG_RandomFloat(uint32_t* seed) { return static_cast<float>(BG_RandomRaw(seed)) * (1.0f / 32768.0f); }

int32_t BG_RandomInt(int32_t min, int32_t max, uint32_t* seed) {
  // Widened to 64 bits so neither the difference nor its product overflows.
  int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min);
  return min + static_cast<int32_t>((span * BG_RandomRaw(seed)) >> 15);
}

// 214013^4 and the matching sum of the increments, modulo 2^32.
void BG_RandomStep(uint32_t* seed) { *seed = 159719620u - *seed * 570470319u; }
