// Bot path requests over built graphs, the traversal progress rules and the move sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/bot_builtins.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_movement.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "core/math.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "game/players/p_player_words.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_random.h"

namespace {

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

std::vector<std::string>& Notices() {
  static std::vector<std::string> n;
  return n;
}
void Record(gentity* ent, const char* name) { Notices().push_back(std::to_string(G_EntityNumber(ent)) + " " + name); }

// Two ways from 0 to 3: over 1 (north, shorter) or over 2 (south). Nodes 4 and 5 are the zone
// nodes of zones 0 (north) and 1 (south).
std::string TwoWays(const char* northZoneFlags) {
  return std::string(R"(
    node 1 0 0 0
    node 1 150 60 0
    node 1 150 -90 0
    node 1 300 0 0
    node 1 5000 5000 0 flags=)") +
         northZoneFlags + R"(
    node 1 -5000 5000 0
    zones 2
    zone 1 0
    zone 2 1
    link2 0 1
    link2 1 3
    link2 0 2
    link2 2 3
  )";
}

class BotPaths : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    Bot_SetNotifyFunction(Record);
    Notices().clear();
    difficulty_ = std::make_unique<TextTable>("mp/botDifficultyTable.csv", "goalRadius,16,16,16,16\n");
  }
  void TearDown() override {
    Bot_SetNotifyFunction(nullptr);
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  void Graph(const std::string& text) {
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
  }
  AIState* Bot(int32_t slot, int32_t team, const float* at) {
    Client(slot, team, CLIENT_BOT, at);
    AIState* ai = &g_botClientAI[slot];
    ai->profile.params.values[27] = 16.0f;  // "goalRadius"
    return ai;
  }
  static bool Passes(const AIState* ai, int32_t node) {
    const AIPath& p = ai->head.path;
    for (int32_t i = 0; i < p.count; ++i)
      if (p.waypoints[i].node == node) return true;
    return false;
  }
  bool RequestTo(AIState* ai, int32_t node) {
    float goal[3];
    PathNode_GetOrigin(graph_->Node(node), goal);
    fullPathSearchDone = false;
    return Bot_PathToPoint(ai, goal, &ai->head.path, 0.0f);
  }

  std::unique_ptr<PathDataBuilder> graph_;
  std::unique_ptr<TextTable> difficulty_;
};

TEST_F(BotPaths, DeathsAvoidOrdersAndFlaggedZonesSteerTheRoute) {
  struct Case {
    const char* what;
    const char* zoneFlags;
    int32_t memoryKind;  // 0 none
    bool allyMemory;     // the ally remembers, else the bot itself
    uint8_t flags;
    bool ffa;
    bool secondSearch;
    int32_t via;
    int32_t enemy = 0;  // 1 hunted, 2 pinned by the path, 3 only targeted
  } cases[] = {
      {"no memory: the short way", "0", 0, false, 0, false, false, 1},
      {"an ally died in the north", "0", 1, true, 0, false, false, 2},
      {"its killer has died since", "0", 1, true, 2, false, false, 1},
      {"the bot was told to avoid the north", "0", 3, false, 0, false, false, 2},
      {"free-for-all: no team memories", "0", 1, true, 0, true, false, 1},
      {"a second search in the frame is plain", "0", 1, true, 0, false, true, 1},
      {"the north zone is flagged", "256", 0, false, 0, false, false, 2},
      // An enemy the bot hunts or its path is pinned to drops every memory and style weight.
      {"hunting the enemy: memories are dropped", "0", 1, true, 0, false, false, 1, 1},
      {"pinned to the enemy: memories are dropped", "0", 1, true, 0, false, false, 1, 2},
      {"only targeting the enemy: memories count", "0", 1, true, 0, false, false, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph(TwoWays(c.zoneFlags));
    const float start[3] = {0, 0, 0}, far[3] = {0, 800, 0};
    AIState* ai = Bot(1, 1, start);
    AIState* ally = Bot(3, 1, far);
    aiTeamModeFFA = c.ffa ? 1 : 0;
    if (c.enemy != 0) {
      const float there[3] = {-3000, -3000, 0};
      gentity* enemy = Client(5, 2, CLIENT_HUMAN, there);
      Sentient_SetEnemy(ai->head.sentient, enemy, false);
      if (c.enemy == 1) ai->brain.brainFlags |= 0x10000u;
      if (c.enemy == 2) {
        ai->brain.pathEnemyEntity = G_EntityNumber(enemy);
        ai->brain.pathEnemyUntil = level.time + 1000;
      }
    }
    if (c.memoryKind != 0) {
      AIState* who = c.allyMemory ? ally : ai;
      const float north[3] = {150, 60, 0}, from[3] = {0, 0, 0};
      Bot_AddMemoryEvent(who, c.memoryKind, 0, north, from, ENTITY_COUNT - 1);
      const int32_t last = (who->profile.memoryWriteIndex + BOT_MEMORY_EVENT_COUNT - 1) % BOT_MEMORY_EVENT_COUNT;
      who->profile.memoryEvents[last].flags = c.flags;
    }
    float goal[3];
    PathNode_GetOrigin(graph_->Node(3), goal);
    fullPathSearchDone = c.secondSearch;
    ASSERT_TRUE(Bot_PathToPoint(ai, goal, &ai->head.path, 0.0f));
    EXPECT_TRUE(Passes(ai, c.via));
    EXPECT_FALSE(Passes(ai, 3 - c.via));
    EXPECT_TRUE(fullPathSearchDone);
    EXPECT_FLOAT_EQ(ai->brain.pathDest.radius, 16.0f);
    aiTeamModeFFA = 0;
    PathNode_LevelShutdown();
    for (int32_t slot : {1, 3, 5}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
  }
}

// 0 -> 1 (begin) -> 2 (end) -> 3: the goal lies beyond a traversal.
constexpr const char* kOverATraversal = R"(
  node 1 0 0 0
  node 17 100 0 0 animscript=stepup_24
  node 18 140 0 24
  node 1 300 0 24
  link2 0 1
  link 1 2
  link2 2 3
)";

// A bot that has just been woken or respawned gets the wide cost jitter, so bots leaving one
// spawn together spread over the routes; later requests use the narrow one.
TEST_F(BotPaths, AFreshlyWokenBotSearchesWithTheWideJitter) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  struct Case {
    int32_t sinceIdle;
    int32_t jitter;
  } cases[] = {{0, 1000}, {4999, 1000}, {5000, 200}, {60000, 200}};
  for (const Case& c : cases) {
    ai->brain.brainIdleTime = level.time - c.sinceIdle;
    ASSERT_TRUE(RequestTo(ai, 3));
    EXPECT_EQ(AIPath_GetJitterRange(&ai->head.path), c.jitter) << c.sinceIdle;
  }
}

// A short path (one or two waypoints) ends near enough once the bot stands over its end, as
// on a ledge above it; a longer one, and a given point, are measured in three dimensions.
TEST_F(BotPaths, NearThePathEndIgnoresHeightOnlyOnAShortPath) {
  struct Case {
    const char* graph;
    int32_t goalNode;
    bool near;
  } cases[] = {
      {"node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n", 1, true},
      {"node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nlink2 0 1\nlink2 1 2\n", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graph);
    Graph(c.graph);
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    ASSERT_TRUE(RequestTo(ai, c.goalNode));
    ASSERT_EQ(ai->head.path.count > 2, !c.near) << ai->head.path.count;
    float end[3];
    AIPath_GetGoalWorldPos(&ai->head.path, end);
    const float above[3] = {end[0] + 3.0f, end[1], end[2] + 100.0f};
    std::memcpy(ai->head.entity->world.origin, above, sizeof(above));
    EXPECT_EQ(Bot_IsNearPathEnd(ai, 0.0f), c.near);
    EXPECT_FALSE(Bot_IsPointNearPathEnd(ai, 0.0f, above));
    EXPECT_TRUE(Bot_IsPointNearPathEnd(ai, 0.0f, end));
    PathNode_LevelShutdown();
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

TEST_F(BotPaths, ABannedTraversalIsTakenOnlyByTheRelaxedRetry) {
  Graph(kOverATraversal);
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  ASSERT_TRUE(RequestTo(ai, 3));
  EXPECT_EQ(ai->brain.brainFlags & 0x4000u, 0u);
  // After a failed traversal the ban keeps traversals out; only the relaxed search finds the way.
  ai->brain.traversalBanUntil = level.time + 10000;
  PathNode_GetOrigin(graph_->Node(3), ai->brain.goal.position);
  ai->brain.goal.priority = 2;
  ai->brain.brainFlags |= 0x80000u;
  ASSERT_TRUE(RequestTo(ai, 3));
  EXPECT_EQ(ai->brain.brainFlags & 0x4000u, 0x4000u);
  EXPECT_EQ(ai->brain.brainFlags & 0x80000u, 0u);
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 bad_path"});
}

TEST_F(BotPaths, AFailedRequestForTheGoalNotifiesAndStampsTheFailure) {
  Graph("node 1 0 0 0\nnode 1 100 0 0\nnode 1 500 0 0\nlink2 0 1\n");
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  ASSERT_TRUE(RequestTo(ai, 1));
  EXPECT_TRUE(Notices().empty());
  PathNode_GetOrigin(graph_->Node(2), ai->brain.goal.position);
  ai->brain.goal.priority = 2;
  level.time += 50;
  EXPECT_FALSE(RequestTo(ai, 2));
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));  // the old path is gone
  EXPECT_EQ(ai->brain.lastPathResult, level.time);
  EXPECT_EQ(ai->brain.lastPathFailTime, level.time);
  level.time += 50;
  EXPECT_FALSE(RequestTo(ai, 2));
  EXPECT_EQ(ai->brain.lastPathResult, level.time - 50);  // the first of the run
  EXPECT_EQ(Notices(), (std::vector<std::string>{"1 no_path", "1 no_path"}));
  // Within 500 ms of a failure no goal or wander request is made.
  EXPECT_EQ(Bot_PathToGoalOrWander(ai), 0);
  EXPECT_EQ(Notices().size(), 2u);
}

TEST_F(BotPaths, FifteenRepathAttemptsAbandonThePath) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  ASSERT_TRUE(RequestTo(ai, 3));
  ai->brain.ps->groundEntity = ENTITY_COUNT - 2;
  ai->brain.repathTime = level.time + 1000;
  ai->brain.repathCount = 14;
  Bot_RetryPathOnTimer(ai);
  EXPECT_TRUE(AIPath_HasPath(&ai->head.path));
  ai->brain.repathCount = 15;
  Bot_RetryPathOnTimer(ai);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
  EXPECT_EQ(ai->brain.lastBadPathTime, level.time);
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 bad_path"});
}

class BotTraversals : public BotPaths {
 protected:
  // The bot stands at the traversal's start, in the traversal, with the path past it.
  AIState* InTraversal() {
    Graph(kOverATraversal);
    const float start[3] = {100, 0, 0};
    AIState* ai = Bot(1, 1, start);
    ai->brain.ps->groundEntity = ENTITY_COUNT - 2;
    AIPath& p = ai->head.path;
    p.count = 2;
    p.builtCount = 2;
    p.traversalIndex = 1;
    p.waypoints[1].node = 1;
    p.waypoints[0].node = 2;
    BotBrain& b = ai->brain;
    b.traversalFlags = Bot_GetNodeTraversalClass(graph_->Node(1));
    b.traversalStartNode = 1;
    b.traversalEndNode = 2;
    b.traversalStartTime = b.traversalIdleTime = level.time;
    std::memcpy(b.stuckPos, start, sizeof(start));
    return ai;
  }
};

TEST_F(BotTraversals, AStuckTraversalIsGivenUpAfterASecondThenAbandonedTheSecondTime) {
  AIState* ai = InTraversal();
  BotBrain& b = ai->brain;
  ASSERT_EQ(b.traversalFlags, BOT_TRAVERSAL_STEP_UP);
  UserCmd cmd{};
  cmd.moveForward = 127;
  const int32_t t0 = level.time;
  for (int32_t dt : {300, 600, 1000}) {
    level.time = t0 + dt;
    EXPECT_FALSE(Bot_CheckTraversalProgress(ai, 1, &cmd));
    EXPECT_EQ(b.traversalFlags, BOT_TRAVERSAL_STEP_UP) << dt;
  }
  level.time = t0 + 1050;
  EXPECT_FALSE(Bot_CheckTraversalProgress(ai, 1, &cmd));
  EXPECT_EQ(b.traversalFlags, 0u);
  EXPECT_GE(b.traversalBanUntil, level.time + 10000);
  EXPECT_EQ(b.brainFlags & 0x180000u, 0x180000u);
  EXPECT_NE(ai->head.path.flags & AIPATH_REPATH_REQUESTED, 0u);
  EXPECT_TRUE(Notices().empty());
  // Three seconds later traversals are still banned.
  level.time += 3000;
  EXPECT_TRUE(Bot_ShouldAvoidTraversals(ai));
  // The second failure before the goal is cleared abandons the path.
  b.traversalFlags = BOT_TRAVERSAL_STEP_UP;
  b.traversalStartTime = b.traversalIdleTime = level.time;
  const int32_t t1 = level.time;
  level.time = t1 + 1050;
  Bot_CheckTraversalProgress(ai, 1, &cmd);
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 bad_path"});
}

TEST_F(BotTraversals, ABotThatKeepsMovingIsNotGivenUpUntilTheTraversalIsStale) {
  AIState* ai = InTraversal();
  UserCmd cmd{};
  cmd.moveForward = 127;
  const int32_t t0 = level.time;
  for (int32_t dt = 550; dt <= 3850; dt += 550) {
    level.time = t0 + dt;
    ai->head.entity->world.origin[1] += 12.0f;  // progress beside the line, never reaching the end
    EXPECT_FALSE(Bot_CheckTraversalProgress(ai, 1, &cmd));
    ASSERT_NE(ai->brain.traversalFlags, 0u) << dt;
  }
  level.time = t0 + 4200;
  Bot_CheckTraversalProgress(ai, 1, &cmd);
  EXPECT_EQ(ai->brain.traversalFlags, 0u);
  // Reaching the end point finishes it.
  Bot_ClearClientAIArea(1);
  Sentient_InitAll();
  PathNode_LevelShutdown();
  ai = InTraversal();
  float end[3];
  PathNode_GetOrigin(graph_->Node(2), end);
  std::memcpy(ai->head.entity->world.origin, end, sizeof(end));
  EXPECT_TRUE(Bot_CheckTraversalProgress(ai, 1, &cmd));
}

TEST_F(BotPaths, NodeKindsAndStanceHints) {
  Graph(R"(
    node 17 0 0 0 animscript=stepup_18
    node 17 50 0 0 animscript=stepup_39
    node 17 100 0 0 animscript=stepup_24
    node 17 150 0 0
    node 1 200 0 0 animscript=stepup_24
    node 17 250 0 0 animscript=ladder_up_200
    node 17 300 0 0 animscript=jump_across_100
    node 5 350 0 0
    node 2 400 0 0 flags=16
    node 3 450 0 0 flags=16
    node 11 500 0 0 flags=16
    node 13 550 0 0
  )");
  const uint32_t kinds[] = {0x10, 0x10, 0x2, 0x10, 0, 0x1, 0x4};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(Bot_GetNodeTraversalKinds(graph_->Node(i)), kinds[i]) << i;
  EXPECT_EQ(Bot_GetNodeExposureLayers(graph_->Node(7)), 4);  // cover prone, all stances allowed
  EXPECT_EQ(Bot_GetNodeExposureLayers(graph_->Node(8)), 1);  // cover stand, stand and crouch
  EXPECT_EQ(Bot_GetNodeExposureLayers(graph_->Node(9)), 2);  // cover crouch, stand and crouch
  EXPECT_EQ(Bot_GetNodeExposureLayers(graph_->Node(10)), 1);  // conceal stand, stand and crouch
  EXPECT_EQ(Bot_GetNodeExposureLayers(graph_->Node(11)), 4);  // conceal prone, all stances allowed
  EXPECT_EQ(Bot_GetNodeExposureLayers(nullptr), 6);
}

TEST_F(BotPaths, PathProgressGrowsByStanceAndSpeed) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  ASSERT_TRUE(RequestTo(ai, 3));
  struct Case {
    uint8_t stance;
    float speed;
    int32_t gain;
  } cases[] = {{1, 127, 51}, {2, 127, 17}, {4, 127, 6}, {1, 64, 26}};
  for (const Case& c : cases) {
    ai->brain.stanceBits = c.stance;
    ai->brain.pathProgress = 0;
    UserCmd cmd{};
    Bot_MoveAlongPath(ai, &cmd, c.speed);
    EXPECT_EQ(ai->brain.pathProgress, c.gain) << int(c.stance) << " " << c.speed;
    EXPECT_GT(cmd.moveForward, 0);
  }
}

// Each script flag word, set as the flag builtin sets it, reaches the steps that read it:
// "hide_indoors" sends the path around open sky and leaves the bot walking; only
// "disable_movement" holds the bot still.
TEST_F(BotPaths, EachScriptFlagWordReachesTheStepsThatReadIt) {
  struct Case {
    const char* word;
    int32_t value;
    int32_t via;  // the route of the path request
    bool walks;   // the movement step moves the bot
  } cases[] = {
      {nullptr, 0, 1, true},
      {"hide_indoors", 1, 2, true},
      {"disable_movement", 1, 1, false},
      {"separation", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word ? c.word : "no flag");
    Graph(TwoWays("0") + "sky 1\n");  // the north way is open to the sky
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(1, 1, start);
    ai->profile.params.values[50] = 100.0f;  // "avoidSkyPercent"
    if (c.word) Bot_SetFlag(ai, Bot_FlagFromName(c.word), c.value);
    ASSERT_TRUE(RequestTo(ai, 3));
    EXPECT_TRUE(Passes(ai, c.via));
    EXPECT_FALSE(Passes(ai, 3 - c.via));
    UserCmd cmd{};
    Bot_ThinkMovement(ai, &cmd);
    EXPECT_EQ(cmd.moveForward != 0, c.walks);
    Bot_StopPath(ai);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

// Walking the same way close behind a teammate slows a bot down, unless its script switched
// separation off with "separation" 0.
// A hunting bot idle for 5 s looks back over its shoulder and holds still for 2 s, until it has
// turned more than 130 degrees from where it looked (then it drops its path and goes on); a bot
// idle for less only holds; a bot with a higher goal holds unless a nearby ally already does.
TEST_F(BotPaths, ACheckSixLooksBackAndHoldsUntilTheBotHasTurnedAround) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0}, beside[3] = {100, 0, 0};
  AIState* ai = Bot(1, 1, start);
  gentity* self = ai->head.entity;
  BotBrain& b = ai->brain;
  ASSERT_TRUE(RequestTo(ai, 3));
  b.goal.priority = 1;  // "hunt"
  b.brainIdleTime = level.time - 5000;
  self->world.angles[1] = 10.0f;
  Bot_StartCheckSix(ai);
  EXPECT_EQ(b.checkSixUntil, level.time + 2000);
  EXPECT_EQ(b.lookPriority, 5);
  EXPECT_EQ(b.lookUntil, level.time + 1000);
  EXPECT_LT(b.lookPoint[0], -98.0f);  // 100 units behind its eye
  UserCmd cmd{};
  cmd.moveForward = 127;
  self->world.angles[1] = 130.0f;  // turned 120 degrees: still looking
  level.time += 50;
  EXPECT_TRUE(Bot_HoldForCheckSix(ai, &cmd));
  EXPECT_EQ(cmd.moveForward, 0);
  EXPECT_EQ(b.checkSixUntil, level.time + 1950);
  EXPECT_TRUE(AIPath_HasPath(&ai->head.path));
  self->world.angles[1] = 150.0f;  // turned 140 degrees: done, the path is dropped
  level.time += 50;
  EXPECT_TRUE(Bot_HoldForCheckSix(ai, &cmd));
  EXPECT_EQ(b.checkSixUntil, level.time);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
  EXPECT_FALSE(Bot_HoldForCheckSix(ai, &cmd));
  // Idle for less than 5 s: a hold only.
  self->world.angles[1] = 0.0f;
  b.lookPriority = 0;
  b.lookUntil = 0;
  b.brainIdleTime = level.time - 4999;
  Bot_StartCheckSix(ai);
  EXPECT_EQ(b.checkSixUntil, level.time + 2000);
  EXPECT_EQ(b.lookUntil, 0);
  // A higher goal: it holds unless an ally close by already holds.
  b.brainIdleTime = level.time - 6000;
  b.goal.priority = 3;
  b.checkSixUntil = 0;
  AIState* ally = Bot(3, 1, beside);
  ally->brain.checkSixUntil = level.time + 500;
  Bot_StartCheckSix(ai);
  EXPECT_EQ(b.checkSixUntil, 0);
  ally->brain.checkSixUntil = 0;
  Bot_StartCheckSix(ai);
  EXPECT_EQ(b.checkSixUntil, level.time + 2000);
  EXPECT_EQ(b.lookUntil, 0);
  for (int32_t slot : {1, 3}) Bot_ClearClientAIArea(slot);
}

TEST_F(BotPaths, SeparationSlowsABotBehindATeammateUnlessTheScriptSwitchesItOff) {
  struct Case {
    const char* what;
    int32_t separation;  // the flag word's value, -1 not set
    bool slowed;
  } cases[] = {{"separation as it starts", -1, true}, {"\"separation\" 0", 0, false}, {"\"separation\" 1", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graph(TwoWays("0"));
    const float start[3] = {0, 0, 0}, ahead[3] = {60, 20, 0};
    AIState* ai = Bot(1, 1, start);
    AIState* ally = Bot(3, 1, ahead);
    ASSERT_TRUE(RequestTo(ai, 3));
    ASSERT_TRUE(RequestTo(ally, 3));
    ally->brain.ps->velocity[0] = 200.0f;
    if (c.separation >= 0) {
      Bot_SetFlag(ai, Bot_FlagFromName("separation"), 0);
      Bot_SetFlag(ai, Bot_FlagFromName("separation"), c.separation);
    }
    ai->brain.checkSixRollTime = level.time + 100000;  // no look back meanwhile
    UserCmd cmd{};
    ASSERT_TRUE(Bot_FollowPathMove(ai, &cmd));
    if (c.slowed) {
      EXPECT_LE(cmd.moveForward, 95);
    } else {
      EXPECT_GT(cmd.moveForward, 100);
    }
    for (AIState* b : {ai, ally}) Bot_StopPath(b);
    for (int32_t slot : {1, 3}) Bot_ClearClientAIArea(slot);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

// The moving parents the straight-move sweeps of the path direction were given.
std::vector<int32_t>& SweptParents() {
  static std::vector<int32_t> parents;
  return parents;
}
void RecordParent(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t pass, int32_t mask,
                  int32_t parent) {
  SweptParents().push_back(parent);
  FloorAndWalls(r, start, end, box, pass, mask, parent);
}

TEST_F(BotPaths, ThePathDirectionSweepsAllowForTheRiddenPlatform) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0};
  struct Case {
    const char* what;
    int32_t mover, ground, parent;
  } cases[] = {
      {"inside a mover", 300, ENTITY_COUNT - 2, 300},
      {"standing on a platform", ENTITY_COUNT - 1, 310, 310},
      {"a mover number outside the ordinary entities falls back to the ground", 20, 320, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = Bot(1, 1, start);
    ASSERT_TRUE(RequestTo(ai, 3));
    ai->brain.ps->moverEnt = c.mover;
    ai->brain.ps->groundEntity = c.ground;
    AI_SetWalkTraceFunction(RecordParent);
    SweptParents().clear();
    float dir[3];
    EXPECT_TRUE(Bot_GetPathMoveDir(ai, dir));
    AI_SetWalkTraceFunction(FloorAndWalls);
    ASSERT_FALSE(SweptParents().empty());
    for (int32_t parent : SweptParents()) EXPECT_EQ(parent, c.parent);
    Bot_StopPath(ai);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

TEST_F(BotPaths, WanderingDrawsANewMoveOnlyEverySecondAndAHalfAtLeast) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  G_SeedRandom(7);
  UserCmd cmd{};
  Bot_WanderMove(ai, &cmd);
  const int32_t next = ai->brain.wanderMoveTime;
  EXPECT_GE(next - level.time, 1500);
  EXPECT_LT(next - level.time, 3000);
  cmd.moveForward = 11;
  cmd.moveRight = 22;
  level.time += 1400;
  Bot_WanderMove(ai, &cmd);
  EXPECT_EQ(cmd.moveForward, 11);
  EXPECT_EQ(cmd.moveRight, 22);
  EXPECT_EQ(ai->brain.wanderMoveTime, next);
}

TEST_F(BotPaths, EachMoveSourceThatDeclinesHandsOverToTheNext) {
  Graph(TwoWays("0"));
  const float start[3] = {0, 0, 0};
  struct Case {
    const char* what;
    bool checkSix, scriptMove, failing, path;
    int32_t switches;  // script move switches: 0 none, 1 one, 2 both
    int8_t forward, right;  // when no path is followed
    bool steer;
  } cases[] = {
      {"check-six holds still", true, true, true, true, 0, 0, 0, false},
      {"a script move walks along its yaw", false, true, true, true, 0, 127, 0, false},
      {"both switches steer a missile", false, true, false, false, 2, 0, 0, true},
      {"one switch stands still", false, true, false, false, 1, 0, 0, false},
      {"no path and no enemy: still", false, false, false, false, 0, 0, 0, false},
      {"a path is followed", false, false, false, true, 0, 127, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = Bot(1, 1, start);
    BotBrain& b = ai->brain;
    if (c.path) {
      ASSERT_TRUE(RequestTo(ai, 3));
    }
    if (c.checkSix) b.checkSixUntil = level.time + 2000;
    if (c.scriptMove) {
      b.scriptMoveUntil = level.time + 1000;
      b.scriptMoveYaw = 0.0f;
      b.scriptMoveSwitch1 = c.switches >= 1;
      b.scriptMoveSwitch2 = c.switches >= 2;
    }
    if (c.failing) b.lastPathResult = level.time - 1000;
    UserCmd cmd{};
    cmd.moveForward = 99;
    Bot_ThinkMoveInput(ai, &cmd);
    if (c.path && !c.scriptMove && !c.checkSix) {
      // The open floor lets the lookahead reach the goal straight ahead.
      EXPECT_GT(cmd.moveForward, 100);
    } else {
      EXPECT_EQ(cmd.moveForward, c.forward);
      EXPECT_EQ(cmd.moveRight, c.right);
    }
    EXPECT_EQ(cmd.remoteBytes[0] != 0, c.steer);
    Bot_StopPath(ai);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
  // A failing path request with no move source before it: the strafe direction is walked.
  AIState* ai = Bot(1, 1, start);
  ai->brain.lastPathResult = level.time - 1000;
  ai->brain.strafeDir[0] = 0.0f;
  ai->brain.strafeDir[1] = -1.0f;
  UserCmd cmd{};
  Bot_ThinkMoveInput(ai, &cmd);
  EXPECT_EQ(cmd.moveForward, 0);
  EXPECT_EQ(cmd.moveRight, 127);
}

}  // namespace

namespace {

TEST_F(BotPaths, ABotWaitsOnTheLineOfATraversalATeammateStartsAndStepsOffBesideIt) {
  Graph(kOverATraversal);
  const float teammateAt[3] = {100, 0, 0};
  AIState* teammate = Bot(3, 1, teammateAt);
  teammate->brain.traversalFlags = BOT_TRAVERSAL_STEP_UP;
  teammate->brain.traversalStartNode = 1;
  teammate->brain.traversalEndNode = 2;
  struct Case {
    float y;
    int8_t forward, right;
  } cases[] = {{0.0f, 0, 0}, {20.0f, 0, -64}};
  for (const Case& c : cases) {
    const float at[3] = {120, c.y, 12};
    AIState* ai = Bot(1, 1, at);
    ai->brain.botFlags = 1u << 15;  // "path_traverse_wait"
    AIPath& p = ai->head.path;
    p.count = p.builtCount = 2;
    p.traversalIndex = 1;
    p.waypoints[1].node = 1;
    p.waypoints[0].node = 2;
    UserCmd cmd{};
    cmd.moveForward = 99;
    Bot_MoveAlongPath(ai, &cmd, 127.0f);
    EXPECT_EQ(cmd.moveForward, c.forward) << c.y;
    EXPECT_EQ(cmd.moveRight, c.right) << c.y;
    EXPECT_EQ(ai->brain.pathProgress, 0);  // waiting counts no progress
  }
  // Without a teammate at the traversal the bot walks on.
  teammate->brain.traversalFlags = 0;
  float push[3];
  EXPECT_FALSE(Bot_FindBotAtTraversal(&g_botClientAI[1], 1, 2, push));
}

}  // namespace

namespace {

// The destination counts as reached within 20 units, within what the bot's speed covers
// (0.005 x speed squared), once the bot is past it along the traversal, or once the path has
// consumed it; a standing jump also ends when the mantle reports it finished.
TEST_F(BotTraversals, TheDestinationIsReachedNearByAtSpeedOncePassedOrConsumed) {
  struct Case {
    const char* what;
    float x, y, z;
    float speed;
    int32_t pathCount = 2;
    uint32_t kind = BOT_TRAVERSAL_STEP_UP;
    bool mantleFinished = false;
    bool reached;
  } cases[] = {
      {"at the end", 140, 0, 24, 0, 2, BOT_TRAVERSAL_STEP_UP, false, true},
      {"19 units short", 121, 0, 24, 0, 2, BOT_TRAVERSAL_STEP_UP, false, true},
      {"21 units aside", 140, 21, 24, 0, 2, BOT_TRAVERSAL_STEP_UP, false, false},
      {"21 units aside at 300 units a second", 140, 21, 24, 300, 2, BOT_TRAVERSAL_STEP_UP, false, true},
      {"21 units aside at 290 units a second", 140, 21, 24, 290, 2, BOT_TRAVERSAL_STEP_UP, false, false},
      {"past the end and off to the side", 150, 30, 0, 0, 2, BOT_TRAVERSAL_STEP_UP, false, true},
      {"at the start with the destination consumed", 100, 0, 0, 0, 0, BOT_TRAVERSAL_STEP_UP, false, true},
      {"a standing jump the mantle finished", 100, 0, 0, 0, 2, BOT_TRAVERSAL_JUMP_STANDING, true, true},
      {"a standing jump not finished", 100, 0, 0, 0, 2, BOT_TRAVERSAL_JUMP_STANDING, false, false},
      {"a step up with the mantle's flag", 100, 0, 0, 0, 2, BOT_TRAVERSAL_STEP_UP, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = InTraversal();
    ai->brain.traversalFlags = c.kind;
    ai->head.path.count = c.pathCount;
    const float at[3] = {c.x, c.y, c.z};
    std::memcpy(ai->head.entity->world.origin, at, sizeof(at));
    ai->brain.ps->velocity[0] = c.speed;
    reinterpret_cast<MantleState*>(ai->brain.ps->mantleState)->flags = c.mantleFinished ? MANTLE_FLAG_FINISHED : 0;
    UserCmd cmd{};
    cmd.moveForward = 127;
    EXPECT_EQ(Bot_CheckTraversalProgress(ai, 1, &cmd), c.reached);
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

// Think by think, when a traversal that makes no way to its end is given up: after a second
// of move input without moving, at once when it is older than 4 s (ladders excepted; without
// move input only then), never while mantling or while off the ground off a ladder.
TEST_F(BotTraversals, ATraversalIsGivenUpOnlyWhenTheBotStopsGettingAnywhere) {
  struct Case {
    const char* what;
    uint32_t kind;
    bool moveInput;
    float step[3];  // moved per think
    uint32_t extraFlags = 0;
    int32_t jumps = 0;
    bool mantling = false, inAir = false;
    int32_t givenUpAt;  // ms after the start, -1 never within 5 s
  } cases[] = {
      {"standing still", BOT_TRAVERSAL_STEP_UP, true, {0, 0, 0}, 0, 0, false, false, 1050},
      {"no move input", BOT_TRAVERSAL_STEP_UP, false, {0, 0, 0}, 0, 0, false, false, 4050},
      {"a standing jump without move input", BOT_TRAVERSAL_JUMP_STANDING, false, {0, 0, 0}, 0, 0, false, false, 1050},
      {"moving aside", BOT_TRAVERSAL_STEP_UP, true, {0, 12, 0}, 0, 0, false, false, 4050},
      {"climbing a ladder", BOT_TRAVERSAL_LADDER_UP, true, {0, 0, 5}, 0, 0, false, false, -1},
      {"glass ahead", BOT_TRAVERSAL_STEP_UP, true, {0, 0, 0}, 0x20, 0, false, false, 4050},
      {"moving after two jumps", BOT_TRAVERSAL_STEP_UP, true, {0, 12, 0}, 0, 2, false, false, 1050},
      {"mantling", BOT_TRAVERSAL_STEP_UP, true, {0, 0, 0}, 0, 0, true, false, -1},
      {"in the air", BOT_TRAVERSAL_STEP_UP, true, {0, 0, 0}, 0, 0, false, true, -1},
      {"in the air on a ladder", BOT_TRAVERSAL_LADDER_UP, true, {0, 0, 0}, 0, 0, false, true, 1050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = InTraversal();
    BotBrain& b = ai->brain;
    b.traversalFlags = c.kind | c.extraFlags;
    b.jumpAttempts = c.jumps;
    b.ps->moveFlags = c.mantling ? static_cast<uint32_t>(MOVEF_MANTLE) : 0u;
    if (c.inAir) b.ps->groundEntity = ENTITY_COUNT - 1;
    const int32_t t0 = level.time;
    UserCmd cmd{};
    cmd.moveForward = c.moveInput ? 127 : 0;
    int32_t givenUpAt = -1;
    for (int32_t dt = 50; dt <= 5000 && givenUpAt < 0; dt += 50) {
      level.time = t0 + dt;
      for (int32_t k = 0; k < 3; ++k) ai->head.entity->world.origin[k] += c.step[k];
      Bot_CheckTraversalProgress(ai, 1, &cmd);
      if (b.traversalFlags == 0) givenUpAt = dt;
    }
    EXPECT_EQ(givenUpAt, c.givenUpAt);
    b.ps->moveFlags = 0;
    level.time = t0;
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

// Giving up clears the traversal's words and bans traversals for at least 10 s without
// shortening a longer ban.
TEST_F(BotTraversals, GivingUpClearsTheTraversalAndNeverShortensABan) {
  for (int32_t priorBan : {0, 60000}) {
    SCOPED_TRACE(priorBan);
    AIState* ai = InTraversal();
    BotBrain& b = ai->brain;
    const int32_t t0 = level.time;
    b.traversalBanUntil = priorBan ? t0 + priorBan : 0;
    b.traversalJumpTime = t0 - 10;
    b.traversalBlockTime = 300;
    UserCmd cmd{};
    cmd.moveForward = 127;
    level.time = t0 + 1050;
    Bot_CheckTraversalProgress(ai, 1, &cmd);
    ASSERT_EQ(b.traversalFlags, 0u);
    EXPECT_EQ(b.traversalBanUntil, priorBan ? t0 + priorBan : level.time + 10000);
    EXPECT_EQ(b.traversalJumpTime, 0);
    EXPECT_EQ(b.traversalBlockTime, 0);
    level.time = t0;
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

// Pushed while on the ground, a bot in a traversal presses jump at once, before any stuck
// test; a standing jump, a bot in the air or one that already jumped for it does not.
TEST_F(BotTraversals, APushedBotOnTheGroundJumpsAtOnce) {
  struct Case {
    const char* what;
    uint32_t kind;
    bool pushed, inAir, jumped;
    bool presses;
  } cases[] = {
      {"pushed", BOT_TRAVERSAL_STEP_UP, true, false, false, true},
      {"not pushed", BOT_TRAVERSAL_STEP_UP, false, false, false, false},
      {"pushed in the air", BOT_TRAVERSAL_STEP_UP, true, true, false, false},
      {"pushed after its jump", BOT_TRAVERSAL_STEP_UP, true, false, true, false},
      {"pushed on a standing jump", BOT_TRAVERSAL_JUMP_STANDING, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = InTraversal();
    BotBrain& b = ai->brain;
    b.traversalFlags = c.kind | (c.jumped ? 0x100u : 0u);
    b.brainFlags = c.pushed ? 0x20u : 0u;
    if (c.inAir) b.ps->groundEntity = ENTITY_COUNT - 1;
    b.pendingPresses = 0;
    UserCmd cmd{};
    cmd.moveForward = 127;
    level.time += 50;
    EXPECT_FALSE(Bot_CheckTraversalProgress(ai, 1, &cmd));
    EXPECT_EQ((b.pendingPresses & 0x10u) != 0, c.presses);
    EXPECT_EQ(b.jumpAttempts, c.presses ? 1 : 0);
    level.time -= 50;
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

}  // namespace

namespace {

// Across a jump the bot creeps at a quarter of full speed until its side step toward the
// traversal's line is 10 or less, then runs and sprints; other traversals go at full speed at
// once; a standing jump walks at 32 to the start and waits within 2 units of it. The nearer of
// the two nodes (the end on a tie) is the bot's node meanwhile.
TEST_F(BotTraversals, TheTraversalMoveLinesUpAJumpBeforeRunningAtIt) {
  struct Case {
    const char* what;
    uint32_t kind;
    float x, y, z;
    bool linedUp;
    int8_t forward, right;
    bool sprint;
    int32_t nearest;
  } cases[] = {
      {"a jump across, on the line", BOT_TRAVERSAL_JUMP_ACROSS, 100, 0, 0, false, 127, 0, true, 1},
      {"a jump across, 1 unit off the line", BOT_TRAVERSAL_JUMP_ACROSS, 100, 1, 0, false, 126, 6, true, 1},
      {"a jump across, 3.2 units off the line", BOT_TRAVERSAL_JUMP_ACROSS, 100, 3.2f, 0, false, 31, 20, false, 1},
      {"a jump across, 20 units off the line", BOT_TRAVERSAL_JUMP_ACROSS, 100, 20, 0, false, 22, 89, false, 1},
      {"a jump across once lined up", BOT_TRAVERSAL_JUMP_ACROSS, 100, 20, 0, true, 89, 89, true, 1},
      {"a step up, 20 units off the line", BOT_TRAVERSAL_STEP_UP, 100, 20, 0, false, 89, 89, false, 1},
      {"a step up, half way", BOT_TRAVERSAL_STEP_UP, 120, 0, 12, false, 127, 0, false, 2},
      {"a standing jump 10 units past its start", BOT_TRAVERSAL_JUMP_STANDING, 110, 0, 0, false, -32, 0, false, 1},
      {"a standing jump 1.5 units from its start", BOT_TRAVERSAL_JUMP_STANDING, 101.5f, 0, 0, false, 0, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = InTraversal();
    BotBrain& b = ai->brain;
    b.traversalFlags = c.kind | (c.linedUp ? 0x800u : 0u);
    const float at[3] = {c.x, c.y, c.z};
    std::memcpy(ai->head.entity->world.origin, at, sizeof(at));
    UserCmd cmd{};
    cmd.moveForward = 99;
    Bot_MoveAcrossTraversal(ai, &cmd);
    EXPECT_EQ(cmd.moveForward, c.forward);
    EXPECT_EQ(cmd.moveRight, c.right);
    EXPECT_EQ((cmd.buttonBits & 0x2u) != 0, c.sprint);
    if (c.kind != BOT_TRAVERSAL_JUMP_STANDING) {
      EXPECT_EQ((b.traversalFlags & 0x800u) != 0, c.linedUp || c.forward > 32);
    }
    EXPECT_EQ(ai->head.sentient->nearestNode, graph_->Node(c.nearest));
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
    PathNode_LevelShutdown();
  }
}

}  // namespace

namespace {

// A bot at rest steps out of its owner's way (abandons its path) when the owner, on foot and
// faster than 10 units a second, walks at it within 60 degrees and is within reach of it: 60
// units (four box half-widths) across and two box half-heights up or down, only 27 units when
// the owner is behind the bot; at most once a second.
TEST_F(BotPaths, ABotAtRestMakesWayForItsOwnerWalkingAtIt) {
  struct Case {
    const char* what;
    float ownerX, ownerZ;
    float angle;  // of the owner's walk off the line to the bot, degrees
    float ownerSpeed, botSpeed;
    int32_t badPathAgo;
    bool abandons;
  } cases[] = {
      {"owner 40 units ahead walking at the bot", 40, 0, 0, 100, 0, 5000, true},
      {"owner walking 50 degrees off", 40, 0, 50, 100, 0, 5000, true},
      {"owner walking 70 degrees off", 40, 0, 70, 100, 0, 5000, false},
      {"owner at 10 units a second", 40, 0, 0, 10, 0, 5000, false},
      {"bot moving at 10 units a second", 40, 0, 0, 100, 10, 5000, false},
      {"owner 65 units ahead", 65, 0, 0, 100, 0, 5000, false},
      {"owner 70 units higher", 40, 70, 0, 100, 0, 5000, true},
      {"owner 80 units higher", 40, 80, 0, 100, 0, 5000, false},
      {"owner 40 units behind", -40, 0, 0, 100, 0, 5000, false},
      {"owner 20 units behind", -20, 0, 0, 100, 0, 5000, true},
      {"a bad path a second ago", 40, 0, 0, 100, 0, 1000, false},
      {"a bad path just over a second ago", 40, 0, 0, 100, 0, 1001, true},
  };
  const float start[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = Bot(1, 1, start);
    const float ownerAt[3] = {c.ownerX, 0, c.ownerZ};
    gentity* owner = Client(2, 1, CLIENT_HUMAN, ownerAt);
    owner->world.box.halfSize[0] = owner->world.box.halfSize[1] = 15.0f;
    owner->world.box.halfSize[2] = 36.0f;
    EntHandle_Set(&ai->head.entity->ownerHandle, owner);
    // The owner walks straight at the bot (down at it from above), turned aside by the angle.
    const float toBot[3] = {-c.ownerX, 0, -c.ownerZ};
    const float len = std::sqrt(toBot[0] * toBot[0] + toBot[2] * toBot[2]);
    const float a = c.angle * 0.017453292f;
    PlayerState& ops = g_clients[2].playerState;
    ops.velocity[0] = c.ownerSpeed * toBot[0] / len * std::cos(a);
    ops.velocity[1] = c.ownerSpeed * std::fabs(toBot[0]) / len * std::sin(a);
    ops.velocity[2] = c.ownerSpeed * toBot[2] / len;
    ai->brain.ps->velocity[0] = c.botSpeed;
    ai->brain.lastBadPathTime = level.time - c.badPathAgo;
    Notices().clear();
    Bot_YieldToOwner(ai);
    Bot_YieldToOwner(ai);  // the same think again: once is enough
    EXPECT_EQ(Notices().size(), c.abandons ? 1u : 0u);
    EXPECT_EQ(ai->brain.lastBadPathTime == level.time, c.abandons);
    EntHandle_Set(&ai->head.entity->ownerHandle, nullptr);
    ops.velocity[0] = ops.velocity[1] = ops.velocity[2] = 0.0f;
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }
}

// Traversals are avoided while the bot can fight, for 500 ms after it took damage, and up to
// and including the last millisecond of a ban.
TEST_F(BotPaths, TraversalsAreAvoidedAfterDamageAndThroughTheLastMillisecondOfABan) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(1, 1, start);
  struct Case {
    const char* what;
    int32_t damageCount;
    int32_t banLeft;
    bool avoided;
  } cases[] = {
      {"nothing", 0, -1, false},
      {"damaged", 20, -1, true},
      {"the ban's last millisecond", 0, 0, true},
      {"a running ban", 0, 3000, true},
  };
  for (const Case& c : cases) {
    PS_SetWord(ai->brain.ps, PS_DAMAGE_COUNT_OFFSET, c.damageCount);
    ai->brain.traversalBanUntil = level.time + c.banLeft;
    EXPECT_EQ(Bot_ShouldAvoidTraversals(ai), c.avoided) << c.what;
  }
  PS_SetWord(ai->brain.ps, PS_DAMAGE_COUNT_OFFSET, 0);
}

}  // namespace

namespace {

// The teammate a bot waits for is one starting the same traversal from its source side; the
// bot waits within 70 units of the traversal's line (stepping off only within 35), and never
// at a traversal whose source lies more than 20 units above its destination.
TEST_F(BotPaths, ABotWaitsOnlyNearTheLineOfATraversalATeammateStartsFromItsSource) {
  Graph(kOverATraversal);  // source node 1 at (100, 0, 0), destination node 2 at (140, 0, 24)
  float src[3], dst[3];
  PathNode_GetOrigin(graph_->Node(1), src);
  PathNode_GetOrigin(graph_->Node(2), dst);
  float dir[3] = {src[0] - dst[0], src[1] - dst[1], src[2] - dst[2]};
  Math_Vec3Normalize(dir);
  struct Case {
    const char* what;
    float mate[3];
    float bot[3];
    int32_t source, dest;
    bool waits;
  } cases[] = {
      {"on the line", {100, 0, 0}, {120, 0, 12}, 1, 2, true},
      {"50 units beside the line", {100, 0, 0}, {120, 50, 12}, 1, 2, true},
      {"75 units beside the line", {100, 0, 0}, {120, 75, 12}, 1, 2, false},
      {"80 units back past the destination",
       {100, 0, 0},
       {dst[0] - 80 * dir[0], dst[1] - 80 * dir[1], dst[2] - 80 * dir[2]},
       1,
       2,
       false},
      {"the teammate already nearer the destination", {140, 0, 24}, {120, 0, 12}, 1, 2, false},
      {"a source 24 units above the destination", {140, 0, 24}, {120, 0, 12}, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* mate = Bot(3, 1, c.mate);
    mate->brain.traversalFlags = BOT_TRAVERSAL_STEP_UP;
    mate->brain.traversalStartNode = c.source;
    mate->brain.traversalEndNode = c.dest;
    AIState* ai = Bot(1, 1, c.bot);
    float push[3] = {9, 9, 9};
    EXPECT_EQ(Bot_FindBotAtTraversal(ai, c.source, c.dest, push), c.waits);
    if (c.waits) {
      EXPECT_NEAR(push[0] * push[0] + push[1] * push[1] + push[2] * push[2], 0.0f, 1e-6f) << "waits in place";
    }
    Bot_ClearClientAIArea(1);
    Bot_ClearClientAIArea(3);
    Sentient_InitAll();
  }
}

}  // namespace
