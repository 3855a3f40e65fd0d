// The random table and seeds, the duration bounds of definitions and the spawn tests against
// the cameras.
#include <gtest/gtest.h>

#include <cstring>

#include "fx/fx_elem_timing.h"
#include "fx/fx_random.h"
#include "fx/fx_system.h"
#include "fx_test_defs.h"

namespace {

// Checks the calculations behind spawning without a running effect system: random numbers, longest
// durations, visibility at spawn and the thinning of trails. A seed made from sequence and times
// picks a place in a fixed table and a channel adds an offset to it, so equal inputs give equal
// draws. The duration tests follow definitions into the effects they start, with a limit that
// bounds the answer. Elem supplies cleared definitions to the duration and camera tests, which
// then set just the fields they are about.
TEST(FxRandom, TheTableIsUniformInTheUnitIntervalAndSoAreItsLow16Bits) {
  const float* table = FX_RandomTable();
  double sum = 0, sum16 = 0;
  int32_t lowHalf = 0;
  for (int32_t i = 0; i < FX_RANDOM_TABLE_SIZE; ++i) {
    ASSERT_GE(table[i], 0.0f);
    ASSERT_LT(table[i], 1.0f);
    sum += table[i];
    // memcpy gives the bit pattern without breaking the aliasing rules. The low 16 bits lie inside
    // the 23-bit mantissa, and if uniform they average 65535 / 2 = 32767.5.
    uint32_t bits;
    std::memcpy(&bits, &table[i], sizeof(bits));
    sum16 += bits & 0xffff;
    if ((bits & 0xffff) < 0x8000) ++lowHalf;
  }
  EXPECT_NEAR(sum / FX_RANDOM_TABLE_SIZE, 0.5, 0.01);
  EXPECT_NEAR(sum16 / FX_RANDOM_TABLE_SIZE, 32767.5, 700);
  EXPECT_NEAR(lowHalf, FX_RANDOM_TABLE_SIZE / 2, 300);
  // The highest seed is 16360, so the table must go on past the number of seeds to leave room for
  // the channel offset added to it.
  EXPECT_EQ(FX_RandomEntry(16360, 28), table[16360 + 28]);  // the last entry
}

TEST(FxRandom, SeedsWrapTheSequenceAndTheTable) {
  // Only the low byte of the sequence counts: 256 gives the same seed as 0.
  EXPECT_EQ(FX_ElemSeed(256, 7, 3, 1000), FX_ElemSeed(0, 7, 3, 1000));
  EXPECT_EQ(FX_ElemSeed(1, 0, 0, 0), 10111u);
  EXPECT_EQ(FX_ElemSeed(2, 0, 0, 0), (2u * 10111u) % 16361u);
  // A negative sum wraps upwards, -1 + 16361 = 16360. Taking the remainder of -1 as an unsigned
  // 32-bit number would give 8463.
  EXPECT_EQ(FX_ElemSeed(0, 0, 0, -1), 16360u);
  EXPECT_EQ(FX_TrailElemSeed(3, 5, 9), FX_ElemSeed(3, 5, 9, 0));
}

TEST(FxRandom, RangesStayWithinBaseAndAmplitude) {
  // Both are base and amplitude. Integer draws can reach the top, 100 + 50; float draws stay below
  // -2 + 4 = 2, because table entries are below 1.
  FxIntRange ints{100, 50};
  FxFloatRange floats{-2.0f, 4.0f};
  bool sawBase = false, sawTop = false;
  // Trying every seed makes it certain, not a matter of luck, that both ends are seen.
  for (uint32_t seed = 0; seed < FX_RANDOM_SEED_COUNT; ++seed) {
    int32_t v = FX_RandomIntRange(ints, seed, FX_RAND_SPAWN_DELAY);
    ASSERT_GE(v, 100);
    ASSERT_LE(v, 150);
    sawBase |= v == 100;
    sawTop |= v == 150;
    float f = FX_RandomFloatRange(floats, seed, FX_RAND_GRAVITY);
    ASSERT_GE(f, -2.0f);
    ASSERT_LT(f, 2.0f);
  }
  EXPECT_TRUE(sawBase && sawTop);
  EXPECT_EQ(FX_RandomIntRange(FxIntRange{5, 0}, 123, 0), 5);
}

FxElemDef Elem(uint8_t kind, FxIntRange delay, FxIntRange life, int32_t period = 0, int32_t limit = 0) {
  FxElemDef def;
  // Clears all bytes so that links to other effects are null and ranges are zero unless a test
  // sets them. The cast to void* keeps compilers from warning about memset on a class type.
  std::memset(static_cast<void*>(&def), 0, sizeof(def));
  def.elemType = kind;
  def.spawnDelayMsec = delay;
  def.lifeSpanMsec = life;
  def.spawn[0] = period;
  def.spawn[1] = limit;
  return def;
}

TEST(FxDurations, DefinitionsLastTheirDelayLifeAndLoopingAndFollowers) {
  TestEffectDef death({0});
  death.elems[0].lifeSpanMsec = {300, 0};
  TestEffectDef run({0});
  run.elems[0].lifeSpanMsec = {5000, 0};
  struct Case {
    const char* what;
    FxElemDef def;
    bool looping;
    int32_t limit;
    int32_t expected;
  } cases[] = {
      {"delay and life", Elem(0, {100, 50}, {500, 200}), false, 100000, 850},
      {"looping counted", Elem(0, {0, 0}, {500, 0}, 100, 5), true, 100000, 900},
      {"looping left out", Elem(0, {0, 0}, {500, 0}, 100, 5), false, 100000, 500},
      {"endless looping", Elem(0, {0, 0}, {500, 0}, 100, FX_DURATION_FOREVER), true, 100000, 100000},
      {"a trail", Elem(FX_ELEM_TYPE_TRAIL, {0, 0}, {10, 0}), false, 4000, 4000},
      {"capped by the limit", Elem(0, {0, 0}, {500, 0}), false, 400, 400},
  };
  // In order: 100 + 50 + 500 + 200 = 850; four periods after the first birth plus one life, 4 *
  // 100 + 500 = 900; the life alone when looping is left out. Endless looping and trails fill the
  // whole limit, whatever their life.
  for (const Case& c : cases) EXPECT_EQ(FX_ElemDefMaxDuration(&c.def, c.looping, c.limit), c.expected) << c.what;

  FxElemDef dying = Elem(0, {0, 0}, {200, 0});
  dying.effectOnDeath = &death.def;
  // The effect played at death is added to the life: 200 + 300.
  EXPECT_EQ(FX_ElemDefOneShotDuration(&dying, 100000), 500);
  FxElemDef runner = Elem(FX_ELEM_TYPE_RUNNER, {0, 0}, {10, 0});
  runner.visualCount = 1;
  // A runner's visual is an effect definition. Its 5000 ms decide the result, not the runner's own
  // 10.
  runner.visuals = reinterpret_cast<uint64_t>(&run.def);
  EXPECT_EQ(FX_ElemDefMaxDuration(&runner, true, 100000), 5000);
  TestEffectDef both({0, 0});
  both.elems[0] = dying;
  both.elems[1] = runner;
  // Elements of one effect run side by side, so the longest counts and not the sum of 500 and
  // 5000.
  EXPECT_EQ(FX_EffectDefMaxDuration(&both.def, 100000), 5000);
  EXPECT_EQ(FX_EffectDefMaxDuration(&both.def, 1000), 1000);
}

TEST(FxDurations, EffectsThatReachThemselvesEndAtTheLimit) {
  TestEffectDef loop({0});
  loop.elems[0].effectOnImpact = &loop.def;  // zero-length elements: the sum never grows
  EXPECT_EQ(FX_EffectDefMaxDuration(&loop.def, 3000), 3000);
}

TEST(FxSpawnVisibility, CameraRangeAndFrustum) {
  FxCamera camera{};
  FxElemDef def = Elem(0, {0, 0}, {100, 0});
  const float point[3] = {100, 0, 0};
  EXPECT_FALSE(FX_ElemSpawnVisible(&camera, &def, point));  // no camera yet
  camera.valid = 1;
  EXPECT_TRUE(FX_ElemSpawnVisible(&camera, &def, point));
  def.spawnRange = {50, 40};  // 50..90
  EXPECT_FALSE(FX_ElemSpawnVisible(&camera, &def, point));
  // The far end is included: the point lies exactly 50 + 50 = 100 from the camera.
  def.spawnRange = {50, 50};
  EXPECT_TRUE(FX_ElemSpawnVisible(&camera, &def, point));
  // One plane facing +x at 150: the point lies 50 behind it.
  camera.frustum[0] = {{1, 0, 0}, 150};
  camera.planeCount = 1;
  def.flags = 0x4;
  // The signed distance to the plane is 100 - 150 = -50. A radius of 49 leaves the sphere wholly
  // behind it, while 51 reaches across.
  def.spawnFrustumCullRadius = 49;
  EXPECT_FALSE(FX_ElemSpawnVisible(&camera, &def, point));
  def.spawnFrustumCullRadius = 51;
  EXPECT_TRUE(FX_ElemSpawnVisible(&camera, &def, point));
  EXPECT_TRUE(FX_SphereOutsidePlanes(camera.frustum, 1, point, 50));  // touching counts as outside
}

TEST(FxTrailThinning, FartherCamerasThinMoreOfTheSequence) {
  FxSystem* system = new FxSystem{};
  FxElemDef def = Elem(FX_ELEM_TYPE_TRAIL, {0, 0}, {100, 0});
  def.spawnRange = {60, 40};  // a step of 100
  const float point[3] = {0, 0, 0};
  system->camera.origin[0] = 301;
  system->camera.valid = 1;
  // In these cases k is one more than the number of trailing zero bits in the sequence: 3 gives 1,
  // 4 gives 3, 8 gives 4. An element is thinned when the camera, and the spawn camera if valid,
  // are farther away than k * 100.
  struct Case {
    uint32_t sequence;
    float spawnCamera;  // x, or 0 for none
    bool thinned;
  } cases[] = {
      {4, 0, true},       // k = 3: farther than 300
      {4, 250, false},    // the spawn camera is near
      {4, 301, true},
      {0, 0, false},      // sequence 0 is always kept
      {256, 0, false},    // low byte 0
      {3, 0, true},       // odd: beyond 100
      {8, 0, false},      // k = 4 needs 400
  };
  for (const Case& c : cases) {
    system->spawnCamera.valid = c.spawnCamera != 0;
    system->spawnCamera.origin[0] = c.spawnCamera;
    EXPECT_EQ(FX_TrailElemThinned(system, &def, point, c.sequence), c.thinned) << c.sequence << " " << c.spawnCamera;
  }
  // With no range there is no step to measure by and thinning is off; a step of 0 would otherwise
  // drop the element at any distance.
  def.spawnRange = {0, 0};
  EXPECT_FALSE(FX_TrailElemThinned(system, &def, point, 4));
  delete system;
}

}  // namespace
