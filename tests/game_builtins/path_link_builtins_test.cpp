// The builtins that cut and restore path-node links: node pairs, a node cut off from its
// neighbours, and entities made to block the links they cover. Links read "n" while connected
// and "(n)" once cut.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/nav/path_link_breaks.h"
#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/builtins/gscr_tables.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

// The tests find a builtin by number in g_builtinTables, push its arguments on the script stack,
// run it and compare the link lists of a small node graph as text. The fixture builds the script
// system, the class maps and a fresh graph for a test and takes them down again afterwards. Cut
// links stay in a node's array behind the active ones, so the text shows both what was cut and how
// the array was reordered. Entity tests go through a block function installed in SetUp, which
// decides from the entity's origin which links it covers.
constexpr uint32_t kDisconnectsPaths = 0x8000000u;

// 0 - 1 - 2 in a row, 3 far away and linked to 2.
constexpr const char* kRow = R"(
  node 1 0 0 0
  node 1 100 0 0
  node 1 200 0 0
  node 1 2000 0 0
  link2 0 1
  link2 1 2
  link2 2 3
)";

// An entity blocks the links that cross the plane x = its origin's x.
bool CrossesEntity(const float* from, const float* to, const Bounds*, const gentity* ent) {
  // Both comparisons are strict, so a link that merely ends at x is not crossed. With x = 150 the
  // link from 100 to 200 is crossed, while 0 to 100 and 200 to 2000 are not.
  const float x = ent->world.origin[0];
  return std::fmin(from[0], to[0]) < x && x < std::fmax(from[0], to[0]);
}

class PathLinkBuiltins : public NavFixture {
 protected:
  // The script variables and system come up before the class maps, and the graph is built last,
  // once the link breaks are initialised and the block function is in place.
  void SetUp() override {
    NavFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    Scr_CreateClassMaps(SCR_CLASS_PATHNODE);
    PathNode_InitLinkBreaks();
    PathNode_SetLinkBlockFunction(CrossesEntity);
    // Entities 70 to 72, used below, have to lie inside the level's entity count.
    level.numEntities = 300;
    graph_ = std::make_unique<PathDataBuilder>(kRow);
    graph_->StartLevel();
  }
  // Undoes SetUp. graph_ is freed after PathNode_LevelShutdown, so the shutdown still runs with
  // the nodes in memory.
  void TearDown() override {
    PathNode_SetLinkBlockFunction(nullptr);
    PathNode_LevelShutdown();
    Scr_FreeClassMaps(SCR_CLASS_PATHNODE);
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    graph_.reset();
    NavFixture::TearDown();
  }

  // Searches the tables row by row and returns the first handler with this id, or null when no row
  // has it.
  static ScrBuiltinHandler Handler(uint32_t id) {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  }

  // Calls the builtin with the arguments (the first ends on top); returns the script errors.
  uint32_t Call(uint32_t id, std::vector<ScrValue> args, uint32_t self = 0) {
    // Remembered so that whatever is still on the stack after the call can be released down to
    // this level.
    ScrValue* base = g_vm.top;
    // Pushes in reverse: for {Node(0), Node(1)} node 1 goes on first and node 0 ends on top as
    // argument 0.
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    ScrBuiltinHandler h = Handler(id);
    EXPECT_NE(h, nullptr) << id;
    // The tables store handlers without parameters. Ids from GSCR_FIRST_METHOD_ID on are methods
    // and are called with the reference of the entity or node they act on; for plain functions
    // self is ignored.
    if (id >= GSCR_FIRST_METHOD_ID) reinterpret_cast<void (*)(uint32_t)>(h)(self);
    else h();
    // A nonzero argCount means that arguments are still pending, which must not leak into the next
    // call.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  }
  // Takes a reference of its own, because Call releases the values it pushed. A value is therefore
  // good for one call.
  static ScrValue Node(int32_t i) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(i, SCR_CLASS_PATHNODE)));
  }
  // Packs the index into the low 16 bits and the class into the bits above. A plain number such as
  // 70 has class 0 and names an entity instead.
  static uint32_t NodeRef(int32_t i) { return static_cast<uint32_t>(i) | (SCR_CLASS_PATHNODE << 16); }

  // Lists the links in array order. "2 (0)" means one active link to node 2, followed by a cut
  // link to node 0.
  std::string Links(int32_t node) {
    const pathnode* n = graph_->Node(node);
    std::string s;
    for (int32_t i = 0; i < n->totalLinkCount; ++i) {
      const std::string t = std::to_string(n->links[i].nodeNum);
      s += (i ? " " : "") + (i < n->activeLinkCount ? t : "(" + t + ")");
    }
    return s;
  }
  std::string AllLinks() { return Links(0) + " | " + Links(1) + " | " + Links(2) + " | " + Links(3); }

  // Fills in just the fields the link builtins are tested on. Other fields, gameFlags among them,
  // keep what an earlier case left there.
  gentity* Entity(int32_t n, const char* classname, int32_t contents, float x) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    G_SetStringField(&e->classname, classname);
    e->world.contents = contents;
    e->world.origin[0] = x;
    return e;
  }

  std::unique_ptr<PathDataBuilder> graph_;
};

// The text of both four-node chains in this file while nothing is cut.
constexpr const char* kWhole = "1 | 0 2 | 1 3 | 2";

// Runs on one graph throughout, so the whole state has to return before the next case starts. In
// the one-way case node 2 loses its link to node 1, giving "3 (1)", while node 1 still lists "0
// 2".
TEST_F(PathLinkBuiltins, NodePairsAreCutBothWaysOrOneWayAndRestoredAlike) {
  struct Case {
    const char* what;
    // A function rather than a ready list, since the cut and the restore each need values with
    // references of their own.
    std::vector<ScrValue> (*args)();
    const char* cut;
  } cases[] = {
      {"both ways", [] { return std::vector<ScrValue>{Node(0), Node(1)}; }, "(1) | 2 (0) | 1 3 | 2"},
      {"one-way 0 still both", [] { return std::vector<ScrValue>{Node(0), Node(1), SvInt(0)}; },
       "(1) | 2 (0) | 1 3 | 2"},
      {"one-way: only a's links to b", [] { return std::vector<ScrValue>{Node(2), Node(1), SvInt(1)}; },
       "1 | 0 2 | 3 (1) | 2"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(AllLinks(), kWhole) << c.what;
    EXPECT_EQ(Call(0x200, c.args()), 0u) << c.what;
    EXPECT_EQ(AllLinks(), c.cut) << c.what;
    EXPECT_EQ(Call(0x201, c.args()), 0u) << c.what;
    EXPECT_EQ(AllLinks(), kWhole) << c.what;
    // Restoring also has to remove the record of the pair, not merely the cut.
    EXPECT_EQ(PathNode_GetPairCount(), 0) << c.what;
  }
}

TEST_F(PathLinkBuiltins, ANodeIsCutOffFromItsNeighboursAndReconnected) {
  EXPECT_EQ(Call(0x8058, {}, NodeRef(1)), 0u);
  // Node 1 keeps its own links; the nodes near it lose theirs to it.
  EXPECT_EQ(AllLinks(), "(1) | 0 2 | 3 (1) | 2");
  // Cutting again first restores the group, so one reconnect brings everything back.
  EXPECT_EQ(Call(0x8058, {}, NodeRef(1)), 0u);
  // Two cuts of the same node leave one record; a second one would keep links cut after the single
  // reconnect below.
  EXPECT_EQ(PathNode_GetPairCount(), 1);
  EXPECT_EQ(Call(0x8059, {}, NodeRef(1)), 0u);
  EXPECT_EQ(AllLinks(), kWhole);
  // Node 2 is 1,800 units from node 3, beyond the reach, so cutting node 3 off leaves its link.
  EXPECT_EQ(Call(0x8058, {}, NodeRef(3)), 0u);
  EXPECT_EQ(AllLinks(), kWhole);
}

// An end node (and the jump kinds) is cut off from nodes within 768 units; other nodes from
// those within 256.
TEST_F(PathLinkBuiltins, AnEndNodeIsCutOffFromNodesThreeTimesFurther) {
  // SetUp has already started the level with kRow, so that level is shut down before its graph is
  // replaced.
  PathNode_LevelShutdown();
  graph_ = std::make_unique<PathDataBuilder>(R"(
    node 18 0 0 0
    node 1 500 0 0
    node 1 1000 0 0
    node 1 1500 0 0
    link2 0 1
    link2 1 2
    link2 2 3
  )");
  graph_->StartLevel();
  ASSERT_EQ(AllLinks(), kWhole);
  EXPECT_EQ(Call(0x8058, {}, NodeRef(0)), 0u);
  // Node 1 is 500 units from the end node, inside 768, and loses its link to it. Node 0 keeps its
  // own link to node 1.
  EXPECT_EQ(AllLinks(), "1 | 2 (0) | 1 3 | 2");
  EXPECT_EQ(Call(0x8059, {}, NodeRef(0)), 0u);
  EXPECT_EQ(AllLinks(), kWhole);
  EXPECT_EQ(Call(0x8058, {}, NodeRef(2)), 0u);  // its neighbours are 500 away
  EXPECT_EQ(AllLinks(), kWhole);
}

// Each case must raise exactly one error and leave links and pair count alone. Node 40 is beyond
// the four nodes of the graph, and self 5 has class 0, which makes it an entity.
TEST_F(PathLinkBuiltins, MisusedNodeBuiltinsAreScriptErrorsAndCutNothing) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<ScrValue> (*args)();
    uint32_t self;
  } cases[] = {
      {"pair of one", 0x200, [] { return std::vector<ScrValue>{Node(0)}; }, 0},
      {"pair of four", 0x200, [] { return std::vector<ScrValue>{Node(0), Node(1), SvInt(1), SvInt(1)}; }, 0},
      {"pair with a number", 0x200, [] { return std::vector<ScrValue>{Node(0), SvInt(1)}; }, 0},
      {"pair with an entity", 0x200,
       [] { return std::vector<ScrValue>{Node(0), Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(5, 0)))}; },
       0},
      {"pair with an unspawned node", 0x200, [] { return std::vector<ScrValue>{Node(0), Node(40)}; }, 0},
      {"connect pair of one", 0x201, [] { return std::vector<ScrValue>{Node(0)}; }, 0},
      {"entity as node", 0x8058, [] { return std::vector<ScrValue>{}; }, 5},
      {"unspawned node", 0x8058, [] { return std::vector<ScrValue>{}; }, NodeRef(40)},
      {"entity as node, connect", 0x8059, [] { return std::vector<ScrValue>{}; }, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.id, c.args(), c.self), 1u) << c.what;
    EXPECT_EQ(AllLinks(), kWhole) << c.what;
    EXPECT_EQ(PathNode_GetPairCount(), 0) << c.what;
  }
}

// The entity stands at x = 150, so the link between nodes 1 and 2 is the one it covers, in both
// directions. An entity that already has the flag passes without the class and contents checks:
// the last case has no contents at all.
TEST_F(PathLinkBuiltins, EntitiesBlockTheLinksTheyCoverOnlyWhenAllowed) {
  struct Case {
    const char* what;
    const char* classname;
    int32_t contents;
    uint32_t flags;
    uint32_t errors;
  } cases[] = {
      {"solid script model", "script_model", 0x1, 0, 0},
      {"player clip", "script_model", 0x10000, 0, 0},
      {"brush model not yet blocking", "script_brushmodel", 0x1, 0, 1},
      {"contents that stop no walker", "script_model", 0x2, 0, 1},
      {"brush model already blocking", "script_brushmodel", 0x1, kDisconnectsPaths, 0},
      {"already blocking, no contents", "script_model", 0, kDisconnectsPaths, 0},
  };
  for (const Case& c : cases) {
    gentity* e = Entity(70, c.classname, c.contents, 150.0f);
    // Set after Entity(), which does not touch the flags, so a flag from the previous case is
    // overwritten here.
    e->gameFlags = c.flags;
    EXPECT_EQ(Call(0x8056, {}, 70), c.errors) << c.what;
    if (c.errors) {
      // A refused call must not leave the flag behind, or the entity would pass the check next
      // time.
      EXPECT_EQ(e->gameFlags, c.flags) << c.what;
      EXPECT_EQ(AllLinks(), kWhole) << c.what;
      continue;
    }
    EXPECT_TRUE(e->gameFlags & kDisconnectsPaths) << c.what;
    EXPECT_EQ(AllLinks(), "1 | 0 (2) | 3 (1) | 2") << c.what;
    EXPECT_EQ(Call(0x8057, {}, 70), 0u) << c.what;
    EXPECT_EQ(AllLinks(), kWhole) << c.what;
  }
}

TEST_F(PathLinkBuiltins, ReconnectingChecksTheEntityTheSameWay) {
  Entity(71, "script_brushmodel", 0x1, 150.0f);
  EXPECT_EQ(Call(0x8057, {}, 71), 1u);
  EXPECT_EQ(g_entities[71].gameFlags & kDisconnectsPaths, 0u);
  gentity* e = Entity(72, "script_model", 0x1, 150.0f);
  EXPECT_EQ(Call(0x8057, {}, 72), 0u);
  // Reconnecting an accepted entity sets the flag as well, even though nothing had been cut.
  EXPECT_TRUE(e->gameFlags & kDisconnectsPaths);
  EXPECT_EQ(AllLinks(), kWhole);
  // The 0x10000 puts class 1 in the upper half, so the number 72 no longer refers to an entity.
  EXPECT_EQ(Call(0x8056, {}, 0x10000 | 72), 1u);  // not an entity reference
}

}  // namespace
