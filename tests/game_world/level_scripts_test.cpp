// Game start's scripts, assembled by the script assembler into a zone: they load, each runner
// calls its callback with the stated argument order (the callbacks copy their parameters into
// level fields), and a missing required script or function is a drop error.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_level_scripts.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"
#include "server/sv_local.h"

namespace {

// A callback that copies its n parameters, first to last, into level.<prefix>0 .. <prefix>n-1
// and level.<prefix>self = self.
std::string Recorder(const std::string& function, const std::string& prefix, int32_t n) {
  // For n = 2 and prefix "q" the lines are 23 1, 23 2, 50, 116 1, 36 q0, 116 0, 36 q1, 65, 36
  // qself, 52. With n = 0 both loops are empty and only self is recorded.
  std::string text = "function " + function + "\n";
  for (int32_t i = 1; i <= n; ++i) text += "  23 " + std::to_string(i) + "\n";
  text += "  50\n";
  // The index runs against the parameter order: the first parameter is read at n - 1 and the last
  // at 0. Turning it round would record the arguments in reverse.
  for (int32_t i = 0; i < n; ++i) text += "  116 " + std::to_string(n - 1 - i) + "\n  36 " + prefix + std::to_string(i) + "\n";
  text += "  65\n  36 " + prefix + "self\n  52\n";
  return text;
}

// A function that only sets level.<field> = 1.
std::string Marker(const std::string& function, const std::string& field) {
  // Serves where only the fact of the call matters. Level(field) reads "int 1" once the function
  // has run.
  return "function " + function + "\n  50\n  159 1\n  36 " + field + "\n  52\n";
}

// Gives each test a newly built script runtime. LoadZone puts assembled scripts into a zone and
// reads it, LoadError runs game start's loading over it, and Level reads what the callbacks left
// in level fields.
class LevelScripts : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The hunk lives on between tests, so only the first one to come here initialises it.
    if (!g_hunk.base) Hunk_Init();
    // The game start takes scratch memory: a fresh area whatever earlier tests left.
    Hunk_ScratchInit();
    FastFileFixture::SetUp();
    // Has to follow the base class's SetUp, so that raw files go through the saved reader for the
    // rest of the test.
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    Sys_SetDatabaseIdle(true);
    // Built from the bottom up: the string table, the variables, the script system with its root
    // objects, then the game's constants. The constants come last because string ids taken from an
    // earlier table would not hold in the new one.
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    G_ResetEntityPool(0);
    // No weapons: the callbacks get the empty name of weapon 0 (no earlier test's weapons).
    QzTest_ForgetWeapons();
    // Dvar texts are held in the script string table, which every test starts afresh: set
    // them anew (through another value, so the set is no no-op).
    for (const char* value : {"x", "dm"}) {
      // Ends on "dm", the game type for which Sources supplies maps/mp/gametypes/dm.
      Dvar_DefineString("g_gametype", value, 0, "");
      SetDvar("g_gametype", value);
    }
    for (const char* value : {"x", "mp_test"}) {
      Dvar_DefineString("mapname", "", 0, "The current map name");
      // Ends on "mp_test", so the level script looked for is maps/mp/mp_test.
      SetDvar("mapname", value);
    }
  }
  // As the server sets its own dvars, whatever their flags.
  static void SetDvar(const char* name, const char* value) {
    ThreadContext* context = Sys_GetThreadContext();
    const uint32_t mask = context->dvarChangeMask;
    // With all bits set no flag of the dvar holds the change back. The mask is put back right
    // after the one call, so the code under test runs under the mask it had.
    context->dvarChangeMask = 0xFFFFFFFFu;
    Dvar_SetStringByName(name, value);
    context->dvarChangeMask = mask;
  }
  void TearDown() override {
    // Entities go first, while the script system still stands, because they can hold script
    // strings such as a targetname.
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    std::memset(&cm(), 0, sizeof(ClipMap));  // a test's collision map goes with its zone
    FastFileFixture::TearDown();
    // Leaves an empty string table behind, after the base class has finished with the loaded
    // assets.
    QzTest_FreshScriptStrings();
  }

  // The engine scripts, the game type's and the level's; `drop` leaves one script out, or one
  // function when it names "script:#id".
  static std::vector<ScriptSource> Sources(const std::string& drop = "") {
    // Matches a whole script or one function: "913:#8482" leaves #18005 of script 913 in place and
    // removes only #8482.
    auto keep = [&](const std::string& script, const std::string& function) {
      return drop != script && drop != script + ":" + function;
    };
    std::vector<ScriptSource> out;
    auto add = [&](const std::string& script, const std::vector<std::pair<std::string, std::string>>& functions) {
      if (drop == script) return;
      std::string text;
      for (const auto& [id, body] : functions)
        if (keep(script, id)) text += body;
      if (text.empty()) text = Marker("#1", "unused");
      // Each script declares the same three key types, so they are known even when one script is
      // dropped or replaced.
      out.push_back({script, "keytype targetname string\nkeytype #17000 int\nkeytype #17001 vector\n" + text});
    };
    add("912", {{"#20445", Recorder("#20445", "t", 0)}});
    add("913", {{"#18005", Marker("#18005", "prepared")}, {"#8482", Marker("#8482", "created")}});
    add("maps/mp/gametypes/dm", {{"#20445", Marker("#20445", "gametypemain")}});
    // A recorder's count must equal the number of parameters its runner passes: ten for d, nine
    // for k and s, one for q, none for c and r. The prefixes keep the fields of different
    // callbacks apart.
    add("1467", {{"#7654", Marker("#7654", "started")},
                 {"#7648", Recorder("#7648", "c", 0)},
                 {"#7650", Recorder("#7650", "q", 1)},
                 {"#7649", Recorder("#7649", "d", 10)},
                 {"#7651", Recorder("#7651", "k", 9)},
                 {"#7655", Marker("#7655", "vehicle")},
                 {"#7645", Marker("#7645", "kept")},
                 {"#7652", Recorder("#7652", "s", 9)},
                 {"#7653", Recorder("#7653", "r", 0)},
                 {"#7646", Marker("#7646", "restored")}});
    add("maps/mp/mp_test", {{"#20445", Marker("#20445", "levelmain")}});
    return out;
  }
  // `more` adds further assets to the zone.
  void LoadZone(const std::vector<ScriptSource>& sources, const std::function<void(FFWZone*)>& more = nullptr) {
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, sources, &error)) << error;
    // Runs before the zone is laid out, as later additions would not be in the layout.
    if (more) more(&zone);
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    // Kept in a member so that the bytes outlive this call.
    stream_ = fftest::PlainStored(layout.stream);
    // Fatal gives the error's text, and an empty text means that the load ran through.
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
  }
  // The drop error of game start's loading, "" when none.
  static std::string LoadError() {
    std::string text;
    // The message is copied before the error state is reset, so that a later load in the same test
    // starts without it.
    if (QzTest_Unwound([] { G_LoadLevelScripts(); })) {
      text = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return text;
  }
  static std::string Level(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    // The description is made before the release, since the level's field may not be the only
    // thing that keeps the value and the text must not depend on it.
    std::string text = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      text = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    Scr_Release(v);
    return text;
  }
  fftest::Bytes stream_;
};

TEST_F(LevelScripts, GameStartFindsEveryCallbackAndTheLevelMain) {
  LoadZone(Sources());
  ASSERT_EQ(LoadError(), "");
  EXPECT_STREQ(Dvar_GetStringByName("mapname"), "mp_test");
  const GameScriptCallbacks& cb = g_scriptCallbacks;
  // The handles carry no names, so a failure is traced by its place in the list: 0 is
  // triggerFired, 14 is levelMain.
  int32_t position = 0;
  for (uint32_t handle : {cb.triggerFired, cb.structPreparation, cb.structCreation, cb.gameTypeMain, cb.startGameType,
                          cb.playerConnect, cb.playerDisconnect, cb.playerDamage, cb.playerKilled, cb.vehicleDamage,
                          cb.keptUnused, cb.playerLastStand, cb.playerResume, cb.gameRestored, cb.levelMain}) {
    SCOPED_TRACE(position++);
    EXPECT_NE(handle, 0u);
  }
  // Both come from script 913, so equal handles would mean that one label had been looked up for
  // both.
  EXPECT_NE(cb.structPreparation, cb.structCreation);
  EXPECT_EQ(cb.botsMain, 0u);  // bots and agents are off
  EXPECT_EQ(cb.agentsMain, 0u);

  // Starts nonzero so that the zero expected below proves that one of the three runners cleared
  // it.
  level.aiEventWord = 5;
  G_RunGameTypeMain();
  G_RunStartGameTypeCallback();
  G_RunGameRestoredCallback();
  EXPECT_EQ(level.aiEventWord, 0);
  EXPECT_EQ(Level("gametypemain"), "int 1");
  EXPECT_EQ(Level("started"), "int 1");
  EXPECT_EQ(Level("restored"), "int 1");
}

TEST_F(LevelScripts, AMissingLevelScriptIsNoError) {
  LoadZone(Sources("maps/mp/mp_test"));
  EXPECT_EQ(LoadError(), "");
  // A handle of 0 stands for a callback that is not there.
  EXPECT_EQ(g_scriptCallbacks.levelMain, 0u);
}

TEST_F(LevelScripts, MissingRequiredScriptsAndFunctionsAreDropErrors) {
  struct Case {
    const char* drop;
    const char* error;
  } cases[] = {
      {"912", "Could not find script '912'"},
      {"913:#8482", "Could not find label in script '913'"},
      {"maps/mp/gametypes/dm", "Could not find script 'maps/mp/gametypes/dm'"},
      {"maps/mp/gametypes/dm:#20445", "Could not find label in script 'maps/mp/gametypes/dm'"},
      {"1467:#7646", "Could not find label in script '1467'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    // The framework calls these two once per test, so each case rebuilds the runtime by hand;
    // otherwise the scripts of the case before would still be loaded. The last case is torn down
    // by the framework.
    TearDown();
    SetUp();
    LoadZone(Sources(c.drop));
    std::string error = LoadError();
    // The message may begin with a control byte, which is taken off so that only the words are
    // compared.
    if (!error.empty() && error[0] == '\x1f') error.erase(0, 1);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(LevelScripts, RunnersPassTheirArgumentsInOrder) {
  LoadZone(Sources());
  ASSERT_EQ(LoadError(), "");
  gentity* player = G_Spawn();
  gentity* attacker = G_Spawn();
  const int32_t p = G_EntityNumber(player), a = G_EntityNumber(attacker);
  const float point[3] = {1, 2, 3}, direction[3] = {0, 0, -1};

  // Twelve arguments become self and ten parameters: the player is self, and weapon 0 with the
  // false after it gives the single name in d5. Null pointers arrive as undefined, as d0 and d7
  // show, and the means of death arrives as its name.
  G_RunPlayerDamageCallback(player, nullptr, attacker, 40, 2, MOD_GRENADE_SPLASH, 0, false, point, nullptr, 3, 50);
  const std::vector<std::string> damage = {
      "undefined", "entity " + std::to_string(a), "int 40", "int 2", "string 'MOD_GRENADE_SPLASH'", "string ''",
      "vector (1, 2, 3)", "undefined", "string 'none'", "int 50"};
  for (size_t i = 0; i < damage.size(); ++i) EXPECT_EQ(Level(("d" + std::to_string(i)).c_str()), damage[i]) << i;
  EXPECT_EQ(Level("dself"), "entity " + std::to_string(p));

  // Here the null stands in second place among the two entities, in the damage call in first, so
  // swapping them would show. MOD_COUNT lies outside the means of death and is passed as 'badMOD'
  // instead of being used to look up a name.
  G_RunPlayerKilledCallback(player, attacker, nullptr, 100, MOD_COUNT, 0, false, direction, 2, 60, 900);
  const std::vector<std::string> killed = {"entity " + std::to_string(a), "undefined", "int 100", "string 'badMOD'",
                                           "string ''", "vector (0, 0, -1)", "string 'none'", "int 60", "int 900"};
  for (size_t i = 0; i < killed.size(); ++i) EXPECT_EQ(Level(("k" + std::to_string(i)).c_str()), killed[i]) << i;

  // The runner is given values for s0 to s7 only, ending with 5 in s7. The callback still takes
  // nine parameters, and the runner fills s8 with 0.
  G_RunPlayerSecondDeathCallback(player, attacker, attacker, 10, MOD_MELEE, 0, false, nullptr, 1, 5);
  EXPECT_EQ(Level("s3"), "string 'MOD_MELEE'");
  EXPECT_EQ(Level("s5"), "undefined");
  EXPECT_EQ(Level("s7"), "int 5");
  EXPECT_EQ(Level("s8"), "int 0");

  // The reason is cut to its first 25 characters, and a null reason is passed as the text 'NULL'.
  G_RunPlayerDisconnectCallback(player, "a reason that runs on for forty chars");
  EXPECT_EQ(Level("q0"), "string 'a reason that runs on for'");
  G_RunPlayerDisconnectCallback(player, nullptr);
  EXPECT_EQ(Level("q0"), "string 'NULL'");

  // Connect, resume and trigger callbacks take no parameters, so the entity they concern can be
  // seen only as self.
  G_RunPlayerConnectCallback(attacker);
  EXPECT_EQ(Level("cself"), "entity " + std::to_string(a));
  G_RunPlayerResumeCallback(player);
  EXPECT_EQ(Level("rself"), "entity " + std::to_string(p));
  G_RunTriggerFiredCallback(attacker);
  EXPECT_EQ(Level("tself"), "entity " + std::to_string(a));
  // A runner that pushed more than its callback took would leave a rest here, and later calls
  // would read it as their own arguments.
  EXPECT_EQ(Scr_GetStackDepth(), 0);

  // Optional callbacks that are absent do nothing and leave no arguments behind.
  G_RunBotsGameTypeMain();
  // Bots and agents are off, so the handles are 0. The arguments must not stay on the stack even
  // though no script takes them.
  G_RunAgentDamageCallback(player, nullptr, nullptr, 1, 0, 0, 0, false, nullptr, nullptr, 0, 0);
  const float origin[3] = {0, 0, 0};
  G_RunBotsEntityCallback(player, g_scriptConstants[SCR_CONST_NONE], origin);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

TEST_F(LevelScripts, SpawnValuesWithKeyTypesBecomeScriptFields) {
  LoadZone(Sources());
  ASSERT_EQ(LoadError(), "");
  gentity* ent = G_Spawn();
  g_spawnVars = {};
  // One pair for each outcome: "42" becomes an int, "1 2" a vector whose missing third number
  // reads 0, and 17002 sets no field because none of the loaded scripts gives it a key type.
  const std::pair<uint32_t, const char*> pairs[] = {{17000, "42"}, {17001, "1 2"}, {17002, "no key type"}};
  for (const auto& [key, value] : pairs) {
    SpawnVar& v = g_spawnVars.vars[g_spawnVars.count++];
    v.key = key;
    v.value = value;
  }
  G_ApplySpawnVars(ent, nullptr);
  // The fields are on the script object of the entity, not in the entity itself, so they are read
  // through that object.
  const ScrVariableId object = Scr_GetEntityObject(G_EntityNumber(ent), SCR_CLASS_ENTITY);
  auto field = [&](uint32_t id) {
    ScrValue v = Scr_GetObjectFieldValue(object, id);
    std::string text = SvDescribe(v);
    Scr_Release(v);
    return text;
  };
  EXPECT_EQ(field(17000), "int 42");
  EXPECT_EQ(field(17001), "vector (1, 2, 0)");
  EXPECT_EQ(field(17002), "undefined");
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  // The spawn values are global, so they are emptied before the next test.
  g_spawnVars = {};
}

// The level builtins that find entities by a string field, called from an assembled script.
TEST_F(LevelScripts, EntitiesAreFoundByTheirStringFields) {
  // The lookups in main must all pass without an error, while the other three functions hold one
  // failing lookup each, so that errors can be counted one at a time. The field "origin" is tried
  // both ways: in main the single lookup gives undefined, in badfield the array lookup is an
  // error.
  const std::string finder = R"(
function main
  50
  83 "targetname"
  83 "found"
  28 392
  36 one
  83 "targetname"
  83 "pair"
  28 393
  36 pair
  83 "origin"
  83 "x"
  28 392
  36 byvector
  26 393
  36 all
  52
function twice
  50
  83 "targetname"
  83 "pair"
  28 392
  36 twice
  52
function badfield
  50
  83 "origin"
  83 "x"
  28 393
  36 bad
  52
function clientfield
  50
  83 "score"
  83 "x"
  28 393
  36 bad
  52
)";
  LoadZone({{"finder", finder}});
  gentity* one = G_Spawn();
  gentity* a = G_Spawn();
  // Has no targetname and sits between the pair, so it must be missing from "pair" yet be counted
  // in "all". The four entities are 58 to 61, which makes the pair 59 and 61.
  G_Spawn();
  gentity* b = G_Spawn();
  G_SetStringField(&one->targetname, "found");
  G_SetStringField(&a->targetname, "pair");
  G_SetStringField(&b->targetname, "pair");
  // The builtins and class maps are in place before the script is loaded, and the function offsets
  // are taken before loading is closed.
  Scr_BeginLoadScripts();
  Scr_RegisterBuiltin(GScr_GetEntByField, 0, GSCR_GET_ENT_BY_FIELD);
  Scr_RegisterBuiltin(GScr_GetEntArray, 0, GSCR_GET_ENT_ARRAY);
  G_CreateScriptClassMaps();
  Scr_LoadScript("finder");
  const uint32_t main = Scr_GetFunctionOffset("finder", ScrStr_Canonical("main"));
  const uint32_t twice = Scr_GetFunctionOffset("finder", ScrStr_Canonical("twice"));
  const uint32_t badfield = Scr_GetFunctionOffset("finder", ScrStr_Canonical("badfield"));
  const uint32_t clientfield = Scr_GetFunctionOffset("finder", ScrStr_Canonical("clientfield"));
  Scr_EndLoadScripts();
  ASSERT_NE(main, 0u);

  uint32_t errors = Scr_GetScriptErrorCount();
  // The thread runs to its end within this call, so the level fields can be read right away; only
  // the reference to the thread is given back.
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors);
  EXPECT_EQ(Level("one"), "entity " + std::to_string(G_EntityNumber(one)));
  EXPECT_EQ(Level("byvector"), "undefined");
  auto elements = [](const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::string out;
    if (v.type == SCR_OBJECT)
      for (uint32_t c = Scr_FirstChild(v.u.objectValue); c; c = Scr_NextSibling(Scr_PoolOf(v.u.objectValue), c)) {
        ScrValue e = Scr_GetChildScrValue(Scr_PoolOf(v.u.objectValue), c);
        // Children come newest first, so each one is put in front: 61 and then 59 gives "59 61",
        // the order in which the script array was filled.
        out = std::to_string(Scr_ObjectToEntityRef(e.u.objectValue) & 0xFFFF) + (out.empty() ? "" : " ") + out;
      }
    Scr_Release(v);
    return out;
  };
  EXPECT_EQ(elements("pair"), std::to_string(G_EntityNumber(a)) + " " + std::to_string(G_EntityNumber(b)));
  EXPECT_EQ(elements("all"), "58 59 60 61");

  // A new base for the counts below. A failing thread adds exactly one error and does not keep the
  // next from running.
  errors = Scr_GetScriptErrorCount();
  Scr_ReleaseThread(Scr_StartLevelThread(twice, 0));
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);  // two entities match
  Scr_ReleaseThread(Scr_StartLevelThread(badfield, 0));
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 2);  // not a string field
  Scr_ReleaseThread(Scr_StartLevelThread(clientfield, 0));
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 3);  // a field of the client table
}

// The map's spawn points of one classname come to a script as structs: the modifier table of
// the zone moves one and skips another, and every origin lands on the floor.
TEST_F(LevelScripts, SpawnPointsComeAsStructsMovedSkippedAndDroppedToTheFloor) {
  const std::string finder = R"(
function main
  50
  83 "mp_dm_spawn"
  27 394
  36 spawns
  83 "mp_ctf_spawn"
  27 394
  36 none
  26 394
  36 noarg
  52
)";
  // The collision map goes into the zone with the scripts and the modifier table.
  LoadZone({{"finder", finder}}, [](FFWZone* zone) {
    // A row's key is the map name and the number of the spawn point. Spawn 1 moves to (100, -200,
    // 64) and turns to yaw 180, spawn 2 is skipped, and the row for mp_other must leave spawn 0 of
    // this map alone.
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv("mp_test:1,move,100,-200,64,0,180,0\nmp_test:2,skip\nmp_other:0,skip\n",
                             "mp/spawnMod.csv", &table, &error))
        << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
    CmsMap map;
    // The big box gives a floor at height 0, and the slab from 200 to 220 hangs over spawn 0 at
    // (500, 500). Spawn 3 has another classname, and spawn 4 starts 30 below the floor.
    ASSERT_TRUE(CMS_BuildFromText(R"(
name maps/mp/mp_test.d3dbsp
world -1024 -1024 -128 1024 1024 1024
box -1024 -1024 -128 1024 1024 0
box 400 400 200 600 600 220
spawn 0 mp_dm_spawn 500 500 16 0 90 0 target north noteworthy first
spawn 1 mp_dm_spawn -300 -300 400 0 0 0
spawn 2 mp_dm_spawn 0 0 16 0 0 0
spawn 3 mp_tdm_spawn 0 0 16 0 0 0
spawn 4 mp_dm_spawn -500 700 -30 0 270 0
)",
                                  &map, &error))
        << error;
    ASSERT_TRUE(CMS_AddToZone(zone, map, &error)) << error;
  });
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_test.d3dbsp", &checksum);
  // Counts the points as the map holds them, before any class is chosen or any row of the modifier
  // table is applied.
  ASSERT_EQ(CM_GetSpawnPointCount(), 5u);
  Scr_BeginLoadScripts();
  Scr_RegisterBuiltin(GetSpawnArray, 0, GSCR_GET_SPAWN_ARRAY);
  G_CreateScriptClassMaps();
  Scr_LoadScript("finder");
  const uint32_t main = Scr_GetFunctionOffset("finder", ScrStr_Canonical("main"));
  Scr_EndLoadScripts();
  ASSERT_NE(main, 0u);

  const uint32_t errors = Scr_GetScriptErrorCount();
  Scr_ReleaseThread(Scr_StartLevelThread(main, 0));
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  // A call without a classname gives undefined and, by the check above, raises no error.
  EXPECT_EQ(Level("noarg"), "undefined");

  auto describe = [](const char* field) {
    ScrValue array = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::vector<std::string> out;
    if (array.type == SCR_OBJECT)
      for (uint32_t c = Scr_FirstChild(array.u.objectValue); c; c = Scr_NextSibling(Scr_PoolOf(array.u.objectValue), c)) {
        ScrValue e = Scr_GetChildScrValue(Scr_PoolOf(array.u.objectValue), c);
        std::string text;
        // Read in the order of the expected texts: classname, target, noteworthy text, origin,
        // angles and the number of the spawn point in the map.
        for (uint32_t name : {97u, 640u, 506u, 430u, 47u, 17545u}) {
          ScrValue v = Scr_GetObjectFieldValue(e.u.objectValue, name);
          text += (text.empty() ? "" : " | ") + SvDescribe(v);
          Scr_Release(v);
        }
        // Put in front because the children come newest first, so the result follows the order of
        // the map.
        out.insert(out.begin(), text);
      }
    Scr_Release(array);
    return out;
  };
  // The ceiling over spawn 0 stops its rise, spawn 4 rises out of the ground it is sunk in;
  // each then falls to the floor at 0.
  const std::vector<std::string> spawns = describe("spawns");
  // Four points have the class mp_dm_spawn, and the table skips spawn 2.
  ASSERT_EQ(spawns.size(), 3u);
  // The origin comes to rest 0.125 above the floor, whatever height it started from; the yaw of 90
  // is kept.
  EXPECT_EQ(spawns[0], "string 'mp_dm_spawn' | string 'north' | string 'first' | vector (500, 500, 0.125) | "
                       "vector (0, 90, 0) | int 0");
  // The number stays 1 after the move, so a script can still tell which point of the map this was.
  EXPECT_EQ(spawns[1], "string 'mp_dm_spawn' | undefined | undefined | vector (100, -200, 0.125) | "
                       "vector (0, 180, 0) | int 1");
  EXPECT_EQ(spawns[2], "string 'mp_dm_spawn' | undefined | undefined | vector (-500, 700, 0.125) | "
                       "vector (0, 270, 0) | int 4");
  EXPECT_TRUE(describe("none").empty());
  // describe also gives an empty list for undefined, so the text is checked as well: a class
  // without points must give an empty array.
  EXPECT_EQ(Level("none").rfind("object", 0), 0u) << Level("none");
}

// The sample content's scripts, as the content build assembles them into the zone every map
// loads: game start finds everything it needs for both game types, and each callback takes the
// arguments its runner passes without a script error.
TEST_F(LevelScripts, SampleContentScriptsServeGameStart) {
  auto read = [](const char* file) {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/scripts/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Both game types go into the one zone, and the dvar alone decides which of them game start
  // takes.
  LoadZone({{"912", read("trigger.asm")},
            {"913", read("structs.asm")},
            {"1467", read("callbacks.asm")},
            {"maps/mp/gametypes/war", read("war.asm")},
            {"maps/mp/gametypes/dm", read("dm.asm")},
            {"maps/mp/mp_stadium", read("mp_stadium.asm")}},
           [](FFWZone* zone) {
             // The hit-location names that the damage callback hands on.
             std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/raw/mp_lochit_dmgtable.txt");
             // The brackets round the first iterator keep the line from being read as the
             // declaration of a function.
             const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             std::string error;
             ASSERT_TRUE(FFW_AddRawFile(zone, HIT_LOCATION_TABLE_FILE, text.data(), text.size(), &error)) << error;
           });
  G_LoadHitLocationTable();
  // The set-up left the name at mp_test, for which this zone has no level script.
  SetDvar("mapname", "mp_stadium");
  EXPECT_STREQ(Dvar_GetStringByName("mapname"), "mp_stadium");
  for (const char* type : {"dm", "war"}) {
    SCOPED_TRACE(type);
    Scr_FreeScripts();  // as game end does
    SetDvar("g_gametype", type);
    ASSERT_EQ(LoadError(), "");
    EXPECT_NE(g_scriptCallbacks.levelMain, 0u);
    EXPECT_NE(g_scriptCallbacks.gameTypeMain, 0u);
  }
  // The damage callback hands the damage on to the player.
  gentity* player = &g_entities[0];
  // Entity 0 is paired with client 0, which starts zeroed so that nothing of an earlier test's
  // player shows through.
  std::memset(&g_clients[0], 0, sizeof(GameClient));
  player->gameClient = &g_clients[0];
  player->health = 100;
  // The callbacks below are those of "war", the type the loop loaded last.
  const uint32_t before = Scr_GetScriptErrorCount();
  {
    G_RunGameTypeMain();
    G_RunStartGameTypeCallback();
    G_RunPlayerConnectCallback(player);
    G_RunPlayerDamageCallback(player, nullptr, nullptr, 5, 0, MOD_FALLING, 0, false, nullptr, nullptr, 0, 0);
    // 100 less the 5 points of damage, so the script must have handed the damage back to the game
    // and not merely run without an error.
    EXPECT_EQ(player->health, 95);
    G_RunPlayerKilledCallback(player, nullptr, nullptr, 5, MOD_FALLING, 0, false, nullptr, 0, 0, 0);
    G_RunPlayerSecondDeathCallback(player, nullptr, nullptr, 5, MOD_FALLING, 0, false, nullptr, 0, 0);
    G_RunPlayerDisconnectCallback(player, "left");
    G_RunTriggerFiredCallback(player);
  }
  EXPECT_EQ(Scr_GetScriptErrorCount(), before);
  EXPECT_EQ(Scr_GetStackDepth(), 0);
  // The entity was filled in by hand and not spawned, so its client and health are taken back by
  // hand.
  player->gameClient = nullptr;
  player->health = 0;
  G_FreeHitLocationTable();
}

// The structs a test's struct-creation builtin made, each with a reference of the test's.
std::vector<ScrVariableId> g_madeStructs;
// The reference from the allocation stays with the test, which can therefore look into the struct
// after the spawn pass and must drop the reference itself.
void MakeKeptStruct() {
  const ScrVariableId s = Scr_AllocStruct();
  g_madeStructs.push_back(s);
  Scr_ReturnObject(s);
}
// A struct that only the returned value holds.
void MakeLoneStruct() {
  // Records only that a call took place. No id is kept, as the struct may be gone by the time the
  // test looks.
  g_madeStructs.push_back(0);
  Scr_ReturnNewStruct();
}

// The level's struct blocks become script structs after the entities spawn: the preparation
// function runs once, the creation function once per struct block, and every key with a key
// type is set on the struct it returns by that type.
TEST_F(LevelScripts, StructBlocksBecomeScriptStructsWithTheirTypedKeys) {
  constexpr uint32_t kBuiltin = 605;
  std::vector<ScriptSource> sources = Sources();
  // Script 913 is replaced by one whose creation function returns what the builtin gives, so the
  // test decides which struct is filled. It adds the type for 17002; those for 17000 and 17001
  // still come from the other scripts.
  for (ScriptSource& source : sources)
    if (source.name == "913")
      source.text = "keytype #17002 float\n" + Marker("#18005", "prepared") + "function #8482\n  50\n  26 " +
                    std::to_string(kBuiltin) + "\n  25\n";
  LoadZone(sources);
  ASSERT_EQ(LoadError(), "");
  const ScrBuiltinHandler saved = Scr_GetBuiltinHandler(kBuiltin);
  std::memset(&sv, 0, sizeof(sv));
  SV_InitConfigstrings();
  // Two blocks count as structs, script_struct and script_struct_path. The name script_structure
  // begins the same way but is not one, so that block becomes an ordinary entity. The key
  // "targetname" is written by name after a 0, the others by number.
  char text[] =
      "{ \"97\" \"worldspawn\" }\n"
      "{ \"97\" \"script_struct\" 0 \"targetname\" \"north\" \"17000\" \"7\" \"17001\" \"1 2\" \"17002\" \"2.5\" "
      "\"17003\" \"no key type\" }\n"
      "{ \"97\" \"script_structure\" \"642\" \"plain\" }\n"
      "{ \"97\" \"script_struct_path\" \"17000\" \"-3\" }\n";
  MapEntities ents{};
  ents.entityString = text;
  cm().mapEnts = &ents;
  // The parser must start at the beginning of the new text before the entities are spawned from
  // it.
  G_ResetSpawnVarParser();
  SpawnEntities();
  // Only the block whose classname is no struct's made an entity.
  EXPECT_EQ(level.numEntities, ENTITY_FIRST_GENERAL + 1);
  EXPECT_EQ(g_entities[ENTITY_FIRST_GENERAL].targetname, ScrStr_FindText("plain"));

  struct Case {
    const char* what;
    void (*make)();
  } cases[] = {{"a struct the level keeps", MakeKeptStruct}, {"a struct only the result holds", MakeLoneStruct}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_madeStructs.clear();
    Scr_RegisterBuiltin(c.make, 0, kBuiltin);
    // Made only to learn which pool a new struct lives in, and released before the counts are
    // taken, so that it is not part of them.
    const ScrVariableId probe = Scr_AllocStruct();
    const uint32_t pool = Scr_PoolOf(probe);
    Scr_RemoveRefToObject(probe);
    const int32_t children = Scr_GetChildCount(pool), objects = Scr_CountLiveObjects();
    const uint32_t errors = Scr_GetScriptErrorCount();
    G_SpawnScriptStructs();
    EXPECT_EQ(Scr_GetScriptErrorCount(), errors);
    EXPECT_EQ(Level("prepared"), "int 1");
    // One call for each of the two struct blocks.
    EXPECT_EQ(g_madeStructs.size(), 2u);
    EXPECT_EQ(Scr_GetStackDepth(), 0);
    // The size is checked again because a failed EXPECT does not stop the test, and both entries
    // are read below.
    if (c.make == MakeKeptStruct && g_madeStructs.size() == 2) {
      auto field = [](ScrVariableId object, uint32_t id) {
        ScrValue v = Scr_GetObjectFieldValue(object, id);
        std::string out = SvDescribe(v);
        Scr_Release(v);
        return out;
      };
      const ScrVariableId first = g_madeStructs[0], second = g_madeStructs[1];
      const uint32_t targetname = ScrStr_Canonical("targetname");
      EXPECT_EQ(field(first, targetname), "string 'north'");
      EXPECT_EQ(field(first, 17000), "int 7");
      EXPECT_EQ(field(first, 17001), "vector (1, 2, 0)");
      EXPECT_EQ(field(first, 17002), "float 2.5");
      EXPECT_EQ(field(first, 17003), "undefined");
      EXPECT_EQ(field(second, 17000), "int -3");
      // The second block names no target, so the value of the first must not carry over.
      EXPECT_EQ(field(second, targetname), "undefined");
      // Drops the references that MakeKeptStruct left with the test.
      for (ScrVariableId s : g_madeStructs) Scr_RemoveRefToObject(s);
    } else {
      // The lone structs are gone, and their fields with them.
      EXPECT_EQ(Scr_CountLiveObjects(), objects);
      EXPECT_EQ(Scr_GetChildCount(pool), children);
    }
    // The entity list is read from its start again for whoever parses next.
    ASSERT_TRUE(G_ParseSpawnVars(&g_spawnVars));
    const char* classname = nullptr;
    G_GetSpawnText(97, "", &classname);
    EXPECT_STREQ(classname, "worldspawn");
    // The check has taken one block, so the parser goes back to the start for the next case.
    G_ResetSpawnVarParser();
  }
  // The builtin table outlasts this test, so the handler found at the start is put back.
  Scr_RegisterBuiltin(saved, 0, kBuiltin);
  // The text and the MapEntities are locals of this test, so both the parser and the collision map
  // must let go of them before it returns.
  G_ResetSpawnVarParserOver(nullptr, nullptr);
  cm().mapEnts = nullptr;
  g_spawnVars = {};
  SV_ClearConfigstrings();
}

}  // namespace
