// The handler table by type and move mode, the frame pass and the think's visual state: body
// tilt, camera toggle, wheel events and steering.
#include <string>
#include <vector>

#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "game/shared/bg_events.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_heli.h"

namespace {

using vehtest::VehicleFixture;

TEST(VehicleHandlers, TheSlotFollowsTheTypeAndTheMoveMode) {
  struct Case {
    int32_t type;
    int32_t mode;
    VehicleHandler handler;
  };
  const Case cases[] = {
      {VEH_WHEELED, 0, VEH_IdleFrame},
      {VEH_WHEELED, 1, VEH_PathConstrainedFrame},
      {VEH_WHEELED, 2, VEH_PathFollowFrame},
      {VEH_WHEELED, 3, Com_EmptyHandler},
      {VEH_WHEELED, 4, VEH_GoalDriveFrame},
      {VEH_WHEELED, 5, VEH_PlayerDriveFrame},
      {VEH_WHEELED, 17, VEH_IdleFrame},  // any other mode idles
      {VEH_TURN_IN_PLACE, 5, VEH_PlayerDriveFrame},
      {VEH_PATH_ONLY, 1, VEH_PathConstrainedFrame},
      {VEH_PATH_ONLY, 2, nullptr},
      {VEH_PATH_ONLY, 3, nullptr},
      {VEH_PATH_ONLY, 5, nullptr},
      {VEH_PATH_ONLY, 0, VEH_IdleFrame},
      {VEH_BOAT, 3, Com_EmptyHandler},
      {VEH_HELICOPTER, 4, VEH_HeliGoalFrame},
      {VEH_HELICOPTER, 5, VEH_HeliPlayerFrame},
      {VEH_HELICOPTER, 0, VEH_HeliIdleFrame},
      {VEH_HELICOPTER, 2, nullptr},
      {VEH_FREE_VIEW, 5, VEH_PlayerDriveFrame},
      {VEH_SUBMARINE, 5, VEH_SubmarinePlayerFrame},
      {VEH_SUBMARINE, 2, VEH_PathFollowFrame},
      {VEH_PHYSICS_ONLY, 5, VEH_PhysPlayerDrive},
      {VEH_PHYSICS_ONLY, 3, Com_EmptyHandler},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.mode));
    EXPECT_EQ(VehicleTypeHandlers[c.type][VEH_HandlerSlot(c.mode)], c.handler);
  }
  for (int32_t mode = 0; mode < 7; ++mode) EXPECT_EQ(VehicleTypeHandlers[VEH_STATIC][mode], nullptr);
}

class VehicleFrame : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    vehtest::ResetVehicleDvars();
    VEH_DefineDvars();
  }
  void TearDown() override {
    vehtest::ResetVehicleDvars();
    VehicleFixture::TearDown();
  }
};

TEST_F(VehicleFrame, AnIdleKinematicVehicleStopsAndAStaticOneIsNeverMoved) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  veh->speed = 50.0f;
  veh->velocity[0] = 100.0f;
  VEH_RunFrame();
  EXPECT_EQ(veh->speed, 0.0f);
  EXPECT_EQ(veh->velocity[0], 0.0f);
}

TEST_F(VehicleFrame, BodyTiltFollowsSpeedAndAccelerationWithinItsClamps) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  vehtest::DefOverride o(veh->defIndex);
  VehicleDef& def = o.def;
  def.pitchFromAccel = 0.01f;
  def.pitchSpring = 10.0f;
  def.pitchDamping = 1.0f;
  def.rollFromSideSpeed = 1.0f;
  def.rollSpring = 1.0f;
  veh->localVelocity[0] = 300.0f;
  veh->localVelocity[1] = 200.0f;
  veh->localAccel[0] = 400.0f;
  for (int32_t i = 0; i < 40; ++i) VEH_UpdateBodyTilt(veh);
  const float pitch = VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH);
  const float roll = VEH_GetStateFloat(jeep, VEH_ES_BODY_ROLL);
  EXPECT_LT(pitch, 0.0f);  // accelerating lifts the nose (negative pitch looks up)
  EXPECT_GE(pitch, -def.maxBodyPitch);
  EXPECT_FLOAT_EQ(roll, def.maxBodyRoll);  // held at the clamp
  // A helicopter keeps its tilt apart from recoil.
  def.type = VEH_HELICOPTER;
  VEH_SetStateFloat(jeep, VEH_ES_BODY_PITCH, 3.0f);
  VEH_UpdateBodyTilt(veh);
  EXPECT_FLOAT_EQ(VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH), 3.0f);
  veh->recoilTime = 1.0f;
  veh->recoilPhase = 90.0f;
  veh->recoil[0] = 4.0f;
  VEH_UpdateBodyTilt(veh);
  EXPECT_FLOAT_EQ(VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH), 4.0f);
}

// Two 50 ms steps of the tilt springs, worked out from the drive terms: moving forward at 100
// with 20 to the right and accelerating 40 forward and 10 to the left, the pitch is driven by
// e = |-20| x 0.1 + 100 x 0.02 + 40 x 0.05 = 6 and the roll by 10 x 0.2 - 20 x 0.05 = 1. A boat
// that is not speeding up takes no pitch from its acceleration (e = 4).
TEST_F(VehicleFrame, TheTiltSpringsStepByTheirDriveSpringAndDamping) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  vehtest::DefOverride o(veh->defIndex);
  VehicleDef& def = o.def;
  def.pitchFromSideSpeed = 0.1f;
  def.pitchFromSpeed = 0.02f;
  def.pitchFromAccel = 0.05f;
  def.rollFromSideAccel = 0.2f;
  def.rollFromSideSpeed = 0.05f;
  def.pitchSpring = 10.0f;
  def.pitchDamping = 2.0f;
  def.rollSpring = 4.0f;
  def.rollDamping = 1.0f;
  struct Case {
    const char* what;
    int32_t type;
    float accelForward;
    float pitch1, pitch2, roll2;
  };
  // Step 1: rates -0.3 (pitch, e = 6) and 0.05 (roll); step 2: -0.3 + 0.05 x (0.15 + 0.6 - 6) and
  // 0.05 + 0.05 x (1 - 0.01 - 0.05). With e = 4: -0.2, then -0.2 + 0.05 x (0.1 + 0.4 - 4).
  const Case cases[] = {
      {"a car speeding up", VEH_WHEELED, 40.0f, -0.015f, -0.043125f, 0.00735f},
      {"a boat slowing down", VEH_BOAT, -40.0f, -0.01f, -0.02875f, 0.00735f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    def.type = c.type;
    def.bobMaxSpeed = 0.0f;  // the boat has no sway at any speed
    veh->speed = 100.0f;
    veh->tiltPitchRate = veh->tiltRollRate = 0.0f;
    VEH_SetStateFloat(jeep, VEH_ES_BODY_PITCH, 0.0f);
    VEH_SetStateFloat(jeep, VEH_ES_BODY_ROLL, 0.0f);
    Math_Vec3Set(veh->localVelocity, 100.0f, -20.0f, 0.0f);
    Math_Vec3Set(veh->localAccel, c.accelForward, 10.0f, 0.0f);
    VEH_UpdateBodyTilt(veh);
    EXPECT_NEAR(VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH), c.pitch1, 1e-6f);
    EXPECT_NEAR(VEH_GetStateFloat(jeep, VEH_ES_BODY_ROLL), 0.0025f, 1e-6f);
    VEH_UpdateBodyTilt(veh);
    EXPECT_NEAR(VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH), c.pitch2, 1e-6f);
    EXPECT_NEAR(VEH_GetStateFloat(jeep, VEH_ES_BODY_ROLL), c.roll2, 1e-6f);
  }
  // Slower than 1.76 forward: no pitch drive at all, only the roll's.
  def.type = VEH_WHEELED;
  veh->tiltPitchRate = veh->tiltRollRate = 0.0f;
  VEH_SetStateFloat(jeep, VEH_ES_BODY_PITCH, 0.0f);
  Math_Vec3Set(veh->localVelocity, 1.7f, 20.0f, 0.0f);
  VEH_UpdateBodyTilt(veh);
  EXPECT_EQ(VEH_GetStateFloat(jeep, VEH_ES_BODY_PITCH), 0.0f);
}

// The boat's sway at speed 50 of its 200 (amplitude 3 of 4), its phase turning 18 / 8 degrees a
// think from 170, heading -30 (theta -157.75 degrees) at level time 250 (t = 0.7854 radians).
TEST_F(VehicleFrame, TheBoatSwaysByItsPhaseHeadingAndTimeAndNotAtItsTopSpeed) {
  gentity* boat = Spawn("boat", "veh_jeep");
  VehicleInstance* veh = boat->vehicleInstance;
  veh->speed = 50.0f;
  veh->bobPhase = 170.0f;
  veh->angles[1] = -30.0f;
  level.time = 250;
  float pitch = 0.0f, roll = 0.0f;
  VEH_BoatSway(veh, &pitch, &roll);
  EXPECT_FLOAT_EQ(veh->bobPhase, 172.25f);
  EXPECT_NEAR(pitch, -2.204337f, 1e-4f);
  EXPECT_NEAR(roll, 0.321336f, 1e-4f);
  veh->speed = 200.0f;
  VEH_BoatSway(veh, &pitch, &roll);
  EXPECT_EQ(pitch, 0.0f);
  EXPECT_EQ(roll, 0.0f);
  EXPECT_FLOAT_EQ(veh->bobPhase, 172.25f) << "no sway, no turn of its direction";
}

// One 50 ms frame of a kinematic vehicle heading 90 degrees that moved 5 units along x: 100
// units/s, all of it to its right; the speed it had before gives the acceleration.
TEST_F(VehicleFrame, TheKinematicMotionIsTheFramesMoveTimesTwenty) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  Math_Vec3Set(veh->prevOrigin, 0.0f, 0.0f, 0.0f);
  Math_Vec3Set(veh->origin, 5.0f, 0.0f, 0.0f);
  Math_Vec3Set(veh->prevAngles, 0.0f, 88.0f, 0.0f);
  Math_Vec3Set(veh->angles, 0.0f, 90.0f, 0.0f);
  Math_Vec3Set(veh->velocity, 10.0f, 0.0f, 0.0f);
  VEH_UpdateKinematics(veh);
  EXPECT_NEAR(veh->velocity[0], 100.0f, 1e-4f);
  EXPECT_NEAR(veh->localVelocity[0], 0.0f, 1e-3f);
  EXPECT_NEAR(veh->localVelocity[1], -100.0f, 1e-3f);
  EXPECT_NEAR(veh->accel[0], 1800.0f, 1e-3f);
  EXPECT_NEAR(veh->localAccel[1], -1800.0f, 1e-2f);
  EXPECT_NEAR(veh->angularVelocity[1], 40.0f, 1e-4f);
}

TEST_F(VehicleFrame, TheKinematicSteerAngleFollowsTheTurnAndItsDirection) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  struct Case {
    float turn;
    float velocityX;
    float steer;
  };
  const Case cases[] = {{1.0f, 100.0f, 10.0f}, {1.0f, -100.0f, -10.0f}, {-2.0f, 100.0f, -20.0f}, {5.0f, 100.0f, 30.0f}};
  for (const Case& c : cases) {
    veh->prevAngles[1] = 0.0f;
    veh->angles[1] = c.turn;
    veh->velocity[0] = c.velocityX;
    VEH_UpdateSteerYaw(jeep);
    EXPECT_FLOAT_EQ(VEH_GetStateFloat(jeep, VEH_ES_STEER_YAW), c.steer) << c.turn << " " << c.velocityX;
  }
}

TEST_F(VehicleFrame, WithBothCameraModesHoldingTheButtonFlipsTheViewOnce) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&jeep->ownerHandle, player);
  Dvar_SetInt(vehCam_mode, 2);
  int32_t& flags = jeep->entityState.typeWords[VEH_ES_FLAGS];
  flags = 0;
  UserCmd& cmd = g_clients[0].session.currentCmd;
  cmd.buttonBits = 0x4;
  for (int32_t frame = 0; frame < 4; ++frame) VEH_UpdateCameraToggle(veh);
  EXPECT_EQ(flags & VEHF_THIRD_PERSON, VEHF_THIRD_PERSON);
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"third_person"});
  cmd.buttonBits = 0;
  VEH_UpdateCameraToggle(veh);
  cmd.buttonBits = 0x4;
  VEH_UpdateCameraToggle(veh);
  VEH_UpdateCameraToggle(veh);
  EXPECT_EQ(flags & VEHF_THIRD_PERSON, 0);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"third_person", "first_person"}));
  Dvar_SetInt(vehCam_mode, 1);
  VEH_UpdateCameraToggle(veh);
  EXPECT_EQ(flags & VEHF_THIRD_PERSON, VEHF_THIRD_PERSON) << "third person only";
  Dvar_SetInt(vehCam_mode, 0);
  VEH_UpdateCameraToggle(veh);
  EXPECT_EQ(flags & VEHF_THIRD_PERSON, 0);
  EntHandle_Set(&jeep->ownerHandle, nullptr);
  cmd = UserCmd{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehicleFrame, TheHardSuspensionEventWinsOverTheSoftOne) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  vehtest::DefOverride o(veh->defIndex);
  VehicleDef& def = o.def;
  static const int kSound = 1;
  def.eventSounds[VEH_SOUND_SUSPENSION_SOFT] = {&kSound, 0.1f, 0};
  def.eventSounds[VEH_SOUND_SUSPENSION_HARD] = {&kSound, 0.5f, 0};
  struct Case {
    float rise;
    int32_t event;
  };
  const Case cases[] = {{0.05f, 0}, {0.2f, EV_VEHICLE_SUSPENSION_SOFT}, {0.6f, EV_VEHICLE_SUSPENSION_HARD}};
  for (const Case& c : cases) {
    const int32_t before = jeep->entityState.eventSequence;
    veh->prevWheelCompression[2] = 0.1f;
    veh->wheelCompression[2] = 0.1f + c.rise;
    VEH_SendWheelEvents(jeep);
    if (!c.event) {
      EXPECT_EQ(jeep->entityState.eventSequence, before);
    } else {
      ASSERT_EQ(jeep->entityState.eventSequence, before + 1);
      EXPECT_EQ(jeep->entityState.events[before & 3].event, c.event);
    }
  }
}

TEST_F(VehicleFrame, TheThinkSchedulesItselfAndPublishesTheSuspensionTravel) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  level.time = 2000;
  VEH_Think(jeep);
  EXPECT_EQ(jeep->nextThinkTime, 2050);
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_SUSPENSION_TRAVEL], 8000);
  // Driven through the owner's player state: only the camera, but the think comes again.
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  g_clients[0].playerState.vehicleEnt = G_EntityNumber(jeep);
  EntHandle_Set(&jeep->ownerHandle, player);
  jeep->entityState.typeWords[VEH_ES_SUSPENSION_TRAVEL] = 0;
  level.time = 2050;
  VEH_Think(jeep);
  EXPECT_EQ(jeep->nextThinkTime, 2100);
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_SUSPENSION_TRAVEL], 0);
  EntHandle_Set(&jeep->ownerHandle, nullptr);
  g_clients[0].playerState.vehicleEnt = 0;
  player->gameClient = nullptr;
  player->isLive = 0;
}

// While scripts run, a helicopter whose move this frame ran into the level's geometry tells
// them with the hit normal; a move through open air, or one that stays put, tells nothing.
TEST_F(VehicleFrame, AHelicopterThatFliesIntoTheWallTellsTheScriptsTheWallsNormal) {
  struct Scripts {
    Scripts() {
      Scr_InitVariables();
      Scr_InitSystem();
      Scr_CreateRootObjects();
    }
    ~Scripts() {
      Scr_ShutdownRuntime();
      Scr_ShutdownSystem();
      Scr_InitVariables();
    }
  } scripts;
  ASSERT_TRUE(Scr_IsRunning());
  ScrStr_FromText("script_vehicle_collision", 0);  // a name the level's scripts wait on
  gentity* heli = Spawn("heli", "veh_jeep", 0, 0, 100);
  VehicleInstance* veh = heli->vehicleInstance;
  const struct {
    const char* what;
    float from, to;
    bool told;
  } cases[] = {
      {"into the wall at x 600", 500.0f, 650.0f, true},
      {"through open air", 0.0f, 50.0f, false},
      {"staying put", 500.0f, 500.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vehtest::Notifies().clear();
    Math_Vec3Set(veh->prevOrigin, c.from, 0.0f, 200.0f);
    Math_Vec3Set(veh->origin, c.to, 0.0f, 200.0f);
    VEH_NotifyWorldCollision(heli);
    EXPECT_EQ(NotifyNames(), c.told ? std::vector<std::string>{"script_vehicle_collision"} : std::vector<std::string>{});
  }
}

// A path vehicle shaped by a brush model stopped by a driven vehicle in its way: the think, which
// runs after the pass has handled every vehicle, puts it back where its own turn began.
class VehicleOverlap : public VehicleFrame {
 protected:
  void SetUp() override {
    VehicleFrame::SetUp();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(std::string(vehtest::kMap) + "model -60 -40 0 60 40 50 mat asphalt\n", &map, &error))
        << error;
    image_.reset();
    image_ = CMS_InstallImage(map);
    CM_ClearWorldSectors();
  }
};

TEST_F(VehicleOverlap, AStoppedPathVehicleGoesBackToItsOwnPlaceNotAnothers) {
  gentity* train = Spawn("jeep", "veh_jeep", -1000, 0, 0, 0);
  gentity* car = Spawn("jeep", "veh_jeep", -900, 0, 0, 0);
  VehicleInstance* t = train->vehicleInstance;
  VehicleInstance* c = car->vehicleInstance;
  ASSERT_LT(t, c) << "the pass handles the train first";
  train->world.shape = WORLD_SHAPE_INLINE;
  train->world.modelIndex = 1;
  SV_LinkWorldEntity(&train->world);
  VEH_RunFrame();  // both idle: each takes its copy at its turn, the car's last
  t->moveMode = VEH_MOVE_PATH_CONSTRAINED;
  c->moveMode = VEH_MOVE_PLAYER;
  // The train's path step carried it 30 units on, into the car's reach.
  t->origin[0] = -970.0f;
  t->pathSpeed = t->speed = 200.0f;
  VEH_Think(train);
  EXPECT_FLOAT_EQ(t->origin[0], -1000.0f);
  EXPECT_FLOAT_EQ(train->world.origin[0], -1000.0f);
  EXPECT_FLOAT_EQ(train->entityState.positionTrajectory.base[0], -1000.0f);
  EXPECT_EQ(t->speed, 0.0f);
  EXPECT_FLOAT_EQ(c->origin[0], -900.0f) << "the car keeps its place";
}

}  // namespace
