// Goal tests, the pause rule, node claims with eviction, the escape from bad places and the
// path upkeep over built graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_builtins.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_script_calls.h"
#include "ai/bots/bot_path_request.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/ai_perception.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/anim/bg_anim_script.h"
#include "script/script_test_support.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"

namespace {

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

std::vector<std::string>& Notices() {
  static std::vector<std::string> n;
  return n;
}
void Record(gentity* ent, const char* name) { Notices().push_back(std::to_string(G_EntityNumber(ent)) + " " + name); }

// A line 0 - 1 and a spur: 0 links straight to 2, 3 and 4; 4 is far out.
constexpr const char* kYard = R"(
  node 1 0 0 0
  node 1 60 0 0
  node 1 250 0 0
  node 1 300 40 0
  node 1 900 0 0
  link2 0 1
  link2 0 2
  link2 0 3
  link2 2 3
  link2 0 4
)";

class BotGoals : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    Bot_SetNotifyFunction(Record);
    Notices().clear();
    BadPlace_ClearAll();
    Bot_ClearNodeVisits();
    difficulty_ = std::make_unique<TextTable>("mp/botDifficultyTable.csv", "goalRadius,16,16,16,16\n");
    graph_ = std::make_unique<PathDataBuilder>(kYard);
    graph_->StartLevel();
  }
  void TearDown() override {
    BadPlace_ClearAll();
    Bot_SetNotifyFunction(nullptr);
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  AIState* Bot(int32_t slot, int32_t team, const float* at) {
    Client(slot, team, CLIENT_BOT, at);
    AIState* ai = &g_botClientAI[slot];
    ai->profile.params.values[27] = 16.0f;  // "goalRadius"
    return ai;
  }
  pathnode* Node(int32_t n) { return graph_->Node(n); }
  // A goal at the node with a path leading there.
  void GoalAt(AIState* ai, int32_t node, uint8_t priority, float radius) {
    BotGoal& g = ai->brain.goal;
    PathNode_GetOrigin(Node(node), g.position);
    g.priority = priority;
    g.radius = radius;
    fullPathSearchDone = false;
    ASSERT_TRUE(Bot_PathToPoint(ai, g.position, &ai->head.path, radius));
  }
  void MoveTo(AIState* ai, float x, float y) {
    float* o = ai->head.entity->world.origin;
    o[0] = x;
    o[1] = y;
  }
  void ArcBadPlace(float x, float y, float radius, int32_t team) {
    const BadPlaceArc arc = {{x, y, 0}, radius, 50.0f, 0.0f, 360.0f};
    const std::string name = "fire" + std::to_string(team);
    ASSERT_TRUE(BadPlace_AddArc(ScrStr_FromText(name.c_str(), 1), 10000, 1 << team, 0, &arc));
  }

  // Bot 1 at the origin whose enemy, client 5, was seen for a while and lost from view just now
  // at `there`.
  void LostEnemy(const float* there, AIState** ai, gentity** enemy) {
    const float start[3] = {0, 0, 0};
    *ai = Bot(1, 1, start);
    *enemy = Client(5, 2, CLIENT_HUMAN, there);
    Sentient_SetEnemy((*ai)->head.sentient, *enemy, false);
    SentientInfo* info = AI_GetSentientInfo(*ai, (*enemy)->sentientRec);
    ASSERT_NE(info, nullptr);
    std::memcpy(info->lastKnownPos, there, 3 * sizeof(float));
    info->lastNoticeTime = level.time - 100;
    info->visible = 0;
    (*ai)->brain.botSentientInfo[Sentient_GetIndex((*enemy)->sentientRec)].visibleSinceTime = level.time - 5000;
  }

  std::unique_ptr<PathDataBuilder> graph_;
  std::unique_ptr<TextTable> difficulty_;
};

// A bot standing at its goal keeps its main gun out of the choice once its arrival stamp is
// 150 ms old, whether or not the goal names a node.
TEST_F(BotGoals, AtItsGoalABotStopsCountingItsMainGunOnceTheArrivalStampIsOld) {
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  struct Case {
    const char* what;
    bool node;
    int32_t stampAge;
    bool usable;
  } cases[] = {
      {"a position goal, fresh stamp", false, 100, true},
      {"a position goal, old stamp", false, 150, false},
      {"a node goal, old stamp", true, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    BotWeaponTable::Give(&g_clients[1].playerState, rifle, 30, 90);
    GoalAt(ai, 2, 2, 16.0f);
    MoveTo(ai, 250.0f, 0.0f);
    if (c.node) ai->brain.goal.node = Node(2);
    ai->brain.lastAtGoalTime = level.time - c.stampAge;
    ASSERT_TRUE(Bot_IsAtGoal(ai));
    EXPECT_EQ(Bot_PrimaryOfClassUsable(ai, 1u << WEAPCLASS_RIFLE), c.usable);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

TEST_F(BotGoals, GoalTestsAtTheirRadiusAndTimeEdges) {
  struct Case {
    const char* what;
    uint8_t priority;
    float offset;  // short of the goal node (250, 0) along x
    int32_t timeAtGoal;
    bool atGoal, settled, camping, holding;
  } cases[] = {
      {"inside the radius", 2, 15.0f, 0, true, false, false, false},
      {"just outside the radius", 2, 17.0f, 5000, false, false, false, false},
      {"guarding a second", 2, 0.0f, 1000, true, true, false, true},
      {"camping a second", 3, 0.0f, 1000, true, true, true, true},
      {"camping not yet a second", 3, 0.0f, 999, true, false, false, false},
      {"hunting is not holding", 1, 0.0f, 5000, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    GoalAt(ai, 2, c.priority, 16.0f);
    MoveTo(ai, 250.0f - c.offset, 0.0f);
    ai->brain.timeAtGoal = c.timeAtGoal;
    EXPECT_EQ(Bot_IsAtGoal(ai), c.atGoal);
    EXPECT_EQ(Bot_IsSettledAtGoal(ai), c.settled);
    EXPECT_EQ(Bot_IsCamping(ai), c.camping);
    EXPECT_EQ(Bot_IsHoldingPosition(ai), c.holding);
    EXPECT_FALSE(Bot_IsAtGoalNode(ai));  // the goal names no node
    ai->brain.goal.node = Node(2);
    EXPECT_EQ(Bot_IsAtGoalNode(ai), c.atGoal);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

// A bot stays standing (no crouch-walk) when its lookahead point lies among its teammates: inside
// the box their origins span across the ground, within 200 units up or down. One teammate
// alone spans no box.
TEST_F(BotGoals, ABotStaysStandingWhereItsLookaheadLiesAmongTeammates) {
  struct Case {
    const char* what;
    std::vector<std::array<float, 3>> mates;  // offsets from the lookahead point
    bool stands;
  } cases[] = {
      {"nobody near", {}, false},
      {"one teammate beside the point", {{50, 50, 0}}, false},
      {"two teammates on either side", {{-50, -50, 0}, {50, 50, 150}}, true},
      {"two teammates both on one side", {{-50, -50, 0}, {50, -20, 0}}, false},
      {"two teammates on either side, far above", {{-50, -50, 250}, {50, 50, 250}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    GoalAt(ai, 2, 2, 16.0f);
    float P[3];
    const AIPath& path = ai->head.path;
    AIPath_GetWaypointPos(&path, std::clamp<int32_t>(path.lookIndex, 0, path.count - 1), P);
    int32_t slot = 3;
    for (const auto& m : c.mates) {
      const float at[3] = {P[0] + m[0], P[1] + m[1], P[2] + m[2]};
      Client(slot++, 1, CLIENT_HUMAN, at);
    }
    EXPECT_EQ(Bot_ShouldStayStanding(ai), c.stands);
    for (int32_t n = 1; n < slot; ++n) Bot_ClearClientAIArea(n);
    G_ResetEntityPool(0);
    Sentient_InitAll();
  }
}

TEST_F(BotGoals, FacingTheGoalYawAndNearTheObjective) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  BotBrain& b = ai->brain;
  struct Yaw {
    float view;
    bool hasYaw, facing;
  } yaws[] = {{18.0f, true, true}, {18.5f, true, false}, {-17.9f, true, true}, {170.0f, false, true}};
  b.goal.lookYaw = 0.0f;
  for (const Yaw& y : yaws) {
    b.brainFlags = y.hasYaw ? 0x4u : 0u;
    b.ps->viewAngles[1] = y.view;
    EXPECT_EQ(Bot_IsFacingGoalYaw(ai), y.facing) << y.view;
  }
  struct Objective {
    uint8_t priority;
    float objectiveRadius, distance;
    bool near;
  } objectives[] = {
      {4, 0.0f, 400.0f, true}, {4, 0.0f, 401.0f, false}, {4, 100.0f, 101.0f, false}, {4, 100.0f, 99.0f, true},
      {3, 0.0f, 10.0f, false},
  };
  for (const Objective& o : objectives) {
    b.goal.priority = o.priority;
    b.goal.objectiveRadius = o.objectiveRadius;
    b.goal.position[0] = 0.0f;
    b.goal.position[1] = 0.0f;
    b.goal.position[2] = o.distance;  // the distance is three-dimensional
    EXPECT_EQ(Bot_IsNearObjective(ai), o.near) << o.objectiveRadius << " " << o.distance;
  }
}

TEST_F(BotGoals, PauseRulesByPriority) {
  struct Case {
    const char* what;
    uint8_t priority;
    int32_t hipFireAgo;  // 0 none
    int32_t aimAgo;
    bool remembered;
    bool badPlaceAtGoal;
    int32_t pause;
  } cases[] = {
      {"camping keeps its goal", 3, 0, 0, false, false, 0},
      {"camping after a close fight: the guard rules, aim just updated", 3, 100, 0, false, false, 1},
      {"the close fight is over", 3, 600, 0, false, false, 0},
      {"guard with no enemy and an old aim", 2, 0, 500, false, false, 0},
      {"guard expecting its target near the goal", 2, 0, 500, true, false, 1},
      {"hunt with nothing seen", 1, 0, 0, false, false, 0},
      {"hunt remembering", 1, 0, 0, true, false, 1},
      {"goal in a bad place", 3, 0, 500, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    GoalAt(ai, 2, c.priority, 16.0f);
    MoveTo(ai, 250.0f, 0.0f);
    BotBrain& b = ai->brain;
    b.timeAtGoal = 2000;
    b.hipFireTime = c.hipFireAgo ? level.time - c.hipFireAgo : 0;
    b.lastAimTime = level.time - c.aimAgo;
    if (c.remembered) {
      b.movePrediction.liveCount = 3;
      b.searchGoalPriority = c.priority;
      b.searchGoalPos[0] = 250.0f + 900.0f;
    }
    if (c.badPlaceAtGoal) ArcBadPlace(250.0f, 0.0f, 40.0f, 1);
    EXPECT_EQ(Bot_ShouldPauseGoal(ai), c.pause);
    BadPlace_ClearAll();
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

TEST_F(BotGoals, AClaimTakesTheNodeFromATeammateWhoLosesItsPath) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  AIState* mate = Bot(3, 1, start);
  GoalAt(mate, 2, 2, 16.0f);
  ASSERT_TRUE(Bot_ClaimNode(mate, Node(2)));
  EXPECT_FALSE(Bot_MayClaimNode(ai, Node(2)));
  EXPECT_TRUE(Bot_ClaimNode(ai, Node(2)));
  EXPECT_TRUE(PathNode_IsClaimedBy(Node(2), ai->head.sentient));
  EXPECT_EQ(mate->head.sentient->claimedNode, nullptr);
  EXPECT_FALSE(AIPath_HasPath(&mate->head.path));
  EXPECT_EQ(Notices(), std::vector<std::string>{"3 bad_path"});
  // Claiming the node it holds again changes nothing.
  Notices().clear();
  EXPECT_TRUE(Bot_ClaimNode(ai, Node(2)));
  EXPECT_TRUE(Notices().empty());
}

TEST_F(BotGoals, EscapeFromABadPlaceToTheNearestClaimableNodeOutside) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  EXPECT_EQ(Bot_EscapeBadPlace(ai), 0);  // no bad place at all
  ArcBadPlace(0.0f, 0.0f, 100.0f, 1);
  ASSERT_EQ(Bot_EscapeBadPlace(ai), 1);
  // Nodes 0 and 1 lie inside; 2 is the nearest outside; 4 is beyond the reach of the search.
  EXPECT_EQ(ai->head.sentient->claimedNode, Node(2));
  EXPECT_EQ(ai->brain.brainFlags & 0x800u, 0x800u);
  EXPECT_EQ(ai->head.coverPathWaypointLimit, ai->head.path.count);

  // A teammate taking the node makes the escaping bot look for another one at once.
  AIState* mate = Bot(3, 1, start);
  MoveTo(mate, 250.0f, 0.0f);
  Notices().clear();
  EXPECT_TRUE(Bot_ClaimNode(mate, Node(2)));
  EXPECT_EQ(ai->head.sentient->claimedNode, Node(3));
  EXPECT_TRUE(AIPath_HasPath(&ai->head.path));
}

// A bot whose next waypoint lies in a bad place runs on along its own path: the escape node is
// the first node past the lookahead that lies outside; only a walk that starts at the bad
// waypoint itself gives none.
TEST_F(BotGoals, TheEscapeAlongTheOwnPathStartsPastTheBadWaypoint) {
  PathNode_LevelShutdown();
  graph_ = std::make_unique<PathDataBuilder>(
      "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nnode 1 300 0 0\nnode 1 400 0 0\nnode 1 500 0 0\n"
      "link2 0 1\nlink2 1 2\nlink2 2 3\nlink2 3 4\nlink2 4 5\n");
  graph_->StartLevel();
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 5, 2, 16.0f);
  AIPath& p = ai->head.path;
  ASSERT_GE(p.count, 4);
  ArcBadPlace(0.0f, 0.0f, 150.0f, 1);  // nodes 0 and 1
  const pathnode* current = PathNode_FromIndex(p.waypoints[p.count - 1].node);
  ASSERT_NE(current, nullptr);
  ASSERT_LT(current->origin[0], 150.0f) << "the bot's next waypoint lies in the bad place";
  p.lookIndex = static_cast<int8_t>(p.count - 3);
  const pathnode* n = Bot_FindPathNodeOutsideBadPlace(ai);
  ASSERT_NE(n, nullptr);
  EXPECT_GE(n->origin[0], 200.0f);
  p.lookIndex = static_cast<int8_t>(p.count - 2);  // the walk starts at the bad waypoint
  EXPECT_EQ(Bot_FindPathNodeOutsideBadPlace(ai), nullptr);
}

TEST_F(BotGoals, EscapeNodesSkipBadPlacesClaimsAndAFarRadius) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  AIState* mate = Bot(3, 1, start);
  ArcBadPlace(0.0f, 0.0f, 100.0f, 1);
  ArcBadPlace(900.0f, 0.0f, 50.0f, 2);  // another team's: does not count
  ASSERT_TRUE(Bot_ClaimNode(mate, Node(3)));
  static BotEscapeNode list[256];
  const int32_t n = Bot_CollectEscapeNodes(ai, list, 1000.0f);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].node, Node(2));
  EXPECT_EQ(list[1].node, Node(4));
  EXPECT_FLOAT_EQ(list[0].distSq, 250.0f * 250.0f);
}

TEST_F(BotGoals, AVisitStampsTheNodeAndItsCloseNeighbours) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  Bot_StampNodeVisit(ai, Node(0));
  EXPECT_EQ(Bot_GetNodeVisitTime(Node(0)), level.time);
  EXPECT_EQ(Bot_GetNodeVisitTime(Node(1)), level.time);  // 60 units away
  EXPECT_EQ(Bot_GetNodeVisitTime(Node(2)), 0);           // 250 units away
  EXPECT_EQ(Bot_GetNodeVisitTime(Node(4)), 0);
}

// The stamps belong to the level's nodes: the next level start, on this map's path data or on
// another map's, begins with none, so no node is a recent goal by the index it shares.
TEST_F(BotGoals, VisitStampsEndWithTheirLevel) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  level.time = 90000;
  Bot_StampNodeVisit(ai, Node(0));
  ASSERT_EQ(Bot_GetNodeVisitTime(Node(1)), 90000);
  PathNode_LevelShutdown();
  graph_->StartLevel();
  for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(Bot_GetNodeVisitTime(Node(n)), 0) << n;

  Bot_StampNodeVisit(ai, Node(0));
  PathNode_LevelShutdown();
  PathDataBuilder other(R"(
    node 1 500 500 0
    node 1 540 500 0
    link2 0 1
  )");
  other.StartLevel();
  for (int32_t n = 0; n < 2; ++n) EXPECT_EQ(Bot_GetNodeVisitTime(other.Node(n)), 0) << n;
  // The next map's own stamps work as ever.
  Bot_StampNodeVisit(ai, other.Node(0));
  EXPECT_EQ(Bot_GetNodeVisitTime(other.Node(1)), 90000);
  PathNode_LevelShutdown();
  graph_->StartLevel();
}

TEST_F(BotGoals, RandomWanderNodeFilter) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  EXPECT_EQ(Bot_RandomNodeFilter(ai, Node(2), nullptr, false), 0);
  ArcBadPlace(250.0f, 0.0f, 30.0f, 1);
  EXPECT_EQ(Bot_RandomNodeFilter(ai, Node(2), nullptr, false), 1);
  EXPECT_EQ(Bot_RandomNodeFilter(ai, Node(3), nullptr, false), 0);
  // Restricted to zones, a node of a map without zones is never taken.
  const uint8_t all[4] = {0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(Bot_RandomNodeFilter(ai, Node(3), all, true), 1);
}

TEST_F(BotGoals, AReachablePointNearIsWhereAHullFromANodeStops) {
  const float point[3] = {280, 200, 0};
  float out[3] = {};
  ASSERT_TRUE(Bot_FindReachablePointNear(point, 10.0f, PATH_DEFAULT_CLIP_MASK, out, ENTITY_COUNT - 1));
  EXPECT_NEAR(out[1], 200.0f, 0.01f);
  // A wall between the nodes and the point: the hull stops short of it.
  Walls().push_back({{200, 100}, {360, 110}});
  EXPECT_FALSE(Bot_FindReachablePointNear(point, 50.0f, PATH_DEFAULT_CLIP_MASK, out, ENTITY_COUNT - 1));
  ASSERT_TRUE(Bot_FindReachablePointNear(point, 200.0f, PATH_DEFAULT_CLIP_MASK, out, ENTITY_COUNT - 1));
  EXPECT_LT(out[1], 100.0f);
  EXPECT_GT(out[1], 80.0f);
  const float nowhere[3] = {5000, 5000, 0};
  EXPECT_FALSE(Bot_FindReachablePointNear(nowhere, 1000.0f, PATH_DEFAULT_CLIP_MASK, out, ENTITY_COUNT - 1));
}

TEST_F(BotGoals, PathNodesAreMarkedAndStampedForTheTeam) {
  struct Case {
    const char* what;
    int32_t team;
    bool ffa;
    int32_t time;
    bool marks, stamps;
  } cases[] = {
      {"team 1", 1, false, 12345, true, true},
      {"free-for-all writes no team times", 1, true, 12345, true, false},
      {"time 0 clears the marks", 2, false, 0, false, true},
      {"no team: nothing", 0, false, 12345, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathNode_LevelShutdown();
    graph_ = std::make_unique<PathDataBuilder>(kYard);
    graph_->StartLevel();
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, c.team, start);
    GoalAt(ai, 2, 2, 16.0f);
    for (int32_t n = 0; n < 5; ++n) Node(n)->teamPathTime[0] = Node(n)->teamPathTime[1] = -1;
    aiTeamModeFFA = c.ffa ? 1 : 0;
    Bot_MarkPathNodes(ai, c.time);
    aiTeamModeFFA = 0;
    const AIPath& p = ai->head.path;
    ASSERT_GE(p.count, 2);
    const int32_t slot = c.team == 1 ? 0 : 1;
    for (int32_t i = 1; i < p.count; ++i) {
      const int32_t n = p.waypoints[i].node;
      if (n < 0) continue;
      EXPECT_EQ((ai->brain.pathNodeMarks[n / 32] >> (n % 32)) & 1u, c.marks ? 1u : 0u) << n;
      EXPECT_EQ(Node(n)->teamPathTime[slot], c.stamps ? c.time : -1) << n;
    }
    // Node 4 lies off the path but is linked from its start, node 0.
    if (p.waypoints[p.count - 1].node == 0) {
      EXPECT_EQ(Node(4)->teamPathTime[slot], c.stamps ? c.time : -1);
    }
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

TEST_F(BotGoals, AStuckBotRetriesOnceThenAbandonsTheSamePath) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 2, 2, 16.0f);
  BotBrain& b = ai->brain;
  b.ps->groundEntity = 0;
  Notices().clear();
  // Pushed on the first think: counted only.
  b.brainFlags |= 0x20u;
  Bot_CheckStuck(ai);
  EXPECT_EQ(b.repathCount, 1);
  EXPECT_EQ(b.repathTime, 0);
  // Still pushed: a retry is scheduled 300 to 400 ms on.
  Bot_CheckStuck(ai);
  EXPECT_EQ(b.repathCount, 2);
  EXPECT_GE(b.repathTime, level.time + 300);
  EXPECT_LE(b.repathTime, level.time + 400);
  EXPECT_TRUE(AIPath_HasPath(&ai->head.path));
  // The retry came back with the same path and the bot is still stuck: it gives up.
  level.time = b.repathTime + 100;
  Bot_CheckStuck(ai);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 bad_path"});
}

TEST_F(BotGoals, ABotMakingProgressClearsItsRetryCount) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 2, 2, 16.0f);
  BotBrain& b = ai->brain;
  b.ps->groundEntity = 0;
  b.repathCount = 1;
  b.pathProgress = 600;  // past the limit without moving
  Bot_CheckStuck(ai);
  EXPECT_EQ(b.repathCount, 2);
  b.repathCount = 1;
  b.pathProgress = 600;
  MoveTo(ai, 60.0f, 0.0f);  // 50 units or more from where the path was asked
  Bot_CheckStuck(ai);
  EXPECT_EQ(b.repathCount, 0);
  EXPECT_EQ(b.pathProgress, 0);
}

// The stuck clock runs at the bot's move-speed scale: a slowed bot gets longer, a bot that
// cannot move is never stuck by the clock.
TEST_F(BotGoals, TheStuckLimitIsStretchedByTheMoveSpeedScale) {
  struct Case {
    float scale;
    int32_t progress;
    bool stuck;
  } cases[] = {{1.0f, 501, true}, {1.0f, 500, false}, {0.5f, 999, false}, {0.5f, 1001, true},
               {2.0f, 251, true}, {2.0f, 249, false}, {0.0f, 100000, false}};
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 2, 2, 16.0f);
  BotBrain& b = ai->brain;
  b.ps->groundEntity = 0;
  for (const Case& c : cases) {
    b.ps->scriptSpeedFactor = c.scale;
    b.repathCount = 1;
    b.repathTime = level.time - 5000;  // no retry of the same path pending
    b.pathProgress = c.progress;
    std::memcpy(b.positionAtPathRequest, start, sizeof(start));
    Bot_CheckStuck(ai);
    EXPECT_EQ(b.repathCount, c.stuck ? 2 : 0) << c.scale << " " << c.progress;
    ASSERT_TRUE(AIPath_HasPath(&ai->head.path));
  }
}

TEST_F(BotGoals, OnlyTheTokenHolderChoosesAndAnEscapeComesBeforeTheGoal) {
  struct Case {
    const char* what;
    bool token;
    bool inAir;
    bool badPlace;
    int32_t claimed;  // the node claimed after the think, -1 none
    bool pathToGoal;
  } cases[] = {
      {"without the token nothing changes", false, false, false, -1, false},
      {"in the air nothing changes", true, true, false, -1, false},
      {"the goal node is claimed on the way there", true, false, false, 3, true},
      {"standing in a bad place the escape wins", true, false, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BadPlace_ClearAll();
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    BotBrain& b = ai->brain;
    PathNode_GetOrigin(Node(3), b.goal.position);
    b.goal.priority = 2;
    b.goal.radius = 16.0f;
    b.goal.node = Node(3);
    b.lastAimTime = level.time - 1000;
    b.ps->groundEntity = c.inAir ? NoEntityNumber : 0;
    if (c.badPlace) {
      ArcBadPlace(0.0f, 0.0f, 100.0f, 1);
      ai->head.badPlaceAlert = 1;
    }
    expensiveAICursor = c.token ? 1 : 5;
    fullPathSearchDone = false;
    Bot_ThinkGoal(ai, nullptr);
    pathnode* claimed = ai->head.sentient->claimedNode;
    EXPECT_EQ(claimed, c.claimed >= 0 ? Node(c.claimed) : nullptr);
    EXPECT_EQ(AIPath_HasPath(&ai->head.path), c.claimed >= 0);
    EXPECT_EQ(Bot_PathReachesGoal(ai), c.pathToGoal);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
  expensiveAICursor = 0;
}

TEST_F(BotGoals, ArrivingFacingTheGoalYawNotifiesGoalOnce) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 2, 2, 16.0f);
  MoveTo(ai, 250.0f, 0.0f);
  BotBrain& b = ai->brain;
  b.brainFlags |= 0x4u;
  b.goal.lookYaw = 90.0f;
  b.ps->viewAngles[1] = 0.0f;
  Notices().clear();
  Bot_PursueGoal(ai);
  EXPECT_TRUE(Notices().empty());  // not facing the goal yaw yet
  b.ps->viewAngles[1] = 85.0f;
  EXPECT_EQ(Bot_PursueGoal(ai), 1);
  EXPECT_EQ(b.goalNotifyTime, level.time);
  ++level.time;
  Bot_PursueGoal(ai);
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 goal"});
}

// Each goal the script gives is announced once on arrival, not only the first one.
TEST_F(BotGoals, EveryNewGoalIsAnnouncedOnArrival) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  const float yaw = 0.0f;
  for (int32_t node : {2, 3}) {
    float at[3];
    PathNode_GetOrigin(Node(node), at);
    ASSERT_EQ(Bot_SetGoalNode(ai, Node(node), 2, &yaw, -1.0f), 1) << node;
    ai->brain.goal.radius = 16.0f;
    fullPathSearchDone = false;
    ASSERT_TRUE(Bot_PathToPoint(ai, at, &ai->head.path, 16.0f)) << node;
    MoveTo(ai, at[0], at[1]);
    ai->brain.ps->viewAngles[1] = 0.0f;
    Notices().clear();
    Bot_PursueGoal(ai);
    EXPECT_EQ(Notices(), std::vector<std::string>{"1 goal"}) << node;
    ++level.time;
  }
}

TEST_F(BotGoals, ALostEnemyIsSearchedForUnlessSearchesAreOff) {
  for (const bool noSearch : {false, true}) {
    SCOPED_TRACE(noSearch ? "no_enemy_search" : "searching");
    const float there[3] = {300, 40, 0};
    AIState* ai = nullptr;
    gentity* enemy = nullptr;
    ASSERT_NO_FATAL_FAILURE(LostEnemy(there, &ai, &enemy));
    if (noSearch) ai->brain.botFlags |= 1u << 16;
    Notices().clear();
    fullPathSearchDone = false;
    const int32_t r = Bot_HuntEnemy(ai);
    EXPECT_EQ(r, noSearch ? 0 : 1);
    EXPECT_EQ(AIPath_HasPath(&ai->head.path), !noSearch);
    if (!noSearch) {
      EXPECT_GT(ai->brain.movePrediction.liveCount, 0);
      EXPECT_EQ(Notices(), std::vector<std::string>{"1 path_enemy"});
    }
    for (int32_t slot : {1, 5}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
  }
}

// A new search goes back over nodes already looked at after a kill by a camper near where the
// enemy was, or when the enemy was last seen well after every other enemy; either is enough.
TEST_F(BotGoals, ANewSearchRevisitsLookedAtNodesAfterACamperKillOrALateSighting) {
  constexpr uint8_t kKillerCamper = 1;
  struct Case {
    const char* what;
    bool death;
    uint8_t flags;
    float deathDistance;  // from the enemy's last known position
    bool seenLate;
    int32_t revisit;
  } cases[] = {
      {"nothing remembered", false, 0, 0.0f, false, 0},
      {"seen late", false, 0, 0.0f, true, 1},
      {"a camper's kill nearby", true, kKillerCamper, 100.0f, false, 1},
      {"a camper's kill far off", true, kKillerCamper, 600.0f, false, 0},
      {"a plain death, seen late", true, 0, 100.0f, true, 1},
      {"a far camper's kill, seen late", true, kKillerCamper, 600.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float there[3] = {300, 40, 0};
    AIState* ai = nullptr;
    gentity* enemy = nullptr;
    ASSERT_NO_FATAL_FAILURE(LostEnemy(there, &ai, &enemy));
    BotSentientInfo& seen = ai->brain.botSentientInfo[Sentient_GetIndex(enemy->sentientRec)];
    if (c.seenLate) seen.lastSeenTime = level.time;  // no other enemy was seen at all
    if (c.death) {
      const float at[3] = {there[0] + c.deathDistance, there[1], 0};
      Bot_AddMemoryEvent(ai, 1, 0, at, at, -1);
      for (BotMemoryEvent& m : ai->profile.memoryEvents)
        if (m.kind == 1 && m.time == level.time) m.flags = c.flags;
    }
    fullPathSearchDone = false;
    Bot_HuntEnemy(ai);
    EXPECT_EQ(ai->brain.movePrediction.revisitLooked, c.revisit);
    for (int32_t slot : {1, 5}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
  }
}

TEST_F(BotGoals, AtAGoalNodeThatAsksForAFacingTheBotLooksThatWay) {
  constexpr uint32_t kFaceGoalYaw = 0x4;
  struct Case {
    const char* what;
    uint32_t brainFlags;
    bool onNode;
    float offset;  // short of the goal node (250, 0) along x
    bool facesGoal;
  } cases[] = {
      {"at the node", kFaceGoalYaw, true, 0.0f, true},
      {"no facing asked", 0, true, 0.0f, false},
      {"the goal names no node", kFaceGoalYaw, false, 0.0f, false},
      {"outside the goal radius", kFaceGoalYaw, true, 40.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    GoalAt(ai, 2, 2, 16.0f);
    ai->brain.goal.node = c.onNode ? Node(2) : nullptr;
    ai->brain.goal.lookYaw = 123.0f;
    ai->brain.brainFlags = c.brainFlags;
    MoveTo(ai, 250.0f - c.offset, 0.0f);
    AIPath_UpdateSimple(&ai->head.path, ai->head.entity->world.origin, false, false, false, nullptr);
    ai->brain.track.lookOffset[0] = ai->brain.track.lookOffset[1] = 0.0f;
    ai->brain.track.lookJitterTime = level.time;  // no jitter this think
    g_clients[1].playerState.viewAngles[1] = 10.0f;
    float angles[3];
    Bot_ChooseLookAngles(ai, angles);
    EXPECT_EQ(std::fabs(angles[1] - 123.0f) < 0.01f, c.facesGoal) << angles[1];
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

// The player origin method moves a bot as a script would call it: the bot forgets its enemy,
// its goal (with its notify and its claimed node), its route ("bad_path"), its memory events and
// what it knew of every sentient of teams 1 and 2.
TEST_F(BotGoals, ATeleportedBotForgetsEverything) {
  Scr_InitVariables();
  Scr_InitSystem();
  // Empty player animation data: the moved entity state packs no animations.
  AnimScriptData anims;
  std::memset(static_cast<void*>(&anims), 0, sizeof(anims));
  BgContext context;
  std::memset(static_cast<void*>(&context), 0, sizeof(context));
  context.animScriptData = &anims;
  context.serverThread = true;
  BG_SetContext(&context);
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  GoalAt(ai, 2, 2, 16.0f);
  ai->brain.goal.node = Node(2);
  PathNode_Claim(ai->head.sentient, Node(2));
  ASSERT_TRUE(AIPath_HasPath(&ai->head.path));
  const float here[3] = {10, 0, 0};
  Bot_AddMemoryEvent(ai, 2, 0, here, here, 5);
  gentity* enemy = Client(5, 2, CLIENT_HUMAN, here);
  gentity* mate = Client(6, 1, CLIENT_HUMAN, here);
  Sentient_SetEnemy(ai->head.sentient, enemy, false);
  for (gentity* e : {enemy, mate}) {
    AI_GetSentientInfo(ai, e->sentientRec)->lastNoticeTime = level.time - 100;
    ai->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].sightScore = 50.0f;
  }
  Sentient* s = ai->head.sentient;
  ASSERT_NE(Sentient_GetNearestNode(s), nullptr);
  Notices().clear();

  *++g_vm.top = Scr_MakeInt(1);
  *++g_vm.top = Scr_MakeVectorValue(Scr_AllocVector(800, 0, 0));
  g_vm.argCount = 2;
  GScr_PlayerSetOrigin(1);
  if (g_vm.argCount) Scr_ClearPendingArgs();

  EXPECT_FLOAT_EQ(ai->head.entity->world.origin[0], 800.0f);
  EXPECT_EQ(AI_GetEnemyEntity(ai), nullptr);
  EXPECT_EQ(ai->brain.goal.priority, 0);
  EXPECT_EQ(ai->brain.goal.node, nullptr);
  EXPECT_EQ(s->claimedNode, nullptr);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
  EXPECT_EQ(Bot_FindMemoryEvent(ai, 1u << 2, 0, 0), nullptr);
  EXPECT_EQ(ai->profile.memoryWriteIndex, 0);
  for (gentity* e : {enemy, mate}) {
    const SentientInfo* info = AI_GetSentientInfo(ai, e->sentientRec);
    EXPECT_EQ(info->lastNoticeTime, 0);
    EXPECT_EQ(info->lastKnownGround, ENTITY_COUNT - 1);
    EXPECT_EQ(ai->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].sightScore, 0.0f);
  }
  EXPECT_EQ(s->bNearestNodeValid, 0);
  EXPECT_EQ(Notices(), (std::vector<std::string>{"1 script_goal_changed", "1 bad_path"}));
  // Events remembered afterwards are kept as usual.
  Bot_AddMemoryEvent(ai, 2, 0, here, here, 5);
  EXPECT_NE(Bot_FindMemoryEvent(ai, 1u << 2, 0, 0), nullptr);
  // A human has no brain to reset.
  Bot_ForgetEverything(enemy);
  Bot_ForgetEverything(nullptr);
  BG_SetContext(nullptr);
  Scr_ShutdownSystem();
  Scr_InitVariables();
}

}  // namespace
