// A moving vehicle's contact pass: a rider carried along, an entity pushed ahead, one pinned
// against the wall crushed, and touches without a push.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_mover_riders.h"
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

struct CrushDeath {
  int32_t damage;
  int32_t meansOfDeath;
  int32_t timeOffset;
};
std::vector<CrushDeath>& CrushDeaths() {
  static std::vector<CrushDeath> deaths;
  return deaths;
}
void RecordCrushDeath(gentity*, gentity*, gentity*, int32_t damage, int32_t meansOfDeath, uint32_t, bool,
                      const float*, int32_t, int32_t timeOffset) {
  CrushDeaths().push_back({damage, meansOfDeath, timeOffset});
}

// The crushed entity dies of 999999 crush damage, and its death callback gets the level time.
TEST_F(VehicleContact, ACratePinnedAgainstTheWallIsCrushed) {
  // The wall stands at x = 600 with a ledge 25 above the floor before it: the crate under the
  // ledge can neither move on nor rise.
  gentity* jeep = Spawn("jeep", "veh_jeep", 500, 1000, 0);
  gentity* crate = Crate(585, 1000, 0);
  vehtest::DefOverride o(jeep->vehicleInstance->defIndex);
  o.def.touchDamage = 0.0f;  // only the crush hurts
  jeep->vehicleInstance->pushEntities = 1;
  EntityHandler& row = g_entityHandlers[crate->handlerRow];
  const EntityHandler savedRow = row;
  row.onDeath = RecordCrushDeath;
  CrushDeaths().clear();
  level.time = 4350;
  Drive(jeep, 40);
  VEH_PushEntity(jeep, crate, jeep->vehicleInstance->velocity, std::array<float, 3>{40, 0, 0}.data(),
                 std::array<float, 3>{0, 0, 0}.data());
  row = savedRow;
  EXPECT_LE(crate->health, 0);
  ASSERT_EQ(CrushDeaths().size(), 1u);
  EXPECT_EQ(CrushDeaths()[0].damage, 999999);
  EXPECT_EQ(CrushDeaths()[0].meansOfDeath, MOD_CRUSH);
  EXPECT_EQ(CrushDeaths()[0].timeOffset, 4350);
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

// A missile's own ground entity tells that it rides: a grenade lying on the vehicle goes along.
TEST_F(VehicleContact, AGrenadeLyingOnTheVehicleMovesWithIt) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
  gentity* grenade = G_Spawn();
  grenade->entityState.kind = ET_MISSILE;
  grenade->world.type = ET_MISSILE;
  grenade->world.contents = 0x2100;
  *BG_EntityWord(&grenade->entityState, ES_WORD_GROUND) = G_EntityNumber(jeep);
  const float onTop[3] = {20, 0, 80};
  G_SetEntityOrigin(grenade, onTop);
  SV_LinkWorldEntity(&grenade->world);
  Drive(jeep, 10);
  VEH_TouchEntities(jeep);
  EXPECT_NEAR(grenade->world.origin[0], 30.0f, 0.01f);
  EXPECT_NEAR(grenade->world.origin[2], 80.0f, 0.01f);
  // Lying elsewhere, it stays.
  *BG_EntityWord(&grenade->entityState, ES_WORD_GROUND) = WorldEntityNumber;
  Drive(jeep, 10);
  VEH_TouchEntities(jeep);
  EXPECT_NEAR(grenade->world.origin[0], 30.0f, 0.01f);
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

// Running over a player: the damage grows with how squarely the vehicle heads at him.
struct PlayerHit {
  int32_t damage;
  int32_t meansOfDeath;
  int32_t timeOffset;
};
std::vector<PlayerHit>& PlayerHits() {
  static std::vector<PlayerHit> hits;
  return hits;
}
void RecordPlayerDamage(gentity*, gentity*, gentity*, int32_t damage, int32_t, int32_t meansOfDeath, uint32_t, bool,
                        const float*, const float*, int32_t, int32_t timeOffset) {
  PlayerHits().push_back({damage, meansOfDeath, timeOffset});
}

class VehicleRunOver : public vehtest::VehiclePlayersFixture {
 protected:
  void SetUp() override {
    VehiclePlayersFixture::SetUp();
    saved_ = g_damageScriptCalls.playerDamage;
    g_damageScriptCalls.playerDamage = RecordPlayerDamage;
    PlayerHits().clear();
  }
  void TearDown() override {
    g_damageScriptCalls.playerDamage = saved_;
    VehiclePlayersFixture::TearDown();
  }
  decltype(g_damageScriptCalls.playerDamage) saved_ = nullptr;
};

TEST_F(VehicleRunOver, TheDamageFollowsTheHeadingOfTheWholeVelocity) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);  // touch damage 200 at full speed
  VehicleInstance* veh = jeep->vehicleInstance;
  veh->speed = 1000.0f;
  gentity* p = Player(0);
  p->damageable = 1;
  Math_Vec3Set(p->world.origin, 100, 0, 0);
  State(0).groundEntity = WorldEntityNumber;
  const struct {
    const char* what;
    float velocity[3];
    int32_t damage;  // 0: none dealt
  } cases[] = {
      {"straight at him", {100, 0, 0}, 199},  // (1 - 0.8) / 0.2 falls just short of 1 in floats
      {"at him while climbing", {100, 0, 30}, 157},
      {"at him while climbing steeply", {100, 0, 100}, 0},
      {"past him", {0, 100, 0}, 0},
  };
  for (const auto& c : cases) {
    PlayerHits().clear();
    Math_Vec3Copy(c.velocity, veh->velocity);
    VEH_Touch(jeep, p, 1);
    if (c.damage == 0) {
      EXPECT_TRUE(PlayerHits().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(PlayerHits().size(), 1u) << c.what;
    EXPECT_EQ(PlayerHits()[0].damage, c.damage) << c.what;
    EXPECT_EQ(PlayerHits()[0].meansOfDeath, MOD_CRUSH) << c.what;
  }
}

// Who is run over: not a player standing on the vehicle or in the air, nor one linked to a
// parent; one the movement marks as run over dies whatever the heading; below the definition's
// full-damage speed the damage scales down. The scripts get the level time with the hit.
TEST_F(VehicleRunOver, TheGroundTheRunOverMarkAndTheSpeedDecideTheHit) {
  gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);  // 200 at 300 units/s and faster
  VehicleInstance* veh = jeep->vehicleInstance;
  gentity* p = Player(0);
  p->damageable = 1;
  Math_Vec3Set(p->world.origin, 100, 0, 0);
  level.time = 7250;
  TagLink link{};
  link.parent = Player(1);
  const struct {
    const char* what;
    float velocity[3];
    float speed;
    int32_t ground;
    uint32_t moveFlags;
    bool linked;
    int32_t damage;  // 0: none dealt
  } cases[] = {
      {"at half the full-damage speed", {100, 0, 0}, 150, WorldEntityNumber, 0, false, 99},
      {"standing on the vehicle", {100, 0, 0}, 1000, -1, 0, false, 0},
      {"in the air", {100, 0, 0}, 1000, NoEntityNumber, 0, false, 0},
      {"linked to a parent", {100, 0, 0}, 1000, WorldEntityNumber, 0, true, 0},
      {"marked as run over, passed sideways", {0, 100, 0}, 1000, WorldEntityNumber, 0x1, false, 999999},
  };
  for (const auto& c : cases) {
    PlayerHits().clear();
    Math_Vec3Copy(c.velocity, veh->velocity);
    veh->speed = c.speed;
    State(0).groundEntity = c.ground < 0 ? G_EntityNumber(jeep) : c.ground;
    State(0).moveFlags = c.moveFlags;
    p->tagLink = c.linked ? &link : nullptr;
    VEH_Touch(jeep, p, 1);
    p->tagLink = nullptr;
    if (c.damage == 0) {
      EXPECT_TRUE(PlayerHits().empty()) << c.what;
      continue;
    }
    ASSERT_EQ(PlayerHits().size(), 1u) << c.what;
    EXPECT_EQ(PlayerHits()[0].damage, c.damage) << c.what;
    EXPECT_EQ(PlayerHits()[0].timeOffset, 7250) << c.what;
  }
}

// With pushEntities 0 a player the vehicle touches is not carried; with 1 he rides along with
// the vehicle's move.
TEST_F(VehicleRunOver, OnlyAPushingVehicleCarriesThePlayersItTouches) {
  for (int32_t push : {0, 1}) {
    SCOPED_TRACE(push);
    G_ClearRiders();
    gentity* jeep = Spawn("jeep", "veh_jeep", 0, 0, 0);
    vehtest::DefOverride o(jeep->vehicleInstance->defIndex);
    o.def.touchDamage = 0.0f;
    jeep->vehicleInstance->pushEntities = push;
    gentity* p = Player(0);
    p->world.type = ET_PLAYER;
    p->world.contents = 0x2000000;
    Math_Vec3Set(p->world.box.midPoint, 0, 0, 35);
    Math_Vec3Set(p->world.box.halfSize, 15, 15, 35);
    const float at[3] = {75, 0, 0};
    G_SetEntityOrigin(p, at);
    SV_LinkWorldEntity(&p->world);
    State(0).groundEntity = WorldEntityNumber;
    VehicleInstance* veh = jeep->vehicleInstance;
    Math_Vec3Copy(jeep->world.origin, veh->prevOrigin);
    Math_Vec3Copy(jeep->world.angles, veh->prevAngles);
    veh->origin[0] += 10.0f;
    veh->velocity[0] = 200.0f;
    VEH_SetEntityPlacement(jeep, veh->origin, veh->angles);
    VEH_TouchEntities(jeep);
    EXPECT_EQ(G_MoverHasRiders(jeep), push == 1);
    G_ClearRiders();
    G_EntityUnlinkIfLinked(p);
    VEH_FreeInstance(jeep);
  }
}

}  // namespace
