// Grenade spawn: the launch delay by throw speed, fuses with their default and cap, a thrown-back
// grenade credited to its first thrower, and the spin rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "common/fixture_resets.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_run_services.h"
#include "game/world/g_services.h"
#include "game/players/p_client_life.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_missile_guidance.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

using weapontest::Packed;

// Each test gets a fresh level, entity pool and script runtime, and a small weapon table in which
// every definition sets just the fields its tests depend on. Tests spawn missiles directly or
// through a player made by Thrower, then move level.time by hand.
class GrenadeSpawn : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    // Some tests date a trajectory 2000 ms back to make a change due. Starting at 10000 keeps
    // those times positive.
    level.time = 10000;
    // The pool is reset after the level is cleared, because the level holds numEntities, which
    // goes with the pool.
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    std::memset(g_clients, 0, sizeof(g_clients));
    FFWWeaponDescription frag = weapontest::Weapon("frag_mp");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    // This one has a lifetime and no grenade fuse, to show that a spawn given no fuse takes the
    // definition's lifetime: 3.5 s becomes 3500 ms.
    FFWWeaponDescription timed = weapontest::Weapon("timed_mp");
    FFW_PutF32(&timed.def, FFW_WEAPDEF_PROJECTILE + 36, 3.5f);  // lifetime
    FFWWeaponDescription knife = weapontest::Weapon("knife_mp");
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_THROWINGKNIFE);
    // The 90 s lifetime is deliberately above the 60 s limit, so the rocket test sees the cap
    // applied. The wander interval and amplitude give the numbers the wander test checks: 500 ms
    // between changes and rates of at most 10.
    FFWWeaponDescription rpg = weapontest::Weapon("rpg_mp");
    FFW_PutI32(&rpg.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    FFW_PutI32(&rpg.def, FFW_WEAPDEF_PROJECTILE + 24, 600);     // speed
    FFW_PutF32(&rpg.def, FFW_WEAPDEF_PROJECTILE + 36, 90.0f);   // lifetime
    FFW_PutF32(&rpg.def, 2168, 0.5f);                           // wander interval
    FFW_PutF32(&rpg.def, 2172, 10.0f);                          // wander amplitude
    // The copy is taken once the rocket is complete, so it has the same speed and wander. A field
    // set on the rocket below this line would not reach it.
    FFWWeaponDescription drifter = rpg;  // a wandering rocket that also drifts from its launch
    drifter.name = "drifter_mp";
    FFW_PutF32(&drifter.def, 2180, 200.0f);                     // drift acceleration
    FFWWeaponDescription roller = weapontest::Weapon("roller_mp");
    FFW_PutI32(&roller.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&roller.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    roller.def[FFW_WEAPDEF_ROLLS] = 1;
    // This rocket is fired through G_FirePlayerWeapon, so it has a weapon type as well as a class.
    // It is given no wander or drift, which leaves guidance as the only thing its test varies.
    FFWWeaponDescription launcher = weapontest::Weapon("launcher_mp");
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_PROJECTILE);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_PROJECTILE + 24, 600);  // speed
    FFW_PutF32(&launcher.def, FFW_WEAPDEF_PROJECTILE + 36, 90.0f);  // lifetime
    // A cookable grenade and one whose fuse waits for the throw, both timed with a 3 s fuse.
    FFWWeaponDescription cooked = weapontest::Weapon("cooked_mp");
    FFWWeaponDescription plain = weapontest::Weapon("plain_mp");
    // The two grenades are filled in alike, and the single byte set after the loop is their only
    // difference besides the name. Any difference in how they drop must come from it.
    for (FFWWeaponDescription* g : {&cooked, &plain}) {
      FFW_PutI32(&g->def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
      FFW_PutI32(&g->def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
      FFW_PutI32(&g->def, FFW_WEAPDEF_FUSE_TIME, 3000);
      FFW_PutU8(&g->def, FFW_WEAPDEF_TIMED_DETONATION, 1);
    }
    FFW_PutU8(&cooked.def, FFW_WEAPDEF_ACTION_FLAGS + 8, 1);
    // Definitions have to be loaded before they can be registered. The handles are looked up by
    // name, so the order of this list does not matter to the tests.
    Load({frag, timed, knife, rpg, roller, launcher, cooked, plain, drifter});
    roller_ = Packed(Register("roller_mp"));
    rpg_ = Packed(Register("rpg_mp"));
    frag_ = Packed(Register("frag_mp"));
    timed_ = Packed(Register("timed_mp"));
    knife_ = Packed(Register("knife_mp"));
    launcher_ = Packed(Register("launcher_mp"));
    cooked_ = Packed(Register("cooked_mp"));
    plain_ = Packed(Register("plain_mp"));
    drifter_ = Packed(Register("drifter_mp"));
  }
  // Entities are cleared out first, while the script runtime is still up. The server is then
  // handed empty game arrays, so it keeps no pointers to this test's entities or clients.
  void TearDown() override {
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    WeaponFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  // Makes slot n a connected player, with entity and client sharing the number. Calling it again
  // for the same slot is fine, but fields it does not set, such as the fuse left, keep their
  // earlier values.
  static gentity* Thrower(int32_t n) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->gameClient = &g_clients[n];
    g_clients[n].session.connectState = CON_CONNECTED;
    g_clients[n].playerState.entityNumber = n;
    // Zero is a real entity number, so the cleared client would seem to hold entity 0's grenade
    // and, by the next field, to stand on entity 0. Both must say "none" outright.
    g_clients[n].playerState.returnGrenadeOwner = NoEntityNumber;
    g_clients[n].playerState.moverEnt = NoEntityNumber;
    return e;
  }
  // Packed weapon handles, filled by SetUp. An entity's state keeps only the low byte of one, as
  // the death-drop test checks.
  uint32_t frag_ = 0, timed_ = 0, knife_ = 0, rpg_ = 0, roller_ = 0, launcher_ = 0, cooked_ = 0, plain_ = 0, drifter_ = 0;
};

TEST_F(GrenadeSpawn, AThrowIsDrawnLaterTheSlowerItIs) {
  // The delay shrinks from 50 ms at 600 units a second to 32 at 900 and 20 at 1800. The last case
  // repeats 600 without a thrower and gets 0, so the delay depends on there being a thrower as
  // well as on the speed.
  struct Case {
    bool thrower;
    float speed;
    int32_t delay;
  } cases[] = {{true, 600.0f, 50}, {true, 900.0f, 32}, {true, 1800.0f, 20}, {false, 600.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    const float start[3] = {0, 0, 64};
    const float velocity[3] = {c.speed, 0, 0};
    gentity* g = G_SpawnGrenade(c.thrower ? Thrower(1) : nullptr, start, velocity, frag_, false, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->entityState.kind, ET_MISSILE);
    EXPECT_EQ(g->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME], level.time + c.delay);
    EXPECT_EQ(g->entityState.positionTrajectory.type, 5);
    G_ReleaseEntity(g);
  }
}

// Until missiles fly, a grenade whose fuse has run out leaves the pool rather than lingering.
TEST_F(GrenadeSpawn, AGrenadeIsGoneOnceItsFuseHasRunOut) {
  const float start[3] = {0, 0, 64};
  const float velocity[3] = {0, 0, 0};
  // The fuse is 1500 ms. The first run, at 1000 ms, must leave the grenade alone; the second comes
  // at exactly 1500, which shows that a fuse counts as run out when the clock equals its end.
  gentity* g = G_SpawnGrenade(nullptr, start, velocity, frag_, true, 1500);
  level.time += 1000;
  G_RunMissile(g);
  EXPECT_EQ(g->isLive, 1);
  level.time += 500;
  G_RunMissile(g);
  EXPECT_EQ(g->isLive, 0);
}

TEST_F(GrenadeSpawn, FusesDefaultToThirtySecondsAndStopAtSixty) {
  // A fuse of 0 means none was given: the frag falls back to 30 s, while the timed weapon uses its
  // own 3.5 s lifetime. A given fuse is kept as it is, 2500 here, until it passes the cap, so
  // 90000 becomes 60000.
  struct Case {
    uint32_t* weapon;
    int32_t fuse;
    int32_t after;
  } cases[] = {{&frag_, 0, 30000}, {&frag_, 2500, 2500}, {&frag_, 90000, 60000}, {&timed_, 0, 3500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const float start[3] = {0, 0, 64};
    const float velocity[3] = {0, 0, 0};
    gentity* g = G_SpawnGrenade(nullptr, start, velocity, *c.weapon, false, c.fuse);
    EXPECT_EQ(g->nextThinkTime, level.time + c.after);
    G_ReleaseEntity(g);
  }
}

TEST_F(GrenadeSpawn, AGrenadeThrownBackThatGoesOffInTheHandCountsForItsFirstThrower) {
  gentity* first = Thrower(2);
  gentity* back = Thrower(3);
  // Client 3 holds a grenade first thrown by client 2, and its fuse has run out in his hand. Both
  // fields are needed to set up that case.
  g_clients[3].playerState.fuseTimeLeft = -1;
  g_clients[3].playerState.returnGrenadeOwner = 2;
  const float start[3] = {0, 0, 64};
  const float velocity[3] = {0, 0, 0};
  gentity* g = G_SpawnGrenade(back, start, velocity, frag_, false, 0);
  EXPECT_EQ(EntHandle_Get(&g->ownerHandle), first);
  EXPECT_EQ(G_MissileParent(g), first);
  // The control: client 2 throws his own grenade with no return owner set, so he is its parent and
  // his number goes into the owner word.
  gentity* plain = G_SpawnGrenade(first, start, velocity, frag_, false, 0);
  EXPECT_EQ(G_MissileParent(plain), first);
  EXPECT_EQ(plain->entityState.typeWords[MISSILE_WORD_OWNER], 2);
}

// A bot that throws or launches tells its brain of it, as its reactions to its own
// grenades and rockets expect.
TEST_F(GrenadeSpawn, ABotsThrowAndLaunchReachItsBrain) {
  // The server's client count and bot kind are global and SetUp does not reset them, so the test
  // saves the count and puts both back at the end.
  const int32_t savedCount = svs.clientCount;
  svs.clientCount = 4;
  svs.clients[1].botKind = CLIENT_BOT;
  gentity* bot = Thrower(1);
  AIState* ai = &g_botClientAI[1];
  struct Case {
    const char* what;
    bool rocket;
  } cases[] = {{"a grenade thrown", false}, {"a rocket launched", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new brain for each case, so the time left by the grenade cannot pass for the rocket's. The
    // clock moves on as well, which makes each expected time distinct.
    Bot_InitBrain(ai, bot);
    level.time += 100;
    const float start[3] = {0, 0, 64}, velocity[3] = {600, 0, 0};
    gentity* m = c.rocket ? G_LaunchRocket(bot, rpg_, start, velocity, nullptr, nullptr, false)
                          : G_SpawnGrenade(bot, start, velocity, frag_, false, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ai->brain.grenadeStartTime, level.time);
    G_ReleaseEntity(m);
  }
  // Another player's throw leaves the brain alone.
  const int32_t before = ai->brain.grenadeStartTime;
  // Without this step a wrongly written time would equal the old one and go unnoticed.
  level.time += 100;
  const float start[3] = {0, 0, 64}, velocity[3] = {600, 0, 0};
  G_ReleaseEntity(G_SpawnGrenade(Thrower(2), start, velocity, frag_, false, 0));
  EXPECT_EQ(ai->brain.grenadeStartTime, before);
  // The bot's brain is global and was set up around this test's entity, so it is wiped before
  // later tests can see it.
  std::memset(static_cast<void*>(ai), 0, sizeof(*ai));
  svs.clients[1].botKind = 0;
  svs.clientCount = savedCount;
}

// A rolling grenade thrown from a moving platform drops its trail; one thrown on the ground,
// or a grenade that does not roll, keeps it.
TEST_F(GrenadeSpawn, ARollingGrenadeOnAMovingPlatformDropsItsTrail) {
  // The trail is dropped only when both conditions hold. The other two cases switch off one
  // condition each, so a check that looked at just the mover or just the weapon would fail.
  struct Case {
    const char* what;
    bool onMover;
    bool rolls;
    bool trailDropped;
  } cases[] = {
      {"rolling, on a mover", true, true, true},
      {"rolling, on the ground", false, true, false},
      {"not rolling, on a mover", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* mover = G_Spawn();
    mover->entityState.kind = ET_SCRIPTMOVER;
    gentity* thrower = Thrower(1);
    thrower->gameClient->playerState.moverEnt = c.onMover ? G_EntityNumber(mover) : NoEntityNumber;
    const float start[3] = {0, 0, 64}, velocity[3] = {300, 0, 0};
    gentity* g = G_SpawnGrenade(thrower, start, velocity, c.rolls ? roller_ : frag_, false, 0);
    bool dropped = false;
    // The event may sit in any slot of the entity's event list, so all of them are searched.
    for (const EventSlot& e : g->entityState.events)
      if (e.event == EV_TRAIL_DESTROY) dropped = true;
    EXPECT_EQ(dropped, c.trailDropped);
    G_ReleaseEntity(g);
    G_ReleaseEntity(mover);
  }
}

TEST_F(GrenadeSpawn, AKnifeSpinsAtTwoThousandAndGrenadesDrawTheirRates) {
  const float start[3] = {0, 0, 64};
  const float velocity[3] = {500, 0, 0};
  gentity* knife = G_Spawn();
  knife->entityState.weapon = knife_;
  // The last argument asks for spin. The angle entries run pitch, yaw, roll, so the knife turns in
  // pitch alone, at 2000 degrees a second.
  G_InitGrenadeTrajectory(knife, start, velocity, knife_, true);
  EXPECT_EQ(knife->entityState.angleTrajectory.type, 2);
  EXPECT_FLOAT_EQ(knife->entityState.angleTrajectory.delta[0], 2000.0f);
  EXPECT_FLOAT_EQ(knife->entityState.angleTrajectory.delta[2], 0.0f);
  EXPECT_FLOAT_EQ(knife->entityState.angleTrajectory.base[0], 240.0f);  // pitch 0 turned back 120
  // Grenade rates are drawn at random, so twenty grenades are tried and each is held to the
  // limits. Sizes are compared because a grenade may spin either way, and yaw must stay at zero.
  for (int32_t i = 0; i < 20; ++i) {
    gentity* g = G_Spawn();
    g->entityState.weapon = frag_;
    G_InitGrenadeTrajectory(g, start, velocity, frag_, true);
    const float pitch = std::fabs(g->entityState.angleTrajectory.delta[0]);
    const float roll = std::fabs(g->entityState.angleTrajectory.delta[2]);
    EXPECT_GE(pitch, 319.0f);
    EXPECT_LE(pitch, 800.0f);
    EXPECT_GE(roll, 179.0f);
    EXPECT_LE(roll, 540.0f);
    EXPECT_EQ(g->entityState.angleTrajectory.delta[1], 0.0f);
    G_ReleaseEntity(g);
  }
  gentity* still = G_Spawn();
  // With spin off, the same weapon and velocity leave the angles still.
  G_InitGrenadeTrajectory(still, start, velocity, frag_, false);
  EXPECT_EQ(still->entityState.angleTrajectory.type, 0);
}

TEST_F(GrenadeSpawn, RocketsStartOnTheirLineWithTheirDelayAndFuse) {
  // A params fuse of 0 leaves the weapon's 90 s lifetime, which is capped at 60000 ms, and 2.5 s
  // becomes 2500. Only a client's rocket gets the 50 ms delay, and suppressing it brings that back
  // to 0.
  struct Case {
    const char* what;
    bool client;
    bool suppress;
    float paramsFuse;
    int32_t delay;
    int32_t fuse;
  } cases[] = {
      {"client", true, false, 0.0f, 50, 60000},
      {"client, suppressed", true, true, 0.0f, 0, 60000},
      {"no client", false, false, 2.5f, 0, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* launcher = c.client ? Thrower(4) : G_Spawn();
    RocketLaunchParams params{};
    params.fuse = c.paramsFuse;
    const float start[3] = {10, 20, 30};
    // The direction is two units long on purpose. The rocket must still leave at 600, not 1200, so
    // the direction has to be normalized before the speed is applied.
    const float dir[3] = {0, 2, 0};
    // The carried velocity is added and the sum cut to whole numbers toward zero: 0.6 becomes 0
    // and -3.7 becomes -3. Rounding would give 1 and -4, and rounding down would give -4, so these
    // values tell the methods apart.
    const float carried[3] = {0.6f, 0, -3.7f};
    gentity* r = G_LaunchRocket(launcher, rpg_, start, dir, carried, &params, c.suppress);
    EXPECT_EQ(r->entityState.typeWords[MISSILE_WORD_LAUNCH_TIME], level.time + c.delay);
    EXPECT_EQ(r->nextThinkTime, level.time + c.fuse);
    const Trajectory& t = r->entityState.positionTrajectory;
    EXPECT_EQ(t.type, 2);
    EXPECT_FLOAT_EQ(t.delta[0], 0.0f);
    EXPECT_FLOAT_EQ(t.delta[1], 600.0f);
    EXPECT_FLOAT_EQ(t.delta[2], -3.0f);
    EXPECT_EQ(G_MissileParent(r), launcher);
    // The flags are compared whole, so a rocket given params without guidance must not pick up a
    // target flag.
    EXPECT_EQ(G_Missile(r)->flags, MISSILE_LAUNCHED);
    G_ReleaseEntity(r);
  }
}

TEST_F(GrenadeSpawn, AGuidedRocketKeepsItsTarget) {
  gentity* target = G_Spawn();
  const float at[3] = {500, 0, 0};
  G_SetEntityOrigin(target, at);
  RocketLaunchParams params{};
  params.guided = 1;
  params.targetEntity = target;
  Math_Vec3Set(params.targetOffset, 0, 0, 40);
  const float start[3] = {0, 0, 0};
  const float dir[3] = {1, 0, 0};
  gentity* r = G_LaunchRocket(Thrower(5), rpg_, start, dir, nullptr, &params, false);
  // With an entity as target, the rocket keeps a handle to it, its position and the offset
  // separately, so the offset of 40 is not mixed into the position here.
  EXPECT_EQ(G_Missile(r)->flags, MISSILE_LAUNCHED | MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY);
  EXPECT_EQ(EntHandle_Get(&r->kindData.target), target);
  EXPECT_FLOAT_EQ(G_Missile(r)->targetPosition[0], 500.0f);
  EXPECT_FLOAT_EQ(G_Missile(r)->targetOffset[2], 40.0f);
  // Without an entity the offset is itself the point to fly to, so 40 now turns up in the target
  // position and the entity flag is gone.
  params.targetEntity = nullptr;
  gentity* atPoint = G_LaunchRocket(Thrower(5), rpg_, start, dir, nullptr, &params, false);
  EXPECT_EQ(G_Missile(atPoint)->flags, MISSILE_LAUNCHED | MISSILE_HAS_TARGET);
  EXPECT_FLOAT_EQ(G_Missile(atPoint)->targetPosition[2], 40.0f);
}

// A player's launcher fires its rocket guided by the lock the player holds: on the locked
// entity with the lock-on point as offset, or on a locked point; without a finished lock, or
// locked on an entity that is gone, the rocket flies unguided.
TEST_F(GrenadeSpawn, APlayersRocketFollowsTheLockItHolds) {
  gentity* target = G_Spawn();
  const float at[3] = {800, 0, 0};
  G_SetEntityOrigin(target, at);
  // Spawned and released at once to get the number of an entity that no longer exists. The number
  // is read before the release.
  gentity* gone = G_Spawn();
  const int32_t goneNum = G_EntityNumber(gone);
  G_ReleaseEntity(gone);
  // Both low bits of the lock flags are needed: 0x1 alone is a lock still being made and gives an
  // unguided rocket. In the point case 0x40 is set and there is no entity.
  struct Case {
    const char* what;
    uint32_t lockFlags;
    int32_t lockEntity;
    uint32_t missileFlags;
    bool onEntity;
  } cases[] = {
      {"no lock", 0x0, G_EntityNumber(target), MISSILE_LAUNCHED, false},
      {"lock started, not finished", 0x1, G_EntityNumber(target), MISSILE_LAUNCHED, false},
      {"locked on the entity", 0x3 | 0x8, G_EntityNumber(target),
       MISSILE_LAUNCHED | MISSILE_HAS_TARGET | MISSILE_TARGET_ENTITY, true},
      {"locked on a point", 0x3 | 0x40, NoEntityNumber, MISSILE_LAUNCHED | MISSILE_HAS_TARGET, false},
      {"locked on an entity that is gone", 0x3, goneNum, MISSILE_LAUNCHED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* shooter = Thrower(6);
    shooter->entityState.weapon = launcher_;
    PlayerState& ps = g_clients[6].playerState;
    // The lock is stored as five words: flags, entity number, then the three coordinates of the
    // point. The words are integers, so the floats are copied in bit for bit rather than
    // converted.
    ps.lockOn[0] = static_cast<int32_t>(c.lockFlags);
    ps.lockOn[1] = c.lockEntity;
    const float point[3] = {100.0f, 200.0f, 300.0f};
    std::memcpy(&ps.lockOn[2], point, sizeof(point));
    // This point is used only when locked on an entity, where it becomes the target offset. The
    // locked point above is used only without one, so the different values show which was read.
    Math_Vec3Set(g_clients[6].frame.lockOnPoint, 0.0f, 0.0f, 40.0f);
    G_FirePlayerWeapon(shooter, level.time, 43);
    gentity* rocket = nullptr;
    // Firing does not hand back the rocket, so the pool is searched for it. Each case releases its
    // rocket, which leaves at most one to find.
    for (int32_t i = 0; i < ENTITY_COUNT; ++i)
      if (g_entities[i].isLive && g_entities[i].entityState.kind == ET_MISSILE) rocket = &g_entities[i];
    ASSERT_NE(rocket, nullptr);
    const MissileEntity* m = G_Missile(rocket);
    EXPECT_EQ(m->flags, c.missileFlags);
    if (c.onEntity) {
      EXPECT_EQ(EntHandle_Get(&rocket->kindData.target), target);
      EXPECT_FLOAT_EQ(m->targetOffset[2], 40.0f);
    } else if (c.missileFlags & MISSILE_HAS_TARGET) {
      EXPECT_FLOAT_EQ(m->targetPosition[0], 100.0f);
      EXPECT_FLOAT_EQ(m->targetPosition[2], 300.0f);
    }
    G_ReleaseEntity(rocket);
  }
}

TEST_F(GrenadeSpawn, ARocketWandersByRatesItRedrawsEveryInterval) {
  const float start[3] = {0, 0, 100};
  const float dir[3] = {1, 0, 0};
  gentity* r = G_LaunchRocket(nullptr, rpg_, start, dir, nullptr, nullptr, false);
  MissileEntity* m = G_Missile(r);
  // Not due yet and never drifted: nothing changes.
  m->driftDelay = 1000.0f;
  // The rocket has only just been launched and its delay is 1000 ms, so no change is due.
  G_MissileDrift(r);
  EXPECT_EQ(m->flags & MISSILE_DRIFT, 0);
  EXPECT_FLOAT_EQ(r->entityState.positionTrajectory.delta[0], 600.0f);
  // Due: rates drawn within the amplitude, the next change one interval away.
  r->entityState.positionTrajectory.startTime = level.time - 2000;
  // The start time now lies 2000 ms back, beyond the 1000 ms delay. The change restarts the
  // trajectory at the present time and sets the delay to the weapon's 0.5 s, or 500 ms.
  G_MissileDrift(r);
  EXPECT_NE(m->flags & MISSILE_DRIFT, 0);
  EXPECT_EQ(r->entityState.positionTrajectory.startTime, level.time);
  EXPECT_FLOAT_EQ(m->driftDelay, 500.0f);
  for (float rate : m->driftRates) EXPECT_LE(std::fabs(rate), 10.0f);
  // Wandering turns the rocket without speeding it up or slowing it down: the velocity still has
  // length 600.
  EXPECT_NEAR(Math_Vec3Length(r->entityState.positionTrajectory.delta), 600.0f, 0.01f);
  EXPECT_EQ(r->entityState.positionTrajectory.type, 1);
  // Between changes the heading keeps turning at the same rates.
  const float yaw = r->world.angles[1];
  // The clock has not moved, so none of the 500 ms has passed and the rates stay. One call turns
  // the rocket by a 50 ms frame's worth: the largest rate, 10, gives 0.5 degrees.
  G_MissileDrift(r);
  EXPECT_NEAR(r->world.angles[1] - yaw, m->driftRates[1] * 0.05f, 1e-4f);
  // The next change swings the yaw against the last pitch.
  level.time += 600;
  // The pitch rate is forced positive so that the signs of the next draw are known: yaw comes out
  // at zero or below and roll at zero or above. The 600 ms step has already passed the 500 ms
  // delay.
  m->driftRates[0] = 5.0f;
  G_MissileDrift(r);
  EXPECT_LE(m->driftRates[1], 0.0f);
  EXPECT_GE(m->driftRates[2], 0.0f);
}

// A rocket that both drifts from its launch and wanders keeps adding its launch drift to its
// velocity once it wanders; its turn rates only turn it.
TEST_F(GrenadeSpawn, AWanderingRocketKeepsItsLaunchDrift) {
  const float start[3] = {0, 0, 100};
  const float dir[3] = {1, 0, 0};
  gentity* r = G_LaunchRocket(nullptr, drifter_, start, dir, nullptr, nullptr, false);
  MissileEntity* m = G_Missile(r);
  float drift[3];
  // The drift is copied at launch, before the wander begins, so the end of the test can show it
  // was never overwritten.
  Math_Vec3Copy(m->driftVelocity, drift);
  // The drift is drawn at random within the definition's 200, so only its limits can be checked.
  // It must not be zero, or the sums below would prove nothing.
  ASSERT_GT(Math_Vec3Length(drift), 0.0f);
  ASSERT_LE(Math_Vec3Length(drift), 200.0f);
  level.time += 50;
  r->entityState.positionTrajectory.startTime = level.time - 2000;  // the wander is due
  G_MissileDrift(r);
  ASSERT_NE(m->flags & MISSILE_DRIFT, 0);
  float heading[3];
  // Taken after the turn but before the next position is worked out, because that step changes the
  // velocity in place.
  Math_Vec3Copy(r->entityState.positionTrajectory.delta, heading);  // forward x 600
  float next[3];
  G_MissileNextPosition(r, next);
  const float* v = r->entityState.positionTrajectory.delta;
  // One 50 ms frame adds a twentieth of the drift to the velocity. A drift of 200 along one axis,
  // for example, adds 10 there.
  for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], heading[i] + drift[i] * 0.05f, 1e-3f) << i;
  // The launch drift must stay as it was: if the wander stored its turn rates here, they would be
  // added to the velocity as if they were an acceleration.
  for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m->driftVelocity[i], drift[i]) << i;
  G_ReleaseEntity(r);
}

// A player who dies with a grenade in his hand lets it fall 40 units above his feet, on what
// is left of a cooked fuse, or on the whole fuse of a grenade that cannot be cooked.
TEST_F(GrenadeSpawn, AGrenadeHeldAtDeathFallsWithTheFuseItHadLeft) {
  // The fuse is what was left times the scale, so 1200 at 0.5 gives 600. A scale of 0 or -1 counts
  // as 1. The last case has no fuse left, so nothing is dropped, and its -1 only marks that.
  struct Case {
    const char* what;
    uint32_t* weapon;
    bool offhand;  // held as the offhand weapon (mode bit 0x2) or as the current weapon
    int32_t fuseLeft;
    float fuseScale;
    int32_t fuse;  // worked out: left x scale (1 when not positive), or the definition's 3000
  } cases[] = {{"cooked offhand", &cooked_, true, 1200, 0.0f, 1200},
               {"cooked with a scale", &cooked_, true, 1200, 0.5f, 600},
               {"cooked as the current weapon", &cooked_, false, 800, -1.0f, 800},
               {"not cookable", &plain_, true, 3000, 1.0f, 3000},
               {"nothing held", &cooked_, true, 0, 1.0f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* p = Thrower(4);
    p->world.origin[0] = 100.0f;
    // The feet are at 16, so a grenade let go 40 units higher starts at the 56 checked below.
    p->world.origin[2] = 16.0f;
    PlayerState& ps = g_clients[4].playerState;
    ps.fuseTimeLeft = c.fuseLeft;
    ps.fuseTimeScale = c.fuseScale;
    // The mode bit says which weapon is in the hand. The other weapon field is left at 0, so
    // reading the wrong one could not yield the expected grenade.
    ps.weaponModeBits = c.offhand ? 0x2u : 0u;
    ps.offhandWeapon = c.offhand ? *c.weapon : 0;
    ps.currentWeapon = c.offhand ? 0 : *c.weapon;
    G_DropDeathGrenades(p, MOD_RIFLE_BULLET);
    gentity* dropped = nullptr;
    // The drop returns nothing, so the grenade is looked for among the general entities, up to the
    // highest slot in use.
    for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n)
      if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_MISSILE) dropped = &g_entities[n];
    if (c.fuse < 0) {
      EXPECT_EQ(dropped, nullptr);
      continue;
    }
    ASSERT_NE(dropped, nullptr);
    // The entity's state holds the low 8 bits of the packed handle, so the handle is masked before
    // comparing.
    EXPECT_EQ(dropped->entityState.weapon, *c.weapon & 0xFFu);
    EXPECT_EQ(dropped->nextThinkTime, level.time + c.fuse);
    EXPECT_FLOAT_EQ(dropped->entityState.positionTrajectory.base[2], 56.0f);
    // The grenade is let go with a small random push, so each axis is checked against its limit of
    // 160 rather than an exact value.
    for (float v : dropped->entityState.positionTrajectory.delta) EXPECT_LE(std::fabs(v), 160.0f);
    G_ReleaseEntity(dropped);
  }
}

}  // namespace
