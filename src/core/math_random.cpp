// The shared random generator and the program's C-runtime style generator.
//
// Both states are read and written without a lock by whichever thread draws: the draws only
// have to look random, not be reproducible across threads.
#include "core/math.h"

static uint32_t s_mathRandomState = MATH_RANDOM_INITIAL_STATE;
static uint32_t s_comRandState = 1;

static int32_t Math_RandomDraw() {
  s_mathRandomState = s_mathRandomState * 214013u + 2531011u;
  return static_cast<int32_t>(s_mathRandomState >> 17);
}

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

uint32_t Math_GetRandomState() { return s_mathRandomState; }

void Math_ResetRandomStateForTest() {
  s_mathRandomState = MATH_RANDOM_INITIAL_STATE;
  s_comRandState = 1;
}

int32_t Com_Rand() {
  s_comRandState = s_comRandState * 214013u + 2531011u;
  return static_cast<int32_t>((s_comRandState >> 16) & 0x7FFFu);
}

void Com_SeedRand(uint32_t seed) { s_comRandState = seed; }
