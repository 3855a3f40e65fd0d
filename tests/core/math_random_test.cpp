// The shared random generators against their stated recurrences and known values.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "core/math.h"

namespace {

class MathRandom : public ::testing::Test {
 protected:
  void SetUp() override { Math_ResetRandomStateForTest(); }
  void TearDown() override { Math_ResetRandomStateForTest(); }
};

TEST_F(MathRandom, SharedGeneratorStartsAtItsFixedState) {
  EXPECT_EQ(Math_GetRandomState(), 0x89ABCDEFu);
  const uint32_t firstState = 0x89ABCDEFu * 214013u + 2531011u;
  float r = Math_RandomFloatRange(0, 1);
  EXPECT_EQ(Math_GetRandomState(), firstState);
  EXPECT_EQ(r, static_cast<float>(firstState >> 17) / 32768.0f);

  // The same recurrence drives the integer draws: min + ((max - min) * s) >> 15.
  uint32_t x = firstState;
  const struct {
    int32_t min, max;
  } ranges[] = {{0, 10}, {-5, 5}, {100, 1000}, {0, 32768}, {-2147483647, 2147483647}, {7, 8}};
  for (const auto& c : ranges) {
    x = x * 214013u + 2531011u;
    int64_t s = x >> 17;
    int64_t expected = c.min + ((static_cast<int64_t>(c.max) - c.min) * s >> 15);
    int32_t v = Math_RandomIntRange(c.min, c.max);
    EXPECT_EQ(v, expected);
    EXPECT_GE(v, c.min);
    EXPECT_LT(v, c.max);
  }
  EXPECT_EQ(Math_RandomIntRange(5, 5), 5);
}

// Threads that draw at once each advance the shared state by one step per draw: none is lost,
// so the state ends where as many draws on one thread would leave it.
TEST_F(MathRandom, DrawsFromManyThreadsEachAdvanceTheSharedStateOnce) {
  constexpr int32_t kThreads = 4;
  constexpr int32_t kDraws = 20000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int32_t i = 0; i < kDraws; ++i) Math_RandomIntRange(0, 100);
    });
  for (std::thread& t : threads) t.join();
  uint32_t expected = 0x89ABCDEFu;
  for (int32_t i = 0; i < kThreads * kDraws; ++i) expected = expected * 214013u + 2531011u;
  EXPECT_EQ(Math_GetRandomState(), expected);
}

TEST_F(MathRandom, FloatRangeStaysInHalfOpenRange) {
  for (int i = 0; i < 10000; ++i) {
    float v = Math_RandomFloatRange(-3.0f, 7.0f);
    EXPECT_GE(v, -3.0f);
    EXPECT_LT(v, 7.0f);
  }
}

TEST_F(MathRandom, RuntimeGeneratorGivesTheFifteenBitSequence) {
  // Seed 1 at start: the well-known first values of this recurrence.
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int32_t e : expected) EXPECT_EQ(Com_Rand(), e);
  Com_SeedRand(1);
  EXPECT_EQ(Com_Rand(), 41);
  Com_SeedRand(1);
  EXPECT_EQ(Math_CrtRandomFloat(), 41.0f / 32768.0f);
  for (int i = 0; i < 1000; ++i) {
    int32_t v = Com_Rand();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, COM_RAND_MAX);
  }
}

TEST_F(MathRandom, CallerSeededRand15) {
  const uint32_t seeds[] = {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t start : seeds) {
    uint32_t seed = start;
    uint32_t model = start;
    for (int i = 0; i < 50; ++i) {
      model = model * 1103515245u + 12345u;
      // Signed division truncates toward zero, unlike an arithmetic shift.
      int32_t expected = (static_cast<int32_t>(model) / 65536) & 0x7FFF;
      EXPECT_EQ(Math_Rand15(&seed), expected);
      EXPECT_EQ(seed, model);
    }
  }
  // The state after 0x0DBDBB1E is 0xFFFFFFFF (-1): truncation gives 0 where a shift would give 0x7FFF.
  uint32_t seed = 0x0DBDBB1Eu;
  EXPECT_EQ(Math_Rand15(&seed), 0);
  EXPECT_EQ(seed, 0xFFFFFFFFu);
}

}  // namespace
