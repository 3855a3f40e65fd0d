// Kinematic movement on a collision map from the map writer: the ground check, a slide against a
// wall, ground following up a ramp, the clip rule, turning in place and the stick drive.
#include <cmath>
#include <iterator>

#include "common/error_trap.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_kinematic.h"

namespace {

using vehtest::VehicleFixture;

class VehicleKinematic : public VehicleFixture {
 protected:
  gentity* Jeep(float x, float y, float z) {
    gentity* ent = Spawn("jeep", "veh_jeep", x, y, z);
    VehicleInstance* veh = ent->vehicleInstance;
    // The move box: half size 40 x 30 x 32 standing on the origin.
    veh->moveBounds[0] = veh->moveBounds[1] = 0.0f;
    veh->moveBounds[2] = 32.0f;
    veh->moveBounds[3] = 40.0f;
    veh->moveBounds[4] = 30.0f;
    veh->moveBounds[5] = 32.0f;
    return ent;
  }
};

TEST(VehicleClip, TheClipRuleKeepsGroundSpeedAndBouncesOffWalls) {
  struct Case {
    float v[3];
    float n[3];
    float out[3];
  };
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      // Flat ground: the horizontal motion is kept as it is.
      {{100, 0, -10}, {0, 0, 1}, {100, 0, 0}},
      // A 45-degree slope taken head on: the motion turns up the slope.
      {{100, 0, 0}, {-s, 0, s}, {100 * s, 0, 100 * s}},
      // A wall: the velocity into it is removed and a little more.
      {{100, 0, 0}, {-1, 0, 0}, {-1.0f, 0, 0}},
      // Moving away from a wall: a little less is removed.
      {{-100, 0, 0}, {-1, 0, 0}, {-100.0f + 100.0f / 1.01f, 0, 0}},
  };
  for (const Case& c : cases) {
    float out[3];
    VEH_ClipVelocity(c.v, c.n, out);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], 1e-3f) << c.v[0] << " " << c.n[0] << " " << i;
  }
}

TEST_F(VehicleKinematic, TheGroundCheckTellsGroundAirAndLeavingTheGround) {
  gentity* ent = Jeep(0, 0, 0.05f);
  VehicleInstance* veh = ent->vehicleInstance;
  EXPECT_FLOAT_EQ(VEH_GroundCheck(ent), 0.7f);
  EXPECT_TRUE(VEH_OnGround());
  EXPECT_TRUE(VEH_OnSteepGround());
  veh->origin[2] = 50.0f;
  EXPECT_FLOAT_EQ(VEH_GroundCheck(ent), 1.0f);
  EXPECT_FALSE(VEH_OnGround());
  // Moving up off the ground counts as no ground.
  veh->origin[2] = 0.05f;
  veh->velocity[2] = 50.0f;
  EXPECT_FLOAT_EQ(VEH_GroundCheck(ent), 1.0f);
  EXPECT_FALSE(VEH_OnGround());
}

TEST_F(VehicleKinematic, AVehicleStuckInTheFloorIsNudgedOut) {
  gentity* ent = Jeep(0, 0, -0.5f);
  VehicleInstance* veh = ent->vehicleInstance;
  VEH_GroundCheck(ent);
  EXPECT_GT(veh->origin[2], -0.5f);
  EXPECT_TRUE(VEH_OnGround());
}

TEST_F(VehicleKinematic, ASlideIntoTheWallStopsAtIt) {
  gentity* ent = Jeep(500, 0, 0.05f);
  VehicleInstance* veh = ent->vehicleInstance;
  veh->velocity[0] = 3000.0f;
  veh->velocity[1] = 500.0f;
  VEH_GroundCheck(ent);
  int32_t hit = 0;
  EXPECT_TRUE(VEH_SlideMoveCheck(ent, true, 0.05f, &hit));
  EXPECT_EQ(hit, WorldEntityNumber);
  EXPECT_LT(veh->origin[0], 600.0f);
  EXPECT_GT(veh->origin[0], 540.0f);
  EXPECT_GT(veh->origin[1], 0.0f);  // the side motion goes on along the wall
  EXPECT_LT(std::fabs(veh->velocity[0]), 50.0f);
}

TEST_F(VehicleKinematic, GroundFollowingOnTheRampPitchesTheBodyUpTheSlope) {
  // The ramp climbs toward -x by 0.5 per unit: facing +x the body points downhill.
  gentity* ent = Jeep(-400, 0, 110);
  VehicleInstance* veh = ent->vehicleInstance;
  veh->moveMode = VEH_MOVE_PATH_CONSTRAINED;
  for (int32_t i = 0; i < 30; ++i) {
    Math_Vec3Copy(veh->angles, veh->prevAngles);
    VEH_FollowGround(ent, veh, false);
  }
  const float slope = std::atan(0.5f) * MATH_RAD2DEG;
  EXPECT_NEAR(veh->angles[0], slope, 1.0f);  // positive pitch looks down
  EXPECT_NEAR(veh->angles[2], 0.0f, 0.1f);
  // On the plane through the wheels: 100 units up at x = -400.
  EXPECT_NEAR(veh->origin[2], 100.0f, 2.0f);
  EXPECT_GT(veh->wheelSurface[0], 0);
}

TEST_F(VehicleKinematic, AWheelOverADropFallsInSteps) {
  gentity* ent = Jeep(0, 0, 0);
  VehicleInstance* veh = ent->vehicleInstance;
  for (float& h : veh->wheelHeight) h = 100.0f;
  VEH_FollowGround(ent, veh, true);
  EXPECT_NEAR(veh->wheelHeight[0], 100.0f - 40.0f * 0.05f, 1e-3f);
  VEH_FollowGround(ent, veh, true);
  EXPECT_NEAR(veh->wheelHeight[0], 98.0f - 80.0f * 0.05f, 1e-3f);
  VEH_FollowGround(ent, veh, false);
  EXPECT_NEAR(veh->wheelHeight[0], 0.0f, 0.2f);  // on the floor, within the trace's surface gap
}

TEST_F(VehicleKinematic, RotateToYawTurnsAtTheRateAndNotifiesOnce) {
  gentity* ent = Spawn("turner", "veh_jeep");
  VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  veh->rotatingToYaw = 1;
  veh->targetYaw = 10.0f;
  int32_t frames = 0;
  while (veh->rotatingToYaw && frames < 100) {
    VEH_RotateToYaw(veh, def);
    ++frames;
  }
  EXPECT_EQ(frames, 4);  // 60 degrees a second: 3 per frame
  EXPECT_FLOAT_EQ(veh->angles[1], 10.0f);
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"rotatedone"});
}

// With a yaw acceleration of 120 and a rate limit of 60, turning 10 degrees from rest speeds up
// by 6 a frame while the error exceeds (rate/120)^2 x 60, then brakes at sqrt(2|c|/120) x 120:
// 0.3, 0.9, 1.8, 3, 4.5, 6.3 far; 7.79, 8.94, 9.74, 10 braking; done on the tenth frame.
TEST_F(VehicleKinematic, RotateToYawWithAnAccelerationSpeedsUpThenBrakesOntoTheTarget) {
  gentity* ent = Spawn("turner", "veh_jeep");
  VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  veh->rotatingToYaw = 1;
  veh->targetYaw = 10.0f;
  veh->yawAccel = 120.0f;
  const float expected[] = {0.3f, 0.9f, 1.8f, 3.0f, 4.5f, 6.3f, 7.78997f, 8.94150f, 9.73843f, 10.0f};
  for (size_t f = 0; f < std::size(expected); ++f) {
    SCOPED_TRACE(f + 1);
    EXPECT_EQ(veh->rotatingToYaw, 1);
    VEH_RotateToYaw(veh, def);
    EXPECT_NEAR(veh->angles[1], expected[f], 1e-3f);
  }
  EXPECT_EQ(veh->rotatingToYaw, 0);
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"rotatedone"});
}

// The stick rules of the drive with the jeep's limits (top speed 400, accel 200, yaw rate 90,
// yaw accel 180), and the recoil's limits while it lasts.
TEST_F(VehicleKinematic, TheStickGivesTheWorkedAccelerations) {
  gentity* ent = Jeep(0, 0, 0.05f);
  VehicleInstance* veh = ent->vehicleInstance;
  veh->moveMode = VEH_MOVE_PLAYER;
  struct Case {
    const char* what;
    int32_t moves[3];
    float v[3], r[3];
    float recoilTime, recoilSpeed, recoilAccel;
    float a[3], w[3];
  };
  const float half = 64.0f / 127.0f;
  const Case cases[] = {
      {"full reverse from rest", {-127, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, {-200, 0, 0}, {0, 0, 0}},
      {"ahead at 10", {127, 0, 0}, {10, 3, 0}, {0, 0, 0}, 0, 0, 0, {200, -60, 0}, {0, 0, 0}},
      {"ahead at 10 under recoil limits", {127, 0, 0}, {10, 0, 20}, {0, 0, 0}, 1, 15, 1000, {100, 0, -100},
       {0, 0, 0}},
      {"left stick near the rate limit", {0, -127, 0}, {0, 0, 0}, {0, 85, 0}, 0, 0, 0, {0, 0, 0}, {0, 100, 0}},
      {"right stick near the rate limit", {0, 127, 0}, {0, 0, 0}, {0, -85, 0}, 0, 0, 0, {0, 0, 0}, {0, -100, 0}},
      {"half right stick from rest", {0, 64, 0}, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, {0, 0, 0}, {0, -9 * half * 20, 0}},
      {"no stick: the yaw rate is braked at the yaw accel", {0, 0, 0}, {0, 0, 0}, {2, 30, 20}, 0, 0, 0, {0, 0, 0},
       {-40, -180, -180}},
      {"facing the view: the rate toward it is not held to the yaw accel", {0, 0, 127}, {0, 0, 0}, {0, 30, 0}, 0, 0,
       0, {0, 0, 0}, {0, -600, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Math_Vec3Copy(c.v, veh->localVelocity);
    Math_Vec3Copy(c.r, veh->angularVelocity);
    veh->recoilTime = c.recoilTime;
    veh->recoilSpeedLimit = c.recoilSpeed;
    veh->recoilAccelLimit = c.recoilAccel;
    float a[3], w[3];
    VEH_DriveAccel(ent, c.moves, a, w);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.a[i], 1e-3f) << "a " << i;
      EXPECT_NEAR(w[i], c.w[i], 1e-2f) << "w " << i;
    }
  }
}

// One frame of the kinematic drive on the floor: the driver's full stick ahead gives one step of
// acceleration (200 x 0.05 = 10 units/s); movement flags 0xc00 hold his input back; without a
// stick the yaw rate 20 brakes by 9 to 11 and the yaw turns by 0.55.
TEST_F(VehicleKinematic, ADriversStickMovesTheVehicleUnlessHisFlagsHoldIt) {
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  UserCmd& cmd = g_clients[0].session.currentCmd;
  struct Case {
    const char* what;
    bool driven;
    uint32_t moveFlags;
    int8_t forward;
    float yawRate;
    float speed, yaw;
  };
  const Case cases[] = {
      {"full stick ahead", true, 0, 127, 0, 10.0f, 30.0f},
      {"flags 0x400 hold the stick", true, 0x400, 127, 0, 0.0f, 30.0f},
      {"flags 0x800 hold the stick", true, 0x800, 127, 0, 0.0f, 30.0f},
      {"no driver", false, 0, 127, 0, 0.0f, 30.0f},
      {"no stick: the turn brakes", true, 0, 0, 20, 0.0f, 30.55f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* ent = Jeep(0, 0, 0.05f);
    VehicleInstance* veh = ent->vehicleInstance;
    veh->moveMode = VEH_MOVE_PLAYER;
    Math_Vec3Set(veh->angles, 0, 30, 0);
    Math_Vec3Copy(veh->angles, veh->prevAngles);
    veh->angularVelocity[1] = c.yawRate;
    EntHandle_Set(&ent->ownerHandle, c.driven ? player : nullptr);
    g_clients[0].playerState = PlayerState{};
    g_clients[0].playerState.moveFlags = c.moveFlags;
    cmd = UserCmd{};
    cmd.moveForward = c.forward;
    VEH_KinematicPlayerDrive(veh);
    EXPECT_NEAR(veh->speed, c.speed, 1e-3f);
    EXPECT_NEAR(veh->angles[1], c.yaw, 1e-3f);
    if (c.speed > 0.0f) {
      // Along the vehicle's yaw of 30 degrees.
      EXPECT_NEAR(std::atan2(veh->velocity[1], veh->velocity[0]) * MATH_RAD2DEG, 30.0f, 0.1f);
    }
    EntHandle_Set(&ent->ownerHandle, nullptr);
    VEH_FreeInstance(ent);
  }
  cmd = UserCmd{};
  g_clients[0].playerState = PlayerState{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehicleKinematic, WithoutADriverTheDriveBrakesAtTheAccelerationLimit) {
  gentity* ent = Jeep(0, 0, 0.05f);
  VehicleInstance* veh = ent->vehicleInstance;
  veh->moveMode = VEH_MOVE_PLAYER;
  veh->localVelocity[0] = 300.0f;
  veh->angularVelocity[1] = 60.0f;
  const int32_t moves[3] = {0, 0, 0};
  float a[3], w[3];
  VEH_DriveAccel(ent, moves, a, w);
  EXPECT_FLOAT_EQ(a[0], -200.0f);   // maxAccel
  EXPECT_FLOAT_EQ(w[1], -180.0f);   // maxYawAccel
  // Full stick ahead asks for one step of acceleration.
  const int32_t ahead[3] = {127, 0, 0};
  VEH_DriveAccel(ent, ahead, a, w);
  EXPECT_FLOAT_EQ(a[0], 200.0f);
  // At the top speed no more is asked.
  veh->localVelocity[0] = 400.0f;
  VEH_DriveAccel(ent, ahead, a, w);
  EXPECT_FLOAT_EQ(a[0], 0.0f);
}

}  // namespace
