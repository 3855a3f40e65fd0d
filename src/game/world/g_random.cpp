// The game's seeded generator.
#include "game/world/g_random.h"

#include <atomic>

namespace {

uint32_t s_seed = G_RANDOM_INITIAL_SEED;

// The server thread draws, and so do the worker jobs it waits for: each draw advances the
// state in one atomic step, so two draws never return the same value or lose a step.
int32_t Step() {
  std::atomic_ref<uint32_t> seed(s_seed);
  uint32_t before = seed.load(std::memory_order_relaxed);
  uint32_t after;
  do {
    after = before * 214013u + 2531011u;
  } while (!seed.compare_exchange_weak(before, after, std::memory_order_relaxed));
  return static_cast<int32_t>(after >> 17);
}

constexpr float kInv32768 = 1.0f / 32768.0f;

}  // namespace

void G_SeedRandom(int32_t n) {
  std::atomic_ref<uint32_t>(s_seed).store(static_cast<uint32_t>(n), std::memory_order_relaxed);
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
