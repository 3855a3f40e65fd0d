// The path-node builtins called by id with pushed arguments: results and misuse errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/builtins/gscr_tables.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

// Nodes 0-4 in zone 0 and 1 (node 4 alone in zone 1), 5 without links, 6 and 7 zone nodes.
const char* kGraph = R"(
node 2 0 0 0 targetname=a
node 1 100 0 0 targetname=b
node 1 200 0 0 targetname=b flags=0x4
node 1 300 0 0 flags=0x14
node 1 400 0 0
node 1 50 50 0
node 1 5000 5000 0
node 1 5400 5000 0
link2 0 1
link2 1 2
link2 2 3
link2 3 4
link2 6 7
pair 0 1
zones 2
zone 0 0
zone 1 0
zone 2 0
zone 3 0
zone 4 1
zone 5 0
zone 6 0
zone 7 1
)";

// What one builtin call left behind: its result, or undefined if it pushed none, and the number of
// script errors raised during that call alone.
struct Result {
  ScrValue value;
  uint32_t errors;
};

// Runs builtins without any script code: Call puts the arguments on the VM stack, finds the
// handler by id and takes the result off again. Every test starts with the level of kGraph already
// running, so node numbers in the tests are line positions in that text, counted from 0.
class NodeBuiltins : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateClassMaps(SCR_CLASS_PATHNODE);
    Sentient_InitAll();
    graph_ = std::make_unique<PathDataBuilder>(kGraph);
    graph_->StartLevel();
  }
  void TearDown() override {
    // The path data must still exist while the navigation shuts down, so graph_ is released only
    // further below. The class maps likewise go before the script system they belong to.
    PathNode_LevelShutdown();
    Scr_FreeClassMaps(SCR_CLASS_PATHNODE);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    graph_.reset();
    NavFixture::TearDown();
  }

  // Searches every builtin table in turn and returns the first row with this id, or null if no
  // table has it.
  static ScrBuiltinHandler Handler(uint32_t id) {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  }

  // Pushes the arguments (the first ends on top), calls the builtin and takes its result.
  Result Call(uint32_t id, std::vector<ScrValue> args, uint32_t self = 0) {
    // The stack pointer names the last used slot, so pushing increments first and popping
    // decrements afterwards. Whatever lies above base after the call was left by this call.
    ScrValue* base = g_vm.top;
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    ScrBuiltinHandler h = Handler(id);
    EXPECT_NE(h, nullptr) << id;
    // The tables store all handlers under one argumentless type. Ids from GSCR_FIRST_METHOD_ID on
    // belong to methods, which are cast back to the form that takes the entity reference; for
    // lower ids self is ignored.
    if (id >= GSCR_FIRST_METHOD_ID) reinterpret_cast<void (*)(uint32_t)>(h)(self);
    else h();
    // Arguments still pending after the handler returns have to go first, otherwise the top one
    // would be mistaken for the result.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{Scr_MakeUndefined(), Scr_GetScriptErrorCount() - before};
    // The result moves to the caller together with any reference it holds; only values left
    // beneath it are released here.
    if (g_vm.top > base) r.value = *g_vm.top--;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  }


 public:
  // Public because the case tables call it through a plain NodeBuiltins pointer, which C++ does
  // not allow for a protected member from a derived test class. The added reference belongs to the
  // returned value.
  ScrValue NodeArg(int32_t i) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(i, SCR_CLASS_PATHNODE)));
  }

 protected:
  // Packs an entity reference as methods expect it for self: the node number in the low 16 bits
  // and the class above them. Nodes masks with 0xffff to get the number back.
  static uint32_t NodeRef(int32_t i) { return static_cast<uint32_t>(i) | (SCR_CLASS_PATHNODE << 16); }

  // Node indices of an array result, or of a single node result.
  static std::vector<int32_t> Nodes(const ScrValue& v) {
    std::vector<int32_t> out;
    // An undefined result gives an empty list, just as an empty array does, so callers check the
    // error count separately.
    if (v.type != SCR_OBJECT) return out;
    if (Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY) {
      out.push_back(static_cast<int32_t>(Scr_ObjectToEntityRef(v.u.objectValue) & 0xffff));
      return out;
    }
    ScrVariableId objs[300];
    int32_t count = 0, failPos = 0, failTag = 0;
    Scr_ArrayToObjects(v.u.objectValue, 300, objs, &count, &failPos, &failTag);
    for (int32_t i = 0; i < count; ++i) out.push_back(static_cast<int32_t>(Scr_ObjectToEntityRef(objs[i]) & 0xffff));
    // Sorting makes the comparison independent of the order in which a builtin collects its nodes.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<PathDataBuilder> graph_;
};

using V = std::vector<int32_t>;

// The expected lists follow from kGraph. Node 5 lies about 71 units from the origin but has no
// links, so the search within 150 units returns only 0 and 1. The zone nodes 6 and 7 are 400
// apart, so a distance of 500 from zone 1 also brings in zone 0, while a distance of 0 finds
// nothing unless the boundary zone is counted, which leaves node 4.
TEST_F(NodeBuiltins, NodeListsByFieldRadiusLinksAndZones) {
  struct Case {
    const char* what;
    uint32_t id;
    // A function instead of ready values, because node arguments need the running fixture; each
    // case builds its own just before its call.
    std::function<std::vector<ScrValue>(NodeBuiltins*)> args;
    V nodes;
  } cases[] = {
      {"all ordinary", 0xB9, [](NodeBuiltins*) { return std::vector<ScrValue>{}; }, V{0, 1, 2, 3, 4, 5}},
      {"by targetname", 0xB8, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("b"), SvString("targetname")}; }, V{1, 2}},
      {"one by targetname", 0xB7, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("a"), SvString("targetname")}; }, V{0}},
      {"unknown field finds nothing", 0xB7, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("a"), SvString("colour")}; }, V{}},
      {"in radius with links", 0xBA, [](NodeBuiltins*) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvFloat(150), SvFloat(0)}; }, V{0, 1}},
      {"outside the inner radius", 0xBA, [](NodeBuiltins*) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvFloat(250), SvFloat(50)}; }, V{1, 2}},
      {"cover only", 0xBA, [](NodeBuiltins*) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvFloat(450), SvFloat(0), SvFloat(512), SvString("cover")}; }, V{0}},
      {"link ends", 0x1FF, [](NodeBuiltins* f) { return std::vector<ScrValue>{f->NodeArg(2)}; }, V{1, 3}},
      {"zone, no hops", 0x1F2, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(0)}; }, V{0, 1, 2, 3, 5}},
      {"zone and its neighbour", 0x1F2, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(0), SvInt(1)}; }, V{0, 1, 2, 3, 4, 5}},
      {"zone, any number of hops", 0x1F2, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(0), SvInt(-1)}; }, V{0, 1, 2, 3, 4, 5}},
      {"zone node", 0x1F7, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(1)}; }, V{7}},
      {"zone within distance", 0x1F6, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(1), SvFloat(500)}; }, V{0, 1, 2, 3, 4, 5}},
      {"zone within a short distance", 0x1F6, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(1), SvFloat(0)}; }, V{}},
      {"boundary zone counted", 0x1F6, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(1), SvFloat(0), SvInt(1)}; }, V{4}},
  };
  for (const Case& c : cases) {
    const Result r = Call(c.id, c.args(this));
    EXPECT_EQ(r.errors, 0u) << c.what;
    EXPECT_EQ(Nodes(r.value), c.nodes) << c.what;
  }
}

TEST_F(NodeBuiltins, ScalarAnswers) {
  EXPECT_EQ(Call(0x1F0, {}).value.u.intValue, 2);
  EXPECT_EQ(Call(0x1F5, {NodeArg(4)}).value.u.intValue, 1);
  // Only the pair 0 1 is listed as visible in the graph, so node 0 sees node 1 but not node 2.
  EXPECT_EQ(Call(0x1EE, {NodeArg(0), NodeArg(1)}).value.u.intValue, 1);
  EXPECT_EQ(Call(0x1EE, {NodeArg(0), NodeArg(2)}).value.u.intValue, 0);
  const Result origin = Call(0x1F4, {SvInt(1)});
  ASSERT_EQ(origin.value.type, SCR_VECTOR);
  // Zone 1 is represented by node 7, whose x is 5400.
  EXPECT_FLOAT_EQ(origin.value.u.vectorValue[0], 5400.0f);
  // Stances: node 2 refuses standing.
  const Result first = Call(0x8031, {}, NodeRef(2));
  ASSERT_EQ(first.value.type, SCR_STRING);
  EXPECT_STREQ(ScrStr_ToText(static_cast<ScrStringId>(first.value.u.stringValue)), "crouch");
  // Stance names match regardless of case. A known stance answers 1 or 0, while an unknown word
  // gives no result at all.
  EXPECT_EQ(Call(0x8032, {SvString("Prone")}, NodeRef(2)).value.u.intValue, 1);
  EXPECT_EQ(Call(0x8032, {SvString("stand")}, NodeRef(2)).value.u.intValue, 0);
  EXPECT_EQ(Call(0x8032, {SvString("fly")}, NodeRef(2)).value.type, SCR_UNDEFINED);
}

// Each case must raise exactly one error and return nothing. Looking up a single node by "b" fails
// because nodes 1 and 2 share that name. An unknown field is an error only when asking for all
// nodes; the single lookup just finds nothing, as the list test shows. With two zones, 2 is the
// first number out of range.
TEST_F(NodeBuiltins, MisuseIsAScriptErrorWithNoResult) {
  struct Case {
    const char* what;
    uint32_t id;
    std::function<std::vector<ScrValue>(NodeBuiltins*)> args;
    uint32_t self;
  } cases[] = {
      {"two nodes of one name", 0xB7, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("b"), SvString("targetname")}; }, 0},
      {"unknown field for all", 0xB8, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("b"), SvString("colour")}; }, 0},
      {"field of another type", 0xB8, [](NodeBuiltins*) { return std::vector<ScrValue>{SvString("b"), SvString("origin")}; }, 0},
      {"one node to see", 0x1EE, [](NodeBuiltins* f) { return std::vector<ScrValue>{f->NodeArg(0)}; }, 0},
      {"not a node", 0x1FF, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(3)}; }, 0},
      {"zone out of range", 0x1F4, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(2)}; }, 0},
      {"zone node out of range", 0x1F7, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(-1)}; }, 0},
      {"zone walk out of range", 0x1F2, [](NodeBuiltins*) { return std::vector<ScrValue>{SvInt(9)}; }, 0},
      {"mark without radius", 0x1F9, [](NodeBuiltins*) { return std::vector<ScrValue>{SvVector(0, 0, 0), SvFloat(0), SvInt(1)}; }, 0},
      {"stance of no node", 0x8031, [](NodeBuiltins*) { return std::vector<ScrValue>{}; }, 1u << 16},
  };
  for (const Case& c : cases) {
    const Result r = Call(c.id, c.args(this), c.self);
    EXPECT_EQ(r.errors, 1u) << c.what;
    EXPECT_EQ(r.value.type, SCR_UNDEFINED) << c.what;
  }
}

// A map with one node entity fewer than its path data: the last zone node was never spawned,
// and every builtin that needs it reports a script error instead of reaching for it.
TEST_F(NodeBuiltins, AZoneWithoutItsZoneNodeIsAScriptError) {
  // Set-up has already started the full level, so it is shut down and started again by hand. Five
  // ordinary nodes and two zone nodes fill indices 0 to 6, which leaves zone 0 its node 6 but zone
  // 1 without node 7.
  PathNode_LevelShutdown();
  PathNode_Init(graph_->Data());
  PathNode_ResetAll();
  for (int32_t i = 0; i < 5; ++i) PathNode_SpawnNode();  // six ordinary nodes in the data
  PathNode_AddZoneNodes();
  PathNode_ResolveParents();
  ASSERT_EQ(PathNode_GetZoneNode(1), nullptr);
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<ScrValue> args;
  } cases[] = {
      {"zone walk", 0x1F2, {SvInt(1)}},
      {"zone route from it", 0x1F3, {SvInt(1), SvInt(0)}},
      {"zone route to it", 0x1F3, {SvInt(0), SvInt(1)}},
      {"zone origin", 0x1F4, {SvInt(1)}},
      {"distance walk", 0x1F6, {SvInt(1), SvFloat(500)}},
      {"zone node", 0x1F7, {SvInt(1)}},
  };
  for (const Case& c : cases) {
    const Result r = Call(c.id, c.args);
    EXPECT_EQ(r.errors, 1u) << c.what;
    EXPECT_EQ(r.value.type, SCR_UNDEFINED) << c.what;
  }
  // The zone whose node is there still answers.
  const Result walk = Call(0x1F2, {SvInt(0)});
  // A walk without hops stays inside zone 0 and so does not need the absent node.
  EXPECT_EQ(walk.errors, 0u);
  EXPECT_EQ(walk.value.type, SCR_OBJECT);
}

// With the link between the two zone nodes disconnected, the hop walk stays in its zone while
// the distance walk still crosses it.
TEST_F(NodeBuiltins, TheDistanceWalkCrossesADisconnectedLink) {
  // Nodes 6 and 7 have just the one link between them, so it is entry 0 on both sides. The asserts
  // below confirm this before the counts are touched.
  pathlink& out = graph_->Node(6)->links[0];
  pathlink& back = graph_->Node(7)->links[0];
  ASSERT_EQ(out.nodeNum, 7);
  ASSERT_EQ(back.nodeNum, 6);
  // Only the counters are raised, on both directions, to mark the link as cut.
  ++out.disconnectCount;
  ++back.disconnectCount;
  // One hop from zone 1 would otherwise reach zone 0 as well; with the link cut only node 4
  // remains.
  EXPECT_EQ(Nodes(Call(0x1F2, {SvInt(1), SvInt(1)}).value), V{4});
  EXPECT_EQ(Nodes(Call(0x1F6, {SvInt(1), SvFloat(500)}).value), (V{0, 1, 2, 3, 4, 5}));
  // Undone by hand so that tear-down meets the link counts as the level start left them.
  --out.disconnectCount;
  --back.disconnectCount;
}

}  // namespace
