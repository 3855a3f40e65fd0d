// The spline plane over a small straight spline: speed along the path, the corridor, node
// labels, the last node and the heading lookahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/spline.h"
#include "vehicle_fixture.h"

namespace {

std::vector<std::string> g_notified;
void RecordNotify(int32_t entity, const char* label) {
  EXPECT_EQ(entity, kVehicleEnt);
  g_notified.push_back(label);
}

// A straight spline of `count` nodes 1000 units apart from `start` along `dir` (unit).
struct StraightSpline {
  std::vector<CSplineNode> nodes;
  std::vector<std::array<float, 12>> position;
  std::vector<std::array<float, 9>> direction;
  void Build(int count, const float* start, const float* dir, const char* const* labels) {
    nodes.resize(count);
    position.resize(count);
    direction.resize(count);
    for (int k = 0; k < count; ++k) {
      CSplineNode& n = nodes[k];
      n = {};
      n.label = labels[k];
      for (int i = 0; i < 3; ++i) n.origin[i] = start[i] + dir[i] * 1000.0f * static_cast<float>(k);
      n.corridor[0] = 400.0f;
      n.corridor[1] = 200.0f;
      Math_Vec3Copy(dir, n.vector);
      n.segmentLength = 1000.0f;
      std::array<float, 12>& c = position[k];
      c.fill(0.0f);
      for (int i = 0; i < 3; ++i) {
        c[6 + i] = dir[i] * 1000.0f;
        c[9 + i] = n.origin[i];
      }
      n.positionCoefficients = c.data();
      std::array<float, 9>& b = direction[k];
      b.fill(0.0f);
      for (int i = 0; i < 3; ++i) b[6 + i] = dir[i];
      n.directionCoefficients = b.data();
    }
  }
};

class SplinePlaneTest : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    const float start[3] = {0.0f, 0.0f, 1000.0f};
    const float alongX[3] = {1.0f, 0.0f, 0.0f};
    const float alongY[3] = {0.0f, 1.0f, 0.0f};
    const char* labels[4] = {"start", "alpha", "", "omega"};
    const char* none[4] = {nullptr, nullptr, nullptr, nullptr};
    first.Build(4, start, alongX, labels);
    second.Build(3, start, alongY, none);
    splines[0] = {4, 0, 0.0f, first.nodes.data()};
    splines[1] = {3, 0, 0.0f, second.nodes.data()};
    set.count = 2;
    set.splines = splines;
    CSpline_SetSetForTest(&set);
    g_notified.clear();
    BG_SetSplineNodeNotify(&RecordNotify);

    def.type = VEH_TYPE_HELICOPTER;
    def.splinePlane = 1;
    def.collisionRadius = 32.0f;
    def.maxSpeed = 20.0f;  // 352 units/s
    def.maxVerticalSpeed = 1000.0f;
    def.decelSide = def.decelUp = 1.0f;
    def.corridorSpeed[0] = def.corridorSpeed[1] = 10.0f;  // 176 units/s
    def.corridorAccel[0] = def.corridorAccel[1] = 20.0f;
    def.headingSmoothing = 2.0f;
    for (int i = 0; i < 3; ++i) {
      def.rateLimit[i] = 30.0f;
      def.accelLimit[i] = 100.0f;
    }
    def.pitchGain = def.yawGain = def.rollGain = def.rollGainEaseOut = 2.0f;
    def.yawRateToBank = 1.0f;
    def.bankBlendFullBank = 1.0f;
    def.bankFractionScale = 1.0f;
    def.pitchLimit = 20.0f;
    def.bankLimit = 30.0f;
    def.yawErrorScale = 10.0f;
    def.tiltFromStickLateral = def.tiltFromStickVertical = 5.0f;
    def.tiltRateLateral = def.tiltRateVertical = 2.0f;

    Math_Vec3Set(ps->vehicleOrigin, 0.0f, 0.0f, 1000.0f);
    Math_Vec3Set(ps->vehicleMove, 352.0f, 0.0f, 0.0f);
    ps->splineIndex = 1;
  }
  void TearDown() override {
    BG_SetSplineNodeNotify(nullptr);
    CSpline_SetSetForTest(nullptr);
    VehicleFixture::TearDown();
  }

  StraightSpline first, second;
  CSpline splines[2];
  CSplineSet set;
};

TEST_F(SplinePlaneTest, FollowsThePathAtTheSetSpeed) {
  for (int i = 1; i <= 40; ++i) {
    Step(50, 0, 0);
    const float expected = 352.0f * 0.05f * static_cast<float>(i);
    ASSERT_NEAR(ps->vehicleOrigin[0], expected, 0.05f) << "step " << i;
    EXPECT_NEAR(ps->vehicleOrigin[1], 0.0f, 1e-3f);
    EXPECT_NEAR(ps->vehicleOrigin[2], 1000.0f, 1e-3f);
    EXPECT_NEAR(static_cast<float>(ps->splineNode) + ps->splineValues[0], expected / 1000.0f, 1e-4f);
  }
  EXPECT_NEAR(ps->vehicleMove[0], 352.0f, 0.1f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ps->viewAngles[i], ps->vehicleAngles[i]) << "the view is locked to the plane";
}

TEST_F(SplinePlaneTest, LabelledNodesAreAnnouncedOnceInOrderOnTheServer) {
  for (int i = 0; i < 250; ++i) Step(50, 0, 0);
  ASSERT_EQ(g_notified.size(), 2u);
  EXPECT_EQ(g_notified[0], "alpha");
  EXPECT_EQ(g_notified[1], "omega");
  // The last node holds the plane at its origin.
  EXPECT_EQ(ps->splineNode, 3);
  for (int i = 0; i < 40; ++i) Step(50, 0, 0);
  EXPECT_NEAR(ps->vehicleOrigin[0], 3000.0f, 0.5f);
  EXPECT_EQ(ps->splineNode, 3);
  EXPECT_EQ(g_notified.size(), 2u);
}

TEST_F(SplinePlaneTest, ClientSideAnnouncesNothing) {
  g_vehicleSideCallbacks[PMOVE_SIDE_CLIENT] = g_vehicleSideCallbacks[PMOVE_SIDE_SERVER];
  g_entitySideCallbacks[PMOVE_SIDE_CLIENT] = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  for (int i = 0; i < 80; ++i) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
    pm.side = PMOVE_SIDE_CLIENT;
    PlayerMoveLocals pml{};
    pml.stepMsec = 50;
    pml.stepSeconds = 0.05f;
    BG_VehicleMove(&pm, &pml);
  }
  g_vehicleSideCallbacks[PMOVE_SIDE_CLIENT] = VehicleSideCallbacks{};
  g_entitySideCallbacks[PMOVE_SIDE_CLIENT] = EntitySideCallbacks{};
  EXPECT_GT(ps->vehicleOrigin[0], 1000.0f);
  EXPECT_TRUE(g_notified.empty());
}

TEST_F(SplinePlaneTest, StickMovesInsideTheCorridorAndStopsAtItsEdge) {
  Step(50, 0, 0);
  Step(50, 0, 127);  // right: toward -y along +x
  EXPECT_LT(ps->vehicleOrigin[1], 0.0f);
  float farthest = 0.0f;
  for (int i = 0; i < 100; ++i) {
    Step(50, 0, 127);
    farthest = std::min(farthest, ps->vehicleOrigin[1]);
  }
  EXPECT_GE(farthest, -200.0f - 0.01f) << "never beyond the edge";
  EXPECT_NEAR(ps->vehicleOrigin[1], -200.0f, 0.01f) << "held at half the corridor width";
  EXPECT_NEAR(ps->splineValues[1], 0.0f, 0.01f) << "no offset speed at the edge";
  const float y = ps->vehicleOrigin[1];
  for (int i = 0; i < 5; ++i) Step(50, 0, 0);
  EXPECT_NEAR(ps->vehicleOrigin[1], y, 0.01f) << "a released stick keeps the offset";
  EXPECT_NEAR(ps->vehicleOrigin[0], 352.0f * 0.05f * 107.0f, 0.5f) << "the path speed is kept meanwhile";
  for (int i = 0; i < 100; ++i) Step(50, 127, 0);  // up
  EXPECT_NEAR(ps->vehicleOrigin[2], 1100.0f, 0.01f) << "held at half the corridor height";
}

// The stick sets the wanted offset speed; the plane moves off the path only by the smoothed
// offset speed it has reached.
TEST_F(SplinePlaneTest, TheOffsetsMoveAtTheirSmoothedSpeeds) {
  Step(50, 0, 0);
  const float y = ps->vehicleOrigin[1], z = ps->vehicleOrigin[2];
  Step(50, 0, 127);  // right: toward -y along +x
  ASSERT_GT(ps->splineValues[1], 0.0f);
  EXPECT_LT(ps->splineValues[1], 176.0f);
  EXPECT_NEAR(y - ps->vehicleOrigin[1], ps->splineValues[1] * 0.05f, 1e-3f);
  Step(50, 127, 0);  // up
  ASSERT_GT(ps->splineValues[2], 0.0f);
  EXPECT_NEAR(ps->vehicleOrigin[2] - z, ps->splineValues[2] * 0.05f, 1e-3f);
}

TEST_F(SplinePlaneTest, FirstMoveTakesTheLookaheadHeadingUnsmoothed) {
  ps->splineIndex = 2;  // along +y
  Math_Vec3Set(ps->vehicleMove, 0.0f, 352.0f, 0.0f);
  Step(50, 0, 0);
  EXPECT_NEAR(ps->vehicleTilt[3], MATH_PI * 0.5f, 1e-5f);
  EXPECT_NEAR(ps->vehicleTilt[2], 0.0f, 1e-6f);
  // The plane banks into the turn first; the yaw rate follows the bank.
  EXPECT_EQ(ps->vehicleAngularVelocity[1], 0.0f);
  EXPECT_NEAR(ps->vehicleAngularVelocity[2], 100.0f * 0.05f, 1e-4f) << "within the roll acceleration limit";
  float maxYawRate = 0.0f;
  for (int i = 0; i < 300; ++i) {
    Step(50, 0, 0);
    maxYawRate = std::max(maxYawRate, std::fabs(ps->vehicleAngularVelocity[1]));
    EXPECT_LE(std::fabs(ps->vehicleAngles[2]), 30.0f + 0.5f);
  }
  EXPECT_LE(maxYawRate, 30.0f + 1e-3f);
  EXPECT_GT(maxYawRate, 5.0f);
  EXPECT_NEAR(ps->vehicleAngles[1], 90.0f, 2.0f);
}

// One step of the rate controller from a level plane rolled 10 degrees on a straight path, with
// acceleration limits that let the wanted rates through: the path ahead asks for no turn, so
// the bank target is 0 and the roll eases out with its own gain; the pitch target drops by a
// third of the full-bank drop; the yaw rate follows the roll through the bank blend. The
// offset speeds slow down with the deceleration factors.
TEST_F(SplinePlaneTest, TheRateControllerFollowsTheRollAndTheOffsetsSlowWithTheirFactors) {
  def.rollGain = 2.0f;
  def.rollGainEaseOut = 1.5f;
  def.pitchGain = 2.0f;
  def.pitchOffset = 5.0f;
  def.pitchDropFullBank = 6.0f;
  def.bankBlendFullBank = 0.4f;
  def.decelSide = 3.0f;
  def.decelUp = 0.5f;
  for (int i = 0; i < 3; ++i) def.accelLimit[i] = 1e6f;
  ps->vehicleAngles[2] = 10.0f;
  ps->splineValues[1] = 100.0f;  // lateral offset speed
  ps->splineValues[2] = -50.0f;  // vertical offset speed
  Step(50, 0, 0);
  EXPECT_NEAR(ps->vehicleAngularVelocity[2], -10.0f * 1.5f, 1e-3f) << "roll: easing-out gain";
  // Pitch: 5 + 0 - (10 / 30) x 6 = 3 degrees up from 0, times the gain 2.
  EXPECT_NEAR(ps->vehicleAngularVelocity[0], 6.0f, 1e-3f);
  // v = 10 / (20 x 1) = 0.5, blend = 0.5 x 0.4 + 0.5 = 0.7: 30 sin(7) / sin(30).
  EXPECT_NEAR(ps->vehicleAngularVelocity[1], 30.0f * std::sin(7.0f * MATH_DEG2RAD) / 0.5f, 1e-3f);
  // Ratio 20 / 10 = 2 times the factor, decaying toward 0 over 0.05 s.
  EXPECT_NEAR(ps->splineValues[1], 100.0f - 100.0f * 2.0f * 3.0f * 0.05f, 1e-3f);
  EXPECT_NEAR(ps->splineValues[2], -50.0f + 50.0f * 2.0f * 0.5f * 0.05f, 1e-3f);
}

TEST_F(SplinePlaneTest, UnknownSplineHoldsThePlaneStill) {
  for (int32_t index : {0, 3, 900}) {
    ps->splineIndex = index;
    Math_Vec3Set(ps->vehicleOrigin, 5.0f, 6.0f, 700.0f);
    Step(50, 0, 0);
    Step(50, 0, 0);
    EXPECT_NEAR(ps->vehicleOrigin[0], 5.0f + 352.0f * 0.05f * 0.0f, 1e-3f) << index;
    EXPECT_EQ(ps->vehicleMove[0], 0.0f);
    EXPECT_TRUE(g_notified.empty());
  }
}

TEST(SplinePlaneShapeStick, Table) {
  struct Case {
    int8_t bytes[4];
    float out[4];
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 127, 0, 0}, {0, 1, 0, 0}},
      {{0, 20, 127, 0}, {0, 0, 0.98776f, 0}},  // lateral dead zone, none on the vertical
      {{0, 0, 20, 0}, {0, 0, 20.0f / 127.0f, 0}},
      {{0, 127, 127, 0}, {0, 0.70710677f, 0.70710677f, 0}},
  };
  for (const Case& c : cases) {
    float out[4];
    BG_SplinePlaneShapeStick(true, c.bytes, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4f) << int(c.bytes[1]) << "," << int(c.bytes[2]);
  }
}

}  // namespace
