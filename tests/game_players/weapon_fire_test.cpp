// The server's side of a shot: the fire event forms the clients receive, the guard of a player
// on a turret, the weapon commands, the lunge-victim test and the screen projection.
#include <cmath>
#include <cstring>

#include "client_fixture.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_services.h"
#include "game/shared/bg_melee.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/players/p_client_life.h"
#include "game/world/g_random.h"
#include "game/world/g_weapon_fire.h"
#include "vehicles/veh_instance.h"
#include "game_shared/move_world.h"
#include "game_shared/weapon_fixture.h"
#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "game/world/missiles/g_missile.h"
#include <algorithm>

namespace {

class WeaponFire : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    Admit(0, "\\name\\a");
    Begin(0);
  }
  // A client's events ride in its player state's ring.
  static int32_t LastEvent(const gentity* ent, int32_t* parm) {
    const PlayerEventQueue& q = ent->gameClient->playerState.events;
    const EventSlot& e = q.events[(q.sequence - 1) & 3];
    *parm = e.parameter;
    return e.event;
  }
};

TEST_F(WeaponFire, FireEventForms) {
  struct Case {
    int32_t event, hits, sent, parm;
  } cases[] = {
      {43, -1, 31, 0}, {44, -1, 32, 0}, {45, -1, 36, 0}, {46, -1, 37, 0}, {43, 2, 39, 2},
      {44, 0, 40, 0},  {45, 1, 41, 1},  {46, 3, 42, 3},  {59, 4, 59, 4},  {60, -1, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event * 10 + c.hits);
    G_AddFireWeaponEvent(&g_entities[0], c.event, c.hits);
    int32_t parm = -99;
    EXPECT_EQ(LastEvent(&g_entities[0], &parm), c.sent);
    EXPECT_EQ(parm, c.parm);
  }
}

TEST_F(WeaponFire, APlayerUsingATurretFiresNothing) {
  gentity* ent = &g_entities[0];
  ent->entityState.weapon = 3;
  ent->useState = 1;
  Client(0).playerState.entityFlags |= 0x1000;
  const int32_t sequence = Client(0).playerState.events.sequence;
  G_FirePlayerWeapon(ent, level.time, 43);
  G_PlayerMeleeAttack(ent, level.time);
  EXPECT_EQ(Client(0).playerState.events.sequence, sequence);
  EXPECT_EQ(Client(0).playerState.meleeResult, 0);
  // No weapon in hand fires nothing either.
  ent->useState = 0;
  ent->entityState.weapon = 0;
  G_FirePlayerWeapon(ent, level.time, 43);
  EXPECT_EQ(Client(0).playerState.events.sequence, sequence);
}

TEST_F(WeaponFire, WeaponCommandsAreReliable) {
  svs.clients[0].state = CS_ACTIVE;
  svs.clients[0].serverCmdAcked = svs.clients[0].serverCmdSeq;
  G_SendWeaponSwitchCommand(0, 0x1203);
  G_SendOffhandWeaponCommand(0, 7);
  G_SendWeaponCommandO(0, 9);
  auto commands = Commands(0);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], "a 4611");
  EXPECT_EQ(commands[1], "w 7");
  EXPECT_EQ(commands[2], "O 9");
  G_SendWeaponSwitchCommand(40, 1);  // no such client: nothing
  EXPECT_EQ(Commands(0).size(), 3u);
}

TEST_F(WeaponFire, LungeVictim) {
  PlayerState& ps = Client(0).playerState;
  ps.chargeTarget = 5;
  ps.weaponHands[0].state = 13;
  EXPECT_TRUE(G_IsMeleeLungeVictim(MOD_MELEE, &g_entities[0], 5));
  EXPECT_FALSE(G_IsMeleeLungeVictim(MOD_RIFLE_BULLET, &g_entities[0], 5));
  EXPECT_FALSE(G_IsMeleeLungeVictim(MOD_MELEE, &g_entities[0], 6));
  ps.weaponHands[0].state = 0;
  EXPECT_FALSE(G_IsMeleeLungeVictim(MOD_MELEE, &g_entities[0], 5));
}

TEST_F(WeaponFire, WorldToScreen) {
  const float eye[3] = {0, 0, 0};
  float axis[3][3];
  const float angles[3] = {0, 0, 0};
  Math_AnglesToAxis(angles, axis);
  float xy[2];
  const float ahead[3] = {100, 0, 0};
  ASSERT_TRUE(G_WorldToScreen(eye, axis, 90.0f, ahead, xy));
  EXPECT_NEAR(xy[0], 0.0f, 1e-4f);
  EXPECT_NEAR(xy[1], 0.0f, 1e-4f);
  const float left[3] = {100, 100, 0};  // at the edge of a 90-degree view
  ASSERT_TRUE(G_WorldToScreen(eye, axis, 90.0f, left, xy));
  EXPECT_NEAR(xy[0], -320.0f, 1e-2f);
  const float behind[3] = {-10, 0, 0};
  EXPECT_FALSE(G_WorldToScreen(eye, axis, 90.0f, behind, xy));
}

TEST_F(WeaponFire, GivingAWeaponAlreadyHeldLeavesTheOffhand) {
  PlayerState& ps = Client(0).playerState;
  ps.heldWeapons[2] = 0x0405;
  ps.offhandWeapon = 0x11;
  svs.clients[0].state = CS_ACTIVE;
  svs.clients[0].serverCmdAcked = svs.clients[0].serverCmdSeq;
  EXPECT_TRUE(G_AddWeaponToPlayer(&ps, 0x0405, false, false, false));
  EXPECT_EQ(ps.offhandWeapon, 0x11u);
  EXPECT_TRUE(Commands(0).empty());
}

// The weapon the shared rules take from a used entity: a manned turret's while its view-lock
// holds, else the entity a script mount names (the status flag 0x200000 with the used entity).
TEST_F(WeaponFire, TheUsedTurretLendsItsWeapon) {
  gentity* turret = G_Spawn();
  turret->entityState.weapon = 0x21;
  gentity* remote = G_Spawn();
  remote->entityState.weapon = 0x34;
  const int32_t t = G_EntityNumber(turret), r = G_EntityNumber(remote);
  const struct {
    const char* what;
    uint32_t entityFlags;
    int32_t turretUsed, turretEnt;
    uint32_t statusFlags;
    int32_t useEnt, weapon;
  } cases[] = {
      {"not on it", 0, 1, t, 0, NoEntityNumber, 0},
      {"manned", 0x800, 1, t, 0, t, 0x21},
      {"manned, crouch stance", 0x1000, 1, t, 0, t, 0x21},
      {"view-lock off", 0x800, 0, t, 0, t, 0},
      {"no turret named", 0x800, 1, NoEntityNumber, 0, t, 0},
      {"the used entity", 0, 0, NoEntityNumber, 0x200000, r, 0x34},
      {"used entity none", 0, 0, NoEntityNumber, 0x200000, NoEntityNumber, 0},
      {"turret first", 0x2000, 1, t, 0x200000, r, 0x21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState& ps = Client(0).playerState;
    ps.entityFlags = c.entityFlags;
    ps.turretUsed = c.turretUsed;
    ps.turretEnt = c.turretEnt;
    ps.statusFlags = c.statusFlags;
    ps.useEnt = c.useEnt;
    EXPECT_EQ(G_GetUsedEntityWeapon(&ps, -1), c.weapon);
  }
}


struct MeleeHit {
  int32_t calls = 0, flags = -1, meansOfDeath = -1, hitLocation = -1;
  float direction[3] = {};
};
MeleeHit s_hit;

// Swings between two players standing a few units apart on open ground.
class MeleeSwing : public WeaponFire {
 protected:
  static void Record(gentity* player, gentity*, gentity*, int32_t damage, int32_t dflags, int32_t mod, uint32_t, bool,
                     const float*, const float* direction, int32_t hitLocation, int32_t) {
    ++s_hit.calls;
    if (direction) std::memcpy(s_hit.direction, direction, sizeof(s_hit.direction));
    player->health -= damage;  // as the game type's damage callback would
    s_hit.flags = dflags;
    s_hit.meansOfDeath = mod;
    s_hit.hitLocation = hitLocation;
  }
  void SetUp() override {
    WeaponFire::SetUp();
    world_.AddFloor(0.0f);
    world_.Install();
    Admit(1, "\\name\\b");
    Begin(1);
    Spawn(0, 0.0f);
    Spawn(1, 40.0f);
    s_hit = MeleeHit{};
    saved_ = g_damageScriptCalls;
    g_damageScriptCalls.playerDamage = &Record;
  }
  void TearDown() override {
    g_damageScriptCalls = saved_;
    MoveWorld::Uninstall();
    WeaponFire::TearDown();
  }
  static void Spawn(int32_t n, float x) {
    const float origin[3] = {x, 0.0f, 0.0f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    Client(n).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[n], origin, angles);
    g_entities[n].damageable = 1;
  }
  // The last melee event entity, or null.
  static const gentity* MeleeEvent() {
    const gentity* found = nullptr;
    for (int32_t n = GAME_CLIENT_COUNT; n < ENTITY_COUNT; ++n) {
      const gentity& e = g_entities[n];
      if (e.isLive && (e.entityState.kind == 20 + EV_MELEE_HIT || e.entityState.kind == 20 + EV_MELEE_MISS)) found = &e;
    }
    return found;
  }
  DamageScriptCalls saved_{};
  MoveWorld world_;
};

TEST_F(MeleeSwing, APlayerInReachIsHitAndStopsWhereHeStands) {
  gentity* victim = &g_entities[1];
  victim->entityState.positionTrajectory.delta[0] = 90.0f;
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  const gentity* event = MeleeEvent();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->entityState.kind, 20 + EV_MELEE_HIT);
  EXPECT_EQ(event->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], 1);
  EXPECT_EQ(s_hit.calls, 1);
  EXPECT_EQ(s_hit.meansOfDeath, MOD_MELEE);
  EXPECT_EQ(s_hit.flags, 0);
  // The blow drives along the level swing, lifted by a quarter.
  ASSERT_GT(s_hit.direction[0], 0.0f);
  EXPECT_NEAR(s_hit.direction[1], 0.0f, 1e-5f);
  EXPECT_NEAR(s_hit.direction[2] / s_hit.direction[0], 0.25f, 1e-4f);
  const PlayerState& ps = Client(0).playerState;
  EXPECT_EQ(ps.chargeTarget, 1);
  EXPECT_EQ(victim->entityState.positionTrajectory.delta[0], 0.0f) << "the victim is stopped by the blow";
}

// A plain swing reaches 54 units from a point 10 behind the eye, a lunge at its target 128:
// the victim's near face counts.
TEST_F(MeleeSwing, APlainSwingReachesFortyFourUnitsPastTheEyeALungeOneHundredEighteen) {
  const float half = g_entities[1].world.linkedBox.halfSize[0];
  const struct {
    bool lunge;
    float face;  // the victim's near face, units ahead of the attacker's eye
    bool hit;
  } cases[] = {{false, 38.0f, true}, {false, 50.0f, false}, {true, 50.0f, true},
               {true, 112.0f, true}, {true, 124.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lunge ? "lunge " : "plain ") << c.face);
    Spawn(0, 0.0f);
    Spawn(1, c.face + half);
    s_hit = MeleeHit{};
    Client(0).playerState.chargeTarget = c.lunge ? 1 : NoEntityNumber;
    G_PlayerMeleeAttack(&g_entities[0], level.time);
    EXPECT_EQ(s_hit.calls, c.hit ? 1 : 0);
  }
}

// The blow's event stands where the swing met the victim's box, not further along the swing.
TEST_F(MeleeSwing, TheHitEventStandsWhereTheSwingMetTheVictim) {
  const gentity* victim = &g_entities[1];
  const float face = victim->world.linkedBox.midPoint[0] - victim->world.linkedBox.halfSize[0];
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  const gentity* event = MeleeEvent();
  ASSERT_NE(event, nullptr);
  ASSERT_EQ(event->entityState.kind, 20 + EV_MELEE_HIT);
  EXPECT_NEAR(event->world.origin[0], face, 0.5f);
}

TEST_F(MeleeSwing, ALungeTurnsItsVictimSoTheBlowLandsOnASide) {
  const float facing[3] = {0.0f, 100.0f, 0.0f};
  G_SetPlayerViewAngles(&g_entities[1], facing);
  Client(0).playerState.weaponHands[0].state = WS_MELEE_LUNGE;
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  ASSERT_EQ(s_hit.calls, 1);
  EXPECT_NEAR(Client(1).playerState.viewAngles[1], 90.0f, 0.01f);
  // A plain swing leaves the victim's facing alone.
  Client(0).playerState.weaponHands[0].state = 0;
  G_SetPlayerViewAngles(&g_entities[1], facing);
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  EXPECT_NEAR(Client(1).playerState.viewAngles[1], 100.0f, 0.01f);
}

TEST_F(MeleeSwing, ARiderIsHitThroughItsVehicle) {
  gentity* vehicle = G_Spawn();
  VehicleInstance* record = &g_vehicleInstances[0];
  const VehicleInstance before = *record;
  record->entity = vehicle;
  vehicle->vehicleInstance = record;
  vehicle->entityState.positionTrajectory.delta[0] = 300.0f;
  Client(1).playerState.vehicleEnt = G_EntityNumber(vehicle);
  Client(1).playerState.velocity[0] = 120.0f;
  // The test weapon's blow is only its random part: a seed that draws a non-zero one.
  int32_t seed = 1;
  for (G_SeedRandom(seed); G_Random() % 5 == 0; G_SeedRandom(++seed)) {
  }
  G_SeedRandom(seed);
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  EXPECT_EQ(s_hit.calls, 1);  // the rider takes the damage
  EXPECT_EQ(Client(0).playerState.chargeTarget, G_EntityNumber(vehicle));
  EXPECT_EQ(Client(1).playerState.velocity[0], 0.0f);
  EXPECT_EQ(vehicle->entityState.positionTrajectory.delta[0], 0.0f);
  // A record that has gone to another entity is no longer ridden.
  record->entity = nullptr;
  EXPECT_EQ(G_GetRiddenVehicle(&g_entities[1]), nullptr);
  vehicle->vehicleInstance = nullptr;
  *record = before;
  Client(1).playerState.vehicleEnt = NoEntityNumber;
}

TEST_F(MeleeSwing, AMissEndsTheLungeAndItsSlide) {
  Spawn(1, 400.0f);
  PlayerState& ps = Client(0).playerState;
  ps.chargeTarget = 1;
  ps.chargeTime = 300;
  ps.velocity[0] = 250.0f;
  ps.velocity[2] = -20.0f;
  G_PlayerMeleeAttack(&g_entities[0], level.time);
  EXPECT_EQ(s_hit.calls, 0);
  EXPECT_EQ(ps.chargeTarget, NoEntityNumber);
  EXPECT_EQ(ps.chargeTime, 0);
  EXPECT_EQ(ps.velocity[0], 0.0f);
  EXPECT_EQ(ps.velocity[2], -20.0f) << "only the horizontal slide stops";
  EXPECT_EQ(MeleeEvent(), nullptr);
}

TEST(MeleeBlow, TheVictimTurnsSoTheBlowLandsSquarely) {
  struct Case {
    float victimYaw, blow[2], expected;
  } cases[] = {
      {0.0f, {-1.0f, 0.0f}, 0.0f},     // met face to face
      {30.0f, {-1.0f, 0.0f}, 0.0f},    // nearly so: turned to face it
      {0.0f, {1.0f, 0.0f}, 0.0f},       // from behind: it keeps its back to the blow
      {20.0f, {1.0f, 0.0f}, 0.0f},      // nearly from behind
      {160.0f, {-1.0f, 0.0f}, 180.0f},  // turned away from an attacker at +x
      {100.0f, {-1.0f, 0.0f}, 90.0f},  // across: the nearer side shown
      {250.0f, {-1.0f, 0.0f}, 270.0f},
      {0.0f, {0.0f, 1.0f}, 0.0f},  // from the right, already side on
  };
  for (const Case& c : cases) {
    const float angles[3] = {0.0f, c.victimYaw, 0.0f};
    const float blow[3] = {c.blow[0], c.blow[1], 0.0f};
    EXPECT_NEAR(BG_SnapYawToBlow(angles, blow, 0.5f), c.expected, 1e-3f) << c.victimYaw << " " << c.blow[0];
  }
}

// The weapons of a test zone, loaded beside a game with clients.
struct WeaponZone : weapontest::WeaponFixture {
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  using WeaponFixture::Load;
  using WeaponFixture::Register;
};

constexpr float kHipMin = 1.0f, kHipMax = 4.0f, kAdsSpread = 0.5f;
constexpr uint32_t kThrowForwardSpeedAt = 2660;  // the definition's forward push of a throw

// A player standing on open ground with a rocket launcher whose hip spread opens from 1 to 4
// degrees and whose aimed spread is half a degree, and a grenade thrown at 400 with a forward
// push of 150.
class PlayerShot : public WeaponFire {
 protected:
  void SetUp() override {
    WeaponFire::SetUp();
    Scr_InitVariables();  // a launch tells the scripts of its missile
    Scr_InitSystem();
    Scr_CreateRootObjects();
    zone_.Start();
    FFWWeaponDescription launcher = weapontest::Weapon("launcher_mp");
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_PROJECTILE);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_PROJECTILE + 24, 600);    // speed
    FFW_PutF32(&launcher.def, FFW_WEAPDEF_PROJECTILE + 36, 90.0f);  // lifetime
    for (uint32_t stance = 0; stance < 3; ++stance) {  // the three lows, then the three highs
      FFW_PutF32(&launcher.def, FFW_WEAPDEF_HIP_SPREAD + stance * 4, kHipMin);
      FFW_PutF32(&launcher.def, FFW_WEAPDEF_HIP_SPREAD + 12 + stance * 4, kHipMax);
    }
    FFW_PutF32(&launcher.def, FFW_WEAPDEF_ADS_SPREAD, kAdsSpread);
    FFWWeaponDescription frag = weapontest::Weapon("frag_mp");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_PROJECTILE + 24, 400);  // speed
    FFW_PutI32(&frag.def, FFW_WEAPDEF_FUSE_TIME, 3000);
    FFW_PutI32(&frag.def, kThrowForwardSpeedAt, 150);
    // A rifle whose underbarrel attachment launches grenades at 900.
    FFWWeaponDescription rifle = weapontest::Weapon("carbine_mp");
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_BULLET);
    rifle.altModes[0] = weapontest::Attachment("gl");
    FFW_PutI32(&rifle.altModes[0]->bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, WEAPTYPE_PROJECTILE);
    FFW_PutI32(&rifle.altModes[0]->bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    std::vector<uint8_t> projectile(144);
    FFW_PutI32(&projectile, 16, 900);  // speed
    rifle.altModes[0]->groups[FFW_ATTACH_PROJECTILE_GROUP] = projectile;
    zone_.Load({launcher, frag, rifle});
    launcher_ = weapontest::Packed(WeaponZone::Register("launcher_mp"));
    frag_ = weapontest::Packed(WeaponZone::Register("frag_mp"));
    underbarrel_ = weapontest::Packed(WeaponZone::Register("carbine_mp"), 0, 0, 1);
    world_.AddFloor(0.0f);
    world_.Install();
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    Client(0).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[0], origin, angles);
  }
  void TearDown() override {
    MoveWorld::Uninstall();
    zone_.Stop();
    Scr_ShutdownRuntime();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    WeaponFire::TearDown();
  }
  // The angle in degrees between the rocket's flight and the shooter's aim.
  static float StrayDegrees(const gentity* rocket, const float* aimAngles) {
    const float aim[3] = {aimAngles[0], aimAngles[1], 0.0f};
    float forward[3], flight[3];
    Math_AnglesToVectors(aim, forward, nullptr, nullptr);
    Math_AnglesToVectors(rocket->world.angles, flight, nullptr, nullptr);
    const float c = std::clamp(Math_Vec3Dot(forward, flight), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / static_cast<float>(M_PI);
  }
  static gentity* LastRocket() {
    gentity* found = nullptr;
    for (int32_t i = GAME_CLIENT_COUNT; i < ENTITY_COUNT; ++i)
      if (g_entities[i].isLive && g_entities[i].entityState.kind == ET_MISSILE) found = &g_entities[i];
    return found;
  }
  WeaponZone zone_;
  MoveWorld world_;
  uint32_t launcher_ = 0, frag_ = 0, underbarrel_ = 0;
};

// The spread mixes the aim spread scale as a share of its full 255: a scale of 64 opens the hip
// spread a quarter of the way from its low to its high end.
TEST_F(PlayerShot, TheHipSpreadOpensWithTheAimSpreadScaleAndNarrowsWhenAiming) {
  struct Case {
    float scale, ads, spread;  // the spread worked out from the weapon's 1, 4 and 0.5 degrees
  } cases[] = {
      {0.0f, 0.0f, 1.0f},         {0.0f, 0.5f, 0.75f},          {0.0f, 1.0f, 0.5f},
      {64.0f, 0.0f, 1.752941f},   {64.0f, 0.5f, 1.565686f},     {64.0f, 1.0f, 0.5f},
      {128.0f, 0.0f, 2.505882f},  {128.0f, 0.5f, 2.381373f},    {128.0f, 1.0f, 0.5f},
      {255.0f, 0.0f, 4.0f},       {255.0f, 0.5f, 4.0f},         {255.0f, 1.0f, 0.5f},
  };
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " ads " << c.ads);
    ps.currentWeapon = launcher_;
    ps.spreadScale = c.scale;
    ps.adsFraction = c.ads;
    G_ClientEndFrame(ent);  // the end of frame hands the scale to the next shots
    ASSERT_EQ(ent->entityState.weapon, launcher_);
    // The launch's two draws: the turn around the aim, then the share of the spread.
    G_SeedRandom(77);
    G_RandomFloat();
    const float u = G_RandomFloat();
    G_SeedRandom(77);
    G_FirePlayerWeapon(ent, level.time, 43);
    gentity* rocket = LastRocket();
    ASSERT_NE(rocket, nullptr);
    const float expected = std::atan(std::tan(c.spread * static_cast<float>(M_PI) / 180.0f) * u) * 180.0f /
                           static_cast<float>(M_PI);
    EXPECT_NEAR(StrayDegrees(rocket, Client(0).frame.aimAngles), expected, 0.02f);
    G_ReleaseEntity(rocket);
  }
}

// A grenade thrown while looking up still gets its whole forward push along the ground.
TEST_F(PlayerShot, AThrownGrenadeGetsItsForwardPushAlongTheGround) {
  struct Case {
    float pitch, yaw;
    float expected[3];  // 400 along the aim, plus 150 along its ground direction
  } cases[] = {
      {0.0f, 0.0f, {550.0f, 0.0f, 0.0f}},
      {-45.0f, 90.0f, {0.0f, 432.84f, 282.84f}},
      {-80.0f, 0.0f, {219.46f, 0.0f, 393.92f}},  // nearly straight up
  };
  gentity* ent = &g_entities[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    Client(0).playerState.currentWeapon = frag_;
    G_ClientEndFrame(ent);
    ASSERT_EQ(ent->entityState.weapon, frag_);
    Client(0).frame.aimAngles[0] = c.pitch;
    Client(0).frame.aimAngles[1] = c.yaw;
    G_FirePlayerWeapon(ent, level.time, 43);
    gentity* grenade = LastRocket();
    ASSERT_NE(grenade, nullptr);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(grenade->entityState.positionTrajectory.delta[k], c.expected[k], 1.5f) << k;
    G_ReleaseEntity(grenade);
  }
}

// An agent's shot leaves along its own aim, not along the bare view of its player state.
TEST_F(PlayerShot, AnAgentsThrowFollowsItsOwnAim) {
  std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
  gentity* ent = &g_entities[AI_FIRST_AGENT_ENTITY];
  ent->isLive = 1;
  ent->entityState.entityNum = AI_FIRST_AGENT_ENTITY;
  ent->agentRec = &g_agents[0];
  PlayerState& ps = g_agents[0].ps;
  ps.entityNumber = AI_FIRST_AGENT_ENTITY;
  ps.returnGrenadeOwner = NoEntityNumber;
  ps.moverEnt = NoEntityNumber;
  ps.viewAngles[1] = 0.0f;
  ent->entityState.weapon = frag_;
  g_agents[0].aimAngles[0] = 0.0f;
  g_agents[0].aimAngles[1] = 90.0f;
  G_FirePlayerWeapon(ent, level.time, 43);
  gentity* grenade = LastRocket();
  ASSERT_NE(grenade, nullptr);
  const float* v = grenade->entityState.positionTrajectory.delta;
  EXPECT_NEAR(v[0], 0.0f, 1.5f);
  EXPECT_NEAR(v[1], 550.0f, 1.5f);
  G_ReleaseEntity(grenade);
  ent->agentRec = nullptr;
  ent->isLive = 0;
}

// The underbarrel launcher's grenade leaves at the launcher's own speed.
TEST_F(PlayerShot, AnUnderbarrelGrenadeFliesAtTheLaunchersSpeed) {
  gentity* ent = &g_entities[0];
  ent->entityState.weapon = underbarrel_;
  ent->entityState.weaponAlternate = 1;
  ASSERT_EQ(BG_GetWeaponType(underbarrel_, true), WEAPTYPE_PROJECTILE);
  Client(0).frame.aimAngles[0] = 0.0f;
  Client(0).frame.aimAngles[1] = 90.0f;
  G_FirePlayerWeapon(ent, level.time, 43);
  gentity* grenade = LastRocket();
  ASSERT_NE(grenade, nullptr);
  const float* v = grenade->entityState.positionTrajectory.delta;
  EXPECT_NEAR(v[0], 0.0f, 1.5f);
  EXPECT_NEAR(v[1], 900.0f, 1.5f);
  G_ReleaseEntity(grenade);
}

}  // namespace
