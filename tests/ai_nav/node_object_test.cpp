// Node script objects: spawn keys with declared types become script-only fields of the node's
// object, 3D cover nodes get "script_angles", and node values are the nodes' objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "core/hunk_user.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"

namespace {

// kUndeclared has no entry in the type table built by SetUp, so it shows that a spawn key without
// a declared type makes no field. kAngles is a spawn key only: its result is read back under the
// canonical string "script_angles".
constexpr uint32_t kCount = 17000, kOffset = 17001, kUndeclared = 17002, kTargetname = 0x282, kAngles = 0x2f;

class NodeObjects : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateClassMaps(SCR_CLASS_PATHNODE);
    // Two hunks with separate users: program_ serves the key type table, canonical_ the canonical
    // string buffer. Both must outlive what is stored in them.
    program_ = Hunk_UserCreate(65536, "test.program", true, 0);
    canonical_ = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
    Scr_AllocCanonicalBuffer(canonical_);
    Scr_SetKeyTypeAllocator(program_);
    // 17000 int, 17001 vector, "targetname" string, "script_angles" vector.
    const uint8_t source[] = {0x68, 0x42, 6, 0x69, 0x42, 4, 0x82, 0x02, 2, 0, 0, 's', 'c', 'r', 'i', 'p', 't',
                              '_',  'a',  'n', 'g', 'l', 'e', 's', 0,    4};
    // The length is passed explicitly because the table holds zero bytes inside it, so no
    // terminator could mark its end.
    Scr_AddKeyTypeEntries(source, sizeof(source));
    Sentient_InitAll();
  }
  void TearDown() override {
    Sentient_InitAll();
    PathNode_LevelShutdown();
    g_spawnVars = {};
    // The table and the buffer live in the two hunks, so both are forgotten before the hunks are
    // destroyed; otherwise the script system would keep pointers into freed memory.
    Scr_ForgetKeyTypeTable();
    Scr_ForgetCanonicalBuffer();
    Hunk_UserDestroy(canonical_);
    Hunk_UserDestroy(program_);
    Scr_FreeClassMaps(SCR_CLASS_PATHNODE);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    NavFixture::TearDown();
  }
  // Replaces the global spawn block with the given pairs. Each value is copied with its terminator
  // into the shared text area, so "42" takes 3 bytes and the next value starts 3 further on. The
  // pairs must fit the block.
  static void Block(const std::vector<std::pair<uint32_t, std::string>>& pairs) {
    g_spawnVars = {};
    for (const auto& [key, value] : pairs) {
      SpawnVar& v = g_spawnVars.vars[g_spawnVars.count++];
      v.key = key;
      v.value = g_spawnVars.text + g_spawnVars.textUsed;
      std::memcpy(g_spawnVars.text + g_spawnVars.textUsed, value.c_str(), value.size() + 1);
      g_spawnVars.textUsed += static_cast<int32_t>(value.size() + 1);
    }
  }
  // Describes a field as type and value, such as "int 42", or "undefined" when it is not set. The
  // value is released only after its text is made.
  static std::string Field(int32_t node, uint32_t name) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetEntityObject(node, SCR_CLASS_PATHNODE), name);
    std::string text = SvDescribe(v);
    Scr_Release(v);
    return text;
  }

  HunkUser* program_ = nullptr;
  HunkUser* canonical_ = nullptr;
};

// Each spawn call takes the next node record, so the three blocks belong to nodes 0, 1 and 2 in
// that order, and each block must be filled before its call.
TEST_F(NodeObjects, DeclaredSpawnKeysBecomeFieldsOfTheNodesObject) {
  PathDataBuilder b("node 1 0 0 0\nnode 22 100 0 0 yaw=90\nnode 1 200 0 0\n");
  PathNode_Init(b.Data());
  PathNode_ResetAll();
  Block({{kCount, "42"}, {kUndeclared, "x"}, {kTargetname, "native"}});
  PathNode_SpawnNode();
  Block({{kAngles, "10 100 5"}});
  PathNode_SpawnNode();
  // A vector key is refused with a script error and sets nothing.
  Block({{kOffset, "1 2 3"}});
  const uint32_t errors = Scr_GetScriptErrorCount();
  PathNode_SpawnNode();
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);

  EXPECT_EQ(Field(0, kCount), "int 42");
  EXPECT_EQ(Field(0, kUndeclared), "undefined");
  EXPECT_EQ(Field(0, kTargetname), "undefined");  // native fields are never script fields
  // The yaw is stored relative to the node's own: 100 less the node's 90 gives 10, while 10 and 5
  // pass through unchanged.
  EXPECT_EQ(Field(1, ScrStr_Canonical("script_angles")), "vector (10, 10, 5)");
  EXPECT_EQ(Field(0, ScrStr_Canonical("script_angles")), "undefined");  // not a 3D cover node
  EXPECT_EQ(Field(2, kOffset), "undefined");
  EXPECT_EQ(Scr_GetStackDepth(), 0);
}

TEST_F(NodeObjects, ANodeValueIsTheNodesObject) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\n");
  b.StartLevel();
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  s->ent = G_Spawn();
  s->claimedNode = b.Node(1);
  ScrValue v;
  Sentient_ReadField(s, 3, &v);  // "node"
  ASSERT_EQ(v.type, SCR_OBJECT);
  // The reference packs the node index into the low 16 bits and the class above them, so node 1
  // gives 1 with the class shifted up by 16.
  EXPECT_EQ(Scr_ObjectToEntityRef(v.u.objectValue), 1u | (SCR_CLASS_PATHNODE << 16));
  // Released here because the next read overwrites v and the reference would be lost.
  Scr_Release(v);
  s->claimedNode = nullptr;
  Sentient_ReadField(s, 3, &v);
  EXPECT_EQ(v.type, SCR_UNDEFINED);
}

}  // namespace
