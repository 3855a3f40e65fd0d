// Vehicle set-up: the entity and its state words, the record, the model fallback, the limits of
// the record table, spawners, collision maps and release.
#include <string>

#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "collision_map_writer/cm_map_source.h"
#include "common/error_trap.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_weapon_names.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_services.h"

namespace {

using vehtest::VehicleFixture;

// Adds nothing to the fixture. It exists because TEST_F takes the suite name from the class.
class VehicleSpawn : public VehicleFixture {};

// The first vehicle is spawned at (10, 20, 0) with spawn flag 1, and a second with no flags shows
// which values follow the record, the definition or the flag.
TEST_F(VehicleSpawn, SetUpFillsTheEntityTheStateWordsAndTheRecord) {
  gentity* ent = Spawn("jeep", "veh_jeep", 10, 20, 0, 1);
  VehicleInstance* veh = ent->vehicleInstance;
  ASSERT_NE(veh, nullptr);
  EXPECT_EQ(veh, &g_vehicleInstances[0]);
  EXPECT_EQ(veh->entity, ent);
  EXPECT_EQ(ent->entityState.kind, ET_VEHICLE);
  EXPECT_EQ(ent->health, 500);
  EXPECT_EQ(ent->handlerRow, ENT_HANDLER_VEHICLE);
  EXPECT_EQ(ent->moveClipMask, 0x810211u);
  EXPECT_EQ(ent->world.contents, 0x202080);  // usable
  EXPECT_EQ(ent->nextThinkTime, 1050);
  // One word packs two indexes: the record in the low three bits, the definition above them. Here
  // record 0 and definition 2 give 16. Eight records fill those three bits exactly, so a larger
  // table would spill into the definition's bits.
  EXPECT_EQ(ent->entityState.typeWords[VEH_ES_SLOT_AND_DEF], 0 | (2 << 3));
  EXPECT_EQ(ent->entityState.typeWords[VEH_ES_CREATOR], 0);
  EXPECT_EQ(veh->defIndex, 2);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_IDLE);
  EXPECT_EQ(veh->waitNode, -1);
  EXPECT_EQ(veh->waitSpeed, -1.0f);
  EXPECT_EQ(veh->targetEnt, NoEntityNumber);
  EXPECT_EQ(veh->pushEntities, 1);
  EXPECT_FLOAT_EQ(veh->heli.hoverSpeed, 14.08f);
  EXPECT_FLOAT_EQ(veh->heli.maxAngleRate[1], 90.0f);
  // The origin is compared on x and the previous origin on y, both non-zero, so a record whose
  // positions were left zeroed would fail.
  EXPECT_FLOAT_EQ(veh->origin[0], 10.0f);
  EXPECT_FLOAT_EQ(veh->prevOrigin[1], 20.0f);
  for (int32_t s = 0; s < VEH_SLOT_COUNT; ++s) {
    SCOPED_TRACE(g_vehTagNames[s]);
    // Each slot is checked both ways. The model has four wheels, so the slots from VEH_SLOT_WHEEL0
    // + 4 on must be missing, like the five slots named here.
    const bool present = s != VEH_SLOT_POPOUT && s != VEH_SLOT_TURRET_BASE && s != VEH_SLOT_FLASH_11 &&
                         s != VEH_SLOT_FLASH_22 && s != VEH_SLOT_FLASH_3 && s < VEH_SLOT_WHEEL0 + 4;
    // A missing tag is stored as a negative bone index, so bone 0 counts as found.
    EXPECT_EQ(veh->tagBones[s] >= 0, present);
  }
  // The next vehicle takes the next record and is not usable without spawn flag 1.
  gentity* tank = Spawn("tank", "veh_jeep", 300, 0, 0, 0);
  EXPECT_EQ(tank->vehicleInstance, &g_vehicleInstances[1]);
  // Record 1 with definition 3 packs to 1 + 24 = 25.
  EXPECT_EQ(tank->entityState.typeWords[VEH_ES_SLOT_AND_DEF], 1 | (3 << 3));
  // The same contents as the first vehicle's less the bit 0x200000, which spawn flag 1 adds.
  EXPECT_EQ(tank->world.contents, 0x2080);
  EXPECT_NE(tank->entityState.weapon, 0u);
}

// The model is the jeep's, so the entity kind comes from the definition and not from the model.
TEST_F(VehicleSpawn, AHelicopterIsAHelicopterEntity) {
  gentity* ent = Spawn("heli", "veh_jeep");
  EXPECT_EQ(ent->entityState.kind, ET_HELICOPTER);
}

TEST_F(VehicleSpawn, AWheeledVehicleWithoutFourWheelsTakesTheDefaultModel) {
  gentity* ent = Spawn("jeep", "veh_three");
  EXPECT_EQ(ent->model, G_ModelIndex("defaultvehicle"));
  // The count is taken on the entity after the swap, so the four tags are the default vehicle's,
  // not the three of veh_three.
  EXPECT_EQ(VEH_CountWheelTags(ent), 4);
}

// The wheel check counts consecutive wheel tags from the front left: four or six set up on the
// vehicle's own model, any other count takes the default vehicle's model; a vehicle that
// drives along paths only is never checked.
TEST_F(VehicleSpawn, OnlyFourOrSixWheelsKeepAWheeledVehiclesOwnModel) {
  // The override below addresses the definition by number, so the test first pins the number that
  // registration gives the boat.
  ASSERT_EQ(VEH_RegisterDefByName("boat"), 4);
  vehtest::DefOverride pathOnly(4);
  pathOnly.def.type = VEH_PATH_ONLY;
  struct Case {
    const char* def;
    const char* model;
    // Wheel tags of the named model itself, before any set-up can replace it.
    int32_t ownWheels;
    bool keepsModel;
  };
  // The last row is the one that shows the skipped check: five wheels cost the jeep and the turner
  // their model, but the path-only boat keeps it.
  const Case cases[] = {
      {"jeep", "veh_jeep", 4, true},    {"jeep", "veh_six", 6, true},  {"jeep", "veh_five", 5, false},
      {"jeep", "veh_three", 3, false},  {"turner", "veh_five", 5, false}, {"turner", "veh_six", 6, true},
      {"boat", "veh_five", 5, true},
  };
  float x = -900.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def) + " on " + c.model);
    // The model's own wheels are counted on a separate entity, because set-up may swap the
    // vehicle's model and the count would then be the default vehicle's.
    gentity* probe = G_Spawn();
    G_SetEntityModelName(probe, c.model);
    G_InitEntityModel(probe, true);
    EXPECT_EQ(VEH_CountWheelTags(probe), c.ownWheels);
    // x is advanced before it is passed, so the seven vehicles stand 250 units apart from -650 to
    // 850.
    gentity* ent = Spawn(c.def, c.model, x += 250.0f, 400);
    ASSERT_NE(ent->vehicleInstance, nullptr);
    EXPECT_EQ(ent->model, G_ModelIndex(c.keepsModel ? c.model : "defaultvehicle"));
    // Gives the record back in each round, so the number of cases is not bound by the eight
    // records.
    VEH_FreeInstance(ent);
  }
}

// A vehicle whose model the level names but no zone holds keeps its model number, which now
// holds the default vehicle's model with its tags.
TEST_F(VehicleSpawn, AVehicleOfAMissingModelShowsTheDefaultVehiclesModelInItsPlace) {
  SV_SetConfigstring(CS_FAMILY_MODEL + 8, "veh_lost");
  G_LoadLevelModels();
  const int32_t lost = G_ModelIndex("veh_lost");
  // Both preconditions matter: the name has a number of its own, and that number already holds the
  // default model.
  ASSERT_NE(lost, 0);
  ASSERT_TRUE(G_IsModelDefault(lost));
  gentity* ent = Spawn("jeep", "veh_lost");
  ASSERT_NE(ent->vehicleInstance, nullptr);
  // Unlike a failed wheel check, which changes the entity's model number to that of
  // "defaultvehicle", a missing model leaves the number alone.
  EXPECT_EQ(ent->model, lost);
  EXPECT_EQ(VEH_CountWheelTags(ent), 4);
  EXPECT_GE(ent->vehicleInstance->tagBones[VEH_SLOT_PLAYER], 0);
}

// The vehicle's own state words and record: the creating player's client number, the use hint
// of its definition, its interceptions and its turret weapon.
TEST_F(VehicleSpawn, TheCreatorTheUseHintAndTheInterceptionsReachTheVehicle) {
  // The hints are in place before the vehicle is set up. The jeep's is the second of them, so
  // index 2 cannot come from simply taking the first entry.
  SV_SetConfigstring(CS_FAMILY_HINT + 1, "PRESS_TO_BOARD");
  SV_SetConfigstring(CS_FAMILY_HINT + 2, "PRESS_TO_DRIVE");
  ASSERT_EQ(VEH_RegisterDefByName("tank"), 3);
  vehtest::DefOverride tank(3);
  // Changed before the tank is spawned, since set-up copies the count into the record's
  // interceptsLeft.
  tank.def.interceptCount = 3;
  gentity* creator = &g_entities[5];
  GameClient* savedClient = creator->gameClient;
  creator->gameClient = &g_clients[5];
  creator->entityState.entityNum = 5;
  gentity* jeep = G_Spawn();
  G_SetEntityModelName(jeep, "veh_jeep");
  VEH_InitVehicle(jeep, "jeep", creator, false);
  // g_entities is global, so the borrowed client is taken off again as soon as set-up has read it.
  creator->gameClient = savedClient;
  EXPECT_EQ(jeep->entityState.typeWords[VEH_ES_CREATOR], 5);
  EXPECT_EQ(jeep->vehicleInstance->useHintIndex, 2);
  EXPECT_EQ(jeep->entityState.weapon, 0u);
  EXPECT_EQ(jeep->damageable, 1);
  EXPECT_EQ(jeep->useState, 1);

  // A distinct time set before the spawn shows that the first interception is allowed from the
  // moment of set-up.
  level.time = 4000;
  gentity* other = Spawn("tank", "veh_jeep", 300, 0, 0, 0);
  EXPECT_EQ(other->entityState.typeWords[VEH_ES_CREATOR], 0);
  EXPECT_EQ(other->vehicleInstance->useHintIndex, 0);
  EXPECT_EQ(other->vehicleInstance->interceptsLeft, 3);
  EXPECT_EQ(other->vehicleInstance->nextInterceptTime, 4000);
  EXPECT_EQ(other->entityState.weapon, G_WeaponIndexFromName("tankgun_mp"));
  EXPECT_NE(other->entityState.weapon, 0u);
}

TEST_F(VehicleSpawn, ANinthVehicleIsRefusedAndTheEightStay) {
  for (int32_t i = 0; i < VEH_INSTANCE_COUNT; ++i) Spawn("jeep", "veh_jeep", 150.0f * static_cast<float>(i), -500);
  gentity* ninth = G_Spawn();
  G_SetEntityModelName(ninth, "veh_jeep");
  // The error is raised inside the call, and Com_RunWithRecovery reports it by returning false, so
  // the test can go on and inspect what is left.
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_InitVehicle(ninth, "jeep", nullptr, false); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "Hit max vehicle count [8]\n");
  Com_ResetErrorStateForTest();
  EXPECT_EQ(ninth->vehicleInstance, nullptr);
  // The refusal must not disturb the links in either direction: each record names its entity, and
  // that entity points back to the same record.
  for (int32_t i = 0; i < VEH_INSTANCE_COUNT; ++i) {
    ASSERT_NE(g_vehicleInstances[i].entity, nullptr);
    EXPECT_EQ(g_vehicleInstances[i].entity->vehicleInstance, &g_vehicleInstances[i]);
  }
  EXPECT_FALSE(VEH_HasFreeSlot());
}

TEST_F(VehicleSpawn, RefusedSetUps) {
  struct Case {
    const char* def;
    const char* model;
    const char* message;
  };
  // The first name was never registered as a definition; the second gets past the name check but
  // its definition lacks a physPreset.
  const Case cases[] = {
      {"nosuch", "veh_jeep", ERR_LITERAL "Non-precached vehicle 'nosuch' (net const strings are enforced)"},
      {"physjeep", "veh_jeep", "Cannot create a physics vehicle for a vehicle without a physPreset (vehicle: physjeep)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    gentity* ent = G_Spawn();
    G_SetEntityModelName(ent, c.model);
    EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_InitVehicle(ent, c.def, nullptr, false); }));
    EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
    if (c.message) {
      EXPECT_STREQ(Com_GetErrorMessage(), c.message);
    }
    Com_ResetErrorStateForTest();
  }
}

TEST_F(VehicleSpawn, AMapSpawnerTakesNoRecord) {
  gentity* ent = G_Spawn();
  ent->spawnflags = 2;
  // Cleared first so that no key of an earlier spawn remains; the entity then sees a single key.
  g_spawnVars = {};
  g_spawnVars.count = 1;
  g_spawnVars.vars[0] = {765, "jeep"};  // the "vehicletype" key
  VEH_SpawnVehicle(ent);
  // A spawner holds no record, so it does not count against the limit of eight.
  EXPECT_EQ(ent->vehicleInstance, nullptr);
  EXPECT_EQ(ent->entityState.kind, ET_VEHICLE_SPAWNER);
  EXPECT_TRUE(VEH_HasFreeSlot());
}

TEST_F(VehicleSpawn, ReleaseFreesTheRecordAndItsStrings) {
  gentity* ent = Spawn("jeep", "veh_jeep");
  // Kept because release clears the entity's pointer. The record is an element of the global
  // table, so it can still be read afterwards.
  VehicleInstance* veh = ent->vehicleInstance;
  ScrStr_SetField(&veh->scriptLabel, ScrStr_FromText("convoy_lead", 0));
  // Release zeroes the field, so the id is copied to ask for its reference count later. The count
  // is read while the field still holds its reference, hence refs - 1 at the end.
  const ScrStringId label = veh->scriptLabel;
  const uint32_t refs = ScrStr_GetRefCount(label);
  gentity* target = G_Spawn();
  EntHandle_Set(&veh->targetHandle, target);
  VEH_FreeInstance(ent);
  EXPECT_EQ(ent->vehicleInstance, nullptr);
  EXPECT_EQ(veh->entity, nullptr);
  EXPECT_EQ(veh->scriptLabel, 0u);
  EXPECT_EQ(ScrStr_GetRefCount(label), refs - 1);
  EXPECT_FALSE(EntHandle_IsSet(&veh->targetHandle));
  EXPECT_EQ(ent->nextThinkTime, 0);
  EXPECT_TRUE(VEH_HasFreeSlot());
}

TEST_F(VehicleSpawn, AFreedTargetIsDroppedByTheVehiclesAimingAtIt) {
  gentity* tank = Spawn("tank", "veh_jeep");
  gentity* target = G_Spawn();
  target->gameFlags |= GFL_VEHICLE_TARGET;
  tank->vehicleInstance->targetEnt = G_EntityNumber(target);
  tank->vehicleInstance->targetActive = 1;
  // Called directly, with the target state set by hand. The vehicle returns to NoEntityNumber, the
  // value a fresh record has.
  VEH_ClearTargetOnFree(target);
  EXPECT_EQ(tank->vehicleInstance->targetEnt, NoEntityNumber);
  EXPECT_EQ(tank->vehicleInstance->targetActive, 0);
}

TEST_F(VehicleSpawn, ADualFireVehicleNeedsBothFlashTags) {
  // The boat has no wheel check, so a model without tags reaches the dual-fire check.
  ASSERT_EQ(VEH_RegisterDefByName("boat"), 4);
  vehtest::DefOverride boat(4);
  boat.def.dualFireMode = 1;
  // No model is set on this entity, so no flash tag can be found.
  gentity* ent = G_Spawn();
  EXPECT_FALSE(Com_RunWithRecovery([&] { VEH_InitVehicle(ent, "boat", nullptr, false); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Could not find tag_flash on vehicle boat but is needed for dual fire\n");
  Com_ResetErrorStateForTest();
  // Both flash tags present: the same definition sets up.
  gentity* tagged = G_Spawn();
  // This model has no bone for VEH_SLOT_FLASH_11, VEH_SLOT_FLASH_22 or VEH_SLOT_FLASH_3, as the
  // first test shows, so dual fire does not depend on those.
  G_SetEntityModelName(tagged, "veh_jeep");
  EXPECT_TRUE(Com_RunWithRecovery([&] { VEH_InitVehicle(tagged, "boat", nullptr, false); }));
  EXPECT_NE(tagged->vehicleInstance, nullptr);
}

// The level also holds a brush model that a collision-map entity lends to vehicles.
class VehicleCollmap : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    CmsMap map;
    std::string error;
    // Adds one brush model, 120 by 80 by 50 units, to the fixture's map. A failed assertion here
    // also keeps the test body from running.
    ASSERT_TRUE(CMS_BuildFromText(std::string(vehtest::kMap) + "model -60 -40 0 60 40 50 mat asphalt\n", &map, &error))
        << error;
    // The old image is released before the new one is installed. Assignment alone would do it the
    // other way round: install first, then destroy the old one.
    image_.reset();
    image_ = CMS_InstallImage(map);
    CM_ClearWorldSectors();
  }
  // A collision-map entity of the map, targetname as given, holding brush model 1.
  static gentity* Collmap(const char* targetname) {
    gentity* ent = G_Spawn();
    G_SetStringField(&ent->classname, "script_vehicle_collmap");
    G_SetStringField(&ent->targetname, targetname);
    // Shape and model index are filled in by hand and must be set before VEH_SpawnCollmap runs.
    ent->world.shape = WORLD_SHAPE_INLINE;
    ent->world.modelIndex = 1;
    VEH_SpawnCollmap(ent);
    return ent;
  }
};

TEST_F(VehicleCollmap, AVehicleTakesTheBrushOfTheCollmapNamedAfterItsModel) {
  gentity* collmap = Collmap("VEH_Jeep");  // the model name in another case
  // With no contents the entity blocks nothing itself; it only holds the brush for vehicles to
  // take.
  EXPECT_EQ(collmap->world.contents, 0);
  EXPECT_EQ(collmap->entityState.kind, ET_VEHICLE_COLLMAP);
  gentity* usable = Spawn("jeep", "veh_jeep", 0, 0, 0, 1);
  EXPECT_EQ(usable->world.shape, WORLD_SHAPE_INLINE);
  EXPECT_EQ(usable->world.modelIndex, 1);
  // Again the usable bit 0x200000, here on top of the 0x800000 that the plain vehicle below has
  // alone.
  EXPECT_EQ(usable->world.contents, 0xa00000);
  // Half of the brush's extent: -60 to 60 on x gives 60, -40 to 40 on y gives 40.
  EXPECT_FLOAT_EQ(usable->world.box.halfSize[0], 60.0f);
  EXPECT_FLOAT_EQ(usable->world.box.halfSize[1], 40.0f);
  EXPECT_TRUE(usable->world.linked);
  gentity* plain = Spawn("jeep", "veh_jeep", 300, 0, 0, 0);
  EXPECT_EQ(plain->world.contents, 0x800000);
  // A vehicle of another model keeps its own shape.
  gentity* other = Spawn("jeep", "veh_quad", -300, 0, 0, 0);
  EXPECT_NE(other->world.shape, WORLD_SHAPE_INLINE);
  EXPECT_EQ(other->world.contents, 0x2080);
}

TEST_F(VehicleCollmap, AMapVehicleTakesItsCollmapOnceTheLevelsEntitiesExist) {
  gentity* ent = G_Spawn();
  G_SetEntityModelName(ent, "veh_jeep");
  // The vehicle is set up before its collision map exists, so it cannot take the brush yet.
  VEH_InitVehicle(ent, "jeep", nullptr, true);  // as the map spawn does
  Collmap("veh_jeep");
  EXPECT_NE(ent->world.shape, WORLD_SHAPE_INLINE);
  // This pass gives the brush to vehicles already set up, so it has to run after the collision-map
  // entities have spawned. The expectation before it shows that spawning one does not change the
  // vehicle.
  VEH_InitCollmaps();
  EXPECT_EQ(ent->world.shape, WORLD_SHAPE_INLINE);
  EXPECT_EQ(ent->world.contents, 0x800000);
}

}  // namespace
