// A grenade set off by script: the attacker the script names is the one its blast credits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/nav/ai_ent_handle.h"
#include "builtin_call.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/math.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_script_constants.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_explode.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

namespace {

using builtintest::Ent;
using builtintest::Method;

struct Hurt {
  int32_t victim, attacker, damage;
};
std::vector<Hurt> g_hurts;
void RecordDamage(gentity* v, gentity*, gentity* attacker, int32_t damage, int32_t, int32_t, uint32_t, bool,
                  const float*, const float*, int32_t, int32_t) {
  g_hurts.push_back({G_EntityNumber(v), attacker ? G_EntityNumber(attacker) : -1, damage});
}
void NoNotify(gentity*, ScrStringId name, int32_t argCount) { Scr_NotifyObject(0, name, argCount); }
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

class MissileDetonate : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    level.time = 10000;
    G_ResetEntityPool(0);
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText("name maps/mp/detonate.d3dbsp\n"
                                  "world -2048 -2048 -256 2048 2048 512\n"
                                  "material concrete 0x200000 1\n"
                                  "box -2048 -2048 -256 2048 2048 -8 mat concrete\n"
                                  "entity classname worldspawn\n",
                                  &map, &error))
        << error;
    image_ = CMS_InstallImage(map);
    ClearSectors();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    std::memset(g_clients, 0, sizeof(g_clients));
    g_hurts.clear();
    g_damageScriptCalls = {NoNotify, RecordDamage, RecordDamage, NoKill, NoKill};
    FFWWeaponDescription frag = weapontest::Weapon("frag_mp");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFW_PutI32(&frag.def, 1768, 256);  // explosion radius
    FFW_PutI32(&frag.def, 1772, 100);  // inner damage
    FFW_PutI32(&frag.def, 1776, 100);  // outer damage
    FFW_PutF32(&frag.def, 1780, 360.0f);  // cone angle: all round
    FFWWeaponDescription rocket = weapontest::Weapon("rocket_mp");
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_PROJECTILE);
    FFW_PutI32(&rocket.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    Load({frag, rocket});
    frag_ = weapontest::Packed(Register("frag_mp"));
    rocket_ = weapontest::Packed(Register("rocket_mp"));
  }
  void TearDown() override {
    G_ResetDamageScriptCalls();
    ClearSectors();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    image_.reset();
    Scr_ShutdownRuntime();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    WeaponFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  static void ClearSectors() {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    QzTest_ClearWorldSectors();
    for (uint32_t n = 0; n < ENTITY_COUNT; ++n) *CM_GetSectorLink(n) = SectorLink{};
  }
  // A connected player standing at x.
  static gentity* Player(int32_t n, float x) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->entityState.kind = ET_PLAYER;
    e->world.number = n;
    e->world.type = ET_PLAYER;
    e->damageable = 1;
    e->health = 100;
    e->handlerRow = ENT_HANDLER_PLAYER;
    e->gameClient = &g_clients[n];
    g_clients[n].session.connectState = CON_CONNECTED;
    PlayerState& ps = g_clients[n].playerState;
    ps.entityNumber = n;
    ps.vehicleEnt = NoEntityNumber;
    ps.turretEnt = NoEntityNumber;
    ps.returnGrenadeOwner = NoEntityNumber;
    ps.moverEnt = NoEntityNumber;
    ps.eyeHeight = 60.0f;
    e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    e->world.contents = 0x2000000;
    const float origin[3] = {x, 0.0f, 0.0f};
    G_SetEntityOrigin(e, origin);
    Math_Vec3Copy(origin, ps.position);
    SV_LinkWorldEntity(&e->world);
    return e;
  }
  CmsImageHandle image_;
  uint32_t frag_ = 0;
  uint32_t rocket_ = 0;
};

TEST_F(MissileDetonate, TheBlastIsCreditedToTheAttackerTheScriptNames) {
  gentity* thrower = Player(1, -1000.0f);
  gentity* named = Player(2, 1000.0f);
  gentity* victim = Player(3, 40.0f);
  const float start[3] = {0, 0, 16};
  const float still[3] = {0, 0, 0};
  gentity* g = G_SpawnGrenade(thrower, start, still, frag_, false, 0);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(G_MissileParent(g), thrower);
  EXPECT_EQ(Method(GScr_MissileDetonate, g, {Ent(named)}).errors, 0u);
  EXPECT_FALSE(g->isLive);
  bool victimHurt = false;
  for (const Hurt& h : g_hurts) {
    if (h.victim != G_EntityNumber(victim)) continue;
    victimHurt = true;
    EXPECT_EQ(h.attacker, G_EntityNumber(named));
  }
  EXPECT_TRUE(victimHurt);
}

// Without an argument the thrower keeps the credit; an attacker that is no player or agent is
// refused and the grenade stays as it was.
TEST_F(MissileDetonate, WithoutAnAttackerTheThrowerKeepsTheCreditAndOthersAreRefused) {
  gentity* thrower = Player(1, -1000.0f);
  Player(3, 40.0f);
  const float start[3] = {0, 0, 16};
  const float still[3] = {0, 0, 0};
  gentity* plain = G_Spawn();
  gentity* g = G_SpawnGrenade(thrower, start, still, frag_, false, 0);
  EXPECT_EQ(Method(GScr_MissileDetonate, g, {Ent(plain)}).errors, 1u);
  EXPECT_TRUE(g->isLive);
  EXPECT_EQ(G_MissileParent(g), thrower);
  EXPECT_TRUE(g_hurts.empty());
  EXPECT_EQ(Method(GScr_MissileDetonate, g, {}).errors, 0u);
  EXPECT_FALSE(g->isLive);
  ASSERT_FALSE(g_hurts.empty());
  for (const Hurt& h : g_hurts) EXPECT_EQ(h.attacker, G_EntityNumber(thrower));
}

// Only a grenade can be set off: a rocket and an entity that is no missile are refused and
// stay as they were.
TEST_F(MissileDetonate, OnlyAGrenadeIsSetOff) {
  gentity* shooter = Player(1, -1000.0f);
  Player(3, 40.0f);
  const float start[3] = {0, 0, 16};
  const float forward[3] = {1, 0, 0};
  const float still[3] = {0, 0, 0};
  gentity* rocket = G_LaunchRocket(shooter, rocket_, start, forward, still, nullptr, true);
  ASSERT_NE(rocket, nullptr);
  ASSERT_EQ(rocket->entityState.kind, ET_MISSILE);
  gentity* plain = G_Spawn();
  plain->entityState.kind = ET_GENERAL;
  plain->entityState.weapon = frag_;  // a grenade's weapon does not make it a missile
  for (gentity* self : {rocket, plain}) {
    SCOPED_TRACE(G_EntityNumber(self));
    EXPECT_EQ(Method(GScr_MissileDetonate, self, {}).errors, 1u);
    EXPECT_TRUE(self->isLive);
  }
  EXPECT_TRUE(g_hurts.empty());
}

// Every way a grenade goes off credits its blast to the right attacker and gives back the
// handles it took: over a match thousands of missiles share the one pool of entity handles.
TEST_F(MissileDetonate, EachWayOfGoingOffCreditsItsAttackerAndHoldsNoHandles) {
  gentity* thrower = Player(1, -1000.0f);
  gentity* named = Player(2, 1000.0f);
  gentity* victim = Player(3, 40.0f);
  // The world entity as the map's worldspawn leaves it.
  gentity* world = &g_entities[WorldEntityNumber];
  world->entityState.entityNum = WorldEntityNumber;
  world->world.number = WorldEntityNumber;
  world->isLive = 1;
  // A scripted agent, the other kind of attacker a script may name.
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT];
  agent->isLive = 1;
  agent->entityState.entityNum = ENTITY_FIRST_AGENT;
  agent->world.number = ENTITY_FIRST_AGENT;
  agent->agentRec = &g_agents[0];
  const float start[3] = {0, 0, 16};
  const float still[3] = {0, 0, 0};
  const struct {
    const char* how;
    std::vector<ScrValue> args;
    int32_t attacker;
  } cases[] = {
      {"its own fuse", {}, 1},
      {"a named attacker", {Ent(named)}, 2},
      {"an agent as attacker", {Ent(agent)}, ENTITY_FIRST_AGENT},
      {"the world as attacker", {Scr_MakeUndefined()}, WorldEntityNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    g_hurts.clear();
    const int32_t before = EntHandle_UsedSlotCount();
    gentity* g = G_SpawnGrenade(thrower, start, still, frag_, false, 0);
    ASSERT_NE(g, nullptr);
    if (c.args.empty())
      G_ExplodeMissileThink(g);
    else
      EXPECT_EQ(Method(GScr_MissileDetonate, g, c.args).errors, 0u);
    EXPECT_FALSE(g->isLive);
    EXPECT_EQ(EntHandle_UsedSlotCount(), before);
    int32_t hits = 0;
    for (const Hurt& h : g_hurts) {
      if (h.victim != G_EntityNumber(victim)) continue;
      ++hits;
      EXPECT_EQ(h.attacker, c.attacker);
    }
    EXPECT_EQ(hits, 1);
    victim->health = 100;
  }
}

// A match throws far more grenades than the handle pool has slots: every one that goes off
// must give its slots back, or the map drops once the pool runs out.
TEST_F(MissileDetonate, ThousandsOfGrenadesNeverRunTheHandlePoolOut) {
  gentity* thrower = Player(1, -1000.0f);
  const float start[3] = {0, 0, 16};
  const float still[3] = {0, 0, 0};
  const int32_t before = EntHandle_UsedSlotCount();
  for (int32_t i = 0; i < ENT_HANDLE_COUNT + 500; ++i) {
    gentity* g = G_SpawnGrenade(thrower, start, still, frag_, false, 0);
    ASSERT_NE(g, nullptr);
    G_ExplodeMissileThink(g);
    ASSERT_FALSE(g->isLive);
    // A frame of the general entities lets the explosion's event entity go once its event is out.
    level.time += 50;
    ++level.frameNum;
    for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n)
      if (g_entities[n].isLive) G_RunEntity(&g_entities[n]);
  }
  EXPECT_EQ(EntHandle_UsedSlotCount(), before);
}

// A thrower that leaves after its grenade went off touches nothing of the grenade thrown next
// into the same record: that one's blast is still credited to its own thrower.
TEST_F(MissileDetonate, AThrowerLeavingLaterLeavesTheNextGrenadeInTheRecordItsCredit) {
  gentity* first = Player(1, -1000.0f);
  gentity* second = Player(2, 1000.0f);
  gentity* victim = Player(3, 40.0f);
  const float start[3] = {0, 0, 16};
  const float still[3] = {0, 0, 0};
  gentity* g = G_SpawnGrenade(first, start, still, frag_, false, 0);
  ASSERT_NE(g, nullptr);
  const int32_t number = G_EntityNumber(g);
  G_ExplodeMissileThink(g);
  ASSERT_FALSE(g->isLive);
  level.time += ENTITY_REUSE_DELAY_MS;
  gentity* next = G_SpawnGrenade(second, start, still, frag_, false, 0);
  ASSERT_EQ(G_EntityNumber(next), number);  // the pool hands the same record out again
  G_ReleaseEntity(first);
  ASSERT_EQ(G_MissileParent(next), second);
  g_hurts.clear();
  victim->health = 100;
  G_ExplodeMissileThink(next);
  int32_t hits = 0;
  for (const Hurt& h : g_hurts) {
    if (h.victim != G_EntityNumber(victim)) continue;
    ++hits;
    EXPECT_EQ(h.attacker, G_EntityNumber(second));
  }
  EXPECT_EQ(hits, 1);
}

}  // namespace
