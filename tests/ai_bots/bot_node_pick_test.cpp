// Scored node picks over small built graphs: evaluator rankings, the shared score terms and
// the weighted draw among the best.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/bot_builtins.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_node_pick.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_random.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

// Five nodes in a row, 200 units apart; exposure, traffic and sky differ per node.
constexpr const char* kRow = R"(
  node 1 0 0 0
  node 1 200 0 0
  node 1 400 0 0
  node 1 600 0 0
  node 1 800 0 0
  link2 0 1
  link2 1 2
  link2 2 3
  link2 3 4
  traffic 0 0
  traffic 1 51
  traffic 2 255
  traffic 3 102
  traffic 4 0
  expo 1 2 10 10 10 10 10 10 10 10
  expo 3 2 5 5 5 5 5 5 5 5
  sky 2
  sky 3
)";

class NodePicks : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    graph_ = std::make_unique<PathDataBuilder>(kRow);
    graph_->StartLevel();
    Bot_ClearNodeVisits();
    const float at[3] = {0, 0, 0};
    Client(1, 1, CLIENT_BOT, at);
    ai_ = &g_botClientAI[1];
    G_SeedRandom(1234);
  }
  void TearDown() override {
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  std::vector<BotScoredNode> All() const {
    std::vector<BotScoredNode> e;
    for (int32_t i = 0; i < 5; ++i) e.push_back({Idx(i), 0});
    return e;
  }
  // The graph index of the i-th node of the description.
  int32_t Idx(int32_t i) const { return PathNode_GetIndex(graph_->Node(i)); }
  pathnode* N(int32_t i) const { return graph_->Node(i); }
  std::vector<int32_t> Rank(int32_t type, uint32_t options = 0) {
    BotNodePickRequest r;
    Bot_InitNodePickRequest(ai_, type, &r);
    r.options = options;
    std::vector<BotScoredNode> e = All();
    std::vector<int32_t> out(e.size());
    const int32_t n = Bot_RankScoredNodes(ai_, e.data(), static_cast<int32_t>(e.size()), &r, out.data());
    out.resize(static_cast<size_t>(n));
    scores_.clear();
    // Scores by description order.
    scores_.assign(5, -1);
    for (const BotScoredNode& s : e)
      for (int32_t i = 0; i < 5; ++i)
        if (s.node == Idx(i)) scores_[static_cast<size_t>(i)] = s.score;
    for (int32_t& o : out)
      for (int32_t i = 0; i < 5; ++i)
        if (o == Idx(i)) {
          o = i;
          break;
        }
    return out;
  }
  int32_t Score(int32_t type, int32_t node, uint32_t options = 0) {
    BotNodePickRequest r;
    Bot_InitNodePickRequest(ai_, type, &r);
    r.options = options;
    BotScoredNode e{Idx(node), 0};
    Bot_ScoreNodes(&e, 1, &r);
    return e.score;
  }

  std::unique_ptr<PathDataBuilder> graph_;
  AIState* ai_ = nullptr;
  std::vector<int32_t> scores_;
};

TEST_F(NodePicks, NamesMapToTypesAndOptions) {
  EXPECT_EQ(Bot_NodePickTypeFromName("node_capture"), BOT_PICK_CAPTURE);
  EXPECT_EQ(Bot_NodePickTypeFromName("NODE_Exposure_Vis"), BOT_PICK_EXPOSURE_VIS);
  EXPECT_EQ(Bot_NodePickTypeFromName("none"), 0);
  EXPECT_EQ(Bot_NodePickTypeFromName("node_nothing"), 0);
  EXPECT_EQ(Bot_NodePickFlagFromName("dont_cross_islands"), BOT_PICK_DONT_CROSS_ISLANDS);
  EXPECT_EQ(Bot_NodePickFlagFromName("sideways"), 0u);
}

TEST_F(NodePicks, TrafficExposureAndSkyRowsRankAsTheirDataSay) {
  EXPECT_EQ(Rank(BOT_PICK_TRAFFIC)[0], 2);
  EXPECT_EQ((std::vector<int32_t>{scores_[0], scores_[1], scores_[2], scores_[3]}),
            (std::vector<int32_t>{0, 20, 100, 40}));
  // Exposure of the prone layer: node 1 sums 80, node 3 40.
  const std::vector<int32_t> exposed = Rank(BOT_PICK_EXPOSED);
  EXPECT_EQ(exposed[0], 1);
  EXPECT_EQ(exposed[1], 3);
  EXPECT_EQ(scores_[1], 31);  // R(80 / 255 * 100)
  // Aerial targets: node 2 and its sky neighbour 3 lead; node 0 has no sky near it.
  const std::vector<int32_t> aerial = Rank(BOT_PICK_AERIAL_TARGET);
  EXPECT_TRUE((aerial[0] == 2 || aerial[0] == 3));
  EXPECT_EQ(scores_[0], 0);
}

TEST_F(NodePicks, CaptureWithoutVectorsScoresItsFixedTerms) {
  // lowProne 100 + openAll 100 + 2 x teamSpacing 100 + 0.7 x goalAge (10 s: 17) + 2 x danger 100.
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 0), 100 + 100 + 200 + 12 + 200);
  // Node 1's prone exposure lowers lowProne to R(50 / 130 x 100).
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 1), 38 + 100 + 200 + 12 + 200);
}

TEST_F(NodePicks, SharedTermsChangeTheCaptureScore) {
  const int32_t base = Score(BOT_PICK_CAPTURE, 4);
  struct Case {
    const char* what;
    int32_t delta;  // expected change from the base score; -base: rejected
  } cases[] = {
      {"a marked node with half the chance to avoid it", -100},
      {"a teammate 100 units away", -80},
      {"a goal there 4 s ago", -7},
      {"a remembered death there", -base},
      {"another bot's claim on it", -base},
  };
  for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
    SCOPED_TRACE(cases[k].what);
    pathnode* n = N(4);
    const float at[3] = {800, 100, 0};
    switch (k) {
      case 0:
        n->botFlags |= 1;
        ai_->profile.params.values[49] = 0.5f;  // "avoidDangerousNodesChance"
        break;
      case 1:
        Client(3, 1, CLIENT_BOT, at);
        break;
      case 2:
        level.time -= 4000;
        Bot_StampNodeVisit(ai_, n);
        level.time += 4000;
        break;
      case 3: {
        const float from[3] = {0, 0, 0};
        Bot_AddMemoryEvent(ai_, 1, 0, from, n->origin, ENTITY_COUNT - 1);
        break;
      }
      case 4: {
        gentity* other = Client(5, 2, CLIENT_BOT, at);
        PathNode_Claim(other->sentientRec, n);
        break;
      }
    }
    EXPECT_EQ(Score(BOT_PICK_CAPTURE, 4), base + cases[k].delta);
    // Undo.
    n->botFlags = 0;
    ai_->profile.params.values[49] = 0.0f;
    Bot_ClearNodeVisits();
    for (int32_t slot : {3, 5}) {
      if (!g_entities[slot].sentientRec) continue;
      Sentient_ReleaseClaimedNode(g_entities[slot].sentientRec);
      Bot_ClearClientAIArea(slot);
      Sentient_Free(g_entities[slot].sentientRec);
      g_entities[slot] = {};
    }
    std::memset(ai_->profile.memoryEvents, 0, sizeof(ai_->profile.memoryEvents));
    ai_->profile.memoryWriteIndex = 0;
  }
}

TEST_F(NodePicks, IgnoreOccupancyTakesAClaimedNodeAndCountsItsAgeFull) {
  const float at[3] = {800, 0, 0};
  gentity* other = Client(5, 2, CLIENT_BOT, at);
  PathNode_Claim(other->sentientRec, N(4));
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 4), 0);
  // goalAge counts 100 with the option: 0.7 x 100 = 70.
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 4, BOT_PICK_IGNORE_OCCUPANCY), 100 + 100 + 200 + 70 + 200);
}

TEST_F(NodePicks, SkyOptionsRejectByTheNodeAndItsNearLinks) {
  // Links are 200 units long, so only a node's own sky bit counts here.
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 2, BOT_PICK_IGNORE_SKY), 0);
  EXPECT_GT(Score(BOT_PICK_CAPTURE, 0, BOT_PICK_IGNORE_SKY), 0);
  EXPECT_EQ(Score(BOT_PICK_CAPTURE, 0, BOT_PICK_IGNORE_NO_SKY), 0);
  EXPECT_GT(Score(BOT_PICK_CAPTURE, 3, BOT_PICK_IGNORE_NO_SKY), 0);
}

TEST_F(NodePicks, TheDrawPrefersTheBestAndSkipsUnscoredNodes) {
  BotNodePickRequest r;
  Bot_InitNodePickRequest(ai_, BOT_PICK_TRAFFIC, &r);
  int32_t out[5];
  // With one of the best asked for, the best is always taken.
  for (int32_t i = 0; i < 20; ++i) {
    std::vector<BotScoredNode> e = All();
    ASSERT_EQ(Bot_PickFromScoredNodes(ai_, e.data(), 5, 1, &r, 1, out), 1);
    EXPECT_EQ(out[0], Idx(2));
  }
  // Two top entries: the best with chance 3/4.
  int32_t best = 0;
  const int32_t draws = 4000;
  for (int32_t i = 0; i < draws; ++i) {
    std::vector<BotScoredNode> e = All();
    ASSERT_EQ(Bot_PickFromScoredNodes(ai_, e.data(), 5, 2, &r, 1, out), 1);
    ASSERT_TRUE(out[0] == Idx(2) || out[0] == Idx(3));
    best += out[0] == Idx(2) ? 1 : 0;
  }
  EXPECT_NEAR(static_cast<double>(best) / draws, 0.75, 0.03);
  // Several wanted: distinct nodes, only positive scores (nodes 0 and 4 have no traffic).
  std::vector<BotScoredNode> e = All();
  ASSERT_EQ(Bot_PickFromScoredNodes(ai_, e.data(), 5, 5, &r, 5, out), 3);
  std::vector<int32_t> picked(out, out + 3), expected = {Idx(1), Idx(2), Idx(3)};
  std::sort(picked.begin(), picked.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(picked, expected);
}

TEST_F(NodePicks, AllZeroScoresPickNothing) {
  BotNodePickRequest r;
  Bot_InitNodePickRequest(ai_, BOT_PICK_TRAFFIC, &r);
  std::vector<BotScoredNode> e = {{Idx(0), 0}, {Idx(4), 0}};
  int32_t out[2] = {-7, -7};
  EXPECT_EQ(Bot_PickFromScoredNodes(ai_, e.data(), 2, 2, &r, 1, out), 0);
  EXPECT_EQ(out[0], -7);
}

TEST_F(NodePicks, PartialSelectionFindsTheSameTopAsAFullSort) {
  // Twelve candidates (each node repeated) with topN 2 take the partial path.
  BotNodePickRequest r;
  Bot_InitNodePickRequest(ai_, BOT_PICK_TRAFFIC, &r);
  std::vector<BotScoredNode> e;
  for (int32_t k = 0; k < 12; ++k) e.push_back({Idx((k * 3) % 5), 0});
  int32_t out[1];
  ASSERT_EQ(Bot_PickFromScoredNodes(ai_, e.data(), 12, 2, &r, 1, out), 1);
  EXPECT_EQ(e[0].score, 100);
  EXPECT_EQ(e[1].score, 100);
  EXPECT_EQ(out[0], Idx(2));
}

// Not a node pick, but it needs the same bots and sentients: a body swap moves every AI's
// knowledge of the old entity to the new one.
TEST_F(NodePicks, KnowledgeOfAnOldEntityPassesToTheNewOne) {
  const float far[3] = {500, 0, 0};
  gentity* oldEnt = Client(4, 2, CLIENT_BOT, far);
  gentity* newEnt = Client(6, 2, CLIENT_BOT, far);
  const int32_t oi = Sentient_GetIndex(oldEnt->sentientRec), ni = Sentient_GetIndex(newEnt->sentientRec);
  ai_->head.sentientInfo[oi].lastNoticeTime = 7777;
  Sentient_SetEnemy(ai_->head.sentient, oldEnt, false);
  const float p[3] = {1, 2, 3};
  Bot_AddMemoryEvent(ai_, 0, 0, p, p, 4);
  Bot_TransferKnowledge(newEnt, oldEnt);
  EXPECT_EQ(ai_->head.sentientInfo[ni].lastNoticeTime, 7777);
  EXPECT_EQ(EntHandle_Get(&ai_->head.sentient->targetEnt), newEnt);
  int32_t moved = 0;
  for (const BotMemoryEvent& e : ai_->profile.memoryEvents) {
    EXPECT_NE(e.entity, 4);
    moved += e.entity == 6 ? 1 : 0;
  }
  EXPECT_EQ(moved, 1);
}

TEST_F(NodePicks, ABotEvadesATrackedDangerToAHiddenNodeAndLetsItGoAfterwards) {
  TextTable difficulty("mp/botDifficultyTable.csv", "goalRadius,16,16,16,16\n");
  Link(&difficulty);
  PathNode_SetTraceFunction(OpenTrace);
  const float at[3] = {0, 0, 0};
  gentity* danger = Client(7, 2, CLIENT_HUMAN, at);
  BotBrain& b = ai_->brain;
  b.pathEnemyEntity = G_EntityNumber(danger);
  b.pathEnemyUntil = level.time + 5000;
  b.track.pathEnemyRadius = 1000.0f;
  b.lastPathFailTime = 0;
  ai_->head.sentientInfo[Sentient_GetIndex(danger->sentientRec)].nearestNodeAtNotice = N(0);
  EXPECT_EQ(Bot_EvadePathDanger(ai_), 1);
  ASSERT_GE(b.evadeNode, 0);
  EXPECT_NE(b.evadeNode, Idx(0));
  EXPECT_EQ(ai_->head.sentient->claimedNode, PathNode_FromIndex(b.evadeNode));
  // Once the danger is over the claim goes.
  level.time += 6000;
  EXPECT_EQ(Bot_EvadePathDanger(ai_), 0);
  EXPECT_EQ(b.evadeNode, -1);
  EXPECT_EQ(ai_->head.sentient->claimedNode, nullptr);
}

// Early in the level no path has failed yet (stamp 0): the evasion and the helicopter choosers
// are not held back as if one had failed just now.
TEST_F(NodePicks, ANeverFailedPathDoesNotSilenceTheEvasionOrTheAerialChooser) {
  TextTable difficulty("mp/botDifficultyTable.csv", "goalRadius,16,16,16,16\n");
  Link(&difficulty);
  level.time = 300;
  const float at[3] = {0, 0, 0};
  gentity* danger = Client(7, 2, CLIENT_HUMAN, at);
  BotBrain& b = ai_->brain;
  b.lastPathFailTime = 0;
  b.pathEnemyEntity = G_EntityNumber(danger);
  b.pathEnemyUntil = level.time + 5000;
  b.track.pathEnemyRadius = 1000.0f;
  ai_->head.sentientInfo[Sentient_GetIndex(danger->sentientRec)].nearestNodeAtNotice = N(0);
  EXPECT_EQ(Bot_EvadePathDanger(ai_), 1);
  EXPECT_GE(b.evadeNode, 0);
  // No helicopter enemy: the chooser runs and forgets its aerial node.
  b.aerialTargetNode = 3;
  EXPECT_EQ(Bot_SeekAerialTargetNode(ai_), 0);
  EXPECT_EQ(b.aerialTargetNode, -1);
  // A failure 100 ms ago does hold both back.
  b.lastPathFailTime = level.time - 100;
  b.aerialTargetNode = 3;
  EXPECT_EQ(Bot_SeekAerialTargetNode(ai_), 0);
  EXPECT_EQ(b.aerialTargetNode, 3);
}

// The request parser reads the script's arguments as a builtin would: pushed on the stack.
class NodePickRequests : public NodePicks {
 protected:
  void SetUp() override {
    NodePicks::SetUp();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateClassMaps(SCR_CLASS_PATHNODE);
  }
  void TearDown() override {
    Scr_FreeClassMaps(SCR_CLASS_PATHNODE);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    NodePicks::TearDown();
  }
  ScrValue NodeArg(int32_t i) {
    return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(Idx(i), SCR_CLASS_PATHNODE)));
  }
  // Pushes the arguments (the first ends on top) and parses from argument 0; the errors raised.
  uint32_t Parse(std::vector<ScrValue> args, BotNodePickRequest* r, int32_t* result) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    std::memset(r, 0x55, sizeof(*r));
    *result = Bot_ParseNodePickRequest(ai_, 0, r);
    if (g_vm.argCount) Scr_ClearPendingArgs();
    return Scr_GetScriptErrorCount() - before;
  }
};

TEST_F(NodePickRequests, EachTypeReadsItsArgumentsAndOptions) {
  struct Case {
    const char* what;
    std::vector<ScrValue> args;
    int32_t type, node, value;
    float point[3], point2[3];
    uint32_t options;
  };
  const Case cases[] = {
      {"capture with both vectors and an option",
       {SvString("node_capture"), SvVector(1, 2, 3), SvVector(4, 5, 6), SvString("strict_los")},
       BOT_PICK_CAPTURE, -1, 0, {1, 2, 3}, {4, 5, 6}, BOT_PICK_STRICT_LOS},
      {"capture without vectors", {SvString("node_capture")}, BOT_PICK_CAPTURE, -1, 0, {0, 0, 0}, {0, 0, 0}, 0},
      {"protect: its vector", {SvString("node_protect"), SvVector(7, 8, 9)}, BOT_PICK_PROTECT, -1, 0, {7, 8, 9}, {0, 0, 0}, 0},
      {"camp, lenient", {SvString("node_camp"), SvVector(1, 0, 0), SvString("lenient")}, BOT_PICK_CAMP, -1, 0,
       {1, 0, 0}, {0, 0, 0}, BOT_PICK_LENIENT},
      {"hide with two options, an undefined one between",
       {SvString("NODE_HIDE"), SvString("ignore_sky"), Scr_MakeUndefined(), SvString("dont_cross_islands")},
       BOT_PICK_HIDE, -1, 0, {0, 0, 0}, {0, 0, 0}, BOT_PICK_IGNORE_SKY | BOT_PICK_DONT_CROSS_ISLANDS},
      {"hide from a node within a range", {SvString("node_hide_from"), NodeArg(2), SvInt(300)}, BOT_PICK_HIDE_FROM,
       Idx(2), 300, {0, 0, 0}, {0, 0, 0}, 0},
      {"combat with a negative range", {SvString("node_combat"), NodeArg(1), SvInt(-50)}, BOT_PICK_COMBAT, Idx(1), -50,
       {0, 0, 0}, {0, 0, 0}, 0},
      {"trap between two nodes", {SvString("node_trap"), NodeArg(1), NodeArg(3)}, BOT_PICK_TRAP, Idx(1), Idx(3),
       {0, 0, 0}, {0, 0, 0}, 0},
      {"exposure seen crouching", {SvString("node_exposure_vis"), SvVector(5, 0, 0), SvString("crouch")},
       BOT_PICK_EXPOSURE_VIS, 2, 0, {5, 0, 0}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotNodePickRequest r;
    int32_t result = 0;
    EXPECT_EQ(Parse(c.args, &r, &result), 0u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(r.entity, 1);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.node, c.node);
    EXPECT_EQ(r.value, c.value);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(r.point[k], c.point[k]);
      EXPECT_EQ(r.point2[k], c.point2[k]);
    }
    EXPECT_EQ(r.options, c.options);
  }
}

TEST_F(NodePickRequests, MisuseIsAScriptError) {
  struct Case {
    const char* what;
    std::vector<ScrValue> args;
  };
  const Case cases[] = {
      {"no request", {}},
      {"type none", {SvString("none")}},
      {"unknown type", {SvString("node_nothing")}},
      {"protect without its vector", {SvString("node_protect")}},
      {"hide from without a node", {SvString("node_hide_from"), SvInt(3), SvInt(300)}},
      {"combat without its range", {SvString("node_combat"), NodeArg(1)}},
      {"hide from with a range of 0", {SvString("node_hide_from"), NodeArg(2), SvInt(0)}},
      {"combat with a range of 0", {SvString("node_combat"), NodeArg(2), SvInt(0)}},
      {"trap with one node", {SvString("node_trap"), NodeArg(1)}},
      {"exposure with another stance", {SvString("node_exposure_vis"), SvVector(5, 0, 0), SvString("fly")}},
      {"unknown option", {SvString("node_hide"), SvString("sideways")}},
      {"ignore_no_sky with ignore_sky", {SvString("node_hide"), SvString("ignore_no_sky"), SvString("ignore_sky")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BotNodePickRequest r;
    int32_t result = 1;
    EXPECT_EQ(Parse(c.args, &r, &result), 1u);
    EXPECT_EQ(result, 0);
  }
}

// An evasion with a radius below 1 asks for a range of 0: the distance term scores 0 (the
// quotient is infinite, or undefined at the bot's own spot) and the rest of the row still counts.
TEST_F(NodePicks, ARangeOfZeroScoresNoDistanceTerm) {
  auto score = [&](int32_t type, int32_t node, int32_t range) {
    BotNodePickRequest r;
    Bot_InitNodePickRequest(ai_, type, &r);
    r.node = Idx(2);
    r.value = range;
    BotScoredNode e{Idx(node), 0};
    Bot_ScoreNodes(&e, 1, &r);
    return e.score;
  };
  struct Case {
    int32_t node;  // 0 at the bot, 4 800 units away
    int32_t range;
    int32_t far;   // far(B, range)
  } cases[] = {{0, 1000, 100}, {4, 1000, 20}, {0, 0, 0}, {4, 0, 0}, {4, 1, 0}, {0, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "node " << c.node << " range " << c.range);
    // A huge negative range gives the full 100 for the distance term.
    const int32_t full = score(BOT_PICK_HIDE_FROM, c.node, -1000000);
    ASSERT_GT(full, 100);
    EXPECT_EQ(score(BOT_PICK_HIDE_FROM, c.node, c.range), full - 100 + c.far);
  }
}

// Every node sees every other (pairs) and has the same exposure, 10 (1000 units) in every
// direction of every layer, so each score term has one value: lowProne 38, openAll 88,
// openBehind 73, coverBehind 50, narrow 0, view 67, reach 4, backWall 0, awayFrom 0; goalAge is
// 17 (10 s since the level began) and danger 100. Node 5 sees nothing; node 6 is open to the
// prone layer in no direction.
constexpr const char* kOpenRow = R"(
  node 1 0 0 0
  node 1 200 0 0
  node 1 400 0 0
  node 1 600 0 0
  node 1 800 0 0
  node 1 400 200 0
  node 1 300 0 0
  link2 0 1
  link2 1 2
  link2 2 3
  link2 3 4
  link2 2 5
  link2 1 6
  pair 0 1
  pair 0 2
  pair 0 3
  pair 0 4
  pair 0 6
  pair 1 2
  pair 1 3
  pair 1 4
  pair 1 6
  pair 2 3
  pair 2 4
  pair 2 6
  pair 3 4
  pair 3 6
  pair 4 6
)";

class NodePickRows : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    std::string text = std::string(kOpenRow) + ExtraText();
    for (int32_t n = 0; n <= 6; ++n)
      for (int32_t layer = 0; layer < 4; ++layer)
        if (n != 6 || layer != 2) text += "expo " + std::to_string(n) + " " + std::to_string(layer) + " 10 10 10 10 10 10 10 10\n";
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
    Bot_ClearNodeVisits();
    const float at[3] = {0, 0, 0};
    Client(1, 1, CLIENT_BOT, at);
    ai_ = &g_botClientAI[1];
  }
  void TearDown() override {
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    BotFixture::TearDown();
  }
  virtual std::string ExtraText() const { return ""; }
  int32_t Idx(int32_t i) const { return PathNode_GetIndex(graph_->Node(i)); }
  struct Ask {
    int32_t type;
    int32_t candidate;
    float point[3];
    int32_t node = -1, value = 0;  // description indices for rows 11 and 13
    uint32_t options = 0;
  };
  int32_t Score(const Ask& a) {
    BotNodePickRequest r;
    Bot_InitNodePickRequest(ai_, a.type, &r);
    std::memcpy(r.point, a.point, sizeof(r.point));
    if (a.node >= 0) r.node = Idx(a.node);
    r.value = a.type == BOT_PICK_TRAP ? Idx(a.value) : a.value;
    r.options = a.options;
    BotScoredNode e{Idx(a.candidate), 0};
    Bot_ScoreNodes(&e, 1, &r);
    return e.score;
  }
  std::unique_ptr<PathDataBuilder> graph_;
  AIState* ai_ = nullptr;
};

TEST_F(NodePickRows, EachRowScoresItsTermsAndRejectsByItsTests) {
  struct Case {
    const char* what;
    Ask ask;
    int32_t score;
  } cases[] = {
      // 0 + 50 + 300 + 19 + 17 + 100 + R(1.2 x 60) + R(2 x seenBy 20) + R(2 x 73) + no weapon 0
      {"protect", {BOT_PICK_PROTECT, 1, {800, 0, 0}}, 744},
      {"protect, a node nobody sees", {BOT_PICK_PROTECT, 5, {800, 0, 0}}, 0},
      // R(0.4 x 20) + band 4 (600 past 550) + far(bot, 1000) 80
      {"grenade from", {BOT_PICK_GRENADE_FROM, 1, {800, 0, 0}}, 92},
      {"grenade from, a node the target's node cannot see", {BOT_PICK_GRENADE_FROM, 5, {800, 0, 0}}, 0},
      {"grenade from, the point beyond its exposure", {BOT_PICK_GRENADE_FROM, 1, {1300, 0, 0}}, 0},
      // far(point, 1000) 80 + R(0.5 x awayFrom 0)
      {"grenade target", {BOT_PICK_GRENADE_TARGET, 3, {800, 0, 0}}, 80},
      {"grenade target, within 300 of the bot", {BOT_PICK_GRENADE_TARGET, 1, {800, 0, 0}}, 0},
      // R(1.5 x 50) + 0 + 250 + R(1.5 x 38) + 17 + narrow 0 + 73
      {"ambush", {BOT_PICK_AMBUSH, 1, {800, 0, 0}}, 472},
      {"ambush at the point's own node", {BOT_PICK_AMBUSH, 4, {800, 0, 0}}, 0},
      // R(2 x 50) + 73 + band 50 (600 short of 800) + 200
      {"sentry", {BOT_PICK_SENTRY, 1, {800, 0, 0}}, 423},
      {"sentry at the point's own node", {BOT_PICK_SENTRY, 4, {800, 0, 0}}, 0},
      // 200 + far(bot, 1000) 60 + 88 + 38
      {"hide", {BOT_PICK_HIDE, 2, {0, 0, 0}}, 386},
      // Node 5 does not see the bot's node, its link does: far 55 instead.
      {"hide where a link sees the bot's node", {BOT_PICK_HIDE, 5, {0, 0, 0}}, 381},
      {"hide, not crossing islands, where the node does not see the bot's",
       {BOT_PICK_HIDE, 5, {0, 0, 0}, -1, 0, BOT_PICK_DONT_CROSS_ISLANDS}, 0},
      // lenient: wall 0 + 50 + 200 + 17 + 0 + 73 + R(2 x 4) + 67
      {"camp, lenient", {BOT_PICK_CAMP, 2, {1, 0, 0}, -1, 0, BOT_PICK_LENIENT}, 415},
      {"camp: no back wall and too little reach", {BOT_PICK_CAMP, 2, {1, 0, 0}}, 0},
      // R(2 x 38) + 100 (no traffic) + 200 + seenBy 20
      {"trap", {BOT_PICK_TRAP, 2, {0, 0, 0}, 0, 4}, 396},
      {"trap at its own end", {BOT_PICK_TRAP, 4, {0, 0, 0}, 0, 4}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Score(c.ask), c.score) << c.what;
  // A goal there 5 s ago: protect (5 s) still takes it only after the time, hide (10 s) not yet.
  level.time -= 5000;
  Bot_StampNodeVisit(ai_, graph_->Node(1));
  Bot_StampNodeVisit(ai_, graph_->Node(2));
  level.time += 5000;
  EXPECT_EQ(Score({BOT_PICK_PROTECT, 1, {800, 0, 0}}), 0);
  EXPECT_EQ(Score({BOT_PICK_HIDE, 2, {0, 0, 0}}), 0);
  level.time += 1;
  EXPECT_GT(Score({BOT_PICK_PROTECT, 1, {800, 0, 0}}), 0);
}

// The combat row needs the bot's weapon: it fights from where the target is in range but the
// node is hidden from it on the prone layer.
TEST_F(NodePickRows, CombatWantsTheTargetInRangeAndTheNodeHiddenFromIt) {
  const Ask combat{BOT_PICK_COMBAT, 6, {0, 0, 0}, 4, 1000};
  EXPECT_EQ(Score(combat), 0);  // no weapon: nothing is in range
  BotWeaponTable weapons;
  BotWeapon rifle;
  rifle.nearRange = rifle.farRange = 2000.0f;
  rifle.botRange = 500.0f;  // long range min(0.75 x 2000, 2 x 500) = 1000, short 250
  const uint32_t w = weapons.Add(rifle);
  PlayerState* ps = &g_clients[1].playerState;
  BotWeaponTable::Give(ps, w, 30, 90);
  ps->currentWeapon = w;
  // weaponRange at 500 + 256: trunc((1 - 131 / 375) x 100) 65 + narrow 100 + 200 + far 70
  EXPECT_EQ(Score(combat), 435);
  Ask seen = combat;
  seen.candidate = 1;  // open to the target on the prone layer
  EXPECT_EQ(Score(seen), 0);
  Ask range = combat;
  range.value = 0;  // an evasion's range of 0: the distance term scores 0
  EXPECT_EQ(Score(range), 435 - 70);
}

// The same row with one zone (its zone node far off, node 7) holding every node but node 2.
class NodePickIslands : public NodePickRows {
 protected:
  std::string ExtraText() const override {
    std::string t = "node 1 0 5000 0\nzones 1\n";
    for (int32_t n : {0, 1, 3, 4, 5, 6, 7}) t += "zone " + std::to_string(n) + " 0\n";
    return t;
  }
};

// A node outside every zone is across an island from the bot: a pick that must not cross
// islands never takes it, while a node of the bot's own zone is scored as without the option.
TEST_F(NodePickIslands, ANodeOutsideEveryZoneIsNotTakenByAPickThatMustNotCrossIslands) {
  ASSERT_EQ(PathNode_GetZone(graph_->Node(2)), 255);
  ASSERT_EQ(PathNode_GetZone(graph_->Node(1)), 0);
  const Ask zoneless{BOT_PICK_HIDE, 2, {0, 0, 0}};
  const Ask zoned{BOT_PICK_HIDE, 1, {0, 0, 0}};
  ASSERT_GT(Score(zoneless), 0);
  ASSERT_GT(Score(zoned), 0);
  Ask zonelessIslands = zoneless, zonedIslands = zoned;
  zonelessIslands.options = zonedIslands.options = BOT_PICK_DONT_CROSS_ISLANDS;
  EXPECT_EQ(Score(zonelessIslands), 0);
  EXPECT_EQ(Score(zonedIslands), Score(zoned));
}

}  // namespace
