// Vehicle nodes spawned from entity text and linked into chains, and the path cursor moving
// along them with the "trigger" notifies of the nodes it passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/hunk_user.h"
#include "game/builtins/gscr_tables.h"
#include "physics/phys_vehicle.h"
#include "script/scr_builtin.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "game/world/g_spawn_vars.h"
#include "vehicle_fixture.h"
#include "game/world/g_script_field_services.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_path.h"
#include "vehicles/veh_services.h"

namespace vehtest {
namespace {

struct NodeTrigger {
  std::string node;
  int32_t args;
};

std::vector<NodeTrigger>& Triggers() {
  static std::vector<NodeTrigger> list;
  return list;
}

void RecordNodeNotify(int32_t node, ScrStringId name, int32_t argCount) {
  const char* target = ScrStr_ToText(g_vehicleNodes[node].targetname);
  EXPECT_STREQ(ScrStr_ToText(name), "trigger");
  Triggers().push_back({target ? target : "", argCount});
  while (argCount-- > 0) Scr_Release(*g_vm.top--);
}

class VehiclePath : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    canonical_ = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
    Scr_AllocCanonicalBuffer(canonical_);
    ScrStr_FromText("trigger", 0);
    Triggers().clear();
    g_vehScriptCalls.nodeNotify = RecordNodeNotify;
    VEH_InitNodes();
  }
  void TearDown() override {
    VEH_ShutdownNodes();
    G_ResetSpawnVarParserOver(nullptr, nullptr);
    Scr_ForgetCanonicalBuffer();
    Hunk_UserDestroy(canonical_);
    VehicleFixture::TearDown();
  }

  // Spawns one node per block of the text: blocks of "key" "value" pairs.
  void SpawnNodes(const std::string& text) {
    text_ = text;
    G_ResetSpawnVarParserOver(text_.c_str(), nullptr);
    while (G_ParseSpawnVars(&g_spawnVars)) VEH_SpawnVehicleNode();
  }
  int32_t Node(const char* name) {
    for (int32_t i = 0; i < g_vehicleNodeCount; ++i)
      if (const char* t = ScrStr_ToText(g_vehicleNodes[i].targetname); t && std::string(t) == name) return i;
    ADD_FAILURE() << name;
    return -1;
  }
  std::vector<std::string> TriggerNames() const {
    std::vector<std::string> names;
    for (const NodeTrigger& t : Triggers()) names.push_back(t.node);
    return names;
  }
  // Advances the cursor until its path ends, sending what it passes; at most `limit` steps.
  void Drive(VehiclePathCursor* cursor, bool reverse, int32_t vehicleEnt, int32_t limit = 200) {
    for (int32_t i = 0; i < limit && !VEH_PathAtEnd(cursor); ++i) {
      VehiclePathCursor next = *cursor;
      VEH_PathAdvance(&next, reverse);
      VEH_PathNotifyPassed(cursor, &next, vehicleEnt, -1, false, reverse);
      *cursor = next;
    }
  }

  std::string text_;
  HunkUser* canonical_ = nullptr;
};

std::string Block(const char* classname, const char* name, const char* target, const char* origin,
                  const char* extra = "") {
  // Keys by their compiled ids, as map entity texts give them: classname, targetname, target, origin.
  std::string b = std::string("{ 97 \"") + classname + "\" 642 \"" + name + "\"";
  if (target) b += std::string(" 640 \"") + target + "\"";
  b += std::string(" 430 \"") + origin + "\" " + extra + " }\n";
  return b;
}

constexpr float kMph = 17.6f;

TEST_F(VehiclePath, LinkingSkipsNotifyNodesAndResolvesSpeedsLookaheadsAndAngles) {
  SpawnNodes(Block("info_vehicle_node", "a", "n", "0 0 0", "0 \"speed\" \"10\" 0 \"lookahead\" \"2\"") +
             Block("info_vehicle_node_notify", "n", "b", "50 5 0") +
             Block("info_vehicle_node", "b", "c", "100 0 0") +
             Block("info_vehicle_node", "c", "d", "100 100 0", "0 \"speed\" \"30\"") +
             Block("info_vehicle_node", "d", nullptr, "100 200 0", "0 \"angles\" \"0 90 0\"") +
             Block("info_vehicle_node", "e", "f", "0 500 0", "0 \"speed\" \"0\" 0 \"lookahead\" \"1\"") +
             Block("info_vehicle_node", "f", nullptr, "0 600 0") +
             Block("info_vehicle_node", "r1", "r2", "0 1000 0") +
             Block("info_vehicle_node_rotate", "r2", "r3", "100 1000 0") +
             Block("info_vehicle_node", "r3", nullptr, "200 1000 0", "0 \"angles\" \"0 90 0\""));
  VEH_LinkVehicleNodes();
  const int32_t a = Node("a"), n = Node("n"), b = Node("b"), c = Node("c"), d = Node("d");
  const VehicleNode& A = g_vehicleNodes[a];
  EXPECT_EQ(A.next, b);
  EXPECT_EQ(A.notifyNode, n);
  EXPECT_EQ(g_vehicleNodes[b].prev, a);
  EXPECT_EQ(g_vehicleNodes[n].flags, VEH_NODE_NOTIFY);
  EXPECT_FLOAT_EQ(A.length, 100.0f);
  EXPECT_FLOAT_EQ(A.dir[0], 1.0f);
  EXPECT_FLOAT_EQ(A.speed, 10 * kMph);
  // b lies halfway between the given speeds of a and c by path distance.
  EXPECT_FLOAT_EQ(g_vehicleNodes[b].speed, 20 * kMph);
  EXPECT_FLOAT_EQ(g_vehicleNodes[b].lookahead, 2.0f);
  EXPECT_FLOAT_EQ(g_vehicleNodes[c].angles[1], 90.0f);  // travel direction
  // The end of a chain keeps its given angles and gets at least speed 1.
  EXPECT_EQ(g_vehicleNodes[d].next, -1);
  EXPECT_FLOAT_EQ(g_vehicleNodes[d].speed, 30 * kMph);
  EXPECT_FLOAT_EQ(g_vehicleNodes[d].angles[1], 90.0f);
  // Speed 0 ends the chain at that node and stays 0, so a vehicle slows to a stop there.
  const VehicleNode& E = g_vehicleNodes[Node("e")];
  EXPECT_EQ(E.next, -1);
  EXPECT_FLOAT_EQ(E.speed, 0.0f);
  // A rotate node between travel angles 0 and given angles 90 blends them by distance.
  const VehicleNode& R2 = g_vehicleNodes[Node("r2")];
  EXPECT_EQ(R2.flags, VEH_NODE_ROTATE);
  EXPECT_FLOAT_EQ(R2.angles[1], 45.0f);
}

// A rotate node halfway between given yaws 170 and -170 turns the short way, through 180.
TEST_F(VehiclePath, ARotateNodeBlendsGivenAnglesTheShortWayRound) {
  SpawnNodes(Block("info_vehicle_node_rotate", "w1", "w2", "0 0 0", "0 \"angles\" \"0 170 0\"") +
             Block("info_vehicle_node_rotate", "w2", "w3", "100 0 0") +
             Block("info_vehicle_node", "w3", nullptr, "200 0 0", "0 \"angles\" \"0 -170 0\""));
  VEH_LinkVehicleNodes();
  EXPECT_NEAR(std::fabs(g_vehicleNodes[Node("w2")].angles[1]), 180.0f, 1e-3f);
  EXPECT_FLOAT_EQ(g_vehicleNodes[Node("w1")].angles[1], 170.0f);  // a rotate node keeps its given angles
}

TEST_F(VehiclePath, AChainWithoutSpeedsHasSpeedZeroOnTheWayAndOneAtItsEnd) {
  SpawnNodes(Block("info_vehicle_node", "p", "q", "0 0 0") + Block("info_vehicle_node", "q", "s", "100 0 0") +
             Block("info_vehicle_node", "s", nullptr, "200 0 0"));
  VEH_LinkVehicleNodes();
  struct Case {
    const char* node;
    float speed, lookahead;
  };
  const Case cases[] = {{"p", 0.0f, 0.0f}, {"q", 0.0f, 0.0f}, {"s", 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    const VehicleNode& n = g_vehicleNodes[Node(c.node)];
    EXPECT_EQ(n.next, -1);
    EXPECT_FLOAT_EQ(n.speed, c.speed);
    EXPECT_FLOAT_EQ(n.lookahead, c.lookahead);
  }
}

TEST_F(VehiclePath, SpawnErrorsAreDropErrors) {
  struct Case {
    const char* text;
    int16_t countBefore;
    const char* message;
  };
  const Case cases[] = {
      {"{ 0 \"classname\" \"info_vehicle_node\" 0 \"origin\" \"1 2 3\" }", 0,
       ERR_LITERAL "ERROR: Vehicle path node( 1.000000, 2.000000, 3.000000 ) found with no name\n"},
      {"{ 97 \"info_vehicle_node\" 642 \"x\" }", VEH_MAX_NODES,
       ERR_LITERAL "ERROR: Hit max vehicle path node count [4000]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    g_vehicleNodeCount = c.countBefore;
    G_ResetSpawnVarParserOver(c.text, nullptr);
    ASSERT_TRUE(G_ParseSpawnVars(&g_spawnVars));
    EXPECT_FALSE(Com_RunWithRecovery([] { VEH_SpawnVehicleNode(); }));
    EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
    EXPECT_STREQ(Com_GetErrorMessage(), c.message);
    Com_ResetErrorStateForTest();
    if (g_vehicleNodeCount == VEH_MAX_NODES) g_vehicleNodeCount = 0;
  }
}

class VehiclePathChain : public VehiclePath {
 protected:
  void SetUp() override {
    VehiclePath::SetUp();
    // a -> (notify n) -> b -> c along x at 20 mph with a 0.1 s look-ahead.
    const char* keys = "0 \"speed\" \"20\" 0 \"lookahead\" \"0.1\"";
    SpawnNodes(Block("info_vehicle_node", "a", "n", "0 0 0", keys) +
               Block("info_vehicle_node_notify", "n", "b", "50 10 0", keys) +
               Block("info_vehicle_node", "b", "c", "100 0 0", keys) +
               Block("info_vehicle_node", "c", nullptr, "200 0 0", keys) +
               Block("info_vehicle_node", "y", nullptr, "0 100 0", keys));
    VEH_LinkVehicleNodes();
    vehicle_ = Spawn("jeep", "veh_jeep");
  }
  gentity* vehicle_ = nullptr;
};

TEST_F(VehiclePathChain, AForwardCursorTriggersEachNodeOnceAndStopsAtTheEnd) {
  VehiclePathCursor cursor;
  VEH_PathCursorInit(&cursor);
  ASSERT_TRUE(VEH_PathStartAt(&cursor, Node("a")));
  Drive(&cursor, false, G_EntityNumber(vehicle_));
  EXPECT_EQ(TriggerNames(), (std::vector<std::string>{"n", "b", "c"}));
  for (const NodeTrigger& t : Triggers()) EXPECT_EQ(t.args, 1);
  EXPECT_TRUE(VEH_PathAtEnd(&cursor));
  EXPECT_EQ(cursor.node, Node("c"));
  EXPECT_GE(cursor.position[0], 200.0f);
  EXPECT_LT(cursor.position[0], 200.0f + 20 * kMph * 0.05f);
  EXPECT_NEAR(cursor.position[1], 0.0f, 1e-3f);
  // The cursor stays put once it has ended.
  const VehiclePathCursor ended = cursor;
  VEH_PathAdvance(&cursor, false);
  EXPECT_EQ(std::memcmp(&ended, &cursor, sizeof(cursor)), 0);
}

// The path step of a vehicle on the chain (20 mph = 352 units/s, one cursor step 17.6 units
// along x): the path speed rule, progress and the look-ahead blend, reversed facing and the
// speed and end notifies. A boat: no ground following.
TEST_F(VehiclePathChain, ThePathStepMovesAtThePathSpeedAndReportsSpeedsAndTheEnd) {
  ScrStr_FromText("reached_wait_speed", 0);
  gentity* boat = Spawn("boat", "veh_jeep", 0, 0, 0);
  VehicleInstance* veh = boat->vehicleInstance;
  auto start = [&] {
    ASSERT_TRUE(VEH_PathStartAt(&veh->pathCursor, Node("a")));
    veh->moveMode = VEH_MOVE_PATH_CONSTRAINED;
    veh->pathProgress = 0.0f;
    veh->pathSpeed = 0.0f;
    veh->speedMode = 0;
    veh->waitSpeed = -1.0f;
    veh->transmission = 0;
    Math_Vec3Set(veh->prevAngles, 0, 0, 0);
    Notifies().clear();
  };
  auto step = [&] {
    Math_Vec3Copy(veh->origin, veh->prevOrigin);
    Math_Vec3Copy(veh->angles, veh->prevAngles);
    VEH_PathConstrainedStep(veh);
  };
  struct Case {
    const char* what;
    int32_t speedMode;
    float pathSpeed, scriptSpeed, scriptAccel;
    float cursorSpeed;  // 0 stops the cursor
    float waitSpeed;
    int32_t frames;
    float x, newPathSpeed;
    int32_t speedModeAfter;
    bool waitReported;
  };
  const float step352 = 352.0f * 0.05f;
  const Case cases[] = {
      {"speed mode 0 takes the cursor's speed", 0, 0, 0, 0, 352, -1, 1, step352, 352, 0, false},
      {"half speed blends half way to the look-ahead", 1, 176, 176, 10000, 352, -1, 1, step352 * 0.5f, 176, 1,
       false},
      {"half speed: a whole step after two frames", 1, 176, 176, 10000, 352, -1, 2, step352, 176, 1, false},
      {"the script speed is reached at the script accel", 1, 0, 352, 100, 352, -1, 1, step352 * 5.0f / 352.0f, 5,
       1, false},
      {"resuming reaches the cursor's speed and ends the mode", 2, 350, 0, 100, 352, -1, 1, step352, 352, 0, false},
      {"a stopped cursor keeps progress 0", 0, 0, 0, 0, 0, -1, 3, 0, 0, 0, false},
      {"the wait speed landed on exactly", 1, 100, 200, 2000, 352, 200, 1, step352 * 200.0f / 352.0f, 200, 1,
       true},
      {"the wait speed passed while slowing", 1, 300, 100, 2000, 352, 250, 1, step352 * 200.0f / 352.0f, 200, 1,
       true},
      {"a wait speed not reached", 1, 100, 200, 2000, 352, 250, 1, step352 * 200.0f / 352.0f, 200, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    veh->pathCursor.speed = c.cursorSpeed;
    veh->speedMode = c.speedMode;
    veh->pathSpeed = c.pathSpeed;
    veh->scriptSpeed = c.scriptSpeed;
    veh->scriptAccel = c.scriptAccel;
    veh->waitSpeed = c.waitSpeed;
    for (int32_t f = 0; f < c.frames; ++f) step();
    EXPECT_NEAR(veh->origin[0], c.x, 1e-3f);
    EXPECT_NEAR(veh->origin[1], 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(veh->pathSpeed, c.newPathSpeed);
    EXPECT_EQ(veh->speedMode, c.speedModeAfter);
    const std::vector<std::string> names = NotifyNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "reached_wait_speed"), c.waitReported ? 1 : 0);
    if (c.cursorSpeed == 0.0f) {
      EXPECT_EQ(veh->pathProgress, 0.0f);
    }
  }

  // Reversed: the vehicle faces back along the path; forward it faces along it.
  for (const int32_t transmission : {0, 1}) {
    SCOPED_TRACE(transmission);
    start();
    veh->transmission = transmission;
    veh->angles[1] = transmission ? 180.0f : 0.0f;
    for (int32_t f = 0; f < 3; ++f) step();
    EXPECT_NEAR(std::fabs(veh->angles[1]), transmission ? 180.0f : 0.0f, 1e-3f);
  }

  // At the end of the chain the path speed drops to 0 and the end is reported.
  start();
  int32_t frames = 0;
  while (!VEH_PathAtEnd(&veh->pathCursor) && frames < 100) {
    step();
    ++frames;
  }
  EXPECT_LT(frames, 100);
  EXPECT_EQ(veh->pathSpeed, 0.0f);
  const std::vector<std::string> names = NotifyNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "reached_end_node"), 1);
}

TEST_F(VehiclePathChain, AReverseCursorTriggersWhatItLeavesAndEndsAtTheFirstNode) {
  VehiclePathCursor cursor;
  VEH_PathCursorInit(&cursor);
  ASSERT_TRUE(VEH_PathStartAt(&cursor, Node("b")));
  Drive(&cursor, true, G_EntityNumber(vehicle_));
  EXPECT_EQ(TriggerNames(), (std::vector<std::string>{"b", "n", "a"}));
  EXPECT_TRUE(VEH_PathAtEnd(&cursor));
  EXPECT_EQ(cursor.node, Node("a"));
  EXPECT_EQ(cursor.fraction, 0.0f);
}

// The notify point of p -> (m) -> q -> (k) -> r lies halfway along each segment (fraction 0.5):
// it is sent when a move passes it, not when the move starts on it or stops short of it; the
// nodes come far end first; the wait node counts when the walk visits it, the old node included.
TEST_F(VehiclePath, NotifyPointsAndNodesPassedBetweenTwoCursorStates) {
  const char* keys = "0 \"speed\" \"20\" 0 \"lookahead\" \"0.1\"";
  SpawnNodes(Block("info_vehicle_node", "p", "m", "0 0 0", keys) +
             Block("info_vehicle_node_notify", "m", "q", "50 10 0", keys) +
             Block("info_vehicle_node", "q", "k", "100 0 0", keys) +
             Block("info_vehicle_node_notify", "k", "r", "150 -10 0", keys) +
             Block("info_vehicle_node", "r", nullptr, "200 0 0", keys));
  VEH_LinkVehicleNodes();
  const int32_t p = Node("p"), q = Node("q"), r = Node("r");
  const struct {
    const char* what;
    int32_t fromNode;
    float fromFraction;
    int32_t toNode;
    float toFraction;
    bool reverse;
    int32_t wait;
    std::vector<std::string> sent;
    bool metWait;
  } cases[] = {
      {"onto the point", p, 0.2f, p, 0.5f, false, -1, {"m"}, false},
      {"off the point", p, 0.5f, p, 0.8f, false, -1, {}, false},
      {"over the point and the next node", p, 0.2f, q, 0.1f, false, -1, {"q", "m"}, false},
      {"from the point to the next node", p, 0.5f, q, 0.1f, false, -1, {"q"}, false},
      {"to short of the far node's point", p, 0.8f, q, 0.4f, false, q, {"q"}, true},
      {"over the far node's point", p, 0.8f, q, 0.6f, false, -1, {"k", "q"}, false},
      {"two nodes on", p, 0.8f, r, 0.0f, false, -1, {"r", "k", "q"}, false},
      {"the old node is the wait node", p, 0.8f, q, 0.1f, false, p, {"q"}, true},
      {"a wait node not passed", p, 0.2f, p, 0.3f, false, q, {}, false},
      {"back over the point", p, 0.8f, p, 0.3f, true, -1, {"m"}, false},
      {"back across a node", q, 0.8f, p, 0.9f, true, -1, {"k", "q"}, false},
      {"back to the first node's start", p, 0.3f, p, 0.0f, true, -1, {"p"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Triggers().clear();
    VehiclePathCursor from, to;
    VEH_PathCursorInit(&from);
    VEH_PathCursorInit(&to);
    ASSERT_TRUE(VEH_PathStartAt(&from, c.fromNode));
    ASSERT_TRUE(VEH_PathStartAt(&to, c.toNode));
    from.fraction = c.fromFraction;
    to.fraction = c.toFraction;
    EXPECT_EQ(VEH_PathNotifyPassed(&from, &to, 60, c.wait, false, c.reverse), c.metWait);
    EXPECT_EQ(TriggerNames(), c.sent);
    Triggers().clear();
    VEH_PathNotifyPassed(&from, &to, 60, c.wait, true, c.reverse);
    EXPECT_TRUE(Triggers().empty()) << "silent";
  }
}

TEST_F(VehiclePathChain, StartingAtANotifyNodeFails) {
  VehiclePathCursor cursor;
  VEH_PathCursorInit(&cursor);
  EXPECT_FALSE(VEH_PathStartAt(&cursor, Node("n")));
  EXPECT_EQ(cursor.node, -1);
}

TEST_F(VehiclePathChain, AnAttachedCursorSeesOnlyItsOwnFirstLink) {
  VehiclePathCursor toY, mapLink;
  VEH_PathCursorInit(&toY);
  VEH_PathCursorInit(&mapLink);
  ASSERT_TRUE(VEH_PathStartAt(&toY, Node("a")));
  ASSERT_TRUE(VEH_PathStartAt(&mapLink, Node("a")));
  VEH_PathAttach(&toY, Node("a"), Node("y"));
  for (int32_t i = 0; i < 3; ++i) {
    VEH_PathAdvance(&toY, false);
    VEH_PathAdvance(&mapLink, false);
  }
  EXPECT_GT(toY.position[1], 10.0f);
  EXPECT_NEAR(toY.position[0], 0.0f, 1e-3f);
  EXPECT_GT(mapLink.position[0], 10.0f);
  EXPECT_NEAR(mapLink.position[1], 0.0f, 1e-3f);
  // The table keeps the map's link.
  EXPECT_EQ(g_vehicleNodes[Node("a")].next, Node("b"));
  VEH_PathCursorReleaseStrings(&toY);
}

TEST_F(VehiclePath, AnAttachedCursorLeavesANodeOfTheSameNameAsItWas) {
  // Two nodes share the name "a"; the cursor is attached at the second one.
  const char* keys = "0 \"speed\" \"20\" 0 \"lookahead\" \"0.1\"";
  SpawnNodes(Block("info_vehicle_node", "a", nullptr, "0 100 0", keys) +
             Block("info_vehicle_node", "a", "b", "0 0 0", keys) +
             Block("info_vehicle_node", "b", nullptr, "100 0 0", keys));
  VEH_LinkVehicleNodes();
  static VehicleNode first;
  first = g_vehicleNodes[0];
  VehiclePathCursor cursor;
  VEH_PathCursorInit(&cursor);
  ASSERT_TRUE(VEH_PathStartAt(&cursor, 1));
  VEH_PathAttach(&cursor, 1, 2);
  for (int32_t i = 0; i < 3; ++i) VEH_PathAdvance(&cursor, false);
  EXPECT_GT(cursor.position[0], 10.0f);
  EXPECT_EQ(std::memcmp(&first, &g_vehicleNodes[0], sizeof(first)), 0);
  EXPECT_FLOAT_EQ(g_vehicleNodes[0].origin[1], 100.0f);
  VEH_PathCursorReleaseStrings(&cursor);
}

TEST_F(VehiclePathChain, SetPositionFindsTheSegmentAndFraction) {
  struct Case {
    float x;
    bool reverse;
    const char* node;
    float fraction;
  };
  const Case cases[] = {
      {50, false, "a", 0.5f}, {150, false, "b", 0.5f}, {-10, false, "a", 0.0f},
      {250, false, "c", 0.0f}, {150, true, "b", 0.5f}, {-10, true, "a", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    VehiclePathCursor cursor;
    VEH_PathCursorInit(&cursor);
    ASSERT_TRUE(VEH_PathStartAt(&cursor, Node(c.reverse ? "c" : "a")));
    if (c.reverse) cursor.node = static_cast<int16_t>(Node("c"));
    const float p[3] = {c.x, 0, 0}, angles[3] = {0, 0, 0};
    VEH_PathSetPosition(&cursor, p, angles, c.reverse);
    EXPECT_EQ(cursor.node, Node(c.node));
    EXPECT_FLOAT_EQ(cursor.fraction, c.fraction);
  }
}

TEST_F(VehiclePathChain, NodeFieldsReadTheResolvedValues) {
  ScrValue v;
  VEH_ReadNodeField(Node("b"), 1, &v);  // target
  ASSERT_EQ(v.type, SCR_STRING);
  EXPECT_STREQ(ScrStr_ToText(v.u.stringValue), "c");
  Scr_Release(v);
  VEH_ReadNodeField(Node("b"), 6, &v);  // speed, in units per second
  ASSERT_EQ(v.type, SCR_FLOAT);
  EXPECT_FLOAT_EQ(v.u.floatValue, 20 * kMph);
  VEH_ReadNodeField(g_vehicleNodeCount, 6, &v);
  EXPECT_EQ(v.type, SCR_UNDEFINED);
}

}  // namespace
}  // namespace vehtest

namespace vehtest {
namespace {

// The node lookups by key, called by id with pushed arguments.
class VehicleNodeFunctions : public VehiclePathChain {
 protected:
  void SetUp() override {
    VehiclePathChain::SetUp();
    Scr_CreateClassMaps(SCR_CLASS_VEHICLENODE);
    VEH_RegisterVehicleNodeFields();
  }
  void TearDown() override {
    VEH_ReleaseVehicleNodeObjects();
    Scr_FreeClassMaps(SCR_CLASS_VEHICLENODE);
    VehiclePathChain::TearDown();
  }
  struct Result {
    std::vector<int32_t> nodes;
    bool undefined;
    uint32_t errors;
  };
  Result Call(uint32_t id, std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) t.rows[i].handler();
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{{}, true, Scr_GetScriptErrorCount() - before};
    if (g_vm.top > base) {
      const ScrValue v = *g_vm.top--;
      r.undefined = v.type == SCR_UNDEFINED;
      if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY) {
        r.nodes.push_back(static_cast<int32_t>(Scr_ObjectToEntityRef(v.u.objectValue) & 0xffff));
      } else if (v.type == SCR_OBJECT) {
        // In index order, as a script walks the array.
        const ScrVariableId array = v.u.objectValue;
        for (uint32_t c; (c = Scr_FindArrayIndex(array, static_cast<int32_t>(r.nodes.size()))) != 0;)
          r.nodes.push_back(static_cast<int32_t>(
              Scr_ObjectToEntityRef(Scr_GetChildScrValue(Scr_PoolOf(array), c).u.objectValue) & 0xffff));
      }
      Scr_Release(v);
    }
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  }
};

TEST_F(VehicleNodeFunctions, LookupsByKeyFollowTheKeyRules) {
  struct Case {
    const char* what;
    uint32_t id;
    const char* value;
    const char* key;
    std::vector<int32_t> nodes;
    uint32_t errors;
  };
  const Case cases[] = {
      {"one by name", 471, "b", "targetname", {Node("b")}, 0},
      {"by target", 471, "b", "target", {Node("n")}, 0},
      {"no match", 471, "zzz", "targetname", {}, 0},
      {"a key that names no node field", 471, "b", "colour", {}, 0},
      {"a key that is no string field", 471, "b", "origin", {}, 1},
      {"all matches", 472, "c", "target", {Node("b")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Call(c.id, {SvString(c.value), SvString(c.key)});
    EXPECT_EQ(r.nodes, c.nodes);
    EXPECT_EQ(r.errors, c.errors);
  }
  const Result all = Call(473, {});
  EXPECT_EQ(all.nodes.size(), static_cast<size_t>(g_vehicleNodeCount));
}

// The node methods on a script boat (no ground following): teleporting onto a node faces the
// node's way, or backward in reverse; the placement on a node moves nothing; starting a path picks
// the mode by the path type and a physics vehicle. A notify node is refused everywhere.
TEST_F(VehicleNodeFunctions, NodeMethodsPlaceTheVehicleAndStartItsPath) {
  gentity* boat = Spawn("boat", "veh_jeep", 10, 20, 0);
  G_SetStringField(&boat->code_classname, "script_vehicle");
  VehicleInstance* veh = boat->vehicleInstance;
  const uint32_t self = static_cast<uint32_t>(G_EntityNumber(boat));
  auto node = [&](const char* name) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(Node(name), SCR_CLASS_VEHICLENODE)));
  };
  auto method = [&](uint32_t id, std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) reinterpret_cast<void (*)(uint32_t)>(t.rows[i].handler)(self);
    if (g_vm.argCount) Scr_ClearPendingArgs();
    std::vector<float> out;  // a returned [origin, angles] array, flattened
    if (g_vm.top > base && g_vm.top->type == SCR_OBJECT) {
      const ScrVariableId array = g_vm.top->u.objectValue;
      for (int32_t i = 0; i < 2; ++i)
        if (const uint32_t c = Scr_FindArrayIndex(array, i)) {
          const ScrValue v = Scr_GetChildScrValue(Scr_PoolOf(array), c);
          if (v.type == SCR_VECTOR) out.insert(out.end(), v.u.vectorValue, v.u.vectorValue + 3);
        }
    }
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return std::make_pair(Scr_GetScriptErrorCount() - before, out);
  };

  // Teleports: b stands at (100, 0, 0) facing along +x.
  for (const int32_t transmission : {0, 1}) {
    SCOPED_TRACE(transmission);
    veh->transmission = transmission;
    EXPECT_EQ(method(0x8272, {node("b")}).first, 0u);
    EXPECT_FLOAT_EQ(veh->origin[0], 100.0f);
    EXPECT_FLOAT_EQ(boat->world.origin[0], 100.0f);
    EXPECT_NEAR(std::fabs(veh->angles[1]), transmission ? 180.0f : 0.0f, 1e-3f);
    EXPECT_EQ(veh->pathCursor.node, Node("b"));
  }
  veh->transmission = 0;
  EXPECT_EQ(method(0x8272, {node("n")}).first, 1u);
  EXPECT_FLOAT_EQ(veh->origin[0], 100.0f);

  // The placement on a, in reverse: the vehicle stays at b.
  veh->transmission = 1;
  const auto placed = method(0x8273, {node("a")});
  EXPECT_EQ(placed.first, 0u);
  ASSERT_EQ(placed.second.size(), 6u);
  EXPECT_FLOAT_EQ(placed.second[0], 0.0f);
  EXPECT_NEAR(std::fabs(Math_AngleDiff180(placed.second[4], 0.0f)), 180.0f, 1e-3f);
  EXPECT_FLOAT_EQ(veh->origin[0], 100.0f);
  EXPECT_EQ(method(0x8273, {node("n")}).first, 1u);
  veh->transmission = 0;

  // Starting the path at a: the cursor takes the vehicle's place; a constrained path, or the
  // follow mode with full throttle for a physics vehicle on a follow path.
  PhysVehicle body{};
  struct Case {
    const char* what;
    bool physics;
    int32_t pathType;
    VehicleMoveMode mode;
  };
  const Case cases[] = {
      {"no physics vehicle", false, 0, VEH_MOVE_PATH_CONSTRAINED},
      {"a physics vehicle on a follow path", true, 0, VEH_MOVE_PATH_FOLLOW},
      {"a physics vehicle on a constrained path", true, 1, VEH_MOVE_PATH_CONSTRAINED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veh->physVehicle = c.physics ? &body : nullptr;
    veh->pathType = c.pathType;
    veh->moveMode = VEH_MOVE_IDLE;
    veh->speed = 44.0f;
    veh->throttle = veh->brake = 0.5f;
    veh->pathCursor.flags |= VEH_CURSOR_AT_END;
    EXPECT_EQ(method(0x8274, {node("a")}).first, 0u);
    EXPECT_EQ(veh->moveMode, c.mode);
    EXPECT_EQ(veh->pathCursor.node, Node("a"));
    EXPECT_FLOAT_EQ(veh->pathCursor.position[0], 100.0f);  // where the boat stands, not a's origin
    EXPECT_EQ(veh->pathCursor.flags & VEH_CURSOR_AT_END, 0);
    EXPECT_EQ(veh->pathSpeed, 44.0f);
    EXPECT_EQ(veh->throttle, c.mode == VEH_MOVE_PATH_FOLLOW ? 1.0f : 0.5f);
  }
  veh->physVehicle = nullptr;
  // Without a node an ended path starts again from where its cursor is.
  veh->pathCursor.flags |= VEH_CURSOR_AT_END;
  EXPECT_EQ(method(0x8274, {}).first, 0u);
  EXPECT_EQ(veh->pathCursor.flags & VEH_CURSOR_AT_END, 0);
  // Without a node the cursor must already have one.
  veh->pathCursor.node = -1;
  veh->moveMode = VEH_MOVE_IDLE;
  EXPECT_EQ(method(0x8274, {}).first, 1u);
  EXPECT_EQ(veh->moveMode, VEH_MOVE_IDLE);
}

// Two nodes share a noteworthy name: the single lookup refuses, the array lists both in order.
TEST_F(VehicleNodeFunctions, ASecondMatchIsRefusedByTheSingleLookupOnly) {
  const ScrStringId side = ScrStr_FromText("side", 0);
  ScrStr_AddRef(side);
  g_vehicleNodes[Node("y")].script_noteworthy = side;
  g_vehicleNodes[Node("b")].script_noteworthy = side;
  const Result one = Call(471, {SvString("side"), SvString("script_noteworthy")});
  EXPECT_EQ(one.errors, 1u);
  EXPECT_TRUE(one.nodes.empty());
  const Result both = Call(472, {SvString("side"), SvString("script_noteworthy")});
  EXPECT_EQ(both.errors, 0u);
  EXPECT_EQ(both.nodes, (std::vector<int32_t>{Node("b"), Node("y")}));
}

}  // namespace
}  // namespace vehtest
