// Trigger spawn functions with their keys, the means-of-death filter of damage triggers, their
// threshold and accumulation, hurt trigger toggling and the team test.
#include <gtest/gtest.h>

#include <cstring>

#include "common/fixture_resets.h"
#include "core/error.h"
#include "entity_pool_fixture.h"
#include "game/players/p_game_client.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_triggers.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"

namespace {

// Keys are written straight into the global g_spawnVars, a spawn function reads them to set up a
// trigger, and the tests then drive that trigger through the g_entityHandlers row it was given.
// Keys must therefore run before the spawn function. The damage tests also start the script
// runtime and shut it down again themselves. The means-of-death filter and the team test are
// called directly.
class Triggers : public EntityPoolFixture {
 protected:
  void TearDown() override {
    g_spawnVars = SpawnVarStore{};
    EntityPoolFixture::TearDown();
  }
  // A block of the level's entity list with the keys (canonical id, value).
  static void Keys(std::initializer_list<std::pair<uint32_t, const char*>> keys) {
    // Starting from an empty store keeps out the keys of an earlier block. The values are held as
    // pointers, so they must outlast the spawn call, as the tests' literals do.
    g_spawnVars = SpawnVarStore{};
    g_spawnVars.valid = 1;
    for (const auto& [key, value] : keys) g_spawnVars.vars[g_spawnVars.count++] = {key, value};
  }
};

TEST_F(Triggers, RadiusTriggerIsACylinderOfItsKeys) {
  Keys({{476, "64"}, {272, "128"}});
  gentity* t = G_Spawn();
  G_SpawnTriggerRadius(t);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TRIGGER_TOUCH);
  EXPECT_EQ(t->world.shape, 1);
  EXPECT_FLOAT_EQ(t->world.box.halfSize[0], 64.0f);
  // The cylinder stands on its origin: a height of 128 becomes a middle of 64 and a half size of
  // 64, reaching from 0 to 128.
  EXPECT_FLOAT_EQ(t->world.box.midPoint[2], 64.0f);
  EXPECT_FLOAT_EQ(t->world.box.halfSize[2], 64.0f);
  EXPECT_EQ(t->world.contents, 0x40000000);
  EXPECT_FALSE(t->spawnflags & 0x40);
}

TEST_F(Triggers, MissingKeysAreDropErrors) {
  Keys({{476, "64"}});
  gentity* t = G_Spawn();
  const float origin[3] = {1, 2, 3};
  G_SetEntityOrigin(t, origin);
  // The radius is there, so the height is the first key found missing. The message names the
  // trigger's kind and its origin, which is why the origin is set first.
  EXPECT_TRUE(QzTest_Unwound([t] { G_SpawnTriggerRadius(t); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "height not specified for trigger_radius at (1 2 3)");
  Com_ResetErrorStateForTest();
  Keys({});
  // A disk asks for a radius but has no height key, so the radius is what an empty block lacks.
  EXPECT_TRUE(QzTest_Unwound([t] { G_SpawnTriggerDisk(t); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "radius not specified for trigger_disk at (1 2 3)");
}

TEST_F(Triggers, TouchContentsFollowSpawnflags) {
  Keys({{476, "10"}, {272, "10"}, {766, "0"}});
  gentity* t = G_Spawn();
  t->spawnflags = 8 | 1 | 4;
  G_SpawnTriggerRadius(t);
  // With these flags the contents are two other bits, and the 0x40000000 of a trigger without
  // flags is gone.
  EXPECT_EQ(t->world.contents, 0x40000 | 0x100000);
  EXPECT_TRUE(t->spawnflags & 0x40);  // a fire-once delay of 0 fires once
}

TEST_F(Triggers, DiskReachesPastItsRadius) {
  Keys({{476, "100"}});
  gentity* t = G_Spawn();
  G_SpawnTriggerDisk(t);
  EXPECT_EQ(t->world.shape, 2);
  // The box is 64 wider than the radius key: 100 + 64 = 164. Up and down it reaches 100,000, in
  // place of a height key.
  EXPECT_FLOAT_EQ(t->world.box.halfSize[0], 164.0f);
  EXPECT_FLOAT_EQ(t->world.box.halfSize[2], 100000.0f);
}

TEST_F(Triggers, HurtTriggerDefaultsAndToggles) {
  Keys({});
  gentity* t = G_Spawn();
  G_SpawnTriggerHurt(t);
  EXPECT_EQ(t->dmg, 5);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TRIGGER_HURT_ON);
  // On and off are two handler rows, not a flag: each use moves the trigger to the other row, so
  // the handler must be looked up again before the next call.
  g_entityHandlers[t->handlerRow].onUse(t, nullptr, nullptr);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TRIGGER_HURT_OFF);
  g_entityHandlers[t->handlerRow].onUse(t, nullptr, nullptr);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TRIGGER_HURT_ON);
  gentity* off = G_Spawn();
  // Spawnflag 1 makes the trigger start switched off.
  off->spawnflags = 1;
  G_SpawnTriggerHurt(off);
  EXPECT_EQ(off->handlerRow, ENT_HANDLER_TRIGGER_HURT_OFF);
  // Without a touch handler, an entity that touches a switched-off trigger is not hurt by it.
  EXPECT_EQ(g_entityHandlers[ENT_HANDLER_TRIGGER_HURT_OFF].onTouch, nullptr);
}

TEST_F(Triggers, UseTriggerHints) {
  struct Case {
    const char* hint;
    int32_t type;
  } cases[] = {{"HINT_ACTIVATE", 2}, {"hint_activate", 2}, {"HINT_INHERIT", -1}, {"Hint_Friendly", 4}, {"odd", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    Keys({{742, c.hint}});
    gentity* t = G_Spawn();
    G_SpawnTriggerUse(t);
    EXPECT_EQ(t->entityState.typeWords[0], c.type);
    EXPECT_EQ(t->world.contents, TRIGGER_USE_CONTENTS);
    // A new trigger is not tied to a single user, and that is written as NoEntityNumber because 0
    // is an entity number too.
    EXPECT_EQ(t->kindData.words[TRIGGER_WORD_SINGLE_USER], NoEntityNumber);
    EXPECT_EQ(t->handlerRow, ENT_HANDLER_PLAIN);
  }
}

TEST_F(Triggers, DamageFilterByMeansOfDeath) {
  // Each flag bit refuses a group of damage kinds, and what no set bit names is accepted. Bit 1
  // stops pistol but not rifle bullets, bit 8 stops both explosives and explosive bullets but not
  // melee, and even with all nine bits of 0x1FF set MOD_IMPACT gets through.
  struct Case {
    int32_t spawnflags;
    int32_t mod;
    bool accepted;
  } cases[] = {
      {0, MOD_PISTOL_BULLET, true},     {1, MOD_PISTOL_BULLET, false},  {1, MOD_RIFLE_BULLET, true},
      {2, MOD_RIFLE_BULLET, false},     {4, MOD_GRENADE_SPLASH, false}, {4, MOD_EXPLOSIVE, true},
      {8, MOD_EXPLOSIVE_BULLET, false}, {8, MOD_EXPLOSIVE, false},      {8, MOD_MELEE, true},
      {0x10, MOD_GRENADE, true},        {0x10, MOD_PROJECTILE_SPLASH, false}, {0x20, MOD_MELEE, false},
      {0x100, MOD_FALLING, false},      {0x100, MOD_HEAD_SHOT, true},   {0x1FF, MOD_IMPACT, true},
  };
  gentity* t = G_Spawn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spawnflags * 100 + c.mod);
    t->spawnflags = c.spawnflags;
    EXPECT_EQ(G_TriggerDamageAcceptsMod(t, c.mod), c.accepted);
  }
}

// Damage without an attacker (the world's, a script's radius damage) still sets a damage trigger
// off while scripts run: the world is its activator.
TEST_F(Triggers, DamageWithoutAnAttackerIsTheWorldsWhileScriptsRun) {
  QzTest_FreshScriptStrings();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  ASSERT_TRUE(Scr_IsRunning());
  Keys({});
  gentity* t = G_Spawn();
  G_SpawnTriggerDamage(t);
  level.pendingTriggerCount = 0;
  // The pain handler is called directly with a null attacker. With neither a threshold nor an
  // accumulation key, one hit of 60 is enough to queue the trigger.
  g_entityHandlers[t->handlerRow].onPain(t, nullptr, 60, nullptr, MOD_RIFLE_BULLET, nullptr, 0, 0, false);
  ASSERT_EQ(level.pendingTriggerCount, 1);
  EXPECT_EQ(level.pendingTriggers[0].triggerNum, G_EntityNumber(t));
  EXPECT_EQ(level.pendingTriggers[0].activatorNum, WorldEntityNumber);
  // The queued entry is dropped before the script runtime goes, so none is left for scripts that
  // no longer run.
  level.pendingTriggerCount = 0;
  Scr_ShutdownRuntime();
  Scr_ShutdownSystem();
  Scr_InitVariables();
  QzTest_FreshScriptStrings();
  EXPECT_FALSE(Scr_IsRunning());
}

// Hits arrive through the game's damage entry, which takes them off health before the trigger's
// pain handler counts them.
TEST_F(Triggers, DamageThresholdAndAccumulation) {
  // The damage entry notifies the script of each hit.
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  auto hit = [](gentity* t, int32_t damage) {
    G_DamageEntity(t, nullptr, nullptr, nullptr, nullptr, damage, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  };
  // Key 763 is the least damage a single hit must do. At 49 against 50 the hit does not count, and
  // the handler puts back the health that the damage entry took off.
  Keys({{763, "50"}});
  gentity* t = G_Spawn();
  G_SpawnTriggerDamage(t);
  ASSERT_NE(g_entityHandlers[t->handlerRow].onPain, nullptr);
  hit(t, 49);
  EXPECT_EQ(t->health, TRIGGER_DAMAGE_HEALTH);

  // Key 735 is the damage to add up before firing, and the missing health is the running total.
  // The first 60 stays below 100; the second makes 120, so the trigger fires and health is full
  // again, with the extra 20 not carried over.
  Keys({{735, "100"}});
  gentity* a = G_Spawn();
  G_SpawnTriggerDamage(a);
  hit(a, 60);
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH - 60);
  hit(a, 60);
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH);  // fired and counts again
  // Refused kinds change nothing.
  a->spawnflags = 2;
  // Spawnflag 2 refuses rifle bullets, the kind that hit sends, so the 60 already taken off is
  // given back.
  hit(a, 60);
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH);
  // Not even a refused hit past all its health, which the damage entry cuts off at -999: the trigger
  // still fires on the second 60 after it.
  hit(a, 40000);
  // Adding the damage back would not do here: -999 + 40,000 is 39,001, whatever the health was
  // before the hit.
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH);
  a->spawnflags = 0;
  // With the flag cleared the count starts from nothing, so the refused hits have left no part of
  // their damage in it.
  hit(a, 60);
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH - 60);
  hit(a, 60);
  EXPECT_EQ(a->health, TRIGGER_DAMAGE_HEALTH);
  Scr_ShutdownRuntime();
  Scr_ShutdownSystem();
  Scr_InitVariables();
  QzTest_FreshScriptStrings();
}

TEST_F(Triggers, ClientsShareTeam) {
  static GameClient clients[2];
  std::memset(static_cast<void*>(clients), 0, sizeof(clients));
  gentity& a = *G_Spawn();
  gentity& b = *G_Spawn();
  a.gameClient = &clients[0];
  b.gameClient = &clients[1];
  EXPECT_FALSE(G_ClientsShareTeam(&a, &b));  // team 0 is nobody's team
  clients[0].session.netInfo.team = clients[1].session.netInfo.team = TEAM_AXIS;
  EXPECT_TRUE(G_ClientsShareTeam(&a, &b));
  clients[1].session.netInfo.team = TEAM_ALLIES;
  EXPECT_FALSE(G_ClientsShareTeam(&a, &b));
  b.gameClient = nullptr;
  // An entity without a client shares a team with nobody, whatever team the other one is on.
  EXPECT_FALSE(G_ClientsShareTeam(&a, &b));
  // The clients belong to this test, so the entity lets go of its client before the pool is torn
  // down.
  a.gameClient = nullptr;
}

}  // namespace
