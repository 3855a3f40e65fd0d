// Missiles on small test maps: grenades that fall, bounce, come to rest and explode on their
// fuse; rockets that speed up, hit the sky or explode on impact once armed; smoke that waits
// to land; water splashes; the stick rules; guidance; and landing predictions.
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "builtin_call.h"
#include "bullet_world_fixture.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_script_fields.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/bg_trajectory.h"
#include "database/assets/world.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_glass.h"
#include "game/world/g_run_services.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_explode.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_missile_guidance.h"
#include "game/world/missiles/g_missile_impact.h"
#include "game/world/missiles/g_missile_prediction.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "script/scr_builtin.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"

namespace {

using bullettest::DamageCall;
using bullettest::g_damageCalls;
using weapontest::Packed;

constexpr int32_t kProjectileMod = 6;  // the rocket row's direct means of death

// Shared ground for the missile tests. A test loads the weapon rows, installs a map built from
// text, spawns missiles through the real spawn and launch calls, then advances the game with
// Frame() and reads the entities, the damage calls and the events gathered in seen_. LoadWeapons()
// must run before a weapon handle below is used, as they are 0 until then.
class MissileFlight : public bullettest::BulletWorld {
 protected:
  void LoadWeapons() {
    // The same factor stands in all 31 entries of each table, so a bounce does not depend on which
    // surface entry is looked up: 0.6 of the speed along the surface is kept and 0.3 of the speed
    // across it.
    const std::vector<float> along(31, 0.6f), across(31, 0.3f);
    FFWWeaponDescription frag = weapontest::Weapon("frag_mp");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_PROJECTILE + 0, 256);  // radius
    FFW_PutI32(&frag.def, FFW_WEAPDEF_PROJECTILE + 4, 150);  // inner damage
    FFW_PutI32(&frag.def, FFW_WEAPDEF_PROJECTILE + 8, 50);   // outer damage
    FFW_PutF32(&frag.def, FFW_WEAPDEF_PROJECTILE + 12, 180.0f);
    FFW_PutU8(&frag.def, FFW_WEAPDEF_TIMED_DETONATION, 1);
    frag.parallelBounce = along;
    frag.perpendicularBounce = across;
    // Each derived row is a copy taken at this point, so it holds just what was set on its source
    // above. Smoke keeps the bounce factors, the radius and the timed detonation of the frag row,
    // and changes its offhand class, its explosion kind and its inner damage. Moving a setter
    // below a copy would leave the copy without it.
    FFWWeaponDescription smoke = frag;
    smoke.name = "smoke_mp";
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_OFFHAND_CLASS, 2);
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_EXPLOSION_KIND, MISSILE_EXPLODE_SMOKE);
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_PROJECTILE + 4, 0);
    FFWWeaponDescription sticky = frag;
    sticky.name = "sticky_mp";
    FFW_PutI32(&sticky.def, FFW_WEAPDEF_STICKINESS, 1);
    FFW_PutU8(&sticky.def, FFW_WEAPDEF_TIMED_DETONATION, 1);
    FFWWeaponDescription rocket = weapontest::Weapon("rocket_mp");
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_PROJECTILE);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_DAMAGE, 30);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 0, 100);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 4, 100);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 8, 20);
    FFW_PutF32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 12, 180.0f);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 24, 1000);  // speed
    FFW_PutF32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 36, 10.0f);  // lifetime
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_EXPLOSION_KIND, MISSILE_EXPLODE_ROCKET);
    FFW_PutU8(&rocket.def, FFW_WEAPDEF_FLAGS + 20, 1);  // explodes on impact
    // The rocket row is complete here. The armed, guided, top attack and boosted rows copy its
    // speed of 1000, its lifetime of 10 and its explosion on impact, and each adds only what its
    // own tests are about.
    FFWWeaponDescription armed = rocket;
    armed.name = "armed_mp";
    FFW_PutI32(&armed.def, FFW_WEAPDEF_PROJECTILE + 32, 200);  // arming distance
    FFWWeaponDescription guided = rocket;
    guided.name = "guided_mp";
    FFW_PutI32(&guided.def, FFW_WEAPDEF_GUIDANCE_TYPE, 1);
    FFW_PutF32(&guided.def, FFW_WEAPDEF_STEERING_ACCELERATION, 2000.0f);
    FFWWeaponDescription topAttack = rocket;
    topAttack.name = "javelin_mp";
    FFW_PutI32(&topAttack.def, FFW_WEAPDEF_GUIDANCE_TYPE, 3);
    FFWWeaponDescription boosted = rocket;
    boosted.name = "boosted_mp";
    // Reaching 1000 in 0.5 seconds means 2000 per second, or 100 per 50 ms frame, which is the
    // step the acceleration test expects.
    FFW_PutF32(&boosted.def, FFW_WEAPDEF_ACCELERATION_TIME, 0.5f);
    FFWWeaponDescription knife = weapontest::Weapon("knife_mp");
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_THROWINGKNIFE);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_DAMAGE, 135);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_MIN_DAMAGE, 135);
    knife.parallelBounce = along;
    knife.perpendicularBounce = across;
    FFWWeaponDescription roller = frag;
    roller.name = "roller_mp";
    roller.def[FFW_WEAPDEF_ROLLS] = 1;
    roller.parallelBounce = along;
    // The roller gets 0.5 across the surface instead of the frag's 0.3, so a bounce at 30 gives 15
    // upward in the rolling test.
    roller.perpendicularBounce = std::vector<float>(31, 0.5f);
    // The rows must be loaded before they are registered by name. What the tests keep is the
    // packed handle of each registered weapon, not its index in this list.
    Load({frag, smoke, sticky, rocket, armed, boosted, guided, topAttack, knife, roller});
    roller_ = Packed(Register("roller_mp"));
    knife_ = Packed(Register("knife_mp"));
    frag_ = Packed(Register("frag_mp"));
    smoke_ = Packed(Register("smoke_mp"));
    sticky_ = Packed(Register("sticky_mp"));
    rocket_ = Packed(Register("rocket_mp"));
    armed_ = Packed(Register("armed_mp"));
    boosted_ = Packed(Register("boosted_mp"));
    guided_ = Packed(Register("guided_mp"));
    topAttack_ = Packed(Register("javelin_mp"));
  }

  // A floor whose top is at z 0 and the shapes given.
  static std::string MapWith(const std::string& shapes) {
    // The shapes are pasted in as they are, directly before the entity line, so each one must be a
    // full line with its own newline at the end. A missing newline would run the last shape into
    // "entity classname". Material lines may be passed as well, as the glass test does.
    return "name maps/mp/missiles.d3dbsp\n"
           "world -4096 -4096 -512 4096 4096 4096\n"
           "material concrete 0x200000 1\n"
           "material sky 0x4 1\n"
           "material water 0x1500000 0x20\n"
           "box -4096 -4096 -512 4096 4096 0 mat concrete\n" +
           shapes + "entity classname worldspawn\n";
  }

  // One game frame of every missile and event entity, as the entity run does it; the events
  // raised are kept, as event entities go away a little after their event.
  void Frame() {
    // The old time is stored before the clock moves, so the frame spans exactly previousTime to
    // time, 50 ms. Missile code that works out a path over the frame relies on both being set
    // before an entity runs.
    level.previousTime = level.time;
    level.time += 50;
    ++level.frameNum;
    // The bound is read again on each pass, so an entity that raises numEntities while the loop
    // runs is still reached in this same frame.
    for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n)
      if (g_entities[n].isLive) G_RunEntity(&g_entities[n]);
    // The scan runs after all entities have moved. An event that stays visible for several frames
    // is found again each time, but the set refuses the repeat, so the height kept is the one from
    // the frame in which it was first seen.
    for (int32_t event = 0; event < 128; ++event)
      for (gentity* e : WithEvent(event)) seen_.insert({G_EntityNumber(e), event, e->birthtime, e->world.origin[2]});
  }
  struct Seen {
    int32_t entity, event, birth;
    float z;
    // The height is left out of the order on purpose of identity: the same entity, event and birth
    // time are one entry even if the entity has moved since. Birth time keeps apart two entities
    // that used the same slot one after the other. An entity that raises the same event twice
    // therefore still counts once.
    bool operator<(const Seen& o) const {
      return std::tie(entity, event, birth) < std::tie(o.entity, o.event, o.birth);
    }
  };
  // The heights of the distinct entities that carried the event.
  std::vector<float> Raised(int32_t event) const {
    std::vector<float> out;
    for (const Seen& s : seen_)
      if (s.event == event) out.push_back(s.z);
    return out;
  }
  // Grows over the whole test and is not emptied by InstallMap() or ResetEntities() here, so a
  // test that runs several cases and uses Raised() must clear it between them.
  std::set<Seen> seen_;

  // Entities that carry the event: as event entities or in their own event ring.
  static std::vector<gentity*> WithEvent(int32_t event) {
    std::vector<gentity*> out;
    for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n) {
      gentity* e = &g_entities[n];
      if (!e->isLive) continue;
      // An event entity carries its event in its kind, as ET_EVENTS plus the number; other
      // entities carry it in a slot of their ring. Either is enough, and an entity with several
      // matching slots is listed once. Only entities alive now are found, so this must be asked
      // soon after the event, while Raised() also knows those already gone.
      bool has = e->entityState.kind == static_cast<int32_t>(ET_EVENTS) + event;
      for (const EventSlot& slot : e->entityState.events) has = has || slot.event == event;
      if (has) out.push_back(e);
    }
    return out;
  }

  // Spawned without a thrower. Tests that need one for the damage or the parent set sourceEntity
  // afterwards. The fuse is in milliseconds.
  gentity* Grenade(uint32_t weapon, float x, float y, float z, const float* velocity, int32_t fuse) {
    const float start[3] = {x, y, z};
    return G_SpawnGrenade(nullptr, start, velocity, weapon, false, fuse);
  }
  // Launched with no owner, so nothing a test puts in the way belongs to the rocket's launcher.
  gentity* Rocket(uint32_t weapon, const float* start, const float* dir) {
    const float none[3] = {0.0f, 0.0f, 0.0f};
    return G_LaunchRocket(nullptr, weapon, start, dir, none, nullptr, true);
  }

  uint32_t knife_ = 0, frag_ = 0, smoke_ = 0, sticky_ = 0, rocket_ = 0, armed_ = 0, boosted_ = 0, guided_ = 0, topAttack_ = 0,
           roller_ = 0;
};

// The target stands 200 units from the start, inside the blast radius of 256. The thrower is 300
// away on the far side, and the grenade moves away from him, so he stays outside it.
TEST_F(MissileFlight, AGrenadeFallsBouncesRestsAndExplodesOnItsFuse) {
  LoadWeapons();
  InstallMap(MapWith(""));
  Player(1, 200.0f, 0.0f, 2);
  gentity* thrower = Player(2, -300.0f, 0.0f, 1);
  const float velocity[3] = {150.0f, 0.0f, 0.0f};
  gentity* g = Grenade(frag_, 0.0f, 0.0f, 120.0f, velocity, 2000);
  EntHandle_Set(&g->sourceEntity, thrower);
  const int32_t number = G_EntityNumber(g);
  const int32_t fuseAt = g->nextThinkTime;
  // Stops one frame short of the fuse. With a fuse ending at 7000 the last pass brings the time to
  // 6950, as 6950 + 50 is no longer below 7000. The single Frame() further down is then the one
  // that sets it off, and everything checked in between is the grenade at rest.
  while (level.time + 50 < fuseAt) {
    Frame();
    ASSERT_TRUE(g->isLive && g->entityState.kind == ET_MISSILE) << "at " << level.time;
    ASSERT_GE(g->world.origin[2], -0.01f) << "never below the floor";
  }
  EXPECT_FALSE(Raised(EV_GRENADE_BOUNCE).empty());
  EXPECT_EQ(Raised(EV_GRENADE_REST).size(), 1u);
  // At rest on the floor before the fuse runs out, the world its ground.
  EXPECT_EQ(g->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(g->world.origin[2], 0.0f, 2.0f);
  EXPECT_EQ(g->entityState.typeWords[MISSILE_WORD_GROUND], WorldEntityNumber);
  EXPECT_TRUE(g_damageCalls.empty());
  Frame();
  // The slot may be free or may have become something else by now, so the check passes for either,
  // as long as no live missile is left in it.
  EXPECT_FALSE(g_entities[number].isLive && g_entities[number].entityState.kind == ET_MISSILE);
  const std::vector<gentity*> blast = WithEvent(EV_GRENADE_EXPLODE);
  ASSERT_EQ(blast.size(), 1u);
  EXPECT_EQ(blast[0]->entityState.kind, ET_GENERAL);
  const std::vector<DamageCall> hurt = CallsFor(1);
  ASSERT_EQ(hurt.size(), 1u);
  // Strictly between the outer damage of 50 and the inner damage of 150: the target is inside the
  // radius but not at its centre, so the damage must have fallen off with distance.
  EXPECT_GT(hurt[0].damage, 50);
  EXPECT_LT(hurt[0].damage, 150);
  EXPECT_EQ(hurt[0].meansOfDeath, MOD_GRENADE_SPLASH);
}

TEST_F(MissileFlight, ARocketWithAnAccelerationTimeGainsSpeedEachFrameUpToItsSpeed) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {-3000.0f, 0.0f, 200.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(boosted_, start, dir);
  EXPECT_EQ(r->entityState.positionTrajectory.type, 1);
  std::vector<float> speeds;
  for (int32_t i = 0; i < 12; ++i) {
    Frame();
    ASSERT_TRUE(r->isLive);
    speeds.push_back(r->entityState.positionTrajectory.delta[0]);
  }
  // Ten frames of 100 each reach the row's speed of 1000. The last two entries show that the speed
  // stops there although the acceleration could go on.
  const std::vector<float> expected = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000, 1000};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(speeds[i], expected[i], 0.01f) << "frame " << i;
}

TEST_F(MissileFlight, ASkyHitReleasesTheMissileWithoutAnExplosion) {
  LoadWeapons();
  InstallMap(MapWith("box -4096 -4096 1000 4096 4096 1100 mat sky\n"));
  const float start[3] = {0.0f, 0.0f, 100.0f}, up[3] = {0.0f, 0.0f, 1.0f};
  gentity* r = Rocket(rocket_, start, up);
  const int32_t number = G_EntityNumber(r);
  // From z 100 to the sky at 1000 is 900 units, or 18 frames at 50 units per frame. 30 frames
  // leave room, and at 1.5 seconds they end well before the rocket's lifetime of 10, so a release
  // here comes from the sky and not from age.
  for (int32_t i = 0; i < 30 && g_entities[number].isLive; ++i) Frame();
  EXPECT_FALSE(g_entities[number].isLive);
  // This row explodes on impact and has no arming distance, so the sky surface has to be
  // recognised before the ordinary impact is handled.
  EXPECT_TRUE(WithEvent(EV_ROCKET_EXPLODE).empty());
  EXPECT_TRUE(g_damageCalls.empty());
}

// The arming distance is 200. A flight of about 135 is too short, so the hit gives only the
// weapon's own damage of 30 and the dud event. A flight of about 250 is armed, and its one damage
// call is 30 direct plus the inner 100, so 130.
TEST_F(MissileFlight, AnArmingDistanceMakesShortFlightsDudsThatOnlyKnock) {
  LoadWeapons();
  struct Case {
    const char* what;
    float target;  // the player's x; the missile starts at 0
    int32_t event;
    int32_t meansOfDeath;
    int32_t damage;
  } cases[] = {
      {"hit after about 135 units", 150.0f, EV_DUD_EXPLODE, MOD_IMPACT, 30},
      {"hit after about 250 units", 265.0f, EV_ROCKET_EXPLODE, kProjectileMod, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMap(MapWith(""));
    g_damageCalls.clear();
    Player(1, c.target, 0.0f, 2);
    const float start[3] = {0.0f, 0.0f, 40.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
    gentity* r = Rocket(armed_, start, dir);
    // Stops in the very frame of the hit, when releaseAfterEvent is set, so the event is still on
    // a live entity for WithEvent() to find. Ten frames cover 500 units, far past both targets.
    for (int32_t i = 0; i < 10 && !r->releaseAfterEvent; ++i) Frame();
    EXPECT_TRUE(r->releaseAfterEvent);
    EXPECT_EQ(WithEvent(c.event).size(), 1u);
    const std::vector<DamageCall> hurt = CallsFor(1);
    ASSERT_EQ(hurt.size(), 1u);
    EXPECT_EQ(hurt[0].meansOfDeath, c.meansOfDeath);
    EXPECT_EQ(hurt[0].damage, c.damage);
  }
}

TEST_F(MissileFlight, ASmokeGrenadeWaitsToLandBeforeItGoesOff) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float still[3] = {0.0f, 0.0f, 0.0f};
  // A fuse of 200 ms from a height of 1500 runs out long before the ground is near, so a smoke
  // grenade that went off on its fuse would vanish after about four frames with lastZ still high.
  gentity* g = Grenade(smoke_, 0.0f, 0.0f, 1500.0f, still, 200);
  const int32_t number = G_EntityNumber(g);
  // Its fuse runs out high in the air; it goes off in the frame it comes to rest.
  int32_t goneAt = 0;
  float lastZ = 1500.0f;
  for (int32_t i = 0; i < 200 && !goneAt; ++i) {
    Frame();
    // The height is updated only while the slot still holds a live missile, so lastZ ends as the
    // last height before it went off. The first frame without one sets goneAt, which also ends the
    // loop; 0 can stand for "not yet" because the clock is past 5000.
    if (g_entities[number].isLive && g_entities[number].entityState.kind == ET_MISSILE) lastZ = g->world.origin[2];
    else goneAt = level.time;
  }
  ASSERT_NE(goneAt, 0);
  EXPECT_GT(goneAt, 5000 + 1900);  // about the time of a fall from 1500
  EXPECT_LT(lastZ, 100.0f);
  EXPECT_EQ(Raised(EV_CUSTOM_EXPLODE).size(), 1u);
}

TEST_F(MissileFlight, AGrenadeEnteringWaterSplashesOnceAndGoesOnThroughTheSurface) {
  LoadWeapons();
  // Water over a floor 400 units down.
  InstallMap("name maps/mp/water.d3dbsp\n"
             "world -4096 -4096 -512 4096 4096 4096\n"
             "material concrete 0x200000 1\n"
             "material water 0x1500000 0x20\n"
             "box -4096 -4096 -512 4096 4096 -400 mat concrete\n"
             "box -4096 -4096 -400 4096 4096 0 mat water\n"
             "entity classname worldspawn\n");
  const float down[3] = {0.0f, 0.0f, -400.0f};
  gentity* g = Grenade(frag_, 0.0f, 0.0f, 100.0f, down, 5000);
  // One second of flight, well inside the fuse of 5 seconds, so the grenade is still there to be
  // measured. At 400 units per second it passes the surface, 100 below, within the first quarter
  // second.
  for (int32_t i = 0; i < 20; ++i) Frame();
  int32_t atSurface = 0;
  // The splash is raised as a bounce event, the same one the floor gives. Counting only heights
  // within 1 of the surface at z 0 keeps a real bounce on the floor at -400 out of the count.
  for (float z : Raised(EV_GRENADE_BOUNCE)) atSurface += std::fabs(z) < 1.0f ? 1 : 0;
  EXPECT_EQ(atSurface, 1);
  EXPECT_LT(g->world.origin[2], -100.0f);
}

TEST_F(MissileFlight, StickinessDecidesWhereAMissileSticksOrRests) {
  LoadWeapons();
  InstallMap(MapWith(""));
  struct Case {
    uint32_t* weapon;
    float normalZ;
    float speed;
    bool sticks;
  } cases[] = {
      {&frag_, 1.0f, 15.0f, true},    // rests on a floor when slow
      {&frag_, 1.0f, 25.0f, false},   // bounces on when not
      {&frag_, 0.0f, 5.0f, false},    // never rests on a wall
      {&sticky_, 0.0f, 500.0f, true}, // always sticks
  };
  // The trace result is made by hand, so only the normal, the speed and the weapon decide. For the
  // frag the rows put the resting limit on a floor between 15 and 25 units per second, while the
  // wall row at 5 shows that slowness alone is not enough.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.normalZ << " " << c.speed);
    TraceResult tr;
    CM_ResetTraceResult(&tr);
    tr.fraction = 0.5f;
    tr.hitType = TRACE_HITTYPE_ENTITY;
    tr.hitId = WorldEntityNumber;
    // Fills up the sideways part so that the normal has length 1: 0 for a floor with normalZ 1,
    // and 1 for a wall with normalZ 0.
    const float side = std::sqrt(1.0f - c.normalZ * c.normalZ);
    Math_Vec3Set(tr.normal, side, 0.0f, c.normalZ);
    const float velocity[3] = {c.speed, 0.0f, 0.0f};
    EXPECT_EQ(G_MissileCanStick(*c.weapon, false, &tr, velocity), c.sticks);
  }
}

// A script model refuses sticking missiles while the script has set its flag, and takes them
// again once the script clears it; a mover of another classname may not clear it.
TEST_F(MissileFlight, AScriptModelTakesStickingMissilesOnlyWhileItsFlagIsClear) {
  LoadWeapons();
  InstallMap(MapWith(""));
  auto Mover = [](const char* classname, void (*spawn)(gentity*)) {
    gentity* e = G_Spawn();
    G_SetStringField(&e->classname, classname);
    spawn(e);
    return e;
  };
  gentity* model = Mover("script_model", SP_ScriptModel);
  gentity* origin = Mover("script_origin", SP_ScriptOrigin);
  // Asks whether the sticky grenade, which otherwise sticks to anything, would stick to this
  // entity when it flies along x into a face looking back at it. A refusal can therefore only come
  // from the entity that was hit.
  auto Sticks = [&](const gentity* hit) {
    TraceResult tr;
    CM_ResetTraceResult(&tr);
    tr.fraction = 0.5f;
    tr.hitType = TRACE_HITTYPE_ENTITY;
    tr.hitId = static_cast<uint32_t>(G_EntityNumber(hit));
    Math_Vec3Set(tr.normal, -1.0f, 0.0f, 0.0f);
    const float velocity[3] = {500.0f, 0.0f, 0.0f};
    return G_MissileCanStick(sticky_, false, &tr, velocity);
  };
  ASSERT_TRUE(Sticks(model));
  // The flags the model was spawned with are kept, so the checks below prove that setting and
  // clearing touch this one bit and return all others unchanged.
  const uint32_t spawned = model->gameFlags;
  EXPECT_EQ(builtintest::Method(GScr_ScriptModelSetFlag100000, model, {}).errors, 0u);
  EXPECT_EQ(model->gameFlags, spawned | 0x100000u);
  EXPECT_FALSE(Sticks(model));
  EXPECT_EQ(builtintest::Method(GScr_ScriptModelClearFlag100000, model, {}).errors, 0u);
  EXPECT_EQ(model->gameFlags, spawned);
  EXPECT_TRUE(Sticks(model));

  // The bit is written directly, so that the clear method alone is tried on the script origin. It
  // must report one error and leave the bit set, which the refusal to stick then shows.
  origin->gameFlags |= 0x100000u;
  EXPECT_EQ(builtintest::Method(GScr_ScriptModelClearFlag100000, origin, {}).errors, 1u);
  EXPECT_FALSE(Sticks(origin));
}

// A rolling grenade meeting the floor at 20 units/s across it rolls on at its speed; at 30 it
// bounces: its along-floor motion (a rolling grenade keeps only that) loses 0.4 of itself
// (faster than 100) and gains half the 30 upward (its perpendicular factor on a flat floor).
TEST_F(MissileFlight, ARollingGrenadeRollsBelowTwentyFiveAcrossTheFloorAndBouncesAbove) {
  LoadWeapons();
  struct Case {
    float across;
    bool rolls;
    float delta[3];  // after the bounce
  } cases[] = {{20.0f, true, {180.0f, 0.0f, 0.0f}}, {30.0f, false, {180.0f, 0.0f, 15.0f}}};
  const float up[3] = {0.0f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.across);
    const float v[3] = {300.0f, 0.0f, -c.across};
    float delta[3];
    // This must come first: it returns the speed along the normal, here minus the speed across the
    // floor, and fills delta with the reflected velocity. The surface bounce takes both and
    // changes delta further.
    const float d = G_ReflectMissileVelocity(v, up, roller_, false, delta);
    ASSERT_FLOAT_EQ(d, -c.across);
    float speed = 0.0f, direction[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(G_ApplyMissileSurfaceBounce(v, d, up, 0, roller_, false, delta, &speed, direction), c.rolls);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(delta[i], c.delta[i], 1e-3f) << i;
    // Speed and direction are checked only for a roll. The speed is 300, the motion along the
    // floor before any loss, and not the full 300.67 that includes the 20 downward, while delta
    // already holds the reduced 180.
    if (c.rolls) {
      EXPECT_NEAR(speed, 300.0f, 1e-3f);
      EXPECT_NEAR(direction[0], 1.0f, 1e-5f);
    }
  }
}

TEST_F(MissileFlight, AStickyGrenadeStopsAtTheWallItHitsAndKeepsItsFuse) {
  LoadWeapons();
  InstallMap(MapWith("box 300 -100 0 340 100 300 mat concrete\n"));
  const float velocity[3] = {800.0f, 0.0f, 0.0f};
  gentity* g = Grenade(sticky_, 0.0f, 0.0f, 150.0f, velocity, 3000);
  const int32_t fuseAt = g->nextThinkTime;
  // The wall is 300 away, which takes 0.375 seconds at 800 units per second, so the hit falls in
  // the eighth frame and the other four show the grenade staying put.
  for (int32_t i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(g->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(g->world.origin[0], 300.0f, 2.0f);
  EXPECT_NEAR(G_Missile(g)->restNormal[0], -1.0f, 1e-4f);
  EXPECT_EQ(Raised(EV_GRENADE_STICK).size(), 1u);
  // Sticking must not restart or shorten the fuse: the think time set at the spawn is still the
  // one that sets the grenade off.
  EXPECT_EQ(g->nextThinkTime, fuseAt);
  // It stays where it stuck.
  const float at = g->world.origin[2];
  Frame();
  EXPECT_EQ(g->world.origin[2], at);
  // On its fuse the blast faces out of the wall, not down to the floor it never touched.
  for (int32_t i = 0; i < 80 && WithEvent(EV_GRENADE_EXPLODE).empty(); ++i) Frame();
  const std::vector<gentity*> blasts = WithEvent(EV_GRENADE_EXPLODE);
  ASSERT_EQ(blasts.size(), 1u);
  const float out[3] = {-1.0f, 0.0f, 0.0f};
  // The blast direction travels in the event slot as a normal index. -1 stays if no slot holds the
  // event, so a missing event cannot pass as a direction.
  int32_t parameter = -1;
  for (const EventSlot& slot : blasts[0]->entityState.events)
    if (slot.event == EV_GRENADE_EXPLODE) parameter = slot.parameter;
  EXPECT_EQ(parameter, Math_DirToNormalIndex(out));
}

TEST_F(MissileFlight, TheLandingPredictionFindsWhereAndWhenTheGrenadeComesToRest) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float velocity[3] = {100.0f, 0.0f, 0.0f};
  gentity* g = Grenade(frag_, 0.0f, 0.0f, 200.0f, velocity, 4000);
  G_UpdateGrenadeLandingPrediction(g);
  const MissileEntity* m = G_Missile(g);
  // Copied before the flight, so that the values compared at the end are the first prediction even
  // if the missile's own fields change on the way.
  const float predicted[3] = {m->predictedLanding[0], m->predictedLanding[1], m->predictedLanding[2]};
  EXPECT_GT(m->predictedLandingTime, level.time);
  EXPECT_LT(m->predictedLandingTime, g->nextThinkTime);
  const int32_t predictedTime = m->predictedLandingTime;
  // The prediction traces with the missile's clip mask, and it must leave that mask as it was for
  // the real flight.
  EXPECT_EQ(g->moveClipMask, static_cast<uint32_t>(MISSILE_CLIP_MASK));
  // 70 frames are 3.5 seconds, less than the fuse of 4, so the loop ends with the grenade at rest
  // and not with its explosion.
  for (int32_t i = 0; i < 70 && g->entityState.positionTrajectory.type != 0; ++i) Frame();
  ASSERT_EQ(g->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(predictedTime, level.time, 400);
  EXPECT_NEAR(predicted[0], g->world.origin[0], 24.0f);
  EXPECT_NEAR(predicted[1], g->world.origin[1], 1.0f);
  EXPECT_NEAR(predicted[2], g->world.origin[2], 3.0f);
}

// The landing prediction stepped the plain way: a full world trace for every step and every
// probe. The prediction proper skips the parts of traces that cannot hit anything; its answers
// must not move by a bit.
int32_t PlainLandingPrediction(gentity* m, int32_t horizon, float* position, bool bounce, int32_t* time) {
  // Steps the path in 50 ms pieces and returns 0, with position left unwritten, when a step starts
  // in solid or meets the sky. Otherwise position gets the last point reached, and time the end of
  // the step in which the missile came to rest, or its think time if it never did.
  const bool alt = m->entityState.weaponAlternate != 0;
  const uint32_t weapon = m->entityState.weapon;
  const int32_t pass = G_MissilePassEntity(m);
  const int32_t mask = static_cast<int32_t>(m->moveClipMask);
  const int32_t stickiness = BG_GetWeaponStickiness(weapon, alt);
  // Bounces are followed only if the caller wants them and the missile itself clips to the ground.
  // Otherwise the first contact ends the prediction.
  const bool bounces = bounce && (m->gameFlags & GFL_CLIPS_TO_GROUND);
  // A copy, since each bounce and each floor correction rewrites the path; the missile's own
  // trajectory must stay as it is.
  Trajectory path = m->entityState.positionTrajectory;
  float prev[3];
  BG_EvaluateTrajectory(&path, level.time, prev);
  *time = m->nextThinkTime;
  int32_t t = level.time + 50;
  for (; t < level.time + horizon; t += 50) {
    float next[3];
    BG_EvaluateTrajectory(&path, t, next);
    TraceResult tr;
    G_TraceWorldPoint(&tr, prev, next, pass, mask, nullptr);
    if (tr.startSolid) return 0;
    if (G_TraceSurfaceType(&tr) == SURF_TYPE_GLASS && tr.fraction < 1.0f)
      G_MissilePassThrough(&tr, m, prev, next, BG_GetWeaponDamage(weapon, alt), true,
                           BG_WeaponAlwaysBreaksGlass(weapon, alt));
    // The end of this step, shortened to the point of contact, becomes the start of the next. It
    // is set before the probes, so each "continue" below goes on from here.
    float hit[3];
    G_MissileLerp(prev, next, tr.fraction, hit);
    Math_Vec3Copy(hit, prev);
    float fraction = tr.fraction;
    // Kinds 1, 2 and 5 hold on any surface; another kind that is not 0 holds only where the
    // normal's z is above 0.7, on ground up to about 45 degrees steep.
    const bool sticks = stickiness == 1 || stickiness == 2 || stickiness == 5 ||
                        (stickiness != 0 && tr.normal[2] > 0.7f);
    if (sticks && tr.fraction < 1.0f) {
      float from[3], to[3];
      // The probe runs along the normal, from 0.135 outside the surface to 1.5 behind it, and not
      // straight down, as a sticking missile may be on a wall. If it meets nothing there is no
      // hold, and the path goes on.
      Math_Vec3MA(hit, 0.135f, tr.normal, from);
      Math_Vec3MA(hit, -1.5f, tr.normal, to);
      TraceResult probe;
      G_TraceWorldPoint(&probe, from, to, pass, mask, nullptr);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      if (CM_TraceHitEntityNum(&probe) == WorldEntityNumber) {
        float p[3];
        G_MissileLerp(from, to, probe.fraction, p);
        // Gives p + (p - to), which lies off the surface by as much as the probe's end lies behind
        // it. With p exactly at the hit, "to" is 1.5 inside, so the result is 1.5 outside. Done
        // for the world only; on an entity the point stays at the hit.
        for (int32_t i = 0; i < 3; ++i) prev[i] = 2.0f * p[i] - to[i];
      }
    } else if (tr.fraction == 1.0f || tr.normal[2] > 0.7f) {
      float from[3], to[3];
      Math_Vec3Copy(hit, from);
      Math_Vec3Copy(hit, to);
      from[2] += 0.135f;
      to[2] -= 1.5f;
      TraceResult probe;
      G_TraceWorldPoint(&probe, from, to, pass, mask, nullptr);
      if (probe.startSolid) probe.fraction = 0.0f;
      if (probe.fraction == 1.0f) continue;
      fraction = probe.fraction;
      float p[3];
      G_MissileLerp(from, to, probe.fraction, p);
      // Puts the point 1.5 above the ground that was found. The path's base moves by the same
      // amount; otherwise the next evaluated step would start from the old height and no longer
      // fit the point.
      const float correction = p[2] + 1.5f - prev[2];
      prev[2] += correction;
      path.base[2] += correction;
      // From here the ground under the missile is what counts, so the sky check and the bounce see
      // the probe's surface and not that of the main trace.
      tr = probe;
    }
    if (fraction == 1.0f) continue;
    if (tr.surfaceFlags & SURF_FLAG_SKY) return 0;
    if (bounces) {
      // The impact time lies inside the step: with t at 5050 and a fraction of 0.4 it is 5000 + 20
      // = 5020. The new path nevertheless starts at t, as the next step is evaluated from there.
      // Type 0 afterwards means the bounce ended in rest.
      G_PredictMissileBounce(m, &path, &tr, t, t - 50 + static_cast<int32_t>(fraction * 50), prev, hit);
      path.startTime = t;
      if (path.type != 0) continue;
    }
    *time = t;
    break;
  }
  Math_Vec3Copy(prev, position);
  // A bouncing prediction answers with the end of the fuse, whenever it came to rest. Without
  // bounces the answer is the step of the first contact, or the first step at or past the horizon
  // if there was none.
  return bounces ? m->nextThinkTime : t;
}

TEST_F(MissileFlight, TheLandingPredictionGivesThePlainSteppingsAnswerToTheBit) {
  LoadWeapons();
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/maps/mp_stadium.map");
  std::stringstream arena;
  arena << in.rdbuf();
  // A file that cannot be opened leaves the text empty. Without this check the failure would show
  // up later as an odd map error.
  ASSERT_FALSE(arena.str().empty());
  // Throws across the sample arena: into the crates, the low wall, the turned blocks, the glass
  // pane, up the ramp, at the barrel, the walls and two boxes, steep and flat, from the air and
  // the floor.
  struct Throw {
    float start[3], velocity[3];
    int32_t fuse;
  };
  const Throw throws[] = {
      {{0, 0, 200}, {300, 100, 400}, 60000},      {{0, 0, 40}, {400, 400, 200}, 5000},
      {{-600, -600, 60}, {120, 130, 300}, 4000},  {{-400, 100, 30}, {0, 500, 150}, 6000},
      {{300, 320, 60}, {600, 0, 100}, 3000},      {{500, -100, 20}, {600, -50, 250}, 8000},
      {{800, -100, 300}, {300, 0, -200}, 5000},   {{-300, 300, 120}, {0, 300, -100}, 3000},
      {{1000, 1000, 100}, {900, 900, 500}, 6000}, {{-1200, -1200, 16}, {-300, 50, 900}, 9000},
      {{-500, -500, 200}, {0, -300, 0}, 4000},    {{0, 0, 700}, {0, 0, 1200}, 6000},
      {{150, 150, 90}, {0, 0, -300}, 2000},       {{-700, 650, 20}, {200, -40, 600}, 7000},
      {{0, -900, 50}, {10, 300, 80}, 3000},       {{1300, 1300, 20}, {50, 20, 30}, 1500},
      {{0, 600, 150}, {400, 0, 50}, 4000},        {{-300, 500, 15}, {0, 400, 50}, 3000},
  };
  // Two weapons, with and without bounces, and 18 throws give 72 comparisons. The frag probes
  // straight down and the sticky grenade along the normal, so both probe branches are covered.
  for (uint32_t weapon : {frag_, sticky_}) {
    for (bool bounce : {true, false}) {
      InstallMap(arena.str());
      // Entities in the way of some throws, on the floor and in the air: the prediction meets
      // entities as the plain one does.
      Thing(420.0f, 140.0f, 16.0f, 16.0f);
      Thing(200.0f, 600.0f, 150.0f, 24.0f);
      for (const Throw& th : throws) {
        SCOPED_TRACE(testing::Message() << "throw from " << th.start[0] << " " << th.start[1] << " " << th.start[2]
                                        << " weapon " << weapon << " bounce " << bounce);
        gentity* g = Grenade(weapon, th.start[0], th.start[1], th.start[2], th.velocity, th.fuse);
        // Both positions start at zero, so runs that return 0 without writing one still compare
        // equal. The times start apart, at -1 and -2, so a prediction that fails to write its time
        // where the plain one does is noticed.
        float plainAt[3] = {}, at[3] = {};
        int32_t plainTime = -1, time = -2;
        const int32_t horizon = g->nextThinkTime - level.time;
        // Both run on the same grenade at the same time, one after the other, so the first must
        // leave the entity as it found it for the comparison to mean anything.
        const int32_t plain = PlainLandingPrediction(g, horizon, plainAt, bounce, &plainTime);
        const int32_t result = G_PredictMissileLanding(g, horizon, at, bounce, &time);
        EXPECT_EQ(result, plain);
        EXPECT_EQ(time, plainTime);
        // Compares bytes and not values: even a difference of the last bit, or 0 against -0, is a
        // failure.
        EXPECT_EQ(std::memcmp(at, plainAt, sizeof(at)), 0)
            << at[0] << " " << at[1] << " " << at[2] << " against " << plainAt[0] << " " << plainAt[1] << " "
            << plainAt[2];
        // Released at once, so a grenade from an earlier throw is neither in the way of a later
        // one nor left to fill the entity table.
        G_ReleaseEntity(g);
      }
    }
  }
}

TEST_F(MissileFlight, LateralHomingSteersOnlyWhereTheTurnIsPossible) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {0.0f, 0.0f, 200.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(guided_, start, dir);
  gentity* plain = Rocket(rocket_, start, dir);
  // Speed 1000 and a steering acceleration of 2000: the tightest turn has radius 500.
  const float p[2] = {0.0f, -1.0f};
  // The circle through the target that starts along the heading has radius (along² + side²) / (2 *
  // side). For 1000 and 300 that is 1090000 / 600, about 1817, and the expected push is twice
  // speed² over it, about 1101. For 50 and 10 it is 130, below 500, so nothing is done. For -1000
  // and 2000 it is 1250, and a target behind gets the full 2000.
  struct Case {
    const char* what;
    gentity* missile;
    float along, side;
    float accel;  // along p
  } cases[] = {
      {"straight ahead", r, 1000.0f, 0.0f, 0.0f},
      {"ahead, a wide turn", r, 1000.0f, 300.0f, 2.0f * 1000.0f * 1000.0f / (1090000.0f / 600.0f)},
      {"ahead, tighter than the tightest turn", r, 50.0f, 10.0f, 0.0f},
      {"behind, out of reach", r, -100.0f, 600.0f, 0.0f},
      {"behind, far enough to turn", r, -1000.0f, 2000.0f, 2000.0f},
      {"behind on the other side", r, -1000.0f, -2000.0f, -2000.0f},
      {"no steering acceleration", plain, 1000.0f, 300.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float out[3] = {0.0f, 0.0f, 0.0f};
    G_SteerLateral(c.missile, p, c.along, c.side, 1000.0f, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-3f);
    // The push is along p, which points to -y, so its size is read back with the sign turned. The
    // x part must stay 0, as the steering is purely sideways.
    EXPECT_NEAR(-out[1], c.accel, 0.5f);
  }
}

TEST_F(MissileFlight, ATopAttackMissileDivesOnceHighAboveAndSteepEnough) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {0.0f, 0.0f, 200.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(topAttack_, start, dir);
  MissileEntity* m = G_Missile(r);
  EXPECT_EQ(r->entityState.positionTrajectory.type, 5);  // the launch arc first
  EXPECT_TRUE(m->flags & MISSILE_TARGET_AHEAD);
  // The flag alone may allow the dive, so it is cleared here to let the height and the angle
  // decide in the cases below; it is put back for the last dive check.
  m->flags &= ~MISSILE_TARGET_AHEAD;
  r->entityState.typeWords[MISSILE_WORD_FLIGHT_MODE] = 0;
  // A reference into the missile, so the base set in each case is the position the dive check
  // reads. The speed stays level throughout, and only the place relative to the target changes.
  Trajectory& pos = r->entityState.positionTrajectory;
  Math_Vec3Set(pos.delta, 500.0f, 0.0f, 0.0f);
  struct Case {
    float baseX, baseZ;
    bool dive;
  } cases[] = {
      {-1000.0f, 5000.0f, true},   // 11 degrees off straight down
      {-1000.0f, 2000.0f, false},  // not 3000 above the target
      {-8000.0f, 5000.0f, false},  // too shallow and too far
      {-300.0f, 3500.0f, true},    // steep and close
  };
  const float target[3] = {0.0f, 0.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baseX << " " << c.baseZ);
    Math_Vec3Set(pos.base, c.baseX, 0.0f, c.baseZ);
    EXPECT_EQ(G_TopAttackDiveReady(r, target), c.dive);
  }
  m->flags |= MISSILE_TARGET_AHEAD;
  EXPECT_TRUE(G_TopAttackDiveReady(r, target));
  // Climbing in flight mode 0 aims 15000 above the target.
  float aim[3] = {0.0f, 0.0f, 0.0f};
  G_TopAttackClimbPoint(r, aim);
  EXPECT_EQ(aim[2], 15000.0f);
}

TEST_F(MissileFlight, ALimitedTurnMovesAtMostTheTurnRateOfOneFrame) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {0.0f, 0.0f, 200.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(topAttack_, start, dir);
  // 100 degrees per second over a frame of 0.05 seconds allow 5 degrees. Asked to turn by 90, the
  // direction moves 5 and the return value is the full 90.
  r->entityState.typeWords[MISSILE_WORD_FLIGHT_MODE] = 0;  // 100 degrees per second
  const float a[3] = {1.0f, 0.0f, 0.0f}, b[3] = {0.0f, 1.0f, 0.0f};
  float out[3];
  const float g = G_TurnDirectionLimited(r, a, b, out);
  EXPECT_NEAR(g, 90.0f, 1e-3f);
  EXPECT_NEAR(std::acos(Math_Vec3Dot(a, out)) * MATH_RAD2DEG, 5.0f, 0.05f);
  // About 0.26 degrees away from a, far less than one frame's 5. The wanted direction is then
  // taken exactly as given, and the angle returned is 0.
  const float near[3] = {0.99999f, 0.0044721f, 0.0f};
  EXPECT_EQ(G_TurnDirectionLimited(r, a, near, out), 0.0f);
  EXPECT_EQ(out[1], near[1]);
}

TEST_F(MissileFlight, TheMarkMethodSetsTheParentOnMissilesAndRefusesOtherEntities) {
  LoadWeapons();
  InstallMap(MapWith(""));
  gentity* parent = Player(1, 500.0f, 0.0f, 2);
  const float velocity[3] = {0.0f, 0.0f, 0.0f};
  gentity* g = Grenade(frag_, 0.0f, 0.0f, 100.0f, velocity, 3000);
  // The parent has to be set before the mark, as the owner word is filled with the number of the
  // entity behind sourceEntity, here player 1.
  EntHandle_Set(&g->sourceEntity, parent);
  G_MissileMarkForParent(g, 1);
  EXPECT_TRUE(g->entityState.stateFlags & ESF_MISSILE_MARKED);
  EXPECT_EQ(g->entityState.typeWords[MISSILE_WORD_OWNER], 1);
  G_MissileMarkForParent(g, 0);
  EXPECT_FALSE(g->entityState.stateFlags & ESF_MISSILE_MARKED);
  // The count runs on across calls, so the refusal is measured as one more than before. The player
  // is no missile and serves as the wrong kind of entity.
  const uint32_t before = Scr_GetScriptErrorCount();
  G_MissileMarkForParent(parent, 1);
  EXPECT_EQ(Scr_GetScriptErrorCount(), before + 1);
}

}  // namespace

namespace {

TEST_F(MissileFlight, AGrenadeRestingOnAnEntityFallsWhenItIsGone) {
  LoadWeapons();
  InstallMap(MapWith(""));
  // Centred at z 100 and reaching 16 each way, so its top is at 116, where the grenade comes to
  // rest.
  gentity* crate = Thing(0.0f, 0.0f, 100.0f, 16.0f);
  const float still[3] = {0.0f, 0.0f, 0.0f};
  gentity* g = Grenade(frag_, 0.0f, 0.0f, 160.0f, still, 5000);
  for (int32_t i = 0; i < 30 && g->entityState.positionTrajectory.type != 0; ++i) Frame();
  ASSERT_EQ(g->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(g->world.origin[2], 116.0f, 2.0f);
  EXPECT_EQ(g->entityState.typeWords[MISSILE_WORD_GROUND], G_EntityNumber(crate));
  // One frame with the crate still there shows that a resting grenade stays while its ground
  // exists, so the fall after the release is due to the release.
  Frame();
  EXPECT_EQ(g->entityState.positionTrajectory.type, 0);  // still supported
  G_ReleaseEntity(crate);
  Frame();
  EXPECT_NE(g->entityState.positionTrajectory.type, 0);
  // At most 62 frames are used in all, 3.1 seconds, so the fuse of 5 seconds cannot end the test
  // early.
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_NEAR(g->world.origin[2], 0.0f, 2.0f);
}

// A sticky grenade that hits the side of an entity rests on it as on a floor: it falls when the
// entity goes.
TEST_F(MissileFlight, AGrenadeStuckToTheSideOfAnEntityFallsWhenItIsGone) {
  LoadWeapons();
  InstallMap(MapWith(""));
  gentity* crate = Thing(0.0f, 0.0f, 100.0f, 16.0f);
  const float velocity[3] = {800.0f, 0.0f, 0.0f};
  // Thrown level with the middle of the crate and 84 units from its near side at x -16, which
  // takes just over two frames at 800 units per second.
  gentity* g = Grenade(sticky_, -100.0f, 0.0f, 100.0f, velocity, 5000);
  for (int32_t i = 0; i < 12 && g->entityState.positionTrajectory.type != 0; ++i) Frame();
  ASSERT_EQ(g->entityState.positionTrajectory.type, 0);
  EXPECT_NEAR(g->world.origin[0], -16.0f, 2.0f);
  EXPECT_EQ(g->entityState.typeWords[MISSILE_WORD_GROUND], G_EntityNumber(crate));
  G_ReleaseEntity(crate);
  Frame();
  EXPECT_NE(g->entityState.positionTrajectory.type, 0);
  for (int32_t i = 0; i < 30; ++i) Frame();
  EXPECT_NEAR(g->world.origin[2], 0.0f, 2.0f);
}

TEST_F(MissileFlight, UnderWaterAGrenadeExplodesAtTheSurfaceOrMakesNoExplosion) {
  LoadWeapons();
  struct Case {
    float depth;
    bool explosionEntity;
  } cases[] = {{40.0f, true}, {200.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // The water stands on the floor, so the box's upper z is both the depth and the height of the
    // surface. The grenade goes off near the floor: under 40 units the explosion is shown at z 40,
    // under 200 no explosion entity appears.
    InstallMap(MapWith("box -4096 -4096 0 4096 4096 " + std::to_string(static_cast<int32_t>(c.depth)) +
                       " mat water\n"));
    g_damageCalls.clear();
    // Both records outlive the map. Without clearing them, the blast of the first case would be
    // counted in the second, which expects none.
    seen_.clear();
    Player(1, 60.0f, 0.0f, 2);
    gentity* thrower = Player(2, -500.0f, 0.0f, 1);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    gentity* g = Grenade(frag_, 0.0f, 0.0f, 10.0f, still, 1000);
    EntHandle_Set(&g->sourceEntity, thrower);
    for (int32_t i = 0; i < 30; ++i) Frame();
    // Taken from the gathered events, because the fuse ends after about 20 of the 30 frames and
    // the explosion entity may be gone by the end.
    const std::vector<float> blasts = Raised(EV_GRENADE_EXPLODE);
    ASSERT_EQ(blasts.size(), c.explosionEntity ? 1u : 0u);
    if (c.explosionEntity) {
      EXPECT_NEAR(blasts[0], c.depth, 1.0f);
    }
    EXPECT_EQ(CallsFor(1).size(), 1u);  // the blast hurts either way
  }
}

}  // namespace

namespace {

TEST_F(MissileFlight, GlassBreaksUnderAFastMissileAndTurnsASlowOneBack) {
  LoadWeapons();
  struct Case {
    const char* what;
    bool rocket;
    bool broken;
  } cases[] = {{"a rocket at 1000 units/s", true, true}, {"a grenade at 300 units/s", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMap(MapWith("material glass 0x900000 0x10\n"
                       "box 200 -200 0 204 200 400 mat glass glass 1\n"));
    // The glass data only points at this vector, so it must live until G_FreeGlass() at the end of
    // the same pass.
    std::vector<GlassPieceState> states(1);
    GlassData data{};
    data.pieceStates = states.data();
    data.pieceCount = 1;
    G_LoadGlassData("missile_glass", &data);
    const float start[3] = {100.0f, 0.0f, 100.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
    const float slow[3] = {300.0f, 0.0f, 0.0f};
    gentity* m = c.rocket ? Rocket(rocket_, start, dir) : Grenade(frag_, 100.0f, 0.0f, 100.0f, slow, 5000);
    // The pane is 100 units ahead. The rocket covers 50 per frame and ends far behind it; the
    // grenade covers 15 and reaches it in the seventh frame, so after eight it must be back on the
    // near side.
    for (int32_t i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(G_GlassPieceState(0) >= GLASS_DESTROYED, c.broken);
    if (c.rocket) {
      EXPECT_GT(m->world.origin[0], 300.0f);
    } else {
      EXPECT_LT(m->world.origin[0], 200.0f);
    }
    G_FreeGlass();
  }
}

}  // namespace

namespace {

TEST_F(MissileFlight, ATopAttackMissileAimedAheadDivesAsSoonAsItTurns) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {-3000.0f, 0.0f, 200.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(topAttack_, start, dir);
  EXPECT_EQ(G_Missile(r)->topAttackPhase, 0);
  Frame();
  // One frame takes it from phase 0 straight to 2, and the launch arc gives way to the flight that
  // is steered each frame.
  EXPECT_EQ(G_Missile(r)->topAttackPhase, 2);
  EXPECT_EQ(r->entityState.positionTrajectory.type, 1);
  // Steering toward the point ahead keeps it flying forward.
  for (int32_t i = 0; i < 5; ++i) Frame();
  EXPECT_GT(r->entityState.positionTrajectory.delta[0], 0.0f);
}

TEST_F(MissileFlight, ARemoteMissileSpeedsUpToItsCruiseSpeed) {
  LoadWeapons();
  InstallMap(MapWith(""));
  const float start[3] = {-3000.0f, 0.0f, 2000.0f}, dir[3] = {1.0f, 0.0f, 0.0f};
  gentity* r = Rocket(rocket_, start, dir);
  // Set by hand, as the rocket row has no acceleration time of its own. The remote flag then adds
  // 100 per frame to the starting 1000: 1100 after the first frame, 2000 after the tenth, and no
  // more after that.
  r->entityState.positionTrajectory.type = 1;
  G_Missile(r)->flags |= MISSILE_REMOTE;
  std::vector<float> speeds;
  for (int32_t i = 0; i < 12; ++i) {
    Frame();
    speeds.push_back(r->entityState.positionTrajectory.delta[0]);
  }
  EXPECT_NEAR(speeds[0], 1100.0f, 0.01f);
  EXPECT_NEAR(speeds[8], 1900.0f, 0.01f);
  EXPECT_NEAR(speeds[9], 2000.0f, 0.01f);
  EXPECT_NEAR(speeds[11], 2000.0f, 0.01f);
  // Without a controller holding the boost, no boost is armed or used.
  EXPECT_FALSE(G_Missile(r)->flags & MISSILE_BOOST_USED);
}

// A thrown knife meets the players where its thrower saw them: the target has since stepped
// out of its path, but the knife flies against where the target stood when the thrower's
// command was made. A grenade thrown the same way is traced against where players are now.
TEST_F(MissileFlight, AThrownKnifeHitsWhereItsThrowerSawThePlayer) {
  LoadWeapons();
  InstallMap(MapWith(""));
  QzTest_FreshSettings();
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0, "");
  Dvar_DefineInt("sv_testValue", 400, 0, 400, 0, "");
  level.maxClients = 18;
  struct Case {
    const char* what;
    bool knife;
    bool hit;
  } cases[] = {{"a throwing knife", true, true}, {"a frag grenade", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The map is installed once for both cases, so the entities and damage calls of the first have
    // to be cleared here.
    ResetEntities();
    g_damageCalls.clear();
    svs.clientCount = 4;
    for (int32_t n : {1, 2}) svs.clients[n].state = CS_ACTIVE;
    gentity* target = Player(1, 200.0f, 0.0f, 2);
    gentity* thrower = Player(2, -300.0f, 0.0f, 1);
    for (int32_t n : {1, 2}) g_clients[n].session.sessionState = SESS_PLAYING;
    // Where the target stood 100 ms ago, the last it was archived.
    SV_ClearClientPositions();
    // The order matters: the target is archived at y 0 under a time 100 ms back, and only then
    // moved to y 300 and linked there. Archiving after the move would leave no trace of the old
    // place.
    svs.time = level.time - 100;
    SV_ArchiveClientPositions();
    const float now[3] = {200.0f, 300.0f, 0.0f};
    G_SetEntityOrigin(target, now);
    SV_LinkWorldEntity(&target->world);
    g_clients[2].playerState.lastCommandTime = level.time - 100;
    const float start[3] = {0.0f, 0.0f, 40.0f}, velocity[3] = {1500.0f, 0.0f, 0.0f};
    gentity* m = G_SpawnGrenade(thrower, start, velocity, c.knife ? knife_ : frag_, false, 5000);
    // Both weapons get the same offset, from the thrower's last command 100 ms ago. The different
    // outcomes therefore come from how the offset is used in flight, not from whether it was set.
    ASSERT_EQ(G_Missile(m)->timeOffset, -100);
    // At 75 units per frame the target's old place, 200 away, is reached in the third frame. The
    // path stays at y 0, so the target at y 300 can be hit only where it used to stand.
    for (int32_t i = 0; i < 6; ++i) {
      Frame();
      // Every frame puts the target back where it is now.
      ASSERT_FLOAT_EQ(target->world.origin[1], 300.0f);
    }
    const std::vector<DamageCall> hurt = CallsFor(1);
    EXPECT_EQ(!hurt.empty(), c.hit);
    for (const DamageCall& h : hurt) EXPECT_GT(h.damage, 0);
  }
  // The server state and the settings are global, so they are put back for the tests that run
  // after this one.
  svs.clientCount = 0;
  for (int32_t n : {1, 2}) svs.clients[n].state = CS_FREE;
  SV_ClearClientPositions();
  QzTest_FreshSettings();
}

}  // namespace
