// Path records: building from a search (exact goals, traversals, truncation), following with
// the lookahead budget along a bent corridor, re-planning, bad-place cuts, moving platforms and
// the walk test's treatment of bots in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "core/math.h"
#include "server/sv_local.h"

namespace {

class AIPathTest : public NavFixture {
 protected:
  void SetUp() override {
    NavFixture::SetUp();
    Walls().clear();
    BodyInTheWay() = -1;
    AI_SetWalkTraceFunction(FloorAndWalls);
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
  }
  void TearDown() override {
    AI_SetWalkTraceFunction(nullptr);
    Walls().clear();
    BadPlace_ClearAll();
    NavFixture::TearDown();
  }

  // A bot-policy query from one point to another into `path`.
  int32_t Plan(const float* from, const float* to, int32_t allowTraversals = 1) {
    AIPathQuery q = AIPathQuery_Neutral();
    q.path = &path;
    q.startPos = from;
    q.goalPos = to;
    q.allowTraversals = allowTraversals;
    return AIPath_RunQuery(&q);
  }

  AIPath path;
};

// A straight corridor of nodes every 100 units along x.
std::string Corridor(int32_t n) {
  std::string text;
  for (int32_t i = 0; i < n; ++i) text += "node 1 " + std::to_string(i * 100) + " 0 0\n";
  for (int32_t i = 0; i + 1 < n; ++i) text += "link2 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  return text;
}

TEST_F(AIPathTest, AnExactGoalOffTheGoalNodeAddsAWaypoint) {
  struct Case {
    float goalX;
    int32_t count;
    int32_t node0;
  } cases[] = {{200.0f, 3, 2}, {200.001f, 3, 2}, {230.0f, 4, -1}};
  for (const Case& c : cases) {
    PathDataBuilder b(Corridor(3));
    b.StartLevel();
    AIPath_InitRecord(&path);
    const float from[3] = {0, 0, 0}, to[3] = {c.goalX, 0, 0};
    ASSERT_EQ(Plan(from, to), 1) << c.goalX;
    EXPECT_EQ(path.count, c.count) << c.goalX;
    EXPECT_EQ(path.builtCount, c.count);
    EXPECT_EQ(path.waypoints[0].node, c.node0) << c.goalX;
    EXPECT_EQ(path.waypoints[path.count - 1].node, 0);
    // Waypoint 0 is the goal position; each segment points from the higher waypoint to the lower.
    EXPECT_FLOAT_EQ(path.waypoints[0].pos[0], c.goalX);
    EXPECT_FLOAT_EQ(path.waypoints[0].dir[0], 1.0f);
    EXPECT_FLOAT_EQ(path.waypoints[path.count - 1].segLen, 0.0f);
    float goal[3];
    AIPath_GetGoalWorldPos(&path, goal);
    EXPECT_FLOAT_EQ(goal[0], c.goalX);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, ATraversalIsRefusedUnlessAllowedAndHoldsOnePathUse) {
  // 0 -> 1 (Begin) -> 2 (End) -> 3; 1 -> 2 is the traversal.
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 17 100 0 0 target=jump
    node 18 200 0 0 targetname=jump
    node 1 300 0 0
    link2 0 1
    link 1 2
    link2 2 3
  )");
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {300, 0, 0};
  EXPECT_EQ(Plan(from, to, 0), 0);
  EXPECT_FALSE(AIPath_HasPath(&path));
  EXPECT_EQ(b.Node(1)->pathUseCount, 0);

  ASSERT_EQ(Plan(from, to, 1), 1);
  EXPECT_EQ(path.traversalIndex, 2);
  EXPECT_EQ(AIPath_GetTraversalNode(&path), b.Node(1));
  EXPECT_TRUE(AIPath_HasTraversalAhead(&path));
  EXPECT_TRUE(path.flags & AIPATH_TRAVERSALS);
  EXPECT_EQ(b.Node(1)->pathUseCount, 1);
  // A rebuild releases the old use before taking its own.
  ASSERT_EQ(Plan(from, to, 1), 1);
  EXPECT_EQ(b.Node(1)->pathUseCount, 1);
  AIPath_Clear(&path);
  EXPECT_EQ(b.Node(1)->pathUseCount, 0);
  EXPECT_FALSE(AIPath_HasPath(&path));
}

TEST_F(AIPathTest, ALongRouteIsTruncatedAndReplannedNearItsCut) {
  PathDataBuilder b(Corridor(40));
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {3900, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  EXPECT_TRUE(path.flags & AIPATH_TRUNCATED);
  EXPECT_EQ(path.count, 32);
  EXPECT_EQ(path.waypoints[31].node, 0);
  EXPECT_EQ(path.waypoints[0].node, 31);
  float goal[3];
  AIPath_GetGoalWorldPos(&path, goal);
  EXPECT_FLOAT_EQ(goal[0], 3900.0f);

  // Walk along the route; once 8 or fewer waypoints are left the path is planned again.
  level.time = 1000;
  const float dir[3] = {1, 0, 0};
  bool replanned = false;
  for (float x = 0.0f; x <= 3200.0f && !replanned; x += 50.0f) {
    const float at[3] = {x, 0, 0};
    AIPath_Update(&path, at, false, false, true, dir, nullptr);
    replanned = !(path.flags & AIPATH_TRUNCATED);
  }
  ASSERT_TRUE(replanned);
  EXPECT_EQ(path.waypoints[0].node, 39);
  EXPECT_LE(path.count, 32);
}

TEST_F(AIPathTest, TheLookAreaShrinksWhileTheCornerBlocksAndGrowsOnceClear) {
  // An L: along x to (400, 0), then up y; a wall fills the inside of the bend.
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 200 0 0
    node 1 400 0 0
    node 1 400 200 0
    node 1 400 400 0
    link2 0 1
    link2 1 2
    link2 2 3
    link2 3 4
  )");
  b.StartLevel();
  Walls().push_back({{-1000, 30}, {370, 1000}});
  const float from[3] = {0, 0, 0}, to[3] = {400, 400, 0};
  ASSERT_EQ(Plan(from, to), 1);
  level.time = 1000;
  std::vector<float> areas;
  bool sawShrink = false, sawGrowthAfterShrink = false;
  for (int32_t i = 0; i < 40; ++i) {
    const float before = path.lookArea;
    AIPath_Update(&path, from, false, false, true, nullptr, nullptr);
    EXPECT_LE(path.lookArea, AI_PATH_LOOK_AREA_MAX);
    EXPECT_GE(path.lookArea, 0.001f);
    if (path.lookArea < before) sawShrink = true;
    if (sawShrink && path.lookArea > before) {
      sawGrowthAfterShrink = true;
      // The clear target lies on the route where a straight walk misses the wall.
      EXPECT_TRUE(path.flags & AIPATH_WALK_CLEAR);
      EXPECT_LT(path.lastClearTarget[1], 16.0f);
    }
  }
  EXPECT_TRUE(sawShrink);
  EXPECT_TRUE(sawGrowthAfterShrink);
  // The mover always heads for a point it can walk to: never through the wall.
  EXPECT_LT(path.lookDir[1], 0.1f);

  // At the bend with the second leg ahead, the whole rest of the route is in view.
  const float corner[3] = {400, 0, 0};
  for (int32_t i = 0; i < 10; ++i) AIPath_Update(&path, corner, false, false, true, nullptr, nullptr);
  EXPECT_TRUE(path.flags & AIPATH_LOOK_AT_END);
  EXPECT_NEAR(path.lookDir[1], 1.0f, 1e-4f);
}

TEST_F(AIPathTest, ForcedShrinkNeverGoesBelowTheFloor) {
  PathDataBuilder b(Corridor(3));
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  const float aside[3] = {0, 50, 0};
  for (int32_t i = 0; i < 200; ++i) AIPath_Update(&path, aside, true, false, true, nullptr, nullptr);
  EXPECT_GE(path.lookArea, 0.001f);
  EXPECT_TRUE(AIPath_IsLookAreaOutOfRange(&path));
}

// Two ways from node 0 to node 2: 0 -> 1 -> 2 is shorter than 0 -> 3 -> 2.
constexpr const char* kTwoWays = R"(
    node 1 0 0 0
    node 1 100 10 0
    node 1 200 0 0
    node 1 100 -200 0
    link2 0 1
    link2 1 2
    link2 0 3
    link2 3 2
  )";

TEST_F(AIPathTest, ADisconnectedCurrentLinkIsReplannedOrLeftToAnOwnerThatReplans) {
  for (const bool ownerReplans : {false, true}) {
    PathDataBuilder b(kTwoWays);
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    ASSERT_EQ(path.waypoints[1].node, 1);
    // Cut 0 -> 1 the way the link code does: it moves behind the connected links.
    pathnode* n0 = b.Node(0);
    ASSERT_EQ(n0->links[0].nodeNum, 1);
    std::swap(n0->links[0], n0->links[1]);
    n0->links[1].disconnectCount = 1;
    n0->activeLinkCount = 1;
    if (ownerReplans) path.flags |= AIPATH_OWNER_REPLANS;
    ASSERT_TRUE(AIPath_IsCurrentLinkDisconnected(&path));
    AIPath_Update(&path, from, false, false, true, nullptr, nullptr);
    if (ownerReplans) {
      EXPECT_TRUE(path.flags & AIPATH_REPATH_REQUESTED);
      EXPECT_EQ(path.waypoints[1].node, 1);
    } else {
      EXPECT_EQ(path.waypoints[1].node, 3);
    }
    PathNode_LevelShutdown();
  }
}

// Whether the mover has reached its consumed point is judged along the whole heading, height
// included: a mover below the point it heads up to has not reached it, so a cut link ahead is
// not yet a reason to re-plan.
TEST_F(AIPathTest, AMoverBelowThePointItClimbsToHasNotReachedIt) {
  const struct {
    const char* what;
    float moverZ;
    bool requested;
  } cases[] = {
      {"level with the point, just past it", 0.0f, true},
      {"40 below it, heading up to it", -40.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PathDataBuilder b(kTwoWays);
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    pathnode* n0 = b.Node(0);
    std::swap(n0->links[0], n0->links[1]);
    n0->links[1].disconnectCount = 1;
    n0->activeLinkCount = 1;
    path.flags |= AIPATH_OWNER_REPLANS;
    ASSERT_TRUE(AIPath_IsCurrentLinkDisconnected(&path));
    // Heading along +x and rising: a 2D path keeps the height scaled by the horizontal length.
    path.lookDir[0] = 1.0f;
    path.lookDir[1] = 0.0f;
    path.lookDir[2] = 0.5f;
    const float mover[3] = {5.0f, 0.0f, c.moverZ};
    AIPath_Update(&path, mover, false, false, true, nullptr, nullptr);
    EXPECT_EQ((path.flags & AIPATH_REPATH_REQUESTED) != 0, c.requested);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, ABadPlaceCutsThePathsOfItsTeamOnly) {
  for (const int32_t team : {1, 2}) {
    PathDataBuilder b(Corridor(5));
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    path.team = team;
    const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    ASSERT_EQ(path.count, 5);
    // Node 3 lies in a bad place of team 2: the link 2 -> 3 is marked.
    const BadPlaceArc arc = {{300, 0, 0}, 20.0f, 50.0f, 0.0f, 360.0f};
    ASSERT_TRUE(BadPlace_AddArc(ScrStr_FromText("fire", 1), 5000, 1 << 2, 0, &arc));
    AIPath_CutAtBadPlace(&path, team);
    if (team == 2) {
      EXPECT_EQ(path.count, 3);
      EXPECT_EQ(path.waypoints[0].node, 2);
      EXPECT_FALSE(path.flags & AIPATH_TRUNCATED);
      float goal[3];
      AIPath_GetGoalWorldPos(&path, goal);
      EXPECT_FLOAT_EQ(goal[0], 400.0f);  // the goal is kept
    } else {
      EXPECT_EQ(path.count, 5);
      EXPECT_EQ(path.waypoints[0].node, 4);
    }
    BadPlace_ClearAll();
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, APathOnAMovingPlatformMovesWithIt) {
  PathDataBuilder b(R"(
    node 1 0 0 0 parent=lift
    node 1 100 0 0 parent=lift
    link2 0 1
  )");
  gentity* lift = G_Spawn();
  lift->targetname = ScrStr_FromText("lift", 1);
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  EXPECT_EQ(path.parentEntity, G_EntityNumber(lift));
  EXPECT_TRUE(path.flags & AIPATH_ON_PARENT);
  lift->world.origin[2] = 300.0f;
  lift->world.angles[1] = 90.0f;
  float p[3], goal[3];
  AIPath_GetWaypointPos(&path, 0, p);
  EXPECT_NEAR(p[0], 0.0f, 1e-3f);
  EXPECT_NEAR(p[1], 100.0f, 1e-3f);
  EXPECT_NEAR(p[2], 300.0f, 1e-3f);
  AIPath_GetGoalWorldPos(&path, goal);
  EXPECT_NEAR(goal[1], 100.0f, 1e-3f);
  EXPECT_NEAR(goal[2], 300.0f, 1e-3f);
}

// Only a bot on the move, a bot client or a bot-brain agent, is taken to be out of the way:
// anyone standing, a moving player and a moving scripted agent block.
TEST_F(AIPathTest, OnlyAMovingBotIsWalkedThrough) {
  enum Who { kBotClient, kHumanClient, kBotBrainAgent, kScriptedAgent };
  struct Case {
    const char* what;
    Who who;
    float speed;
    bool clear;
  } cases[] = {
      {"standing bot", kBotClient, 0.0f, false},      {"creeping bot", kBotClient, 0.05f, false},
      {"moving bot", kBotClient, 120.0f, true},       {"moving player", kHumanClient, 120.0f, false},
      {"moving bot-brain agent", kBotBrainAgent, 120.0f, true},
      {"moving scripted agent", kScriptedAgent, 120.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sentient_InitAll();
    std::memset(static_cast<void*>(svs.clients), 0, sizeof(svs.clients));
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    svs.clientCount = 18;
    const bool agent = c.who == kBotBrainAgent || c.who == kScriptedAgent;
    const int32_t n = agent ? AI_FIRST_AGENT_ENTITY + 2 : 3;
    gentity* body = &g_entities[n];
    body->isLive = 1;
    body->entityState.entityNum = n;
    static uint8_t clientRecord[16];
    static uint8_t agentRecord[16];
    if (agent) {
      body->agentRec = reinterpret_cast<Agent*>(agentRecord);
      g_agentAI[2].agentAIMark = c.who == kScriptedAgent ? 1 : 0;
    } else {
      body->gameClient = reinterpret_cast<GameClient*>(clientRecord);
      svs.clients[n].botKind = c.who == kBotClient ? CLIENT_BOT : CLIENT_HUMAN;
    }
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    ASSERT_NE(s, nullptr);
    s->ent = body;
    // As in a match: bot clients and agents have an AI state, players none.
    s->ai = agent ? &g_agentAI[2] : c.who == kBotClient ? &g_botClientAI[n] : nullptr;
    body->sentientRec = s;
    body->entityState.positionTrajectory.delta[0] = c.speed;
    BodyInTheWay() = n;
    const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
    EXPECT_EQ(AI_WalkTest(from, to, 0, PATH_DEFAULT_CLIP_MASK | 0x2000000, nullptr, 10.0f, false, nullptr, 0, false),
              c.clear);
    BodyInTheWay() = -1;
    body->sentientRec = nullptr;
    body->gameClient = nullptr;
    body->agentRec = nullptr;
    body->isLive = 0;
    body->entityState.positionTrajectory.delta[0] = 0.0f;
    s->inUse = 0;
  }
  std::memset(static_cast<void*>(svs.clients), 0, sizeof(svs.clients));
  svs.clientCount = 0;
  std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
}

TEST_F(AIPathTest, TheWalkTestNeedsGroundAndStopsAtAWall) {
  const float from[3] = {0, 0, 0}, to[3] = {300, 0, 0};
  EXPECT_TRUE(AI_WalkTest(from, to, 0, PATH_DEFAULT_CLIP_MASK, nullptr, 10.0f, false, nullptr, 0, false));
  Walls().push_back({{150, -100}, {160, 100}});
  float stop[3];
  EXPECT_FALSE(AI_WalkTest(from, to, 0, PATH_DEFAULT_CLIP_MASK, stop, 10.0f, false, nullptr, 0, false));
  EXPECT_LT(stop[0], 150.0f);
  // Nothing underfoot: a walk into the void fails.
  const float high[3] = {0, 0, 500}, farHigh[3] = {300, 0, 500};
  EXPECT_FALSE(AI_WalkTest(high, farHigh, 0, PATH_DEFAULT_CLIP_MASK, nullptr, 10.0f, false, nullptr, 0, false));
}

TEST_F(AIPathTest, AllowedStancesComeFromTheFirstNodeThatIsNotCover) {
  struct Case {
    const char* nodes;
    int32_t stances;
  } cases[] = {
      {"node 1 0 0 0 flags=4\nnode 1 100 0 0\nnode 1 200 0 0\n", 6},
      {"node 2 0 0 0 flags=4\nnode 1 100 0 0 flags=24\nnode 1 200 0 0\n", 1},
      {"node 2 0 0 0 flags=4\nnode 3 100 0 0 flags=24\nnode 10 200 0 0\n", 7},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(std::string(c.nodes) + "link2 0 1\nlink2 1 2\n");
    b.StartLevel();
    AIPath_InitRecord(&path);
    EXPECT_EQ(AIPath_GetAllowedStances(&path), 7);  // no path
    const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    EXPECT_EQ(AIPath_GetAllowedStances(&path), c.stances) << c.nodes;
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, AMoverBehindItsPointRewindsAndOneFarAwayHasStrayed) {
  PathDataBuilder b(Corridor(6));
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {500, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  level.time = 1000;
  const float ahead[3] = {1, 0, 0};
  for (float x = 0.0f; x <= 250.0f; x += 25.0f) {
    const float at[3] = {x, 0, 0};
    AIPath_Update(&path, at, false, false, true, ahead, nullptr);
  }
  const int32_t consumed = path.count;
  ASSERT_LT(consumed, path.builtCount);
  EXPECT_GT(path.segStart[0], 200.0f);

  // A step back along the route: the consumed point follows the mover back.
  const float back[3] = {150, 0, 0};
  AIPath_Update(&path, back, false, false, true, ahead, nullptr);
  EXPECT_TRUE(path.flags & AIPATH_REWOUND);
  EXPECT_FALSE(path.flags & AIPATH_STRAYED);
  EXPECT_NEAR(path.segStart[0], 150.0f, 1e-3f);
  EXPECT_GT(path.count, consumed);

  // Far off the route: the walk back ends at the strayed mark.
  const float lost[3] = {-400, 600, 0};
  AIPath_Update(&path, lost, false, false, true, ahead, nullptr);
  EXPECT_TRUE(path.flags & AIPATH_STRAYED);
  EXPECT_LE(path.lookArea, AI_PATH_LOOK_AREA_MAX);
}

}  // namespace

namespace {

// The walk test's sweeps, with the moving parent each was given.
std::vector<int32_t>& SweptParents() {
  static std::vector<int32_t> parents;
  return parents;
}

void FloorRecordingParent(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t pass,
                          int32_t mask, int32_t parent) {
  SweptParents().push_back(parent);
  FloorAndWalls(r, start, end, box, pass, mask, parent);
}

// A 3D path on a lift is walk-tested with the lift as the sweep's moving parent, as a 2D path is.
TEST_F(AIPathTest, WalkTestsOnAMovingPlatformSweepWithItsMotionOnThreeDPaths) {
  for (const char* type : {"1", "21"}) {
    SCOPED_TRACE(type);
    const std::string t = type;
    PathDataBuilder b("node " + t + " 0 0 0 parent=lift\nnode " + t + " 100 0 0 parent=lift\nnode " + t +
                      " 200 0 0 parent=lift\nlink2 0 1\nlink2 1 2\n");
    gentity* lift = G_Spawn();
    lift->targetname = ScrStr_FromText("lift", 1);
    b.StartLevel();
    const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    EXPECT_EQ((path.flags & AIPATH_3D) != 0, t == "21");
    SweptParents().clear();
    AI_SetWalkTraceFunction(FloorRecordingParent);
    const float mover[3] = {10, 0, 0};
    AIPath_Update(&path, mover, false, false, true, nullptr, nullptr);
    AI_SetWalkTraceFunction(FloorAndWalls);
    ASSERT_FALSE(SweptParents().empty());
    for (int32_t parent : SweptParents()) EXPECT_EQ(parent, G_EntityNumber(lift));
    AIPath_Clear(&path);
    G_ResetEntityPool(0);
    PathNode_LevelShutdown();
  }
}

}  // namespace

namespace {

// A corridor 0..400 along x planned from its start, then set to a known state: mover heading +x,
// no fresh-build turning, no walk success yet.
void Settle(AIPath& path, float lookArea) {
  path.lookArea = lookArea;
  Math_Vec3Set(path.lookDir, 1, 0, 0);
  path.flags &= ~(AIPATH_WALK_CLEAR | AIPATH_WALK_CLEAR_TWICE | AIPATH_LOOK_AT_END | AIPATH_LOOK_AT_END2);
  path.flags |= AIPATH_WALKED;
  path.lookIndex = static_cast<int8_t>(path.count - 1);
  path.lookFraction = 0.0f;
  Math_Vec3Set(path.lastClearTarget, 0, 0, 0);
}

TEST_F(AIPathTest, TheLookAreaGrowsAndShrinksByItsFactors) {
  // Mover 10 units off the line: each 100-unit segment sweeps 1000, so a budget of 2500 puts the
  // target 50 units before waypoint 1. A clear walk grows 2500 to 2500 x 1.1764705 + 6.4; a
  // blocked one shrinks it by 0.8 (no goal entity), 0.5625 (a goal entity, or owner shrink
  // without a clear walk) or 0.75 (owner shrink after a clear walk, keeping the old heading).
  struct Case {
    const char* what;
    bool wall;
    uint32_t flags;
    int16_t goalEntity;
    float area;
  } cases[] = {
      {"clear", false, 0, ENTITY_COUNT - 1, 2500.0f * 1.1764705f + 6.4f},
      {"blocked", true, 0, ENTITY_COUNT - 1, 2500.0f * 0.8f},
      {"blocked with a goal entity", true, 0, 5, 2500.0f * 0.5625f},
      {"blocked, owner shrink", true, AIPATH_OWNER_SHRINK, ENTITY_COUNT - 1, 2500.0f * 0.5625f},
      {"blocked after a clear walk, owner shrink", true, AIPATH_OWNER_SHRINK | AIPATH_WALK_CLEAR, ENTITY_COUNT - 1,
       2500.0f * 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathDataBuilder b(Corridor(5));
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    ASSERT_EQ(path.count, 5);
    level.time = 5000;
    Settle(path, 2500.0f);
    path.flags |= c.flags;
    path.goalEntity = c.goalEntity;
    Walls().clear();
    if (c.wall) Walls().push_back({{120, -100}, {130, 100}});
    const float mover[3] = {0, 10, 0};
    AIPath_Update(&path, mover, false, false, false, nullptr, nullptr);
    EXPECT_NEAR(path.lookArea, c.area, 0.01f);
    if (!c.wall) {
      EXPECT_EQ(path.lookIndex, 1);
      EXPECT_NEAR(path.lookFraction, 50.0f, 1e-3f);
      EXPECT_NEAR(path.lastClearTarget[0], 250.0f, 1e-3f);
      EXPECT_TRUE(path.flags & AIPATH_WALK_CLEAR);
    }
    Walls().clear();
    AIPath_Clear(&path);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, ATruncatedRouteKeepsItsTraversalAtTheRightWaypoint) {
  // 40 nodes; 2 -> 3 is a traversal, waypoint 37 of the whole route, 29 of the 32 kept.
  std::string text;
  for (int32_t i = 0; i < 40; ++i) {
    const std::string type = i == 2 ? "17" : i == 3 ? "18" : "1";
    text += "node " + type + " " + std::to_string(i * 100) + " 0 0" + (i == 2 ? " target=t" : "") +
            (i == 3 ? " targetname=t" : "") + "\n";
  }
  for (int32_t i = 0; i + 1 < 40; ++i) text += (i == 2 ? "link " : "link2 ") + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
  PathDataBuilder b(text);
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {3900, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  ASSERT_TRUE(path.flags & AIPATH_TRUNCATED);
  EXPECT_EQ(path.traversalIndex, 29);
  EXPECT_EQ(AIPath_GetTraversalNode(&path), b.Node(2));
  EXPECT_EQ(b.Node(2)->pathUseCount, 1);
  AIPath_Clear(&path);
  EXPECT_EQ(b.Node(2)->pathUseCount, 0);
}

TEST_F(AIPathTest, TheWalkTestGivesUpOnAPointMoreThan72UnitsAbove) {
  const float from[3] = {0, 0, 0};
  struct Case {
    float height;
    bool clear;
  } cases[] = {{72.0f, true}, {73.0f, false}};
  for (const Case& c : cases) {
    const float to[3] = {100, 0, c.height};
    EXPECT_EQ(AI_WalkTest(from, to, ENTITY_COUNT - 1, PATH_DEFAULT_CLIP_MASK, nullptr, 10.0f, false, nullptr, 0, true),
              c.clear)
        << c.height;
  }
}

// A block 25 units high from x 100 on, its face sloped (normal z 0.7), on the flat floor.
void SlopedStep(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t, int32_t, int32_t) {
  constexpr float kFace = 100.0f, kTop = 25.0f;
  *r = {};
  r->fraction = 1.0f;
  const float b0 = start[2] + box->midPoint[2] - box->halfSize[2];
  const float b1 = end[2] + box->midPoint[2] - box->halfSize[2];
  const float ground = end[0] + box->halfSize[0] > kFace ? kTop : 0.0f;
  if (b0 >= ground && b1 < ground) {
    r->fraction = (b0 - ground) / (b0 - b1);
    r->normal[2] = 1.0f;
    return;
  }
  const float s0 = start[0] + box->halfSize[0], s1 = end[0] + box->halfSize[0];
  if (s0 <= kFace && s1 > kFace && std::min(b0, b1) < kTop) {
    r->fraction = (kFace - s0) / (s1 - s0);
    r->normal[0] = -0.7141428f;
    r->normal[2] = 0.7f;
  }
}

// Against a sloped face the walk climbs 30 units, not the step's 10: it gets over a 25-unit
// block it could not step onto.
TEST_F(AIPathTest, TheWalkTestClimbsThirtyUnitsAtASlope) {
  AI_SetWalkTraceFunction(SlopedStep);
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 25};
  float out[3];
  EXPECT_TRUE(AI_WalkTest(from, to, ENTITY_COUNT - 1, PATH_DEFAULT_CLIP_MASK, out, 10.0f, false, nullptr, 0, false));
  EXPECT_GT(out[0], 100.0f);  // past the face, on top of the block
  EXPECT_GE(out[2], 25.0f);
  AI_SetWalkTraceFunction(FloorAndWalls);
}

TEST_F(AIPathTest, AMoverMoreThan256AwayOr72AboveHasStrayed) {
  // Rewinding from the start of a fresh path: the first waypoint behind the mover is node 0.
  struct Case {
    const char* what;
    float at[3];
    bool strayed;
  } cases[] = {
      {"255 behind", {-255, 0, 0}, false},
      {"257 behind", {-257, 0, 0}, true},
      {"71 above", {-10, 0, 71}, false},
      {"73 above", {-10, 0, 73}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathDataBuilder b(Corridor(5));
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    level.time = 5000;
    Settle(path, 2500.0f);
    AIPath_Update(&path, c.at, false, false, true, nullptr, nullptr);
    EXPECT_EQ((path.flags & AIPATH_STRAYED) != 0, c.strayed);
    EXPECT_EQ((path.flags & AIPATH_REWOUND) != 0, !c.strayed);
    AIPath_Clear(&path);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, ANewPathCountsAsTurningForItsFirst250Ms) {
  // A mover past waypoint 3 consumes it only once the path is 250 ms old (or walked).
  for (const int32_t age : {249, 250}) {
    PathDataBuilder b(Corridor(5));
    b.StartLevel();
    AIPath_InitRecord(&path);
    path.clipMask = PATH_DEFAULT_CLIP_MASK;
    level.time = 1000;
    const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    Settle(path, 2500.0f);
    path.flags &= ~AIPATH_WALKED;
    level.time = 1000 + age;
    const float mover[3] = {150, 0, 0};
    AIPath_Update(&path, mover, false, false, true, nullptr, nullptr);
    EXPECT_EQ(path.count, age < 250 ? 5 : 4) << age;
    AIPath_Clear(&path);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, DeductingTheTravelledAreaStopsAt64) {
  PathDataBuilder b(Corridor(5));
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  level.time = 5000;
  Settle(path, 2500.0f);
  const float past[3] = {150, 0, 0};
  AIPath_Update(&path, past, false, false, true, nullptr, nullptr);
  ASSERT_EQ(path.count, 4);
  // 10 units off the line after 151 travelled: about 1510 to deduct from 100 leaves the floor,
  // 64, which the clear walk that follows grows to 64 x 1.1764705 + 6.4.
  Settle(path, 100.0f);
  const float aside[3] = {151, 10, 0};
  AIPath_Update(&path, aside, false, true, false, nullptr, nullptr);
  EXPECT_NEAR(path.lookArea, 64.0f * 1.1764705f + 6.4f, 1e-3f);
}

TEST_F(AIPathTest, AReplanCarriesTheLookAreaOfTheWayAlreadyCovered) {
  // The mover, 150 units along, is pushed back 10 units off the line and plans again. The look
  // area keeps the area swept from the last waypoint passed (x 100) back to the consumed
  // waypoint nearest the mover (10 x 100 when that is the start at x 0, nothing when it is
  // x 100 itself) and the part of the current segment already covered (10 x (100 - 50)); the
  // clear walk that follows grows it once.
  struct Case {
    float x;
    float carried;
  } cases[] = {{40.0f, 1000.0f + 500.0f}, {90.0f, 500.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    PathDataBuilder b(Corridor(5));
    b.StartLevel();
    const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
    ASSERT_EQ(Plan(from, to), 1);
    level.time = 5000;
    Settle(path, 2500.0f);
    const float past[3] = {150, 0, 0};
    AIPath_Update(&path, past, false, false, true, nullptr, nullptr);
    ASSERT_EQ(path.count, 4);
    ASSERT_EQ(path.builtCount, 5);
    ASSERT_NEAR(path.segRemaining, 50.0f, 1e-3f);
    Settle(path, 100.0f);
    const float back[3] = {c.x, 10, 0};
    ASSERT_EQ(Plan(back, to), 1);
    EXPECT_NEAR(path.lookArea, (100.0f + c.carried) * 1.1764705f + 6.4f, 1e-2f);
    AIPath_Clear(&path);
    PathNode_LevelShutdown();
  }
}

// A careful start looks at least two waypoints ahead, and one more past a mild corner at the
// second waypoint: the turn there below 80 degrees (cosine 0.173), and the leg after it within
// 30 degrees (cosine 0.866) of the line that cuts the corner.
TEST_F(AIPathTest, ACarefulStartLooksOneWaypointFurtherPastAMildCorner) {
  struct Case {
    float turn;  // degrees, at the second waypoint ahead
    float leg;   // length of the legs after the turn; the ones before are 100
    bool corner;
  } cases[] = {
      {45, 100, true},    // 22.5 degrees off the cut
      {58, 100, true},    // 29
      {62, 100, false},   // 31
      {78, 400, true},    // a long leg: 13 degrees off the cut
      {85, 400, false},   // 11 off the cut, but turned too sharply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    const float a = c.turn * 0.017453292f;
    std::string text = "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\n";
    for (int32_t k = 1; k <= 3; ++k)
      text += "node 1 " + std::to_string(200.0f + c.leg * k * std::cos(a)) + " " +
              std::to_string(c.leg * k * std::sin(a)) + " 0\n";
    text += "link2 0 1\nlink2 1 2\nlink2 2 3\nlink2 3 4\nlink2 4 5\n";
    PathDataBuilder b(text);
    b.StartLevel();
    const float from[3] = {0, 0, 0};
    float to[3];
    PathNode_GetOrigin(b.Node(5), to);
    ASSERT_EQ(Plan(from, to), 1);
    ASSERT_EQ(path.count, 6);
    path.flags |= AIPATH_OWNER_START_CAREFUL;
    path.lookArea = 100.0f;
    ASSERT_EQ(Plan(from, to), 1);
    EXPECT_EQ(path.lookIndex, c.corner ? 1 : 2);
    EXPECT_EQ(path.minLookWaypoints, 0);
    AIPath_Clear(&path);
    PathNode_LevelShutdown();
  }
}

TEST_F(AIPathTest, AReplanKeepsTraversalsOffWhenTheRouteWasBuiltWithout) {
  // 0 -> 1 -> 2: the short way is a traversal 0 -> 4 -> 2 that a route built without
  // traversals must not take when its current link is cut and it plans again.
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 100 -300 0
    node 1 200 0 0
    node 17 50 0 0 target=t
    node 18 150 0 0 targetname=t
    link2 0 1
    link2 1 2
    link2 0 3
    link 3 4
    link2 4 2
  )");
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {200, 0, 0};
  ASSERT_EQ(Plan(from, to, 0), 1);
  ASSERT_EQ(path.waypoints[1].node, 1);
  pathnode* n0 = b.Node(0);
  int32_t k = 0;
  while (n0->links[k].nodeNum != 1) ++k;
  std::swap(n0->links[k], n0->links[n0->activeLinkCount - 1]);
  n0->links[n0->activeLinkCount - 1].disconnectCount = 1;
  --n0->activeLinkCount;
  ASSERT_TRUE(AIPath_IsCurrentLinkDisconnected(&path));
  AIPath_Update(&path, from, false, false, true, nullptr, nullptr);
  // Nothing else is left without the traversal: the search fails and the path is cleared.
  EXPECT_EQ(path.traversalIndex, 0);
  EXPECT_FALSE(path.flags & AIPATH_TRAVERSALS);
  for (int32_t i = 0; i < path.count; ++i) EXPECT_NE(path.waypoints[i].node, 3) << i;
}

TEST_F(AIPathTest, TheLookaheadsWalkTestLooksPastBodies) {
  // The path's clip mask holds the AI body contents; the lookahead sweeps without them, so a
  // standing body on the route does not stop the mover's look along it.
  PathDataBuilder b(Corridor(5));
  b.StartLevel();
  Sentient_InitAll();
  gentity* body = &g_entities[3];
  body->isLive = 1;
  body->entityState.entityNum = 3;
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  ASSERT_NE(s, nullptr);
  s->ent = body;
  body->sentientRec = s;
  BodyInTheWay() = 3;
  ASSERT_TRUE(PATH_DEFAULT_CLIP_MASK & 0x2000000);
  const float from[3] = {0, 0, 0}, to[3] = {400, 0, 0};
  ASSERT_EQ(Plan(from, to), 1);
  level.time = 5000;
  Settle(path, 2500.0f);
  const float mover[3] = {0, 10, 0};
  AIPath_Update(&path, mover, false, false, false, nullptr, nullptr);
  EXPECT_TRUE(path.flags & AIPATH_WALK_CLEAR);
  BodyInTheWay() = -1;
  body->sentientRec = nullptr;
  Sentient_InitAll();
}

}  // namespace
