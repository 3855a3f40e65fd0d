// Route search over built graphs: the length policy, the bot policy's node costs, link kinds the
// mover may not take, bad-place counters, the heap's tie rule and its closed nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_random.h"

namespace {

class PathSearch : public NavFixture {
 protected:
  // Runs the bot policy between two nodes and returns the node before the goal (-1 on failure).
  static int32_t ViaBot(PathDataBuilder& b, int32_t from, int32_t to, AIPathQuery q = AIPathQuery_Neutral()) {
    float start[3], goal[3];
    PathNode_GetOrigin(b.Node(from), start);
    PathNode_GetOrigin(b.Node(to), goal);
    q.startPos = start;
    q.goalPos = goal;
    q.startNode = b.Node(from);
    q.goalNode = b.Node(to);
    if (!AIPath_RunQuery(&q)) return -1;
    const pathnode* parent = b.Node(to)->searchParent;
    return parent ? PathNode_GetIndex(parent) : -1;
  }
};

// A diamond: 0 -> 1 -> 3 and 0 -> 2 -> 3, both ways equally long.
constexpr const char* kDiamond = R"(
  node 1 0 0 0
  node 1 100 100 0
  node 1 100 -100 0
  node 1 200 0 0
  link2 0 1
  link2 0 2
  link2 1 3
  link2 2 3
)";

TEST_F(PathSearch, LengthPolicyMeasuresTheRouteBetweenTwoPoints) {
  PathDataBuilder b(R"(
    node 1 0 0 0
    node 1 100 0 0
    node 1 100 100 0
    node 1 300 300 0
    link2 0 1
    link2 1 2
    link2 0 3
  )");
  b.StartLevel();
  const float from[3] = {-10, 0, 0}, to[3] = {100, 110, 0};
  EXPECT_FLOAT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), 10.0f + 200.0f + 10.0f);
  // Node 1 lies outside a sphere of 50 around the start: no route.
  EXPECT_EQ(AIPath_GetPathDistance(from, to, 50.0f), -1.0f);
  // No node near the goal.
  const float nowhere[3] = {5000, 0, 0};
  EXPECT_EQ(AIPath_GetPathDistance(from, nowhere, 1000.0f), -1.0f);
}

TEST_F(PathSearch, EqualRoutesGoThroughTheLaterInsertedNode) {
  PathDataBuilder b(kDiamond);
  b.StartLevel();
  // 1 and 2 enter with equal keys; the later one rises above and reaches the goal first.
  EXPECT_EQ(ViaBot(b, 0, 3), 2);
}

TEST_F(PathSearch, ACheaperWayToAnOpenNodeBecomesItsParent) {
  // Node 1 is first reached over the long direct link, then more cheaply through node 2; the
  // route to the goal must run through 2.
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 50 50 0\nnode 1 200 0 0\n"
                    "link2 0 1 500\nlink2 0 2\nlink2 2 1\nlink2 1 3\n");
  b.StartLevel();
  ASSERT_EQ(ViaBot(b, 0, 3), 1);
  EXPECT_EQ(b.Node(1)->searchParent, b.Node(2));
  EXPECT_EQ(b.Node(2)->searchParent, b.Node(0));
}

TEST_F(PathSearch, BotNodeCostsSteerAroundANode) {
  struct Case {
    const char* what;
    void (*prepare)(PathDataBuilder&, AIPathQuery&);
  } cases[] = {
      {"path use", [](PathDataBuilder& b, AIPathQuery&) { b.Node(2)->pathUseCount = 1; }},
      {"minimum use distance", [](PathDataBuilder& b, AIPathQuery&) { b.Node(2)->minusedistsq = 1e6f; }},
      {"stand-less path node", [](PathDataBuilder& b, AIPathQuery&) { b.Node(2)->spawnflags = PNF_DONT_STAND; }},
      {"traffic", [](PathDataBuilder&, AIPathQuery& q) { q.trafficWeight = 1.0f; }},
      {"open sky", [](PathDataBuilder&, AIPathQuery& q) { q.nodeFlagWeight = 1.0f; }},
      {"exposure", [](PathDataBuilder&, AIPathQuery& q) {
         q.totalExposureWeight = 1.0f;
         q.exposureLayers = 1;
       }},
      {"zone cost", [](PathDataBuilder&, AIPathQuery& q) {
         static const uint16_t costs[2] = {0, 500};
         q.zoneCosts = costs;
         q.zoneCount = 2;
       }},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(std::string(kDiamond) + "expo 2 0 200 200 200 200 200 200 200 200\ntraffic 2 255\nzone 2 1\nsky 2\n");
    b.StartLevel();
    AIPathQuery q = AIPathQuery_Neutral();
    c.prepare(b, q);
    EXPECT_EQ(ViaBot(b, 0, 3, q), 1) << c.what;
    PathNode_LevelShutdown();
  }
}

TEST_F(PathSearch, LinksTheMoverMayNotTakeAreSkipped) {
  // 0 -> 1 -> 2 is the only way; link 0 -> 1 is of the kind under test.
  struct Case {
    const char* what;
    const char* nodes;
    void (*allow)(AIPathQuery&);
  } cases[] = {
      {"traversal", "node 17 0 0 0 target=t\nnode 18 100 0 0 targetname=t\n",
       [](AIPathQuery& q) { q.allowTraversals = 1; }},
      {"ladder", "node 17 0 0 0 target=t animscript=ladder_up\nnode 18 100 0 0 targetname=t\n",
       [](AIPathQuery& q) {
         q.allowTraversals = 1;
         q.allowLadders = 1;
       }},
      {"jump pair", "node 29 0 0 0 target=j\nnode 29 100 0 0 targetname=k\n",
       [](AIPathQuery& q) { q.allowJumps = 1; }},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(std::string(c.nodes) + "node 1 200 0 0\nlink 0 1\nlink 1 2\n");
    b.StartLevel();
    AIPathQuery q = AIPathQuery_Neutral();
    if (std::string(c.what) == "ladder") q.allowTraversals = 1;
    EXPECT_EQ(ViaBot(b, 0, 2, q), -1) << c.what;
    c.allow(q);
    EXPECT_EQ(ViaBot(b, 0, 2, q), 1) << c.what;
    PathNode_LevelShutdown();
  }
}

TEST_F(PathSearch, DisconnectedLinksAndUnusableNodesAreNotPassed) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink2 0 1\nlink2 1 2\n");
  b.StartLevel();
  // Node 1's links beyond its active count are disconnected.
  b.Node(1)->activeLinkCount = 1;  // keeps 1 -> 0, drops 1 -> 2
  EXPECT_EQ(ViaBot(b, 0, 2), -1);
  b.Node(1)->activeLinkCount = 2;
  EXPECT_EQ(ViaBot(b, 0, 2), 1);

  // A client may reach a client-barred node but not pass through it.
  uint8_t clientRecord[16] = {};
  g_entities[0].isLive = 1;
  g_entities[0].gameClient = reinterpret_cast<GameClient*>(clientRecord);
  b.Node(1)->spawnflags = PNF_NO_CLIENTS;
  AIPathQuery q = AIPathQuery_Neutral();
  q.entityNum = 0;
  EXPECT_EQ(ViaBot(b, 0, 2, q), -1);
  EXPECT_EQ(ViaBot(b, 0, 1, q), 0);
  q.entityNum = ENTITY_COUNT - 1;
  EXPECT_EQ(ViaBot(b, 0, 2, q), 1);
  g_entities[0] = {};
}

TEST_F(PathSearch, BadPlaceLinksAreBlockedOrPenalisedForTheirTeamOnly) {
  // The length policy searches as team 2.
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
  b.StartLevel();
  const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
  b.Node(0)->links[0].badPlaceCount[0] = 1;  // team 1's mark
  EXPECT_FLOAT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), 100.0f);
  b.Node(0)->links[0].badPlaceCount[1] = 1;  // team 2's mark
  EXPECT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), -1.0f);
}

TEST_F(PathSearch, ANodeTakenOffTheHeapStaysClosed) {
  // A corrupt negative link back into the start would lower its cost; the start was taken off
  // the heap as its only entry and must keep no parent.
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink 0 1\nlink 1 0 -500\nlink 1 2\n");
  b.StartLevel();
  EXPECT_EQ(ViaBot(b, 0, 2), 1);
  EXPECT_EQ(b.Node(0)->searchParent, nullptr);
  EXPECT_EQ(b.Node(1)->searchParent, b.Node(0));
}

}  // namespace

namespace {

TEST_F(PathSearch, AgentPolicyAvoidsClaimedAndMarkedNodes) {
  struct Case {
    const char* what;
    void (*prepare)(PathDataBuilder&);
  } cases[] = {
      {"claimed", [](PathDataBuilder& b) { b.Node(2)->owner.number = 1; }},
      {"marked", [](PathDataBuilder& b) {
         b.Node(2)->botFlags = 1;
         b.Node(2)->markCount = 2;
       }},
      {"path use", [](PathDataBuilder& b) { b.Node(2)->pathUseCount = 1; }},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(kDiamond);
    b.StartLevel();
    c.prepare(b);
    AIPathQuery q = AIPathQuery_Neutral();
    q.startNode = b.Node(0);
    q.goalNode = b.Node(3);
    q.startPos = b.Node(0)->origin;
    q.goalPos = b.Node(3)->origin;
    ASSERT_EQ(AIPath_RunAgentQuery(&q), 1) << c.what;
    EXPECT_EQ(b.Node(3)->searchParent, b.Node(1)) << c.what;
    PathNode_LevelShutdown();
  }
}

}  // namespace

namespace {

// A line 0 -> 1 -> 2 with 300 units between nodes, so node 1 (the first node the search reaches)
// lies more than 256 units from both ends.
constexpr const char* kLine = R"(
  node 1 0 0 0
  node 1 300 0 0
  node 1 600 0 0
  link2 0 1
  link2 1 2
)";

// Runs a bot-policy query from node 0 to node 2 and returns the node cost fixed on node 1.
float MiddleNodeCost(PathDataBuilder& b, AIPathQuery q) {
  float start[3] = {0, 0, 0}, goal[3] = {600, 0, 0};
  q.startPos = start;
  q.goalPos = goal;
  q.startNode = b.Node(0);
  q.goalNode = b.Node(2);
  EXPECT_EQ(AIPath_RunQuery(&q), 1);
  return b.Node(1)->searchNodeCost;
}

TEST_F(PathSearch, BotNodeCostTermsAddWhatTheirFormulasGive) {
  // Expected values worked out from the cost rules: 300 per path use, 300 inside the minimum
  // use distance, 256 x w x u for w >= 0 and 256 x -w x (1 - u) for w < 0, the Path-node
  // doubling of max(cost, 256).
  struct Case {
    const char* what;
    const char* extra;  // graph lines
    void (*prepare)(PathDataBuilder&, AIPathQuery&);
    float cost;
  } cases[] = {
      {"nothing", "", [](PathDataBuilder&, AIPathQuery&) {}, 0.0f},
      {"two path uses", "", [](PathDataBuilder& b, AIPathQuery&) { b.Node(1)->pathUseCount = 2; }, 600.0f},
      {"inside the minimum use distance", "",
       [](PathDataBuilder& b, AIPathQuery&) { b.Node(1)->minusedistsq = 90001.0f; }, 300.0f},
      {"at the minimum use distance", "",
       [](PathDataBuilder& b, AIPathQuery&) { b.Node(1)->minusedistsq = 90000.0f; }, 0.0f},
      {"covered ground under a negative sky weight", "",
       [](PathDataBuilder&, AIPathQuery& q) { q.nodeFlagWeight = -0.5f; }, 128.0f},
      {"open sky", "sky 1\n", [](PathDataBuilder&, AIPathQuery& q) { q.nodeFlagWeight = 0.5f; }, 128.0f},
      {"total exposure of the chosen layer", "expo 1 0 10 10 10 10 10 10 10 10\nexpo 1 1 200 0 0 0 0 0 0 0\n",
       [](PathDataBuilder&, AIPathQuery& q) {
         q.totalExposureWeight = 1.0f;
         q.exposureLayers = 1;
       },
       256.0f * 80.0f / 2040.0f},
      {"peak exposure of the chosen layers", "expo 1 0 51 0 0 0 0 0 0 0\nexpo 1 2 0 0 0 102 0 0 0 0\n",
       [](PathDataBuilder&, AIPathQuery& q) {
         q.peakExposureWeight = 2.0f;
         q.exposureLayers = 5;
       },
       256.0f * 2.0f * 102.0f / 255.0f},
      {"traffic", "traffic 1 51\n", [](PathDataBuilder&, AIPathQuery& q) { q.trafficWeight = 1.0f; }, 51.2f},
      {"centre distance", "",
       [](PathDataBuilder&, AIPathQuery& q) {
         q.centerWeight = 1.0f;
         q.centerRadius = 1200.0f;
       },
       64.0f},
      {"centre distance under a negative weight", "",
       [](PathDataBuilder&, AIPathQuery& q) {
         q.centerWeight = -1.0f;
         q.centerRadius = 1200.0f;
       },
       192.0f},
      {"zone cost", "zone 1 1\n",
       [](PathDataBuilder&, AIPathQuery& q) {
         static const uint16_t costs[2] = {7, 500};
         q.zoneCosts = costs;
         q.zoneCount = 2;
       },
       500.0f},
      {"stand-less path node", "", [](PathDataBuilder& b, AIPathQuery&) { b.Node(1)->spawnflags = PNF_DONT_STAND; },
       512.0f},
      {"stand-less path node in use", "",
       [](PathDataBuilder& b, AIPathQuery&) {
         b.Node(1)->spawnflags = PNF_DONT_STAND;
         b.Node(1)->pathUseCount = 1;
       },
       600.0f},
      {"the node itself as interest point", "",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(1);
         q.interestWeights[0] = 1.0f;
         q.exposureLayers = 1;
       },
       256.0f},
      // Node 1 sees node 2 (yaw 0 is sector 4) 300 units off: exposure 3 reaches it.
      {"an interest point seen along its direction", "expo 1 0 0 0 0 0 3 0 0 0\n",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(2);
         q.interestDirs[0][0] = -1.0f;
         q.interestMinDot[0] = 0.9f;
         q.interestWeights[0] = 1.0f;
         q.exposureLayers = 1;
       },
       256.0f},
      {"an interest point seen against its direction", "expo 1 0 0 0 0 0 3 0 0 0\n",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(2);
         q.interestDirs[0][0] = 1.0f;
         q.interestMinDot[0] = 0.9f;
         q.interestWeights[0] = -1.0f;
         q.exposureLayers = 1;
       },
       256.0f},
      {"an interest point beyond the exposure", "expo 1 0 0 0 0 0 2 0 0 0\n",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(2);
         q.interestDirs[0][0] = -1.0f;
         q.interestMinDot[0] = 0.9f;
         q.interestWeights[0] = 1.0f;
         q.exposureLayers = 1;
       },
       0.0f},
      {"an interest point out of its range", "expo 1 0 0 0 0 0 3 0 0 0\n",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(2);
         q.interestDirs[0][0] = -1.0f;
         q.interestMinDot[0] = 0.9f;
         q.interestWeights[0] = 1.0f;
         q.interestRangeSq[0] = 90000.0f;
         q.exposureLayers = 1;
       },
       0.0f},
      {"interest points after an empty entry", "",
       [](PathDataBuilder& b, AIPathQuery& q) {
         q.interestNodes[0] = b.Node(1);
         q.interestWeights[0] = 1.0f;
         q.interestNodes[2] = b.Node(1);
         q.interestWeights[2] = 1.0f;
       },
       256.0f},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(std::string(kLine) + c.extra);
    b.StartLevel();
    AIPathQuery q = AIPathQuery_Neutral();
    c.prepare(b, q);
    EXPECT_NEAR(MiddleNodeCost(b, q), c.cost, 0.01f) << c.what;
    PathNode_LevelShutdown();
  }
}

TEST_F(PathSearch, RecencyCostsNodesTheMoversTeamStampedLately) {
  PathDataBuilder b(kLine);
  b.StartLevel();
  AIPath path;
  AIPath_InitRecord(&path);
  path.clipMask = PATH_DEFAULT_CLIP_MASK;
  level.time = 50000;
  b.Node(1)->teamPathTime[0] = 47500;  // team 1, 2500 ms ago: u = 0.75
  b.Node(1)->teamPathTime[1] = 49000;  // every higher team, 1000 ms ago: u = 0.9
  struct Case {
    int32_t team;
    float cost;
  } cases[] = {{1, 256.0f * 2.0f * 0.75f}, {2, 256.0f * 2.0f * 0.9f}, {3, 256.0f * 2.0f * 0.9f}};
  for (const Case& c : cases) {
    path.team = c.team;
    AIPathQuery q = AIPathQuery_Neutral();
    q.path = &path;
    q.recencyWeight = 2.0f;
    EXPECT_NEAR(MiddleNodeCost(b, q), c.cost, 0.01f) << c.team;
    AIPath_Clear(&path);
  }
  // Stamps older than 10 s add nothing.
  level.time = 70000;
  path.team = 1;
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.recencyWeight = 2.0f;
  EXPECT_NEAR(MiddleNodeCost(b, q), 0.0f, 0.01f);
  AIPath_Clear(&path);
}

TEST_F(PathSearch, RandomJitterAndDirectionPenaltiesAreDrawnAsTheRulesSay) {
  // Worked from the generator: with range 1000 the first jitter value is (G_Random() mod 1000)
  // x 5.12; the penalties draw b and j after the four jitter values and set 1024 on the bits of
  // b without bit j.
  PathDataBuilder b(kLine);
  b.StartLevel();
  b.Node(1)->spawnflags = PNF_DIR_PENALTY;
  AIPath path;
  AIPath_InitRecord(&path);
  path.clipMask = PATH_DEFAULT_CLIP_MASK;
  path.jitterRange = 1000;
  for (int32_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
    G_SeedRandom(seed);
    const float jitter0 = static_cast<float>(G_Random() % 1000) * 5.12f;
    for (int32_t k = 1; k < 4; ++k) G_Random();
    const int32_t bits = G_Random();
    const int32_t j = G_Random() % 4;
    const float penalty0 = ((bits & ~(1 << j)) & 1) ? 1024.0f : 0.0f;
    G_SeedRandom(seed);
    AIPathQuery q = AIPathQuery_Neutral();
    q.path = &path;
    q.randomizePenalties = 1;
    EXPECT_NEAR(MiddleNodeCost(b, q), jitter0 + penalty0, 0.01f) << seed;
    AIPath_Clear(&path);
  }
  // A goal within 512 units of the start draws no jitter: the first draw goes to the penalties.
  G_SeedRandom(9);
  const int32_t bits = G_Random();
  const int32_t j = G_Random() % 4;
  const float penalty0 = ((bits & ~(1 << j)) & 1) ? 1024.0f : 0.0f;
  G_SeedRandom(9);
  float start[3] = {0, 0, 0}, goal[3] = {300, 0, 0};
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.randomizePenalties = 1;
  q.startPos = start;
  q.goalPos = goal;
  q.startNode = b.Node(0);
  q.goalNode = b.Node(1);
  ASSERT_EQ(AIPath_RunQuery(&q), 1);
  EXPECT_FLOAT_EQ(b.Node(1)->searchNodeCost, penalty0);
  AIPath_Clear(&path);
}

TEST_F(PathSearch, ABadPlaceBelowFullPenaltyCostsEachNodeReachedThroughIt) {
  PathDataBuilder b(kLine);
  b.StartLevel();
  AIPath path;
  AIPath_InitRecord(&path);
  path.clipMask = PATH_DEFAULT_CLIP_MASK;
  path.team = 2;
  b.Node(0)->links[0].badPlaceCount[0] = 1;  // team 1's mark on 0 -> 1
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.badPlacePenalty = 0.999f;
  EXPECT_FLOAT_EQ(MiddleNodeCost(b, q), 0.0f);
  AIPath_Clear(&path);
  b.Node(0)->links[0].badPlaceCount[1] = 1;  // team 2's mark
  EXPECT_FLOAT_EQ(MiddleNodeCost(b, q), 256000.0f * 0.999f);
  EXPECT_FLOAT_EQ(b.Node(1)->searchCost, 300.0f + 256000.0f * 0.999f);
  AIPath_Clear(&path);
  q.badPlacePenalty = 1.0f;
  float start[3] = {0, 0, 0}, goal[3] = {600, 0, 0};
  q.startPos = start;
  q.goalPos = goal;
  q.startNode = b.Node(0);
  q.goalNode = b.Node(2);
  EXPECT_EQ(AIPath_RunQuery(&q), 0);
}

TEST_F(PathSearch, TraversalScaleAppliesToClimbsAndShortDrops) {
  // 0 (Begin) -> 1 (End) is the traversal, 200 long; 1 -> 2 a plain link.
  struct Case {
    const char* what;
    float endHeight;
    float cost;  // search cost at node 1
  } cases[] = {
      {"a climb", 50.0f, 0.5f * 200.0f},
      {"a drop of 38", -38.0f, 0.5f * 200.0f},
      {"a drop of 39", -39.0f, 200.0f},
  };
  for (const Case& c : cases) {
    const std::string h = std::to_string(c.endHeight);
    PathDataBuilder b("node 17 0 0 0 target=t\nnode 18 300 0 " + h + " targetname=t\nnode 1 600 0 " + h +
                      "\nlink 0 1 200\nlink2 1 2\n");
    b.StartLevel();
    AIPathQuery q = AIPathQuery_Neutral();
    q.allowTraversals = 1;
    q.traversalScale = 0.5f;
    float start[3] = {0, 0, 0}, goal[3] = {600, 0, c.endHeight};
    q.startPos = start;
    q.goalPos = goal;
    q.startNode = b.Node(0);
    q.goalNode = b.Node(2);
    ASSERT_EQ(AIPath_RunQuery(&q), 1) << c.what;
    EXPECT_FLOAT_EQ(b.Node(1)->searchCost, c.cost) << c.what;
    PathNode_LevelShutdown();
  }
}

TEST_F(PathSearch, AgentLinkCostsScaleByTheAgentsMultipliers) {
  // Worked from the agent link rules: a jump pair, two jump nodes, a traversal, a plain run.
  struct Case {
    const char* what;
    const char* nodes;
    float cost;
  } cases[] = {
      {"jump pair", "node 29 0 0 0 target=j\nnode 30 100 0 0 targetname=j target=k\n", 100.0f * 5.0f},
      {"jump nodes", "node 29 0 0 0 target=j\nnode 30 100 0 0 targetname=x target=k\n", 100.0f * 2.0f},
      {"traversal", "node 17 0 0 0 target=t\nnode 18 100 0 0 targetname=t\n", 100.0f * 4.0f},
      {"run", "node 1 0 0 0\nnode 1 100 0 0\n", 100.0f * 3.0f},
  };
  for (const Case& c : cases) {
    PathDataBuilder b(std::string(c.nodes) + "link 0 1\n");
    b.StartLevel();
    constexpr int32_t kAgent = AI_FIRST_AGENT_ENTITY + 2;
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    g_entities[kAgent].isLive = 1;
    g_entities[kAgent].agentRec = &g_agents[2];
    AIState& ai = g_agentAI[2];
    ai.agentAIMark = 1;
    ai.agentAI.jumpCost = 2.0f;
    ai.agentAI.runCost = 3.0f;
    ai.agentAI.traverseCost = 4.0f;
    ai.agentAI.jumpPairCost = 5.0f;
    AIPathQuery q = AIPathQuery_Neutral();
    q.entityNum = kAgent;
    q.allowTraversals = 1;
    q.allowJumps = 1;
    q.startNode = b.Node(0);
    q.goalNode = b.Node(1);
    q.startPos = b.Node(0)->origin;
    q.goalPos = b.Node(1)->origin;
    ASSERT_EQ(AIPath_RunAgentQuery(&q), 1) << c.what;
    EXPECT_FLOAT_EQ(b.Node(1)->searchCost, c.cost) << c.what;
    g_entities[kAgent] = {};
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    PathNode_LevelShutdown();
  }
}

}  // namespace

namespace {

TEST_F(PathSearch, OnAMovingParentTheGoalIsMeasuredInTheParentsFrame) {
  PathDataBuilder b(std::string(R"(
    node 1 0 0 0 parent=lift
    node 1 300 0 0 parent=lift
    node 1 600 0 0 parent=lift
    link2 0 1
    link2 1 2
  )"));
  gentity* lift = G_Spawn();
  lift->targetname = ScrStr_FromText("lift", 1);
  b.StartLevel();
  lift->world.origin[0] = 1000.0f;
  float start[3] = {1000, 0, 0}, goal[3] = {1600, 0, 0};
  AIPathQuery q = AIPathQuery_Neutral();
  q.startPos = start;
  q.goalPos = goal;
  q.startNode = b.Node(0);
  q.goalNode = b.Node(2);
  ASSERT_EQ(AIPath_RunQuery(&q), 1);
  // The goal lies on node 2, 300 units past node 1 in the lift's frame.
  EXPECT_FLOAT_EQ(b.Node(1)->searchGoalDist, 300.0f);
  EXPECT_FLOAT_EQ(b.Node(2)->searchGoalDist, 0.0f);
}

TEST_F(PathSearch, NodesBarredToTheAgentAIAreNotPassedByItsAgents) {
  // 0 -> 1 -> 2 with node 1 barred to animation-class agents: only a bot-brain agent passes.
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0 flags=131072\nnode 1 200 0 0\nlink2 0 1\nlink2 1 2\n");
  b.StartLevel();
  constexpr int32_t kAgent = AI_FIRST_AGENT_ENTITY + 1;
  std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
  g_entities[kAgent].isLive = 1;
  g_entities[kAgent].agentRec = &g_agents[1];
  AIPathQuery q = AIPathQuery_Neutral();
  q.entityNum = kAgent;
  g_agentAI[1].agentAIMark = 1;
  EXPECT_EQ(ViaBot(b, 0, 2, q), -1);
  EXPECT_EQ(ViaBot(b, 0, 1, q), 0);
  g_agentAI[1].agentAIMark = 0;
  EXPECT_EQ(ViaBot(b, 0, 2, q), 1);
  g_entities[kAgent] = {};
}

TEST_F(PathSearch, ATraversalClaimedByAnotherIsNotTaken) {
  // 0 (Begin) -> 1 (End) -> 2; a sentient of another entity holds node 0 or node 1.
  for (int32_t claimed : {0, 1}) {
    PathDataBuilder b("node 17 0 0 0 target=t\nnode 18 100 0 0 targetname=t\nnode 1 200 0 0\nlink 0 1\nlink2 1 2\n");
    b.StartLevel();
    Sentient_InitAll();
    gentity* holder = G_Spawn();
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    ASSERT_NE(s, nullptr);
    s->ent = holder;
    holder->sentientRec = s;
    EntHandle_SetSentient(&b.Node(claimed)->owner, Sentient_GetIndex(s));
    b.Node(claimed)->claimGroupUsers = 1;
    AIPathQuery q = AIPathQuery_Neutral();
    q.allowTraversals = 1;
    q.entityNum = 5;
    EXPECT_EQ(ViaBot(b, 0, 2, q), -1) << claimed;
    // The holder itself, and a search without a mover, may go.
    q.entityNum = holder->entityState.entityNum;
    EXPECT_EQ(ViaBot(b, 0, 2, q), 1) << claimed;
    q.entityNum = ENTITY_COUNT - 1;
    EXPECT_EQ(ViaBot(b, 0, 2, q), 1) << claimed;
    // Without a claim count the owner is not looked at.
    b.Node(claimed)->claimGroupUsers = 0;
    q.entityNum = 5;
    EXPECT_EQ(ViaBot(b, 0, 2, q), 1) << claimed;
    b.Node(claimed)->owner = {};
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

TEST_F(PathSearch, AStartThatIsTheGoalNeedsNoLink) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\n");
  b.StartLevel();
  AIPath path;
  AIPath_InitRecord(&path);
  path.clipMask = PATH_DEFAULT_CLIP_MASK;
  const float from[3] = {0, 0, 0}, to[3] = {10, 0, 0};
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &path;
  q.startPos = from;
  q.goalPos = to;
  EXPECT_EQ(AIPath_RunQuery(&q), 1);
  EXPECT_EQ(q.startNode, b.Node(0));
  EXPECT_EQ(q.goalNode, b.Node(0));
  EXPECT_TRUE(AIPath_HasPath(&path));
  AIPath_Clear(&path);
}

}  // namespace
