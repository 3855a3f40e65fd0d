// Player helicopter flight: stick shaping, the acceleration and braking rules, a seated
// driver's yaw, the tilt limits and the collision notifies against a wall.
#include <cmath>
#include <string>
#include <vector>

#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_heli.h"

namespace vehtest {
namespace {

constexpr float kMph = 17.6f;

class VehicleHeliPlayer : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    // The flight reads its settings: registered afresh, at their defaults.
    ResetVehicleDvars();
    VEH_DefineDvars();
    for (const char* n : {"veh_collision", "veh_predictedcollision"}) ScrStr_FromText(n, 0);
    player_ = &g_entities[0];
    player_->isLive = 1;
    player_->gameClient = &g_clients[0];
    player_->entityState.entityNum = 0;
    g_clients[0].playerState = PlayerState{};
  }
  void TearDown() override {
    g_clients[0].playerState = PlayerState{};  // the view turned here is no later test's
    player_->gameClient = nullptr;
    player_->isLive = 0;
    ResetVehicleDvars();
    VehicleFixture::TearDown();
  }
  gentity* SpawnHeli(float x, float y, float z) {
    gentity* ent = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    VEH_SpawnHelicopter(ent, nullptr, "heli", "defaultvehicle");
    ent->vehicleInstance->moveMode = VEH_MOVE_PLAYER;
    return ent;
  }
  gentity* player_ = nullptr;
};

TEST_F(VehicleHeliPlayer, StickShapingKeepsTheLargerComponentAndAppliesDeadZones) {
  struct Case {
    int8_t bytes[4];
    float expected[4];
  };
  const Case cases[] = {
      {{127, 127, 0, 0}, {0.70710677f, 0.70710677f, 0, 0}},
      {{127, 20, 0, 0}, {0.98782599f, 0, 0, 0}},  // the small strafe falls in the dead zone
      {{100, 60, 0, 0}, {0.67519128f, 0.2957033f, 0, 0}},  // the smaller axis shrinks by the difference
      {{0, 0, 20, 127}, {0, 0, 0, 1}},
      {{0, 0, -50, 0}, {0, 0, -0.39370078f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]));
    float s[4];
    VEH_HeliShapeStick(c.bytes, s);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(s[i], c.expected[i], 1e-5f) << i;
  }
}

TEST_F(VehicleHeliPlayer, ForwardStickAcceleratesAtTheLimitUpToTopSpeedAndReleasingBrakes) {
  const float topSpeed = 150 * kMph, accel = 45 * kMph;
  const float rate = accel / topSpeed;
  struct Case {
    float forwardSpeed;
    int8_t stick;
    float expected;
  };
  const Case cases[] = {
      {0, 127, accel},                                  // full acceleration from rest
      {topSpeed, 127, 0},                               // no more at top speed
      {1000, 0, -1000 * rate * 0.5f},                   // released: braking scaled by the forward factor
      {-500, 127, accel},                               // stick against the motion: clamped
  };
  gentity* heli = SpawnHeli(0, 0, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forwardSpeed);
    Math_Vec3Set(heli->vehicleInstance->localVelocity, c.forwardSpeed, 0, 0);
    const int8_t bytes[4] = {0, c.stick, 0, 0};
    float a[3], cmd[3];
    VEH_HeliPlayerControls(heli, player_, true, bytes, a, cmd);
    EXPECT_NEAR(a[0], c.expected, 0.05f);
    EXPECT_NEAR(a[1], 0.0f, 1e-4f);
    EXPECT_NEAR(a[2], 0.0f, 1e-4f);
  }
}

TEST_F(VehicleHeliPlayer, TheTiltStaysWithinTheMaximumPitchAndRoll) {
  gentity* heli = SpawnHeli(0, 0, 500);
  VehicleInstance* veh = heli->vehicleInstance;
  float largest[2] = {0, 0};
  for (int32_t i = 0; i < 200; ++i) {
    const int8_t yaw = static_cast<int8_t>(i % 40 < 20 ? 127 : -127);
    const int8_t bytes[4] = {yaw, 127, static_cast<int8_t>(i < 100 ? 127 : -127), 0};
    Math_Vec3Set(veh->localVelocity, i < 100 ? 2000.0f : -2000.0f, i % 2 ? 2000.0f : -2000.0f, 0);
    veh->angularVelocity[1] = i % 3 ? 120.0f : -120.0f;
    float a[3], c[3];
    VEH_HeliPlayerControls(heli, player_, true, bytes, a, c);
    largest[0] = std::fmax(largest[0], std::fabs(c[0]));
    largest[1] = std::fmax(largest[1], std::fabs(c[2]));
  }
  EXPECT_LE(largest[0], 35.0f + 1e-3f);
  EXPECT_LE(largest[1], 35.0f + 1e-3f);
  EXPECT_GT(largest[0], 10.0f);
  EXPECT_GT(largest[1], 10.0f);
}

TEST_F(VehicleHeliPlayer, ASeatedDriverOnlyTurnsTheHelicopterTowardItsView) {
  gentity* heli = SpawnHeli(0, 0, 500);
  VehicleInstance* veh = heli->vehicleInstance;
  EntHandle_Set(&heli->ownerHandle, player_);
  g_clients[0].playerState.viewAngles[1] = 90.0f;
  for (int32_t i = 0; i < 200; ++i) {
    Math_Vec3Copy(veh->angles, veh->prevAngles);
    VEH_HeliPlayerFrame(veh);
  }
  EXPECT_NEAR(veh->angles[1], 90.0f, 1.0f);
  EXPECT_NEAR(veh->origin[0], 0.0f, 1e-3f);
  EXPECT_NEAR(veh->origin[2], 500.0f, 1e-3f);
  EXPECT_EQ(veh->speed, 0.0f);
  EntHandle_Set(&heli->ownerHandle, nullptr);
}

TEST_F(VehicleHeliPlayer, FlyingAtAWallReportsThePredictedAndTheActualCollision) {
  gentity* heli = SpawnHeli(400, 0, 200);
  VehicleInstance* veh = heli->vehicleInstance;
  EntHandle_Set(&heli->ownerHandle, player_);
  Math_Vec3Set(veh->velocity, 1000, 0, 0);
  Math_Vec3Set(veh->localVelocity, 1000, 0, 0);
  // Without a driver nothing moves.
  EntHandle_Set(&heli->ownerHandle, nullptr);
  VEH_HeliPlayerFrame(veh);
  EXPECT_FLOAT_EQ(veh->origin[0], 400.0f);
  EXPECT_TRUE(Notifies().empty());
  EntHandle_Set(&heli->ownerHandle, player_);
  VEH_HeliPlayerFrame(veh);  // 50 units on: well before the wall, within a second of it
  ASSERT_EQ(NotifyNames(), std::vector<std::string>{"veh_predictedcollision"});
  // The script gets (velocity, normal): still flying at the wall, whose face looks back.
  const Notify& predicted = Notifies()[0];
  EXPECT_EQ(predicted.args, 2);
  ASSERT_EQ(predicted.types[0], SCR_VECTOR);
  ASSERT_EQ(predicted.types[1], SCR_VECTOR);
  EXPECT_NEAR(predicted.vectors[0][0], veh->velocity[0], 1e-3f);
  EXPECT_GT(predicted.vectors[0][0], 900.0f);
  EXPECT_NEAR(predicted.vectors[1][0], -1.0f, 1e-4f);
  EXPECT_NEAR(predicted.vectors[1][2], 0.0f, 1e-4f);
  Notifies().clear();
  for (int32_t i = 0; i < 4; ++i) VEH_HeliPlayerFrame(veh);
  int32_t collisions = 0;
  for (const Notify& n : Notifies())
    if (n.name == "veh_collision") {
      ++collisions;
      // (velocity before the move, unit deviation, hit entity): toward the wall, pushed back
      // by it, and the world is no entity.
      EXPECT_EQ(n.args, 3);
      ASSERT_EQ(n.types[0], SCR_VECTOR);
      ASSERT_EQ(n.types[1], SCR_VECTOR);
      EXPECT_GT(n.vectors[0][0], 0.0f);
      EXPECT_NEAR(n.vectors[1][0], -1.0f, 1e-3f);
      EXPECT_EQ(n.types[2], SCR_UNDEFINED);
    }
  EXPECT_GE(collisions, 1);
  EXPECT_LE(veh->origin[0], 600.0f - 50.0f + 0.5f);  // stopped by the wall's face
  EntHandle_Set(&heli->ownerHandle, nullptr);
}

// Settings at their defaults: top speed 150 mph (2640 u/s), acceleration 45 mph/s (792), so
// the horizontal rate is 0.3; vertical 65 mph and 30 mph/s (1144, 528), rate 6/13; braking
// factors 0.5 forward, 1 sideways, 1.5 up; tilt from acceleration and deceleration 2, from
// velocity 1; tilt speed 1.2 and momentum 0.4 (spring 3); 35 degrees of pitch and roll; yaw
// rate 120 and yaw acceleration 90 (rate 0.75).
TEST_F(VehicleHeliPlayer, RemoteControlsGiveTheWorkedAccelerationsYawAndTiltOfOneStep) {
  struct Case {
    const char* what;
    int8_t bytes[4];  // yaw, forward, side, vertical
    float local[3];
    float yawRate;
    float fwdAndYaw;
    float accel[3];
    float command[3];  // pitch, yaw acceleration, roll
  };
  // The tilt springs from rest: its first step moves it by target x 3 x 0.05 x 0.05 / 2, so
  // the pitch is 35 x 0.00375 x the pitch input (and the roll the same of the roll input,
  // the right vector of yaw 0 being -y).
  const Case cases[] = {
      // 32/127 forward: w.x = 665.2, acceleration toward it 665.2 x 0.3 = 199.6; pitch input
      // 199.6 / 792 x 2 = 0.504.
      {"forward stick from rest", {0, 32, 0, 0}, {0, 0, 0}, 0, 0, {199.559f, 0, 0}, {0.066142f, 0, 0}},
      // Sliding sideways at half speed without a stick: braking -1320 x 0.3 x 1 = -396; roll
      // input -396 / 792 x 2 + 0.5 = -0.5.
      {"side slide brakes", {0, 0, 0, 0}, {0, 1320, 0}, 0, 0, {0, -396, 0}, {0, 0, -0.065625f}},
      // Forward at half speed: braking -1320 x 0.3 x 0.5 = -198, its tilt cancelling the
      // velocity's; turning at 60 with the forward-and-yaw roll 1: roll input
      // -(60/120) x 0.5 = -0.25; the yaw rate brakes at the yaw acceleration limit.
      {"forward and yaw roll", {0, 0, 0, 0}, {1320, 0, 0}, 60, 1, {-198, 0, 0}, {0, -90, -0.0328125f}},
      // Yaw axis 64/127: request 60.47, reached from 0 at rate 0.75 in 0.05 s: 2.268 more,
      // so a yaw acceleration of 45.35.
      {"yaw axis", {64, 0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0}, {0, 45.354f, 0}},
      // Rising at 300 without a stick brakes 1.5 times harder: -300 x 6/13 x 1.5.
      {"rising without stick", {0, 0, 0, 0}, {0, 0, 300}, 0, 0, {0, 0, -207.692f}, {0, 0, 0}},
      {"sinking without stick", {0, 0, 0, 0}, {0, 0, -300}, 0, 0, {0, 0, 207.692f}, {0, 0, 0}},
      // Full up stick: w.z = 1144. Below it the climb is not braking: (1144 - 100) x 6/13.
      {"climbing toward the stick", {0, 0, 0, 127}, {0, 0, 100}, 0, 0, {0, 0, 481.846f}, {0, 0, 0}},
      {"climbing below the stick", {0, 0, 0, 127}, {0, 0, 800}, 0, 0, {0, 0, 158.769f}, {0, 0, 0}},
      // Above it, braking: (1144 - 1500) x 6/13 x 1.5.
      {"climbing above the stick", {0, 0, 0, 127}, {0, 0, 1500}, 0, 0, {0, 0, -246.462f}, {0, 0, 0}},
  };
  gentity* heli = SpawnHeli(0, 0, 500);
  VehicleInstance* veh = heli->vehicleInstance;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloat(vehHelicopterTiltFromFwdAndYaw, c.fwdAndYaw);
    Math_Vec3Set(veh->heliTilt, 0, 0, 0);
    veh->heliTiltRate[0] = veh->heliTiltRate[1] = 0;
    Math_Vec3Set(veh->angles, 0, 0, 0);
    Math_Vec3Set(veh->prevAngles, 0, 0, 0);
    Math_Vec3Copy(c.local, veh->localVelocity);
    veh->angularVelocity[1] = c.yawRate;
    float a[3], cmd[3];
    VEH_HeliPlayerControls(heli, player_, true, c.bytes, a, cmd);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.accel[i], 0.01f) << i;
      EXPECT_NEAR(cmd[i], c.command[i], 1e-3f) << i;
    }
  }
}

TEST_F(VehicleHeliPlayer, TheHoverJitterStepsTowardItsTargetAndChangesItOnlyAfterItsTime) {
  level.time = 5000;
  HeliJitter j{};
  // Without periods nothing moves, not even what an earlier jitter left.
  j.current[0] = 2.0f;
  j.step[0] = 1.0f;
  VEH_HeliUpdateJitter(&j);
  EXPECT_EQ(j.current[0], 2.0f);
  EXPECT_EQ(j.smoothed[0], 0.0f);

  // Due (its time before the level's): a period of 200 ms, so the step to the new target is a
  // quarter of the way a frame; an axis without amplitude goes back to 0.
  j.minPeriodMs = j.maxPeriodMs = 200;
  j.nextChangeTime = 4999;
  Math_Vec3Set(j.amplitude, 0, 4, 0);
  VEH_HeliUpdateJitter(&j);
  EXPECT_EQ(j.nextChangeTime, 5200);
  EXPECT_FLOAT_EQ(j.step[0], -0.5f);
  EXPECT_FLOAT_EQ(j.current[0], 1.5f);
  EXPECT_LE(std::fabs(j.step[1]), 1.0f);  // a target within [-4, 4)
  EXPECT_FLOAT_EQ(j.current[1], j.step[1]);
  EXPECT_EQ(j.step[2], 0.0f);
  // The applied value follows at the jerkiness 0.3 over a frame.
  EXPECT_FLOAT_EQ(j.smoothed[0], 1.5f * 0.3f * 0.05f);

  // At its time exactly (not before) the target stays: the same step again.
  const float step1 = j.step[1];
  level.time = 5200;
  VEH_HeliUpdateJitter(&j);
  EXPECT_EQ(j.nextChangeTime, 5200);
  EXPECT_FLOAT_EQ(j.current[0], 1.0f);
  EXPECT_FLOAT_EQ(j.step[1], step1);

  // A shortest period of 0 or less becomes 50.
  j.minPeriodMs = -5;
  j.maxPeriodMs = 300;
  level.time = 6000;
  VEH_HeliUpdateJitter(&j);
  EXPECT_EQ(j.minPeriodMs, 50);
  EXPECT_GE(j.nextChangeTime, 6050);
  EXPECT_LT(j.nextChangeTime, 6300);
}

TEST_F(VehicleHeliPlayer, SoftCollisionTakesTheAccelerationOutOfTheWallAndSteersToTheFreePoint) {
  // One second ahead (the look-ahead) at 500 u/s the wall's face at x 600 is reached.
  gentity* heli = SpawnHeli(300, 1500, 200);
  VehicleInstance* veh = heli->vehicleInstance;
  const float front = veh->moveBounds[0] + veh->moveBounds[3];  // mid point plus half size
  const float free = 600.0f - front;  // where the look-ahead move ends
  struct Case {
    const char* what;
    float velocity[3];
    float accel[3];
    float expected[3];
  };
  const float steer = ((free - 300.0f) - 500.0f) * 20.0f;
  const Case cases[] = {
      // Into the wall: what pushes along the blocked way (all of x) goes, then the steering.
      {"toward the wall", {500, 0, 0}, {100, 50, 0}, {steer, 50, 0}},
      // Already away from the wall: nothing taken out, the steering still added.
      {"accelerating away", {500, 0, 0}, {-100, 50, 0}, {-100 + steer, 50, 0}},
      // Flying away from it: nothing blocks the look-ahead.
      {"flying away", {-500, 0, 0}, {100, 50, 0}, {100, 50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Math_Vec3Copy(c.velocity, veh->velocity);
    float a[3];
    Math_Vec3Copy(c.accel, a);
    VEH_HeliSoftCollision(heli, a);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], c.expected[i], 5.0f) << i;
    // The probe leaves the helicopter where and as it was.
    EXPECT_FLOAT_EQ(veh->origin[0], 300.0f);
    EXPECT_FLOAT_EQ(veh->velocity[0], c.velocity[0]);
  }
}

}  // namespace
}  // namespace vehtest
