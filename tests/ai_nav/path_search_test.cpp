// Route search over built graphs: the length policy, the bot policy's node costs, link kinds the
// mover may not take, bad-place counters, the heap's tie rule and its closed nodes.
#include <gtest/gtest.h>

#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"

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
