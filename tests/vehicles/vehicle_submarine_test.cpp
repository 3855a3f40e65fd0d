// Submarine flight: level restore, body-velocity damping and limits, and the side probe near a
// wall.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vehicle_fixture.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_submarine.h"

namespace vehtest {
namespace {

class VehicleSubmarine : public VehicleFixture {
 protected:
  VehicleInstance* SpawnSub(float x, float y, float z, float yaw = 0.0f) {
    gentity* ent = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    VEH_SpawnHelicopter(ent, nullptr, "heli", "defaultvehicle");
    VehicleInstance* veh = ent->vehicleInstance;
    veh->moveMode = VEH_MOVE_PLAYER;
    for (int32_t i = 0; i < 3; ++i) veh->moveBounds[3 + i] = 12.0f;
    Math_Vec3Set(veh->angles, 0, yaw, 0);
    Math_Vec3Copy(veh->angles, veh->prevAngles);
    return veh;
  }
};

TEST_F(VehicleSubmarine, WithoutInputItStaysAndLevelsOut) {
  VehicleInstance* veh = SpawnSub(0, 0, 500);
  Math_Vec3Set(veh->prevAngles, 10, 0, 5);
  VEH_SubmarinePlayerFrame(veh);
  EXPECT_FLOAT_EQ(veh->angles[0], 10.0f * 0.99f);
  EXPECT_FLOAT_EQ(veh->angles[2], 5.0f * 0.95f);
  EXPECT_FLOAT_EQ(veh->origin[0], 0.0f);
  EXPECT_FLOAT_EQ(veh->origin[2], 500.0f);
  EXPECT_EQ(veh->speed, 0.0f);
  EXPECT_EQ(veh->throttle, 0.0f);
}

// Its driver's command does not steer it: the control axes stay zero.
TEST_F(VehicleSubmarine, ADriversAxesDoNotMoveIt) {
  VehicleInstance* veh = SpawnSub(0, 0, 500);
  gentity* player = &g_entities[0];
  player->isLive = 1;
  player->gameClient = &g_clients[0];
  EntHandle_Set(&veh->entity->ownerHandle, player);
  UserCmd& cmd = g_clients[0].session.currentCmd;
  cmd = UserCmd{};
  cmd.buttonBits = 0x100000;
  for (uint8_t& b : cmd.remoteBytes) b = 127;
  cmd.moveForward = 127;
  VEH_SubmarinePlayerFrame(veh);
  EXPECT_EQ(veh->throttle, 0.0f);
  EXPECT_EQ(veh->speed, 0.0f);
  EXPECT_FLOAT_EQ(veh->origin[0], 0.0f);
  EXPECT_FLOAT_EQ(veh->angles[1], 0.0f);
  EntHandle_Set(&veh->entity->ownerHandle, nullptr);
  cmd = UserCmd{};
  player->gameClient = nullptr;
  player->isLive = 0;
}

TEST_F(VehicleSubmarine, BodyVelocitiesAreDampedAndLimited) {
  struct Case {
    float velocity[3];
    float expected[3];
  };
  const Case cases[] = {
      {{100, 0, 0}, {95, 0, 0}},
      {{300, 0, 0}, {200, 0, 0}},  // the forward limit
      {{-100, 0, 0}, {-20, 0, 0}},  // the reverse limit
      {{0, 100, 0}, {0, 20, 0}},   // sideways: the lateral limit
      {{0, 0, 10}, {0, 0, 9.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.velocity[0] + c.velocity[1] * 10 + c.velocity[2] * 100);
    VehicleInstance* veh = SpawnSub(0, 0, 500);
    Math_Vec3Copy(c.velocity, veh->velocity);
    VEH_SubmarinePlayerFrame(veh);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(veh->velocity[i], c.expected[i], 1e-3f) << i;
    EXPECT_NEAR(veh->origin[0], c.expected[0] * 0.05f, 1e-3f);
    VEH_FreeInstance(veh->entity);
  }
}

TEST_F(VehicleSubmarine, AWallOnTheRightPushesLeftAndTurnsAway) {
  // Heading away from the wall at x = 600 at 45 degrees, its right side toward it.
  VehicleInstance* veh = SpawnSub(580, 0, 200, 45.0f);
  float a[3] = {0, 0, 0}, w[3] = {0, 0, 0};
  VEH_SubmarineProbes(veh->entity, 12.0f, a, w);
  EXPECT_LT(a[1], 0.0f);  // away from the right
  EXPECT_GT(w[1], 0.0f);  // yaw to the left
  EXPECT_EQ(a[0], 0.0f);
  // In open water the probes add nothing.
  VehicleInstance* open = SpawnSub(0, 0, 500);
  float b[3] = {1, 2, 3}, v[3] = {4, 5, 6};
  VEH_SubmarineProbes(open->entity, 12.0f, b, v);
  EXPECT_EQ(b[0], 1.0f);
  EXPECT_EQ(b[1], 2.0f);
  EXPECT_EQ(v[1], 5.0f);
}

// Sunk into the floor, the move starts in solid: the hull stays unless the setting lets it pass
// through by its velocity.
TEST_F(VehicleSubmarine, AMoveStartingInSolidStaysUnlessAllowed) {
  ResetVehicleDvars();
  VEH_DefineDvars();
  for (const bool allow : {true, false}) {  // the default last: the handles outlive the reset
    SCOPED_TRACE(allow);
    Dvar_SetBool(vehSubmarineAllowInSolid, allow);
    VehicleInstance* veh = SpawnSub(0, 0, -10);
    Math_Vec3Set(veh->velocity, 100, 0, 0);
    VEH_SubmarinePlayerFrame(veh);
    ASSERT_GT(veh->velocity[0], 0.0f);
    EXPECT_NEAR(veh->origin[0], allow ? veh->velocity[0] * 0.05f : 0.0f, 1e-3f);
    EXPECT_NEAR(veh->origin[2], allow ? -10.0f + veh->velocity[2] * 0.05f : -10.0f, 1e-3f);
    VEH_FreeInstance(veh->entity);
  }
  ResetVehicleDvars();
}

// A vehicle just ahead that moves on at 100 units/s takes the submarine along: it moves by its
// own velocity relative to the other plus the other's, and is not stopped by it.
TEST_F(VehicleSubmarine, AMovingVehicleAheadCarriesItAlong) {
  ScrStr_FromText("veh_collision", 0);
  // The predicted-collision notify may come too, as the other lies within the look-ahead.
  auto Collisions = [] {
    const std::vector<std::string> names = NotifyNames();
    return std::count(names.begin(), names.end(), "veh_collision");
  };
  VehicleInstance* carrier = SpawnSub(95, 0, 508);
  gentity* other = carrier->entity;
  other->world.box = Bounds{{0, 0, 0}, {50, 50, 50}};
  other->world.contents = 1;  // solid to the submarine's clip mask
  SV_LinkWorldEntity(&other->world);
  Math_Vec3Set(carrier->velocity, 100, 0, 0);
  VehicleInstance* veh = SpawnSub(0, 0, 500);
  Math_Vec3Set(veh->velocity, 100, 0, 0);
  Notifies().clear();
  VEH_SubmarinePlayerFrame(veh);
  // Damped to about 95 (the forward probe sees the other too), it falls a little behind the
  // other while riding along at 100: the move is its own velocity's, not stopped short.
  EXPECT_NEAR(veh->velocity[0], 95.0f, 1.0f);
  EXPECT_NEAR(veh->origin[0], veh->velocity[0] * 0.05f, 1e-3f);
  EXPECT_EQ(Collisions(), 0);
  // Standing still, the same vehicle only blocks it.
  Math_Vec3Set(carrier->velocity, 0, 0, 0);
  Math_Vec3Set(veh->origin, 0, 0, 500);
  Math_Vec3Set(veh->velocity, 100, 0, 0);
  VEH_SubmarinePlayerFrame(veh);
  EXPECT_LT(veh->origin[0], 4.0f);
  EXPECT_EQ(Collisions(), 1);
}

// The probes' numbers with the default settings against the wall whose face is x = 600 (its
// normal -x), for a 12-unit box: the side probes reach 21 units, the forward one 42. A trace
// stops 0.125 units off the face it meets.
TEST_F(VehicleSubmarine, TheProbesPushAndTurnByTheWorkedAmounts) {
  ResetVehicleDvars();
  VEH_DefineDvars();
  struct Case {
    const char* what;
    float x, yaw;
    float minDist;
    float accel[3];
    float angular[3];
  };
  const Case cases[] = {
      // Squarely ahead (30 of 42): only backward, -1 x 1.1 x 100 x 0.1.
      {"wall ahead", 558, 0, 24, {-11, 0, 0}, {0, 0, 0}},
      // Ahead at 30 degrees: hit at 34.50 of 42 (f 0.821), F = 0.866: a yaw away of
      // min(1.1 - f, 1) x F x 200 x 0.2 = 9.65; pushed to the left by n.right (-0.5) x
      // (F + 0.1) x 100 x 0.1 = -4.83; no backward push.
      {"wall ahead at an angle", 558, 30, 24, {0, -4.83f, 0}, {0, 9.65f, 0}},
      // Facing away (yaw 120), the wall 11.40 along the right probe (f 0.543): within the
      // minimum distance the push is 1000 x (1 - 11.40 / 24) = 524.9 to the left; no turn, the
      // submarine facing away from it.
      {"wall on the right, facing away", 578, 120, 24, {0, -524.9f, 0}, {0, 0, 0}},
      // Beyond a minimum distance of 5: (n.right + 1 + 0.1) x (1 - f) = 0.234 x 0.457.
      {"wall on the right beyond the minimum", 578, 120, 5, {0, -106.9f, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFloat(vehSubmarineSideProbeMinDist, c.minDist);
    VehicleInstance* veh = SpawnSub(c.x, 0, 200, c.yaw);
    float a[3] = {0, 0, 0}, w[3] = {0, 0, 0};
    VEH_SubmarineProbes(veh->entity, 12.0f, a, w);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(a[i], c.accel[i], 0.5f) << i;
      EXPECT_NEAR(w[i], c.angular[i], 0.05f) << i;
    }
  }
  ResetVehicleDvars();
}

// Pitch returns toward level only below the no-restore speed; roll always.
TEST_F(VehicleSubmarine, PitchLevelsOutOnlyWhenSlow) {
  for (float forward : {0.0f, 100.0f}) {
    SCOPED_TRACE(forward);
    VehicleInstance* veh = SpawnSub(0, 0, 500);
    Math_Vec3Set(veh->prevAngles, 10, 0, 4);
    veh->localVelocity[0] = forward;
    VEH_SubmarinePlayerFrame(veh);
    EXPECT_FLOAT_EQ(veh->angles[0], forward < 5.0f ? 10.0f * 0.99f : 10.0f);
    EXPECT_FLOAT_EQ(veh->angles[2], 4.0f * 0.95f);
  }
}

}  // namespace
}  // namespace vehtest
