// Spark fountains: the quadratic, arcs and bounces against a floor at z = 0 worked out by hand,
// the time warp, the launch, the updates that finish the bounces and the streaks drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/cm_trace.h"
#include "fx/fx_motion.h"
#include "fx/fx_sparks.h"
#include "fx/fx_runtime.h"
#include "fx/fx_update.h"
#include "fx_draw_scene.h"

namespace {

// A floor at z = 0 facing up.
void FloorTrace(TraceResult* result, const float* start, const float* end, const Bounds*, int32_t) {
  result->fraction = 1.0f;
  if (start[2] >= 0.0f && end[2] < 0.0f) {
    result->fraction = start[2] / (start[2] - end[2]);
    result->normal[0] = result->normal[1] = 0.0f;
    result->normal[2] = 1.0f;
  }
}

void NoTrace(TraceResult* result, const float*, const float*, const Bounds*, int32_t) { result->fraction = 1.0f; }

TEST(FxSparkMath, SmallestNonNegativeRoot) {
  struct Case {
    float a, b, c, root;
  } cases[] = {
      {1.0f, -3.0f, 2.0f, 1.0f},    // roots 1 and 2
      {1.0f, 1.0f, -2.0f, 1.0f},    // roots -2 and 1
      {-1.0f, 0.0f, 4.0f, 2.0f},    // roots -2 and 2
      {1.0f, 0.0f, 1.0f, 0.0f},     // none real
      {1.0f, 3.0f, 2.0f, 0.0f},     // both negative
      {0.0f, 2.0f, -4.0f, 2.0f},    // linear
      {0.0f, 2.0f, 4.0f, 0.0f},     // linear, negative root
      {0.0f, 0.0f, 4.0f, 0.0f},     // no equation at all
  };
  for (const Case& c : cases) EXPECT_NEAR(FX_SolveQuadratic(c.a, c.b, c.c), c.root, 1e-5f) << c.a << " " << c.b << " " << c.c;
}

TEST(FxSparkMath, TimeWarpStartsFastAndEases) {
  struct Case {
    float duration, strength, age, warped, speed;
  } cases[] = {
      {100.0f, 1.0f, 0.0f, 0.0f, 2.0f},
      {100.0f, 1.0f, 100.0f, 200.0f - 200.0f / 3.1415927f, 1.0f},
      {100.0f, 1.0f, 150.0f, 250.0f - 200.0f / 3.1415927f, 1.0f},
      {100.0f, 1.0f, 50.0f, (std::cos(0.7853982f) - 1.0f) * 200.0f / 3.1415927f + 100.0f, 1.0f + (1.0f - std::sin(0.7853982f))},
      {0.0f, 5.0f, 80.0f, 80.0f, 1.0f},
  };
  for (const Case& c : cases) {
    float warped, speed;
    FX_SparkTimeWarp(c.duration, c.strength, &warped, &speed, c.age);
    EXPECT_NEAR(warped, c.warped, 1e-3f) << c.age;
    EXPECT_NEAR(speed, c.speed, 1e-5f) << c.age;
  }
}

TEST(FxSparkMath, ConeSpreadZeroKeepsTheDirection) {
  const float d[3] = {0.0f, 0.6f, 0.8f};
  float out[3];
  EXPECT_NEAR(FX_RandomDirectionInCone(d, 0.0f, out), 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.6f, 1e-6f);
  EXPECT_NEAR(out[2], 0.8f, 1e-6f);
  for (int i = 0; i < 50; ++i) {
    FX_RandomDirectionInCone(d, 1.0f, out);
    EXPECT_GE(out[0] * d[0] + out[1] * d[1] + out[2] * d[2], 0.0f);  // never behind the direction
    EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]), 1.0f, 1e-5f);
  }
}

class FxSparkTest : public FxDrawScene {
 protected:
  void TearDown() override {
    FX_SetTraceForTest(nullptr);
    FxDrawScene::TearDown();
  }
};

TEST_F(FxSparkTest, ArcHitsTheFloorWhereTheParabolaDoes) {
  FX_SetTraceForTest(FloorTrace);
  const float p[3] = {0.0f, 0.0f, 100.0f}, v[3] = {0.1f, 0.0f, 0.0f}, g[3] = {0.0f, 0.0f, -0.001f};
  float hit[3], normal[3], t, corrected[3];
  ASSERT_TRUE(FX_TraceSparkArc(p, v, g, 5000.0f, hit, normal, &t, corrected));
  const float tHit = std::sqrt(200000.0f);  // 100 = g t^2 / 2
  EXPECT_NEAR(t, tHit, 0.5f);
  // The hit lies on the chord of the step that crossed the floor (180 ms to 540 ms).
  const float z180 = 100.0f - 0.0005f * 180.0f * 180.0f, z540 = 100.0f - 0.0005f * 540.0f * 540.0f;
  EXPECT_NEAR(hit[0], 18.0f + 36.0f * z180 / (z180 - z540), 1e-3f);
  EXPECT_NEAR(hit[2], 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(normal[2], 1.0f);
  // The corrected velocity puts the arc through the hit exactly.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i] + t * corrected[i] + t * t * 0.5f * g[i], hit[i], 1e-3f);
  FX_SetTraceForTest(NoTrace);
  EXPECT_FALSE(FX_TraceSparkArc(p, v, g, 5000.0f, hit, normal, &t, corrected));
}

TEST_F(FxSparkTest, BouncesKeepTheAnalyticArcs) {
  FX_SetTraceForTest(FloorTrace);
  FxSpark spark{};
  spark.position[0][2] = 100.0f;
  spark.velocity[0][0] = 0.1f;
  const float g[3] = {0.0f, 0.0f, -0.001f};
  FX_SimulateSparks(1, FX_SPARK_KEYFRAMES, FX_SPARK_MAX_TIME, 0.5f, 0.0f, g, &spark);
  const float t1 = std::sqrt(200000.0f);  // first fall
  EXPECT_EQ(spark.time[0], 0.0f);
  EXPECT_NEAR(spark.time[1], t1, 1.0f);
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(spark.position[k][2], 0.0f, 1e-3f) << k;
  // The arc bent to pass through the hit lands with the speed a fall from 100 has; the
  // rebound keeps half of it, upwards, and half the horizontal speed reaching the hit.
  const float vz1 = spark.velocity[1][2];
  EXPECT_NEAR(vz1, 0.5f * 0.001f * t1, 2e-3f);
  EXPECT_NEAR(spark.velocity[1][0], 0.5f * spark.position[1][0] / spark.time[1], 1e-4f);
  // Each hop up from the floor lands again after 2 vz / g; the next rebound is half as fast.
  EXPECT_NEAR(spark.time[2] - spark.time[1], 2.0f * vz1 / 0.001f, 2.0f);
  EXPECT_NEAR(spark.velocity[2][2], 0.5f * vz1, 2e-3f);
  EXPECT_NEAR(spark.time[3] - spark.time[2], vz1 / 0.001f, 2.0f);
  // Between bounces the position follows the arc; after the last keyframe it flies straight.
  float at[3];
  ASSERT_TRUE(FX_SparkPosition(&spark, -0.001f, t1 + 100.0f, at));
  EXPECT_NEAR(at[2], vz1 * 100.0f - 0.0005f * 100.0f * 100.0f, 0.05f);
  ASSERT_TRUE(FX_SparkPosition(&spark, -0.001f, spark.time[3] + 10.0f, at));
  EXPECT_NEAR(at[2], spark.position[3][2] + spark.velocity[3][2] * 10.0f, 1e-4f);
}

TEST_F(FxSparkTest, NoHitKeepsOneKeyframe) {
  FX_SetTraceForTest(NoTrace);
  FxSpark spark{};
  spark.velocity[0][2] = 0.2f;
  for (int k = 1; k < 4; ++k) spark.time[k] = 7.0f;
  const float g[3] = {0.0f, 0.0f, -0.001f};
  FX_SimulateSparks(1, FX_SPARK_KEYFRAMES, FX_SPARK_MAX_TIME, 0.5f, 0.0f, g, &spark);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(spark.time[k], FX_SPARK_UNUSED);
  float at[3];
  ASSERT_TRUE(FX_SparkPosition(&spark, -0.001f, 1000.0f, at));
  EXPECT_NEAR(at[2], 200.0f - 500.0f, 1e-2f);  // the unbounded arc
}

TEST_F(FxSparkTest, FountainLaunchesSharesUpdatesAndDraws) {
  FX_SetTraceForTest(NoTrace);
  Material m = MakeMaterial("sparks");
  DrawVisuals vis(2.0f);
  FxSparkFountainDef fd{};
  fd.gravity = -0.001f;
  fd.particleCount = 70;
  fd.minSpeed = fd.maxSpeed = 0.5f;
  fd.launchSpread = 0.0f;  // all along the launch direction
  fd.emitInterval = 1.0f;
  fd.streakLength = 30.0f;
  FxElemDef* def = AddDef(8, &m, &vis);
  def->extended = reinterpret_cast<uint8_t*>(&fd);
  FxEffect* effect = AddEffect({def});
  FxSparkFountain* fountain = &system_->fountains[0];
  std::memset(static_cast<void*>(fountain), 0, sizeof(*fountain));
  fountain->nextFountain = -1;
  fountain->chunkCount = 2;
  fountain->chunks[0] = 0;
  fountain->chunks[1] = 1;
  effect->fountainList = 0;
  FxElem* first = AddElem(effect, 1, 0, 10.0f, 0.0f, 50.0f);
  ASSERT_TRUE(FX_SpawnSparkFountain(system_, effect, def, 0));
  EXPECT_EQ(system_->extra[0], 0);
  EXPECT_EQ(fountain->initialised, 1);
  for (const FxSpark& s : system_->chunks[1].sparks) {
    EXPECT_FLOAT_EQ(s.velocity[0][0], 0.5f);
    EXPECT_FLOAT_EQ(s.position[0][2], 50.0f);
    EXPECT_EQ(s.time[1], FX_SPARK_UNUSED);
  }
  system_->chunks[0].sparks[0].time[0] = 0.0f;
  system_->chunks[0].sparks[0].velocity[0][0] = 9.0f;  // a mark the second element must not reset
  AddElem(effect, 1, 0, 0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(FX_SpawnSparkFountain(system_, effect, def, 1));
  EXPECT_EQ(system_->chunks[0].sparks[0].velocity[0][0], 9.0f);
  system_->chunks[0].sparks[0].velocity[0][0] = 0.5f;
  // Sixteen sparks per update: two chunks in eight updates.
  FxElemUpdate update{};
  update.def = def;
  for (int i = 0; i < 7; ++i) FX_UpdateSparkFountain(system_, &update, first, 0);
  EXPECT_EQ(fountain->nextChunk, 1);
  EXPECT_EQ(fountain->nextParticle, 48);
  FX_UpdateSparkFountain(system_, &update, first, 0);
  EXPECT_EQ(fountain->nextChunk, 2);
  // Drawn at 100 ms from the list the workers draw.
  FxElemDrawContext context;
  BeginContext(effect, &context);
  context.msecDraw = 100;
  FX_DrawElem(&effect->def->elemDefs[0], first, 0, &context);
  EndContext();
  ASSERT_EQ(fake().sparkSurfs.size(), 1u);
  EXPECT_EQ(fake().sparkSurfs[0].material, &m);
  EXPECT_EQ(fake().sparkSurfs[0].sparkCount, 70u);  // the particle count, not the chunks' room
  // Spark 0's streak ends at 100 ms: x = 10 + 0.5 * 100, z = 50 - 0.0005 * 100^2.
  const FxSparkVertex* v = reinterpret_cast<const FxSparkVertex*>(fake().dynamicVerts);
  const float x = (v[6].position[0] + v[7].position[0]) * 0.5f;
  const float z = (v[6].position[2] + v[7].position[2]) * 0.5f;
  EXPECT_NEAR(x, 60.0f, 1e-3f);
  EXPECT_NEAR(z, 45.0f, 1e-3f);
  const float x0 = (v[0].position[0] + v[1].position[0]) * 0.5f;
  EXPECT_NEAR(x0, 10.0f + 0.5f * 70.0f, 1e-3f);  // 30 ms earlier
  EXPECT_FLOAT_EQ(v[1].v - v[0].v, 1.0f);  // a one-cell atlas
}

TEST_F(FxSparkTest, FountainWithoutRecordFailsToSpawn) {
  Material m = MakeMaterial("sparks");
  DrawVisuals vis(2.0f);
  FxSparkFountainDef fd{};
  FxElemDef* def = AddDef(8, &m, &vis);
  def->extended = reinterpret_cast<uint8_t*>(&fd);
  FxEffect* effect = AddEffect({def});
  AddElem(effect, 1, 0, 0, 0, 0);
  FxSparkFountain* found = nullptr;
  EXPECT_EQ(FX_FindSparkFountain(system_, effect, 0, &found), FX_FOUNTAIN_MISSING);
  EXPECT_EQ(system_->extra[0], FX_HANDLE16_NONE);
  EXPECT_FALSE(FX_SpawnSparkFountain(system_, effect, def, 0));
}

}  // namespace
