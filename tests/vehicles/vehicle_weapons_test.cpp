// Turret aim within its arcs and its notifies in order, damage accepted by means of death, the
// damage path to pain and death, recoil and the driver's immunity.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_script_fields.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/g_script_constants.h"
#include "vehicle_fixture.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_weapons.h"

namespace {

using vehtest::VehicleFixture;

class VehicleWeapons : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    g_damageScriptCalls.notifyEntity = vehtest::RecordNotify;
  }
  void TearDown() override {
    g_damageScriptCalls.notifyEntity = G_EntityNotify;
    VehicleFixture::TearDown();
  }
  // The tank turret aimed at a point, the number of thinks given.
  gentity* TankAimingAt(float x, float y, float z) {
    gentity* tank = Spawn("tank", "veh_jeep");
    VehicleInstance* veh = tank->vehicleInstance;
    veh->targetActive = 1;
    veh->targetEnt = NoEntityNumber;
    Math_Vec3Set(veh->targetPos, x, y, z);
    return tank;
  }
};

TEST_F(VehicleWeapons, TheTurretYawStaysBetweenTheRightAndLeftArcs) {
  const VehicleDef* tank = nullptr;
  VEH_RegisterDefByName("tank");
  tank = VEH_GetDefByIndex(3);  // left arc 90, right arc 30
  struct Case {
    float in;
    float out;
    bool clamped;
  };
  const Case cases[] = {{0, 0, false}, {89, 89, false}, {120, 90, true}, {-29, -29, false}, {-45, -30, true}};
  for (const Case& c : cases) {
    float yaw = c.in;
    bool clamped = false;
    VEH_ClampTurretYaw(tank, &yaw, &clamped);
    EXPECT_FLOAT_EQ(yaw, c.out) << c.in;
    EXPECT_EQ(clamped, c.clamped) << c.in;
  }
}

TEST_F(VehicleWeapons, AimingTurnsAtTheRateClampsAndReportsInOrder) {
  // Far to the right: the yaw wants -90 and stops at the right arc of 30.
  gentity* tank = TankAimingAt(0, -5000, 50);
  VehicleInstance* veh = tank->vehicleInstance;
  VEH_UpdateTurretAim(veh);
  EXPECT_FLOAT_EQ(VEH_GetStateFloat(tank, VEH_ES_GUN_YAW), -2.0f);  // 40 degrees a second
  EXPECT_EQ(veh->turretRotating, 1);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"turret_not_on_target", "turret_no_vis"}));
  vehtest::Notifies().clear();
  for (int32_t i = 0; i < 20; ++i) VEH_UpdateTurretAim(veh);
  EXPECT_FLOAT_EQ(VEH_GetStateFloat(tank, VEH_ES_GUN_YAW), -30.0f);
  // Reaching the arc stops the rotation once.
  const std::vector<std::string> names = NotifyNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string("turret_rotate_stopped")), 1);
  vehtest::Notifies().clear();
  VEH_UpdateTurretAim(veh);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"turret_yaw_clamped", "turret_not_on_target", "turret_no_vis"}));
  EXPECT_EQ(veh->turretRotating, 0);
}

TEST_F(VehicleWeapons, ATurretOnTargetReportsIt) {
  gentity* tank = TankAimingAt(5000, 0, 0);
  VehicleInstance* veh = tank->vehicleInstance;
  // The barrel sits 50 above the origin: aim level with it.
  float barrel[3];
  G_EntityBoneOrigin(tank, veh->tagBones[VEH_SLOT_BARREL], barrel);
  veh->targetPos[2] = barrel[2];
  VEH_UpdateTurretAim(veh);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"turret_on_target", "turret_no_vis"}));
  EXPECT_EQ(veh->turretRotating, 0);
}

TEST_F(VehicleWeapons, DamageIsAcceptedByMeansOfDeath) {
  gentity* jeep = Spawn("jeep", "veh_jeep");  // bullets only when piercing; no projectile splash
  struct Case {
    int32_t mod;
    int32_t dflags;
    bool accepted;
  };
  const Case cases[] = {
      {MOD_RIFLE_BULLET, 0, false}, {MOD_PISTOL_BULLET, 0, false}, {MOD_RIFLE_BULLET, 0x2, true},
      {MOD_GRENADE, 0, true},       {MOD_GRENADE_SPLASH, 0, true}, {MOD_PROJECTILE, 0, true},
      {MOD_PROJECTILE_SPLASH, 0, false}, {MOD_CRUSH, 0, true},     {MOD_EXPLOSIVE, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VEH_AcceptsDamage(jeep, c.mod, c.dflags, 0, false), c.accepted) << c.mod << " " << c.dflags;
}

TEST_F(VehicleWeapons, AppliedDamageNotifiesAndDeathFloorsTheHealth) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  const float dir[3] = {1, 0, 0}, point[3] = {0, 0, 0};
  VEH_DamageVehicle(jeep, nullptr, nullptr, dir, point, 100, 0, MOD_PROJECTILE, 0, false, 0, 0, 0);
  EXPECT_EQ(jeep->health, 400);
  EXPECT_EQ(NotifyNames(), std::vector<std::string>{"damage"});
  VEH_DamageVehicle(jeep, nullptr, nullptr, dir, point, 5000, 0, MOD_PROJECTILE, 0, false, 0, 0, 0);
  EXPECT_EQ(jeep->health, -999);
  EXPECT_EQ(NotifyNames(), (std::vector<std::string>{"damage", "damage", "death"}));
}

// The values the game type's damage callback received, first parameter first.
std::vector<ScrValue>& CallbackArgs() {
  static std::vector<ScrValue> args;
  return args;
}
uint16_t RecordCallback(gentity*, uint32_t, int32_t argCount) {
  CallbackArgs().clear();
  for (int32_t i = 0; i < argCount; ++i) CallbackArgs().push_back(g_vm.top[-i]);
  g_vm.top -= argCount;
  return static_cast<uint16_t>(Scr_AllocStruct());  // the caller releases the thread
}

TEST_F(VehicleWeapons, TheDamageCallbackReceivesWhatTheDamageCarries) {
  // A running script system with a recorded callback, put back however the test ends.
  struct Scripts {
    Scripts() : savedCallback(g_scriptCallbacks.vehicleDamage) {
      Scr_InitVariables();
      Scr_InitSystem();
      Scr_CreateRootObjects();
      g_scriptCallbacks.vehicleDamage = 1;
      g_vehScriptCalls.runOnEntity = RecordCallback;
    }
    ~Scripts() {
      g_vehScriptCalls.runOnEntity = G_RunScriptOnEntity;
      g_scriptCallbacks.vehicleDamage = savedCallback;
      Scr_ShutdownRuntime();
      Scr_ShutdownSystem();
      Scr_InitVariables();
    }
    uint32_t savedCallback;
  } scripts;
  ASSERT_TRUE(Scr_IsRunning());
  CallbackArgs().clear();
  gentity* jeep = Spawn("jeep", "veh_jeep");
  const float dir[3] = {0, 2, 0}, point[3] = {5, 6, 7};
  const ScrStringId part = ScrStr_FromText("tag_wheel_front_left", 0);
  G_DamageEntity(jeep, nullptr, nullptr, dir, point, 0, 0x4, MOD_PROJECTILE, 0, false, 0, 3, part, 9);
  const std::vector<ScrValue> args = CallbackArgs();
  ASSERT_EQ(args.size(), 12u);
  EXPECT_EQ(args[2].u.intValue, 1);  // at least 1
  EXPECT_EQ(args[3].u.intValue, 0x4);
  EXPECT_EQ(args[7].u.vectorValue[1], 1.0f);  // normalised
  EXPECT_EQ(args[9].u.intValue, 9);
  EXPECT_EQ(args[10].u.intValue, 3);
  ASSERT_EQ(args[11].type, SCR_STRING);
  EXPECT_STREQ(ScrStr_ToText(args[11].u.stringValue), "tag_wheel_front_left");
  // Damage the definition refuses never reaches the script.
  CallbackArgs().clear();
  G_DamageEntity(jeep, nullptr, nullptr, dir, point, 10, 0, MOD_PROJECTILE_SPLASH, 0, false, 0, 0, 0, 0);
  EXPECT_TRUE(CallbackArgs().empty());
  EXPECT_EQ(jeep->health, 500);
}

// The interception counts from where the rocket was launched, not from where it flies now.
TEST_F(VehicleWeapons, ARocketLaunchedCloseByIsNeverIntercepted) {
  gentity* jeep = Spawn("jeep", "veh_jeep");
  VehicleInstance* veh = jeep->vehicleInstance;
  vehtest::DefOverride o(veh->defIndex);
  o.def.interceptEnabled = 1;
  o.def.interceptRange = 500.0f;
  o.def.interceptMinDist = 200.0f;
  o.def.interceptDelay = 0.5f;
  veh->interceptsLeft = 2;
  veh->nextInterceptTime = 0;
  auto rocket = [](float launchX, float x) {
    gentity* m = G_Spawn();
    m->entityState.kind = ET_MISSILE;
    const float launch[3] = {launchX, 0, 50};
    Math_Vec3Copy(launch, G_Missile(m)->launchPosition);
    const float at[3] = {x, 0, 50};
    G_SetEntityOrigin(m, at);
    return m;
  };
  // Fired from 50 away, now flying back in from 300.
  gentity* near = rocket(50, 300);
  const float nearNext[3] = {290, 0, 50};
  EXPECT_FALSE(VEH_TryInterceptMissile(near, nearNext));
  EXPECT_EQ(veh->interceptsLeft, 2);
  // Fired from 1000 away: it meets the range's sphere on its way from 600 to 400.
  gentity* far = rocket(1000, 600);
  const float farNext[3] = {400, 0, 50};
  EXPECT_TRUE(VEH_TryInterceptMissile(far, farNext));
  EXPECT_EQ(veh->interceptsLeft, 1);
  EXPECT_EQ(veh->nextInterceptTime, level.time + 500);
}

TEST_F(VehicleWeapons, RecoilTiltsTheBodyAwayFromTheHit) {
  gentity* jeep = Spawn("jeep", "veh_jeep");  // body pitch and roll limits 5
  VehicleInstance* veh = jeep->vehicleInstance;
  veh->speed = 100.0f;
  const float fromFront[3] = {-1, 0, 0};
  VEH_ApplyRecoil(jeep, fromFront, 2.0f, 0.5f, 30.0f);
  EXPECT_FLOAT_EQ(veh->recoil[0], -5.0f);
  EXPECT_NEAR(veh->recoil[1], 0.0f, 1e-5f);
  EXPECT_EQ(veh->recoilTime, 1.0f);
  EXPECT_FLOAT_EQ(veh->recoilSpeedLimit, 50.0f);
  EXPECT_FLOAT_EQ(veh->recoilAccelLimit, 30.0f);
  // A hit travelling to the vehicle's left rolls it the other way; half strength, half the tilt.
  const float toTheLeft[3] = {0, 1, 0};
  VEH_ApplyRecoil(jeep, toTheLeft, 0.5f, 0.0f, 0.0f);
  EXPECT_NEAR(veh->recoil[0], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(veh->recoil[1], -2.5f);
}

TEST_F(VehicleWeapons, OnlyASeatedDriverOfAnImmuneDefinitionIsProtected) {
  gentity* tank = Spawn("tank", "veh_jeep");
  gentity* jeep = Spawn("jeep", "veh_jeep", 400, 0, 0);
  gentity* p = &g_entities[0];
  p->isLive = 1;
  p->gameClient = &g_clients[0];
  g_clients[0].playerState = PlayerState{};
  EXPECT_FALSE(VEH_DriverImmune(p));
  EntHandle_Set(&p->ownerHandle, tank);
  g_clients[0].playerState.entityFlags |= 0x200000;
  tank->vehicleInstance->moveMode = VEH_MOVE_PLAYER;
  EXPECT_TRUE(VEH_DriverImmune(p));
  tank->vehicleInstance->moveMode = VEH_MOVE_IDLE;
  EXPECT_FALSE(VEH_DriverImmune(p));
  EntHandle_Set(&p->ownerHandle, jeep);
  jeep->vehicleInstance->moveMode = VEH_MOVE_PLAYER;
  EXPECT_FALSE(VEH_DriverImmune(p));
  EntHandle_Set(&p->ownerHandle, nullptr);
  p->gameClient = nullptr;
  p->isLive = 0;
}

// The tank with a seated driver, entity 0.
class VehicleTurretDriver : public vehtest::VehiclePlayersFixture {
 protected:
  void SetUp() override {
    VehiclePlayersFixture::SetUp();
    g_damageScriptCalls.notifyEntity = vehtest::RecordNotify;
    tank_ = Spawn("tank", "veh_jeep");
    VEH_Use(tank_, Player(0), Player(0));
    ASSERT_EQ(VEH_Owner(tank_), Player(0));
    vehtest::Notifies().clear();
  }
  void TearDown() override {
    g_damageScriptCalls.notifyEntity = G_EntityNotify;
    VehiclePlayersFixture::TearDown();
  }
  gentity* tank_ = nullptr;
};

// Aimed at a point, a seated driver's turret turns to his view yaw, not the point's; aimed at an
// entity it turns to the entity. 40 degrees a second: 2 a think.
TEST_F(VehicleTurretDriver, AimedAtAPointTheTurretFollowsTheDriversViewYaw) {
  VehicleInstance* veh = tank_->vehicleInstance;
  float barrel[3];
  G_EntityBoneOrigin(tank_, veh->tagBones[VEH_SLOT_BARREL], barrel);
  State(0).viewAngles[1] = 60.0f;
  veh->targetActive = 1;
  veh->targetEnt = NoEntityNumber;
  Math_Vec3Set(veh->targetPos, 5000.0f, 0.0f, barrel[2]);  // straight ahead
  VEH_UpdateTurretAim(veh);
  EXPECT_FLOAT_EQ(VEH_GetStateFloat(tank_, VEH_ES_GUN_YAW), 2.0f);
  EXPECT_EQ(veh->turretRotating, 1);

  gentity* mark = G_Spawn();
  Math_Vec3Set(mark->world.origin, 5000.0f, 0.0f, barrel[2]);
  Math_Vec3Set(mark->world.box.halfSize, 4.0f, 4.0f, 4.0f);
  SV_LinkWorldEntity(&mark->world);
  veh->targetEnt = G_EntityNumber(mark);
  VEH_SetStateFloat(tank_, VEH_ES_GUN_YAW, 0.0f);
  VEH_UpdateTurretAim(veh);
  EXPECT_NEAR(VEH_GetStateFloat(tank_, VEH_ES_GUN_YAW), 0.0f, 1e-3f) << "on the entity straight ahead";
}

// The tank fires its barrels in turn: the toggle flips with each shot, the event names the
// driver; a vehicle that dies throws its driver out.
TEST_F(VehicleTurretDriver, AlternateBarrelsSwapAndADeadVehicleUnseatsItsDriver) {
  VehicleInstance* veh = tank_->vehicleInstance;  // dual fire mode 2
  float forward[3] = {1, 0, 0}, right[3] = {0, -1, 0}, up[3] = {0, 0, 1};
  ASSERT_EQ(veh->barrelToggle, 0);
  const int32_t before = tank_->entityState.eventSequence;
  VEH_FireWeapon(Player(0), tank_, forward, right, up);
  EXPECT_EQ(veh->barrelToggle, 1);
  VEH_FireWeapon(Player(0), tank_, forward, right, up);
  EXPECT_EQ(veh->barrelToggle, 0);
  ASSERT_EQ(tank_->entityState.eventSequence, before + 2);
  EXPECT_EQ(tank_->entityState.events[before & 3].event, EV_FIRE_VEH_TURRET);
  EXPECT_EQ(tank_->entityState.events[before & 3].parameter, 0);

  const float dir[3] = {1, 0, 0}, point[3] = {0, 0, 0};
  VEH_DamageVehicle(tank_, nullptr, nullptr, dir, point, 5000, 0, MOD_PROJECTILE, 0, false, 0, 0, 0);
  EXPECT_LE(tank_->health, 0);
  EXPECT_FALSE(EntHandle_IsSet(&tank_->ownerHandle));
  EXPECT_EQ(State(0).entityFlags & 0x200000u, 0u);
}

// The driver's think marks the barrel blocked while something solid stands between the barrel and
// its muzzle: here the wall at x 600 (the barrel 10 ahead of the tank, the muzzle 30 further).
TEST_F(VehicleTurretDriver, AWallBetweenBarrelAndMuzzleBlocksTheBarrel) {
  VehicleInstance* veh = tank_->vehicleInstance;
  VEH_UpdateTurretFire(veh);
  EXPECT_EQ(veh->barrelBlocked, 0);
  EXPECT_EQ(veh->targetActive, 1);
  const float atTheWall[3] = {575.0f, 0.0f, 0.0f};
  VEH_SetEntityPlacement(tank_, atTheWall, tank_->world.angles);
  float barrel[3], flash[3];
  G_EntityBoneOrigin(tank_, veh->tagBones[VEH_SLOT_BARREL], barrel);
  G_EntityBoneOrigin(tank_, veh->tagBones[VEH_SLOT_FLASH], flash);
  ASSERT_LT(barrel[0], 600.0f);
  ASSERT_GT(flash[0], 600.0f);
  VEH_UpdateTurretFire(veh);
  EXPECT_EQ(veh->barrelBlocked, 1);
}

}  // namespace
