// Helicopter goal flight: precise stops, hovering, turn braking, yaw rules, the idle drift and
// the helicopter spawn.
#include <cmath>
#include <string>
#include <vector>

#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_seats.h"

namespace vehtest {
namespace {

constexpr float kMph = 17.6f;

class VehicleHeli : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    for (const char* n : {"goal", "near_goal", "goal_yaw"}) ScrStr_FromText(n, 0);
  }
  gentity* SpawnHeli(float x = 0, float y = 0, float z = 500) {
    gentity* ent = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    VEH_SpawnHelicopter(ent, nullptr, "heli", "defaultvehicle");
    VehicleInstance* veh = ent->vehicleInstance;
    veh->moveMode = VEH_MOVE_GOAL;
    veh->scriptSpeed = 20 * kMph;
    veh->scriptAccel = 10 * kMph;
    veh->scriptDecel = 5 * kMph;
    veh->speedMode = 1;
    return ent;
  }
  static int32_t Count(const char* name) {
    int32_t n = 0;
    for (const Notify& r : Notifies()) n += r.name == name;
    return n;
  }
  // Runs goal frames until the state is reached or the limit passes; the frames run.
  static int32_t FlyUntilReached(VehicleInstance* veh, int32_t limit) {
    int32_t frames = 0;
    while (frames < limit && veh->heli.state != HELI_GOAL_REACHED) {
      VEH_HeliGoalFrame(veh);
      ++frames;
    }
    return frames;
  }
};

TEST_F(VehicleHeli, APreciseStopEndsOnTheGoalAtRestWithOneGoalNotify) {
  VehicleInstance* veh = SpawnHeli()->vehicleInstance;
  veh->heli.hoverRadius = 0.0f;
  const float goal[3] = {1000, 0, 500};
  VEH_HeliSetGoal(&veh->heli, goal, true);
  const int32_t frames = FlyUntilReached(veh, 2000);
  ASSERT_LT(frames, 2000);
  EXPECT_NEAR(veh->origin[0], 1000.0f, 0.5f);
  EXPECT_NEAR(veh->origin[1], 0.0f, 1e-3f);
  EXPECT_NEAR(veh->origin[2], 500.0f, 1e-3f);
  // Reached at rest; from then on it only creeps at the hover speed.
  EXPECT_LE(veh->speed, veh->heli.hoverAccel * 0.05f);
  EXPECT_EQ(Count("goal"), 1);
  // Reached and holding still: no further notifies and no drift.
  for (int32_t i = 0; i < 20; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_EQ(Count("goal"), 1);
  EXPECT_NEAR(veh->origin[0], 1000.0f, 0.5f);
  // The speed never went above the limit.
  EXPECT_LE(veh->heli.maxSpeed, 20 * kMph);
}

TEST_F(VehicleHeli, AHoverRadiusReachesTheGoalEarlyAndWandersNearIt) {
  VehicleInstance* veh = SpawnHeli()->vehicleInstance;
  const float goal[3] = {400, 0, 500};
  VEH_HeliSetGoal(&veh->heli, goal, true);
  ASSERT_LT(FlyUntilReached(veh, 2000), 2000);
  EXPECT_LE(Math_Vec3Distance(veh->origin, goal), 30.0f);
  EXPECT_LT(veh->speed, 35.2f);
  EXPECT_EQ(Count("goal"), 1);
  float farthest = 0.0f;
  for (int32_t i = 0; i < 400; ++i) {
    VEH_HeliGoalFrame(veh);
    farthest = std::fmax(farthest, Math_Vec3Distance(veh->origin, goal));
    // Each offset component is a draw within the radius less half the previous one.
    for (float o : veh->heli.hoverOffset) EXPECT_LE(std::fabs(o), 60.0f);
  }
  EXPECT_GT(farthest, 0.0f);
  EXPECT_LT(farthest, 60.0f * std::sqrt(3.0f) + 20.0f);
  EXPECT_EQ(veh->heli.state, HELI_GOAL_REACHED);
}

TEST_F(VehicleHeli, WithoutAStopTheGoalNotifiesOnPassingAndTheStateStays) {
  VehicleInstance* veh = SpawnHeli()->vehicleInstance;
  const float goal[3] = {300, 0, 500};
  VEH_HeliSetGoal(&veh->heli, goal, false);
  veh->heli.nearGoalDist = 50.0f;
  for (int32_t i = 0; i < 200 && Count("goal") == 0; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_GE(Count("goal"), 1);
  EXPECT_GE(Count("near_goal"), 1);
  EXPECT_EQ(veh->heli.state, HELI_GOAL_MOVING);
}

TEST_F(VehicleHeli, ATightTurnBrakesByTheTurnBrakeFactor) {
  struct Case {
    float turnBrake;
    float speedAfter;
  };
  std::vector<float> speeds;
  for (float turnBrake : {0.0f, 0.5f, 1.0f}) {
    HeliMoveState h = {};
    h.turnBrake = turnBrake;
    h.maxSpeed = h.speed = 1000.0f;
    h.maxAccel = 100.0f;
    h.maxDecel = 50.0f;
    h.fullTiltSpeed = 1056.0f;
    h.tiltAccelRef = 100.0f;
    Math_Vec3Set(h.maxAngleRate, 45, 90, 45);
    h.yawAccel = 25;
    h.yawDecel = 15;
    h.velocity[0] = 1000.0f;
    h.state = HELI_GOAL_MOVING;
    const float goal[3] = {0, 300, 0};  // beside and behind the line of flight
    VEH_HeliFlyTo(&h, goal);
    speeds.push_back(h.speed);
  }
  EXPECT_GT(speeds[0], speeds[1]);
  EXPECT_GT(speeds[1], speeds[2]);
  EXPECT_LT(speeds[2], 1000.0f);
}

TEST_F(VehicleHeli, AGoalYawIsReportedWhenTheYawCrossesItUntilItSettlesThere) {
  VehicleInstance* veh = SpawnHeli()->vehicleInstance;
  veh->heli.hoverRadius = 0.0f;
  const float goal[3] = {200, 0, 500};
  VEH_HeliSetGoal(&veh->heli, goal, true);
  VEH_HeliSetGoalYaw(&veh->heli, 90.0f);
  VEH_HeliSetYawProfile(&veh->heli, 90, 25, 15, 0);
  int32_t firstAt = -1;
  for (int32_t i = 0; i < 200; ++i) {
    const float before = veh->angles[1];
    VEH_HeliGoalFrame(veh);
    if (firstAt < 0 && Count("goal_yaw") > 0) {
      firstAt = i;
      // The first report comes on the step that reaches or crosses the goal yaw.
      EXPECT_LT(before, 90.0f);
      EXPECT_GE(veh->angles[1], 90.0f);
    }
  }
  ASSERT_GE(firstAt, 0);
  // The yaw waits for the stop to come near before it turns: it is still level at first.
  EXPECT_GT(firstAt, 20);
  const int32_t settled = Count("goal_yaw");
  for (int32_t i = 0; i < 200; ++i) VEH_HeliGoalFrame(veh);
  EXPECT_EQ(Count("goal_yaw"), settled);
  EXPECT_FLOAT_EQ(veh->angles[1], 90.0f);
}

TEST_F(VehicleHeli, TurningAbilitiesSetTheYawProfile) {
  struct Case {
    const char* name;
    float speed, accel, decel;
  };
  const Case cases[] = {{"instant", 290, 245, 222.5f},
                        {"faster", 180, 90, 22.5f},
                        {"fast", 90, 45, 22.5f},
                        {"slow", 15, 5, 15},
                        {"sideways", 90, 45, 22.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeliMoveState h = {};
    h.yawOvershoot = 0.5f;
    VEH_HeliSetTurningAbility(&h, c.name);
    EXPECT_EQ(h.maxAngleRate[1], c.speed);
    EXPECT_EQ(h.yawAccel, c.accel);
    EXPECT_EQ(h.yawDecel, c.decel);
    EXPECT_EQ(h.yawOvershoot, 0.0f);
  }
}

TEST_F(VehicleHeli, SpeedSettersConvertMphAndCapTheAcceleration) {
  HeliMoveState h = {};
  VEH_HeliSetSpeed(&h, 10, 40);  // at rest: the acceleration is capped at the new speed
  EXPECT_FLOAT_EQ(h.maxSpeed, 176.0f);
  EXPECT_FLOAT_EQ(h.maxAccel, 176.0f);
  EXPECT_FLOAT_EQ(h.maxDecel, 88.0f);
  VEH_HeliSetSpeedEx(&h, -5, 0, 0);
  EXPECT_EQ(h.maxSpeed, 0.0f);
  EXPECT_FLOAT_EQ(h.maxAccel, kMph);
  EXPECT_FLOAT_EQ(h.maxDecel, kMph);
  VEH_HeliSetFullTiltSpeed(&h, 0.2f);
  EXPECT_FLOAT_EQ(h.fullTiltSpeed, kMph);
}

TEST_F(VehicleHeli, AnIdleHelicopterDriftsOnlyWhenItsDefinitionSaysSo) {
  for (int32_t mode : {1, 0}) {
    SCOPED_TRACE(mode);
    VehicleInstance* veh = SpawnHeli()->vehicleInstance;
    DefOverride heli(veh->defIndex);
    heli.def.heliIdleMode = mode;
    veh->moveMode = VEH_MOVE_IDLE;
    Math_Vec3Set(veh->velocity, 100, 0, 0);
    const float x = veh->origin[0];
    VEH_HeliIdleFrame(veh);
    EXPECT_FLOAT_EQ(veh->origin[0], mode == 1 ? x + 5.0f : x);
    EXPECT_FLOAT_EQ(veh->velocity[0], mode == 1 ? 100.0f : 0.0f);
    VEH_FreeInstance(veh->entity);
  }
}

TEST_F(VehicleHeli, SpawningSetsBoundsAndHealthAndRefusesOtherTypes) {
  gentity* ent = SpawnHeli(10, 20, 30);
  EXPECT_EQ(ent->health, 99999);
  EXPECT_FLOAT_EQ(ent->vehicleInstance->moveBounds[3], 50.0f);
  EXPECT_FLOAT_EQ(ent->vehicleInstance->prevOrigin[1], 20.0f);
  gentity* other = G_Spawn();
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_SpawnHelicopter(other, nullptr, "jeep", "veh_jeep"); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_STREQ(Com_GetErrorMessage(), "Invalid vehicle type.  Can't spawn a helicopter of vehicletype [jeep]\n");
  Com_ResetErrorStateForTest();
}

// Braking begins inside the step: at 100 units/s with 100 units/s² either way, 53 units short of a
// precise stop the stopping distance 50 is met 0.03 s into the step. It coasts 3 units at the old
// speed, then brakes for 0.02 s; the turn braking of a stop sheds 100² / (2 × 53) × 0.05 = 4.717
// units/s on the way, so it covers 3 + (100 + 95.283) / 2 × 0.02 = 4.9528 units.
TEST_F(VehicleHeli, BrakingBeginsAtTheMomentWithinTheStepWhenTheStopDistanceIsMet) {
  HeliMoveState h = {};
  h.state = HELI_GOAL_MOVING;
  h.stopAtGoal = 1;
  h.hoverRadius = 30.0f;
  h.maxSpeed = h.speed = 100.0f;
  h.maxAccel = h.maxDecel = 100.0f;
  h.velocity[0] = 100.0f;
  h.fullTiltSpeed = 1056.0f;
  h.tiltAccelRef = 100.0f;
  Math_Vec3Set(h.maxAngleRate, 45, 90, 45);
  h.yawAccel = 25;
  h.yawDecel = 15;
  h.turnBrake = 0.5f;
  const float goal[3] = {53, 0, 0};
  VEH_HeliFlyTo(&h, goal);
  EXPECT_EQ(h.braking, 1);
  EXPECT_NEAR(h.speed, 100.0f - 10000.0f / 106.0f * 0.05f, 1e-3f);
  EXPECT_NEAR(h.origin[0], 3.0f + (100.0f + h.speed) / 2.0f * 0.02f, 1e-4f);
  EXPECT_NEAR(h.origin[0], 4.9528f, 1e-3f);
}

// In the last 15 units of a precise stop below 176 units/s the helicopter flies level; farther
// out the same braking tilts it back.
TEST_F(VehicleHeli, TheLastFifteenUnitsOfAPreciseStopFlyLevel) {
  for (float dist : {10.0f, 20.0f}) {
    SCOPED_TRACE(dist);
    HeliMoveState h = {};
    h.state = HELI_GOAL_MOVING;
    h.stopAtGoal = 1;
    h.hoverRadius = 0.0f;
    h.maxSpeed = 100.0f;
    h.speed = 100.0f;
    h.maxAccel = h.maxDecel = 100.0f;
    h.velocity[0] = 100.0f;
    h.accel[0] = -5.0f;
    h.fullTiltSpeed = 1056.0f;
    h.tiltAccelRef = 100.0f;
    Math_Vec3Set(h.maxAngleRate, 45, 90, 45);
    h.yawAccel = 25;
    h.yawDecel = 15;
    h.maxPitch = h.maxRoll = 25.0f;
    const float goal[3] = {dist, 0, 0};
    VEH_HeliFlyTo(&h, goal);
    if (dist < 15.0f) {
      EXPECT_EQ(h.angles[0], 0.0f);
      EXPECT_EQ(h.angularVelocity[0], 0.0f);
    } else {
      EXPECT_NE(h.angularVelocity[0], 0.0f);
    }
  }
}

// The yaw rules in order: a look-at entity wins over a target yaw, a target yaw over the line of
// flight. The goal lies ahead along x (yaw 0); the look-at entity stands at +y (yaw 90); the
// target yaw is -90.
TEST_F(VehicleHeli, TheHeliTurnsToItsLookAtEntityThenItsTargetYawThenItsCourse) {
  gentity* marker = G_Spawn();
  const float markerAt[3] = {0, 1000, 500};
  G_SetEntityOrigin(marker, markerAt);
  const struct {
    const char* what;
    bool lookAt;
    bool targetYaw;
    float sign;  // of the yaw rate after the first frame; 0: holds its yaw
  } cases[] = {
      {"look-at entity and target yaw", true, true, 1.0f},
      {"target yaw", false, true, -1.0f},
      {"neither", false, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VehicleInstance* veh = SpawnHeli()->vehicleInstance;
    const float goal[3] = {2000, 0, 500};
    VEH_HeliSetGoal(&veh->heli, goal, false);
    if (c.targetYaw) VEH_HeliSetTargetYaw(&veh->heli, -90.0f);
    EntHandle_Set(&veh->targetHandle, c.lookAt ? marker : nullptr);
    VEH_HeliGoalFrame(veh);
    EXPECT_EQ(veh->heli.hasLookAt, c.lookAt ? 1 : 0);
    if (c.sign == 0.0f) {
      EXPECT_EQ(veh->angularVelocity[1], 0.0f);
    } else {
      EXPECT_GT(veh->angularVelocity[1] * c.sign, 0.0f);
    }
    EntHandle_Set(&veh->targetHandle, nullptr);
    VEH_FreeInstance(veh->entity);
  }
}

class VehicleHeliDriver : public VehiclePlayersFixture {};

// A driven helicopter in goal flight holds its driver's view inside its turret arcs (10 up, 20
// down, 90 left, 30 right), at once and without a blend; idle, it stops at once instead of
// drifting on.
TEST_F(VehicleHeliDriver, TheDriversViewIsHeldInTheTurretArcsAndIdleItStopsAtOnce) {
  gentity* heli = G_Spawn();
  const float origin[3] = {0, 0, 500};
  G_SetEntityOrigin(heli, origin);
  VEH_SpawnHelicopter(heli, nullptr, "heli", "defaultvehicle");
  VehicleInstance* veh = heli->vehicleInstance;
  DefOverride o(veh->defIndex);
  o.def.turretTopArc = 10.0f;
  o.def.turretBottomArc = 20.0f;
  o.def.turretLeftArc = 90.0f;
  o.def.turretRightArc = 30.0f;
  o.def.heliIdleMode = 1;
  gentity* p = Player(0);
  Math_Vec3Set(p->world.origin, 0.0f, -100.0f, 500.0f);
  VEH_Use(heli, p, p);
  ASSERT_EQ(VEH_Driver(heli), p);
  PlayerViewClamp& c = Client(0).frame.viewClamp;
  Client(0).frame.linkViewFraction = 0.7f;
  veh->moveMode = VEH_MOVE_GOAL;
  VEH_HeliGoalFrame(veh);
  EXPECT_FLOAT_EQ(c.targetTop, -10.0f);
  EXPECT_FLOAT_EQ(c.targetBottom, 20.0f);
  EXPECT_FLOAT_EQ(c.targetRight, -30.0f);  // positive yaw turns left
  EXPECT_FLOAT_EQ(c.targetLeft, 90.0f);
  EXPECT_FLOAT_EQ(c.currentTop, -10.0f);
  EXPECT_FLOAT_EQ(c.currentLeft, 90.0f);
  EXPECT_EQ(Client(0).frame.linkViewFraction, 0.0f);
  veh->moveMode = VEH_MOVE_IDLE;
  Math_Vec3Set(veh->velocity, 100, 0, 0);
  const float x = veh->origin[0];
  VEH_HeliIdleFrame(veh);
  EXPECT_FLOAT_EQ(veh->origin[0], x);
  EXPECT_EQ(veh->velocity[0], 0.0f);
}

}  // namespace
}  // namespace vehtest
