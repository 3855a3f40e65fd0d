// Reactive-motion slots of the visible foliage models and the control-point displacements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "database/assets/models.h"
#include "renderer/scene/r_reactive_motion.h"
#include "scene_test_world.h"

namespace {

// Six instances stand 10 apart along x and meet different conditions: 0, 1 and 4 qualify, 2 lacks
// the flag, 3 is dropped by distance and 5 is never marked visible.
TEST(SceneReactiveMotion, SlotRuleAndVisibility) {
  SceneTestWorld w(1, 8);
  XModel model{};
  const float placementX[] = {0, 10, 20, 30, 40, 50};
  for (uint32_t n = 0; n < 6; ++n) {
    w.insts[n].model = &model;
    w.insts[n].scale = 1;
    w.insts[n].origin[0] = placementX[n];
    w.insts[n].flags = SMODEL_FLAG_REACTIVE_MOTION;
    // 0xFFFF marks an entry the pass has not written, so the checks can tell a skipped model from
    // one given slot 0.
    w.frame->reactiveSlotOf[n] = 0xFFFF;
  }
  w.SetSmodelVisible(0, 0);
  w.SetSmodelVisible(2, 1);  // seen only by a sun shadow partition
  w.SetSmodelVisible(0, 2);
  w.insts[2].flags = 0;      // not a reactive motion model
  w.SetSmodelVisible(1, 3);
  w.insts[3].cullDist = 30;  // exactly at its cull distance: skipped
  w.SetSmodelVisible(0, 4);
  w.insts[4].cullDist = 41;
  w.frame->lod = {{0, 0, 0}, 1, 0, 1};
  R_AddReactiveMotionModels(&w.view);
  // The limit of this build (1) grants no slot: every model uses slot 0 and warns.
  EXPECT_EQ(w.frame->reactiveSlotOf[0], 0);
  EXPECT_EQ(w.frame->reactiveSlotOf[1], 0);
  EXPECT_EQ(w.frame->reactiveSlotOf[2], 0xFFFF);
  EXPECT_EQ(w.frame->reactiveSlotOf[3], 0xFFFF);
  EXPECT_EQ(w.frame->reactiveSlotOf[4], 0);
  EXPECT_EQ(w.frame->reactiveSlotOf[5], 0xFFFF);
  // One warning each for instances 0, 1 and 4; the skipped ones add none.
  EXPECT_EQ(R_GetSceneWarningCount(85), 3u);
  EXPECT_EQ(w.frame->reactiveSlotsUsed, 0u);
  uint32_t counter = 0;
  EXPECT_EQ(R_ReactiveMotionSlotAlloc(&counter), 0u);
  EXPECT_EQ(counter, 0u);
}

const float kPlacement[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 200, 0, 0}};
const float kPoints[3][4] = {{0, 0, 0, 0}, {10, 5, 40, 0}, {-3, 2, 80, 0}};
const float kExtent[4] = {20, 20, 100, 0};

TEST(SceneReactiveMotion, ZeroInputsGiveZero) {
  ReactiveMotionInputs in{};
  float out[3][4];
  // Bytes of 0x7F make huge non-zero floats, so a lane the call fails to write, the fourth
  // included, shows up as a mismatch.
  std::memset(out, 0x7F, sizeof out);
  R_EvaluateReactiveMotion(kPlacement, 1.5f, kPoints, 3, kExtent, in, out);
  for (auto& o : out)
    for (float f : o) EXPECT_EQ(f, 0.0f);
  // A flat extent gives no NaN either.
  const float flat[4] = {0, 0, 0, 0};
  R_EvaluateReactiveMotion(kPlacement, 1.0f, kPoints, 3, flat, in, out);
  for (auto& o : out)
    for (float f : o) EXPECT_EQ(f, 0.0f);
}

TEST(SceneReactiveMotion, WindSwayAndInfluencerPush) {
  ReactiveMotionInputs in{};
  in.wind[0] = 0.5f;
  in.wind[1] = -0.25f;
  in.wind[3] = 0.1f;
  in.positionScale = 0.01f;
  in.baseGust = 1.0f;
  in.phase = 0.3f;
  const ReactiveGust gust = {{100, 200, 0}, 50, {0.5f, 0, 0}, 0};
  in.gustCount = 1;
  in.gusts = &gust;
  float out[3][4];
  const float scale = 1.5f;
  R_EvaluateReactiveMotion(kPlacement, scale, kPoints, 3, kExtent, in, out);
  // The same steps in double precision with the true cosine.
  const double a[3] = {kExtent[0] * scale, kExtent[1] * scale, kExtent[2] * scale};
  const double g[3] = {1 + 0.5, 1, 1};  // the model centre is the gust centre: w = 0
  const double pi2 = 2 * M_PI;
  const double phi[3] = {0.8 * pi2 * 0.9, 0.8 * pi2 * 1.5, 0.8 * pi2 * 1.2};
  const double omega[3] = {3.6230521, 8.250203, 19.577715};
  const double amp[3] = {7.5, 1.7, 1.7};
  const double wind[3] = {0.5, -0.25, 0};
  for (int p = 0; p < 3; ++p) {
    const double qx = 100 + scale * kPoints[p][0], qy = 200 + scale * kPoints[p][1];
    const double nx = qx / a[0] * 0.01, ny = qy / a[1] * 0.01;
    for (int i = 0; i < 3; ++i) {
      // Only x and y enter the phase, not height. For the first point nx = 100 / 30 * 0.01 = 0.033
      // and ny = 0.067, so the bracket is 1.9. The added 4.712389 is three quarters of a turn,
      // which makes the cosine a sine.
      const double theta = ((1 - ny) + (1 - nx)) * omega[i] + phi[i] + 4.712389;
      // wind[i] scales both the swing and a steady lean of 0.1, the fourth wind component. The z
      // wind is 0, so no point moves up or down.
      const double expected = std::cos(theta) * amp[i] * g[i] * wind[i] + wind[i] * 0.1;
      EXPECT_NEAR(out[p][i], expected, 2e-3 * (1 + std::fabs(expected))) << p << " " << i;
    }
    EXPECT_EQ(out[p][3], 0.0f);
  }

  // An influencer at the foot of the model pushes the points away from it; no wind.
  ReactiveMotionInputs push{};
  push.pushStrength = 3.0f;
  push.radiusGrowth = 1.0f;
  const ReactiveInfluencer f = {{95, 200, 0}, 60, {0, 0, 0}, 0.5f};
  push.influencerCount = 1;
  push.influencers = &f;
  R_EvaluateReactiveMotion(kPlacement, 1.0f, kPoints, 3, kExtent, push, out);
  for (int p = 0; p < 3; ++p) {
    double D[3] = {100 + kPoints[p][0] - 95, 200 + kPoints[p][1] - 200, kPoints[p][2]};
    // The height offset counts half and is forced negative, so the push presses points down
    // whichever side of the influencer they are on: 40 becomes -20.
    D[2] = -0.5 * std::fabs(D[2]);
    const double F = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
    const double len = std::sqrt(F);
    const double R = 60, R2 = 0.5 * 60 + 60;
    const double q1 = std::max((R * R - F) / (R * R), 0.0), q2 = std::max((R2 * R2 - F) / (R2 * R2), 0.0);
    // The blend factor is 0 here, so s is q1 and the wider radius of 90 has no effect. For the
    // first point F = 25 and s = 3575 / 3600 = 0.993.
    const double s = (q2 - q1) * 0 + q1;
    double A[3];
    for (int i = 0; i < 3; ++i) A[i] = s * D[i] / len;
    const double len2 = A[0] * A[0] + A[1] * A[1] + A[2] * A[2];
    for (int i = 0; i < 3; ++i) {
      const double e = std::min(len2, 1.0);
      // Unit direction times the squared length capped at 1, times the strength 3: the first point
      // gets 0.986 * 3 = 2.96 along x. The zero test avoids a division by zero for a point out of
      // reach.
      const double expected = len2 > 0 ? A[i] / std::sqrt(len2) * e * 3.0 : 0.0;
      EXPECT_NEAR(out[p][i], expected, 2e-3 * (1 + std::fabs(expected))) << p << " " << i;
    }
  }
}

}  // namespace
