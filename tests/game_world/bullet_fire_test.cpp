// Bullet fire: pellet rings, damage over distance, bullets through players and slabs, the
// penetration limit and explosive bullets, on small maps with weapons from the real database.
#include <cmath>

#include "ai/nav/sentient.h"
#include "builtin_call.h"
#include "bullet_world_fixture.h"
#include "game/builtins/gscr_handlers.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/bg_random.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/players/p_client_life.h"
#include "game/world/g_bullet.h"
#include "game/world/g_client_bookkeeping.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_triggers.h"
#include "game/world/g_weapon_fire.h"

using namespace bullettest;
using weapontest::Packed;

namespace {

float AngleOf(float x, float y) {
  float a = std::atan2(y, x) / MATH_DEG2RAD;
  return a < 0.0f ? a + 360.0f : a;
}

TEST(BulletPellets, EightPelletsSplitIntoTwoInnerAndSixOuterSectors) {
  uint32_t seed = 1234;
  PelletSpread p[8];
  G_PelletSpreads(&seed, 8, 9.0f, true, p);
  uint32_t again = 1234;
  const float start = BG_RandomFloat(&again) * 360.0f;
  EXPECT_EQ(seed, again);  // the start angle is the only draw
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(p[i].minSpread, 0.0f);
    EXPECT_FLOAT_EQ(p[i].maxSpread, 0.33f * 9.0f);
    EXPECT_FLOAT_EQ(p[i].angleMin, start + 180.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(p[i].angleMax - p[i].angleMin, 90.0f);
  }
  for (int32_t i = 2; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(p[i].minSpread, 0.33f * 9.0f);
    EXPECT_FLOAT_EQ(p[i].maxSpread, 9.0f);
    EXPECT_FLOAT_EQ(p[i].angleMin, start + 180.0f + 60.0f * static_cast<float>(i - 2));
    EXPECT_FLOAT_EQ(p[i].angleMax - p[i].angleMin, 30.0f);
  }
}

TEST(BulletPellets, WithoutRingsEveryBulletUsesTheWholeCone) {
  struct Case {
    int32_t count;
    float spread;
    bool rings;
  } cases[] = {{1, 5.0f, true}, {8, 0.0f, true}, {8, 5.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    uint32_t seed = 99;
    PelletSpread p[8];
    G_PelletSpreads(&seed, c.count, c.spread, c.rings, p);
    EXPECT_EQ(seed, 99u);
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_FLOAT_EQ(p[i].minSpread, 0.0f);
      EXPECT_FLOAT_EQ(p[i].maxSpread, c.spread);
      EXPECT_FLOAT_EQ(p[i].angleMin, 0.0f);
      EXPECT_FLOAT_EQ(p[i].angleMax, 360.0f);
    }
  }
}

// The points land in their band and sector, and the same seed gives the same points.
TEST(BulletPellets, SpreadPointsKeepTheirBandAndSectorAndRepeatForOneSeed) {
  WeaponFireParams params{};
  Math_Vec3Set(params.forward, 1.0f, 0.0f, 0.0f);
  Math_Vec3Set(params.right, 0.0f, -1.0f, 0.0f);
  Math_Vec3Set(params.up, 0.0f, 0.0f, 1.0f);
  Math_Vec3Set(params.muzzle, 10.0f, 20.0f, 30.0f);
  const float range = 1000.0f;
  auto shoot = [&](uint32_t seed, float ends[8][3]) {
    PelletSpread p[8];
    G_PelletSpreads(&seed, 8, 6.0f, true, p);
    for (int32_t i = 0; i < 8; ++i) {
      float dir[3];
      G_BulletSpreadPoint(&seed, p[i].minSpread, p[i].maxSpread, p[i].angleMin, p[i].angleMax, &params, range,
                          ends[i], dir);
      EXPECT_NEAR(Math_Vec3Length(dir), 1.0f, 1e-5f);
      const float x = -(ends[i][1] - params.muzzle[1]);  // along right
      const float y = ends[i][2] - params.muzzle[2];     // along up
      const float off = std::atan(std::sqrt(x * x + y * y) / range) / MATH_DEG2RAD;
      EXPECT_GE(off, p[i].minSpread - 1e-3f) << i;
      EXPECT_LE(off, p[i].maxSpread + 1e-3f) << i;
      float a = AngleOf(x, y);
      const float lo = Math_AngleWrap360(p[i].angleMin);
      float rel = a - lo;
      if (rel < 0.0f) rel += 360.0f;
      EXPECT_LE(rel, p[i].angleMax - p[i].angleMin + 1e-2f) << i;
    }
  };
  float a[8][3], b[8][3], c[8][3];
  shoot(5000, a);
  shoot(5000, b);
  shoot(5010, c);
  int32_t differ = 0;
  for (int32_t i = 0; i < 8; ++i)
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(a[i][k], b[i][k]);
      if (a[i][k] != c[i][k]) ++differ;
    }
  EXPECT_GT(differ, 0);
}

class BulletFire : public BulletWorld {
 protected:
  // A damage trigger on brush model 1 spawned from the level's keys; it accumulates, so the
  // damage it takes stays in its health.
  static gentity* SpawnAccumulatingDamageTrigger() {
    g_spawnVars = SpawnVarStore{};
    g_spawnVars.valid = 1;
    g_spawnVars.vars[g_spawnVars.count++] = {735, "1000"};
    gentity* trigger = G_Spawn();
    G_SetStringField(&trigger->classname, "trigger_damage");
    trigger->world.modelIndex = 1;
    G_SpawnTriggerDamage(trigger);
    g_spawnVars = SpawnVarStore{};
    return trigger;
  }
  void LoadWeapons() {
    FFWWeaponDescription rifle = BulletWeapon("rifle_mp", 40, 40, 1000.0f, 2000.0f);
    SetFlag(&rifle, 4);  // rifle bullets
    FFWWeaponDescription pistol = BulletWeapon("pistol_mp", 40, 40, 1000.0f, 2000.0f, WEAPCLASS_PISTOL);
    FFWWeaponDescription falloff = BulletWeapon("falloff_mp", 50, 20, 100.0f, 500.0f);
    FFWWeaponDescription lmg = BulletWeapon("lmg_mp", 40, 40, 1000.0f, 2000.0f, WEAPCLASS_MG);
    FFW_PutI32(&lmg.def, FFW_WEAPDEF_PENETRATE_TYPE, PENETRATE_TYPE_MEDIUM);
    FFW_PutF32(&lmg.header, FFW_WEAPON_PENETRATION_SCALE, 1.0f);
    FFWWeaponDescription boom = BulletWeapon("boom_mp", 60, 60, 1000.0f, 2000.0f);
    SetFlag(&boom, 11);  // explosive bullets
    FFW_PutF32(&boom.def, 1784, 1.0f);  // explosion damage scale
    FFW_PutF32(&boom.def, 1788, 1.0f);  // explosion radius scale
    Load({rifle, pistol, falloff, lmg, boom});
    rifle_ = Register("rifle_mp");
    pistol_ = Register("pistol_mp");
    falloff_ = Register("falloff_mp");
    lmg_ = Register("lmg_mp");
    boom_ = Register("boom_mp");
    // Wood (surface 4) lets a medium bullet through 16 units; concrete (2) stops it.
    bg_penetrationTable.depth[PENETRATE_TYPE_MEDIUM][4] = 16.0f;
    bg_penetrationTable.depth[PENETRATE_TYPE_MEDIUM][5] = 100.0f;
    bg_penetrationTable.loaded = true;
  }

  // Fires one bullet from (0, 0, 40) along +x as player 0.
  int32_t Fire(uint32_t weapon, gentity* shooter) {
    WeaponFireParams params{};
    Math_Vec3Set(params.forward, 1.0f, 0.0f, 0.0f);
    Math_Vec3Set(params.right, 0.0f, -1.0f, 0.0f);
    Math_Vec3Set(params.up, 0.0f, 0.0f, 1.0f);
    Math_Vec3Set(params.muzzle, 0.0f, 0.0f, 40.0f);
    params.weapon = weapon;
    return G_FireBulletWeapon(shooter, 0.0f, &params, shooter, false, level.time);
  }

  static std::string MapWith(const std::string& shapes) {
    return "name maps/mp/bullets.d3dbsp\n"
           "world -2048 -2048 -256 2048 2048 512\n"
           "material concrete 0x200000 1\n"
           "material wood 0x400000 1\n"
           "material paper 0x500000 1\n"
           "box -2048 -2048 -256 2048 2048 -8 mat concrete\n" +
           shapes + "entity classname worldspawn\n";
  }

  int32_t rifle_ = 0, pistol_ = 0, falloff_ = 0, lmg_ = 0, boom_ = 0;
};

// A shot fired at a past time leaves from where the game frames had carried the shooter then:
// a rider whose platform moved 10 units in the last 100 ms shoots from 10 units back.
TEST_F(BulletFire, AShotFromThePastLeavesFromWhereThePlatformCarriedTheShooterThen) {
  LoadWeapons();
  gentity* rider = Player(0, 0.0f, 0.0f, 1);
  rider->entityState.weapon = Packed(rifle_);
  PlayerState& ps = rider->gameClient->playerState;
  int32_t t = 1000;
  const auto frame = [&](float push) {
    level.time = t;
    G_RecordPositionHistory();
    ps.position[0] += push;
    G_UpdatePositionHistoryDeltas();
    t += 50;
  };
  for (int32_t i = 0; i < 8; ++i) frame(0.0f);
  for (int32_t i = 0; i < 2; ++i) frame(5.0f);
  level.time = t - 50;
  float view[3];
  G_GetPlayerViewOrigin(&ps, view);
  struct Case {
    int32_t age;
    float back;
  };
  const Case cases[] = {{0, 0.0f}, {50, 5.0f}, {100, 10.0f}, {300, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    WeaponFireParams fire{};
    G_ComputeShotStart(rider, &fire, level.time - c.age);
    EXPECT_NEAR(fire.muzzle[0], view[0] - c.back, 1e-3f);
    EXPECT_NEAR(fire.muzzle[1], view[1], 1e-3f);
    EXPECT_NEAR(fire.muzzle[2], view[2], 1e-3f);
  }
}

TEST_F(BulletFire, DamageFallsOverDistanceBetweenTheRanges) {
  LoadWeapons();
  struct Case {
    float distance;
    float scale;
    int32_t damage;
  } cases[] = {
      {50.0f, 1.0f, 50}, {100.0f, 1.0f, 35 + 15}, {300.0f, 1.0f, 35}, {499.0f, 1.0f, 20},
      {600.0f, 1.0f, 20}, {50.0f, 0.5f, 25},       {300.0f, 0.5f, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    BulletRecord bullet{};
    bullet.damageScale = c.scale;
    BulletHit hit{};
    hit.position[0] = c.distance;
    EXPECT_EQ(G_BulletDamage(&bullet, &hit, Packed(falloff_), false, nullptr), c.damage);
  }
}

TEST_F(BulletFire, RifleBulletsPassOneEnemyAtHalfDamageButStopAtATeammate) {
  LoadWeapons();
  InstallMap(MapWith(""));
  struct Case {
    const char* what;
    bool rifle;
    int32_t firstTeam;
    std::vector<int32_t> damages;  // of players 1 and 2, 0 not hit
  } cases[] = {
      {"rifle through an enemy", true, 2, {40, 20}},
      {"rifle stops at a teammate", true, 1, {40, 0}},
      {"pistol stops at an enemy", false, 2, {40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEntities();
    g_damageCalls.clear();
    gentity* shooter = Player(0, 0.0f, 0.0f, 1);
    Player(1, 100.0f, 0.0f, c.firstTeam);
    Player(2, 200.0f, 0.0f, 2);
    Fire(Packed(c.rifle ? rifle_ : pistol_), shooter);
    for (int32_t p = 1; p <= 2; ++p) {
      const std::vector<DamageCall> calls = CallsFor(p);
      if (c.damages[p - 1] == 0) {
        EXPECT_TRUE(calls.empty()) << p;
      } else {
        ASSERT_EQ(calls.size(), 1u) << p;
        EXPECT_EQ(calls[0].damage, c.damages[p - 1]) << p;
        EXPECT_EQ(calls[0].meansOfDeath, c.rifle ? 2 : 1);
      }
    }
    EXPECT_TRUE(CallsFor(0).empty());
  }
}

// A damage trigger in the bullet's path takes the shot, whether or not the bullet hits
// anything beyond it.
TEST_F(BulletFire, ABulletCrossingADamageTriggerDamagesIt) {
  LoadWeapons();
  InstallMap(MapWith(""));
  gentity* shooter = Player(0, 0.0f, 0.0f, 1);
  Player(1, 200.0f, 0.0f, 2);
  struct Case {
    float x;
    bool crossed;
  } cases[] = {{100.0f, true}, {-100.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    gentity* trigger = G_Spawn();
    G_SetStringField(&trigger->classname, "trigger_damage");
    trigger->health = TRIGGER_DAMAGE_HEALTH;
    trigger->damageable = 1;
    trigger->handlerRow = ENT_HANDLER_TRIGGER_DAMAGE;
    trigger->world.box = Bounds{{0.0f, 0.0f, 40.0f}, {8.0f, 64.0f, 64.0f}};
    trigger->world.shape = WORLD_SHAPE_BOX;
    trigger->world.contents = 0x400000;
    const float at[3] = {c.x, 0.0f, 0.0f};
    G_SetEntityOrigin(trigger, at);
    SV_LinkWorldEntity(&trigger->world);
    // Accumulating, so the damage taken stays visible in its health.
    trigger->kindData.words[TRIGGER_WORD_ACCUMULATION] = 1000;
    Fire(Packed(rifle_), shooter);
    EXPECT_EQ(trigger->health < TRIGGER_DAMAGE_HEALTH, c.crossed) << trigger->health;
    G_ReleaseEntity(trigger);
  }
}

// A damage trigger spawned from the level's list over the brush x 92..108: a shot whose start
// lies inside it is refused unless that start is the shooter's own origin; an explosion's
// segment needs the trigger's explosive-damage flag instead.
TEST_F(BulletFire, ADamageTriggerIgnoresAShotStartingInsideItUnlessItStartsAtTheShooter) {
  InstallMap(MapWith("model 92 -64 0 108 64 128 mat concrete\n"));
  gentity* shooter = Player(0, -300.0f, 0.0f, 1);
  struct Case {
    const char* what;
    bool explosive;
    uint32_t gameFlags;
    float origin[3], start[3];
    bool damaged;
  } cases[] = {
      {"from inside, away from the shooter", false, 0, {-300, 0, 40}, {100, 0, 40}, false},
      {"from inside, at the shooter", false, 0, {100, 0, 40}, {100, 0, 40}, true},
      {"from outside", false, 0, {-300, 0, 40}, {50, 0, 40}, true},
      {"explosion without the flag", true, 0, {}, {50, 0, 40}, false},
      {"explosion from inside with the flag", true, 0x80, {}, {100, 0, 40}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* trigger = SpawnAccumulatingDamageTrigger();
    trigger->gameFlags |= c.gameFlags;
    const float end[3] = {300, 0, 40};
    if (c.explosive) G_CheckExplosiveTriggerDamage(shooter, c.start, end, 30, MOD_GRENADE_SPLASH);
    else G_CheckHitTriggerDamage(shooter, c.origin, c.start, end, 30, MOD_RIFLE_BULLET);
    EXPECT_EQ(trigger->health, c.damaged ? TRIGGER_DAMAGE_HEALTH - 30 : TRIGGER_DAMAGE_HEALTH);
    G_ReleaseEntity(trigger);
  }
}

// The script switches a damage trigger's explosive-damage flag: an explosion's segment reaches it
// only between the set and the clear, and the clear leaves the trigger's other flags alone.
TEST_F(BulletFire, AnExplosionReachesADamageTriggerOnlyWhileTheScriptHasSetItsFlag) {
  InstallMap(MapWith("model 92 -64 0 108 64 128 mat concrete\n"));
  gentity* shooter = Player(0, -300.0f, 0.0f, 1);
  gentity* trigger = SpawnAccumulatingDamageTrigger();
  const uint32_t spawned = trigger->gameFlags;
  const float start[3] = {50, 0, 40}, end[3] = {300, 0, 40};
  struct Step {
    const char* what;
    void (*method)(uint32_t);
    uint32_t gameFlags;
    int32_t health;
  } steps[] = {
      {"set", GScr_DamageTriggerSetFlag80, spawned | 0x80u, TRIGGER_DAMAGE_HEALTH - 30},
      {"cleared", GScr_DamageTriggerClearFlag80, spawned, TRIGGER_DAMAGE_HEALTH - 30},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(builtintest::Method(s.method, trigger, {}).errors, 0u);
    EXPECT_EQ(trigger->gameFlags, s.gameFlags);
    G_CheckExplosiveTriggerDamage(shooter, start, end, 30, MOD_GRENADE_SPLASH);
    EXPECT_EQ(trigger->health, s.health);
  }
  // Another classname may not clear it.
  G_SetStringField(&trigger->classname, "trigger_multiple");
  trigger->gameFlags |= 0x80u;
  EXPECT_EQ(builtintest::Method(GScr_DamageTriggerClearFlag80, trigger, {}).errors, 1u);
  EXPECT_EQ(trigger->gameFlags, spawned | 0x80u);
  G_ReleaseEntity(trigger);
}

// Damage reaches a damage trigger through the game's damage entry: a threshold of 50 lets the
// hit of 50 fire it and not the one of 49; an accumulation of 100 fires on the second 60-point
// hit and counts again from its full health.
TEST_F(BulletFire, ADamageTriggerFiresOnItsThresholdAndOnTheHitThatCompletesItsAccumulation) {
  InstallMap(MapWith("model 92 -64 0 108 64 128 mat concrete\n"));
  gentity* shooter = Player(0, -300.0f, 0.0f, 1);
  struct Case {
    uint32_t key;
    const char* value;
    std::vector<int32_t> hits;
    std::vector<int32_t> queuedAfter;  // pending notifies after each hit
    int32_t healthAfter;
  } cases[] = {
      {763, "50", {49, 50}, {0, 1}, TRIGGER_DAMAGE_HEALTH},
      {735, "100", {60, 60, 30}, {0, 1, 1}, TRIGGER_DAMAGE_HEALTH - 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_spawnVars = SpawnVarStore{};
    g_spawnVars.valid = 1;
    g_spawnVars.vars[g_spawnVars.count++] = {c.key, c.value};
    gentity* trigger = G_Spawn();
    G_SetStringField(&trigger->classname, "trigger_damage");
    trigger->world.modelIndex = 1;
    G_SpawnTriggerDamage(trigger);
    g_spawnVars = SpawnVarStore{};
    level.pendingTriggerCount = 0;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      G_DamageEntity(trigger, shooter, shooter, nullptr, nullptr, c.hits[i], 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0,
                     0);
      EXPECT_EQ(level.pendingTriggerCount, c.queuedAfter[i]) << "hit " << i;
    }
    EXPECT_EQ(trigger->health, c.healthAfter);
    ASSERT_GE(level.pendingTriggerCount, 1);
    EXPECT_EQ(level.pendingTriggers[0].triggerNum, G_EntityNumber(trigger));
    EXPECT_EQ(level.pendingTriggers[0].activatorNum, G_EntityNumber(shooter));
    level.pendingTriggerCount = 0;
    G_ReleaseEntity(trigger);
  }
}

// A hurt trigger with no damage set hurts what stands in it by 5 on every 50 ms frame; with
// spawnflag 0x10 once a second; with 0x20 once, and then it is switched off.
TEST_F(BulletFire, AHurtTriggerHurtsByFiveEachFrameOrEachSecondOrOnce) {
  InstallMap(MapWith("model 92 -64 0 108 64 128 mat concrete\n"));
  struct Case {
    int32_t spawnflags;
    int32_t lost;  // over 20 frames
  } cases[] = {{0, 100}, {0x10, 5}, {0x20, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spawnflags);
    g_spawnVars = SpawnVarStore{};
    g_spawnVars.valid = 1;
    gentity* trigger = G_Spawn();
    trigger->spawnflags = c.spawnflags;
    trigger->world.modelIndex = 1;
    G_SpawnTriggerHurt(trigger);
    g_spawnVars = SpawnVarStore{};
    gentity* victim = G_Spawn();
    victim->damageable = 1;
    victim->health = 1000;
    for (int32_t frame = 0; frame < 20; ++frame) {
      level.time = 5000 + 50 * frame;
      if (auto touch = g_entityHandlers[trigger->handlerRow].onTouch) touch(trigger, victim, 0);
    }
    EXPECT_EQ(1000 - victim->health, c.lost);
    EXPECT_EQ(trigger->handlerRow, c.spawnflags & 0x20 ? ENT_HANDLER_TRIGGER_HURT_OFF : ENT_HANDLER_TRIGGER_HURT_ON);
    level.pendingTriggerCount = 0;
    G_ReleaseEntity(victim);
    G_ReleaseEntity(trigger);
  }
}

// A touched trigger queues its notify with both entities' release counts; a fire-once trigger
// is marked for its callback; with 256 pending the notify goes out at once and nothing is queued.
TEST_F(BulletFire, TouchedTriggersQueueTheirNotifiesUntilTheQueueIsFull) {
  InstallMap(MapWith("model 92 -64 0 108 64 128 mat concrete\n"));
  gentity* toucher = Player(0, 100.0f, 0.0f, 1);
  toucher->releaseCount = 3;  // a slot used before: its count differs from the trigger's
  struct Case {
    const char* what;
    void (*spawn)(gentity*);
    bool fireOnce;
  } cases[] = {{"once", G_SpawnTriggerOnce, true}, {"multiple", G_SpawnTriggerMultiple, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_spawnVars = SpawnVarStore{};
    g_spawnVars.valid = 1;
    gentity* trigger = G_Spawn();
    trigger->world.modelIndex = 1;
    c.spawn(trigger);
    g_spawnVars = SpawnVarStore{};
    level.pendingTriggerCount = 0;
    const auto touch = g_entityHandlers[trigger->handlerRow].onTouch;
    ASSERT_NE(touch, nullptr);
    touch(trigger, toucher, 0);
    ASSERT_EQ(level.pendingTriggerCount, 1);
    const TriggerActivation& a = level.pendingTriggers[0];
    EXPECT_EQ(a.triggerNum, G_EntityNumber(trigger));
    EXPECT_EQ(a.activatorNum, 0);
    EXPECT_EQ(a.triggerGeneration, trigger->releaseCount);
    EXPECT_EQ(a.activatorGeneration, toucher->releaseCount);
    EXPECT_EQ((trigger->gameFlags & 0x8000u) != 0, c.fireOnce);
    for (int32_t i = 1; i < LEVEL_TRIGGER_ACTIVATIONS; ++i) touch(trigger, toucher, 0);
    ASSERT_EQ(level.pendingTriggerCount, LEVEL_TRIGGER_ACTIVATIONS);
    touch(trigger, toucher, 0);
    EXPECT_EQ(level.pendingTriggerCount, LEVEL_TRIGGER_ACTIVATIONS);
    level.pendingTriggerCount = 0;
    G_ReleaseEntity(trigger);
  }
}

TEST_F(BulletFire, PenetrationLosesDamageByThicknessAndStopsAtWhatItCannotCross) {
  LoadWeapons();
  struct Case {
    const char* what;
    std::string shapes;
    int32_t damage;  // to the player behind, 0 not hit
  } cases[] = {
      // Each trace stops 0.125 short of the face it meets, so a slab measures 0.25 thicker.
      {"4 units of wood", "box 100 -64 -8 104 64 128 mat wood\n", 29},
      {"8 units of wood", "box 100 -64 -8 108 64 128 mat wood\n", 19},
      {"two 4-unit slabs", "box 100 -64 -8 104 64 128 mat wood\nbox 150 -64 -8 154 64 128 mat wood\n", 18},
      {"16 units of wood", "box 100 -64 -8 116 64 128 mat wood\n", 0},
      {"concrete", "box 100 -64 -8 101 64 128 mat concrete\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMap(MapWith(c.shapes));
    g_damageCalls.clear();
    gentity* shooter = Player(0, 0.0f, 0.0f, 1);
    Player(1, 300.0f, 0.0f, 2);
    Fire(Packed(lmg_), shooter);
    const std::vector<DamageCall> calls = CallsFor(1);
    if (c.damage == 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_NEAR(calls[0].damage, c.damage, 1);
      EXPECT_EQ(calls[0].dflags & 8, 8);  // reached through a surface
    }
  }
}

TEST_F(BulletFire, APenetratingBulletCrossesAtMostFiveSurfaces) {
  LoadWeapons();
  for (int32_t slabs : {5, 6}) {
    SCOPED_TRACE(slabs);
    std::string shapes;
    for (int32_t i = 0; i < slabs; ++i) {
      const int32_t x = 100 + 30 * i;
      shapes += "box " + std::to_string(x) + " -64 -8 " + std::to_string(x + 1) + " 64 128 mat paper\n";
    }
    InstallMap(MapWith(shapes));
    g_damageCalls.clear();
    gentity* shooter = Player(0, 0.0f, 0.0f, 1);
    Player(1, 400.0f, 0.0f, 2);
    Fire(Packed(lmg_), shooter);
    EXPECT_EQ(CallsFor(1).size(), slabs == 5 ? 1u : 0u);
  }
}

TEST_F(BulletFire, ExplosiveBulletsBlastAroundTheHitAndNameTheirVictim) {
  LoadWeapons();
  InstallMap(MapWith("box 300 -256 -8 316 256 256 mat concrete\n"));
  gentity* shooter = Player(0, 0.0f, 0.0f, 1);
  Player(1, 100.0f, 0.0f, 2);  // hit directly
  Player(2, 250.0f, 60.0f, 2);  // near the wall, off the line
  EXPECT_EQ(Fire(Packed(boom_), shooter), 1);
  const std::vector<DamageCall> direct = CallsFor(1);
  ASSERT_EQ(direct.size(), 1u);  // the blast leaves the direct victim alone
  EXPECT_EQ(direct[0].meansOfDeath, 3);
  const std::vector<DamageCall> blast = CallsFor(2);
  ASSERT_EQ(blast.size(), 1u);
  EXPECT_EQ(blast[0].dflags, 5);
  EXPECT_GT(blast[0].damage, 0);
  EXPECT_LT(blast[0].damage, 60);
}

float AlwaysRicochet(uint32_t, bool) { return 1.0f; }

TEST_F(BulletFire, AShieldRicochetFiresAlongTheShieldFromItsHolder) {
  LoadWeapons();
  InstallMap(MapWith(""));
  gentity* holder = Player(1, 100.0f, 0.0f, 2);
  Player(2, 85.0f, -200.0f, 1);  // on the line along the shield's face
  g_bulletRicochetChance = AlwaysRicochet;
  const float axes[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // the shield faces the shooter
  const float at[3] = {85.0f, 0.0f, 40.0f};
  struct Case {
    const char* what;
    float dir[3];
    int32_t* weapon;
    bool ricochet;
  } cases[] = {
      {"oblique rifle bullet", {0.70710678f, 0.70710678f, 0.0f}, &rifle_, true},
      // Falling at about 32 degrees: the raise of z by 0.5 keeps the deflected bullet nearly
      // level (z 40 -> 50 at the player 200 away); without it it would climb to z 217.
      {"oblique rifle bullet coming down", {0.59973018f, 0.59973018f, -0.52976166f}, &rifle_, true},
      {"head-on", {1.0f, 0.0f, 0.0f}, &rifle_, false},
      {"from behind the shield", {-0.70710678f, 0.70710678f, 0.0f}, &rifle_, false},
      {"explosive bullets", {0.70710678f, 0.70710678f, 0.0f}, &boom_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_damageCalls.clear();
    uint32_t seed = 7;
    EXPECT_EQ(G_BulletRicochet(&seed, holder, &g_entities[0], Packed(*c.weapon), false, at, axes, c.dir, level.time),
              c.ricochet);
    // The deflected bullet runs along the shield's face, away from the side it came from.
    EXPECT_EQ(CallsFor(2).size(), c.ricochet ? 1u : 0u);
    EXPECT_TRUE(CallsFor(1).empty());
  }
  g_bulletRicochetChance = BG_GetWeaponRicochetChance;
}

TEST_F(BulletFire, ExplosiveBulletsOfAnEntityThatIsNoPlayerAreADropError) {
  LoadWeapons();
  InstallMap(MapWith(""));
  gentity* turret = Thing(0.0f, 0.0f, 200.0f, 4.0f);
  turret->entityState.kind = ET_TURRET;
  Player(1, 100.0f, 0.0f, 2);
  std::string text;
  if (QzTest_Unwound([&] { Fire(Packed(boom_), turret); })) {
    text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
  }
  EXPECT_NE(text.find("Explosive bullets are not supported for entities of type"), std::string::npos) << text;
}

// Who hears a bullet go by: a player's bullets the other playing team; a turret's, agent's or
// vehicle's everyone in a free-for-all, else the other side of its own team, and everyone when
// it is on no side.
TEST(BulletLineEvent, TheListenersDependOnTheShooterAndTheTeamRule) {
  struct Case {
    const char* what;
    bool client;
    int32_t team;
    int32_t freeForAll;
    int32_t mask;
  } cases[] = {
      {"player of team 1", true, 1, 0, 4},  {"player of team 2", true, 2, 0, 2},
      {"player of no team", true, 0, 0, 6}, {"player in a free-for-all", true, 1, 1, 4},
      {"agent of team 1", false, 1, 0, 4},  {"agent of team 2", false, 2, 0, 2},
      {"turret of no team", false, 0, 0, -1}, {"sentient of team 3", false, 3, 0, -1},
      {"agent in a free-for-all", false, 2, 1, -1},
  };
  static GameClient client;
  static Sentient sentient;
  const int32_t keptRule = level.freeForAll;
  for (const Case& c : cases) {
    gentity shooter{};
    client = GameClient{};
    sentient = Sentient{};
    sentient.eTeam = c.team;
    shooter.sentientRec = &sentient;
    if (c.client) {
      client.session.netInfo.team = c.team;
      shooter.gameClient = &client;
    }
    level.freeForAll = c.freeForAll;
    EXPECT_EQ(G_BulletLineEventMask(&shooter), c.mask) << c.what;
  }
  level.freeForAll = keptRule;
}

}  // namespace
