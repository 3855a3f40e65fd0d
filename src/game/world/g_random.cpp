// The game's seeded generator.
#include "game/world/g_random.h"

namespace {

uint32_t s_seed = G_RANDOM_INITIAL_SEED;

int32_t Step() {
  s_seed = s_seed * 214013u + 2531011u;
  return static_cast<int32_t>(s_seed >> 17);
}

constexpr float kInv32768 = 1.0f / 32768.0f;

}  // namespace

void G_SeedRandom(int32_t n) {
  s_seed = static_cast<uint32_t>(n);
  for (int32_t i = 0; i < 4; ++i) Step();
}

int32_t G_Random() { return Step(); }

float G_RandomFloat() { return static_cast<float>(Step()) * kInv32768; }

float G_CRandomFloat() { return static_cast<float>(Step()) * kInv32768 * 2.0f - 1.0f; }

float G_RandomFloatRange(float min, float max) { return min + (max - min) * (static_cast<float>(Step()) * kInv32768); }

int32_t G_RandomIntRange(int32_t min, int32_t max) {
  int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min);
  return static_cast<int32_t>(static_cast<int64_t>(min) + ((span * Step()) >> 15));
}

uint32_t* G_GetRandomSeed() { return &s_seed; }
