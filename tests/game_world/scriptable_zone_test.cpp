// Scriptable definitions written by the fastfile writer and loaded through the real database:
// the loaded parts, states and events as described, and an instance of the loaded definition
// taking damage through its states, swapping to the loaded model and exploding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_fixture.h"
#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "database/asset_hash.h"
#include "database/assets/game_data.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_scriptable_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_scriptable_replication.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"

namespace {

// Damage mask shared by the states built here; the low six bits are set, and the loaded state is
// checked to carry the same value.
constexpr uint8_t kAll = 0x3F;

// Describes the definition that the tests load or deliberately spoil. Tests address its contents
// by position, so reordering parts, states or events breaks them: part 0 is "base" with states
// intact (0), dented (1) and gone (2), and part 1 is "lid".
FFWScriptableDescription Barrel() {
  FFWScriptableDescription s;
  s.name = "barrel";
  s.model = animtest::Model("barrel_intact", {animtest::Bone("tag_origin", -1, {0, 0, 0})});
  // Both counts have to stay within the number of parts, here two; the writer refuses a definition
  // that breaks this.
  s.serverPartCount = 2;
  s.replicatedPartCount = 1;
  FFWScriptablePart base;
  base.name = "base";
  base.flags = 2;  // replicated
  // The number before the event list is the state's health: 100 here, 50 for dented, 0 for gone.
  FFWScriptableState intact{"intact", "", kAll, 0, 0, 100, {}};
  FFWScriptableState dented{"dented", "tag_origin", kAll, 0, 0, 50, {}};
  FFWScriptableEvent swap;
  swap.kind = SCRIPTABLE_EVENT_MODEL;
  swap.model = animtest::Model("barrel_burst", {animtest::Bone("tag_origin", -1, {0, 0, 0})});
  // The model swap has to come first: tests read events[0] as the swap and events[1] as the
  // explosion, and one refusal case removes the model from events[0].
  dented.events = {swap, FFW_ScriptableExplosion(200, 10, 0, false)};
  // The 8 loads back as dueOffset and the first 500 as minDelayMs.
  FFWScriptableState gone{"gone", "", kAll, 0, 0, 0, {FFW_ScriptableTimedTransition(0, 8, 500, 500)}};
  base.states = {intact, dented, gone};
  FFWScriptablePart lid;
  lid.name = "lid";
  lid.states = {{"on", "", kAll, 0, 0, 10, {}}, {"off", "", kAll, 0, 0, 0, {}}};
  s.parts = {base, lid};
  return s;
}

// Joins the fastfile loader to a live script system and an empty entity pool, so a definition read
// from a zone can be spawned and damaged. State is mostly global, so TearDown resets what SetUp
// and the test body touched.
class ScriptableZone : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The hunk outlives a single test, so it is set up only when no earlier test has done so.
    if (!g_hunk.base) Hunk_Init();
    FastFileFixture::SetUp();
    // The static initialiser runs once per process, however many tests use the fixture.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    MT_Init();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    Scr_InitSystem();
    Scr_CreateRootObjects();
    Scr_CreateClassMaps(0);
    G_InitScriptConstants();
    EntHandle_Init();
    level = {};
    // Has to follow the wipe of level, which would otherwise put the time back to zero.
    level.time = 5000;
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
  }
  void TearDown() override {
    // Drops the pointer to map_ before map_ is emptied. Null also makes the loaded collision map
    // the source of instances, which is why that map is cleared before the instances are
    // initialised again.
    G_ScriptableSetMapData(nullptr);
    map_ = {};
    // The test's collision map goes with its zone, before the instances are emptied: instances
    // made from a map still loaded would keep definitions of the zone about to be unloaded.
    std::memset(&cm(), 0, sizeof(ClipMap));
    G_ScriptableInitInstances();
    EntHandle_Init();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  // Writes the definitions into one zone and loads it; a writer refusal comes back as its text.
  std::string LoadZone(const std::vector<FFWScriptableDescription>& defs) {
    FFWZone zone;
    std::string error;
    for (const FFWScriptableDescription& d : defs) {
      FFWNode header;
      if (!FFW_BuildScriptable(d, &header, &error)) return error;
      if (!FFW_AddDescribedAsset(&zone, ASSET_TYPE_SCRIPTABLE, header, &error)) return error;
    }
    FFWLayout layout;
    if (!FFW_LayOutZone(zone, &layout, &error)) return error;
    // Kept in a member, so the bytes outlive this call.
    stream_ = fftest::PlainStored(layout.stream);
    return Fatal([&] { ReadFromMemory(stream_); });
  }
  // Gives null when the database has no scriptable of that name, so callers assert on the result
  // before using it.
  static ScriptableDef* Find(const char* name) {
    XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_SCRIPTABLE, name);
    return e ? static_cast<ScriptableDef*>(e->header.data) : nullptr;
  }
  // Id 0 means no string and reads as empty text, so an unset name can be compared like any other.
  static const char* Text(uint32_t id) { return id ? ScrStr_ToText(static_cast<ScrStringId>(id)) : ""; }

  // Spawns a single instance of the definition without a collision map. The map data has to be set
  // before the instances are initialised, and they have to be initialised before spawning.
  void SpawnOne(ScriptableDef* def) {
    templates_.assign(1, ScriptableInstance{});
    templates_[0].def = def;
    templates_[0].targetname = ScrStr_FromTextUser1("thing");
    map_ = {};
    map_.instanceCount = 1;
    // Points into the vector's storage, so templates_ must not be resized while map_ is in use.
    map_.instances = templates_.data();
    G_ScriptableSetMapData(&map_);
    G_ScriptableInitInstances();
    G_ClearScriptableReplication();
    G_SpawnScriptables();
  }

  fftest::Bytes stream_;
  // Backing array for map_.instances.
  std::vector<ScriptableInstance> templates_;
  ScriptableMapData map_{};
};

TEST_F(ScriptableZone, TheLoadedDefinitionHoldsWhatWasDescribed) {
  ASSERT_EQ(LoadZone({Barrel()}), "");
  const ScriptableDef* def = Find("barrel");
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->name, "barrel");
  ASSERT_NE(def->model, nullptr);
  EXPECT_STREQ(def->model->name, "barrel_intact");
  EXPECT_EQ(def->partCount, 2);
  EXPECT_EQ(def->serverPartCount, 2);
  EXPECT_EQ(def->replicatedPartCount, 1);
  // Barrel() does not set this value, so the check covers something the description above leaves
  // unsaid.
  EXPECT_EQ(def->collision57, 16);
  const ScriptablePartDef& base = def->parts[0];
  EXPECT_STREQ(Text(base.name), "base");
  EXPECT_EQ(base.flags, 2);
  ASSERT_EQ(base.stateCount, 3);
  const ScriptableStateDef& dented = base.states[1];
  EXPECT_STREQ(Text(dented.name), "dented");
  EXPECT_STREQ(Text(dented.tag), "tag_origin");
  EXPECT_EQ(dented.health, 50);
  EXPECT_EQ(dented.damageMask, kAll);
  ASSERT_EQ(dented.eventCount, 2);
  EXPECT_EQ(dented.events[0].kind, SCRIPTABLE_EVENT_MODEL);
  // Asserted rather than expected, because the next check dereferences the pointer.
  ASSERT_NE(dented.events[0].data.model, nullptr);
  EXPECT_STREQ(dented.events[0].data.model->name, "barrel_burst");
  EXPECT_EQ(dented.events[1].kind, SCRIPTABLE_EVENT_EXPLOSION);
  EXPECT_EQ(dented.events[1].data.explosion.radius, 200);
  const ScriptableEventDef& timer = base.states[2].events[0];
  EXPECT_EQ(timer.kind, SCRIPTABLE_EVENT_TIMED_TRANSITION);
  EXPECT_EQ(timer.data.timedTransition.dueOffset, 8);
  EXPECT_EQ(timer.data.timedTransition.minDelayMs, 500);
  // A state described with no events loads with a count of zero.
  EXPECT_EQ(base.states[0].eventCount, 0);
  EXPECT_STREQ(Text(def->parts[1].name), "lid");
  EXPECT_EQ(def->parts[1].states[0].health, 10);
}

TEST_F(ScriptableZone, AnInstanceOfTheLoadedDefinitionRunsItsStates) {
  ASSERT_EQ(LoadZone({Barrel()}), "");
  ScriptableDef* def = Find("barrel");
  ASSERT_NE(def, nullptr);
  SpawnOne(def);
  ScriptableInstance& in = g_scriptables.instances[0];
  // Before any damage the instance shows the definition's own model.
  EXPECT_EQ(in.currentModel, def->model);
  // 130 damage: the 100 of the intact state, 30 carried into the dented one.
  ScriptableDamage d{};
  d.target = in.entityNumber;
  d.inflictor = d.attacker = WorldEntityNumber;
  d.inflictorInstance = SCRIPTABLE_NO_INSTANCE;
  d.damage = 130;
  d.meansOfDeath = MOD_RIFLE_BULLET;
  Scriptable_ApplyDamage(&in, 0, &d);
  EXPECT_EQ(in.partStates[0].state, 1);
  // Dented starts at 50 and takes the 30 left over, leaving 20, so the part stops there and does
  // not go on to gone.
  EXPECT_EQ(in.partStates[0].health, 20);
  // Compares pointers, not names: the instance must use the very model that the loaded swap event
  // refers to.
  EXPECT_EQ(in.currentModel, def->parts[0].states[1].events[0].data.model);
  // The mask keeps the low three bits, which must read 1, the state index the replicated base part
  // has just reached.
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 0) & 7u, 1u);
}

// The collision-map writer's instance array: instances spawn from the loaded map as movers
// at their places, under their targetnames, with their embedded definitions.
TEST_F(ScriptableZone, TheMapsInstancesSpawnFromTheCollisionMap) {
  CmsMap map;
  std::string error;
  // The barrel line gives origin 100 0 0, angles 0 90 0 and a targetname; the crate line leaves
  // the targetname out, so both forms are covered.
  ASSERT_TRUE(CMS_BuildFromText("name maps/mp/mp_barrels.d3dbsp\n"
                                "world -512 -512 -64 512 512 256\n"
                                "material concrete 0x200000 1\n"
                                "box -512 -512 -64 512 512 0 mat concrete\n"
                                "scriptable barrel 100 0 0 0 90 0 targetname red_barrel\n"
                                "scriptable crate -100 50 0 0 0 0\n"
                                "entity classname worldspawn\n",
                                &map, &error))
      << error;
  FFWScriptableDescription crate;
  crate.name = "crate";
  crate.serverPartCount = 1;
  crate.parts = {{"base", 0, 0, 4, {{"whole", "", kAll, 0, 0, 40, {}}, {"broken", "", kAll, 0, 0, 0, {}}}}};
  // Each name used by a scriptable line in the text needs a definition here.
  map.scriptableDefs = {Barrel(), crate};
  FFWZone zone;
  FFW_InitZone(&zone);
  ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  stream_ = fftest::PlainStored(layout.stream);
  ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
  uint32_t checksum = 0;
  // The name has to match the one on the first line of the map text.
  CM_LoadMap("maps/mp/mp_barrels.d3dbsp", &checksum);
  G_ScriptableSetMapData(nullptr);  // the loaded collision map's array
  G_ScriptableInitInstances();
  G_ClearScriptableReplication();
  G_SpawnScriptables();
  // Asserted because the checks below index instances 0 and 1, which follow the order of the lines
  // in the text.
  ASSERT_EQ(g_scriptables.count, 2);
  const ScriptableInstance& barrel = g_scriptables.instances[0];
  ASSERT_NE(barrel.def, nullptr);
  EXPECT_STREQ(barrel.def->name, "barrel");
  EXPECT_STREQ(Text(barrel.targetname), "red_barrel");
  EXPECT_FLOAT_EQ(barrel.angles[1], 90.0f);
  const gentity* e = &g_entities[barrel.entityNumber];
  EXPECT_EQ(e->entityState.kind, ET_SCRIPTMOVER);
  EXPECT_FLOAT_EQ(e->world.origin[0], 100.0f);
  const ScriptableInstance& second = g_scriptables.instances[1];
  EXPECT_STREQ(second.def->name, "crate");
  // No targetname in the text leaves the string id at 0.
  EXPECT_EQ(second.targetname, 0u);
  EXPECT_EQ(second.partStates[0].health, 40);

  // An instance of an unknown definition is the writer's error.
  map.scriptableDefs = {Barrel()};
  // A second, fresh zone keeps this attempt apart from the one already loaded. The map still holds
  // its crate instance; only the crate definition has gone.
  FFWZone other;
  FFW_InitZone(&other);
  EXPECT_FALSE(CMS_AddToZone(&other, map, &error));
  EXPECT_EQ(error, "scriptable instance of the unknown definition 'crate'");
}

TEST_F(ScriptableZone, TheWriterRefusesWhatItCannotWrite) {
  // Each row spoils a good barrel in one way and gives the exact message expected, including the
  // definition's name and, where one state is at fault, that state's name.
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(FFWScriptableDescription*);
    const char* error;
  } cases[] = {
      {"no parts", [](FFWScriptableDescription* s) { s->parts.clear(); },
       "scriptable 'barrel': 1 to 255 parts, the server and replicated counts within them"},
      {"a model event without its model",
       [](FFWScriptableDescription* s) { s->parts[0].states[1].events[0].model.reset(); },
       "scriptable 'barrel' state 'dented': a model event needs its model"},
      {"an effect event",
       [](FFWScriptableDescription* s) { s->parts[0].states[0].events = {FFWScriptableEvent{1, {}, {}, {}}}; },
       "scriptable 'barrel' state 'intact': effect and placed-text events are not written"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so one row's change cannot cause the next row's refusal.
    FFWScriptableDescription s = Barrel();
    c.change(&s);
    FFWNode header;
    std::string error;
    EXPECT_FALSE(FFW_BuildScriptable(s, &header, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
