// The player-driven helicopter in open air: hovering, climbing, yawing after the view, the
// tilt spring's bounds, steering targets and the stick shaping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "vehicle_fixture.h"

namespace {

constexpr int32_t kTargetEnt = 300;
float g_targetOrigin[3];

// Answers for kTargetEnt alone; on any other entity it returns false and leaves out unwritten.
// Tests move the target by changing g_targetOrigin between steps.
bool TargetOrigin(int32_t, int32_t entity, float* out) {
  if (entity != kTargetEnt) return false;
  Math_Vec3Copy(g_targetOrigin, out);
  return true;
}

// The definition's speeds and accelerations are 1/17.6 of the units/s figures beside them: 50 x
// 17.6 = 880. Expected values below are built from those converted figures, so changing a limit
// here means reworking the formulas in the tests.
class HelicopterTest : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    g_entitySideCallbacks[PMOVE_SIDE_SERVER].entityOrigin = &TargetOrigin;
    def.type = VEH_TYPE_HELICOPTER;
    def.collisionRadius = 64.0f;
    def.maxSpeed = 50.0f;          // 880 units/s
    def.maxVerticalSpeed = 20.0f;  // 352
    def.maxAccel = 25.0f;          // 440
    def.maxVerticalAccel = 10.0f;  // 176
    // With these factors at 1 the release rate is plain acceleration over speed: 440 / 880
    // horizontally and 176 / 352 vertically, both 0.5 per second. A 50 ms step therefore closes
    // 2.5% of the gap to the wanted velocity, which is where 0.975 comes from.
    def.decelForward = def.decelSide = def.decelUp = 1.0f;
    def.maxYawRate = 90.0f;
    def.maxYawAccel = 180.0f;
    def.tiltFromVelocity = 0.5f;
    def.tiltFromStick = 0.5f;
    def.tiltFromAccel = 0.5f;
    def.tiltFromDecel = 0.5f;
    def.tiltFromForwardYaw = 1.0f;
    def.tiltForwardYawSpeedFraction = 0.5f;
    def.tiltSpeed = 0.3f;
    def.tiltMomentum = 3.0f;
    def.maxPitch = 20.0f;
    def.maxRoll = 30.0f;
    def.pitchOffset = 2.0f;
    Math_Vec3Set(ps->vehicleOrigin, 0.0f, 0.0f, 1000.0f);
  }
};

// The origin is compared exactly, so even a rounding-sized drift over the 20 steps fails.
TEST_F(HelicopterTest, HoversInPlaceWithTheStickAtRest) {
  for (int i = 0; i < 20; ++i) Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleOrigin[0], 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[1], 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[2], 1000.0f);
  EXPECT_NEAR(ps->vehicleAngles[0], 2.0f, 1e-5f) << "the resting pitch is the offset";
  // Masking and comparing with the same mask requires both flags to be set, not just one.
  EXPECT_EQ(ps->vehicleFlags & (VEHF_MOVED | VEHF_DEF_FLAG_CLEAR), VEHF_MOVED | VEHF_DEF_FLAG_CLEAR);
}

TEST_F(HelicopterTest, ReleasedStickDecaysTheVelocity) {
  ps->vehicleMove[0] = 400.0f;
  float last = 400.0f;
  // The first step takes 400 to 390, a loss of 10 against the 22 the limit allows. After 40 steps
  // about 145 is left.
  for (int i = 0; i < 40; ++i) {
    Step(50, 0, 0);
    EXPECT_LT(ps->vehicleMove[0], last);
    EXPECT_GE(ps->vehicleMove[0], 0.0f);
    EXPECT_GE(last - ps->vehicleMove[0], 0.0f);
    EXPECT_LE(last - ps->vehicleMove[0], 440.0f * 0.05f + 1e-3f) << "within the acceleration limit";
    last = ps->vehicleMove[0];
  }
  // The release decays at acceleration / speed = 0.5 per second.
  EXPECT_NEAR(last, 400.0f * std::pow(0.975f, 40.0f), 0.5f);
}

TEST_F(HelicopterTest, ClimbsAndSinksWithTheButtons) {
  struct Case {
    uint32_t buttons;
    // One step from rest gains 176 x 0.05 = 8.8. Holding both buttons cancels out.
    float vz;
  } cases[] = {{0x4000, 8.8f}, {0x8000, -8.8f}, {0xC000, 0.0f}, {0, 0.0f}};
  for (const Case& c : cases) {
    // Each case restarts from rest, since speed left by the previous button would shift the
    // one-step result.
    Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
    ps->vehicleOrigin[2] = 1000.0f;
    Step(50, 0, 0, c.buttons);
    EXPECT_NEAR(ps->vehicleMove[2], c.vz, 1e-3f) << c.buttons;
  }
  Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 200; ++i) Step(50, 0, 0, 0x4000);
  // 0.975 to the power 200 is about 0.006, so after 10 s the climb is near 349.8 and still below
  // 352.
  EXPECT_NEAR(ps->vehicleMove[2], 352.0f * (1.0f - std::pow(0.975f, 200.0f)), 0.1f)
      << "the climb approaches the vertical speed";
  EXPECT_LE(ps->vehicleMove[2], 352.0f);
  def.hover = 1;
  Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
  ps->vehicleOrigin[2] = 1000.0f;
  Step(50, 0, 0, 0x4000);
  EXPECT_EQ(ps->vehicleMove[2], 0.0f) << "a hovering helicopter has no up and down control";
}

TEST_F(HelicopterTest, YawFollowsTheViewWithinItsRateAndAcceleration) {
  // Just under a half turn, so the short way round is unambiguously positive.
  ps->viewAngles[1] = 170.0f;
  float lastRate = 0.0f;
  float maxRate = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Step(50, 0, 0);
    const float rate = ps->vehicleAngularVelocity[1];
    // The rate may change by at most 180 x 0.05 = 9 degrees/s in one step.
    EXPECT_LE(std::fabs(rate - lastRate), 180.0f * 0.05f + 1e-3f);
    maxRate = std::max(maxRate, std::fabs(rate));
    lastRate = rate;
  }
  EXPECT_LE(maxRate, 90.0f + 1e-3f);
  // A lower bound as well, because a helicopter that hardly turned would meet both limits.
  EXPECT_GT(maxRate, 30.0f);
  EXPECT_NEAR(ps->vehicleAngles[1], 170.0f, 0.5f);
}

TEST_F(HelicopterTest, TiltStaysWithinItsLimits) {
  // Gains ten times the fixture's and a much higher momentum push the spring hard against its
  // bounds.
  def.tiltFromVelocity = def.tiltFromStick = def.tiltFromAccel = def.tiltFromDecel = 5.0f;
  def.tiltMomentum = 40.0f;
  ps->viewAngles[1] = 120.0f;
  float minPitch = 1e9f, maxPitch = -1e9f, maxRoll = 0.0f;
  for (int i = 0; i < 150; ++i) {
    // Forward reverses once after 4 s and right flips every 0.75 s, so both tilt axes are driven
    // in both directions.
    Step(50, i < 80 ? 127 : -127, i % 30 < 15 ? 127 : -127);
    minPitch = std::min(minPitch, ps->vehicleAngles[0]);
    maxPitch = std::max(maxPitch, ps->vehicleAngles[0]);
    maxRoll = std::max(maxRoll, std::fabs(ps->vehicleAngles[2]));
    EXPECT_LE(std::fabs(ps->vehicleTilt[0]), 1.0f);
    EXPECT_LE(std::fabs(ps->vehicleTilt[1]), 1.0f);
  }
  // The pitch range is centred on the offset, not on zero: 2 - 20 = -18 up to 2 + 20 = 22.
  EXPECT_GE(minPitch, 2.0f - 20.0f - 1e-3f);
  EXPECT_LE(maxPitch, 2.0f + 20.0f + 1e-3f);
  EXPECT_LE(maxRoll, 30.0f + 1e-3f);
  EXPECT_GT(maxPitch, 15.0f) << "the stick does tilt the helicopter";
  EXPECT_GT(maxRoll, 10.0f);
}

TEST_F(HelicopterTest, ForwardStickFliesAlongTheYaw) {
  // Yaw and view start equal, leaving no turn to make; forward is then purely +y and any speed
  // along x is an error.
  ps->vehicleAngles[1] = 90.0f;
  ps->viewAngles[1] = 90.0f;
  for (int i = 0; i < 100; ++i) Step(50, 127, 0);
  EXPECT_NEAR(ps->vehicleMove[0], 0.0f, 1.0f);
  EXPECT_NEAR(ps->vehicleMove[1], 880.0f * (1.0f - std::pow(0.975f, 100.0f)), 0.5f);
  EXPECT_GT(ps->vehicleOrigin[1], 1000.0f);
}

TEST_F(HelicopterTest, ZeroMaximumSpeedDoesNotMove) {
  def.maxSpeed = 0.0f;
  def.maxVerticalSpeed = 0.0f;
  // Stick and climb button all ask for motion, so only the zero maxima keep the origin fixed. The
  // finite check below catches a division by zero speed reaching the tilt.
  for (int i = 0; i < 10; ++i) Step(50, 127, 127, 0x4000);
  EXPECT_EQ(ps->vehicleOrigin[0], 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[1], 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[2], 1000.0f);
  EXPECT_TRUE(std::isfinite(ps->vehicleAngles[0]) && std::isfinite(ps->vehicleAngles[2]));
}

TEST_F(HelicopterTest, SteeringTargetDrivesUntilNearThenReturnsControl) {
  ps->vehicleTargetEnt = kTargetEnt;
  Math_Vec3Set(g_targetOrigin, 2000.0f, 0.0f, 1000.0f);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleTargetEnt, kTargetEnt);
  EXPECT_GT(ps->vehicleMove[0], 0.0f) << "flies toward the target without a stick";
  // Placed relative to the current origin because the first step has already moved the helicopter.
  Math_Vec3Set(g_targetOrigin, ps->vehicleOrigin[0] + 30.0f, 0.0f, 1000.0f);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleTargetEnt, 2047) << "a target within 50 units is dropped";
  // One being left behind is dropped as well.
  ps->vehicleTargetEnt = kTargetEnt;
  // Moving along +x with the target some 2000 units behind: here the direction of travel ends the
  // steering, not the distance.
  Math_Vec3Set(ps->vehicleMove, 100.0f, 0.0f, 0.0f);
  Math_Vec3Set(g_targetOrigin, -2000.0f, 0.0f, 1000.0f);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleTargetEnt, 2047);
}

// The vertical stick toward a target is scaled by the definition's raw vertical acceleration:
// 100 units to climb within a lookahead of 1 s saturates it at 10.
TEST_F(HelicopterTest, ASteeringTargetAboveGivesTheFullClimbStick) {
  def.lookaheadTime = 1.0f;
  Math_Vec3Set(g_targetOrigin, 0.0f, 2000.0f, 1100.0f);
  // The steering function is called directly so its stick can be read, which means the step time
  // and the origin in the move state have to be filled in by hand.
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0);
  PlayerMoveLocals pml{};
  pml.stepMsec = 50;
  pml.stepSeconds = 0.05f;
  VehicleMoveState ms{};
  Math_Vec3Copy(ps->vehicleOrigin, ms.origin);
  float stick[4];
  // Asserted, since stick is uninitialised and must not be read after a failed call.
  ASSERT_TRUE(BG_HelicopterSteerToTarget(&pm, &pml, &ms, kTargetEnt, stick));
  EXPECT_NEAR(stick[0], 0.0f, 1e-5f);
  EXPECT_NEAR(stick[1], -1.0f, 1e-5f);  // the target lies to the left of yaw 0
  EXPECT_FLOAT_EQ(stick[2], 1.0f);
  EXPECT_EQ(stick[3], 0.0f);
}

TEST(HelicopterVerticalStick, Table) {
  struct Case {
    // Speed, acceleration, height to gain, lookahead, step time and expected stick. Rows with dz
    // of 0 brake the present speed within one step: -(-2) / 0.05 = 40, over 100 gives 0.4, while a
    // speed of 10 gives -2 and is clamped to -1. When the time to divide by is 0 the result is
    // plus or minus the acceleration itself, outside the usual -1 to 1.
    float v, a, dz, T, dt, out;
  } cases[] = {
      {0, 0, 100, 1, 0.05f, 0},        // no acceleration
      {0, 100, 50, 1, 0.05f, 0.5f},    // dz / T within the acceleration
      {0, 100, 500, 1, 0.05f, 1},      // clamped
      {20, 100, -500, 2, 0.05f, -1},
      {0, 100, 50, 0, 0.05f, 100},     // no lookahead: the raw acceleration by sign
      {0, 100, -50, 0, 0.05f, -100},
      {10, 100, 0, 1, 0.05f, -1},      // braking a climb harder than allowed
      {-2, 100, 0, 1, 0.05f, 0.4f},
      {3, 100, 0, 1, 0, -100},
      {-3, 100, 0, 1, 0, 100},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(BG_HelicopterVerticalStick(c.v, c.a, c.dz, c.T, c.dt), c.out, 1e-5f)
        << c.v << " " << c.a << " " << c.dz << " " << c.T << " " << c.dt;
}

TEST(HelicopterShapeStick, Table) {
  // The diagonal is normalised: f is about 0.893 and r about 0.450. With scaling on, the weaker
  // axis is also reduced by the difference of the two, 0.450 x (1 - 0.443) = 0.251, and the
  // stronger one is kept.
  const float f = 127.0f / std::sqrt(127.0f * 127.0f + 64.0f * 64.0f);
  const float r = 64.0f / 127.0f * f;
  struct Case {
    int8_t bytes[4];
    bool scale;
    // A right of 20 falls in the dead zone yet still shortens forward to about 0.988, so the
    // length is taken before the dead zone. The last byte keeps its full -1 beside an up of 30, so
    // that pair is not normalised together.
    float out[4];
  } cases[] = {
      {{127, 0, 0, 0}, true, {1, 0, 0, 0}},
      {{127, 127, 0, 0}, true, {0.70710677f, 0.70710677f, 0, 0}},  // the square maps onto a circle
      {{127, 20, 0, 0}, true, {0.98776f, 0, 0, 0}},                // right dead zone
      {{127, 64, 0, 0}, false, {f, r, 0, 0}},
      {{127, 64, 0, 0}, true, {f, r * (1.0f - (f - r)), 0, 0}},
      {{-64, 127, 0, 0}, true, {-r * (1.0f - (f - r)), f, 0, 0}},
      {{0, 0, 30, -127}, true, {0, 0, 0, -1}},                     // up dead zone
  };
  for (const Case& c : cases) {
    float out[4];
    BG_HelicopterShapeStick(c.scale, c.bytes, out);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4f) << int(c.bytes[0]) << "," << int(c.bytes[1]);
  }
}

TEST_F(HelicopterTest, ObstacleAheadIsNotFlownInto) {
  world.AddBox(600, -2000, 0, 800, 2000, 3000);  // a wall ahead
  // Three seconds of this stick would cover about 1300 units in open air, well past the wall. The
  // centre has to stop a collision radius short of it, at 536.
  for (int i = 0; i < 60; ++i) Step(50, 127, 0);
  EXPECT_LT(ps->vehicleOrigin[0], 600.0f - 64.0f + 0.5f);
  EXPECT_TRUE(std::isfinite(ps->vehicleOrigin[0]));
}

TEST_F(HelicopterTest, TerrainFollowingHoverHoldsAHeightOverTheGround) {
  def.hover = 1;
  def.terrainFollow = 1;
  def.lookaheadTime = 1.0f;
  world.AddFloor(0.0f).contents = 0x201;
  ps->vehicleOrigin[2] = 400.0f;
  // 20 s, enough to sink from 400 and settle before the height is measured.
  for (int i = 0; i < 400; ++i) Step(50, 0, 0);
  // The lookahead aims 100 units over the spot where the collision box would rest.
  const float rest = 9.0f + 64.0f + MoveWorld::kBackOff;
  EXPECT_NEAR(ps->vehicleOrigin[2], rest + 100.0f, 2.0f);
  EXPECT_LE(std::fabs(ps->vehicleMove[2]), 1.0f);
  // The ground rises ahead by less than the step height: the helicopter flies on over it and
  // settles at the same height over the new ground (the raw vertical speed limits the climb).
  world.AddBox(800, -2000, -10, 40000, 2000, 100).contents = 0x201;
  for (int i = 0; i < 600; ++i) Step(50, 127, 0);
  // Well beyond the edge at 800, so the final height is measured over the raised ground.
  EXPECT_GT(ps->vehicleOrigin[0], 1000.0f);
  EXPECT_NEAR(ps->vehicleOrigin[2], 100.0f + rest + 100.0f, 3.0f);
  EXPECT_LE(std::fabs(ps->vehicleMove[2]), 20.0f + 1e-3f);
}

TEST_F(HelicopterTest, HoverLookaheadBrakesShortOfAWallDespiteTheStick) {
  def.hover = 1;
  def.lookaheadTime = 1.0f;
  world.AddBox(600, -2000, 0, 800, 2000, 3000).contents = 0x201;
  ps->vehicleMove[0] = 400.0f;
  float closest = 1e9f;
  for (int i = 0; i < 20; ++i) {
    Step(50, 127, 0);
    closest = std::min(closest, 600.0f - 64.0f - ps->vehicleOrigin[0]);
  }
  // Unbraked, 400 units/s plus full stick would cover roughly 500 of the 536 units in this second
  // and leave only about 30.
  EXPECT_GT(closest, 60.0f);
  // Within the lookahead the velocity is set to reach the contact point in the lookahead time:
  // the stick's push into the wall is taken out rather than added.
  ps->vehicleOrigin[0] = 200.0f;
  // Position, velocity and tilt are all reset so that the single step below does not depend on the
  // run before it.
  Math_Vec3Set(ps->vehicleMove, 400.0f, 0.0f, 0.0f);
  Math_Vec3Set(ps->vehicleTilt, 0.0f, 0.0f, 0.0f);
  ps->vehicleTilt[3] = 0.0f;
  Step(50, 127, 0);
  const float contact = 600.0f - 64.0f - MoveWorld::kBackOff;
  // About 336 units/s with a lookahead of 1 s. That is a drop of some 64 in one step, more than
  // the 22 of the ordinary acceleration limit, where the stick alone would have raised the speed
  // to 412.
  EXPECT_NEAR(ps->vehicleMove[0], contact - 200.0f, 1.0f);
}

}  // namespace
