// The drive command of physics vehicles: the steering rules, driving toward a point and the
// player drive's throttle, brake and boost.
#include <cmath>
#include <string>
#include <vector>

#include "game/builtins/gscr_tables.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "physics/phys_object.h"
#include "physics/phys_vehicle.h"
#include "script/scr_builtin.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_phys_drive.h"
#include "vehicles/veh_weapons.h"

namespace {

using vehtest::VehicleFixture;

class VehiclePhysDrive : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    vehtest::ResetVehicleDvars();
    VEH_DefineDvars();
    Phys_RegisterDvars();
    Phys_InitServerWorlds();
  }
  void TearDown() override {
    for (VehicleInstance& veh : g_vehicleInstances) veh.physVehicle = nullptr;
    Phys_ShutdownServerWorlds(false);
    vehtest::ResetVehicleDvars();
    VehicleFixture::TearDown();
  }
  // The drive commands read only the physics vehicle's placement: a record around one body at
  // the world origin, facing +x, is enough (nothing is simulated).
  VehicleInstance* Jeep(const char* def = "jeep") {
    gentity* ent = Spawn(def, "veh_jeep");
    physVehicle_ = PhysVehicle{};
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float quat[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float velocity[3] = {0.0f, 0.0f, 0.0f};
    PhysObjectParams params = {"jeep", 0, 10.0f, 0.0f, 0.5f};
    physVehicle_.body = Phys_CreateObject(PHYSICS_WORLD_ENTITIES, origin, quat, velocity, &params);
    EXPECT_NE(physVehicle_.body, nullptr);
    physVehicle_.def = &VEH_DefOf(ent->vehicleInstance)->phys;
    ent->vehicleInstance->physVehicle = &physVehicle_;
    return ent->vehicleInstance;
  }
  PhysVehicle physVehicle_{};
};

TEST_F(VehiclePhysDrive, WheeledSteeringSnapsBackAndBuildsUpAtTheSteerSpeed) {
  VehicleInstance* veh = Jeep();
  const VehicleDef* def = VEH_DefOf(veh);  // 30 degrees, steer speed 4
  VEH_SteerWheeled(veh, def, 1.0f);
  const float first = veh->driveCmd.steer;
  EXPECT_NEAR(first, 30.0f * 4.0f * 0.05f, 1e-4f);
  VEH_SteerWheeled(veh, def, 1.0f);
  EXPECT_GT(veh->driveCmd.steer, first);
  EXPECT_LE(veh->driveCmd.steer, 30.0f);
  VEH_SteerWheeled(veh, def, 0.0f);
  EXPECT_EQ(veh->driveCmd.steer, 0.0f);
  // Turning the other way starts from the centre, not from the left lock.
  veh->driveCmd.steer = 20.0f;
  VEH_SteerWheeled(veh, def, -0.5f);
  EXPECT_EQ(veh->driveCmd.steer, 0.0f);
  // With no steer speed the square of the stick applies at once.
  vehtest::DefOverride o(veh->defIndex);
  o.def.steerSpeed = 0.0f;
  VEH_SteerWheeled(veh, &o.def, -0.5f);
  EXPECT_FLOAT_EQ(veh->driveCmd.steer, -0.25f * 30.0f);
}

TEST_F(VehiclePhysDrive, TheTurnFractionFollowsTheStickAndDropsSmallValues) {
  gentity* ent = Spawn("turner", "veh_jeep");
  VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);  // steer speed 10: half way each frame
  VEH_SteerTurnFraction(veh, def, 1.0f);
  EXPECT_FLOAT_EQ(veh->driveCmd.steer, 0.5f);
  veh->driveCmd.steer = 0.04f;
  VEH_SteerTurnFraction(veh, def, 0.0f);
  EXPECT_EQ(veh->driveCmd.steer, 0.0f);
}

TEST_F(VehiclePhysDrive, DrivingTowardAPointSteersByTheAngleToIt) {
  VehicleInstance* veh = Jeep();
  struct Case {
    float target[3];
    float steer;
  };
  // The pivot point of the stand-in physics vehicle is the origin; the vehicle faces +x.
  const Case cases[] = {
      {{100, 0, 0}, 0.0f},       // straight ahead
      {{100, 100, 0}, 30.0f},    // 45 degrees to the left, held at the lock
      {{100, -10, 0}, -5.7106f}, // a little to the right
  };
  for (const Case& c : cases) {
    VEH_PhysDriveToward(veh, c.target, 0.0f, 50.0f, 10.0f, 0.5f);
    EXPECT_NEAR(veh->driveCmd.steer, c.steer, 1e-3f) << c.target[1];
    EXPECT_EQ(veh->driveCmd.throttle, 50.0f);
    EXPECT_EQ(veh->driveCmd.reverse, 5.0f);  // reverse scaled by the brake
    EXPECT_EQ(veh->driveCmd.brake, 0.5f);
    EXPECT_EQ(veh->driveCmd.speedOverride, 0.0f);
  }
  // Rolling backward faster than 8.8 units/s turns the wheels the other way.
  veh->localVelocity[0] = -20.0f;
  const float left[3] = {100, -10, 0};
  VEH_PhysDriveToward(veh, left, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(veh->driveCmd.steer, 5.7106f, 1e-3f);
}

// Front-axle steering (wheelbase rear - front = -120, half track 40): a point behind the front
// axle, short of the rear one and within the track is driven to without steering.
TEST_F(VehiclePhysDrive, APointBetweenTheAxlesAndWithinTheTrackNeedsNoSteering) {
  VehicleInstance* veh = Jeep();
  vehtest::DefOverride o(veh->defIndex);
  o.def.phys.driveAxles = 1;  // steer from the front axle
  physVehicle_.wheelBase = -120.0f;
  physVehicle_.halfTrack = 40.0f;
  Math_Vec3Set(physVehicle_.frontAxle, 60, 0, 0);
  Math_Vec3Set(physVehicle_.rearAxle, -60, 0, 0);
  struct Case {
    const char* what;
    float target[3];
    float steer;
  };
  const Case cases[] = {
      {"between the axles, inside the track", {20, 10, 0}, 0.0f},
      {"between the axles, at the rear axle's side", {-50, -35, 0}, 0.0f},
      {"between the axles, outside the track", {20, 50, 0}, 30.0f},
      {"behind the rear axle", {-80, 10, 0}, 30.0f},
      {"ahead of the front axle, a little left", {160, 10, 0}, 5.7106f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->driveCmd.steer = 99.0f;
    VEH_PhysDriveToward(veh, c.target, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(veh->driveCmd.steer, c.steer, 1e-3f);
  }
}

// Path following hands the physics vehicle the speed the path asks for, scaled by the record's
// throttle; reversing drives the reverse amount at full brake; a free body or an ended path
// drives nothing.
TEST_F(VehiclePhysDrive, PathFollowingDrivesThePathOrScriptSpeed) {
  VehicleInstance* veh = Jeep();
  struct Case {
    const char* what;
    int32_t speedMode, transmission;
    bool wrecked, ended;
    float throttle, reverse, brake;
    int32_t speedModeAfter;
  };
  const Case cases[] = {
      {"the script speed", 1, 0, false, false, 150, 0, 0.2f, 1},
      {"the cursor's speed", 2, 0, false, false, 100, 0, 0.2f, 0},
      {"reversing at the script speed", 1, 1, false, false, 0, 150, 1.0f, 1},
      {"a free body", 1, 0, true, false, 0, 0, 0, 0},
      {"an ended path idles with the script brake", 1, 0, false, true, 0, 0, 0.2f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->pathCursor.node = 0;
    veh->pathCursor.flags = c.ended ? VEH_CURSOR_AT_END : 0;
    veh->pathCursor.speed = 200.0f;
    Math_Vec3Set(veh->pathCursor.position, 100, 0, 0);
    veh->pathDir = 0;
    veh->speedMode = c.speedMode;
    veh->scriptSpeed = 300.0f;
    veh->throttle = 0.5f;
    veh->brake = 0.2f;
    veh->transmission = c.transmission;
    physVehicle_.flags = c.wrecked ? PHYSVEH_WRECKED : 0u;
    veh->driveCmd = {7, 7, 7, 7, 7, 7};
    VEH_PhysPathFollow(veh);
    EXPECT_FLOAT_EQ(veh->driveCmd.throttle, c.throttle);
    EXPECT_FLOAT_EQ(veh->driveCmd.reverse, c.reverse);
    EXPECT_FLOAT_EQ(veh->driveCmd.brake, c.brake);
    EXPECT_EQ(veh->driveCmd.speedOverride, 0.0f);
    EXPECT_EQ(veh->speedMode, c.speedModeAfter);
  }
  physVehicle_.flags = 0;
}

// The view-relative throttle of a turner (accel 100, top speed 400), the view along the vehicle:
// speeding up, braking out of a wrong-way roll, and backing off when the stick points behind.
TEST_F(VehiclePhysDrive, TheViewRelativeThrottleSpeedsUpBrakesAndBacksOff) {
  VehicleInstance* veh = Jeep("turner");
  vehtest::DefOverride o(veh->defIndex);
  o.def.maxAccel = 100.0f;
  physVehicle_.maxSpeed = 400.0f;
  const float g = 64.0f / 127.0f;
  struct Case {
    const char* what;
    int32_t forward;
    float v;
    float throttle, reverse, cmdBrake, recordThrottle, recordBrake;
  };
  const Case cases[] = {
      {"from rest", 127, 0, 5, 0, 0, 1, 0},
      {"half stick from rest", 64, 0, 5 * g, 0, 0, g, 0},
      {"rolling ahead", 127, 50, 55, 0, 0, 1, 0},
      {"rolling back, stick ahead: brake hard", 127, -50, 50, 0, 1, 1, 0},
      {"rolling back, half stick ahead: brake by the stick", 64, -50, 50 * g, 0, g, g, 0},
      {"rolling ahead, stick behind: brake hard", -127, 50, 0, 50, 1, 0, 1},
      {"rolling back, stick behind", -127, -50, 0, 55, 0, 0, 1},
      {"at rest, stick behind", -127, 0, 0, 5, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->localVelocity[0] = c.v;
    VEH_ThrottleTowardView(veh, &o.def, nullptr, c.forward, 0);
    EXPECT_NEAR(veh->driveCmd.throttle, c.throttle, 1e-3f);
    EXPECT_NEAR(veh->driveCmd.reverse, c.reverse, 1e-3f);
    EXPECT_NEAR(veh->driveCmd.brake, c.cmdBrake, 1e-3f);
    EXPECT_NEAR(veh->throttle, c.recordThrottle, 1e-3f);
    EXPECT_NEAR(veh->brake, c.recordBrake, 1e-3f);
  }
}

// The speed override near the top speed: a full stick, the speed within 100 of the top speed and
// of the drive amount.
TEST_F(VehiclePhysDrive, TheSpeedOverrideNeedsAFullStickNearTheTopSpeed) {
  VehicleInstance* veh = Jeep("turner");
  physVehicle_.maxSpeed = 400.0f;
  struct Case {
    const char* what;
    int32_t forward, right;
    float v, throttle, reverse;
    bool wants;
  };
  const Case cases[] = {
      {"at speed", 127, 0, 350, 380, 0, true},
      {"a diagonal full stick", 64, 64, 350, 380, 0, true},
      {"too slow for the top speed", 127, 0, 250, 300, 0, false},
      {"a partial stick", 100, 0, 350, 380, 0, false},
      {"backing at speed", -127, 0, -350, 0, 300, true},
      {"backing, the drive far from the speed", -127, 0, -350, 0, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->localVelocity[0] = c.v;
    veh->driveCmd.throttle = c.throttle;
    veh->driveCmd.reverse = c.reverse;
    EXPECT_EQ(VEH_WantsSpeedOverride(veh, c.forward, c.right), c.wants);
  }
}

// Steering a turner toward the view (45 degrees, steer speed 10, yaw rate 60); the view along
// the vehicle.
TEST_F(VehiclePhysDrive, SteeringTowardTheViewFollowsTheSticksHeadingError) {
  VehicleInstance* veh = Jeep("turner");
  physVehicle_.maxSpeed = 400.0f;
  const VehicleDef* def = VEH_DefOf(veh);
  struct Case {
    const char* what;
    int32_t forward, right;
    float yawRate;
    float steer;
  };
  const Case cases[] = {
      {"stick right: the error -90 held at the rate, the lock", 0, 127, 0, -10.0f},
      {"stick ahead, turning left at 20: steer it back", 127, 0, 20, -20.0f / 45.0f * 10.0f},
      {"stick ahead, still: nothing", 127, 0, 0, 0.0f},
      {"stick behind at rest: backing straight", -127, 0, 0, 0.0f},
      {"stick ahead, turning at 0.5: below a degree, nothing", 127, 0, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->localVelocity[0] = 0.0f;
    veh->angularVelocity[1] = c.yawRate;
    veh->driveCmd.steer = 99.0f;
    VEH_SteerTowardView(veh, def, nullptr, c.forward, c.right);
    EXPECT_NEAR(veh->driveCmd.steer, c.steer, 1e-3f);
  }
}

// The physics methods on the stand-in body facing +x: speeds in mph, negative speeds refused with
// the fallback 0, and the hold refused on a free body.
TEST_F(VehiclePhysDrive, PhysicsMethodsSetTheBodysVelocityAndHold) {
  VehicleInstance* veh = Jeep();
  G_SetStringField(&veh->entity->code_classname, "script_vehicle");
  const uint32_t self = static_cast<uint32_t>(G_EntityNumber(veh->entity));
  auto method = [&](uint32_t id, std::vector<ScrValue> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) reinterpret_cast<void (*)(uint32_t)>(t.rows[i].handler)(self);
    if (g_vm.argCount) Scr_ClearPendingArgs();
    return Scr_GetScriptErrorCount() - before;
  };
  auto velocity = [&] {
    float v[3];
    Phys_GetObjectLinearVelocity(physVehicle_.body, v);
    return std::vector<float>{v[0], v[1], v[2]};
  };
  auto near = [](const std::vector<float>& a, std::vector<float> b) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-2f) << i;
  };
  const float along[3] = {30, 40, 5};
  Phys_SetObjectLinearVelocity(physVehicle_.body, along);
  EXPECT_EQ(method(0x8229, {SvFloat(10)}), 0u);  // forward 176, the rest kept
  near(velocity(), {176, 40, 5});
  EXPECT_EQ(method(0x8229, {SvFloat(-1)}), 1u);
  near(velocity(), {0, 40, 5});
  EXPECT_EQ(method(0x822A, {SvFloat(90), SvFloat(10)}), 0u);  // heading +y, the fall kept
  near(velocity(), {0, 176, 5});
  EXPECT_EQ(method(0x822A, {SvFloat(0), SvFloat(-3)}), 1u);
  near(velocity(), {0, 0, 5});
  EXPECT_EQ(method(0x8227, {}), 0u);
  EXPECT_NE(physVehicle_.flags & 0x8u, 0u);
  EXPECT_EQ(method(0x8228, {}), 0u);
  EXPECT_EQ(physVehicle_.flags & 0x8u, 0u);
  physVehicle_.flags |= PHYSVEH_WRECKED;
  EXPECT_EQ(method(0x8227, {}), 1u);
  EXPECT_EQ(physVehicle_.flags & 0x8u, 0u);
  physVehicle_.flags = 0;
}

TEST_F(VehiclePhysDrive, IdleHoldsTheScriptBrakeAndNoThrottle) {
  VehicleInstance* veh = Jeep();
  veh->driveCmd = {10, 20, 30, 40, 0, 50};
  veh->brake = 0.75f;
  VEH_PhysIdle(veh);
  EXPECT_EQ(veh->driveCmd.steer, 0.0f);
  EXPECT_EQ(veh->driveCmd.throttle, 0.0f);
  EXPECT_EQ(veh->driveCmd.reverse, 0.0f);
  EXPECT_EQ(veh->driveCmd.brake, 0.75f);
  veh->entity->entityState.typeWords[VEH_ES_FLAGS] |= 0x4000000;
  VEH_PhysIdle(veh);
  EXPECT_EQ(veh->driveCmd.steer, 30.0f);
}

TEST_F(VehiclePhysDrive, ThePlayerDriveTakesThrottleAndBrakeFromTheButtons) {
  VehicleInstance* veh = Jeep();
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&veh->entity->ownerHandle, player);
  UserCmd& cmd = g_clients[0].session.currentCmd;
  cmd.buttonBits = 0x1000000;
  cmd.moveRight = -127;
  VEH_PhysPlayerDrive(veh);
  EXPECT_EQ(veh->throttle, 1.0f);
  EXPECT_EQ(veh->brake, 0.0f);
  EXPECT_GT(veh->driveCmd.steer, 0.0f);  // a left stick steers left
  cmd.buttonBits = 0x2000000;
  VEH_PhysPlayerDrive(veh);
  EXPECT_EQ(veh->throttle, 0.0f);
  EXPECT_EQ(veh->brake, 1.0f);
  EXPECT_EQ(veh->driveCmd.brake, 1.0f);
  EntHandle_Set(&veh->entity->ownerHandle, nullptr);
  cmd = UserCmd{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

// A wheeled driver's steering eases off with speed (scale 0.5 reached at 200 units/s; at 100 the
// factor is 0.5 x 0.5 + 0.5) and the forward stick's square is the pitch input in the air.
TEST_F(VehiclePhysDrive, WheeledSteeringEasesWithSpeedAndTheStickPitches) {
  VehicleInstance* veh = Jeep();
  vehtest::DefOverride o(veh->defIndex);
  o.def.steerSpeed = 0.0f;
  o.def.highSpeedSteerScale = 0.5f;
  o.def.highSpeedSteerSpeed = 200.0f;
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&veh->entity->ownerHandle, player);
  UserCmd& cmd = g_clients[0].session.currentCmd;
  struct Case {
    const char* what;
    float speed;
    int8_t forward, right;
    float steer, pitch;
  };
  const float s = 64.0f / 127.0f;
  const Case cases[] = {
      {"at rest", 0, 0, -127, 30.0f, 0.0f},
      {"at half the easing speed", 100, 0, -127, 22.5f, 0.0f},
      {"beyond the easing speed", 300, 0, 127, -15.0f, 0.0f},
      {"half stick back", 0, -64, 0, 0.0f, -30.0f * s * s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->speed = c.speed;
    cmd = UserCmd{};
    cmd.moveForward = c.forward;
    cmd.moveRight = c.right;
    VEH_PhysPlayerDrive(veh);
    EXPECT_NEAR(veh->driveCmd.steer, c.steer, 1e-3f);
    EXPECT_NEAR(veh->driveCmd.pitchInput, c.pitch, 1e-3f);
  }
  EntHandle_Set(&veh->entity->ownerHandle, nullptr);
  cmd = UserCmd{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

// A camera-relative turn-in-place vehicle steers and drives toward where the stick points as
// the driver sees it: the stick is read in the driver's view, not turned into the vehicle's frame.
TEST_F(VehiclePhysDrive, ACameraRelativeTurnerHeadsWhereTheStickPointsInTheView) {
  VehicleInstance* veh = Jeep("turner");  // faces +x; 45 degrees, steer speed 10, yaw rate 60
  vehtest::DefOverride o(veh->defIndex);
  o.def.cameraRelativeControl = 1;
  o.def.maxAccel = 100.0f;
  physVehicle_.maxSpeed = 400.0f;
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&veh->entity->ownerHandle, player);
  g_clients[0].playerState = PlayerState{};
  UserCmd& cmd = g_clients[0].session.currentCmd;
  cmd = UserCmd{};
  struct Case {
    float viewYaw;
    int8_t forward, right;
    float steer, throttle, reverse;
  };
  const Case cases[] = {
      {0.0f, 127, 0, 0.0f, 5.0f, 0.0f},      // straight on: drive, no turn
      {0.0f, 0, 127, -10.0f, 0.0f, 5.0f},    // stick right: turn right
      {90.0f, 127, 0, 10.0f, 0.0f, 5.0f},    // looking left, stick forward: turn left
      {180.0f, 127, 0, 0.0f, 0.0f, 5.0f},    // looking back, stick forward: back up
  };
  for (const Case& c : cases) {
    veh->driveCmd = {};
    veh->angularVelocity[1] = 0.0f;
    g_clients[0].playerState.viewAngles[1] = c.viewYaw;
    cmd.moveForward = c.forward;
    cmd.moveRight = c.right;
    VEH_PhysPlayerDrive(veh);
    EXPECT_NEAR(veh->driveCmd.steer, c.steer, 1e-4f) << c.viewYaw << " " << int{c.right};
    EXPECT_NEAR(veh->driveCmd.throttle, c.throttle, 1e-4f) << c.viewYaw << " " << int{c.right};
    EXPECT_NEAR(veh->driveCmd.reverse, c.reverse, 1e-4f) << c.viewYaw << " " << int{c.right};
  }
  EntHandle_Set(&veh->entity->ownerHandle, nullptr);
  cmd = UserCmd{};
  g_clients[0].playerState = PlayerState{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehiclePhysDrive, ABoostNeedsDriveAndEndsWithOneNotify) {
  VehicleInstance* veh = Jeep("turner");  // boost 2 s, recharge 3 s, speed override 900
  vehtest::DefOverride o(veh->defIndex);
  o.def.cameraRelativeControl = 1;
  o.def.maxAccel = 100.0f;
  physVehicle_.maxSpeed = 400.0f;
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&veh->entity->ownerHandle, player);
  g_clients[0].playerState = PlayerState{};  // looking along the vehicle
  UserCmd& cmd = g_clients[0].session.currentCmd;
  cmd = UserCmd{};
  cmd.buttonBits = 0x2;
  auto frame = [&](int32_t time) {
    level.previousTime = level.time;
    level.time = time;
    VEH_PhysPlayerDrive(veh);
  };
  frame(1000);  // the stick is idle: no drive, no boost
  EXPECT_EQ(veh->boostReadyTime, 0);
  EXPECT_TRUE(NotifyNames().empty());
  cmd.moveForward = 127;
  frame(1050);
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"veh_boost_activated"});
  EXPECT_EQ(veh->driveCmd.speedOverride, 900.0f);
  EXPECT_GT(veh->driveCmd.throttle, 10.0f);  // the speed plus 10 on top of the drive
  cmd.buttonBits = 0;
  for (int32_t t = 1100; t <= 3200; t += 50) frame(t);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"veh_boost_activated", "veh_boost_deactivated"}));
  EXPECT_EQ(veh->driveCmd.speedOverride, 0.0f);
  EntHandle_Set(&veh->entity->ownerHandle, nullptr);
  cmd = UserCmd{};
  g_clients[0].playerState = PlayerState{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

// The frame pass drives a physics vehicle in goal mode by its transmission: forward with the
// script speed as throttle and the record's brake, backward with the script speed as reverse
// and full brake; the state word shows throttle and brake of this frame only.
TEST_F(VehiclePhysDrive, TheGoalDriveFollowsTheTransmissionAndTheFlagsShowThisFrame) {
  VehicleInstance* veh = Jeep();
  gentity* ent = veh->entity;
  veh->moveMode = VEH_MOVE_GOAL;
  Math_Vec3Set(veh->goalPos, 500.0f, 0.0f, 0.0f);
  veh->scriptSpeed = 12.0f;
  const struct {
    const char* what;
    int32_t transmission;
    float brake;
    float throttle, reverse, cmdBrake;
    int32_t flags;
  } cases[] = {
      {"backward", 1, 0.0f, 0.0f, 12.0f, 1.0f, VEHF_BRAKE},
      {"forward braking", 0, 0.5f, 12.0f, 0.0f, 0.5f, VEHF_THROTTLE | VEHF_BRAKE},
      {"forward", 0, 0.0f, 12.0f, 0.0f, 0.0f, VEHF_THROTTLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    veh->transmission = c.transmission;
    veh->brake = c.brake;
    veh->wheelCompression[1] = 0.25f;
    veh->maxImpact = 9.0f;
    VEH_RunFrame();
    EXPECT_FLOAT_EQ(veh->driveCmd.throttle, c.throttle);
    EXPECT_FLOAT_EQ(veh->driveCmd.reverse, c.reverse);
    EXPECT_FLOAT_EQ(veh->driveCmd.brake, c.cmdBrake);
    EXPECT_EQ(ent->entityState.typeWords[VEH_ES_FLAGS] & (VEHF_THROTTLE | VEHF_BRAKE), c.flags);
    EXPECT_EQ(veh->prevWheelCompression[1], 0.25f);
    EXPECT_EQ(veh->maxImpact, 0.0f);
  }
}

// An explosion's push on a physics vehicle by the distance to its world box: full inside the
// inner radius (50), falling off linearly to the outer one (300), none beyond; aimed from the
// blast at the vehicle's origin raised by 24, or level when flat, or along a given direction at
// full strength. The blasts stand ahead of the box's front face at the origin's height.
TEST_F(VehiclePhysDrive, ARadiusImpulseFallsOffWithTheDistanceToTheVehiclesBox) {
  VehicleInstance* veh = Jeep();
  PhysBody* body = physVehicle_.body;
  const Bounds& box = veh->entity->world.linkedBox;
  const float front = box.midPoint[0] + box.halfSize[0];
  ASSERT_LE(box.midPoint[2] - box.halfSize[2], 0.0f);
  // The push waits in the body's force for the next physics step.
  auto push = [&](float x, bool flat, const float* dir, float* out) {
    for (float& f : body->force) f = 0.0f;
    const float blast[3] = {x, 0.0f, 0.0f};
    VEH_ApplyRadiusImpulse(blast, 50.0f, 300.0f, flat, 100.0f, dir);
    Math_Vec3Copy(body->force, out);
  };
  float nearBy[3], farOff[3], level[3], beyond[3], along[3];
  push(front + 19.0f, false, nullptr, nearBy);   // full strength
  push(front + 119.0f, false, nullptr, farOff);  // (300 - 119) / 250 = 0.724
  push(front + 119.0f, true, nullptr, level);
  push(front + 319.0f, false, nullptr, beyond);  // outside the outer radius
  const float given[3] = {0.0f, 1.0f, 0.0f};
  push(front + 119.0f, false, given, along);
  ASSERT_GT(Math_Vec3Length(nearBy), 0.0f);
  EXPECT_NEAR(Math_Vec3Length(farOff) / Math_Vec3Length(nearBy), 0.724f, 1e-4f);
  // Toward the origin raised by 24 from a blast at x: (-x, 0, 24).
  EXPECT_NEAR(nearBy[2] / nearBy[0], -24.0f / (front + 19.0f), 1e-4f);
  EXPECT_NEAR(farOff[2] / farOff[0], -24.0f / (front + 119.0f), 1e-4f);
  EXPECT_LT(farOff[0], 0.0f);
  EXPECT_NEAR(level[2], 0.0f, 1e-4f);
  EXPECT_NEAR(Math_Vec3Length(level) / Math_Vec3Length(farOff), 1.0f, 1e-5f);
  EXPECT_EQ(Math_Vec3Length(beyond), 0.0f);
  EXPECT_NEAR(along[0], 0.0f, 1e-4f);
  EXPECT_NEAR(Math_Vec3Length(along) / Math_Vec3Length(nearBy), 1.0f, 1e-5f) << "a given direction pushes at full strength";
  EXPECT_GT(along[1], 0.0f);
}

}  // namespace
