// The definition slot table against the vehicle config strings, its refusals, the rebuild after
// a load, the torque-curve path, and the riding movement's view of a definition.
#include <string>

#include "common/error_trap.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/vehicles/bg_vehicle.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "vehicles/veh_heli.h"
#include "vehicle_fixture.h"

namespace {

using vehtest::VehicleFixture;

class VehicleDefs : public VehicleFixture {};

TEST_F(VehicleDefs, SlotsFollowTheVehicleConfigstrings) {
  for (int32_t slot = 1; slot <= 7; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(VEH_RegisterDefByName(vehtest::kDefNames[slot - 1]), slot);
    ASSERT_NE(VEH_GetDefByIndex(slot), nullptr);
    EXPECT_STREQ(VEH_GetDefByIndex(slot)->name, vehtest::kDefNames[slot - 1]);
  }
  const VehicleDef* tank = VEH_GetDefByIndex(3);
  ASSERT_NE(tank->turretWeapon, nullptr);
  EXPECT_STREQ(tank->turretWeapon->name, "tankgun_mp");
  EXPECT_FLOAT_EQ(tank->turretLeftArc, 90.0f);
  EXPECT_EQ(tank->dualFireMode, 2);
  // A second registration keeps the definition the slot already holds.
  VehicleDef other = *tank;
  g_vehicleDefs[3] = &other;
  EXPECT_EQ(VEH_RegisterDefByName("tank"), 3);
  EXPECT_EQ(VEH_GetDefByIndex(3), &other);
  g_vehicleDefs[3] = nullptr;
}

TEST_F(VehicleDefs, ANameOutsideTheConfigstringsIsRefused) {
  for (const char* name : {"ghost", "", "JEEP_X"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_RegisterDefByName(name); }));
    EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
    EXPECT_EQ(std::string(Com_GetErrorMessage()),
              std::string(ERR_LITERAL "Non-precached vehicle '") + name + "' (net const strings are enforced)");
    Com_ResetErrorStateForTest();
  }
}

TEST_F(VehicleDefs, ALevelThatPrecachesNoVehicleStartsWithoutTheDefault) {
  ASSERT_EQ(NCS_GetCategoryCount(NCS_CAT_VEHICLE), 0);
  EXPECT_TRUE(Com_RunWithRecovery([] { VEH_InitLevelDefs(); }));
  EXPECT_EQ(VEH_GetDefByIndex(1), nullptr);
}

// The level's vehicle list (its config strings are the list's names in order): the level start
// fills the slot of every listed definition, with its turret weapon and torque curve, and of
// none that the list leaves out.
TEST_F(VehicleDefs, ALevelStartRegistersTheDefaultAndEveryListedVehicle) {
  NCS_Clear();
  NcsTestList list("veh", NCS_CAT_VEHICLE, 0, {"defaultvehicle", "jeep", "tank", "boat", "heli", "physjeep"});
  ASSERT_TRUE(NCS_AddStringList(&list.record));
  SV_SetConfigstring(VEH_CONFIGSTRING_BASE + 7, "");
  ASSERT_EQ(BG_WeaponIndexForName("tankgun_mp"), 0);
  EXPECT_TRUE(Com_RunWithRecovery([] { VEH_InitLevelDefs(); }));
  for (int32_t slot = 1; slot <= 6; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_NE(VEH_GetDefByIndex(slot), nullptr);
    EXPECT_STREQ(VEH_GetDefByIndex(slot)->name, vehtest::kDefNames[slot - 1]);
  }
  EXPECT_EQ(VEH_GetDefByIndex(7), nullptr);
  EXPECT_NE(BG_WeaponIndexForName("tankgun_mp"), 0) << "the tank's turret weapon is registered at level start";
  EXPECT_EQ(g_vehicleTorqueCurves[6].knotCount, 3);
  NCS_Clear();
}

// A level whose vehicle list lacks the default vehicle does not start, whatever else it lists.
TEST_F(VehicleDefs, ALevelWhoseVehicleListLacksTheDefaultFailsNamingIt) {
  NCS_Clear();
  NcsTestList list("veh", NCS_CAT_VEHICLE, 0, {"jeep"});
  ASSERT_TRUE(NCS_AddStringList(&list.record));
  SV_SetConfigstring(VEH_CONFIGSTRING_BASE + 1, "jeep");
  SV_SetConfigstring(VEH_CONFIGSTRING_BASE + 2, "");
  EXPECT_FALSE(Com_RunWithRecovery([] { VEH_InitLevelDefs(); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "Non-precached vehicle 'defaultvehicle' (net const strings are enforced)");
  Com_ResetErrorStateForTest();
  NCS_Clear();
}

TEST_F(VehicleDefs, RebuildFollowsTheConfigstringsAndKeepsSlotZero) {
  VehicleDef sentinel{};
  g_vehicleDefs[0] = &sentinel;
  g_vehicleDefs[9] = &sentinel;  // a slot whose config string is empty
  SV_SetConfigstring(VEH_CONFIGSTRING_BASE + 4, "");
  VEH_RebuildDefTable();
  EXPECT_EQ(g_vehicleDefs[0], &sentinel);
  EXPECT_EQ(g_vehicleDefs[9], nullptr);
  ASSERT_NE(g_vehicleDefs[1], nullptr);
  EXPECT_STREQ(g_vehicleDefs[1]->name, "defaultvehicle");
  // The search for names stops at the first empty config string, the rebuild does not.
  EXPECT_EQ(g_vehicleDefs[4], nullptr);
  ASSERT_NE(g_vehicleDefs[5], nullptr);
  EXPECT_STREQ(g_vehicleDefs[5]->name, "heli");
  g_vehicleDefs[0] = nullptr;
}

TEST_F(VehicleDefs, ATorqueCurvePathStaysInTheVehicleFolder) {
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"jeep_torque", true},       {"trucks/jeep", true},  {"../config_mp", false}, {"a/../../b", false},
      {"/etc/passwd", false},      {"\\server", false},    {"c:boot", false},       {"", false},
      {std::string(247, 'x'), true}, {std::string(248, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    char path[256];
    EXPECT_EQ(VEH_TorqueCurvePath(c.name.c_str(), path, sizeof(path)), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(path), "vehicle/" + c.name);
    }
  }
}

TEST_F(VehicleDefs, APhysicsDefinitionLoadsItsTorqueCurve) {
  // The curve of the zone has three knots, read with the scale 80.
  ASSERT_EQ(VEH_RegisterDefByName("physjeep"), 6);
  const GraphFloat& curve = g_vehicleTorqueCurves[6];
  EXPECT_EQ(curve.knotCount, 3);
  EXPECT_FLOAT_EQ(curve.scale, 80.0f);
  EXPECT_FLOAT_EQ(GraphFloat_GetValue(&curve, 0.5f), 0.8f * 80.0f);
  // A definition without physics loads no curve: the slot keeps what it held.
  g_vehicleTorqueCurves[2].knotCount = 7;
  VEH_RegisterDefByName("jeep");
  EXPECT_EQ(g_vehicleTorqueCurves[2].knotCount, 7);
}

TEST_F(VehicleDefs, TheRidingMovementReadsTheDefinitionOfTheRiddenVehicle) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VEH_InstallRideCallbacks();
  PlayerState ps{};
  ps.vehicleEnt = G_EntityNumber(jeep);
  const VehicleSideCallbacks& row = g_vehicleSideCallbacks[PMOVE_SIDE_SERVER];
  const VehicleMoveDef* def = row.vehicleDef(&ps);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->type, VEH_TYPE_STEERED);
  EXPECT_FLOAT_EQ(def->groundSpeed, 400.0f);
  EXPECT_FLOAT_EQ(def->groundAccel, 200.0f);
  EXPECT_FLOAT_EQ(def->turnRate, 90.0f);
  EXPECT_FLOAT_EQ(def->boxHalfWidth, jeep->world.box.halfSize[1]);
  // Tags by the movement's kind numbers: wheel 0 and the seat.
  EXPECT_EQ(row.boneIndex(&ps, VEH_TAG_WHEEL), jeep->vehicleInstance->tagBones[VEH_SLOT_WHEEL0]);
  EXPECT_EQ(row.boneIndex(&ps, VEH_TAG_PLAYER), jeep->vehicleInstance->tagBones[VEH_SLOT_PLAYER]);
  ps.vehicleEnt = NoEntityNumber;
  EXPECT_EQ(row.vehicleDef(&ps), nullptr);
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].vehicleDef = nullptr;
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].boneIndex = nullptr;
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].tagTransform = nullptr;
}

// The tank's arcs are left 90, right 30, top 10, bottom 20: the movement holds the gun yaw in
// [-right, left] and its pitch in [-top, bottom], so it takes them as four positive degrees in
// that order. A ridden helicopter collides with the cube its own moves use.
TEST_F(VehicleDefs, TheRidingMovementTakesTheTurretArcsAndTheHelicoptersCube) {
  gentity* tank = Spawn("tank", "veh_jeep");
  VEH_InstallRideCallbacks();
  PlayerState ps{};
  ps.vehicleEnt = G_EntityNumber(tank);
  const VehicleSideCallbacks& row = g_vehicleSideCallbacks[PMOVE_SIDE_SERVER];
  const VehicleMoveDef* def = row.vehicleDef(&ps);
  ASSERT_NE(def, nullptr);
  EXPECT_NE(def->turretWeapon, 0);
  EXPECT_FLOAT_EQ(def->turretYawLimitA, 90.0f);
  EXPECT_FLOAT_EQ(def->turretYawLimitB, 30.0f);
  EXPECT_FLOAT_EQ(def->turretPitchLimitA, 10.0f);
  EXPECT_FLOAT_EQ(def->turretPitchLimitB, 20.0f);
  EXPECT_FLOAT_EQ(def->turretTurnRate, 40.0f);

  gentity* heli = G_Spawn();
  const float origin[3] = {0.0f, 0.0f, 300.0f};
  G_SetEntityOrigin(heli, origin);
  VEH_SpawnHelicopter(heli, nullptr, "heli", "veh_jeep");
  ps.vehicleEnt = G_EntityNumber(heli);
  PlayerMoveContext pm{};
  pm.player = &ps;
  pm.side = PMOVE_SIDE_SERVER;
  Bounds box;
  BG_VehicleGetBounds(&pm, &box);
  EXPECT_EQ(box.midPoint[2], -9.0f);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(box.halfSize[i], heli->vehicleInstance->moveBounds[3 + i]);
  EXPECT_GT(box.halfSize[0], 1.0f) << "a cube, not a point";
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].vehicleDef = nullptr;
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].boneIndex = nullptr;
  g_vehicleSideCallbacks[PMOVE_SIDE_SERVER].tagTransform = nullptr;
}

}  // namespace
