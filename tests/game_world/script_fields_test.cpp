// Script field access of game records: typed reads and writes by type code, the entity field
// table, the class bits of field ids, the object-class dispatch and the entity glue.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/bots/agent.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "script/script_test_support.h"

namespace {

// Exercises script field access at two levels. Read and Write call the typed accessors directly
// with a type code and an offset into this plain struct, while the entity tests go through an
// object class, an entity number and a field id. The fixture registers the entity field table
// first, so that Row can turn a field name into the id those calls take. Results are compared as
// the text SvDescribe gives, and refusals by the number of script errors raised.
struct Record {
  int32_t i;
  int16_t s;
  uint16_t us;
  uint8_t b;
  float f;
  char text[8];
  ScrStringId str;
  float v[3];
  float yaw;
  EntHandle handle;
};

class ScriptFields : public ScriptRuntime {
 protected:
  // The order matters: the class maps must exist before the loop below adds fields to the entity
  // one, and the base runtime comes up before anything that uses script strings.
  void SetUp() override {
    ScriptRuntime::SetUp();
    G_InitScriptConstants();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    Scr_CreateClassMaps(SCR_CLASS_HUDELEM);
    level = {};
    G_ResetEntityPool(0);
    G_InstallScriptFieldHandlers();
    // The table ends at the row whose name is null. The row number is registered with each name,
    // and it is what the tests later pass as the field id.
    for (int32_t row = 0; g_entityFields[row].name; ++row)
      Scr_AddClassField(SCR_CLASS_ENTITY, *g_entityFields[row].name, g_entityFields[row].canonicalId, row);
  }
  // Undoes SetUp from the game side down: the entity pool goes while the class maps and the script
  // runtime still exist, and the registered array pointers are cleared so that none reaches the
  // next test.
  void TearDown() override {
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_FreeClassMaps(SCR_CLASS_HUDELEM);
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    ScriptRuntime::TearDown();
  }
  static std::string Read(const void* record, uint32_t type, size_t offset) {
    ScrValue v;
    G_ScriptPushTypedField(record, type, offset, &v);
    // The description is copied out before the release, since the release may drop the last
    // reference to a string the value names.
    std::string text = SvDescribe(v);
    Scr_Release(v);
    return text;
  }
  // Writes value (its reference is released afterwards, as the runtime does); the script
  // errors raised.
  static uint32_t Write(void* record, uint32_t type, size_t offset, ScrValue value) {
    uint32_t errors = ErrorsOf([&] { G_WriteTypedFieldFromScript(record, type, offset, &value); });
    // After this the caller's reference is gone, so a field that keeps a string or an object must
    // hold its own.
    Scr_Release(value);
    return errors;
  }
  static std::string ReadEntity(int32_t number, int32_t fieldId) {
    ScrValue v;
    G_ReadScriptObjectField(SOC_ENTITY, number, fieldId, &v);
    std::string text = SvDescribe(v);
    Scr_Release(v);
    return text;
  }
  static int32_t Row(const char* name) { return Scr_FindClassField(SCR_CLASS_ENTITY, name); }
};

// Narrow types keep the low bits: 70000 - 65536 = 4464 in a short and 300 - 256 = 44 in a byte.
// The unsigned types refuse a negative value with an error instead of wrapping it.
TEST_F(ScriptFields, IntegerTypesWriteAndReadBack) {
  struct Case {
    uint32_t type;
    size_t offset;
    int32_t written;
    uint32_t errors;
    const char* reads;
  } cases[] = {
      {SF_INT, offsetof(Record, i), -5, 0, "int -5"},
      {SF_SHORT, offsetof(Record, s), 70000, 0, "int 4464"},
      {SF_SHORT, offsetof(Record, s), -2, 0, "int -2"},
      {SF_USHORT, offsetof(Record, us), 65535, 0, "int 65535"},
      {SF_USHORT, offsetof(Record, us), -1, 1, "int 0"},
      {SF_BYTE, offsetof(Record, b), 300, 0, "int 44"},
      {SF_BYTE, offsetof(Record, b), -1, 1, "int 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.written);
    // A fresh zeroed record for each case, so that "int 0" after a refused -1 shows that nothing
    // was stored.
    Record r{};
    EXPECT_EQ(Write(&r, c.type, c.offset, SvInt(c.written)), c.errors);
    EXPECT_EQ(Read(&r, c.type, c.offset), c.reads);
  }
}

TEST_F(ScriptFields, OtherTypesWriteAndReadBack) {
  Record r{};
  EXPECT_EQ(Write(&r, SF_FLOAT, offsetof(Record, f), SvInt(3)), 0u);  // an integer is taken as a float
  EXPECT_EQ(Read(&r, SF_FLOAT, offsetof(Record, f)), "float 3");
  EXPECT_EQ(Write(&r, SF_INT, offsetof(Record, i), SvFloat(2.5f)), 1u);  // but not the other way
  EXPECT_EQ(r.i, 0);

  EXPECT_EQ(Write(&r, SF_VECTOR, offsetof(Record, v), SvVector(1, 2, 3)), 0u);
  EXPECT_EQ(Read(&r, SF_VECTOR, offsetof(Record, v)), "vector (1, 2, 3)");
  EXPECT_EQ(Write(&r, SF_VECTOR, offsetof(Record, v), SvInt(1)), 1u);
  // The refused integer leaves the earlier vector in place.
  EXPECT_EQ(r.v[2], 3.0f);

  r.yaw = 90.0f;
  EXPECT_EQ(Read(&r, SF_YAW, offsetof(Record, yaw)), "vector (0, 90, 0)");
  // Only the middle component is stored; the 10 and the 20 are dropped, just as a read fills those
  // places with 0.
  EXPECT_EQ(Write(&r, SF_YAW, offsetof(Record, yaw), SvVector(10, 45, 20)), 0u);
  EXPECT_EQ(r.yaw, 45.0f);

  std::strcpy(r.text, "abc");
  EXPECT_EQ(Read(&r, SF_INLINE_TEXT, offsetof(Record, text)), "string 'abc'");
  // The write is dropped without a script error, so the error count alone does not show that the
  // text stayed.
  EXPECT_EQ(Write(&r, SF_INLINE_TEXT, offsetof(Record, text), SvString("xyz")), 0u);  // not writable
  EXPECT_STREQ(r.text, "abc");
}

TEST_F(ScriptFields, ScriptStringsAreCountedAndUndefinedClears) {
  Record r{};
  EXPECT_EQ(Read(&r, SF_SCRIPT_STRING, offsetof(Record, str)), "undefined");
  EXPECT_EQ(Write(&r, SF_SCRIPT_STRING, offsetof(Record, str), SvString("door")), 0u);
  ASSERT_NE(r.str, 0u);
  EXPECT_EQ(ScrStr_GetRefCount(r.str), 1u);  // the record's own reference
  EXPECT_EQ(Read(&r, SF_SCRIPT_STRING, offsetof(Record, str)), "string 'door'");
  // The read took a reference for the value it pushed and Read released it, so the count is back
  // at 1.
  EXPECT_EQ(ScrStr_GetRefCount(r.str), 1u);
  // A refused value must not cost the record its old string; the type has to be settled before the
  // old reference is given up.
  EXPECT_EQ(Write(&r, SF_SCRIPT_STRING, offsetof(Record, str), SvInt(4)), 1u);
  EXPECT_STREQ(ScrStr_ToText(r.str), "door");
  EXPECT_EQ(Write(&r, SF_SCRIPT_STRING, offsetof(Record, str), Scr_MakeUndefined()), 0u);
  EXPECT_EQ(r.str, 0u);
}

TEST_F(ScriptFields, EntityHandlesTakeEntitiesAndUndefinedAndRejectOtherValues) {
  gentity* target = G_Spawn();
  Record r{};
  // The extra reference belongs to the value, because Write releases it afterwards.
  ScrValue object = Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(G_EntityNumber(target), SOC_ENTITY)));
  EXPECT_EQ(Write(&r, SF_ENTITY_HANDLE, offsetof(Record, handle), object), 0u);
  EXPECT_EQ(EntHandle_Get(&r.handle), target);
  EXPECT_EQ(Read(&r, SF_ENTITY_HANDLE, offsetof(Record, handle)), "object kind 21");

  EXPECT_EQ(Write(&r, SF_ENTITY_HANDLE, offsetof(Record, handle), SvInt(3)), 1u);
  // A value of the wrong type raises an error and keeps the old handle, unlike an object of the
  // wrong class below, which clears it.
  EXPECT_EQ(EntHandle_Get(&r.handle), target);
  // A HUD element is no entity: the handle is cleared without an error.
  ScrValue hud = Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(0, SOC_HUDELEM)));
  EXPECT_EQ(Write(&r, SF_ENTITY_HANDLE, offsetof(Record, handle), hud), 0u);
  EXPECT_FALSE(EntHandle_IsSet(&r.handle));
  EXPECT_EQ(Read(&r, SF_ENTITY_HANDLE, offsetof(Record, handle)), "undefined");
}

TEST_F(ScriptFields, EntityTableReadsFieldsAndGuardsTheReadOnlyOnes) {
  gentity* ent = G_Spawn();
  int32_t n = G_EntityNumber(ent);
  const float origin[3] = {4, 5, 6};
  G_SetEntityOrigin(ent, origin);
  ent->spawnflags = 3;
  G_SetStringField(&ent->classname, "script_model");

  EXPECT_EQ(ReadEntity(n, Row("origin")), "vector (4, 5, 6)");
  EXPECT_EQ(ReadEntity(n, Row("classname")), "string 'script_model'");
  EXPECT_EQ(ReadEntity(n, Row("spawnflags")), "int 3");
  EXPECT_EQ(ReadEntity(n, Row("targetname")), "undefined");

  struct Case {
    const char* field;
    ScrValue value;
    uint32_t errors;
  } cases[] = {
      {"classname", SvString("x"), 1}, {"code_classname", SvString("x"), 1}, {"spawnflags", SvInt(1), 1},
      {"birthtime", SvInt(1), 1},      {"model", SvString("m"), 1},          {"targetname", SvString("door"), 0},
      {"dmg", SvInt(25), 0},           {"origin", SvVector(7, 8, 9), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The return value and the error are separate answers. A read-only field still counts as
    // handled, so a refused write does not turn into a script variable of the same name.
    bool handled = false;
    EXPECT_EQ(ErrorsOf([&] { handled = G_WriteScriptObjectField(SOC_ENTITY, n, Row(c.field), &c.value); }), c.errors);
    EXPECT_TRUE(handled);
    Scr_Release(c.value);
  }
  EXPECT_STREQ(ScrStr_ToText(ent->classname), "script_model");
  EXPECT_EQ(ent->spawnflags, 3);
  EXPECT_STREQ(ScrStr_ToText(ent->targetname), "door");
  EXPECT_EQ(ent->dmg, 25);
  // Writing the origin moves the entity in both places that hold it, the world record and the base
  // of the position trajectory; a plain store at one offset would leave the other behind.
  EXPECT_EQ(ent->world.origin[2], 9.0f);
  EXPECT_EQ(ent->entityState.positionTrajectory.base[2], 9.0f);
}

TEST_F(ScriptFields, HealthOfAPlainEntityIsAlsoItsMaximum) {
  gentity* ent = G_Spawn();
  ScrValue fifty = SvInt(50);
  EXPECT_TRUE(G_WriteScriptObjectField(SOC_ENTITY, G_EntityNumber(ent), Row("health"), &fifty));
  EXPECT_EQ(ent->health, 50);
  EXPECT_EQ(ent->maxHealth, 50);
}

// A player's or agent's health reaches its state at once, where the maximum-health clamp and
// the rest of the frame read it; its maximum stays its own.
TEST_F(ScriptFields, HealthOfAPlayerOrAgentIsAlsoItsStatesHealth) {
  // Fixed slots instead of G_Spawn, so that each entity number matches its record: entity 3 with
  // client 3, and the third agent entity with agent 2.
  gentity* player = &g_entities[3];
  G_InitEntityState(player);
  std::memset(&g_clients[3], 0, sizeof(g_clients[3]));
  player->gameClient = &g_clients[3];
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT + 2];
  G_InitEntityState(agent);
  std::memset(&g_agents[2], 0, sizeof(g_agents[2]));
  agent->agentRec = &g_agents[2];
  for (gentity* ent : {player, agent}) {
    SCOPED_TRACE(G_EntityNumber(ent));
    // Set apart from the 50 written below; otherwise a copy into the maximum, as a plain entity
    // gets, would go unnoticed.
    ent->maxHealth = 100;
    ScrValue fifty = SvInt(50);
    EXPECT_TRUE(G_WriteScriptObjectField(SOC_ENTITY, G_EntityNumber(ent), Row("health"), &fifty));
    EXPECT_EQ(ent->health, 50);
    EXPECT_EQ(PS_Word(G_EntityClientOrAgent(ent), PS_HEALTH_OFFSET), 50);
    EXPECT_EQ(ent->maxHealth, 100);
  }
  // Detaches the records before TearDown resets the entity pool.
  player->gameClient = nullptr;
  agent->agentRec = nullptr;
}

TEST_F(ScriptFields, SubTableFieldsOfAnEntityWithoutThatRecordStayScriptVariables) {
  gentity* ent = G_Spawn();
  int32_t n = G_EntityNumber(ent);
  for (uint32_t bits : {FIELD_CLASS_SENTIENT, FIELD_CLASS_CLIENT, FIELD_CLASS_VEHICLE, FIELD_CLASS_AGENT}) {
    SCOPED_TRACE(bits);
    // The class bits choose the sub-table and the low part, here 1, the row in it.
    int32_t id = static_cast<int32_t>(bits | 1);
    EXPECT_EQ(ReadEntity(n, id), "undefined");
    ScrValue v = SvInt(1);
    // False hands the write back to the caller, and no field of the entity is involved.
    EXPECT_FALSE(G_WriteScriptObjectField(SOC_ENTITY, n, id, &v));
  }
}

// All four classes report the write as handled and read back undefined. They differ in the error:
// the two node classes raise one, while the track segment and the effect entity drop the write
// silently.
TEST_F(ScriptFields, ObjectClassesDispatchAndNodeFieldsAreReadOnly) {
  ScrValue v = SvInt(1);
  struct Case {
    int32_t objectClass;
    uint32_t errors;
  } cases[] = {{SOC_PATHNODE, 1}, {SOC_VEHICLENODE, 1}, {SOC_VEHICLETRACKSEGMENT, 0},
               {SOC_FXENTITY, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectClass);
    bool handled = false;
    EXPECT_EQ(ErrorsOf([&] { handled = G_WriteScriptObjectField(c.objectClass, 0, 0, &v); }), c.errors);
    EXPECT_TRUE(handled);
    ScrValue out;
    G_ReadScriptObjectField(c.objectClass, 0, 0, &out);
    EXPECT_EQ(out.type, SCR_UNDEFINED);
  }
}

TEST_F(ScriptFields, TeamNames) {
  struct Case {
    const char* text;
    int32_t team;
    uint32_t errors;
  } cases[] = {{"free", 0, 0},     {"axis", 1, 0},     {"allies", 2, 0},
               {"spectator", 3, 0}, {"only_sky", 0, 0}, {"team3", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScrStringId id = ScrStr_FromText(c.text, 0);
    // Starts at a value that is no expected result, so a 0 must come from the call. An unknown
    // name such as "team3" also gives 0, the number of "free", and just the error tells them
    // apart.
    int32_t team = -1;
    EXPECT_EQ(ErrorsOf([&] { team = G_TeamFromScriptString(id); }), c.errors);
    EXPECT_EQ(team, c.team);
    ScrStr_Release(id);
  }
  EXPECT_EQ(G_TeamFromScriptString(0), 0);
}

TEST_F(ScriptFields, ReleaseFreesTheEntityObjectAndItsStrings) {
  gentity* ent = G_Spawn();
  int32_t n = G_EntityNumber(ent);
  G_SetStringField(&ent->targetname, "gate");
  ScrStringId gate = ent->targetname;
  // The test's own reference keeps the string alive past the entity, so its count can still be
  // read: two before the release, one after it.
  ScrStr_AddRef(gate);
  // Scr_GetEntityObject creates the object if there is none; Scr_FindEntityObject below only
  // looks, so its 0 shows that the release removed it.
  ASSERT_NE(Scr_GetEntityObject(n, SOC_ENTITY), 0u);
  G_ReleaseEntity(ent);
  EXPECT_EQ(Scr_FindEntityObject(n, SOC_ENTITY), 0u);
  EXPECT_EQ(ScrStr_GetRefCount(gate), 1u);
  ScrStr_Release(gate);
  Scr_FreeDeadEntityObjects();
}

}  // namespace
