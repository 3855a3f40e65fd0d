// A moving vehicle's contact pass: a rider carried along, an entity pushed ahead, one pinned
// against the wall crushed, and touches without a push.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_contact.h"
#include "vehicles/veh_frame.h"

namespace {

using vehtest::VehicleFixture;

class VehicleContact : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    g_damageScriptCalls.notifyEntity = vehtest::RecordNotify;
  }
  void TearDown() override {
    g_damageScriptCalls.notifyEntity = G_EntityNotify;
    VehicleFixture::TearDown();
  }
  // A box-shaped mover standing at the point.
  gentity* Crate(float x, float y, float z) {
    gentity* ent = G_Spawn();
    ent->entityState.kind = ET_SCRIPTMOVER;
    ent->world.type = ET_SCRIPTMOVER;
    ent->world.box.midPoint[2] = 10.0f;
    Math_Vec3Set(ent->world.box.halfSize, 10, 10, 10);
    ent->world.contents = 1;
    ent->moveClipMask = 1;
    ent->damageable = 1;
    ent->health = 100;
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(ent, origin);
    SV_LinkWorldEntity(&ent->world);
    return ent;
  }
  // Moves the vehicle by dx this frame, as a kinematic drive would.
  static void Drive(gentity* vehicle, float dx) {
    VehicleInstance* veh = vehicle->vehicleInstance;
    Math_Vec3Copy(vehicle->world.origin, veh->prevOrigin);
    Math_Vec3Copy(vehicle->world.angles, veh->prevAngles);
    veh->origin[0] += dx;
    veh->velocity[0] = dx * 20.0f;
    VEH_SetEntityPlacement(vehicle, veh->origin, veh->angles);
  }
};

TEST_F(VehicleContact, ACrateInTheWayIsTouchedAndRunOver) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  gentity* crate = Crate(75, 0, 0);
  Drive(jeep, 10);
  VEH_TouchEntities(jeep);
  // Only players and agents are pushed; a moving vehicle runs a mover over outright.
  EXPECT_FLOAT_EQ(crate->world.origin[0], 75.0f);
  EXPECT_LE(crate->health, 0);
}

TEST_F(VehicleContact, APushCarriesTheEntityAlongWithTheVehicle) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  gentity* crate = Crate(75, 0, 0);
  Drive(jeep, 10);
  VEH_PushEntity(jeep, crate, jeep->vehicleInstance->velocity, std::array<float, 3>{10, 0, 0}.data(),
                 std::array<float, 3>{0, 0, 0}.data());
  EXPECT_NEAR(crate->world.origin[0], 85.0f, 0.01f);
  EXPECT_EQ(crate->health, 100);
}

TEST_F(VehicleContact, ACratePinnedAgainstTheWallIsCrushed) {
  // The wall stands at x = 600 with a ledge 25 above the floor before it: the crate under the
  // ledge can neither move on nor rise.
  gentity* jeep = Spawn("jeep", "veh_jeep", 500, 1000, 0);
  gentity* crate = Crate(585, 1000, 0);
  vehtest::DefOverride o(jeep->vehicleInstance->defIndex);
  o.def.touchDamage = 0.0f;  // only the crush hurts
  jeep->vehicleInstance->pushEntities = 1;
  Drive(jeep, 40);
  VEH_PushEntity(jeep, crate, jeep->vehicleInstance->velocity, std::array<float, 3>{40, 0, 0}.data(),
                 std::array<float, 3>{0, 0, 0}.data());
  EXPECT_LE(crate->health, 0);
}

TEST_F(VehicleContact, AStillVehiclePushesAndRunsOverNothing) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  gentity* crate = Crate(70, 0, 0);
  Drive(jeep, 0);
  VEH_TouchEntities(jeep);
  VEH_PushEntity(jeep, crate, jeep->vehicleInstance->velocity, std::array<float, 3>{0, 0, 0}.data(),
                 std::array<float, 3>{0, 0, 0}.data());
  EXPECT_FLOAT_EQ(crate->world.origin[0], 70.0f);
  EXPECT_EQ(crate->health, 100);
}

TEST_F(VehicleContact, ARiderTurnsWithTheVehicle) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  VehicleInstance* veh = jeep->vehicleInstance;
  gentity* missile = G_Spawn();
  missile->entityState.kind = ET_MISSILE;
  const float onTop[3] = {50, 0, 60};
  G_SetEntityOrigin(missile, onTop);
  Math_Vec3Copy(jeep->world.origin, veh->prevOrigin);
  Math_Vec3Set(veh->prevAngles, 0, 0, 0);
  Math_Vec3Set(veh->angles, 0, 90, 0);
  VEH_CarryMissile(jeep, missile, std::array<float, 3>{0, 0, 0}.data());
  EXPECT_NEAR(missile->world.origin[0], 0.0f, 1e-3f);
  EXPECT_NEAR(missile->world.origin[1], 50.0f, 1e-3f);
  EXPECT_NEAR(missile->world.origin[2], 60.0f, 1e-3f);
  EXPECT_NEAR(missile->world.angles[1], 90.0f, 1e-3f);
}

}  // namespace
