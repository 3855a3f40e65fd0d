// Ground vehicles ridden by a player: collision bounds, slides, wheel alignment and the two
// drive models, in a world of a floor or a slope.
#include <gtest/gtest.h>

#include <cmath>

#include "core/math.h"
#include "vehicle_fixture.h"

namespace {

class GroundVehicleTest : public VehicleFixture {
 protected:
  // These numbers give round amounts per 50 ms step: 200 x 0.05 = 10 units per second of speed
  // gained, half of that (5) lost when braking, and 90 x 0.05 = 4.5 degrees turned.
  void SetUp() override {
    VehicleFixture::SetUp();
    def.type = VEH_TYPE_STEERED;
    def.groundSpeed = 400.0f;
    def.groundAccel = 200.0f;
    def.turnRate = 90.0f;
    def.brakeFactor = 0.5f;
    def.wheelTolerance = 8.0f;
    def.boxHalfHeight = 30.0f;
    def.boxHalfWidth = 40.0f;
  }
  void OnFloor() {
    world.AddFloor(0.0f);
    // Resting means sitting at the trace's back-off distance above the floor, not exactly on it.
    ps->vehicleOrigin[2] = MoveWorld::kBackOff;
  }
};

TEST_F(GroundVehicleTest, BoundsByType) {
  // Types 0 and 1 get a box raised by its half height, so its bottom lies at the origin. Types 3
  // and 5 get a cube with the collision radius as half size, centred 9 below the origin. Types 2
  // and 4 get a negative half size, which encloses nothing.
  struct Case {
    int32_t type;
    float mid[3];
    float half[3];
  } cases[] = {
      {0, {0, 0, 30}, {40, 40, 30}},
      {1, {0, 0, 30}, {40, 40, 30}},
      {2, {0, 0, 0}, {-131072, -131072, -131072}},
      {4, {0, 0, 0}, {-131072, -131072, -131072}},
      {5, {0, 0, -9}, {64, 64, 64}},
      {3, {0, 0, -9}, {64, 64, 64}},
  };
  def.collisionRadius = 64.0f;
  for (const Case& c : cases) {
    def.type = c.type;
    PlayerMoveContext pm = Context();
    Bounds b;
    BG_VehicleGetBounds(&pm, &b);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.midPoint[i], c.mid[i]) << "type " << c.type;
      EXPECT_EQ(b.halfSize[i], c.half[i]) << "type " << c.type;
    }
  }
}

TEST_F(GroundVehicleTest, SteeredAcceleratesToTheStickAndSetsFlags) {
  OnFloor();
  for (int i = 0; i < 10; ++i) Step(50, 127, 0);
  // Ten steps at 10 each make 100, still well below the maximum of 400.
  EXPECT_NEAR(ps->vehicleMove[0], 100.0f, 0.01f);
  EXPECT_NEAR(ps->vehicleMove[1], 0.0f, 0.001f);
  EXPECT_EQ(ps->vehicleMove[2], 0.0f);
  EXPECT_GT(ps->vehicleOrigin[0], 20.0f);
  EXPECT_NEAR(ps->vehicleOrigin[2], MoveWorld::kBackOff, 0.01f);
  // An exact comparison, so an extra flag fails too. The definition's flag word is zero here,
  // which is what sets VEHF_DEF_FLAG_CLEAR; it goes away once the word is 1.
  EXPECT_EQ(ps->vehicleFlags, VEHF_ACCELERATING | VEHF_DEF_FLAG_CLEAR | VEHF_MOVED);
  def.flagWord = 1;
  for (int i = 0; i < 200; ++i) Step(50, 127, 0);
  EXPECT_NEAR(Speed2D(), 400.0f, 0.01f) << "the maximum speed caps the throttle";
  EXPECT_EQ(ps->vehicleFlags & VEHF_DEF_FLAG_CLEAR, 0u);
}

TEST_F(GroundVehicleTest, SteeredCoastsDownAtTheBrakeRate) {
  OnFloor();
  ps->vehicleMove[0] = 100.0f;
  Step(50, 0, 0);
  // One braking step takes 200 x 0.5 x 0.05 = 5 from the speed.
  EXPECT_NEAR(ps->vehicleMove[0], 95.0f, 0.01f);
  EXPECT_TRUE(ps->vehicleFlags & VEHF_BRAKING);
  EXPECT_FALSE(ps->vehicleFlags & VEHF_ACCELERATING);
  // With the first step this makes twenty of 5 each, just enough to use up 100. The step after
  // that shows the speed landing on exact zero instead of swinging to the other side.
  for (int i = 0; i < 19; ++i) Step(50, 0, 0);
  EXPECT_NEAR(ps->vehicleMove[0], 0.0f, 0.01f);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleMove[0], 0.0f);
  EXPECT_FALSE(ps->vehicleFlags & VEHF_BRAKING) << "at rest nothing brakes";
}

TEST_F(GroundVehicleTest, SteeredPartialThrottleNeverSlowsDown) {
  OnFloor();
  ps->vehicleMove[0] = 300.0f;
  // Half stick asks for about 64 / 127 x 400 = 202, less than the current 300. The steered model
  // still adds its full 10 rather than slowing toward the lower figure.
  Step(50, 64, 0);
  EXPECT_NEAR(ps->vehicleMove[0], 310.0f, 0.01f);
}

TEST_F(GroundVehicleTest, SteeredTurnsAtTheTurnRate) {
  OnFloor();
  struct Case {
    int8_t right;
    // Yaw grows to the left, so a stick to the right gives a negative turn.
    float yaw;
  } cases[] = {{127, -4.5f}, {-127, 4.5f}, {0, 0.0f}};
  for (const Case& c : cases) {
    ps->vehicleAngles[1] = 0.0f;
    Step(50, 127, c.right);
    EXPECT_NEAR(ps->vehicleAngles[1], c.yaw, 1e-4f);
  }
  ps->vehicleAngles[1] = -178.0f;
  Step(50, 0, 127);
  // -178 - 4.5 is -182.5, which is the same heading as 177.5.
  EXPECT_NEAR(ps->vehicleAngles[1], 177.5f, 1e-3f) << "the yaw wraps";
}

TEST_F(GroundVehicleTest, ZeroMaximumSpeedDoesNotMove) {
  OnFloor();
  def.groundSpeed = 0.0f;
  for (int i = 0; i < 5; ++i) Step(50, 127, 0);
  EXPECT_EQ(Speed2D(), 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[0], 0.0f);
  // The directional model is run from the same resting state, as the steered steps before it must
  // not have moved anything.
  def.type = VEH_TYPE_DIRECTIONAL;
  for (int i = 0; i < 5; ++i) Step(50, 127, 40);
  EXPECT_EQ(Speed2D(), 0.0f);
  EXPECT_EQ(ps->vehicleOrigin[0], 0.0f);
}

TEST_F(GroundVehicleTest, SettlesOnASlopeWithinTheAlignmentLimit) {
  struct Case {
    float normalZ;
    float expectPitch;
  } cases[] = {
      {0.97f, -std::acos(0.97f) * MATH_RAD2DEG},  // about 14 degrees: taken
      {0.90f, -20.0f},                           // about 26 degrees: held at the limit
  };
  for (const Case& c : cases) {
    // The world outlives a pass of the loop, so the previous slope has to go before the next one
    // is added.
    world.brushes.clear();
    world.AddSlope(c.normalZ);
    AddFourWheels(30.0f, 20.0f);
    const float tanA = std::sqrt(1.0f - c.normalZ * c.normalZ) / c.normalZ;
    // The slope rises toward +x and the box reaches 40 that way, so the origin must clear the
    // ground under its front edge. For 0.97 the tangent is about 0.25 and the start height about
    // 10.2.
    Math_Vec3Set(ps->vehicleOrigin, 0.0f, 0.0f, 40.0f * tanA + 0.2f);
    Math_Vec3Set(ps->vehicleAngles, 0.0f, 0.0f, 0.0f);
    Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
    // The pitch approaches the slope over several steps, so the check waits until it has settled.
    // Uphill is a negative pitch.
    for (int i = 0; i < 100; ++i) Step(50, 0, 0);
    EXPECT_NEAR(ps->vehicleAngles[0], c.expectPitch, 0.05f) << c.normalZ;
    EXPECT_NEAR(ps->vehicleAngles[2], 0.0f, 0.01f);
    EXPECT_NEAR(ps->vehicleOrigin[0], 0.0f, 0.5f) << "a gentle slope holds the vehicle";
  }
}

TEST_F(GroundVehicleTest, SteepSlopePullsDownhillAndKeepsVerticalVelocity) {
  // A normal of 0.6 is a slope of about 53 degrees, with a tangent of 0.8 / 0.6 = 1.33. Unlike the
  // gentle slopes above, it does not hold the vehicle.
  world.AddSlope(0.6f);
  const float tanA = 0.8f / 0.6f;
  ps->vehicleOrigin[2] = 40.0f * tanA + 0.2f;
  Step(50, 0, 0);
  EXPECT_LT(ps->vehicleMove[0], 0.0f);
  EXPECT_LT(ps->vehicleMove[2], 0.0f) << "the slope keeps the vertical velocity";
  // Taken after the first step, so the comparison shows that the slide carries on and was not a
  // single push.
  const float x = ps->vehicleOrigin[0];
  for (int i = 0; i < 5; ++i) Step(50, 0, 0);
  EXPECT_LT(ps->vehicleOrigin[0], x);
}

TEST_F(GroundVehicleTest, FewerThanThreeContactsKeepPitchAndRoll) {
  OnFloor();
  // A pitch and roll the flat floor would not give, so an alignment wrongly made from too few
  // points would change them.
  Math_Vec3Set(ps->vehicleAngles, 5.0f, 30.0f, -3.0f);
  Step(50, 0, 0);  // no model: only the centre contact
  EXPECT_EQ(ps->vehicleAngles[0], 5.0f);
  EXPECT_EQ(ps->vehicleAngles[2], -3.0f);
  // One wheel and the centre: no plane either.
  AddFourWheels(30.0f, 20.0f);
  // Without their tags three wheels report no bone. One wheel and the centre are two points, and a
  // plane takes three.
  tags.erase(VEH_TAG_WHEEL + 1);
  tags.erase(VEH_TAG_WHEEL + 2);
  tags.erase(VEH_TAG_WHEEL + 3);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleAngles[0], 5.0f);
  EXPECT_EQ(ps->vehicleAngles[2], -3.0f);
}

TEST_F(GroundVehicleTest, LevelWheelsDecayPitchAndRollTowardZero) {
  OnFloor();
  AddFourWheels(30.0f, 20.0f);
  Math_Vec3Set(ps->vehicleAngles, 10.0f, 0.0f, -10.0f);
  Step(50, 0, 0);
  // In one step ten degrees move one degree toward level, from either side of zero.
  EXPECT_NEAR(ps->vehicleAngles[0], 9.0f, 1e-3f);
  EXPECT_NEAR(ps->vehicleAngles[2], -9.0f, 1e-3f);
}

TEST(VehicleWheelTriple, RejectsOneSideAndCentreDiagonals) {
  // Even numbers are wheels on the left, odd ones on the right, and 6 is the centre. Three wheels
  // of one side lie in a line, as do the centre and two opposite corners (0 and 3, or 1 and 2), so
  // no usable plane comes from them. The order of the three must not matter, which is why 0, 3 and
  // 6 appear in two orders.
  struct Case {
    int32_t a, b, c;
    bool rejected;
  } cases[] = {
      {0, 2, 4, true},  {1, 3, 5, true},  {0, 1, 2, false}, {2, 3, 4, false}, {6, 0, 3, true},
      {3, 6, 0, true},  {1, 2, 6, true},  {6, 0, 1, false}, {6, 0, 2, false}, {1, 6, 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BG_VehicleWheelTripleRejected(c.a, c.b, c.c), c.rejected) << c.a << c.b << c.c;
}

TEST_F(GroundVehicleTest, DirectionalBacksUpWithoutTurning) {
  OnFloor();
  def.type = VEH_TYPE_DIRECTIONAL;
  // Four steps of -10 give -40. The stick points straight behind the view, yet the vehicle
  // reverses instead of turning round to face that way.
  for (int i = 0; i < 4; ++i) Step(50, -127, 0);
  EXPECT_NEAR(ps->vehicleMove[0], -40.0f, 0.01f);
  EXPECT_NEAR(ps->vehicleAngles[1], 0.0f, 1e-4f);
  EXPECT_TRUE(ps->vehicleFlags & VEHF_ACCELERATING);
}

TEST_F(GroundVehicleTest, DirectionalTurnsTowardTheStickAtTheTurnRate) {
  OnFloor();
  def.type = VEH_TYPE_DIRECTIONAL;
  ps->viewAngles[1] = 0.0f;
  // The wanted heading is -90, but one step can turn no more than 4.5 degrees toward it.
  Step(50, 0, 127);  // stick to the right of the view
  EXPECT_NEAR(ps->vehicleAngles[1], -4.5f, 1e-3f);
  // Only the share of the stick along the new heading drives.
  EXPECT_NEAR(Speed2D(), 10.0f, 0.01f);
}

TEST_F(GroundVehicleTest, DirectionalPartialStickSettlesAtItsShareOfTheSpeed) {
  OnFloor();
  def.type = VEH_TYPE_DIRECTIONAL;
  for (int i = 0; i < 200; ++i) Step(50, 64, 0);
  // The directional model scales the speed it settles at: about 201.6 here. Two hundred steps are
  // far more than the twenty or so needed to get there.
  EXPECT_NEAR(Speed2D(), 64.0f / 127.0f * 400.0f, 0.05f);
}

TEST_F(GroundVehicleTest, DirectionalAtRestKeepsItsYawAndBrakes) {
  OnFloor();
  def.type = VEH_TYPE_DIRECTIONAL;
  ps->vehicleAngles[1] = 40.0f;
  ps->viewAngles[1] = 0.0f;
  ps->vehicleMove[0] = 50.0f;
  // With the stick centred there is no wanted heading, so the view's yaw of 0 must not pull the
  // vehicle away from 40. Braking works on the velocity itself, which points along x and not along
  // the heading.
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleAngles[1], 40.0f);
  EXPECT_NEAR(ps->vehicleMove[0], 45.0f, 0.01f);
  EXPECT_TRUE(ps->vehicleFlags & VEHF_BRAKING);
}

TEST_F(GroundVehicleTest, AirborneVehicleFallsAndSetsTheFlag) {
  OnFloor();
  for (int32_t type : {0, 1}) {
    def.type = type;
    // Height, fall speed and flags are put back for the second type, which would otherwise start
    // out already falling.
    ps->vehicleOrigin[2] = 100.0f;
    ps->vehicleMove[2] = 0.0f;
    ps->vehicleFlags = 0;
    Step(50, 127, 0);
    EXPECT_LT(ps->vehicleOrigin[2], 100.0f);
    // One step of falling from rest: gravity times 0.05 s.
    EXPECT_NEAR(ps->vehicleMove[2], -VEH_GRAVITY * 0.05f, 0.01f);
    EXPECT_TRUE(ps->vehicleFlags & VEHF_AIRBORNE) << type;
    EXPECT_EQ(Speed2D(), 0.0f) << "no drive in the air";
  }
}

TEST_F(GroundVehicleTest, SlideInsideSolidStillMovesAndDropsVerticalVelocity) {
  // The box surrounds the origin, so the slide starts inside solid and has no free path to trace.
  world.AddBox(-1000, -1000, -1000, 1000, 1000, 1000);
  PlayerMoveContext pm = Context();
  VehicleMoveState ms{};
  ms.passEntity = kVehicleEnt;
  ms.contentMask = VEH_MASK_GROUND;
  BG_VehicleGetBounds(&pm, &ms.bounds);
  Math_Vec3Set(ms.velocity, 10.0f, 0.0f, 5.0f);
  VehicleGroundTrace gt{};
  EXPECT_TRUE(BG_VehicleSlideMove(&pm, &ms, &gt, false, 0.5f));
  // Half a second at 10 units per second is 5. The upward speed of 5 is dropped, so the height
  // stays at 0.
  EXPECT_EQ(ms.origin[0], 5.0f);
  EXPECT_EQ(ms.origin[2], 0.0f);
  EXPECT_EQ(ms.velocity[2], 0.0f);
  EXPECT_EQ(ms.velocity[0], 10.0f);
}

// A vehicle sunk half a unit into the floor is nudged out; the nudge's trace one unit down finds
// the floor, so the vehicle drives on instead of falling as if in the air.
TEST_F(GroundVehicleTest, ANudgeOutOfSolidLandsOnTheGroundBelow) {
  world.AddFloor(0.0f);
  ps->vehicleOrigin[2] = -0.5f;
  {
    PlayerMoveContext pm = Context();
    VehicleMoveState ms{};
    ms.passEntity = kVehicleEnt;
    ms.contentMask = VEH_MASK_GROUND;
    // The ground trace moves this copy and not the player state, so the full step further down
    // still starts half a unit inside the floor.
    Math_Vec3Copy(ps->vehicleOrigin, ms.origin);
    BG_VehicleGetBounds(&pm, &ms.bounds);
    VehicleGroundTrace gt{};
    BG_VehicleGroundTrace(&pm, &ms, &gt);
    EXPECT_GT(ms.origin[2], 0.0f) << "out of the floor";
    // Being pushed free is not enough: the trace must also report walkable ground, or the step
    // would treat the vehicle as airborne.
    EXPECT_EQ(gt.hasGround, 1);
    EXPECT_EQ(gt.groundPlane, 1);
    EXPECT_EQ(gt.walkable, 1);
    EXPECT_EQ(ms.groundNormal[2], 1.0f);
  }
  Step(50, 127, 0);
  EXPECT_EQ(ps->vehicleFlags & VEHF_AIRBORNE, 0u);
  EXPECT_NEAR(ps->vehicleMove[0], 10.0f, 0.01f) << "one step of the ground acceleration";
  EXPECT_EQ(ps->vehicleMove[2], 0.0f);
}

TEST_F(GroundVehicleTest, SlideAlongAWallKeepsTheParallelPart) {
  OnFloor();
  world.AddBox(60, -500, -10, 100, 500, 200);  // a wall ahead along +x
  ps->vehicleMove[0] = 200.0f;
  ps->vehicleMove[1] = 100.0f;
  // Facing along the velocity, about 26.6 degrees, so the throttle pushes in the direction of
  // travel.
  ps->vehicleAngles[1] = Math_VecToYawSigned(ps->vehicleMove);
  def.groundAccel = 0.0f;  // keep the speed
  for (int i = 0; i < 5; ++i) Step(50, 127, 0);
  // The wall's face is at 60 and the box reaches 40 ahead of the origin, so the origin stops at
  // 20. The sideways speed goes on carrying it along y.
  EXPECT_LE(ps->vehicleOrigin[0], 20.0f);
  EXPECT_GT(ps->vehicleOrigin[1], 10.0f);
}

TEST_F(GroundVehicleTest, NoTurretMeansZeroTurretAngles) {
  OnFloor();
  // Leftover angles, so the zeros after the step must have been written by the step.
  ps->vehicleTurretAngles[0] = 12.0f;
  ps->vehicleTurretAngles[1] = -7.0f;
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleTurretAngles[0], 0.0f);
  EXPECT_EQ(ps->vehicleTurretAngles[1], 0.0f);
}

TEST_F(GroundVehicleTest, TurretStepsTowardTheViewWithinItsLimits) {
  OnFloor();
  // Bone 0, the root, serves as both the player and the barrel tag, with unrotated axes and an
  // origin 40 above the vehicle's.
  AddFourWheels(30.0f, 20.0f);
  def.turretWeapon = 3;
  def.turretTurnRate = 100.0f;
  def.turretYawLimitA = 30.0f;  // left
  def.turretYawLimitB = 10.0f;  // right
  def.turretPitchLimitA = 20.0f;
  def.turretPitchLimitB = 20.0f;
  tags[VEH_TAG_PLAYER] = 0;
  tags[VEH_TAG_BARREL] = 0;
  tagFrames[0] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 40};
  struct Case {
    float viewYaw;
    float yawAfterOne;
    // The turret covers 100 x 0.05 = 5 degrees per step and is then held at 30 to the left or 10
    // to the right. A view only 3 degrees away is reached in one step without overshooting.
    float yawSettled;
  } cases[] = {{90.0f, 5.0f, 30.0f}, {-90.0f, -5.0f, -10.0f}, {3.0f, 3.0f, 3.0f}};
  for (const Case& c : cases) {
    ps->vehicleTurretAngles[0] = ps->vehicleTurretAngles[1] = 0.0f;
    ps->viewAngles[0] = 0.0f;
    ps->viewAngles[1] = c.viewYaw;
    Step(50, 0, 0);
    EXPECT_NEAR(ps->vehicleTurretAngles[1], c.yawAfterOne, 0.01f) << c.viewYaw;
    for (int i = 0; i < 40; ++i) Step(50, 0, 0);
    EXPECT_NEAR(ps->vehicleTurretAngles[1], c.yawSettled, 0.01f) << c.viewYaw;
  }
  // The last case left the yaw at 3, so the zero afterwards shows that losing the barrel resets
  // the angle at once.
  tags.erase(VEH_TAG_BARREL);
  Step(50, 0, 0);
  EXPECT_EQ(ps->vehicleTurretAngles[1], 0.0f) << "no barrel: the turret cannot aim";
}

// The pitch arcs are not alike: the gun looks up no further than the top arc (negative pitch)
// and down no further than the bottom arc.
TEST_F(GroundVehicleTest, TurretPitchStaysBetweenItsTopAndBottomArcs) {
  OnFloor();
  AddFourWheels(30.0f, 20.0f);
  def.turretWeapon = 3;
  def.turretTurnRate = 100.0f;
  def.turretYawLimitA = def.turretYawLimitB = 30.0f;
  def.turretPitchLimitA = 5.0f;   // top
  def.turretPitchLimitB = 15.0f;  // bottom
  tags[VEH_TAG_PLAYER] = 0;
  tags[VEH_TAG_BARREL] = 0;
  tagFrames[0] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 40};
  struct Case {
    float viewPitch;
    float pitchSettled;
  } cases[] = {{-60.0f, -5.0f}, {60.0f, 15.0f}};
  for (const Case& c : cases) {
    // Each view starts from a level gun, so the second case does not begin at the first one's
    // limit.
    ps->vehicleTurretAngles[0] = ps->vehicleTurretAngles[1] = 0.0f;
    ps->viewAngles[0] = c.viewPitch;
    ps->viewAngles[1] = 0.0f;
    // Forty steps of up to 5 degrees are ample to reach either limit, the farther of which is 15
    // away.
    for (int i = 0; i < 40; ++i) Step(50, 0, 0);
    EXPECT_NEAR(ps->vehicleTurretAngles[0], c.pitchSettled, 0.01f) << c.viewPitch;
  }
}

TEST(VehicleStateToEntity, CopiesPositionAnglesFlagsAndTurret) {
  PlayerState ps{};
  Math_Vec3Set(ps.vehicleOrigin, 1, 2, 3);
  Math_Vec3Set(ps.vehicleAngles, 4, 5, 6);
  ps.vehicleFlags = 0x45;
  ps.vehicleTurretAngles[0] = 7.5f;
  ps.vehicleTurretAngles[1] = -8.5f;
  EntityState es;
  // Filled with ones so that a field the copy forgets shows up. That is also how the slot word,
  // still -1 at the end, proves to have been left alone.
  std::memset(&es, 0xff, sizeof(es));
  BG_VehicleStateToEntity(&ps, &es);
  EXPECT_EQ(es.positionTrajectory.type, 1);
  EXPECT_EQ(es.positionTrajectory.startTime, 0);
  EXPECT_EQ(es.positionTrajectory.duration, 0);
  EXPECT_EQ(es.positionTrajectory.base[2], 3.0f);
  EXPECT_EQ(es.positionTrajectory.delta[0], 0.0f);
  EXPECT_EQ(es.angleTrajectory.base[1], 5.0f);
  EXPECT_EQ(es.angleTrajectory.delta[2], 0.0f);
  EXPECT_EQ(es.typeWords[VEH_WORD_FLAGS], 0x45);
  for (int w : {VEH_WORD_BODY_PITCH, VEH_WORD_BODY_ROLL, VEH_WORD_STEER_YAW}) EXPECT_EQ(es.typeWords[w], 0);
  float pitch, yaw;
  // The gun angles are floats kept bit for bit in integer words, so they are copied out as bytes;
  // a numeric conversion would give a meaningless value.
  std::memcpy(&pitch, &es.typeWords[VEH_WORD_GUN_PITCH], 4);
  std::memcpy(&yaw, &es.typeWords[VEH_WORD_GUN_YAW], 4);
  EXPECT_EQ(pitch, 7.5f);
  EXPECT_EQ(yaw, -8.5f);
  EXPECT_EQ(es.typeWords[VEH_WORD_SLOT_AND_DEF], -1) << "the slot word is the vehicle code's";
}

TEST_F(GroundVehicleTest, StepsUpLowLedgesButNotOntoBodies) {
  // Climbing depends on both height and owner: 8 units are climbed on the world or a mover, while
  // the same 8 on a player or an agent stop the vehicle like a wall.
  struct Case {
    uint16_t entity;
    float height;
    bool climbs;
  } cases[] = {
      {2046, 8.0f, true},   // the world
      {60, 8.0f, true},     // a mover
      {2046, 20.0f, false}, // above the step height
      {5, 8.0f, false},     // a player
      {30, 8.0f, false},    // an agent
  };
  for (const Case& c : cases) {
    world.brushes.clear();
    OnFloor();
    MoveBrush& ledge = world.AddBox(60, -500, -10, 2000, 500, c.height);
    ledge.entity = c.entity;
    Math_Vec3Set(ps->vehicleOrigin, 0.0f, 0.0f, MoveWorld::kBackOff);
    Math_Vec3Set(ps->vehicleMove, 200.0f, 0.0f, 0.0f);
    ps->vehicleAngles[1] = 0.0f;
    // Twenty steps at 200 units per second or more cover at least 200 units, plenty to reach the
    // ledge at 60 and be well on top of it.
    for (int i = 0; i < 20; ++i) Step(50, 127, 0);
    if (c.climbs) {
      EXPECT_NEAR(ps->vehicleOrigin[2], c.height + MoveWorld::kBackOff, 0.05f) << c.entity << " " << c.height;
      EXPECT_GT(ps->vehicleOrigin[0], 60.0f);
    } else {
      EXPECT_NEAR(ps->vehicleOrigin[2], MoveWorld::kBackOff, 0.05f) << c.entity << " " << c.height;
      // Blocked at 60 minus the box's half width of 40.
      EXPECT_LE(ps->vehicleOrigin[0], 20.0f + 0.01f);
    }
  }
}

TEST_F(GroundVehicleTest, ClipKeepsAVelocityOffThePlane) {
  struct Case {
    float in[3];
    float normal[3];
    float out[3];
  } cases[] = {
      {{100, 0, -50}, {0, 0, 1}, {100, 0, 0.05f}},   // into the plane: pushed out 0.1 % more
      {{100, 0, 50}, {0, 0, 1}, {100, 0, 0.05f}},    // leaving it: 0.1 % less of the normal part
      {{0, 30, 0}, {1, 0, 0}, {0, 30, 0}},
  };
  for (const Case& c : cases) {
    float out[3];
    BG_VehicleClipVelocity(&def, c.in, c.normal, out);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-4f);
  }
  // A helicopter's horizontal part is held to its maximum speed number.
  def.type = VEH_TYPE_HELICOPTER;
  def.maxSpeed = 50.0f;
  const float in[3] = {300, 400, -10};
  const float up[3] = {0, 0, 1};
  float out[3];
  BG_VehicleClipVelocity(&def, in, up, out);
  // The horizontal speed of 300 and 400 is 500 long and is scaled to 50, giving 30 and 40. The
  // ratio of 0.75 shows that the direction survived.
  EXPECT_NEAR(std::sqrt(out[0] * out[0] + out[1] * out[1]), 50.0f, 1e-3f);
  EXPECT_NEAR(out[0] / out[1], 0.75f, 1e-5f);
}

TEST_F(GroundVehicleTest, PlayerMoveDrivesOnlyARealVehicle) {
  OnFloor();
  struct Case {
    int32_t vehicleEnt;
    // Entity 18 is driven while 17 is not, and 2047 is refused as well. A refused number must
    // leave both the flags and the velocity alone.
    bool moved;
  } cases[] = {{17, false}, {2047, false}, {18, true}, {kVehicleEnt, true}};
  for (const Case& c : cases) {
    ps->vehicleEnt = c.vehicleEnt;
    ps->vehicleFlags = 0;
    Math_Vec3Set(ps->vehicleOrigin, 0.0f, 0.0f, MoveWorld::kBackOff);
    Math_Vec3Set(ps->vehicleMove, 0.0f, 0.0f, 0.0f);
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, 0);
    // This goes through the full player move, since Step calls the vehicle code directly and would
    // drive with whatever number is set.
    BG_PlayerMove(&pm);
    EXPECT_EQ((ps->vehicleFlags & VEHF_MOVED) != 0, c.moved) << c.vehicleEnt;
    EXPECT_EQ(ps->vehicleMove[0] > 0.0f, c.moved) << c.vehicleEnt;
  }
}

}  // namespace
