#pragma once
// The game's own seeded generator: one 32-bit seed, step seed * 214013 + 2531011, results the
// seed's bits 17..31. Server thread only.
#include <cstdint>

constexpr uint32_t G_RANDOM_INITIAL_SEED = 0x89ABCDEFu;

// seed = n, then four generator steps.
void G_SeedRandom(int32_t n);
int32_t G_Random();
float G_RandomFloat();
float G_CRandomFloat();
float G_RandomFloatRange(float min, float max);
// In [min, max); min when they are equal.
int32_t G_RandomIntRange(int32_t min, int32_t max);
// The seed itself, for the shared rules' seeded helpers.
uint32_t* G_GetRandomSeed();
