// Level spawn from spawn-variable blocks: the world block, the classname table, spawn values
// into entity fields, and script spawning by classname.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "collision/cm_map.h"
#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "server/sv_local.h"
#include "vehicles/veh_path.h"

namespace {

// Each test gets its own script strings, rebuilt script constants, cleared server state and an
// empty entity pool. Most tests put a block straight into the global g_spawnVars with Block and
// then call the spawn code, which reads that global rather than an argument. Only the entity list
// test goes through the text parser.
class LevelSpawn : public ErrorTrapFixture {
 protected:
  // The order matters: the string table is renewed before the script constants are set up, so that
  // the ids they hold belong to the table the test works with.
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    QzTest_FreshScriptStrings();
    Scr_ForgetKeyTypeTable();
    G_InitScriptConstants();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    level = {};
    G_ResetEntityPool(0);
    // No entity text: what an earlier test's parser read went with its map.
    G_ResetSpawnVarParserOver(nullptr, nullptr);
  }
  void TearDown() override {
    VEH_ShutdownNodes();  // the vehicle nodes the blocks made
    // The map records a test pointed at its own texts and names.
    G_ResetSpawnVarParserOver(nullptr, nullptr);
    // The entity text record and the name array these pointed at are locals of a test body and are
    // gone by now, so the pointers and the count must not outlive the test.
    cm().mapEnts = nullptr;
    cm().reservedNames = nullptr;
    cm().reservedNameCount = 0;
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    SV_ClearConfigstrings();
    g_spawnVars = {};
    VEH_InitNodes();  // the vehicle nodes the blocks spawned
    // The string table is replaced only after the entities and configstrings that may hold ids
    // into it have been reset.
    QzTest_FreshScriptStrings();
    ErrorTrapFixture::TearDown();
  }
  // Makes the block the current one: pairs of a canonical id and a value.
  static void Block(const std::vector<std::pair<uint32_t, std::string>>& pairs) {
    // Starting from an empty record sets count and textUsed back to zero, so no key of the
    // previous block can show through in the next one.
    g_spawnVars = {};
    for (const auto& [key, value] : pairs) {
      SpawnVar& v = g_spawnVars.vars[g_spawnVars.count++];
      v.key = key;
      // The value points into the text buffer of g_spawnVars itself. It stays good only until the
      // next block overwrites that buffer, and a copy of the whole record would still point into
      // the global one.
      v.value = g_spawnVars.text + g_spawnVars.textUsed;
      // The extra byte copies the terminator, so the values lie one after another as separate C
      // strings. With "WorldSpawn", "5" and "song" the values start at offsets 0, 11 and 13. A
      // test's pairs must fit the fixed tables.
      std::memcpy(g_spawnVars.text + g_spawnVars.textUsed, value.c_str(), value.size() + 1);
      g_spawnVars.textUsed += static_cast<int32_t>(value.size() + 1);
    }
  }
  static std::string Configstring(int32_t index) {
    char text[256];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  // Id 0 stands for no string. Giving it a printable text lets the tables expect an unset field
  // with the same string comparison as a set one.
  static const char* Text(ScrStringId id) { return id ? ScrStr_ToText(id) : "(none)"; }
};

// Spawn keys are numbers here, not names. The entity text in a later test writes the same ones in
// quotes, "97" for the classname and "642" for the target name.
constexpr uint32_t kClassname = 97, kOrigin = 430, kModel = 392, kSpawnflags = 542, kTargetname = 642,
                   kAngles = 47, kHealth = 271;

// A row matches when its name ends where the classname ends or at an underscore: "light_spot"
// finds "light", but "lightning" finds nothing. When two rows would fit, as "trigger_use" and
// "trigger_use_touch" do for "trigger_use_touch_big", the more specific one is expected. The
// scriptOnly argument narrows the search.
TEST_F(LevelSpawn, ClassnamesFindTheirRowsByPrefixWord) {
  struct Case {
    const char* classname;
    bool scriptOnly;
    const char* row;  // null: none
  } cases[] = {
      {"trigger_use_touch_big", false, "trigger_use_touch"},
      {"trigger_use", false, "trigger_use"},
      {"light_spot", false, "light"},
      {"lightning", false, nullptr},
      {"script_model", true, "script_model"},
      {"script_vehicle_collmap", false, "script_vehicle_collmap"},  // the script group comes first
      {"script_vehicle", false, "script_vehicle"},
      {"trigger_multiple", true, nullptr},
      {"script_struct", false, "script_struct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classname);
    const SpawnClassEntry* row = G_FindSpawnClass(c.classname, c.scriptOnly);
    if (!c.row) {
      EXPECT_EQ(row, nullptr);
    } else {
      // This has to stop the test, since the next line reads through the pointer.
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->classname, c.row);
    }
  }
}

TEST_F(LevelSpawn, TheWorldBlockSetsItsConfigstringsAndTheWorldEntity) {
  // The mixed case shows that the classname is compared without regard to case, while the entity
  // ends up with the lower-case name. Key 748 is used twice: its text goes to configstring 1088
  // unchanged, and as an angle in degrees it gives the cosine and sine of north, 0 and 1 for "90".
  Block({{kClassname, "WorldSpawn"}, {kSpawnflags, "5"}, {738, "song"}, {748, "90"}});
  SP_worldspawn();
  EXPECT_EQ(Configstring(1053), "n\\song\\t\\0\\v\\1000\\e\\1");
  EXPECT_EQ(Configstring(1055), "");
  EXPECT_EQ(Configstring(1088), "90");
  EXPECT_NEAR(level.northCos, 0.0f, 1e-6f);
  EXPECT_NEAR(level.northSin, 1.0f, 1e-6f);
  const gentity& world = g_entities[WorldEntityNumber];
  EXPECT_EQ(world.spawnflags, 5);
  EXPECT_STREQ(Text(world.classname), "worldspawn");
  EXPECT_STREQ(Text(world.code_classname), "worldspawn");
  EXPECT_EQ(world.isLive, 1);
  EXPECT_EQ(world.world.linked, 0);

  // A second world block without the optional keys must bring back the defaults instead of keeping
  // what the first one set: angle "0", north at (1, 0) and no spawnflags.
  Block({{kClassname, "worldspawn"}});
  SP_worldspawn();
  EXPECT_EQ(Configstring(1088), "0");
  EXPECT_EQ(level.northCos, 1.0f);
  EXPECT_EQ(level.northSin, 0.0f);
  EXPECT_EQ(g_entities[WorldEntityNumber].spawnflags, 0);
}

TEST_F(LevelSpawn, AFirstBlockThatIsNoWorldIsADropError) {
  Block({{kClassname, "script_model"}});
  // The error does not return to its caller, so the call runs inside a wrapper that reports
  // whether it was left that way. The message is read afterwards.
  EXPECT_TRUE(QzTest_Unwound([] { SP_worldspawn(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "SP_worldspawn: The first entity isn't 'worldspawn'");
}

// The first character of a model value picks the shape, '*' for inline and '?' for trigger, and
// the rest is the brush number. A number that can't be used becomes 0 but leaves the shape as
// chosen.
TEST_F(LevelSpawn, SpawnValuesFillTheEntityFieldsByTheirTypes) {
  struct Case {
    std::vector<std::pair<uint32_t, std::string>> block;
    uint8_t shape;
    int32_t brushModel;
  } cases[] = {
      {{{kModel, "*12"}}, WORLD_SHAPE_INLINE, 12},
      {{{kModel, "?3"}}, WORLD_SHAPE_TRIGGER, 3},
      {{{kModel, "*70000"}}, WORLD_SHAPE_INLINE, 0},  // no 16-bit number: no model
      {{{kModel, "*abc"}}, WORLD_SHAPE_INLINE, 0},
      {{{kModel, ""}}, WORLD_SHAPE_BOX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block[0].second);
    // A new entity for each case keeps the shape and number of the previous case from passing for
    // a result of this one.
    gentity* ent = G_Spawn();
    Block(c.block);
    G_ApplySpawnVars(ent, nullptr);
    EXPECT_EQ(ent->world.shape, c.shape);
    EXPECT_EQ(ent->world.modelIndex, c.brushModel);
    // Clients read the brush number from the state's model word.
    EXPECT_EQ(ent->entityState.typeWords[ES_MODEL_WORD], c.brushModel);
    // A brush number goes to the world record and the state word only; the ordinary model index
    // stays 0.
    EXPECT_EQ(ent->model, 0);
  }

  gentity* ent = G_Spawn();
  // Values are read as far as they make sense. "1 2" leaves the third coordinate 0, "7 and more"
  // gives 7, "lots" gives 0, and a key that belongs to no field is passed over without an error.
  Block({{kOrigin, "1 2"}, {kAngles, "0 45 0"}, {kSpawnflags, "7 and more"}, {kTargetname, "gate"},
         {kHealth, "lots"}, {99999, "ignored"}});
  G_ApplySpawnVars(ent, "script_model");
  EXPECT_EQ(ent->world.origin[0], 1.0f);
  EXPECT_EQ(ent->world.origin[1], 2.0f);
  EXPECT_EQ(ent->world.origin[2], 0.0f);
  // Origin and angles must also reach the base of the trajectories in the entity state, not just
  // the world record.
  EXPECT_EQ(ent->entityState.positionTrajectory.base[1], 2.0f);
  EXPECT_EQ(ent->entityState.angleTrajectory.base[1], 45.0f);
  EXPECT_EQ(ent->spawnflags, 7);
  EXPECT_EQ(ent->health, 0);
  EXPECT_STREQ(Text(ent->targetname), "gate");
  EXPECT_STREQ(Text(ent->code_classname), "script_model");
}

TEST_F(LevelSpawn, BlocksSpawnEntitiesByClassname) {
  // linked: the row's spawn function put the entity in the world; a plain one stays out.
  struct Case {
    const char* classname;
    bool entity;
    const char* codeClassname;
    uint8_t linked;
  } cases[] = {
      {"script_struct", false, nullptr, 0}, {"node_pathnode", false, nullptr, 0},
      {"actor_enemy", false, nullptr, 0}, {"info_vehicle_node", false, nullptr, 0},
      {"script_model", true, "script_model", 1}, {"trigger_use_touch_big", true, "trigger_use_touch", 1},
      {"mystery_thing", true, "(none)", 0},
      {"weapon_unknown_mp", true, "(none)", 0},  // no such weapon: an ordinary unknown classname
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classname);
    // While no entity has been freed, the count is also the number the next entity gets, which is
    // how the new one is found below.
    const int32_t before = level.numEntities;
    Block({{kClassname, c.classname}, {kTargetname, "found"}});
    G_DispatchSpawnBlock();
    // A wrong count would make the checks below look at the wrong slot, so the test stops here.
    ASSERT_EQ(level.numEntities, before + (c.entity ? 1 : 0));
    if (!c.entity) continue;
    const gentity& ent = g_entities[before];
    EXPECT_EQ(ent.isLive, 1);
    // The classname keeps the full text of the block, while code_classname holds the name of the
    // matched row: "trigger_use_touch_big" against "trigger_use_touch". An unknown classname still
    // makes a live entity, but with no code_classname.
    EXPECT_STREQ(Text(ent.classname), c.classname);
    EXPECT_STREQ(Text(ent.targetname), "found");
    EXPECT_STREQ(Text(ent.code_classname), c.codeClassname);
    EXPECT_EQ(ent.world.linked, c.linked);
  }
}

TEST_F(LevelSpawn, ScriptsSpawnOnlyTheScriptSpawnableClassnames) {
  struct Case {
    const char* classname;
    int32_t spawned;
  } cases[] = {{"script_origin", 1}, {"trigger_radius", 1}, {"trigger_multiple", 0}, {"misc_turret", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classname);
    gentity* ent = G_Spawn();
    // Here the entity exists first and no block is involved: the row is looked up from the
    // classname field alone. A refused name returns 0 and leaves code_classname unset.
    G_SetStringField(&ent->classname, c.classname);
    EXPECT_EQ(G_SpawnByClassname(ent), c.spawned);
    EXPECT_STREQ(Text(ent->code_classname), c.spawned ? c.classname : "(none)");
  }
  // An entity without a classname is refused with 0 rather than raising an error.
  gentity* nameless = G_Spawn();
  EXPECT_EQ(G_SpawnByClassname(nameless), 0);
}

TEST_F(LevelSpawn, AnEmptyEntityListIsADropError) {
  // SetUp left the parser over no text, so not even a world block can be read.
  EXPECT_TRUE(QzTest_Unwound([] { SpawnEntities(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "SpawnEntities: no entities");
}

TEST_F(LevelSpawn, SpawnFieldsCopyWithTheirReferences) {
  gentity* from = G_Spawn();
  gentity* to = G_Spawn();
  Block({{kTargetname, "door"}, {kOrigin, "4 5 6"}, {kSpawnflags, "3"}});
  G_ApplySpawnVars(from, nullptr);
  G_CopySpawnFields(to, from);
  EXPECT_EQ(to->targetname, from->targetname);
  // Two holders are expected, one field in each entity. Copying the id without taking a reference
  // would leave the count at 1, and releasing one entity could then free the name under the other.
  EXPECT_EQ(ScrStr_GetRefCount(from->targetname), 2u);
  EXPECT_EQ(to->world.origin[2], 6.0f);
  EXPECT_EQ(to->spawnflags, 3);
}

TEST_F(LevelSpawn, LevelIndexNamesTakeTheirReservedNumbers) {
  // Two names the map reserves: numbers 58 and 59, which G_Spawn never hands out.
  uint32_t names[2] = {ScrStr_FromText("gate", 0), ScrStr_FromText("tower", 0)};
  // A reserved name's number is 58 plus its place in this array, so "gate" is 58 and "tower" is
  // 59.
  cm().reservedNames = names;
  cm().reservedNameCount = 2;
  G_ResetEntityPool(2);
  struct Case {
    const char* indexName;  // null: the key is absent
    int32_t number;
  } cases[] = {{"TOWER", 59}, {"gate", 58}, {"moat", 60}, {"", 61}, {nullptr, 62}};
  // The order of the cases matters. "TOWER" before "gate" shows that the number comes from the
  // reserved place, not from spawn order, and that case is ignored. The other three take the next
  // free numbers in turn, 60, 61 and 62.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.indexName ? c.indexName : "(absent)");
    std::vector<std::pair<uint32_t, std::string>> block = {{kClassname, "mystery_thing"}, {kTargetname, "here"}};
    if (c.indexName) block.push_back({509, c.indexName});
    Block(block);
    G_DispatchSpawnBlock();
    const gentity& ent = g_entities[c.number];
    EXPECT_EQ(ent.isLive, 1);
    EXPECT_EQ(ent.entityState.entityNum, c.number);
    EXPECT_STREQ(Text(ent.targetname), "here");
  }
  EXPECT_EQ(level.numEntities, 63);
  // A name is looked up only when the map reserves names.
  cm().reservedNameCount = 0;
  // With no reserved names the same "gate" is just an ordinary entity and takes the next number,
  // 63, instead of 58.
  Block({{kClassname, "mystery_thing"}, {509, "gate"}});
  G_DispatchSpawnBlock();
  EXPECT_EQ(level.numEntities, 64);
  EXPECT_EQ(g_entities[63].isLive, 1);
}

TEST_F(LevelSpawn, BothMusicKeysGoToTheirConfigstrings) {
  // The old text is there so that an empty string afterwards proves the world spawn cleared it.
  SV_SetConfigstring(1054, "stale");
  Block({{kClassname, "worldspawn"}, {739, "ambience"}});
  SP_worldspawn();
  EXPECT_EQ(Configstring(1053), "");
  EXPECT_EQ(Configstring(1054), "");
  EXPECT_EQ(Configstring(1055), "n\\ambience\\t\\0\\v\\1000\\e\\1");
}

TEST_F(LevelSpawn, AnEmptyModelValueClearsTheModelIndex) {
  gentity* ent = G_Spawn();
  // A value other than 0 beforehand shows that the empty model text really writes the field.
  ent->model = 5;
  Block({{kModel, ""}});
  G_ApplySpawnVars(ent, nullptr);
  EXPECT_EQ(ent->model, 0);
  EXPECT_EQ(ent->world.shape, WORLD_SHAPE_BOX);
}

TEST_F(LevelSpawn, TheEntityListSpawnsTheWorldThenEachBlockInListOrder) {
  // The map's entity text, as game start parses it.
  char text[] = "{ \"97\" \"worldspawn\" \"748\" \"180\" }\n{ \"97\" \"mystery_a\" }\n"
                "{ \"97\" \"script_struct\" }\n{ \"97\" \"mystery_b\" \"642\" \"b\" }\n";
  MapEntities ents{};
  ents.entityString = text;
  cm().mapEnts = &ents;
  // The parser takes its text from the map's record, so it is reset only after mapEnts has been
  // set.
  G_ResetSpawnVarParser();
  SpawnEntities();
  EXPECT_EQ(Configstring(1088), "180");
  EXPECT_NEAR(level.northCos, -1.0f, 1e-6f);
  EXPECT_STREQ(Text(g_entities[WorldEntityNumber].classname), "worldspawn");
  // Numbering starts at 58 and two of the three blocks after the world make an entity, which gives
  // 60.
  EXPECT_EQ(level.numEntities, 60);  // the struct made none
  EXPECT_STREQ(Text(g_entities[58].classname), "mystery_a");
  EXPECT_STREQ(Text(g_entities[59].classname), "mystery_b");
  EXPECT_STREQ(Text(g_entities[59].targetname), "b");
  // The list is read again from its start for the script structs.
  ASSERT_TRUE(G_ParseSpawnVars(&g_spawnVars));
  const char* classname = nullptr;
  G_GetSpawnText(kClassname, "", &classname);
  EXPECT_STREQ(classname, "worldspawn");
}

// The return value tells only whether the key is in the block. A key that is present with no
// number in its text reads as 0, not as the default, and a default is parsed just like a value.
// Integers drop the fraction toward zero, so "-7.5" gives -7.
TEST_F(LevelSpawn, SpawnValueReadersParseTheValueOrTheDefaultAndTellPresence) {
  Block({{kHealth, "25 more"}, {kOrigin, "2.5"}, {kTargetname, "none here"}});
  struct Case {
    uint32_t key;
    const char* defaultText;
    int32_t present;
    int32_t integer;
    float real;
  } cases[] = {
      {kHealth, "9", 1, 25, 25.0f},
      {kOrigin, "9", 1, 2, 2.5f},
      {kTargetname, "9", 1, 0, 0.0f},  // no number in the text
      {kSpawnflags, "-7.5", 0, -7, -7.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The odd starting values make a reader that leaves its output untouched fail the comparison.
    int32_t i = 123;
    float f = 123.0f;
    EXPECT_EQ(G_GetSpawnInt(c.key, c.defaultText, &i), c.present);
    EXPECT_EQ(i, c.integer);
    EXPECT_EQ(G_GetSpawnFloat(c.key, c.defaultText, &f), c.present);
    EXPECT_EQ(f, c.real);
  }
  const char* text = nullptr;
  EXPECT_EQ(G_GetSpawnText(kAngles, "fallback", &text), 0);
  EXPECT_STREQ(text, "fallback");
}

}  // namespace
