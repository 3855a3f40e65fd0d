#pragma once
// The seeded generator shared by movement, animation choices, bullet spread, agents and
// physics: x = x * 214013 + 2531011 on a caller-owned seed, a draw taking the 15 bits x >> 17,
// so the same seed gives the same sequence on every machine running these rules.
#include <cstdint>

// One step; the new value's bits 17..31 (0..32767).
int32_t BG_RandomRaw(uint32_t* seed);
// (x >> 17) / 32768: in [0, 1).
float BG_RandomFloat(uint32_t* seed);
// An integer in [min, max) for max > min; min when they are equal. The seed advances always.
int32_t BG_RandomInt(int32_t min, int32_t max, uint32_t* seed);
// Four generator steps at once.
void BG_RandomStep(uint32_t* seed);
