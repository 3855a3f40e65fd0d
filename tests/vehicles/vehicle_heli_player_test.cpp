// Player helicopter flight: stick shaping, the acceleration and braking rules, a seated
// driver's yaw, the tilt limits and the collision notifies against a wall.
#include <cmath>
#include <string>
#include <vector>

#include "vehicle_fixture.h"
#include "vehicles/veh_heli.h"

namespace vehtest {
namespace {

constexpr float kMph = 17.6f;

class VehicleHeliPlayer : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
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
  EXPECT_EQ(Notifies()[0].args, 2);
  Notifies().clear();
  for (int32_t i = 0; i < 4; ++i) VEH_HeliPlayerFrame(veh);
  int32_t collisions = 0;
  for (const Notify& n : Notifies())
    if (n.name == "veh_collision") {
      ++collisions;
      EXPECT_EQ(n.args, 3);
    }
  EXPECT_GE(collisions, 1);
  EXPECT_LE(veh->origin[0], 600.0f - 50.0f + 0.5f);  // stopped by the wall's face
  EntHandle_Set(&heli->ownerHandle, nullptr);
}

}  // namespace
}  // namespace vehtest
