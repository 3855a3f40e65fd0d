// Radius damage by distance and visibility, the reach of entities that are no players, the
// cone, knockback by stance, and the flashbang's falloff and facing.
#include <cmath>

#include "builtin_call.h"
#include "bullet_world_fixture.h"
#include "core/math.h"
#include "game/builtins/gscr_handlers.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_scriptable.h"

using namespace bullettest;

namespace {

class RadiusDamage : public BulletWorld {
 protected:
  static std::string MapWith(const std::string& shapes) {
    return "name maps/mp/blast.d3dbsp\n"
           "world -2048 -2048 -256 2048 2048 512\n"
           "material concrete 0x200000 1\n"
           "box -2048 -2048 -256 2048 2048 -8 mat concrete\n" +
           shapes + "entity classname worldspawn\n";
  }
  static void Blast(const float* origin, float radius, float coneCos = -1.0f, const float* coneDir = nullptr,
                    gentity* attacker = &g_entities[WorldEntityNumber]) {
    G_RadiusDamage(origin, nullptr, attacker, 100.0f, 0.0f, radius, coneCos, coneDir, nullptr, 5, 0, false);
  }
};

TEST_F(RadiusDamage, DamageFallsWithDistanceToTheBox) {
  Load({});
  InstallMap(MapWith(""));
  struct Case {
    float x;
    int32_t damage;  // 0: not hurt
  } cases[] = {
      {5.0f, 100},    // the blast inside the box
      {115.0f, 75},   // 100 from the box's face
      {315.0f, 25},
      {420.0f, 0},    // beyond the radius
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ResetEntities();
    g_damageCalls.clear();
    gentity* p = Player(1, c.x, 0.0f, 2);
    const float origin[3] = {0.0f, 0.0f, 30.0f};
    EXPECT_EQ(G_DamageVisibility(p, nullptr, origin, -1.0f, nullptr, RADIUS_DAMAGE_CONTENTS), 1.0f);
    Blast(origin, 400.0f);
    const std::vector<DamageCall> calls = CallsFor(1);
    if (c.damage == 0) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].damage, c.damage, 1);
    EXPECT_EQ(calls[0].dflags, 5);
    EXPECT_EQ(calls[0].meansOfDeath, 5);
    // From the blast to the player's feet, raised by 24.
    EXPECT_FLOAT_EQ(calls[0].dir[0], c.x);
    EXPECT_FLOAT_EQ(calls[0].dir[1], 0.0f);
    EXPECT_FLOAT_EQ(calls[0].dir[2], 0.0f - 30.0f + 24.0f);
  }
}

TEST_F(RadiusDamage, NonPlayersAreReachedOnlyWithin256Units) {
  Load({});
  InstallMap(MapWith(""));
  gentity* nearBarrel = Thing(200.0f, 0.0f, 30.0f, 8.0f);
  gentity* farBarrel = Thing(0.0f, 308.0f, 30.0f, 8.0f);
  Player(1, -315.0f, 0.0f, 2);
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  Blast(origin, 400.0f);
  EXPECT_LT(nearBarrel->health, 1000);
  EXPECT_EQ(farBarrel->health, 1000);
  EXPECT_EQ(CallsFor(1).size(), 1u);
}

TEST_F(RadiusDamage, WithoutAnAttackerNothingHappens) {
  Load({});
  InstallMap(MapWith(""));
  gentity* barrel = Thing(50.0f, 0.0f, 30.0f, 8.0f);
  Player(1, 60.0f, 60.0f, 2);
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  Blast(origin, 400.0f, -1.0f, nullptr, nullptr);
  EXPECT_EQ(barrel->health, 1000);
  EXPECT_TRUE(g_damageCalls.empty());
}

// A low wall hides the centre and the lower side points of a player: 2 of 5 points remain.
TEST_F(RadiusDamage, PlayersTakeTheShareOfTheirFivePointsTheBlastSees) {
  Load({});
  struct Case {
    const char* what;
    std::string wall;
    float visibility;
  } cases[] = {
      {"open", "", 1.0f},
      {"low wall", "box 95 -100 -8 105 100 40 mat concrete\n", 2.0f / 3.0f},
      // The low wall, and a high one hiding the side at y = -15: only the upper point at +15.
      {"low wall and one side hidden",
       "box 95 -100 -8 105 100 40 mat concrete\nbox 95 -100 -8 105 -1 200 mat concrete\n", 1.0f / 3.0f},
      {"full wall", "box 95 -100 -8 105 100 200 mat concrete\n", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallMap(MapWith(c.wall));
    g_damageCalls.clear();
    gentity* p = Player(1, 200.0f, 0.0f, 2);
    const float origin[3] = {0.0f, 0.0f, 30.0f};
    EXPECT_NEAR(G_DamageVisibility(p, nullptr, origin, -1.0f, nullptr, RADIUS_DAMAGE_CONTENTS), c.visibility,
                1e-5f);
    Blast(origin, 400.0f);
    const int32_t full = static_cast<int32_t>((1.0f - 185.0f / 400.0f) * 100.0f);
    const std::vector<DamageCall> calls = CallsFor(1);
    if (c.visibility == 0.0f) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_NEAR(calls[0].damage, full * c.visibility, 1.0f);
    }
  }
}

TEST_F(RadiusDamage, OtherEntitiesAreAllOrNothing) {
  Load({});
  // A wall hides the crate's centre but not its top corner points.
  InstallMap(MapWith("box 95 -100 -8 105 100 50 mat concrete\n"));
  gentity* bigCrate = Thing(200.0f, 0.0f, 40.0f, 40.0f);   // wide enough for corner points
  gentity* smallCan = Thing(200.0f, 300.0f, 20.0f, 10.0f);  // only its centre
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  EXPECT_EQ(G_DamageVisibility(bigCrate, nullptr, origin, -1.0f, nullptr, RADIUS_DAMAGE_CONTENTS), 1.0f);
  gentity* behind = Thing(200.0f, 0.0f, 20.0f, 10.0f);
  EXPECT_EQ(G_DamageVisibility(behind, nullptr, origin, -1.0f, nullptr, RADIUS_DAMAGE_CONTENTS), 0.0f);
  EXPECT_EQ(G_DamageVisibility(smallCan, nullptr, origin, -1.0f, nullptr, RADIUS_DAMAGE_CONTENTS), 1.0f);
}

TEST_F(RadiusDamage, TheConeLeavesOutWhatLiesBehindIt) {
  Load({});
  InstallMap(MapWith(""));
  Player(1, 200.0f, 0.0f, 2);
  Player(2, -200.0f, 0.0f, 2);
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  Blast(origin, 400.0f, 0.5f, dir);
  EXPECT_EQ(CallsFor(1).size(), 1u);
  EXPECT_TRUE(CallsFor(2).empty());
}

// A damage callback that starts a second blast elsewhere: the outer blast still reaches every
// player it found, each once, and the inner blast its own.
TEST_F(RadiusDamage, ABlastStartedFromADamageCallbackLeavesTheOuterBlastWhole) {
  Load({});
  InstallMap(MapWith(""));
  for (int32_t n = 1; n <= 3; ++n) Player(n, 100.0f * static_cast<float>(n), 0.0f, 2);
  for (int32_t n = 4; n <= 7; ++n) Player(n, 100.0f * static_cast<float>(n - 3), 1500.0f, 2);
  static bool nested;
  nested = false;
  g_damageScriptCalls.playerDamage = [](gentity* v, gentity* i, gentity* a, int32_t damage, int32_t dflags,
                                        int32_t mod, uint32_t w, bool alt, const float* point, const float* dir,
                                        int32_t hit, int32_t offset) {
    RecordPlayerDamage(v, i, a, damage, dflags, mod, w, alt, point, dir, hit, offset);
    if (nested) return;
    nested = true;
    const float far[3] = {0.0f, 1500.0f, 30.0f};
    G_RadiusDamage(far, nullptr, &g_entities[WorldEntityNumber], 100.0f, 0.0f, 450.0f, -1.0f, nullptr, nullptr, 5,
                   0, false);
  };
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  Blast(origin, 400.0f);
  for (int32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(CallsFor(n).size(), 1u);
  }
}

// Damage beyond an int32 saturates instead of wrapping to a negative amount.
TEST_F(RadiusDamage, AHugeBlastSaturates) {
  Load({});
  InstallMap(MapWith(""));
  Player(1, 5.0f, 0.0f, 2);
  const float origin[3] = {0.0f, 0.0f, 30.0f};
  G_RadiusDamage(origin, nullptr, &g_entities[WorldEntityNumber], 1e12f, 0.0f, 400.0f, -1.0f, nullptr, nullptr, 5, 0,
                 false);
  const std::vector<DamageCall> calls = CallsFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_GT(calls[0].damage, 1000000000);
}

// The sight methods ask how much of the entity a point sees: one sees through what only stops
// solid sight (content 0x800), the other through clip and other soft contents; both look past the
// entity itself and past the one the script names.
TEST_F(RadiusDamage, SightFromAPointStopsAtTheContentsOfEachMethod) {
  Load({});
  struct Case {
    const char* what;
    int32_t wallContents;  // 0: no wall
    bool blocker;          // a solid entity between the point and the target
    bool ignoreBlocker;
    float sight, solid;
  } cases[] = {
      {"open", 0, false, false, 1.0f, 1.0f},
      {"solid wall", 0x1, false, false, 0.0f, 0.0f},
      {"clip", 0x10, false, false, 0.0f, 1.0f},
      {"content 0x2000", 0x2000, false, false, 0.0f, 1.0f},
      {"content 0x800000", 0x800000, false, false, 0.0f, 1.0f},
      {"sight blocker", 0x800, false, false, 1.0f, 0.0f},
      {"entity between", 0, true, false, 0.0f, 0.0f},
      {"entity between, ignored", 0, true, true, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string wall = c.wallContents ? "material wall 0 " + std::to_string(c.wallContents) +
                                                  "\nbox 95 -100 -8 105 100 200 mat wall\n"
                                            : "";
    InstallMap(MapWith(wall));
    gentity* target = Thing(200.0f, 0.0f, 20.0f, 10.0f);  // small: its centre alone is looked at
    gentity* blocker = c.blocker ? Thing(100.0f, 0.0f, 20.0f, 12.0f) : nullptr;
    std::vector<ScrValue> args = {SvVector(0.0f, 0.0f, 20.0f)};
    if (c.ignoreBlocker) args.push_back(builtintest::Ent(blocker));
    const builtintest::CallResult sight = builtintest::Method(GScr_EntSightFraction, target, args);
    EXPECT_EQ(sight.errors, 0u);
    EXPECT_EQ(sight.value, "float " + std::to_string(static_cast<int32_t>(c.sight)));
    args = {SvVector(0.0f, 0.0f, 20.0f)};
    if (c.ignoreBlocker) args.push_back(builtintest::Ent(blocker));
    const builtintest::CallResult solid = builtintest::Method(GScr_EntSightFractionSolid, target, args);
    EXPECT_EQ(solid.errors, 0u);
    EXPECT_EQ(solid.value, "float " + std::to_string(static_cast<int32_t>(c.solid)));
  }
}

// A player is looked at by its five points: behind a low wall two of them remain.
TEST_F(RadiusDamage, SightOfAPlayerIsTheShareOfItsPointsAndBadArgumentsAreRefused) {
  Load({});
  InstallMap(MapWith("box 95 -100 -8 105 100 40 mat concrete\n"));
  gentity* p = Player(1, 200.0f, 0.0f, 2);
  const builtintest::CallResult seen =
      builtintest::Method(GScr_EntSightFraction, p, {SvVector(0.0f, 0.0f, 30.0f), Scr_MakeUndefined()});
  EXPECT_EQ(seen.errors, 0u);
  EXPECT_EQ(seen.value, "float 0.666666687");
  EXPECT_EQ(builtintest::Method(GScr_EntSightFraction, p, {}).errors, 1u);
  EXPECT_EQ(builtintest::Method(GScr_EntSightFraction, p, {SvVector(0.0f, 0.0f, 30.0f), SvInt(3)}).errors, 1u);
  EXPECT_EQ(builtintest::Method(GScr_EntSightFractionSolid, p, {SvFloat(3.0f)}).errors, 1u);
}

struct Flash {
  int32_t entity;
  float origin[3];
  float falloff;
  float facing;
};
std::vector<Flash> g_flashes;
void RecordFlash(gentity* ent, ScrStringId, int32_t argCount) {
  ASSERT_EQ(argCount, 5);
  Flash f{G_EntityNumber(ent), {}, g_vm.top[-1].u.floatValue, g_vm.top[-2].u.floatValue};
  for (int32_t i = 0; i < 3; ++i) f.origin[i] = g_vm.top[0].u.vectorValue[i];
  g_flashes.push_back(f);
  for (int32_t i = 0; i < argCount; ++i) Scr_Release(*g_vm.top--);
}

TEST_F(RadiusDamage, FlashbangsFallOffPastTheInnerRadiusAndMeasureFacing) {
  Load({});
  InstallMap(MapWith("box 395 -100 -8 405 100 200 mat concrete\n"));
  g_flashes.clear();
  g_flashbangNotify = RecordFlash;
  struct Case {
    float x, y;
    float yaw;  // of the view
    bool flashed;
    float falloff;
    float facing;
  } cases[] = {
      {50.0f, 0.0f, 180.0f, true, 1.0f, 1.0f},     // inside the inner radius, looking at the blast
      {300.0f, 0.0f, 0.0f, true, 0.5f, 0.0f},      // half way out, looking away
      {-300.0f, 0.0f, 90.0f, true, 0.5f, 0.5f},    // half way out, looking across
      {600.0f, 0.0f, 180.0f, false, 0.0f, 0.0f},   // beyond the radius
      {450.0f, 0.0f, 180.0f, false, 0.0f, 0.0f},   // behind the wall
  };
  const float origin[3] = {0.0f, 0.0f, 60.0f};
  int32_t n = 1;
  for (const Case& c : cases) {
    gentity* p = Player(n++, c.x, c.y, 2);
    g_clients[G_EntityNumber(p)].playerState.viewAngles[1] = c.yaw;
    g_clients[G_EntityNumber(p)].playerState.position[2] = 0.0f;
  }
  G_FlashbangEntities(origin, 500.0f, 100.0f, nullptr, 1);
  g_flashbangNotify = [](gentity* e, ScrStringId name, int32_t count) {
    Scr_NotifyEntity(G_EntityNumber(e), 0, name, count);
  };
  n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const Flash* got = nullptr;
    for (const Flash& f : g_flashes)
      if (f.entity == n) got = &f;
    ++n;
    ASSERT_EQ(got != nullptr, c.flashed);
    if (!got) continue;
    EXPECT_NEAR(got->falloff, c.falloff, 0.06f);
    EXPECT_NEAR(got->facing, c.facing, 0.02f);
    EXPECT_FLOAT_EQ(got->origin[2], 60.0f);
  }
}

TEST(Knockback, ScalesByStanceCapsAtSixtyAndSetsTheMoveTimer) {
  struct Case {
    const char* what;
    uint32_t moveFlags;
    int32_t damage;
    int32_t moveTimer;
    uint32_t entityFlags;
    float speed;        // added along dir
    int32_t timerAfter;
    bool knockFlag;
  } cases[] = {
      {"standing", 0, 100, 0, 0, 30.0f * 4.0f, 60, true},
      {"crouched", MOVEF_CROUCH, 100, 0, 0, 15.0f * 4.0f, 50, true},
      {"prone", MOVEF_PRONE, 100, 0, 0, 2.0f * 4.0f, 50, true},
      {"capped", 0, 1000, 0, 0, 60.0f * 4.0f, 120, true},
      {"too little", MOVEF_PRONE, 40, 0, 0, 0.0f, 0, false},
      {"timer running", 0, 100, 30, 0, 30.0f * 4.0f, 30, false},
      {"on a turret", 0, 100, 0, 0x800, 0.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps{};
    ps.moveFlags = c.moveFlags;
    ps.moveTimer = c.moveTimer;
    ps.entityFlags = c.entityFlags;
    const float dir[3] = {0.0f, 1.0f, 0.0f};
    G_ApplyKnockback(nullptr, c.damage, dir, &ps);
    EXPECT_FLOAT_EQ(ps.velocity[1], c.speed);
    EXPECT_EQ(ps.moveTimer, c.timerAfter);
    EXPECT_EQ((ps.moveFlags & MOVEF_KNOCKBACK) != 0, c.knockFlag);
  }
}

// A scriptable's explosion event: the blast rises 80 units above the instance, credits its
// owner, spares the scriptable itself and, with the script filter set, every player.
TEST_F(RadiusDamage, AScriptableExplosionBlastsAboveTheInstanceForItsOwner) {
  Load({});
  InstallMap(MapWith(""));
  gentity* self = Thing(0.0f, 0.0f, 0.0f, 8.0f);
  gentity* owner = Player(2, -1000.0f, 0.0f, 1);
  ScriptableInstance in{};
  in.entityNumber = static_cast<uint16_t>(G_EntityNumber(self));
  EntHandle_Set(&in.owner, owner);
  ScriptablePartContext c{0, &in, 0, nullptr};
  ScriptableEventDef blast{};
  blast.kind = SCRIPTABLE_EVENT_EXPLOSION;
  blast.data.explosion.radius = 300;
  blast.data.explosion.minDamage = 0;
  blast.data.explosion.maxDamage = 100;
  struct Case {
    const char* what;
    uint16_t maxDamage;
    int32_t filter;
    int32_t damage;  // 0: not hurt
  } cases[] = {{"blast", 100, 0, 50}, {"no damage", 0, 0, 0}, {"players spared", 100, 1, 0}};
  // The attacker each hit names, as the scripts' damage callback receives it.
  static std::vector<int32_t> attackers;
  g_damageScriptCalls.playerDamage = [](gentity* v, gentity* i, gentity* a, int32_t damage, int32_t dflags,
                                        int32_t mod, uint32_t w, bool alt, const float* point, const float* dir,
                                        int32_t hit, int32_t offset) {
    attackers.push_back(a ? G_EntityNumber(a) : -1);
    RecordPlayerDamage(v, i, a, damage, dflags, mod, w, alt, point, dir, hit, offset);
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    g_damageCalls.clear();
    attackers.clear();
    self->health = 1000;
    blast.data.explosion.maxDamage = cs.maxDamage;
    g_radiusDamageScriptExclusion = cs.filter;
    // 150 units beside the point 80 above the instance: half the damage.
    gentity* p = Player(1, 150.0f, 0.0f, 2);
    p->world.box = Bounds{{0.0f, 0.0f, 80.0f}, {1.0f, 1.0f, 1.0f}};
    SV_LinkWorldEntity(&p->world);
    G_ScriptableExplode(&blast, &c);
    const std::vector<DamageCall> calls = CallsFor(1);
    if (cs.damage == 0) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_NEAR(calls[0].damage, cs.damage, 1);
      EXPECT_EQ(calls[0].meansOfDeath, MOD_EXPLOSIVE);
      EXPECT_EQ(attackers, std::vector<int32_t>{G_EntityNumber(owner)});
    }
    EXPECT_EQ(self->health, 1000);
    EXPECT_EQ(g_radiusDamageExcludeClients, 0);
  }
  // Without an owner the scriptable's own entity is credited.
  EntHandle_Set(&in.owner, nullptr);
  blast.data.explosion.maxDamage = 100;
  g_radiusDamageScriptExclusion = 0;
  attackers.clear();
  G_ScriptableExplode(&blast, &c);
  EXPECT_EQ(attackers, std::vector<int32_t>{G_EntityNumber(self)});
}

}  // namespace
