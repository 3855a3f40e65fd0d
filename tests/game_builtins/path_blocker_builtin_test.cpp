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
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

// Three nodes; node 0 sees node 1 only while sight line 0 is on.
constexpr const char* kGraph = "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\npair 1 2\nsky 2\n";

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  std::memcpy(out.data() + at, &v, 4);
}

// One variant block on line 0: the pair and sky bytes for off and on.
std::vector<uint8_t> LineZeroBlock() {
  std::vector<uint8_t> b;
  Put32(b, 0);
  Put32(b, 1);  // line mask
  Put32(b, 2);  // variants: off, on
  Put32(b, 0);
  Put32(b, 1);
  const auto target = [&](std::vector<uint16_t> runs, uint32_t bytes, std::vector<uint8_t> variants) {
    Put32(b, static_cast<uint32_t>(runs.size() * 2));
    Put32(b, bytes);
    for (uint16_t r : runs) {
      b.push_back(static_cast<uint8_t>(r & 0xff));
      b.push_back(static_cast<uint8_t>(r >> 8));
    }
    b.insert(b.end(), variants.begin(), variants.end());
  };
  target({0, 1, 3}, 1, {0x04, 0x05});  // pair bit 0 is (0, 1)
  target({}, 0, {});                   // no visibility rows
  target({99, 1}, 1, {0x04, 0x05});    // the sky byte after 3 x 33 exposure bytes
  const uint32_t size = static_cast<uint32_t>(b.size());
  std::memcpy(b.data(), &size, 4);
  return b;
}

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
  std::vector<uint8_t> variants = LineZeroBlock();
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
