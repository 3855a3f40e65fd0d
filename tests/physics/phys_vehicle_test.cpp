// Physics vehicles on a written floor: a box-shaped car on four ray-cast wheels settling on its
// springs, driving, steering, braking, wrecking, saving and loading, and two cars colliding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/graph_float.h"
#include "core/hunk.h"
#include "core/memfile.h"
#include "database/assets/models.h"
#include "database/assets/vehicle_def.h"
#include "game/world/g_configstrings.h"
#include "physics/dynamics/phys_joint.h"
#include "physics/dynamics/phys_world.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "physics/phys_vehicle.h"

namespace {

const char* const kMap = R"(
name maps/mp/vehicles.d3dbsp
world -4096 -4096 -256 4096 4096 1024
material asphalt 0x200000 1
box -4000 -4000 -32 4000 4000 0 mat asphalt
entity classname worldspawn
)";

constexpr int32_t kModel = 1;
constexpr int32_t kBareModel = 2;
constexpr float kStep = 0.05f / 3.0f;

struct Notice {
  int32_t entity;
  std::string name;
  std::vector<float> first;  // the script's first vector argument (empty: none)
  std::vector<float> second;
};
std::vector<Notice> g_notices;
void RecordNotice(int32_t entity, const char* name, const float* first, const float* second) {
  auto vec = [](const float* v) { return v ? std::vector<float>{v[0], v[1], v[2]} : std::vector<float>{}; };
  g_notices.push_back({entity, name, vec(first), vec(second)});
}

class PhysVehicleTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Phys_RegisterDvars();
    Phys_InitServerWorlds();
    Phys_SetWorldContentsMask(PHYSICS_WORLD_VEHICLES, 0x800211);
    if (!g_hunk.base) Hunk_Init();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    CM_ClearWorldSectors();

    // The body: one box part 120 x 80 x 40 whose bottom is 20 above the model origin.
    std::memset(&part_, 0, sizeof(part_));
    part_.shapeType = 1;
    for (int32_t i = 0; i < 3; ++i) part_.orientation[i][i] = 1.0f;
    part_.centre[2] = 40.0f;
    part_.sizes[0] = 60.0f;
    part_.sizes[1] = 40.0f;
    part_.sizes[2] = 20.0f;
    std::memset(&collmap_, 0, sizeof(collmap_));
    collmap_.name = "car_collmap";
    collmap_.count = 1;
    collmap_.parts = &part_;
    collmap_.centreOfMass[2] = 40.0f;
    collmap_.inertiaDiag[0] = 500.0f;
    collmap_.inertiaDiag[1] = 1300.0f;
    collmap_.inertiaDiag[2] = 1700.0f;
    model_ = XModel{};
    model_.name = "car";
    model_.physCollmap = &collmap_;
    model_.boundsMidPoint[2] = 40.0f;
    model_.boundsHalfSize[0] = 60.0f;
    model_.boundsHalfSize[1] = 40.0f;
    model_.boundsHalfSize[2] = 20.0f;
    bare_ = XModel{};
    bare_.name = "car_without_collmap";
    G_ClearModelTable();
    G_SetModelForIndex(kModel, &model_);
    G_SetModelForIndex(kBareModel, &bare_);

    std::memset(&def_, 0, sizeof(def_));
    def_.physicsEnabled = 1;
    def_.driveAxles = 1;     // rear wheels drive
    def_.wheelFlags[0] = 0;  // front wheels steer
    def_.wheelFlags[1] = 2;  // all wheels brake
    float* t = def_.tuning;
    t[PVT_MAX_SPEED] = 600.0f;
    t[PVT_MAX_REVERSE_SPEED] = 200.0f;
    t[PVT_SPEED_CAP] = 1500.0f;
    t[PVT_PITCH_DEAD_ZONE] = 10.0f;
    t[PVT_ROLL_DEAD_ZONE] = 10.0f;
    t[PVT_TRAVEL_FRONT] = t[PVT_TRAVEL_REAR] = 8.0f;
    t[PVT_SPRING_FRONT] = t[PVT_SPRING_REAR] = 60.0f;
    t[PVT_DAMP_FRONT] = t[PVT_DAMP_REAR] = 8.0f;
    t[PVT_BRAKE_STRENGTH] = 4.0f;
    t[PVT_IDLE_BRAKE] = 0.2f;
    t[PVT_OVERSPEED_BRAKE] = 1.0f;
    t[PVT_FRICTION_FRONT] = t[PVT_FRICTION_REAR] = 4.0f;
    t[PVT_LATERAL_SLIP] = 0.0f;
    t[PVT_UPRIGHT_DAMPING_X] = t[PVT_UPRIGHT_DAMPING_Y] = t[PVT_UPRIGHT_DAMPING_Z] = 0.1f;
    t[PVT_UPRIGHT_PITCH_STRENGTH] = t[PVT_UPRIGHT_ROLL_STRENGTH] = 0.5f;
    t[PVT_EXPLODE_IMPULSE_SCALE] = 2.0f;
    t[PVT_WRECK_MASS_SCALE] = 3.0f;
    t[PVT_AIR_FRICTION] = 0.1f;
    t[PVT_JOLT_THRESHOLD] = 1.0e9f;
    t[PVT_SLIDE_THRESHOLD_FRONT] = t[PVT_SLIDE_THRESHOLD_REAR] = 1.0e6f;
    std::memset(&curve_, 0, sizeof(curve_));
    curve_.knotCount = 2;
    curve_.knots[0][0] = 0.0f;
    curve_.knots[0][1] = 100.0f;
    curve_.knots[1][0] = 1.0f;
    curve_.knots[1][1] = 100.0f;
    curve_.scale = 1.0f;

    PhysVeh_InitPool();
    g_notices.clear();
    PhysVeh_SetNotifyHook(RecordNotice);
  }
  void TearDown() override {
    PhysVeh_SetNotifyHook(nullptr);
    Phys_ShutdownServerWorlds(false);
    G_ClearModelTable();
    image_.reset();
    Dvar_Shutdown();
    ErrorTrapFixture::TearDown();
  }

  PhysVehicle* Car(float x, float y, float z, float yaw = 0.0f, int32_t entity = 10) {
    const float origin[3] = {x, y, z};
    const float angles[3] = {0.0f, yaw, 0.0f};
    PhysVehicle* v = PhysVeh_Create(origin, angles, kModel, entity, &def_, &curve_);
    if (!v) return nullptr;
    const float wheels[4][3] = {{50, 35, 10}, {50, -35, 10}, {-50, 35, 10}, {-50, -35, 10}};
    for (int32_t w = 0; w < 4; ++w) PhysVeh_SetWheel(v, w, wheels[w]);
    EXPECT_TRUE(PhysVeh_FinishWheels(v));
    return v;
  }

  // One server frame: input, the sub-steps with their wheel contacts, the frame update.
  // Without a command the cars keep the input they were given.
  static void Frame(const std::vector<PhysVehicle*>& cars, std::optional<PhysVehDriveCmd> cmd) {
    if (cmd)
      for (PhysVehicle* v : cars) PhysVeh_SetDriveCommand(v, &*cmd, true);
    for (int32_t s = 0; s < 3; ++s) {
      for (size_t i = 0; i < cars.size(); ++i) {
        for (size_t j = i + 1; j < cars.size(); ++j) PhysVeh_CollidePair(cars[i], cars[j], kStep);
        int32_t surfaces[6];
        float compression[6];
        if (PhysVeh_IsActive(cars[i])) PhysVeh_StepWheels(cars[i], kStep, surfaces, compression);
      }
      Phys_RunWorldFrame(PHYSICS_WORLD_VEHICLES, kStep);
    }
    for (PhysVehicle* v : cars) PhysVeh_UpdateKinematics(v, 20.0f);
  }
  static void Run(const std::vector<PhysVehicle*>& cars, const PhysVehDriveCmd& cmd, int32_t frames) {
    for (int32_t f = 0; f < frames; ++f) Frame(cars, cmd);
  }

  static bool Sound(const PhysVehicle* v) {
    const PhysBody* b = v->body;
    for (int32_t i = 0; i < 3; ++i)
      if (!std::isfinite(b->position[i]) || !std::isfinite(b->linearVelocity[i])) return false;
    return true;
  }
  static float ForwardSpeed(const PhysVehicle* v) {
    float f[3];
    PhysVeh_GetForward(v, f);
    const float* vel = v->body->linearVelocity;
    return f[0] * vel[0] + f[1] * vel[1] + f[2] * vel[2];
  }
  // Angles in -180..180.
  static float Wrap(float a) { return std::remainder(a, 360.0f); }
  static float Yaw(const PhysVehicle* v) {
    float origin[3], angles[3], vel[3];
    PhysVeh_GetPlacement(v, origin, angles, vel, false);
    return Wrap(angles[1]);
  }

  PhysCollmapPart part_;
  PhysCollmap collmap_;
  XModel model_;
  XModel bare_;
  VehiclePhysDef def_;
  GraphFloat curve_;
  CmsImageHandle image_;
};

const PhysVehDriveCmd kIdle = {0, 0, 0, 0, 0, 0};

TEST_F(PhysVehicleTest, RecordLayoutAndWheelSetup) {
  PhysVehicle* v = Car(0, 0, 5);
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->wheelBase, -100.0f);
  EXPECT_FLOAT_EQ(v->halfTrack, 35.0f);
  EXPECT_FLOAT_EQ(v->driveShareScale, 0.5f);
  EXPECT_TRUE(v->wheels[0].flags & PHYSVEH_WHEEL_STEERED);
  EXPECT_FALSE(v->wheels[2].flags & PHYSVEH_WHEEL_STEERED);
  EXPECT_TRUE(v->wheels[3].flags & PHYSVEH_WHEEL_DRIVEN);
  EXPECT_FALSE(v->wheels[0].flags & PHYSVEH_WHEEL_DRIVEN);
  EXPECT_TRUE(v->wheels[1].flags & PHYSVEH_WHEEL_BRAKED);

  // Front wheels behind the rear ones fail the set-up; with no driven wheel present there is
  // no drive share rather than an infinite one.
  struct Case {
    const char* name;
    float frontX;
    float rearX;
    int32_t driveMode;
    bool ok;
    float share;
  };
  const Case cases[] = {
      {"normal", 60, -60, 1, true, 0.5f},
      {"front behind rear", -60, 60, 1, false, 0.5f},
      {"axles one unit apart", 0.5f, -0.5f, 1, true, 0.5f},
      {"axles too close", 0.4f, -0.4f, 1, false, 0.5f},
      {"no driven wheel present", 60, -60, 7, true, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def_.driveAxles = c.driveMode;
    const float origin[3] = {0, 500, 5};
    const float angles[3] = {0, 0, 0};
    PhysVehicle* w = PhysVeh_Create(origin, angles, kModel, 11, &def_, &curve_);
    ASSERT_NE(w, nullptr);
    const float p[4][3] = {{c.frontX, 35, 10}, {c.frontX, -35, 10}, {c.rearX, 35, 10}, {c.rearX, -35, 10}};
    for (int32_t i = 0; i < 4; ++i) PhysVeh_SetWheel(w, i, p[i]);
    EXPECT_EQ(PhysVeh_FinishWheels(w), c.ok);
    EXPECT_FLOAT_EQ(w->driveShareScale, c.share);
    PhysVeh_Destroy(w);
  }
}

TEST_F(PhysVehicleTest, PoolAndMissingCollisionMap) {
  std::vector<PhysVehicle*> cars;
  for (int32_t i = 0; i < PHYSVEH_POOL_SIZE; ++i) {
    PhysVehicle* v = Car(i * 300.0f, 0, 5, 0, 10 + i);
    ASSERT_NE(v, nullptr);
    cars.push_back(v);
  }
  const float origin[3] = {0, 2000, 5};
  const float angles[3] = {0, 0, 0};
  EXPECT_EQ(PhysVeh_Create(origin, angles, kModel, 30, &def_, &curve_), nullptr);
  PhysVeh_Destroy(cars.back());
  cars.pop_back();
  PhysVehicle* again = PhysVeh_Create(origin, angles, kModel, 30, &def_, &curve_);
  EXPECT_NE(again, nullptr);
  PhysVeh_Destroy(again);

  EXPECT_TRUE(QzTest_Unwound([&] { PhysVeh_Create(origin, angles, kBareModel, 31, &def_, &curve_); }));
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("Vehicle xmodel 'car_without_collmap' is lacking a phys collmap"), std::string::npos);
  Com_ResetErrorStateForTest();
  // The failed vehicle gave its record and body back.
  EXPECT_NE(PhysVeh_Create(origin, angles, kModel, 32, &def_, &curve_), nullptr);
}

TEST_F(PhysVehicleTest, SettlesOnItsSuspension) {
  PhysVehicle* v = Car(0, 0, 30);
  ASSERT_NE(v, nullptr);
  Run({v}, kIdle, 60);
  ASSERT_TRUE(Sound(v));
  EXPECT_EQ(PhysVeh_GetWheelsTouching(v), 4);
  EXPECT_TRUE(PhysVeh_OnGround(v));
  EXPECT_FALSE(PhysVeh_IsAirborne(v));
  // Resting on the wheels: the body's bottom (20 above the origin) stays clear of the floor.
  float origin[3], angles[3], vel[3];
  PhysVeh_GetPlacement(v, origin, angles, vel, true);
  EXPECT_GT(origin[2], -15.0f);
  EXPECT_LT(origin[2], 20.0f);
  EXPECT_LT(std::fabs(vel[2]), 5.0f);
  EXPECT_LT(std::fabs(Wrap(angles[0])), 3.0f);
  EXPECT_LT(std::fabs(Wrap(angles[2])), 3.0f);
}

TEST_F(PhysVehicleTest, AcceleratesSteersAndBrakes) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  Run({v}, kIdle, 30);
  const PhysVehDriveCmd gas = {0, 400, 0, 0, 0, 0};
  Run({v}, gas, 40);
  ASSERT_TRUE(Sound(v));
  const float cruising = ForwardSpeed(v);
  EXPECT_GT(cruising, 100.0f);
  EXPECT_GT(v->body->position[0], 50.0f);
  EXPECT_LT(std::fabs(Yaw(v)), 5.0f);

  const PhysVehDriveCmd left = {25, 400, 0, 0, 0, 0};
  Run({v}, left, 30);
  ASSERT_TRUE(Sound(v));
  EXPECT_GT(Yaw(v), 10.0f);  // a positive steer turns towards +y

  const PhysVehDriveCmd brake = {0, 0, 0, 0, 1, 0};
  PhysVeh_SetDriveCommand(v, &brake, false);
  EXPECT_FLOAT_EQ(v->brakeForce, 4.0f);
  EXPECT_FLOAT_EQ(v->driveForce, 0.0f);
  Run({v}, brake, 60);
  ASSERT_TRUE(Sound(v));
  EXPECT_LT(std::fabs(ForwardSpeed(v)), 20.0f);
}

// A path target holds for one vehicle frame: the frame's end lets go of it, so the soft
// contacts end and the tyres' friction applies again.
TEST_F(PhysVehicleTest, TheFramesEndReleasesThePathTarget) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  Run({v}, kIdle, 20);
  const auto* joint = reinterpret_cast<const PhysPathJoint*>(v->path.bytes);
  const float ahead[3] = {200.0f, 0.0f, 0.0f};
  const float velocity[2] = {100.0f, 0.0f};
  PhysVeh_SetPathTarget(v, ahead, velocity, 0.0f, 0.0f);
  EXPECT_EQ(joint->enabled, 1);
  EXPECT_NE(v->body->flags & PHYS_BODY_SOFT_CONTACTS, 0u);
  Frame({v}, std::nullopt);
  PhysVeh_EndFrame(v);
  EXPECT_EQ(joint->enabled, 0);
  EXPECT_EQ(v->body->flags & PHYS_BODY_SOFT_CONTACTS, 0u);
  // Without a path target the frame's end changes nothing.
  PhysVeh_EndFrame(v);
  EXPECT_EQ(joint->enabled, 0);
  Run({v}, kIdle, 5);
  ASSERT_TRUE(Sound(v));
}

TEST_F(PhysVehicleTest, InputRules) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  struct Case {
    const char* name;
    float speed;  // forward speed when the command is given
    PhysVehDriveCmd cmd;
    bool autoReverse;
    float throttle;
    float drive;
    float brake;
  };
  const Case cases[] = {
      // curve 100 x 17.6 shared by two driven wheels
      {"throttle", 0, {0, 300, 0, 0, 0, 0}, true, 300, 880, 0},
      {"auto-reverse from a stop", 0, {0, 300, 200, 0, 1, 0}, true, -200, 880, 0},
      {"braking while rolling forward", 50, {0, 300, 200, 0, 1, 0}, true, 300, 880, 4},
      {"drive override", 0, {0, 300, 0, 1000, 0, 0}, true, 300, 500, 0},
      {"above top speed", 700, {0, 300, 0, 0, 0, 0}, true, 300, 0, 1},
      {"no throttle idles on the brake", 0, {0, 0, 0, 0, 0, 0}, true, 0, 0, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Phys_BodySetLinearVelocity(v->body, c.speed, 0, 0);
    PhysVeh_SetDriveCommand(v, &c.cmd, c.autoReverse);
    EXPECT_FLOAT_EQ(v->throttle, c.throttle);
    EXPECT_FLOAT_EQ(v->driveForce, c.drive);
    EXPECT_FLOAT_EQ(v->brakeForce, c.brake);
  }
  // Straight steering resets every wheel; a turn gives the steered wheels a rolling direction
  // towards the turn and the driven wheels shares that average 1.
  const PhysVehDriveCmd turn = {20, 0, 0, 0, 0, 0};
  PhysVeh_SetDriveCommand(v, &turn, true);
  EXPECT_GT(v->wheels[0].rollDir[1], 0.1f);
  EXPECT_FLOAT_EQ(v->wheels[2].rollDir[1], 0.0f);
  EXPECT_NEAR(v->wheels[2].driveShare + v->wheels[3].driveShare, 2.0f, 1e-4f);
  EXPECT_NE(v->wheels[2].driveShare, v->wheels[3].driveShare);
  const PhysVehDriveCmd straight = {0.004f, 0, 0, 0, 0, 0};
  PhysVeh_SetDriveCommand(v, &straight, true);
  for (int32_t w = 0; w < 4; ++w) {
    EXPECT_FLOAT_EQ(v->wheels[w].rollDir[0], 1.0f);
    EXPECT_FLOAT_EQ(v->wheels[w].driveShare, 1.0f);
  }
}

TEST_F(PhysVehicleTest, WreckingAndExplosions) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  Run({v}, kIdle, 20);
  const float mass = v->body->mass.mass;
  PhysVeh_SetHold(v);
  const float up[3] = {0, 0, 1};
  PhysVeh_NotifyCollision(v, 10, up);  // an unpushable vehicle ignores impacts
  EXPECT_FALSE(PhysVeh_IsWrecked(v));
  PhysVeh_ClearHold(v);
  PhysVeh_SetVelocity(v, std::vector<float>{300, 0, 0}.data());
  PhysVeh_NotifyCollision(v, 10, up);
  EXPECT_TRUE(PhysVeh_IsWrecked(v));
  EXPECT_FLOAT_EQ(v->body->mass.mass, mass * 3.0f);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].name, "veh_collision");
  PhysVeh_Detach(v);  // twice: nothing more
  EXPECT_FLOAT_EQ(v->body->mass.mass, mass * 3.0f);
  PhysVeh_NotifyCollision(v, 10, up);
  EXPECT_EQ(g_notices.size(), 1u);

  // An explosion on the wreck is scaled by the wreck's explosion scale.
  const float impulse[3] = {0, 0, 100};
  const float at[3] = {v->body->position[0], v->body->position[1], v->body->position[2]};
  const float forceBefore = v->body->force[2];
  PhysVeh_ApplyExplosionImpulse(v, impulse, at);
  const float expected = 2.0f * 100.0f * (1000.0f / static_cast<float>(Phys_GetWorldStepMs(PHYSICS_WORLD_VEHICLES)));
  EXPECT_NEAR(v->body->force[2] - forceBefore, expected, expected * 1e-3f);
  Run({v}, kIdle, 40);
  EXPECT_TRUE(Sound(v));
}

// A wreck is hit as a bullet hits a physics object: the push is lifted by the up bias and
// scaled by the preset's explosive force scale, and it only makes up the speed the wreck lacks.
TEST_F(PhysVehicleTest, AWreckIsPushedAsAHitObjectWithTheUpBiasAndThePresetsScale) {
  PhysPreset preset{};
  preset.name = "car_preset";
  preset.mass = 1.0f;
  preset.friction = 0.5f;
  preset.bulletForceScale = 1.0f;
  preset.explosiveForceScale = 0.5f;
  def_.physPreset = &preset;
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  Run({v}, kIdle, 20);
  PhysVeh_SetVelocity(v, std::vector<float>{0, 0, 0}.data());
  const float hit[3] = {1000, 0, 0};
  PhysVeh_DetachAndPush(v, hit, 0.0f);
  ASSERT_TRUE(PhysVeh_IsWrecked(v));
  const float m = v->body->mass.mass;
  const float bias = phys_bulletUpBias->current.value;
  const float len = std::sqrt(1.0f + bias * bias);
  const float j = m * 0.5f * 1000.0f / (m + 0.5f);
  const float rate = 1000.0f / static_cast<float>(Phys_GetWorldStepMs(PHYSICS_WORLD_VEHICLES));
  EXPECT_NEAR(v->body->force[0], j / len * rate, j * rate * 1e-3f);
  EXPECT_NEAR(v->body->force[2], j * bias / len * rate, j * rate * 1e-3f);
  EXPECT_TRUE(Phys_BodyIsEnabled(v->body));
  // A wreck already moving faster than the push along its line gets nothing more.
  PhysVehicle* w = Car(400, 0, 20, 0.0f, 11);
  ASSERT_NE(w, nullptr);
  PhysVeh_Detach(w);
  for (float& f : w->body->force) f = 0.0f;
  PhysVeh_SetVelocity(w, std::vector<float>{5000, 0, 2500}.data());
  PhysVeh_DetachAndPush(w, hit, 0.0f);
  EXPECT_EQ(w->body->force[0], 0.0f);
  EXPECT_EQ(w->body->force[2], 0.0f);
}

TEST_F(PhysVehicleTest, SaveAndLoadRoundTrip) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  const PhysVehDriveCmd gas = {10, 400, 0, 0, 0, 0};
  Run({v}, gas, 20);
  const PhysVehicle before = *v;
  std::vector<uint8_t> buffer(4096);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
  PhysVeh_Save(&file, v);
  MemFile_StartSegment(&file, -1);
  ASSERT_FALSE(file.error);
  const uint64_t size = file.size;
  // The record on file carries no process addresses.
  std::vector<uint8_t> raw(4 + 776);
  MemFile_InitForReading(&file, size, buffer.data(), false);
  MemFile_BeginSegmentRead(&file, 0);
  MemFile_ReadData(&file, static_cast<int32_t>(raw.size()), raw.data());
  for (int32_t offset : {0, 728, 736}) {
    uint64_t pointer = 1;
    std::memcpy(&pointer, raw.data() + 4 + offset, 8);
    EXPECT_EQ(pointer, 0u) << offset;
  }

  // Load over the same body, the original's joints taken off it as a level load would.
  Phys_JointDestroy(reinterpret_cast<PhysJoint*>(v->upright.bytes));
  Phys_JointDestroy(reinterpret_cast<PhysJoint*>(v->path.bytes));
  MemFile_InitForReading(&file, size, buffer.data(), false);
  MemFile_BeginSegmentRead(&file, 0);
  PhysVehicle* loaded = PhysVeh_Load(&file, &def_, &curve_);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->body, before.body);
  EXPECT_EQ(loaded->def, &def_);
  EXPECT_EQ(loaded->wheelBase, before.wheelBase);
  EXPECT_EQ(loaded->throttle, before.throttle);
  EXPECT_EQ(std::memcmp(loaded->wheels, before.wheels, sizeof(before.wheels)), 0);
  EXPECT_EQ(std::memcmp(loaded->localVelocity, before.localVelocity, 12), 0);
  Run({loaded}, gas, 10);
  EXPECT_TRUE(Sound(loaded));

  struct Tamper {
    const char* name;
    int32_t offset;  // into the record
    float value;
  };
  const Tamper tampers[] = {
      {"non-finite drive force", 584, NAN},
      {"infinite wheel position", 8, INFINITY},
      {"wheel count out of range", 576, 0},  // written as an integer below
  };
  auto refused = [&](const std::vector<uint8_t>& record) {
    std::vector<uint8_t> out(4096);
    MemFile w;
    MemFile_InitForWriting(&w, out.size(), out.data(), true, false);
    MemFile_WriteData(&w, static_cast<int32_t>(record.size()), record.data());
    MemFile_StartSegment(&w, -1);
    MemFile r;
    MemFile_InitForReading(&r, w.size, out.data(), false);
    const bool unwound = QzTest_Unwound([&] {
      MemFile_BeginSegmentRead(&r, 0);
      PhysVeh_Load(&r, &def_, &curve_);
    });
    if (unwound) {
      MemFile_AbortCoding();
      Com_ResetErrorStateForTest();
    }
    return unwound;
  };
  for (const Tamper& t : tampers) {
    SCOPED_TRACE(t.name);
    std::vector<uint8_t> bad = raw;
    if (t.offset == 576) {
      const int32_t many = 99;
      std::memcpy(bad.data() + 4 + t.offset, &many, 4);
    } else {
      std::memcpy(bad.data() + 4 + t.offset, &t.value, 4);
    }
    EXPECT_TRUE(refused(bad));
  }
  // A body index naming no body is refused too.
  std::vector<uint8_t> bad = raw;
  const uint32_t missing = 7;
  std::memcpy(bad.data(), &missing, 4);
  EXPECT_TRUE(refused(bad));
}

// One sub-step of the wheels on a car held at a chosen height: a ray that starts in the floor,
// a hit past the bump stop, and a suspension too short to have a bump stop.
TEST_F(PhysVehicleTest, WheelRaysInsideTheFloorPastTheStopAndWithoutTravel) {
  struct Case {
    const char* name;
    float travel;
    float carZ;  // the wheels sit 10 above the origin; the floor's top is at 0, its bottom at -32
    float compression;
    bool bottomedOut;
    bool bumpForce;
  };
  const Case cases[] = {
      // The ray starts 28 above the wheel, at -12: inside the floor, so half compressed.
      {"starts inside solid", 8.0f, -50.0f, 0.5f, false, false},
      // The floor is hit 13 into a 36-unit ray whose bump stop lies at 20.
      {"past the bump stop", 8.0f, -25.0f, 1.0f, true, true},
      // Travel below 1: the stop is the ray's end, every hit counts as bottomed, no bump force.
      {"travel below one", 0.5f, -15.0f, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    def_.tuning[PVT_TRAVEL_FRONT] = def_.tuning[PVT_TRAVEL_REAR] = c.travel;
    PhysVehicle* v = Car(0, 0, c.carZ);
    ASSERT_NE(v, nullptr);
    for (float& f : v->body->force) f = 0.0f;
    PhysContactJointGroup* group = &g_physContactGroups[PHYSICS_WORLD_VEHICLES];
    const uint32_t before = group->count;
    int32_t surfaces[6];
    float compression[6];
    PhysVeh_StepWheels(v, kStep, surfaces, compression);
    EXPECT_EQ(v->wheelsTouching, 4);
    ASSERT_EQ(group->count, before + 4);
    for (int32_t w = 0; w < 4; ++w) {
      EXPECT_NEAR(compression[w], c.compression, 1e-5f) << "wheel " << w;
      EXPECT_TRUE(v->wheels[w].flags & PHYSVEH_WHEEL_TOUCHING);
      const PhysContact& contact = group->buffer[before + w].contact;
      EXPECT_NEAR(contact.normal[2], 1.0f, 1e-5f);
    }
    EXPECT_EQ((v->flags & PHYSVEH_BOTTOMED_OUT) != 0, c.bottomedOut);
    EXPECT_EQ(v->body->force[2] > 0.0f, c.bumpForce);
    if (!c.bumpForce) {
      EXPECT_EQ(v->body->force[2], 0.0f);
    }
    PhysVeh_Destroy(v);
    Phys_ContactGroupEmpty(group);
  }
}

TEST_F(PhysVehicleTest, TheJumpRequestRaisesTheBodyOnceAndClearsItself) {
  PhysVehicle* v = Car(0, 0, 5);
  ASSERT_NE(v, nullptr);
  int32_t surfaces[6];
  float compression[6];
  const float z = v->body->position[2];
  Dvar_SetBoolByName("physVeh_jump", true);
  PhysVeh_StepWheels(v, kStep, surfaces, compression);
  EXPECT_FLOAT_EQ(v->body->position[2], z + 12.0f);
  EXPECT_FALSE(physVeh_jump->current.enabled);
  PhysVeh_StepWheels(v, kStep, surfaces, compression);
  EXPECT_FLOAT_EQ(v->body->position[2], z + 12.0f);
  Phys_ContactGroupEmpty(&g_physContactGroups[PHYSICS_WORLD_VEHICLES]);
}

TEST_F(PhysVehicleTest, TwoVehiclesCollide) {
  PhysVehicle* a = Car(-200, 0, 20, 0, 10);
  PhysVehicle* b = Car(200, 0, 20, 180, 11);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  Run({a, b}, kIdle, 20);
  // a drives into b, which stands on its idle brake.
  const PhysVehDriveCmd gas = {0, 400, 0, 0, 0, 0};
  const float bStart = b->body->position[0];
  float closest = 1e9f;
  for (int32_t f = 0; f < 40; ++f) {
    PhysVeh_SetDriveCommand(a, &gas, true);
    PhysVeh_SetDriveCommand(b, &kIdle, true);
    Frame({a, b}, std::nullopt);
    closest = std::fmin(closest, b->body->position[0] - a->body->position[0]);
  }
  ASSERT_TRUE(Sound(a));
  ASSERT_TRUE(Sound(b));
  // The boxes are 120 long: their centres never come much closer than that, and b is shoved.
  EXPECT_GT(closest, 100.0f);
  EXPECT_GT(b->body->position[0], bStart + 20.0f);

  // An unpushable vehicle is not moved by a pushable one.
  const PhysVehDriveCmd brake = {0, 0, 0, 0, 1, 0};
  Run({a, b}, brake, 30);
  PhysVeh_SetHold(b);
  const float bx = b->body->position[0];
  for (int32_t f = 0; f < 20; ++f) {
    PhysVeh_SetDriveCommand(a, &gas, true);
    PhysVeh_SetDriveCommand(b, &kIdle, true);
    Frame({a, b}, std::nullopt);
  }
  EXPECT_NEAR(b->body->position[0], bx, 2.0f);
}

// A turn puts the turn centre on the side of the steer at |wheel base| / tan(angle) from the
// pivot: the steered wheels roll round it, and the driven wheels' shares follow their distance
// from it. Skid steering drives the two sides against each other instead.
TEST_F(PhysVehicleTest, SteeringRollsTheWheelsRoundTheTurnCentre) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  // Wheels at x +-50, y +-35; front pair steers, rear pair drives: wheel base -100, and at 20
  // degrees the centre lies at (-50, 274.75).
  const PhysVehDriveCmd turn = {20, 0, 0, 0, 0, 0};
  PhysVeh_SetDriveCommand(v, &turn, true);
  EXPECT_FLOAT_EQ(v->steerAngle, 20.0f);
  struct Expect {
    float rollX, rollY, share;
  };
  const Expect expected[4] = {
      {0.92293321f, 0.38496012f, 1.0f},        // front left: steered, not driven
      {0.95163555f, 0.30722921f, 1.0f},        // front right
      {1.0f, 0.0f, 0.87261042f},               // rear left: inside of the turn, the smaller share
      {1.0f, 0.0f, 1.12738958f},               // rear right
  };
  for (int32_t w = 0; w < 4; ++w) {
    SCOPED_TRACE(w);
    EXPECT_NEAR(v->wheels[w].rollDir[0], expected[w].rollX, 1e-5f);
    EXPECT_NEAR(v->wheels[w].rollDir[1], expected[w].rollY, 1e-5f);
    EXPECT_NEAR(v->wheels[w].driveShare, expected[w].share, 1e-5f);
  }
  EXPECT_NEAR(v->wheels[2].driveScale, 0.81998557f, 1e-5f);
  EXPECT_NEAR(v->wheels[3].driveScale, 1.05939967f, 1e-5f);
  // The other way round: the mirror image.
  const PhysVehDriveCmd right = {-20, 0, 0, 0, 0, 0};
  PhysVeh_SetDriveCommand(v, &right, true);
  EXPECT_NEAR(v->wheels[1].rollDir[0], 0.92293321f, 1e-5f);
  EXPECT_NEAR(v->wheels[1].rollDir[1], -0.38496012f, 1e-5f);
  EXPECT_NEAR(v->wheels[3].driveShare, 0.87261042f, 1e-5f);

  // Skid steering at 30 deg/s turn rate and 45 deg turn force: share 35 x 0.785 x 4 x 1.7 on
  // every wheel, scale -+ 10 x 0.524 x 35 on the left and right.
  PhysVeh_SetTurnRates(v, 30.0f, 45.0f);
  EXPECT_TRUE(v->flags & PHYSVEH_SKID_STEER);
  const PhysVehDriveCmd skid = {10, 0, 0, 0, 0, 0};
  Phys_BodyDisable(v->body);
  PhysVeh_SetDriveCommand(v, &skid, true);
  // Turning on the spot without throttle: no idle brake, and the body wakes.
  EXPECT_EQ(v->brakeForce, 0.0f);
  EXPECT_TRUE(Phys_BodyIsEnabled(v->body));
  for (int32_t w = 0; w < 4; ++w) {
    SCOPED_TRACE(w);
    EXPECT_NEAR(v->wheels[w].driveShare, 186.924757f, 1e-3f);
    EXPECT_NEAR(v->wheels[w].driveScale, w % 2 == 0 ? -183.259566f : 183.259566f, 1e-3f);
  }
  const PhysVehDriveCmd still = {0, 0, 0, 0, 0, 0};
  PhysVeh_SetDriveCommand(v, &still, true);
  EXPECT_FLOAT_EQ(v->brakeForce, 0.2f);  // standing still: the idle brake
  EXPECT_EQ(v->wheels[0].driveShare, 0.0f);
  EXPECT_EQ(v->wheels[1].driveScale, 0.0f);
}

// The tyre part of the wheel contacts on flat ground, read from the contacts one sub-step makes.
TEST_F(PhysVehicleTest, WheelContactsCarryTheTyreModel) {
  struct Case {
    const char* name;
    bool onPath;
    PhysVehDriveCmd cmd;
    float mu;   // every braked wheel's (all wheels brake here)
    float mu2;  // lateral
  };
  const Case cases[] = {
      // Braking: the brake's coefficient along the wheel, at least one more across it.
      {"braking", false, {0, 0, 0, 0, 1, 0}, 4.0f, 5.0f},
      // The idle brake is weaker than the tyres' own lateral friction, which stays.
      {"idling", false, {0, 0, 0, 0, 0, 0}, 0.2f, 4.0f},
      // On a path the wheels give no friction rows at all.
      {"on a path", true, {0, 0, 0, 0, 1, 0}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysVehicle* v = Car(0, 0, -25);  // the rays hit the floor
    ASSERT_NE(v, nullptr);
    PhysVeh_SetDriveCommand(v, &c.cmd, true);
    if (c.onPath) {
      const float target[3] = {0, 0, -25};
      const float velocity[2] = {0, 0};
      PhysVeh_SetPathTarget(v, target, velocity, 0.0f, 0.0f);
    }
    PhysContactJointGroup* group = &g_physContactGroups[PHYSICS_WORLD_VEHICLES];
    int32_t surfaces[6];
    float compression[6];
    PhysVeh_StepWheels(v, kStep, surfaces, compression);
    ASSERT_EQ(group->count, 4u);
    for (uint32_t i = 0; i < group->count; ++i) {
      SCOPED_TRACE(i);
      const PhysContactJoint& j = group->buffer[i];
      EXPECT_EQ(j.surface.mode, 0x33FBu);
      EXPECT_FLOAT_EQ(j.surface.mu, c.mu);
      EXPECT_FLOAT_EQ(j.surface.mu2, c.mu2);
      // The first friction direction is the rolling direction on the ground.
      EXPECT_NEAR(j.frictionDir1[0], 1.0f, 1e-5f);
      EXPECT_EQ(surfaces[i], 2);  // the asphalt's surface type
    }
    PhysVeh_Destroy(v);
    Phys_ContactGroupEmpty(group);
  }
}

// Box contacts between two vehicles: none between two unpushable ones; against an unpushable one
// only the pushable side reacts.
TEST_F(PhysVehicleTest, VehiclePairContactsHonourTheUnpushableSide) {
  struct Case {
    const char* name;
    bool aHeld;
    bool bHeld;
    bool contacts;
    uint32_t mode;
  };
  const Case cases[] = {
      {"both pushable", false, false, true, 0x3018},
      {"first held", true, false, true, 0x3018 | 0x8000},
      {"second held", false, true, true, 0x3018 | 0x4000},
      {"both held", true, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes 120 long, centres 100 apart: 20 of overlap.
    PhysVehicle* a = Car(0, 0, 20, 0, 10);
    PhysVehicle* b = Car(100, 0, 20, 0, 11);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    PhysVeh_SetUnpushable(a, c.aHeld);
    PhysVeh_SetUnpushable(b, c.bHeld);
    PhysContactJointGroup* group = &g_physContactGroups[PHYSICS_WORLD_VEHICLES];
    PhysVeh_CollidePair(a, b, kStep);
    EXPECT_EQ(group->count > 0, c.contacts);
    for (uint32_t i = 0; i < group->count; ++i) {
      SCOPED_TRACE(i);
      const PhysContactJoint& j = group->buffer[i];
      EXPECT_EQ(j.surface.mode, c.mode);
      EXPECT_EQ(j.surface.mu, 0.0f);
      EXPECT_EQ(j.nodes[0].body, a->body);
      EXPECT_EQ(j.nodes[1].body, b->body);
      // Pointing from the second vehicle to the first.
      EXPECT_LT(j.contact.normal[0], -0.99f);
    }
    PhysVeh_Destroy(a);
    PhysVeh_Destroy(b);
    Phys_ContactGroupEmpty(group);
  }
}

// A hard impact wrecks the vehicle and tells its script the velocity in mph and the contact
// normal, the normal pushed first.
TEST_F(PhysVehicleTest, AnImpactNotifiesTheVelocityInMphAndTheNormal) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  const float velocity[3] = {352.0f, -176.0f, 0.0f};
  PhysVeh_SetVelocity(v, velocity);
  const float normal[3] = {-1.0f, 0.0f, 0.0f};
  PhysVeh_NotifyCollision(v, 10, normal);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].entity, 10);
  EXPECT_EQ(g_notices[0].name, "veh_collision");
  ASSERT_EQ(g_notices[0].first.size(), 3u);
  ASSERT_EQ(g_notices[0].second.size(), 3u);
  EXPECT_NEAR(g_notices[0].first[0], 20.0f, 1e-4f);
  EXPECT_NEAR(g_notices[0].first[1], -10.0f, 1e-4f);
  EXPECT_EQ(g_notices[0].second, std::vector<float>(normal, normal + 3));
}

// Wrecking scales the forces already gathered with the wreck's mass; a launched wreck is pushed
// along its horizontal travel, 0.0769 up from the level (before the hit's up bias).
TEST_F(PhysVehicleTest, AWreckKeepsItsForcesInScaleAndIsLaunchedAlongItsTravel) {
  PhysVehicle* v = Car(0, 0, 20);
  ASSERT_NE(v, nullptr);
  for (float& f : v->body->force) f = 0.0f;
  v->body->force[0] = 10.0f;
  PhysVeh_SetUnpushable(v, true);
  PhysVeh_Detach(v);
  EXPECT_FLOAT_EQ(v->body->force[0], 30.0f);  // wreck mass scale 3
  EXPECT_FALSE(v->flags & PHYSVEH_UNPUSHABLE);

  PhysVehicle* w = Car(400, 0, 20, 0.0f, 11);
  ASSERT_NE(w, nullptr);
  for (float& f : w->body->force) f = 0.0f;
  PhysVeh_SetVelocity(w, std::vector<float>{0, 300, -50}.data());
  PhysVeh_DetachAndLaunch(w);
  ASSERT_TRUE(PhysVeh_IsWrecked(w));
  const float bias = phys_bulletUpBias->current.value;
  const float* F = w->body->force;
  ASSERT_GT(F[1], 0.0f);
  EXPECT_NEAR(F[0] / F[1], 0.0f, 1e-5f);
  EXPECT_NEAR(F[2] / F[1], (0.07686180f + bias) / 0.99704176f, 1e-4f);
}

}  // namespace
