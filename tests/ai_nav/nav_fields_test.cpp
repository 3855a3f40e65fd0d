// Script fields of path nodes and sentients.
#include <gtest/gtest.h>

#include <string>

#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_services.h"
#include "script/scr_builtin.h"

namespace {

// Finds the row of a script field by its name, reads or writes that row through the path-node or
// sentient accessors and checks the ScrValue that comes back. The node tests build a small graph,
// start the level and then read by node index, while the sentient test uses a record attached to a
// spawned entity. Sentients are reset before and after each test, because the base fixture does
// not reset them.
class NavFields : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    // Has to follow the base set-up, which resets the string table: text interned before that
    // would be lost.
    G_InitScriptConstants();
    Sentient_InitAll();
  }
  void TearDown() override {
    Sentient_InitAll();
    NavFixture::TearDown();
  }
  // Takes the name accessor as a parameter, so one search serves both the node and the sentient
  // field tables.
  static int32_t Row(const char* (*name)(int32_t), int32_t count, const char* wanted) {
    for (int32_t i = 0; i < count; ++i)
      if (std::string(name(i)) == wanted) return i;
    return -1;
  }
  static std::string Text(const ScrValue& v) {
    return v.type == SCR_STRING && ScrStr_ToText(v.u.stringValue) ? ScrStr_ToText(v.u.stringValue) : "<none>";
  }
};

TEST_F(NavFields, NodeFieldsReadTypeNamesAndWorldAngles) {
  PathDataBuilder b("node 20 10 20 30 yaw=45 targetname=spot\nnode 29 0 0 0 angles=10,20,30\n");
  b.StartLevel();
  auto row = [](const char* n) { return Row(PathNode_FieldName, PathNode_FieldCount(), n); };
  ScrValue v;
  PathNode_ReadField(0, row("type"), &v);
  EXPECT_EQ(Text(v), "Guard");
  PathNode_ReadField(0, row("targetname"), &v);
  EXPECT_EQ(Text(v), "spot");
  PathNode_ReadField(0, row("angles"), &v);
  ASSERT_EQ(v.type, SCR_VECTOR);
  EXPECT_EQ(v.u.vectorValue[0], 0.0f);
  EXPECT_EQ(v.u.vectorValue[1], 45.0f);
  PathNode_ReadField(1, row("angles"), &v);
  ASSERT_EQ(v.type, SCR_VECTOR);
  EXPECT_EQ(v.u.vectorValue[0], 10.0f);
  EXPECT_EQ(v.u.vectorValue[2], 30.0f);
  // v still holds the vector of the previous read, so SCR_UNDEFINED here proves that a read of a
  // missing node overwrites its output.
  PathNode_ReadField(7, row("type"), &v);  // no such node
  EXPECT_EQ(v.type, SCR_UNDEFINED);
}

// A node riding a mover reads as the mover carries it: "origin" in the world, "angles" with the
// mover's yaw added (200 turned into -160); a jump node keeps its own stored angles.
TEST_F(NavFields, ANodeRidingAMoverReadsItsWorldOriginAndYaw) {
  PathDataBuilder b("node 1 10 0 0 yaw=170 parent=train\nnode 29 0 0 0 angles=10,20,30 parent=train\n");
  gentity* train = G_Spawn();
  train->targetname = ScrStr_FromText("train", 1);
  b.StartLevel();
  // The mover moves only after the level start has tied the nodes to it, so node 0 keeps its
  // offset of (10, 0, 0). Turned by 30 degrees that is (8.66, 5, 0), and adding the origin (500,
  // 0, 40) gives the position expected below.
  train->world.origin[0] = 500.0f;
  train->world.origin[2] = 40.0f;
  train->world.angles[1] = 30.0f;
  auto row = [](const char* n) { return Row(PathNode_FieldName, PathNode_FieldCount(), n); };
  ScrValue v;
  PathNode_ReadField(0, row("origin"), &v);
  ASSERT_EQ(v.type, SCR_VECTOR);
  EXPECT_NEAR(v.u.vectorValue[0], 508.660254f, 1e-3f);
  EXPECT_NEAR(v.u.vectorValue[1], 5.0f, 1e-3f);
  EXPECT_NEAR(v.u.vectorValue[2], 40.0f, 1e-3f);
  PathNode_ReadField(0, row("angles"), &v);
  ASSERT_EQ(v.type, SCR_VECTOR);
  EXPECT_EQ(v.u.vectorValue[0], 0.0f);
  EXPECT_NEAR(v.u.vectorValue[1], -160.0f, 1e-3f);
  EXPECT_EQ(v.u.vectorValue[2], 0.0f);
  PathNode_ReadField(1, row("angles"), &v);
  ASSERT_EQ(v.type, SCR_VECTOR);
  EXPECT_EQ(v.u.vectorValue[0], 10.0f);
  EXPECT_EQ(v.u.vectorValue[1], 20.0f);
  EXPECT_EQ(v.u.vectorValue[2], 30.0f);
  float forward[2];
  PathNode_GetForward2D(b.Node(0), forward);
  // The facing follows the carried yaw as well: these are the cosine and sine of -160 degrees, not
  // of the stored 170.
  EXPECT_NEAR(forward[0], -0.9396926f, 1e-5f);
  EXPECT_NEAR(forward[1], -0.3420201f, 1e-5f);
}

TEST_F(NavFields, SentientTeamReadsByNameAndReadOnlyFieldsRefuseWrites) {
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  gentity* ent = G_Spawn();
  Sentient_Attach(s, ent, 0);
  auto row = [](const char* n) { return Row(Sentient_FieldName, Sentient_FieldCount(), n); };
  ScrValue v;
  Sentient_ReadField(s, row("team"), &v);
  EXPECT_EQ(v.type, SCR_UNDEFINED);  // team 0
  const ScrValue allies = Scr_MakeString(ScrStr_FromText("allies", 1));
  Sentient_WriteField(s, row("team"), &allies);
  EXPECT_EQ(s->eTeam, 2);
  Sentient_ReadField(s, row("team"), &v);
  EXPECT_EQ(Text(v), "allies");
  const ScrValue five = Scr_MakeInt(5);
  Sentient_WriteField(s, row("threatbias"), &five);
  EXPECT_EQ(s->iThreatBias, 5);
  const uint32_t errors = Scr_GetScriptErrorCount();
  Sentient_WriteField(s, row("threatbiasgroup"), &five);
  // The refused write raises exactly one script error and leaves the group index at 0 instead of
  // 5.
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);
  EXPECT_EQ(s->iThreatBiasGroupIndex, 0);
  Sentient_ReadField(s, row("maxvisibledist"), &v);
  EXPECT_EQ(v.type, SCR_FLOAT);
  EXPECT_EQ(v.u.floatValue, 20000.0f);
}

}  // namespace
