// The shared random generator and the program's C-runtime style generator.
//
// Whichever thread draws (the server thread, the worker jobs, the online threads) advances a
// state in one atomic step: the draws only have to look random, not be reproducible across
// threads, but two draws never tear the state or return the same value.
#include <atomic>

#include "core/math.h"

static uint32_t s_mathRandomState = MATH_RANDOM_INITIAL_STATE;
static uint32_t s_comRandState = 1;

static uint32_t AdvanceState(uint32_t* state) {
  std::atomic_ref<uint32_t> word(*state);
  uint32_t before = word.load(std::memory_order_relaxed);
  uint32_t after;
  do {
    after = before * 214013u + 2531011u;
  } while (!word.compare_exchange_weak(before, after, std::memory_order_relaxed));
  return after;
}

static int32_t Math_RandomDraw() { return static_cast<int32_t>(AdvanceState(&s_mathRandomState) >> 17); }

float Math_RandomFloatRange(float min, float max) {
  float s = static_cast<float>(Math_RandomDraw());
  return s * (max - min) * (1.0f / 32768.0f) + min;
}

int32_t Math_RandomIntRange(int32_t min, int32_t max) {
  int64_t s = Math_RandomDraw();
  int64_t product = (static_cast<int64_t>(max) - static_cast<int64_t>(min)) * s;
  return static_cast<int32_t>(min + (product >> 15));
}

float Math_CrtRandomFloat() { return static_cast<float>(Com_Rand()) * (1.0f / 32768.0f); }

int32_t Math_Rand15(uint32_t* seed) {
  *seed = *seed * 1103515245u + 12345u;
  return (static_cast<int32_t>(*seed) / 65536) & 0x7FFF;
}

uint32_t Math_GetRandomState() { return std::atomic_ref<uint32_t>(s_mathRandomState).load(std::memory_order_relaxed); }

void Math_ResetRandomStateForTest() {
  std::atomic_ref<uint32_t>(s_mathRandomState).store(MATH_RANDOM_INITIAL_STATE, std::memory_order_relaxed);
  std::atomic_ref<uint32_t>(s_comRandState).store(1, std::memory_order_relaxed);
}

int32_t Com_Rand() { return static_cast<int32_t>((AdvanceState(&s_comRandState) >> 16) & 0x7FFFu); }

void Com_SeedRand(uint32_t seed) { std::atomic_ref<uint32_t>(s_comRandState).store(seed, std::memory_order_relaxed); }
