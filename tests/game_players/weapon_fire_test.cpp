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
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/players/p_client_life.h"
#include "game/world/g_random.h"
#include "game/world/g_weapon_fire.h"
#include "vehicles/veh_instance.h"
#include "game_shared/move_world.h"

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

TEST_F(WeaponFire, TheUsedTurretLendsItsWeapon) {
  PlayerState& ps = Client(0).playerState;
  gentity* turret = G_Spawn();
  turret->entityState.weapon = 0x21;
  ps.turretEnt = G_EntityNumber(turret);
  EXPECT_EQ(G_GetUsedEntityWeapon(&ps, -1), 0);  // not on it
  ps.entityFlags |= 0x800;
  EXPECT_EQ(G_GetUsedEntityWeapon(&ps, -1), 0x21);
  ps.turretEnt = NoEntityNumber;
  EXPECT_EQ(G_GetUsedEntityWeapon(&ps, -1), 0);
}


struct MeleeHit {
  int32_t calls = 0, flags = -1, meansOfDeath = -1, hitLocation = -1;
};
MeleeHit s_hit;

// Swings between two players standing a few units apart on open ground.
class MeleeSwing : public WeaponFire {
 protected:
  static void Record(gentity* player, gentity*, gentity*, int32_t damage, int32_t dflags, int32_t mod, uint32_t, bool,
                     const float*, const float*, int32_t hitLocation, int32_t) {
    ++s_hit.calls;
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
  const PlayerState& ps = Client(0).playerState;
  EXPECT_EQ(ps.chargeTarget, 1);
  EXPECT_EQ(victim->entityState.positionTrajectory.delta[0], 0.0f) << "the victim is stopped by the blow";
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

}  // namespace
