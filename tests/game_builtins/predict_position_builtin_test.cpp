// Where an entity may be after a while: the spread over a path graph from the node it stands
// at, led by a player's velocity or a thing's facing, and the cases that give nothing.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_game_client.h"
#include "game/world/g_level.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

// A row of nodes 100 units apart, the middle one at the origin.
constexpr const char* kRow = R"(
  node 1 -200 0 0
  node 1 -100 0 0
  node 1 0 0 0
  node 1 100 0 0
  node 1 200 0 0
  link2 0 1
  link2 1 2
  link2 2 3
  link2 3 4
)";

// Shared by the player rows, which point entity 80 at it; SetUp clears it so no velocity carries
// over between tests.
GameClient g_client;

class PredictPosition : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    // Leaves room above the entity numbers 80 and 81 that the tests use.
    level.numEntities = 300;
    g_client = {};
  }
  void TearDown() override {
    // The level's path state is shut down while the builder that started it still exists; graph_
    // is released only afterwards.
    PathNode_LevelShutdown();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    graph_.reset();
    NavFixture::TearDown();
  }
  void Graph(const char* text) {
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
  }
  // Searches the registered tables by id and gives null when no row matches. Predict calls the
  // result unchecked, so its id must be in a table.
  static ScrBuiltinHandler Handler(uint32_t id) {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  }
  struct Result {
    ScrValue value;
    uint32_t errors;
  };
  // Calls the builtin directly on the VM stack, without a script. Arguments are pushed last to
  // first, so the first ends on top: for {Ent(80), 1.0} the seconds sit at base + 1 and the entity
  // at base + 2.
  Result Predict(std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    Handler(0x23C)();
    // Arguments still pending must go before the stack is compared with base, or one could be
    // taken for the result.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{Scr_MakeUndefined(), Scr_GetScriptErrorCount() - before};
    // The top value is popped without a release, so its reference passes to the caller; anything
    // left above base is released.
    if (g_vm.top > base) r.value = *g_vm.top--;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  }
  static ScrValue Ent(int32_t n) { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(n, SCR_CLASS_ENTITY))); }
  // Writes only these fields: the origin and gameClient keep whatever the slot held.
  gentity* Thing(int32_t n, float yaw) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->world.angles[1] = yaw;
    e->moveClipMask = PATH_DEFAULT_CLIP_MASK;
    return e;
  }
  std::unique_ptr<PathDataBuilder> graph_;
};

// A found position is a node's own coordinate, not velocity times time: 170 units a second for one
// second gives x = 100, not 170.
TEST_F(PredictPosition, ThePredictionFollowsTheMotionAndTheTime) {
  Graph(kRow);
  Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  struct Case {
    const char* what;
    bool player;
    float velocityX, yaw, seconds;
    bool found;
    float x;
  } cases[] = {
      // Running at full speed for a second reaches the next node ahead, either way.
      {"player running +x", true, 170.0f, 0.0f, 1.0f, true, 100.0f},
      {"player running -x", true, -170.0f, 0.0f, 1.0f, true, -100.0f},
      // A thing that does not move most likely stays where it is, whatever it faces.
      {"thing facing -x", false, 0.0f, 180.0f, 1.0f, true, 0.0f},
      {"no time", true, 170.0f, 0.0f, 0.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    gentity* e = Thing(80, c.yaw);
    // Set on every pass because the rows share entity 80; the thing row would otherwise keep the
    // previous row's client.
    e->gameClient = c.player ? &g_client : nullptr;
    g_client.playerState.velocity[0] = c.velocityX;
    const Result r = Predict({Ent(80), SvFloat(c.seconds)});
    EXPECT_EQ(r.errors, 0u) << c.what;
    if (!c.found) {
      EXPECT_EQ(r.value.type, SCR_UNDEFINED) << c.what;
      continue;
    }
    ASSERT_EQ(r.value.type, SCR_VECTOR) << c.what;
    const float* p = r.value.u.vectorValue;
    EXPECT_FLOAT_EQ(p[0], c.x) << c.what;
    EXPECT_FLOAT_EQ(p[1], 0.0f) << c.what;
    Scr_Release(r.value);
  }
  // The entity slot is global, so the client pointer is dropped before other tests use it.
  g_entities[80].gameClient = nullptr;
  Scr_FreeClassMaps(SCR_CLASS_ENTITY);
}

TEST_F(PredictPosition, NoNodeNearbyGivesNothing) {
  // The only node lies about 7071 units from the world origin.
  Graph("node 1 5000 5000 0\n");
  Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  Thing(81, 0.0f);
  const Result r = Predict({Ent(81), SvFloat(2.0f)});
  EXPECT_EQ(r.errors, 0u);
  EXPECT_EQ(r.value.type, SCR_UNDEFINED);
  // An integer in the entity's place must raise an error, unlike the empty result above, which
  // raises none.
  const Result bad = Predict({SvInt(3), SvFloat(2.0f)});
  EXPECT_GE(bad.errors, 1u);
  Scr_FreeClassMaps(SCR_CLASS_ENTITY);
}

}  // namespace
