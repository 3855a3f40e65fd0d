// The rider updates of a client's end of frame: the driver's turret fires while he holds attack,
// and his aim marker is placed where his view meets the world.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/math.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "vehicle_fixture.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_seats.h"

namespace {

constexpr uint32_t kAttack = 0x1;
constexpr uint32_t kAlternateMoves = 0x100000;
// The client control bit that freezes the player, which also blocks his turret fire.
constexpr uint32_t kFrozen = 0x4;

class RiderUpdates : public vehtest::VehiclePlayersFixture {
 protected:
  // A tank whose turret fires rockets, its driver seated.
  gentity* SeatedTank(int32_t driver) {
    gentity* tank = Spawn("tank", "veh_jeep", 0, 0, 0);
    const uint32_t weapon = tank->entityState.weapon;
    EXPECT_NE(weapon, 0u);
    const int32_t type = WEAPTYPE_PROJECTILE;
    std::memcpy(reinterpret_cast<uint8_t*>(BG_GetWeaponDef(weapon, false)) + wd::kWeaponType, &type, sizeof(type));
    const int32_t fireTime = 120;
    std::memcpy(reinterpret_cast<uint8_t*>(BG_GetWeaponCompleteDef(weapon, false)) + wcd::kFireTime, &fireTime,
                sizeof(fireTime));
    VEH_LinkPlayer(tank, Player(driver));
    return tank;
  }
  // The turret shots of one end of frame: the vehicle's fire events and its "turret_fire"
  // notifies.
  static int32_t ShotsOfFrame(gentity* player, gentity* vehicle) {
    vehtest::Notifies().clear();
    const int32_t sequence = vehicle->entityState.eventSequence;
    G_ClientEndFrame(player);
    int32_t shots = 0;
    for (int32_t s = sequence; s != vehicle->entityState.eventSequence; s = (s + 1) & 0xff) {
      const EventSlot& e = vehicle->entityState.events[s & 3];
      if (e.event != EV_FIRE_VEH_TURRET) continue;
      EXPECT_EQ(e.parameter, G_EntityNumber(player));
      ++shots;
    }
    int32_t notified = 0;
    for (const vehtest::Notify& n : vehtest::Notifies()) notified += n.name == "turret_fire";
    EXPECT_EQ(notified, shots);
    return shots;
  }
};

TEST_F(RiderUpdates, ASeatedDriverHoldingAttackFiresTheTurret) {
  gentity* tank = SeatedTank(0);
  VehicleInstance* veh = tank->vehicleInstance;
  int32_t fireTime = 0, delay = 0;
  BG_GetWeaponFireTime(&Client(0).playerState, tank->entityState.weapon, false, false, &fireTime, &delay);
  ASSERT_GT(fireTime, 50);
  const struct {
    const char* what;
    uint32_t buttons;
    uint32_t control;
    int32_t cooldown;
    int32_t shots;
    int32_t cooldownAfter;
  } cases[] = {
      {"attack held", kAttack, 0, 0, 1, fireTime},
      {"attack held while cooling down", kAttack, 0, 70, 0, 20},
      {"no attack", 0, 0, 0, 0, 0},
      {"attack with the alternate moves", kAttack | kAlternateMoves, 0, 0, 0, 0},
      {"attack while frozen", kAttack, kFrozen, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Client(0).session.currentCmd.buttonBits = c.buttons;
    Client(0).frame.controlFlags = c.control;
    veh->turretCooldown = c.cooldown;
    EXPECT_EQ(ShotsOfFrame(Player(0), tank), c.shots) << c.what;
    EXPECT_EQ(veh->turretCooldown, c.cooldownAfter) << c.what;
  }
}

TEST_F(RiderUpdates, OnlyTheDriverFiresAndOnlyFromTheVehicleHeRides) {
  gentity* tank = SeatedTank(0);
  Client(0).session.currentCmd.buttonBits = kAttack;
  Client(1).session.currentCmd.buttonBits = kAttack;
  // A second player who rides the tank through his state but does not own it.
  Client(1).playerState.vehicleEnt = G_EntityNumber(tank);
  EXPECT_EQ(ShotsOfFrame(Player(1), tank), 0);
  EXPECT_EQ(tank->vehicleInstance->turretCooldown, 0);
  EXPECT_EQ(ShotsOfFrame(Player(0), tank), 1);

  // Out of the seat, attack fires nothing.
  Client(1).playerState.vehicleEnt = NoEntityNumber;
  VEH_UnlinkPlayerFrom(tank, Player(0));
  tank->vehicleInstance->turretCooldown = 0;
  EXPECT_EQ(ShotsOfFrame(Player(0), tank), 0);
}

TEST_F(RiderUpdates, ADriverThroughHisStateFiresTheVehicleHeDrives) {
  gentity* tank = Spawn("tank", "veh_jeep", 0, 0, 0);
  const int32_t type = WEAPTYPE_PROJECTILE;
  std::memcpy(reinterpret_cast<uint8_t*>(BG_GetWeaponDef(tank->entityState.weapon, false)) + wd::kWeaponType, &type,
              sizeof(type));
  PlayerState& ps = Client(0).playerState;
  ps.vehicleEnt = G_EntityNumber(tank);
  EntHandle_Set(&tank->ownerHandle, Player(0));
  Client(0).session.currentCmd.buttonBits = kAttack;
  EXPECT_EQ(ShotsOfFrame(Player(0), tank), 1);
  EXPECT_EQ(ps.vehicleEnt, G_EntityNumber(tank));
}

// Each think asks the script to fire for a driver holding attack once the turret has cooled
// down; a remote controller's turret fires only so.
TEST_F(RiderUpdates, TheThinkAsksTheScriptToFireAndCountsTheCooldownDown) {
  gentity* tank = Spawn("tank", "veh_jeep", 0, 0, 0);
  VehicleInstance* veh = tank->vehicleInstance;
  EntHandle_Set(&tank->kindData.occupant, Player(0));
  const struct {
    const char* what;
    uint32_t buttons;
    uint32_t moveFlags;
    int32_t cooldown;
    bool notified;
    int32_t cooldownAfter;
  } cases[] = {
      {"attack held", kAttack, 0, 0, true, 0},
      {"attack held while cooling down", kAttack, 0, 70, false, 20},
      {"cooling down without attack", 0, 0, 30, false, -20},
      {"no attack", 0, 0, 0, false, 0},
      {"attack with driving blocked", kAttack, 0x400, 0, false, 0},
  };
  for (const auto& c : cases) {
    Client(0).session.currentCmd.buttonBits = c.buttons;
    Client(0).playerState.moveFlags = c.moveFlags;
    veh->turretCooldown = c.cooldown;
    vehtest::Notifies().clear();
    VEH_UpdateTurretFire(veh);
    int32_t fire = 0;
    for (const vehtest::Notify& n : vehtest::Notifies()) fire += n.name == "turret_fire";
    EXPECT_EQ(fire, c.notified ? 1 : 0) << c.what;
    EXPECT_EQ(veh->turretCooldown, c.cooldownAfter) << c.what;
    EXPECT_EQ(veh->targetActive, 1) << c.what;
  }
  EntHandle_Set(&tank->kindData.occupant, nullptr);
}

// A player driving a vehicle through his state sees from the vehicle's view; on a turret, or with
// no vehicle, from his eye.
TEST_F(RiderUpdates, TheViewOriginOfADriverIsTheVehiclesView) {
  gentity* tank = Spawn("tank", "veh_jeep", 300, 0, 0);
  PlayerState& ps = Client(0).playerState;
  Player(0);
  float vehicleView[3], eye[3], got[3];
  struct {
    const char* what;
    int32_t vehicle;
    uint32_t turretBits;
    bool fromVehicle;
  } cases[] = {
      {"driving", G_EntityNumber(tank), 0, true},
      {"driving, on a turret", G_EntityNumber(tank), 0x800, false},
      {"no vehicle", 2047, 0, false},
  };
  for (const auto& c : cases) {
    ps.vehicleEnt = c.vehicle;
    ps.entityFlags = c.turretBits;
    VEH_GetDriverViewOrigin(&Client(0), vehicleView);
    G_GetPlayerEyePosition(&ps, eye);
    G_GetPlayerViewOrigin(&ps, got);
    const float* want = c.fromVehicle ? vehicleView : eye;
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << c.what;
  }
  ps.vehicleEnt = G_EntityNumber(tank);
  ps.entityFlags = 0;
  G_GetPlayerEyePosition(&ps, eye);
  EXPECT_GT(Math_Vec3Distance(vehicleView, eye), 1.0f) << "the cases tell the two apart";
  ps.vehicleEnt = 2047;
}

TEST_F(RiderUpdates, TheAimMarkerIsPlacedWhereTheViewMeetsTheWorld) {
  gentity* tank = SeatedTank(0);
  // The driver's own vehicle stays off the line, as only the world is meant to stop it here.
  tank->world.contents = 0;
  gentity* marker = G_Spawn();
  marker->entityState.kind = ET_SCRIPTMOVER;
  PlayerState& ps = Client(0).playerState;
  ps.linkWords[PS_LINK_AIM_MARKER_ENT] = G_EntityNumber(marker);
  const struct {
    const char* what;
    float pitch, yaw;
    int32_t axis;  // the one the world stops
    float stop;
  } cases[] = {
      {"ahead, to the wall", 0.0f, 0.0f, 0, 600.0f},
      {"straight down, to the floor", 90.0f, 0.0f, 2, 0.0f},
  };
  for (const auto& c : cases) {
    ps.viewAngles[0] = c.pitch;
    ps.viewAngles[1] = c.yaw;
    ps.viewAngles[2] = 0.0f;
    marker->entityState.positionTrajectory.type = 2;
    marker->entityState.positionTrajectory.startTime = 5;
    G_ClientEndFrame(Player(0));
    float start[3];
    VEH_GetDriverViewOrigin(&Client(0), start);
    const float* at = marker->world.origin;
    EXPECT_NEAR(at[c.axis], c.stop, 0.2f) << c.what;
    // On the view line from the driver's view origin.
    float forward[3], toMarker[3], across[3];
    Math_AnglesToVectors(ps.viewAngles, forward, nullptr, nullptr);
    Math_Vec3Sub(at, start, toMarker);
    Math_Vec3Cross(forward, toMarker, across);
    EXPECT_LT(Math_Vec3Length(across), 0.01f) << c.what;
    EXPECT_GT(Math_Vec3Dot(forward, toMarker), 0.0f) << c.what;
    const Trajectory& pos = marker->entityState.positionTrajectory;
    EXPECT_EQ(pos.type, 1) << c.what;
    EXPECT_EQ(pos.startTime, 0) << c.what;
    EXPECT_EQ(pos.duration, 0) << c.what;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(pos.base[i], at[i]) << c.what;
      EXPECT_FLOAT_EQ(pos.delta[i], 0.0f) << c.what;
    }
  }

  // A marker that is not a script mover, or no marker, is left where it is.
  marker->entityState.kind = ET_GENERAL;
  const float away[3] = {-50.0f, -60.0f, 70.0f};
  G_SetEntityOrigin(marker, away);
  G_ClientEndFrame(Player(0));
  EXPECT_FLOAT_EQ(marker->world.origin[0], -50.0f);
  marker->entityState.kind = ET_SCRIPTMOVER;
  ps.linkWords[PS_LINK_AIM_MARKER_ENT] = 0;
  G_ClientEndFrame(Player(0));
  EXPECT_FLOAT_EQ(marker->world.origin[0], -50.0f);
}

}  // namespace
