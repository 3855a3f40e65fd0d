// Path nodes that ride a moving entity, as the bots' goal, aim and node pick see them: where
// the entity has taken the node, not moved a second time by it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_builtins.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_node_pick.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_random.h"

namespace {

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

// A static row, a static twin at (300, 100, 0), and two nodes riding the train.
constexpr const char* kTrack = R"(
  node 1 0 0 0
  node 1 200 0 0
  node 1 400 0 0
  node 1 300 100 0
  node 1 100 0 0 parent=train
  node 1 0 0 0 parent=train
  link2 0 1
  link2 1 2
  link2 2 3
  link2 4 5
)";
constexpr int32_t kTwin = 3, kRiding = 4, kRidingStart = 5;

class MovingParentNodes : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    train_ = G_Spawn();
    train_->targetname = ScrStr_FromText("train", 1);
    graph_ = std::make_unique<PathDataBuilder>(kTrack);
    graph_->StartLevel();
    Bot_ClearNodeVisits();  // visits stamped by earlier tests would make nodes recent goals
    // The train carries its first node (local 100, 0, 0) onto the static twin's spot.
    Place(200.0f, 100.0f, 0.0f);
    const float at[3] = {0, 0, 0};
    Client(1, 1, CLIENT_BOT, at);
    ai_ = &g_botClientAI[1];
    G_SeedRandom(77);
  }
  void TearDown() override {
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  void Place(float x, float y, float yaw) {
    train_->world.origin[0] = x;
    train_->world.origin[1] = y;
    train_->world.angles[1] = yaw;
  }
  pathnode* N(int32_t i) const { return graph_->Node(i); }
  int32_t Idx(int32_t i) const { return PathNode_GetIndex(N(i)); }

  gentity* train_ = nullptr;
  std::unique_ptr<PathDataBuilder> graph_;
  AIState* ai_ = nullptr;
};

TEST_F(MovingParentNodes, ANodeOnTheTrainIsWhereTheTrainTookIt) {
  float o[3];
  PathNode_GetOrigin(N(kRiding), o);
  EXPECT_FLOAT_EQ(o[0], 300.0f);
  EXPECT_FLOAT_EQ(o[1], 100.0f);
}

// A goal node riding the train is kept in the train's frame: the goal moves with it.
TEST_F(MovingParentNodes, AGoalNodeOnTheTrainIsKeptInItsFrameAndFollowsIt) {
  ASSERT_EQ(Bot_SetGoalNode(ai_, N(kRiding), BOT_GOAL_OBJECTIVE, nullptr, 50.0f), 1);
  const BotGoal& g = ai_->brain.goal;
  EXPECT_FLOAT_EQ(g.position[0], 100.0f);
  EXPECT_FLOAT_EQ(g.position[1], 0.0f);
  // The bot stands at the node: near the objective; the train leaves: no longer.
  const float at[3] = {300.0f, 100.0f, 0.0f};
  std::memcpy(ai_->head.entity->world.origin, at, sizeof(at));
  EXPECT_TRUE(Bot_IsNearObjective(ai_));
  Place(2000.0f, 100.0f, 0.0f);
  EXPECT_FALSE(Bot_IsNearObjective(ai_));
}

// The goal point is where the train has the goal now, not its place in the train's frame.
TEST_F(MovingParentNodes, AGoalOnTheTrainIsTheGoalPointWhereTheTrainHasIt) {
  ASSERT_EQ(Bot_SetGoalNode(ai_, N(kRiding), BOT_GOAL_OBJECTIVE, nullptr, 50.0f), 1);
  const float world[3] = {300.0f, 100.0f, 0.0f}, local[3] = {100.0f, 0.0f, 0.0f};
  EXPECT_TRUE(Bot_IsGoalPoint(ai_, world));
  EXPECT_FALSE(Bot_IsGoalPoint(ai_, local));
  Place(2000.0f, 100.0f, 0.0f);
  const float moved[3] = {2100.0f, 100.0f, 0.0f};
  EXPECT_TRUE(Bot_IsGoalPoint(ai_, moved));
  EXPECT_FALSE(Bot_IsGoalPoint(ai_, world));
}

// A grenade at an objective on the train goes where the train has it.
TEST_F(MovingParentNodes, AGrenadeAtAnObjectiveOnTheTrainAimsWhereTheTrainHasIt) {
  ASSERT_EQ(Bot_SetGoalNode(ai_, N(kRiding), BOT_GOAL_OBJECTIVE, nullptr, 50.0f), 1);
  ai_->brain.botFlags |= Bot_FlagBit(BOT_FLAG_GRENADE_OBJECTIVES);
  // 1100 units away on the train; its place in the train's frame is only 100 from the bot.
  Place(1000.0f, 0.0f, 0.0f);
  float out[3] = {};
  ASSERT_TRUE(Bot_GetGrenadeTargetAtObjective(ai_, 0, out));
  EXPECT_FLOAT_EQ(out[0], 1100.0f);
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  Place(100.0f, 0.0f, 0.0f);  // 200 away: too near to throw at
  EXPECT_FALSE(Bot_GetGrenadeTargetAtObjective(ai_, 0, out));
}

// Across a traversal between two riding nodes the bot looks along the train's turned track.
TEST_F(MovingParentNodes, ATraversalOnATurnedTrainIsLookedAlongOnce) {
  struct Case {
    float yaw;
    float look;
  } cases[] = {{0.0f, 0.0f}, {90.0f, 90.0f}, {45.0f, 45.0f}};
  for (const Case& c : cases) {
    Place(200.0f, 100.0f, c.yaw);
    BotBrain& b = ai_->brain;
    b.traversalFlags = 1;
    b.traversalStartNode = Idx(kRidingStart);
    b.traversalEndNode = Idx(kRiding);
    float angles[3];
    Bot_ChooseLookAngles(ai_, angles);
    EXPECT_NEAR(std::remainder(angles[1] - c.look, 360.0f), 0.0f, 0.01f) << c.yaw;
  }
}

// A reference node riding the train scores every candidate as its static twin does, where the
// train has taken it.
TEST_F(MovingParentNodes, AHideFromPickAwayFromARidingNodeMatchesItsStaticTwin) {
  for (int32_t candidate : {0, 1, 2}) {
    BotNodePickRequest fromTwin, fromRiding;
    Bot_InitNodePickRequest(ai_, BOT_PICK_HIDE_FROM, &fromTwin);
    fromTwin.node = Idx(kTwin);
    fromTwin.value = 1000;
    fromRiding = fromTwin;
    fromRiding.node = Idx(kRiding);
    BotScoredNode twin{Idx(candidate), 0}, riding{Idx(candidate), 0};
    Bot_ScoreNodes(&twin, 1, &fromTwin);
    Bot_ScoreNodes(&riding, 1, &fromRiding);
    EXPECT_EQ(riding.score, twin.score) << candidate;
    EXPECT_GT(twin.score, 0) << candidate;
  }
}

// A route along a moving platform with two traversals on it: 0 - 1 =hop=> 2 - 3 - 4 =hop2=> 5 - 6.
constexpr const char* kPlatform = R"(
  node 1 0 0 0 parent=lift
  node 17 100 0 0 parent=lift target=hop
  node 18 200 0 0 parent=lift targetname=hop
  node 1 300 0 0 parent=lift
  node 17 400 0 0 parent=lift target=hop2
  node 18 500 0 0 parent=lift targetname=hop2
  node 1 600 0 0 parent=lift
  node 1 0 500 0
  node 1 200 500 0
  link2 0 1
  link 1 2
  link2 2 3
  link2 3 4
  link 4 5
  link2 5 6
  link2 7 8
)";

std::vector<std::string>& PlatformNotices() {
  static std::vector<std::string> n;
  return n;
}
void RecordNotice(gentity*, const char* name) { PlatformNotices().push_back(name); }

class PlatformPaths : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    Bot_SetNotifyFunction(RecordNotice);
    PlatformNotices().clear();
    lift_ = G_Spawn();
    lift_->targetname = ScrStr_FromText("lift", 1);
    lift_->world.origin[0] = 1000.0f;
    graph_ = std::make_unique<PathDataBuilder>(kPlatform);
    graph_->StartLevel();
    Bot_ClearNodeVisits();
  }
  void TearDown() override {
    Bot_SetNotifyFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  pathnode* N(int32_t i) const { return graph_->Node(i); }
  int32_t Idx(int32_t i) const { return PathNode_GetIndex(N(i)); }
  // Bot 1 with a path from node `from` to node `to`, followed up to its first traversal.
  AIPath& PathAtTraversal(int32_t from, int32_t to) {
    float a[3], b[3];
    PathNode_GetOrigin(N(from), a);
    PathNode_GetOrigin(N(to), b);
    Client(1, 1, CLIENT_BOT, a);
    ai_ = &g_botClientAI[1];
    ai_->profile.params.values[27] = 16.0f;  // "goalRadius"
    AIPath& p = ai_->head.path;
    EXPECT_TRUE(Bot_PathToPoint(ai_, b, &p, 16.0f));
    fullPathSearchDone = false;
    PlatformNotices().clear();
    return p;
  }
  gentity* lift_ = nullptr;
  std::unique_ptr<PathDataBuilder> graph_;
  AIState* ai_ = nullptr;
};

// Across the first hop on the moving platform the bot goes on along its route: the hop's
// source is dropped and the second hop is the next traversal, with no new search (which would
// take the frame's one full search and may answer "no_path").
TEST_F(PlatformPaths, AFinishedHopOnAMovingPlatformKeepsTheRoute) {
  AIPath& p = PathAtTraversal(0, 6);
  ASSERT_EQ(p.parentEntity, G_EntityNumber(lift_));
  ASSERT_GT(p.traversalIndex, 0);
  ASSERT_EQ(p.waypoints[p.traversalIndex].node, Idx(1));
  // The follower has consumed the route up to the hop's source (the mover stands at it).
  p.count = static_cast<uint8_t>(p.traversalIndex + 1);
  const int32_t count = p.count;
  EXPECT_EQ(N(1)->pathUseCount, 1);

  Bot_RefreshPlatformPath(ai_, &p);
  EXPECT_FALSE(fullPathSearchDone);
  EXPECT_TRUE(PlatformNotices().empty());
  EXPECT_EQ(p.count, count - 1);
  EXPECT_EQ(p.waypoints[p.count - 1].node, Idx(2));  // where the hop landed
  ASSERT_GT(p.traversalIndex, 0);
  EXPECT_EQ(p.waypoints[p.traversalIndex].node, Idx(4));
  EXPECT_EQ(N(1)->pathUseCount, 0);
  EXPECT_EQ(N(4)->pathUseCount, 1);
  EXPECT_FLOAT_EQ(p.segStart[0], 200.0f);  // in the lift's frame
  EXPECT_EQ(p.lookIndex, p.count - 2);
  EXPECT_FLOAT_EQ(p.lookDist, 64.0f);
  EXPECT_NEAR(p.lookDir[0], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p.segRemaining, 100.0f);
}

// Off any platform the path is asked for again.
TEST_F(PlatformPaths, AFinishedStepOnTheGroundAsksForThePathAgain) {
  AIPath& p = PathAtTraversal(7, 8);
  ASSERT_EQ(p.parentEntity, 0);
  Bot_RefreshPlatformPath(ai_, &p);
  EXPECT_TRUE(fullPathSearchDone);
  EXPECT_TRUE(AIPath_HasPath(&p));
}

}  // namespace
