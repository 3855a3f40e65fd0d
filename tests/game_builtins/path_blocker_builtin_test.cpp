// The entity method that switches a brush mover's sight line on and off: only the sight-line
// movers take it, others ignore it without reading the argument, and a mover that looks like a
// sight line but is not in the level's list is a script error.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/sight_line_block.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

using namespace sight_line_block;

class PathBlockerBuiltin : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    level.numEntities = 300;
  }
  void TearDown() override {
    PathNode_LevelShutdown();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    NavFixture::TearDown();
  }
  static gentity* Mover(const char* codeClassname, int32_t spawnflags) {
    gentity* e = G_Spawn();
    e->entityState.kind = ET_SCRIPTMOVER;
    G_SetStringField(&e->classname, codeClassname);
    G_SetStringField(&e->code_classname, codeClassname);
    e->spawnflags = spawnflags;
    return e;
  }
  // Calls the method on the entity with the argument, or with none; the script errors raised.
  static uint32_t Call(const gentity* ent, const int32_t* active) {
    ScrValue* base = g_vm.top;
    if (active) *++g_vm.top = Scr_MakeInt(*active);
    g_vm.argCount = active ? 1 : 0;
    const uint32_t before = Scr_GetScriptErrorCount();
    GScr_EntitySetPathBlockerActive(static_cast<uint32_t>(G_EntityNumber(ent)));
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  }
};

TEST_F(PathBlockerBuiltin, OnlyListedSightLinesSwitchAndOthersAreLeftAlone) {
  PathDataBuilder graph(kGraph);
  gentity* wall = Mover("script_brushmodel", 2);
  gentity* second = Mover("script_brushmodel", 2);
  graph.StartLevel();
  std::vector<uint8_t> variants = WallBlock();
  graph.Data()->sightLineData = variants.data();
  graph.Data()->sightLineBytes = static_cast<uint32_t>(variants.size());
  PathNode_CollectSightLines();
  ASSERT_EQ(AISightLines_GetState(), 3u);
  ASSERT_TRUE(PathNode_CanSeePair(graph.Node(0), graph.Node(1)));

  gentity* late = Mover("script_brushmodel", 2);  // not collected at level start
  gentity* noFlag = Mover("script_brushmodel", 0);
  gentity* model = Mover("script_model", 2);
  gentity* general = G_Spawn();
  const int32_t off = 0, on = 7;
  struct Case {
    const char* what;
    const gentity* ent;
    const int32_t* active;
    uint32_t errors;
    uint32_t state;
    bool seen;
  } cases[] = {
      {"the wall off", wall, &off, 0, 2, false},
      {"the other line off", second, &off, 0, 0, false},
      {"the wall on again", wall, &on, 0, 1, true},
      {"a sight-line mover not in the list", late, &off, 1, 1, true},
      {"a brush mover without the flag, no argument", noFlag, nullptr, 0, 1, true},
      {"another kind of mover, no argument", model, nullptr, 0, 1, true},
      {"not a mover, no argument", general, nullptr, 0, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.ent, c.active), c.errors) << c.what;
    EXPECT_EQ(AISightLines_GetState(), c.state) << c.what;
    EXPECT_EQ(PathNode_CanSeePair(graph.Node(0), graph.Node(1)), c.seen) << c.what;
  }
}

}  // namespace
