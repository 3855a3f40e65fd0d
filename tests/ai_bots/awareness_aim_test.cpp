// Reachable-node prediction, enemy awareness over hand-made perception memory, the delayed
// aim model and the look priorities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_grenade.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_path_data.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai_bots/bot_fixture.h"
#include "core/math.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai/bots/bot_hooks.h"
#include "game/world/g_entity_marks.h"
#include "ai_nav/path_data_builder.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"

namespace {

// A corridor of nodes 100 units apart along x.
const char* kCorridor = R"(
node 1 0 0 0
node 1 100 0 0
node 1 200 0 0
node 1 300 0 0
node 1 400 0 0
link2 0 1
link2 1 2
link2 2 3
link2 3 4
row 0 1 2 3 4
row 1 0 2 3 4
row 2 0 1 3 4
row 3 0 1 2 4
row 4 0 1 2 3
)";

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }
bool NoSightBlock(const float*, const float*, int32_t, int32_t, int32_t) { return false; }

class Awareness : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetSightTrace(NoSightBlock);
    graph_ = std::make_unique<PathDataBuilder>(kCorridor);
    graph_->StartLevel();
    const float o[3] = {0, 0, 0};
    Client(0, 1, CLIENT_BOT, o);
    bot = &g_botClientAI[0];
    // No look jitter is drawn for the next 300 ms, whatever the random numbers left by earlier
    // tests: the looks are checked exactly.
    bot->brain.track.lookJitterTime = level.time;
  }
  void TearDown() override {
    PathNode_LevelShutdown();
    PathNode_SetTraceFunction(nullptr);
    graph_.reset();
    BotFixture::TearDown();
  }
  void SetParam(const char* name, float v) {
    const BotDifficultyParamRow* r = Bot_FindDifficultyParam(name);
    ASSERT_NE(r, nullptr) << name;
    bot->profile.params.values[r->position] = v;
  }
  // An enemy human at x, seen since `since` ms ago and last seen `ago` ms ago.
  gentity* Enemy(float x, int32_t since, int32_t ago) {
    const float p[3] = {x, 0, 0};
    gentity* e = Client(5, 2, CLIENT_HUMAN, p);
    Sentient_SetEnemy(bot->head.sentient, e, false);
    SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
    info->visible = 1;
    info->visibleSinceTime = level.time - since;
    info->lastVisibleTime = level.time - ago;
    info->lastSightingTime = level.time - ago;
    info->lastNoticeTime = level.time - ago;
    bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].visibleSinceTime = level.time - since;
    return e;
  }
  std::unique_ptr<PathDataBuilder> graph_;
  AIState* bot = nullptr;
};

TEST_F(Awareness, PredictionSpreadsAsFarAsTheSubjectCouldRun) {
  struct Case {
    float speed;
    int32_t timeMs;
    int32_t entries;
    int32_t best;
  } cases[] = {
      {100, 2000, 4, 2},   // near 200, far 340: nodes up to 300 units, the best at the expected 200
      {500, 2000, 4, 3},   // faster than 170 runs at 170: near = far = 340
      {100, 0, 0, -1},     // no time: not even the start node
      {100, 10000, 5, 4},  // everything within reach
  };
  for (const Case& c : cases) {
    AIPredictedNodes rec{};
    rec.startNode = graph_->Node(0);
    rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
    AI_PredictReachableNodes(&rec, nullptr, c.speed, c.timeMs, nullptr, false, true);
    EXPECT_EQ(rec.originalCount, c.entries) << c.speed << "/" << c.timeMs;
    EXPECT_EQ(rec.liveCount, c.entries);
    const pathnode* best = AI_GetBestPredictedNode(&rec);
    EXPECT_EQ(best ? PathNode_GetIndex(best) : -1, c.best) << c.speed << "/" << c.timeMs;
  }
  // A heading favours the nodes ahead of the subject.
  AIPredictedNodes rec{};
  rec.startNode = graph_->Node(2);
  std::memcpy(rec.subjectPos, graph_->Node(2)->origin, sizeof(rec.subjectPos));
  rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
  const float ahead[3] = {1, 0, 0};
  AI_PredictReachableNodes(&rec, ahead, 50, 2000, nullptr, false, true);
  EXPECT_EQ(PathNode_GetIndex(AI_GetBestPredictedNode(&rec)), 3);
}

TEST_F(Awareness, RefinementRemovesCandidatesTheBotHasSeen) {
  AIPredictedNodes rec{};
  rec.startNode = graph_->Node(0);
  rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
  AI_PredictReachableNodes(&rec, nullptr, 170, 10000, nullptr, false, true);
  ASSERT_EQ(rec.liveCount, 5);
  ASSERT_EQ(Sentient_GetNearestNode(bot->head.sentient), graph_->Node(0));
  // The bot stands on node 0 looking along the corridor: node 0 goes at once, the others
  // lose a look each refinement while they are in view.
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  int32_t first = AI_RefinePredictedNodes(&rec, bot, true, true);
  EXPECT_EQ(rec.liveCount, 4);
  EXPECT_GE(first, 1);
  for (int32_t i = 0; i < 6; ++i) AI_RefinePredictedNodes(&rec, bot, true, true);
  EXPECT_EQ(rec.liveCount, 0);
  EXPECT_EQ(rec.chosenNode, -1);
  // An empty record refines to nothing.
  AIPredictedNodes empty{};
  EXPECT_EQ(AI_RefinePredictedNodes(&empty, bot, true, true), -1);
}

// Within 45 units of the bot an observable candidate goes at once; farther ones only lose looks.
TEST_F(Awareness, ACandidateWithin45UnitsOfTheBotGoesAtOnce) {
  AIPredictedNodes rec{};
  rec.startNode = graph_->Node(0);
  rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
  AI_PredictReachableNodes(&rec, nullptr, 170, 10000, nullptr, false, true);
  ASSERT_EQ(rec.liveCount, 5);
  // The bot stands 40 units short of node 1, facing along the corridor (node 0, behind it and
  // 60 away, is out of view).
  for (float* p : {bot->head.entity->world.origin, g_clients[0].playerState.position}) p[0] = 60.0f;
  Sentient_InvalidateNearestNode(bot->head.sentient);
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  AI_RefinePredictedNodes(&rec, bot, true, true);
  EXPECT_EQ(rec.liveCount, 4);
  for (int32_t i = 0; i < rec.liveCount; ++i) EXPECT_NE(AIPredicted_Node(rec.entries[i]), 1) << i;
  // The 45 units are measured in 3D: 40 units short of node 2 but 40 above it (about 57 away)
  // the bot keeps it.
  for (float* p : {bot->head.entity->world.origin, g_clients[0].playerState.position}) {
    p[0] = 160.0f;
    p[2] = 40.0f;
  }
  Sentient_InvalidateNearestNode(bot->head.sentient);
  AI_RefinePredictedNodes(&rec, bot, true, true);
  EXPECT_EQ(rec.liveCount, 4);
}

// With the view, the search picks the heaviest candidate in front (cosine to the view above
// 0.77), else beside (above 0.1), else behind to the side (above -0.4), before the heaviest
// overall. The subject ran from node 0 behind the bot; the bot stands on node 1, facing +x.
TEST_F(Awareness, TheSearchPrefersCandidatesInFrontThenBesideThenBehindToTheSide) {
  struct Candidate {
    float degrees;  // direction from the bot
    int32_t spread;  // distance along the links from node 0: 1000 weighs 588, 1200 705, 1600 941
  };
  struct Case {
    const char* what;
    std::vector<Candidate> candidates;  // nodes 3, 4, ...
    bool useView;
    int32_t chosen;
  } cases[] = {
      {"in front before a heavier one 45 degrees off", {{0, 1000}, {45, 1200}, {180, 1600}}, true, 3},
      {"beside before a heavier one 95 degrees off", {{50, 1000}, {95, 1200}, {180, 1600}}, true, 3},
      {"behind to the side at 110 degrees before one at 118", {{110, 1000}, {118, 1200}, {180, 1600}}, true, 3},
      {"none in a class: the heaviest", {{180, 1000}, {170, 1200}}, true, 4},
      {"without the view: the heaviest", {{0, 1000}, {180, 1600}}, false, 4},
  };
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathNode_LevelShutdown();
    std::string text = "node 1 -600 0 0\nnode 1 0 0 0\nnode 1 0 -600 0\n";
    std::string links = "link2 1 2\n";
    for (size_t k = 0; k < c.candidates.size(); ++k) {
      const float a = c.candidates[k].degrees * 0.017453292f;
      text += "node 1 " + std::to_string(300.0f * std::cos(a)) + " " + std::to_string(300.0f * std::sin(a)) + " 0\n";
      links += "link2 0 " + std::to_string(3 + k) + " " + std::to_string(c.candidates[k].spread) + "\n";
    }
    graph_ = std::make_unique<PathDataBuilder>(text + links);
    graph_->StartLevel();
    Sentient_InvalidateNearestNode(bot->head.sentient);
    ASSERT_EQ(Sentient_GetNearestNode(bot->head.sentient), graph_->Node(1));
    AIPredictedNodes rec{};
    rec.startNode = graph_->Node(0);
    rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
    AI_PredictReachableNodes(&rec, nullptr, 170, 10000, nullptr, false, true);
    ASSERT_EQ(rec.liveCount, static_cast<int32_t>(c.candidates.size()) + 1);
    bot->brain.eyeUpdateTime = 0;  // the eye follows the view once per frame
    level.time += 50;
    EXPECT_EQ(AI_RefinePredictedNodes(&rec, bot, c.useView, true), c.chosen);
  }
}

// The search is given up once more than 90 % of the candidates the spread wrote are gone: with
// one left of ten the bot still searches it, with one left of eleven it gives up.
TEST_F(Awareness, TheSearchIsGivenUpOnceMoreThanNinetyPercentOfItsCandidatesAreGone) {
  struct Case {
    int32_t ahead;  // candidates in the bot's view, besides the subject's start behind it
    int32_t result;
  } cases[] = {{9, 0}, {10, -1}};
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahead);
    PathNode_LevelShutdown();
    // Node 0 (the start) behind the bot, node 1 under it, node 2 off to the side; the chain
    // ahead, every node of it seen from node 1.
    std::string text = "node 1 -300 0 0\nnode 1 0 0 0\nnode 1 0 -600 0\n";
    std::string links = "link2 1 2\n", row = "row 1";
    for (int32_t k = 0; k < c.ahead; ++k) {
      text += "node 1 " + std::to_string(100 * (k + 1)) + " 0 0\n";
      links += "link2 " + std::to_string(k == 0 ? 0 : 2 + k) + " " + std::to_string(3 + k) + "\n";
      row += ' ';
      row += std::to_string(3 + k);
    }
    graph_ = std::make_unique<PathDataBuilder>(text + links + row + "\n");
    graph_->StartLevel();
    Sentient_InvalidateNearestNode(bot->head.sentient);
    ASSERT_EQ(Sentient_GetNearestNode(bot->head.sentient), graph_->Node(1));
    AIPredictedNodes rec{};
    rec.startNode = graph_->Node(0);
    rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
    AI_PredictReachableNodes(&rec, nullptr, 170, 10000, nullptr, false, true);
    ASSERT_EQ(rec.originalCount, c.ahead + 1);
    bot->brain.eyeUpdateTime = 0;  // the eye follows the view once per frame
    level.time += 50;
    // Seven looks take every candidate in view away.
    for (int32_t i = 0; i < 7; ++i) AI_RefinePredictedNodes(&rec, bot, true, true);
    ASSERT_EQ(rec.liveCount, 1);
    EXPECT_EQ(AI_RefinePredictedNodes(&rec, bot, true, true), c.result);
    EXPECT_EQ(rec.liveCount, c.result < 0 ? 0 : 1);
  }
}

// A bot that does not revisit looked-at nodes drops the whole search when the node it chose is
// gone, rather than turning to another candidate.
TEST_F(Awareness, LosingTheChosenNodeDropsASearchThatDoesNotRevisit) {
  AIPredictedNodes rec{};
  rec.startNode = graph_->Node(0);
  rec.nearSpeedScale = rec.farSpeedScale = 1.0f;
  AI_PredictReachableNodes(&rec, nullptr, 170, 10000, nullptr, false, false);
  ASSERT_EQ(rec.liveCount, 5);
  // On node 0 looking away from the corridor: node 0 goes, the farthest node is chosen.
  g_clients[0].playerState.viewAngles[1] = 180.0f;
  Sentient_InvalidateNearestNode(bot->head.sentient);
  ASSERT_EQ(Sentient_GetNearestNode(bot->head.sentient), graph_->Node(0));
  bot->brain.eyeUpdateTime = 0;  // the eye follows the view once per frame
  level.time += 50;
  ASSERT_EQ(AI_RefinePredictedNodes(&rec, bot, true, true), 4);
  ASSERT_EQ(rec.liveCount, 4);
  // Walking up to node 4 takes it away; nodes 1 to 3, behind the bot, were never looked at.
  for (float* p : {bot->head.entity->world.origin, g_clients[0].playerState.position}) p[0] = 380.0f;
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  Sentient_InvalidateNearestNode(bot->head.sentient);
  bot->brain.eyeUpdateTime = 0;
  level.time += 50;
  EXPECT_EQ(AI_RefinePredictedNodes(&rec, bot, true, true), -1);
  EXPECT_EQ(rec.liveCount, 0);
  EXPECT_EQ(rec.chosenNode, -1);
}

TEST_F(Awareness, ExitNodesAreTheVisibleNodesWhereRoutesLeaveTheSpread) {
  // The corridor spans 400 x 0 units: once map start has measured it, the spread reaches
  // 0.8 x 200 = 160 units.
  Bot_InitMapNodeData();
  const float at[3] = {0, 0, 0};
  pathnode* exits[8];
  ASSERT_EQ(AI_FindExitNodes(at, exits, 8), 1);
  EXPECT_EQ(exits[0], graph_->Node(2));  // seen from the start: its own exit
  EXPECT_EQ(AI_FindExitNodes(at, exits, 0), 0);
  // When the start sees only its neighbour, the routes leave through that neighbour.
  PathNode_LevelShutdown();
  PathDataBuilder narrow(
      "node 1 0 0 0\nnode 1 100 0 0\nnode 1 200 0 0\nnode 1 300 0 0\nnode 1 400 0 0\n"
      "link2 0 1\nlink2 1 2\nlink2 2 3\nlink2 3 4\nrow 0 1\nrow 1 0\n");
  narrow.StartLevel();
  ASSERT_EQ(AI_FindExitNodes(at, exits, 8), 1);
  EXPECT_EQ(exits[0], narrow.Node(1));
  PathNode_LevelShutdown();
  Bot_FreePathData();
}

TEST_F(Awareness, SeeingAnEnemyNeedsARecentSightingPastTheReactionTime) {
  SetParam("reactionTime", 200);
  struct Case {
    int32_t since, ago;
    bool sees;
  } cases[] = {{200, 999, true}, {200, 1000, false}, {199, 0, false}, {5000, 10, true}};
  for (const Case& c : cases) {
    Enemy(300, c.since, c.ago);
    EXPECT_EQ(Bot_CanSeeEnemy(bot), c.sees) << c.since << "/" << c.ago;
    Sentient_Free(g_entities[5].sentientRec);
    g_entities[5].sentientRec = nullptr;
  }
}

// The list of enemies in view holds those seen within the last second, for at least the reaction
// time and inside the view cone, nearest first; the melee target of the last think stays in it
// even when it is no longer seen, behind nearer enemies.
TEST_F(Awareness, TheVisibleEnemyListHoldsEnemiesInViewPastTheReactionTimeNearestFirst) {
  SetParam("reactionTime", 200);
  bot->head.viewConeCos = 0.5f;  // the bot looks along +x
  struct Foe {
    int32_t slot;
    float x;
    int32_t since, ago;  // seen since, last seen (ms ago)
  } foes[] = {
      {5, 400, 500, 0},    // in view
      {6, 200, 500, 0},    // in view, nearer
      {7, 300, 100, 0},    // seen for less than the reaction time
      {8, -300, 500, 0},   // behind the bot
      {9, 300, 500, 1000}, // not seen for a second
  };
  for (const Foe& f : foes) {
    const float p[3] = {f.x, 0, 0};
    gentity* e = Client(f.slot, 2, CLIENT_HUMAN, p);
    SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
    info->visible = 1;
    info->visibleSinceTime = level.time - f.since;
    info->lastVisibleTime = level.time - f.ago;
  }
  auto listed = [&]() {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < bot->brain.visibleEnemyCount; ++i) v.push_back(bot->brain.visibleEnemies[i].words[0]);
    return v;
  };
  bot->brain.melee.target = NoEntityNumber;
  Bot_ThinkVisibleEnemyList(bot);
  EXPECT_EQ(listed(), (std::vector<int32_t>{6, 5}));
  // Enemy 5 is the melee target and drops out of sight: it is carried over, behind the nearer 6.
  bot->brain.melee.target = 5;
  AI_GetSentientInfo(bot, g_entities[5].sentientRec)->lastVisibleTime = level.time - 2000;
  Bot_ThinkVisibleEnemyList(bot);
  EXPECT_EQ(listed(), (std::vector<int32_t>{6, 5}));
  bot->brain.melee.target = NoEntityNumber;
  Bot_ThinkVisibleEnemyList(bot);
  EXPECT_EQ(listed(), (std::vector<int32_t>{6}));
}

// A missile that is the bot's path danger (its node and the bot's see each other) turns the bot's
// view away from it for 550 ms, looked at again at most every 450 ms; a stronger look that still
// runs is kept.
TEST_F(Awareness, ATrackedMissileTurnsTheViewAwayForAWhile) {
  gentity* missile = &g_entities[100];
  missile->isLive = 1;
  missile->entityState.entityNum = 100;
  missile->entityState.kind = ET_MISSILE;
  missile->world.origin[0] = 300.0f;
  BotBrain& b = bot->brain;
  b.pathEnemyEntity = 100;
  b.pathEnemyUntil = level.time + 5000;
  b.track.grenadeLookTime = 0;
  b.lookPriority = 0;
  b.lookUntil = 0;
  UserCmd cmd{};
  Bot_ThinkAimError(bot, &cmd);
  EXPECT_EQ(b.lookPriority, 3);
  EXPECT_EQ(b.lookUntil, level.time + 550);
  EXPECT_NEAR(b.lookPoint[0], -1000.0f, 1.0f);  // away from the missile, 1000 units out
  EXPECT_NEAR(b.lookPoint[1], 0.0f, 0.01f);
  const int32_t first = b.lookUntil;
  level.time += 450;
  Bot_ThinkAimError(bot, &cmd);
  EXPECT_EQ(b.lookUntil, first) << "not again within 450 ms";
  level.time += 1;
  Bot_ThinkAimError(bot, &cmd);
  EXPECT_EQ(b.lookUntil, level.time + 550);
  // A stronger look that still runs is kept.
  b.lookPriority = 4;
  b.lookUntil = level.time + 5000;
  level.time += 451;
  Bot_ThinkAimError(bot, &cmd);
  EXPECT_EQ(b.lookPriority, 4);
  *missile = gentity{};
}

// A marked target close by is noticed in a wider cone: within 100 units even 75 degrees off the
// view, within 150 units at 55 degrees; farther off only inside the view cone. (A missile within
// 720 units is marked for a bot with the explosive-detecting perk.)
TEST_F(Awareness, CloseMarkedTargetsAreNoticedInWiderCones) {
  bot->brain.ps->perks[0] |= 1u << 5;  // "specialty_detectexplosive"
  bot->head.viewConeCos = 0.9f;
  gentity* missile = &g_entities[100];
  missile->isLive = 1;
  missile->entityState.entityNum = 100;
  missile->entityState.kind = ET_MISSILE;
  Sentient* s = Sentient_Alloc(SENTIENT_NON_CLIENT);
  Sentient_Attach(s, missile, 2);
  missile->sentientRec = s;
  missile->health = 100;  // a bot takes no notice of a dead entity
  AI_UpdateEye(bot);
  const float eye[3] = {bot->head.eyePos[0], bot->head.eyePos[1], bot->head.eyePos[2]};
  struct Case {
    float dist, degrees;  // from the bot's eye, off its view along +x
    bool noticed;
  } cases[] = {{90, 75, true}, {90, 80, false}, {140, 55, true}, {140, 65, false}, {170, 20, true}, {170, 30, false}};
  for (const Case& c : cases) {
    const float a = c.degrees * 0.017453292f;
    const float at[3] = {eye[0] + c.dist * std::cos(a), eye[1] + c.dist * std::sin(a), eye[2]};
    Math_Vec3Copy(at, missile->world.origin);
    Math_Vec3Copy(at, missile->entityState.positionTrajectory.base);
    SentientInfo* info = AI_GetSentientInfo(bot, s);
    info->lastNoticeTime = 0;
    info->noticeKind = 255;
    bot->brain.seeSentientsTime = 0;
    Bot_ThinkSeeSentients(bot);
    EXPECT_EQ(info->lastNoticeTime == level.time && info->noticeKind == 24, c.noticed) << c.dist << " at " << c.degrees;
  }
  missile->sentientRec = nullptr;
  Sentient_Free(s);
  *missile = gentity{};
}

// A bot killed by a camper is pointed at the killer's spot once: the notice goes there and the
// death is marked investigated when the spot's node is in view; a dead killer marks the death
// "killer_died" and investigated; a killer who moved about is left alone.
TEST_F(Awareness, ADeathByACamperPointsTheBotAtTheKillersSpotOnce) {
  const float at[3] = {300, 0, 0}, spot[3] = {400, 0, 0}, own[3] = {0, 0, 0};
  gentity* killer = Client(5, 2, CLIENT_HUMAN, at);
  struct Case {
    const char* what;
    int32_t health;
    uint8_t flags;     // the death's flags: 1 "killer_camper"
    float viewYaw;     // the bot looks along +x (0) or away (180)
    bool noticed;
    uint8_t after;
  } cases[] = {
      {"a camper, the spot in view", 100, 1, 0.0f, true, 1 | 4},
      {"a camper, the spot behind the bot", 100, 1, 180.0f, true, 1},
      {"a killer who moved about", 100, 0, 0.0f, false, 0},
      {"a dead killer", 0, 1, 0.0f, false, 1 | 2 | 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    killer->health = c.health;
    std::memset(static_cast<void*>(bot->profile.memoryEvents), 0, sizeof(bot->profile.memoryEvents));
    bot->profile.memoryWriteIndex = 0;
    Bot_AddMemoryEvent(bot, 1, 0, spot, own, 5);  // "death"
    bot->profile.memoryEvents[0].flags = c.flags;
    SentientInfo* info = AI_GetSentientInfo(bot, killer->sentientRec);
    *info = SentientInfo{};
    info->noticeKind = 255;
    info->lastKnownGround = NoEntityNumber;
    bot->brain.ps->viewAngles[1] = c.viewYaw;
    bot->brain.eyeUpdateTime = 0;
    level.time += 50;
    Bot_ReactToKillerMemory(bot);
    EXPECT_EQ(info->lastNoticeTime == level.time, c.noticed);
    if (c.noticed) {
      float where[3];
      AI_SentientInfoGetLastKnownPos(info, where);
      EXPECT_NEAR(where[0], 400.0f, 0.01f);
    }
    EXPECT_EQ(bot->profile.memoryEvents[0].flags, c.after);
  }
  bot->brain.ps->viewAngles[1] = 0.0f;
}

// An enemy sighted a moment ago, known past the reaction time but out of view now, makes the
// bot (that does not slide) keep its paths 300 units clear of it for 700 ms, when their nodes
// see each other and no such danger was set in the last 2 s.
TEST_F(Awareness, AnEnemyJustLostFromViewIsAPathDangerForAMoment) {
  SetParam("reactionTime", 200);
  SetParam("slideChance", 0);
  gentity* e = Enemy(300, 5000, 1500);  // seen since 5 s, not in view for 1.5 s
  SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
  BotBrain& b = bot->brain;
  struct Case {
    const char* what;
    int32_t sightedAgo, dangerEndedAgo;
    bool danger;
  } cases[] = {
      {"sighted 400 ms ago", 400, 2001, true},
      {"sighted 500 ms ago", 500, 2001, false},
      {"a danger ended 2 s ago", 400, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info->lastSightingTime = level.time - c.sightedAgo;
    b.pathEnemyEntity = NoEntityNumber;
    b.pathEnemyUntil = level.time - c.dangerEndedAgo;
    b.track.pathEnemyRadius = 0.0f;
    Bot_ThinkEnemy(bot);
    ASSERT_EQ(AI_GetEnemyEntity(bot), e);
    EXPECT_EQ(b.pathEnemyEntity == 5, c.danger);
    if (c.danger) {
      EXPECT_EQ(b.pathEnemyUntil, level.time + 700);
      EXPECT_FLOAT_EQ(b.track.pathEnemyRadius, 300.0f);
    }
  }
}

TEST_F(Awareness, KnowledgeAgeForgettingAndDropping) {
  gentity* e = Enemy(300, 1000, 100);
  SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
  info->lastKnownPos[0] = 250;
  info->lastKnownGround = NoEntityNumber;
  float where[3];
  EXPECT_EQ(Bot_GetLastKnownPosition(bot, e, where), level.time - 100);
  EXPECT_FLOAT_EQ(where[0], 250.0f);
  EXPECT_TRUE(Bot_GetEnemyTargetPosition(bot, e, where));
  EXPECT_FALSE(Bot_IsSentientForgotten(bot, e));
  info->lastNoticeTime = level.time - 30001;
  EXPECT_TRUE(Bot_IsSentientForgotten(bot, e));
  EXPECT_FALSE(Bot_GetEnemyTargetPosition(bot, e, where));  // more than 2.5 s old
  info->noticeKind = 9;
  Bot_DropEnemy(bot);
  EXPECT_EQ(AI_GetEnemyEntity(bot), nullptr);
  EXPECT_EQ(info->lastNoticeTime, 0);
  // Forgetting zeroes the notice kind rather than marking the enemy as never noticed.
  EXPECT_EQ(info->noticeKind, 0);
  EXPECT_EQ(info->lastKnownGround, NoEntityNumber);
}

TEST_F(Awareness, TheSenseStepNoticesEnemiesNearOwnDevicesWhileTheCompassWorks) {
  constexpr uint32_t kOwnDevice = 0x2000000, kJammer = 0x400000;
  constexpr int32_t kPerkEmpImmune = 46;
  const float enemyAt[3] = {2300, 0, 0};
  gentity* enemy = Client(5, 2, CLIENT_HUMAN, enemyAt);
  gentity* jammerOwner = Client(6, 2, CLIENT_HUMAN, enemyAt);
  gentity* mate = Client(7, 1, CLIENT_HUMAN, enemyAt);
  // Devices are plain entities; slot 0 of the list is left free: the entries after it count.
  auto device = [](int32_t n, float x, uint32_t flags, gentity* owner) {
    gentity* d = &g_entities[n];
    d->isLive = 1;
    d->entityState.entityNum = n;
    d->world.origin[0] = x;
    d->entityState.stateFlags = flags;
    EntHandle_Set(&d->ownerHandle, owner);
    return d;
  };
  gentity* hole = device(100, 0, 0, nullptr);
  ASSERT_TRUE(Bot_RegisterFlaggedEntity(hole));
  gentity* own = device(101, 2000, kOwnDevice, &g_entities[0]);
  ASSERT_TRUE(Bot_RegisterFlaggedEntity(own));
  gentity* jammer = device(102, 500, 0, jammerOwner);
  ASSERT_TRUE(Bot_RegisterFlaggedEntity(jammer));
  ASSERT_TRUE(Bot_UnregisterFlaggedEntity(hole));
  ASSERT_EQ(Bot_GetFlaggedEntity(0), ENTITY_COUNT - 1);  // free, before both devices
  PlayerState* ps = &g_clients[0].playerState;
  struct Case {
    const char* what;
    gentity* ownOwner;
    uint32_t jammerFlags;
    gentity* jammerBy;
    float jammerX;
    int32_t blocked, mode;
    bool immune;
    bool noticed;
  } cases[] = {
      {"own device", &g_entities[0], 0, jammerOwner, 500, 0, 0, false, true},
      {"someone else's device", mate, 0, jammerOwner, 500, 0, 0, false, false},
      {"jammed compass", &g_entities[0], 0, jammerOwner, 500, 1, 0, false, false},
      {"negative compass mode", &g_entities[0], 0, jammerOwner, 500, 0, -1, false, false},
      {"hostile jammer 500 away", &g_entities[0], kJammer, jammerOwner, 500, 0, 0, false, false},
      {"hostile jammer, immune", &g_entities[0], kJammer, jammerOwner, 500, 0, 0, true, true},
      {"hostile jammer 900 away", &g_entities[0], kJammer, jammerOwner, 900, 0, 0, false, true},
      {"friendly jammer", &g_entities[0], kJammer, mate, 500, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    EntHandle_Set(&own->ownerHandle, c.ownOwner);
    jammer->entityState.stateFlags = c.jammerFlags;
    EntHandle_Set(&jammer->ownerHandle, c.jammerBy);
    jammer->world.origin[0] = c.jammerX;
    PS_SetWord(ps, PS_RADAR_BLOCKED_OFFSET, c.blocked);
    PS_SetWord(ps, PS_RADAR_MODE_OFFSET, c.mode);
    ps->perks[1] = c.immune ? 1u << (kPerkEmpImmune - 32) : 0u;
    SentientInfo* info = AI_GetSentientInfo(bot, enemy->sentientRec);
    info->lastNoticeTime = 0;
    info->noticeKind = 255;
    bot->brain.senseTime = 0;
    Bot_ThinkSense(bot);
    EXPECT_EQ(info->lastNoticeTime == level.time && info->noticeKind == 25, c.noticed) << c.what;
    if (c.jammerFlags && c.jammerBy == jammerOwner) {
      EXPECT_FLOAT_EQ(Bot_NearestHostileDeviceDistance(bot), c.jammerX + 0.001f) << c.what;
    }
  }
  EXPECT_FLOAT_EQ(Bot_NearestHostileDeviceDistance(bot), 0.0f);  // the last jammer is friendly
  Bot_UnregisterFlaggedEntity(own);
  Bot_UnregisterFlaggedEntity(jammer);
  for (gentity* d : {hole, own, jammer}) EntHandle_Set(&d->ownerHandle, nullptr);
}

TEST_F(Awareness, AHeartbeatSensorSensesEnemiesAheadWithoutSight) {
  constexpr int32_t kPerkHeartbreaker = 39;
  BotWeaponTable weapons;
  const uint32_t plain = weapons.Add(BotWeapon{});
  const uint32_t sensor = weapons.Add(BotWeapon{});
  BG_SetRecordValue<uint8_t>(bg_weaponRegistry.completeDefs[sensor], wcd::kHeartbeatSensor, 1);
  struct Case {
    const char* what;
    uint32_t weapon;
    float x, y;
    bool heartbreaker;
    bool sensed;
  } cases[] = {
      {"ahead", sensor, 3000, 0, false, true},
      {"within 70 degrees", sensor, 1000, 2600, false, true},
      {"beyond 70 degrees", sensor, 1000, 3000, false, false},
      {"behind", sensor, -3000, 0, false, false},
      {"beyond 7000 units", sensor, 7001, 0, false, false},
      {"a target with the heartbreaker perk", sensor, 3000, 0, true, false},
      {"a weapon without the sensor", plain, 3000, 0, false, false},
  };
  g_clients[0].playerState.viewAngles[1] = 0.0f;
  for (const Case& c : cases) {
    const float p[3] = {c.x, c.y, 0};
    gentity* e = Client(5, 2, CLIENT_HUMAN, p);
    g_clients[5].playerState.perks[1] = c.heartbreaker ? 1u << (kPerkHeartbreaker - 32) : 0u;
    g_clients[0].playerState.currentWeapon = c.weapon;
    SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
    info->lastNoticeTime = 0;
    info->noticeKind = 255;
    Bot_SenseNearbyEnemies(bot);
    EXPECT_EQ(info->lastNoticeTime == level.time && info->noticeKind == 14, c.sensed) << c.what;
    Sentient_Free(e->sentientRec);
    e->sentientRec = nullptr;
  }
}

TEST_F(Awareness, MarksAreReadFromTheTargetsMarkSetForTheBot) {
  constexpr int32_t kPerkNoScopeOutline = 52;
  const float p[3] = {500, 0, 0};
  gentity* other = Client(6, 2, CLIENT_HUMAN, p);
  gentity* target = Client(5, 2, CLIENT_HUMAN, p);
  // Another entity takes the first set, so the target's set differs from its entity number.
  G_SetEntityMarks(other, 1u << 6, 3, false);
  struct Case {
    const char* what;
    uint32_t forClients;
    int32_t value;
    bool flag, noScopeOutline;
    bool marked, outlined;
  } cases[] = {
      {"marked for the bot", 1u << 0, 0, false, false, true, true},
      {"marked with the flag", 1u << 0, 4, true, false, false, true},
      {"marked for someone else", 1u << 6, 2, false, false, false, false},
      {"a target without outlines", 1u << 0, 1, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    G_ReleaseEntityMarks(target);
    G_SetEntityMarks(target, c.forClients, c.value, c.flag);
    ASSERT_EQ(G_GetEntityMarkSet(target), 1);
    g_clients[5].playerState.perks[1] = c.noScopeOutline ? 1u << (kPerkNoScopeOutline - 32) : 0u;
    EXPECT_EQ(Bot_IsTargetMarked(bot, target), c.marked);
    EXPECT_EQ(Bot_IsTargetOutlined(bot, target), c.outlined);
  }
  G_ReleaseEntityMarks(target);
  EXPECT_FALSE(Bot_IsTargetOutlined(bot, target));
  G_ReleaseEntityMarks(other);
}

TEST_F(Awareness, AnAimedInThermalSightOutlinesEveryPlayerButTheColdBlooded) {
  constexpr int32_t kPerkColdBlooded = 36, kPerkEmpImmune = 46;
  const float p[3] = {500, 0, 0};
  gentity* target = Client(5, 2, CLIENT_HUMAN, p);
  PlayerState& ps = g_clients[0].playerState;
  struct Case {
    const char* what;
    uint32_t statusFlags;
    bool coldBlooded, outlined;
  } cases[] = {
      {"aimed in", 0x100u, false, true},
      {"aimed in at a cold-blooded target", 0x100u, true, false},
      {"aimed in while the sight is jammed", 0x100u | 0x400u, false, false},
      {"not aimed in", 0u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps.statusFlags = c.statusFlags;
    g_clients[5].playerState.perks[1] = c.coldBlooded ? 1u << (kPerkColdBlooded - 32) : 0u;
    EXPECT_EQ(Bot_IsTargetOutlined(bot, target), c.outlined);
  }
  // The jam does not hold against a bot immune to it.
  ps.statusFlags = 0x100u | 0x400u;
  ps.perks[1] |= 1u << (kPerkEmpImmune - 32);
  EXPECT_TRUE(Bot_IsTargetOutlined(bot, target));
  ps.perks[1] &= ~(1u << (kPerkEmpImmune - 32));
  ps.statusFlags = 0;
}

TEST_F(Awareness, AFlashThatBlindsTheBotCancelsItsThrowButNotTheScriptsGrenadeRequest) {
  PlayerState& ps = g_clients[0].playerState;
  ShellshockParams* shock = BG_GetShellshockParams(0);
  ASSERT_NE(shock, nullptr);
  const ShellshockParams saved = *shock;
  shock->screenType = 1;  // flashed
  shock->screenFlashWhiteFadeTime = shock->screenFlashShotFadeTime = 1000;
  shock->screenBlurBlendTime = 400;  // the strength every loaded shock has (0.4 s by default)
  ps.moveFlags |= MOVEF_SHOCKED;
  PS_SetWord(&ps, PS_SHOCK_INDEX_OFFSET, 0);
  PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - 100);
  PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, 1000);  // 900 ms left: vision 0.9
  struct Case {
    float visionBlinded;
    bool blinded;
    uint32_t grenadeBitsAfter;
  } cases[] = {{0.5f, true, 0x4u | 0x8u},
               {0.9f, true, 0x4u | 0x8u},  // exactly the flash's strength
               {0.95f, false, 0x1u | 0x4u | 0x8u},
               {0.0f, false, 0x1u | 0x4u | 0x8u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visionBlinded);
    SetParam("visionBlinded", c.visionBlinded);
    bot->brain.grenadeBits = 0x1u | 0x4u | 0x8u;
    bot->brain.scriptGrenadeKind = 2;
    EXPECT_EQ(Bot_IsBlinded(bot), c.blinded);
    EXPECT_EQ(bot->brain.grenadeBits, c.grenadeBitsAfter);
    EXPECT_EQ(bot->brain.scriptGrenadeKind, 2);
  }
  *shock = saved;
  ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
  bot->brain.grenadeBits = 0;
  bot->brain.scriptGrenadeKind = 0;
}

// A shock's blur clouds the bot's sight only while its strength, faded out over the shock's
// last fade time, still rounds to something: with a strength of 1 the last half of the fade
// leaves the bot's sight clear.
TEST_F(Awareness, AFadingBlurStopsBlindingOnceItsStrengthRoundsToNothing) {
  PlayerState& ps = g_clients[0].playerState;
  ShellshockParams* shock = BG_GetShellshockParams(0);
  ASSERT_NE(shock, nullptr);
  const ShellshockParams saved = *shock;
  shock->screenType = 0;  // blurred
  shock->screenBlurFadeTime = 1000;
  shock->soundEnabled = 0;
  ps.moveFlags |= MOVEF_SHOCKED;
  PS_SetWord(&ps, PS_SHOCK_INDEX_OFFSET, 0);
  PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, 4000);
  SetParam("visionBlinded", 0.0001f);
  struct Case {
    int32_t strength;
    int32_t remaining;  // ms left of the shock
    bool blinded;
  } cases[] = {
      {1, 2000, true},  // before the fade: full strength
      {1, 600, true},   // round(0.6) = 1: 0.3 x 0.6 of sight lost
      {1, 400, false},  // round(0.4) = 0
      {400, 2, true},   // round(0.8) = 1: 0.3 x 0.002
      {400, 1, false},  // round(0.4) = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", " << c.remaining << " ms left");
    shock->screenBlurBlendTime = c.strength;
    PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time + c.remaining - 4000);
    EXPECT_EQ(Bot_IsBlinded(bot), c.blinded);
  }
  *shock = saved;
  ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
}

// An enemy in a helicopter is in reach as far as the gun still does damage, three times its far
// damage range (not for a spread gun); anyone else only within the weapon's own range.
TEST_F(Awareness, AHelicopterIsInReachAsFarAsTheGunStillDoesDamage) {
  BotWeaponTable weapons;
  BotWeapon spread;
  spread.cls = WEAPCLASS_SPREAD;
  const uint32_t rifle = weapons.Add(BotWeapon{}), shotgun = weapons.Add(spread);  // far range 2000
  for (uint32_t w : {rifle, shotgun}) BG_SetRecordValue<int32_t>(bg_weaponRegistry.defs[w], wd::kMinDamage, 20);
  gentity* e = Enemy(5000, 1000, 100);
  struct Case {
    const char* what;
    uint32_t weapon;
    bool helicopter;
    float dist;
    bool inReach;
  } cases[] = {
      {"a player far beyond the rifle's range", rifle, false, 5000, false},
      {"a helicopter within three far ranges", rifle, true, 5000, true},
      {"a helicopter beyond three far ranges", rifle, true, 7000, false},
      {"a helicopter beyond a shotgun's far range", shotgun, true, 5000, false},
      {"a helicopter within a shotgun's far range", shotgun, true, 1900, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_clients[0].playerState.currentWeapon = c.weapon;
    e->entityState.kind = c.helicopter ? ET_HELICOPTER : ET_PLAYER;
    bot->brain.enemyDist = c.dist;
    EXPECT_EQ(Bot_IsEnemyInReach(bot), c.inReach);
  }
  e->entityState.kind = ET_PLAYER;
  g_clients[0].playerState.currentWeapon = 0;
}

// An enemy that faces the bot is fought out to one and a half times the gun's far damage range;
// a dead enemy is not fought.
TEST_F(Awareness, AFacingEnemyIsFoughtOutToOneAndAHalfFarRanges) {
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});  // far range 2000
  BG_SetRecordValue<int32_t>(bg_weaponRegistry.defs[rifle], wd::kMinDamage, 20);
  PlayerState& ps = g_clients[0].playerState;
  BotWeaponTable::Give(&ps, rifle, 30, 90);
  ps.currentWeapon = rifle;
  gentity* e = Enemy(100, 1000, 100);
  e->world.angles[1] = 180.0f;  // looking back along the corridor at the bot
  struct Case {
    float dist;
    int32_t health;
    bool fight;
  } cases[] = {{1900, 100, true}, {2900, 100, true}, {3100, 100, false}, {1900, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dist << " health " << c.health);
    ASSERT_TRUE(Bot_IsEntityFacingMe(bot, e));
    bot->brain.enemyDist = c.dist;
    e->health = c.health;
    EXPECT_EQ(Bot_CanFightNow(bot), c.fight);
  }
  e->health = 100;
  ps.currentWeapon = 0;
}

// Without a gun that carries, an enemy is still in reach within the bot's melee distance.
TEST_F(Awareness, AnEnemyWithinMeleeDistanceIsInReachWithoutAWeapon) {
  Enemy(50, 1000, 100);
  g_clients[0].playerState.currentWeapon = 0;
  SetParam("meleeDist", 64.0f);
  struct Case {
    float dist;
    bool inReach;
  } cases[] = {{50, true}, {63.9f, true}, {64, false}, {200, false}};
  for (const Case& c : cases) {
    bot->brain.enemyDist = c.dist;
    EXPECT_EQ(Bot_IsEnemyInReach(bot), c.inReach) << c.dist;
  }
}

// A shock whose screen kind is "none" counts only when it also plays its sound.
TEST_F(Awareness, AShockWithoutScreenOrSoundHasNoEffect) {
  PlayerState& ps = g_clients[0].playerState;
  ShellshockParams* shock = BG_GetShellshockParams(0);
  ASSERT_NE(shock, nullptr);
  const ShellshockParams saved = *shock;
  ps.moveFlags |= MOVEF_SHOCKED;
  PS_SetWord(&ps, PS_SHOCK_INDEX_OFFSET, 0);
  PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - 100);
  PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, 1000);
  struct Case {
    int32_t kind;
    uint8_t sound;
    bool effect;
  } cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {2, 1, true}};
  for (const Case& c : cases) {
    shock->screenType = c.kind;
    shock->soundEnabled = c.sound;
    float vision = 0.0f, hearing = 0.0f;
    EXPECT_EQ(Bot_GetShockEffects(bot, &vision, &hearing), c.effect) << c.kind << " " << int{c.sound};
  }
  ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
  EXPECT_FALSE(Bot_GetShockEffects(bot, nullptr, nullptr)) << "no shock flag";
  *shock = saved;
}

TEST_F(Awareness, ARocketIsAimedAtTheTargetsFeetOtherWeaponsAtItsBody) {
  BotWeaponTable weapons;
  const uint32_t rifle = weapons.Add(BotWeapon{});
  BotWeapon launcher;
  launcher.type = WEAPTYPE_PROJECTILE;
  launcher.cls = WEAPCLASS_ROCKETLAUNCHER;
  const uint32_t rocket = weapons.Add(launcher);
  gentity* e = Enemy(3000, 1000, 100);
  bot->brain.enemyDist = 3000.0f;  // out of reach of either weapon
  bot->brain.aimHeightBias = 0.0f;
  float sight[3];
  Sentient_GetSightPosition(e->sentientRec, sight);
  ASSERT_GT(sight[2], e->world.origin[2]);
  struct Case {
    const char* what;
    uint32_t weapon;
    float z;
  } cases[] = {{"a rifle", rifle, sight[2]}, {"a rocket launcher", rocket, e->world.origin[2]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_clients[0].playerState.currentWeapon = c.weapon;
    float point[3] = {e->world.origin[0], e->world.origin[1], e->world.origin[2]};
    Bot_AdjustAimPoint(bot, e, point);
    EXPECT_NEAR(point[2], c.z, 0.01f);
  }
  g_clients[0].playerState.currentWeapon = 0;
}

// Aimed in through a sight that shows players, the bot sees every player outlined, marked or
// not, except a cold-blooded one; a jammed player state falls back to the marks.
TEST_F(Awareness, AnAimedInSightOutlinesEveryPlayerButTheColdBlooded) {
  constexpr int32_t kPerkColdBlooded = 36;
  const float p[3] = {500, 0, 0};
  gentity* target = Client(5, 2, CLIENT_HUMAN, p);
  struct Case {
    const char* what;
    uint32_t status;
    bool coldBlooded, outlined;
  } cases[] = {
      {"not aimed in", 0u, false, false},
      {"aimed in", 0x100u, false, true},
      {"aimed in at a cold-blooded player", 0x100u, true, false},
      {"aimed in while jammed", 0x500u, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bot->brain.ps->statusFlags = c.status;
    g_clients[5].playerState.perks[1] = c.coldBlooded ? 1u << (kPerkColdBlooded - 32) : 0u;
    EXPECT_EQ(Bot_IsTargetOutlined(bot, target), c.outlined);
  }
  bot->brain.ps->statusFlags = 0;
  g_clients[5].playerState.perks[1] = 0;
}

TEST_F(Awareness, HearingIsIgnoredByTheUnawareButNeverForTheEnemy) {
  gentity* e = Enemy(3000, 1000, 100);
  const float far[3] = {3000, 0, 0};
  bot->brain.awarenessScale = 0.0f;
  EXPECT_TRUE(Bot_ShouldIgnoreNotice(bot, e->sentientRec, far, nullptr, 9));
  bot->brain.awarenessScale = 1.0f;
  bot->brain.attackIntentTime = 0;
  EXPECT_FALSE(Bot_ShouldIgnoreNotice(bot, e->sentientRec, far, nullptr, 9));
  // A gunshot while the bot fights is ignored for half a second, unless it is the enemy's.
  const float p[3] = {2000, 100, 0};
  gentity* other = Client(6, 2, CLIENT_HUMAN, p);
  bot->brain.attackIntentTime = level.time - 100;
  EXPECT_TRUE(Bot_ShouldIgnoreNotice(bot, other->sentientRec, p, nullptr, 11));
  EXPECT_FALSE(Bot_ShouldIgnoreNotice(bot, e->sentientRec, far, nullptr, 11));
}

// A far gunshot whose place the bot's node cannot see is heard only by the two combatants of
// the non-enemy side nearest to it; enemies near the shot do not take the bot's place.
TEST_F(Awareness, AFarUnseenGunshotIsHeardOnlyByTheTwoNearestOfTheBotsSide) {
  const float shot[3] = {5000, 0, 0};
  struct Case {
    const char* what;
    float allyX[2];  // 0: no ally in that slot
    float enemyX;    // 0: none
    bool nodeSight;  // the bot's node sees the shot's
    bool ignored;
  } cases[] = {
      {"the bot alone hears it", {0, 0}, 0, false, false},
      {"one ally nearer: the bot is second", {4000, 0}, 0, false, false},
      {"two allies nearer: the bot is third", {4000, 4500}, 0, false, true},
      {"one ally and one enemy nearer", {4000, 0}, 4800, false, false},
      {"a nearer ally and a farther one", {4000, -3000}, 0, false, false},
      {"two allies nearer, but the place is in node sight", {4000, 4500}, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PathNode_LevelShutdown();
    graph_ = std::make_unique<PathDataBuilder>(std::string("node 1 0 0 0\nnode 1 5000 0 0\n") +
                                               (c.nodeSight ? "row 0 1\nrow 1 0\n" : ""));
    graph_->StartLevel();
    Sentient_InvalidateNearestNode(bot->head.sentient);
    const float far[3] = {-7000, 0, 0};
    gentity* shooter = Client(6, 2, CLIENT_HUMAN, far);  // heard, not seen
    for (int32_t i = 0; i < 2; ++i) {
      const float at[3] = {c.allyX[i], 0, 0};
      if (c.allyX[i] != 0.0f) Client(7 + i, 1, CLIENT_BOT, at);
    }
    if (c.enemyX != 0.0f) {
      const float at[3] = {c.enemyX, 0, 0};
      Client(9, 2, CLIENT_BOT, at);
    }
    bot->brain.attackIntentTime = level.time - 5000;
    EXPECT_EQ(Bot_ShouldIgnoreNotice(bot, shooter->sentientRec, shot, nullptr, 11), c.ignored);
    for (int32_t n : {6, 7, 8, 9}) {
      if (g_entities[n].sentientRec) Sentient_Free(g_entities[n].sentientRec);
      g_entities[n].sentientRec = nullptr;
      g_entities[n].isLive = 0;
      svs.clients[n].state = 0;
    }
  }
}

// A concussed bot whose hearing loss reaches "hearingDeaf" hears no footsteps or gunfire, not
// even its enemy's; what it senses otherwise of its enemy still reaches it.
TEST_F(Awareness, ADeafenedBotIgnoresWhatItHearsButNotItsEnemy) {
  gentity* e = Enemy(3000, 1000, 100);
  const float p[3] = {2000, 100, 0};
  gentity* other = Client(6, 2, CLIENT_HUMAN, p);
  PlayerState& ps = g_clients[0].playerState;
  ShellshockParams* shock = BG_GetShellshockParams(0);
  ASSERT_NE(shock, nullptr);
  const ShellshockParams saved = *shock;
  shock->screenType = 2;
  shock->soundEnabled = 1;
  shock->soundFadeInTime = 1000;  // hearing = 1 - time since the start / 1000 at first
  ps.moveFlags |= MOVEF_SHOCKED;
  PS_SetWord(&ps, PS_SHOCK_INDEX_OFFSET, 0);
  PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, 5000);
  SetParam("hearingDeaf", 0.5f);
  struct Case {
    int32_t since;  // ms since the shock began
    int32_t kind;
    bool ignored;
  } cases[] = {
      {510, 2, false},  // 0.49: not deaf enough
      {500, 2, true},   // 0.5: a footstep
      {100, 11, true},  // 0.9: a gunshot
      {100, 6, true},
      {100, 14, false},  // sensed, not heard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.since << " ms, kind " << c.kind);
    PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - c.since);
    bot->brain.attackIntentTime = level.time - 5000;
    EXPECT_EQ(Bot_ShouldIgnoreNotice(bot, other->sentientRec, p, nullptr, c.kind), c.ignored);
  }
  const float far[3] = {3000, 0, 0};
  EXPECT_TRUE(Bot_ShouldIgnoreNotice(bot, e->sentientRec, far, nullptr, 2)) << "the enemy's footstep";
  EXPECT_FALSE(Bot_ShouldIgnoreNotice(bot, e->sentientRec, far, nullptr, 14)) << "the enemy sensed";
  *shock = saved;
  ps.moveFlags &= ~static_cast<uint32_t>(MOVEF_SHOCKED);
}

TEST_F(Awareness, TheAimFollowsAMovingTargetWithItsLagAndLead) {
  SetParam("minAimResponse", 300);
  SetParam("maxAimResponse", 301);
  SetParam("targetLeadBias", 2);
  SetParam("reactionTime", 0);
  bot->brain.aimInaccuracy = 0.0f;
  gentity* e = Enemy(500, 1000, 0);
  PlayerState& eps = g_clients[5].playerState;
  eps.velocity[1] = 200.0f;
  auto step = [&](float vy) {
    level.time += 50;
    eps.velocity[1] = vy;
    e->entityState.positionTrajectory.delta[1] = vy;
    e->world.origin[1] += vy * 0.05f;
    eps.position[1] = e->world.origin[1];
    AI_GetSentientInfo(bot, e->sentientRec)->lastVisibleTime = level.time;
    Bot_ThinkAim(bot);
  };
  for (int32_t i = 0; i < 20; ++i) step(200.0f);
  // Tracking a steady run: the aim leads by 2 x 50 ms of motion.
  EXPECT_NEAR(bot->brain.aimBase[1], e->world.origin[1] + 200.0f * 0.1f, 1.0f);
  // A new target: its motion is taken on sight and held for the 300 ms response time, so a
  // turn soon after is followed only once that time is over.
  Sentient_SetEnemy(bot->head.sentient, nullptr, false);
  Bot_ThinkAim(bot);
  Sentient_SetEnemy(bot->head.sentient, e, false);
  step(200.0f);
  step(200.0f);
  for (int32_t i = 0; i < 3; ++i) step(-200.0f);
  EXPECT_GT(bot->brain.aimBase[1], e->world.origin[1] + 60.0f);
  // Then the new motion is led again (by up to one more think while its window runs).
  for (int32_t i = 0; i < 6; ++i) step(-200.0f);
  EXPECT_LE(bot->brain.aimBase[1], e->world.origin[1] - 200.0f * 0.1f + 0.5f);
  EXPECT_GE(bot->brain.aimBase[1], e->world.origin[1] - 200.0f * 0.15f - 0.5f);
}

TEST_F(Awareness, LookPriorities) {
  SetParam("reactionTime", 0);
  const float lookAt[3] = {0, 500, 0};
  auto yawOf = [&](void) {
    float angles[3];
    Bot_ChooseLookAngles(bot, angles);
    return angles[1];
  };
  // A forced request (priority 5) wins over everything.
  std::memcpy(bot->brain.lookPoint, lookAt, sizeof(lookAt));
  bot->brain.lookUntil = level.time + 1000;
  bot->brain.lookPriority = 5;
  gentity* e = Enemy(-500, 1000, 0);
  std::memcpy(bot->brain.aimBase, e->world.origin, sizeof(bot->brain.aimBase));
  EXPECT_NEAR(yawOf(), 90.0f, 1.0f);
  // A visible enemy wins over a lower request.
  bot->brain.lookPriority = 3;
  EXPECT_NEAR(std::fabs(yawOf()), 180.0f, 1.0f);
  // Without the enemy the request is followed.
  Sentient_SetEnemy(bot->head.sentient, nullptr, false);
  EXPECT_NEAR(yawOf(), 90.0f, 1.0f);
  // With nothing to look at the view stays.
  bot->brain.lookUntil = level.time - 1;
  g_clients[0].playerState.viewAngles[1] = 33.0f;
  EXPECT_NEAR(yawOf(), 33.0f, 0.001f);
}

TEST_F(Awareness, AGrenadeTargetIsLookedAtBeforeTheEnemyWithTheSolvedPitchNearRelease) {
  constexpr uint32_t kScriptTarget = 0x4;
  SetParam("reactionTime", 0);
  gentity* e = Enemy(500, 1000, 0);
  std::memcpy(bot->brain.aimBase, e->world.origin, sizeof(bot->brain.aimBase));
  const float target[3] = {0, -500, 0};
  std::memcpy(bot->brain.grenadeTarget, target, sizeof(target));
  bot->brain.grenadeBits = kScriptTarget;
  bot->brain.throwPitch = -20.0f;
  float angles[3];
  // Release is due now: the solved pitch, the clear variant's when the arc check found one.
  struct Case {
    float pitchOffset, pitch;
  } cases[] = {{0.0f, -20.0f}, {-26.0f, -26.0f}};
  for (const Case& c : cases) {
    bot->brain.throwPitchOffset = c.pitchOffset;
    bot->brain.lookUntil = level.time + 1000;
    bot->brain.lookPriority = 3;
    Bot_ChooseLookAngles(bot, angles);
    EXPECT_NEAR(angles[1], -90.0f, 1.0f);
    EXPECT_FLOAT_EQ(angles[0], c.pitch);
    EXPECT_EQ(bot->brain.lookUntil, 0);  // the lower request is dropped
  }
  // A forced request still comes first; without the target the enemy is looked at.
  bot->brain.lookPoint[0] = 0;
  bot->brain.lookPoint[1] = 500;
  bot->brain.lookUntil = level.time + 1000;
  bot->brain.lookPriority = 5;
  Bot_ChooseLookAngles(bot, angles);
  EXPECT_NEAR(angles[1], 90.0f, 1.0f);
  bot->brain.lookUntil = 0;
  bot->brain.grenadeBits = 0;
  Bot_ChooseLookAngles(bot, angles);
  EXPECT_NEAR(angles[1], 0.0f, 1.0f);
}

TEST_F(Awareness, LowRequestsJitterAndAPlayerFlagStopsTheBotsOwnLooks) {
  const float lookAt[3] = {0, 500, 0};
  std::memcpy(bot->brain.lookPoint, lookAt, sizeof(lookAt));
  bot->brain.lookPriority = 3;
  float angles[3];
  // A low request wanders by a few degrees now and then; a forced one never does.
  for (int32_t priority : {5, 3}) {
    bot->brain.lookPriority = priority;
    bot->brain.track.lookOffset[0] = bot->brain.track.lookOffset[1] = 0.0f;
    bool wandered = false;
    for (int32_t i = 0; i < 1000 && !wandered; ++i) {
      level.time += 50;
      bot->brain.lookUntil = level.time + 1000;
      Bot_ChooseLookAngles(bot, angles);
      wandered = std::fabs(angles[1] - 90.0f) > 0.01f;
    }
    EXPECT_EQ(wandered, priority <= 4) << priority;
    if (wandered) {
      EXPECT_LE(std::fabs(angles[0]), 5.0f);
      EXPECT_LE(std::fabs(angles[1] - 90.0f), 5.0f);
    }
  }
  // An enemy straight ahead without a path is looked at, unless the player flag forbids it.
  bot->brain.lookUntil = 0;
  const float p[3] = {0, -400, 0};
  gentity* e = Client(5, 2, CLIENT_HUMAN, p);
  Sentient_SetEnemy(bot->head.sentient, e, false);
  g_clients[0].playerState.viewAngles[1] = 33.0f;
  Bot_ChooseLookAngles(bot, angles);
  EXPECT_NEAR(angles[1], -90.0f, 1.0f);
  g_clients[0].playerState.statusFlags |= 0x800u;
  Bot_ChooseLookAngles(bot, angles);
  EXPECT_NEAR(angles[1], 33.0f, 0.001f);
  g_clients[0].playerState.statusFlags &= ~0x800u;
}

// No offset is rolled while the gun cannot be aimed: the hand in weapon states 8 to 12, or a
// throw under way. The offset then starts again from the full inaccuracy.
TEST_F(Awareness, TheAimOffsetRestsWhileTheHandIsBusyOrAThrowIsUnderWay) {
  SetParam("reactionTime", 0);
  bot->brain.aimInaccuracy = 1.0f;
  gentity* e = Enemy(500, 1000, 0);
  g_clients[5].playerState.eyeHeight = 60.0f;
  Bot_ThinkAim(bot);  // takes the target
  struct Case {
    int32_t handState;
    uint32_t grenadeBits;
    bool rolled;
  } cases[] = {{0, 0, true}, {8, 0, false}, {12, 0, false}, {13, 0, true}, {0, 0x1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handState);
    g_clients[0].playerState.weaponHands[0].state = c.handState;
    g_clients[0].playerState.weaponHands[1].state = c.handState;
    bot->brain.grenadeBits = c.grenadeBits;
    bot->brain.track.aimOffsetScale = 5.0f;
    bot->brain.track.nextAimOffsetTime = 0;
    level.time += 50;
    AI_GetSentientInfo(bot, e->sentientRec)->lastVisibleTime = level.time;
    Bot_ThinkAim(bot);
    EXPECT_FLOAT_EQ(bot->brain.track.aimOffsetScale, c.rolled ? 4.0f : 40.0f);
    if (c.grenadeBits) {
      EXPECT_EQ(bot->brain.track.trackMode, 1);  // a throw holds the aim still
    }
  }
  bot->brain.grenadeBits = 0;
}

// A cooked grenade is held only while nobody is watching: an enemy in sight that faces the bot
// makes it let go at once; one looking away, or out of sight, lets it cook (a 3 s fuse, 800 ms
// of flight and a precision of 200: 2000 ms after the throw started).
TEST_F(Awareness, AWatchingEnemyMakesTheBotLetACookedGrenadeGoAtOnce) {
  BotWeaponTable weapons;
  BotWeapon frag;
  frag.type = WEAPTYPE_GRENADE;
  frag.cls = WEAPCLASS_GRENADE;
  frag.inventory = WEAPINVENTORY_OFFHAND;
  frag.offhandClass = 1;
  frag.fuseTime = 3000;
  frag.cookable = true;
  const uint32_t cooked = weapons.Add(frag);
  BotWeaponTable::Give(&g_clients[0].playerState, cooked, 1, 0);
  SetParam("grenadeCookPrecision", 200);
  SetParam("reactionTime", 0);
  gentity* e = Enemy(300, 1000, 0);
  struct Case {
    const char* what;
    float yaw;  // the enemy's facing; the bot stands at the origin, the enemy at +x
    int32_t seenAgo;
    int32_t release;  // after the throw's start
  } cases[] = {
      {"in sight, facing the bot", 180.0f, 0, 0},
      {"in sight, looking away", 0.0f, 0, 2000},
      {"facing the bot, out of sight", 180.0f, 2000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    level.time += 50;
    e->world.angles[1] = c.yaw;
    AI_GetSentientInfo(bot, e->sentientRec)->lastVisibleTime = level.time - c.seenAgo;
    BotBrain& b = bot->brain;
    b.grenadeWeapon = cooked;
    b.grenadeBits = 0x1;  // a lethal throw under way
    b.throwStartTime = level.time;
    b.flightTime = 800;
    b.fireBlockUntil = 0;
    EXPECT_EQ(Bot_GrenadeReleaseTime(bot), level.time + c.release);
  }
  bot->brain.grenadeBits = 0;
}

// A heavy target facing the bot (a vehicle, a helicopter or its rider, a radar juggernaut)
// becomes the danger its paths avoid for two seconds, farther around a helicopter.
TEST_F(Awareness, AJuggernautFacingTheBotIsAPathDanger) {
  constexpr int32_t kRadarJuggernaut = 50;
  SetParam("reactionTime", 0);
  gentity* e = Enemy(300, 1000, 0);
  struct Case {
    bool perk, helicopter;
    float yaw;  // the enemy's facing
    bool danger;
    float radius;
  } cases[] = {{true, false, 180.0f, true, 400.0f},
               {true, false, 0.0f, false, 0.0f},
               {false, false, 180.0f, false, 0.0f},
               {false, true, 180.0f, true, 800.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perk);
    PlayerState& eps = g_clients[5].playerState;
    eps.perks[1] = c.perk ? 1u << (kRadarJuggernaut - 32) : 0u;
    e->entityState.kind = c.helicopter ? ET_HELICOPTER : ET_PLAYER;
    // A helicopter is faced by sight of the periodic update, not of nodes.
    bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].vehicleBits = c.helicopter ? 2u : 0u;
    e->world.angles[1] = c.yaw;
    bot->brain.pathEnemyEntity = NoEntityNumber;
    bot->brain.pathEnemyUntil = 0;
    bot->brain.brainFlags = 0;
    level.time += 50;
    AI_GetSentientInfo(bot, e->sentientRec)->lastVisibleTime = level.time;
    Bot_ThinkAim(bot);
    EXPECT_EQ((bot->brain.brainFlags & 0x10000u) != 0, c.perk || c.helicopter);
    EXPECT_EQ(bot->brain.pathEnemyEntity, c.danger ? G_EntityNumber(e) : NoEntityNumber);
    if (!c.danger) continue;
    EXPECT_FLOAT_EQ(bot->brain.track.pathEnemyRadius, c.radius);
    EXPECT_EQ(bot->brain.pathEnemyUntil, level.time + 2000);
  }
}

// "prefer_melee" asks for the melee approach unless an enemy faces the bot that it should not
// charge (here: one not seen for a while).
TEST_F(Awareness, PreferMeleeAsksForTheMeleeApproach) {
  constexpr uint32_t kPreferMelee = 1u << 11;
  gentity* e = Enemy(400, 10000, 5000);
  struct Case {
    uint32_t flags;
    bool enemy;
    float yaw;
    bool wanted;
  } cases[] = {
      {kPreferMelee, false, 0.0f, true},
      {kPreferMelee, true, 0.0f, true},      // an enemy looking away
      {kPreferMelee, true, 180.0f, false},   // an enemy facing the bot
      {0, false, 0.0f, false},
  };
  for (const Case& c : cases) {
    Sentient_SetEnemy(bot->head.sentient, c.enemy ? e : nullptr, false);
    e->world.angles[1] = c.yaw;
    bot->brain.botFlags = c.flags;
    level.time += 50;
    Bot_ThinkAim(bot);
    EXPECT_EQ((bot->brain.brainFlags & 0x20000u) != 0, c.wanted) << c.flags << " " << c.enemy << " " << c.yaw;
  }
  bot->brain.botFlags = 0;
}

TEST_F(Awareness, BulletAccuracyDoublesTheHipFireRange) {
  SetParam("fireFromHipDist", 300);
  Enemy(500, 1000, 0);
  struct Case {
    bool perk;
    float dist;
    bool hip;
  } cases[] = {{false, 250.0f, true}, {false, 500.0f, false}, {true, 500.0f, true}, {true, 650.0f, false}};
  for (const Case& c : cases) {
    g_clients[0].playerState.perks[0] = c.perk ? 1u : 0u;  // "specialty_bulletaccuracy" is perk 0
    bot->brain.hipFireTime = 0;
    bot->brain.enemyDist = c.dist;
    level.time += 50;
    Bot_ThinkAim(bot);
    EXPECT_EQ(bot->brain.hipFireTime == level.time, c.hip) << c.perk << " " << c.dist;
  }
  g_clients[0].playerState.perks[0] = 0;
}

// A request below priority 5 waits while the bot may not look around (here: sprinting).
TEST_F(Awareness, ALowLookRequestWaitsWhileTheBotMayNotLookAround) {
  const float lookAt[3] = {0, 500, 0};
  std::memcpy(bot->brain.lookPoint, lookAt, sizeof(lookAt));
  g_clients[0].playerState.viewAngles[1] = 33.0f;
  struct Case {
    int32_t priority;
    bool sprinting;
    float yaw;
  } cases[] = {{3, false, 90.0f}, {3, true, 33.0f}, {5, true, 90.0f}};
  for (const Case& c : cases) {
    bot->brain.lookPriority = c.priority;
    bot->brain.lookUntil = level.time + 1000;
    if (c.sprinting) g_clients[0].playerState.moveFlags |= MOVEF_SPRINT;
    else g_clients[0].playerState.moveFlags &= ~MOVEF_SPRINT;
    float angles[3];
    Bot_ChooseLookAngles(bot, angles);
    EXPECT_NEAR(angles[1], c.yaw, 5.0f) << c.priority << " " << c.sprinting;
  }
  g_clients[0].playerState.moveFlags &= ~MOVEF_SPRINT;
}

// Waiting at its spot against an aircraft, the bot keeps looking at the enemy's corner.
TEST_F(Awareness, AtItsAerialSpotTheBotKeepsWatchingTheCorner) {
  gentity* e = Enemy(-500, 10000, 5000);  // long unseen
  bot->brain.aimTarget = G_EntityNumber(e);
  const float corner[3] = {0, 600, 0};
  std::memcpy(bot->brain.enemyCornerPos, corner, sizeof(corner));
  bot->brain.track.cornerLookTime = 0;
  for (const int32_t node : {-1, 2}) {
    bot->brain.aerialTargetNode = node;
    float angles[3];
    Bot_ChooseLookAngles(bot, angles);
    // Without the spot it turns to the enemy itself, having no path.
    EXPECT_NEAR(std::fabs(angles[1]), node >= 0 ? 90.0f : 180.0f, 1.0f) << node;
  }
  bot->brain.aerialTargetNode = -1;
}

// Near the end of its path the bot no longer looks along it.
TEST_F(Awareness, ThePathIsLookedAlongOnlyUntilItsDestination) {
  AIPath& p = bot->head.path;
  p.count = 2;
  Math_Vec3Set(p.waypoints[0].pos, 10, 0, 0);
  Math_Vec3Set(p.waypoints[1].pos, 0, 0, 0);
  Math_Vec3Set(p.goalPos, 10, 0, 0);
  Math_Vec3Set(p.lookDir, 0, 1, 0);
  g_clients[0].playerState.viewAngles[1] = 33.0f;
  for (const float radius : {5.0f, 50.0f}) {
    bot->brain.pathDest.radius = radius;
    float angles[3];
    Bot_ChooseLookAngles(bot, angles);
    EXPECT_NEAR(angles[1], radius < 10.0f ? 90.0f : 33.0f, 0.01f) << radius;
  }
  AIPath_Clear(&p);
}

std::vector<int32_t> g_walkMasks;
void RecordWalk(TraceResult* r, const float*, const float*, const Bounds*, int32_t, int32_t mask, int32_t) {
  *r = {};
  r->fraction = 1.0f;
  g_walkMasks.push_back(mask);
}

// The view step follows the path until its destination; "path_monster_clip" follows it with
// the monster clip mask, for that update only.
TEST_F(Awareness, TheViewStepFollowsThePathWithItsMaskUntilTheDestination) {
  constexpr uint32_t kMonsterClip = 1u << 14;
  constexpr int32_t kOwnMask = 0x10011;
  AIPath& p = bot->head.path;
  const float goal[3] = {400, 0, 0};
  AIPathQuery q = AIPathQuery_Neutral();
  q.path = &p;
  q.startPos = bot->head.entity->world.origin;
  q.goalPos = goal;
  q.entityNum = 0;
  ASSERT_TRUE(AIPath_RunQuery(&q));
  p.clipMask = kOwnMask;
  g_clients[0].playerState.groundEntity = WorldEntityNumber;
  AI_SetWalkTraceFunction(RecordWalk);
  constexpr int32_t kBody = 0x2000000;  // the walk tests leave out the AI body contents
  struct Case {
    uint32_t flags;
    float destRadius;
    int32_t mask;  // 0: no update
  } cases[] = {{0u, 16.0f, kOwnMask}, {kMonsterClip, 16.0f, 0x2820015 & ~kBody}, {0u, 1000.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bot->brain.botFlags = c.flags;
    bot->brain.pathDest.radius = c.destRadius;
    g_walkMasks.clear();
    UserCmd cmd{};
    Bot_UpdateView(bot, &cmd);
    EXPECT_EQ(g_walkMasks.empty(), c.mask == 0);
    for (const int32_t m : g_walkMasks) EXPECT_EQ(m, c.mask);
    EXPECT_EQ(p.clipMask, static_cast<uint32_t>(kOwnMask));
  }
  AI_SetWalkTraceFunction(nullptr);
  bot->brain.botFlags = 0;
  AIPath_Clear(&p);
}

// The command's roll undoes the view's roll offset, except for a linked player, whose link
// gives the roll.
TEST_F(Awareness, TheCommandRollOfALinkedPlayerIsItsRollOffset) {
  PlayerState& ps = g_clients[0].playerState;
  ps.angleOffsets[2] = 10.0f;
  for (const int32_t type : {MOVE_NORMAL, MOVE_LINKED}) {
    ps.moveType = type;
    UserCmd cmd{};
    Bot_UpdateView(bot, &cmd);
    EXPECT_EQ(cmd.aimAngles[2], type == MOVE_LINKED ? 1820 : 65536 - 1820) << type;
  }
  ps.moveType = MOVE_NORMAL;
  ps.angleOffsets[2] = 0.0f;
}

// An enemy in a helicopter has no node: its corner is where it was, while the periodic update
// saw it.
TEST_F(Awareness, AHelicopterRidersCornerIsWhereItWasWhileSeen) {
  gentity* e = Enemy(300, 1000, 0);
  e->world.origin[2] = 200.0f;
  e->entityState.kind = ET_HELICOPTER;
  SentientInfo* info = AI_GetSentientInfo(bot, e->sentientRec);
  AI_SentientInfoSetLastKnownPos(info, e->sentientRec, e->world.origin);
  uint32_t& bits = bot->brain.botSentientInfo[Sentient_GetIndex(e->sentientRec)].vehicleBits;
  for (const uint32_t seen : {0u, 2u}) {
    bits = seen;
    Math_Vec3Set(bot->brain.enemyCornerPos, -1, -1, -1);
    bot->brain.track.cornerLookTime = 0;
    Bot_UpdateEnemyCornerPos(bot);
    EXPECT_EQ(bot->brain.track.cornerLookTime, seen ? level.time : 0) << seen;
    EXPECT_FLOAT_EQ(bot->brain.enemyCornerPos[2], seen ? 200.0f : -1.0f) << seen;
  }
}

// While the bot keeps its aim the offset is rolled anew every 250 to 350 ms, within the
// current scale, and the scale shrinks by a fifth each time.
TEST_F(Awareness, TheAimOffsetIsRerolledAFewTimesASecondAndShrinks) {
  SetParam("reactionTime", 0);
  bot->brain.aimInaccuracy = 1.0f;
  gentity* e = Enemy(500, 1000, 0);
  g_clients[5].playerState.eyeHeight = 60.0f;
  Bot_ThinkAim(bot);  // a new target: the full offset scale, nothing rolled yet
  EXPECT_FLOAT_EQ(bot->brain.track.aimOffsetScale, 40.0f);
  float scale = 40.0f;
  int32_t rolls = 0, lastRoll = 0;
  for (int32_t i = 0; i < 40; ++i) {
    level.time += 50;
    AI_GetSentientInfo(bot, e->sentientRec)->lastVisibleTime = level.time;
    const int32_t due = bot->brain.track.nextAimOffsetTime;
    Bot_ThinkAim(bot);
    if (bot->brain.track.nextAimOffsetTime == due) continue;
    const float* o = bot->brain.aimOffset;
    EXPECT_LE(std::fabs(o[1]), scale + 1e-3f);
    EXPECT_LE(std::fabs(o[2]), 0.5f * scale + 1e-3f);
    if (rolls > 0) {
      EXPECT_GE(level.time - lastRoll, 250);
      EXPECT_LE(level.time - lastRoll, 400);  // the next think after the due time
    }
    scale *= 0.8f;
    EXPECT_NEAR(bot->brain.track.aimOffsetScale, scale, 1e-3f);
    ++rolls;
    lastRoll = level.time;
  }
  EXPECT_GE(rolls, 5);
  EXPECT_LE(rolls, 9);
  EXPECT_LT(bot->brain.track.aimOffsetScale, 40.0f / 3.0f);
}

// The yaw turns by the decay of its rate over a think; from an error of 100 degrees on, the rate
// is cut by error / 180 of itself, to no less than 1 (worked with a rate of 4: 0.2 of the error per
// think in full, 0.05 at the least).
TEST_F(Awareness, TheYawRateIsCutForErrorsOfAHundredDegreesAndMore) {
  SetParam("yawSpeed", 4);
  struct Case {
    float error, turned;
  } cases[] = {{90, 18.0f}, {99, 19.8f}, {100, 8.8889f}, {120, 8.0f}, {150, 7.5f}, {179, 8.95f}};
  for (const Case& c : cases) EXPECT_NEAR(Bot_TurnYaw(bot, 0.0f, c.error, false), c.turned, 0.001f) << c.error;
}

// Without an enemy the remembered threat value decays by 4 a think, down to the floor
// 0x80000005; a player state whose status flags are positive clears it at once.
TEST_F(Awareness, WithoutAnEnemyTheThreatValueDecays) {
  struct Case {
    int32_t before;
    uint32_t statusFlags;
    int32_t after;
  } cases[] = {
      {100, 0, 96},
      {100, 0x2, static_cast<int32_t>(0x80000001u)},
      {static_cast<int32_t>(0x80000006u), 0, static_cast<int32_t>(0x80000002u)},
      {static_cast<int32_t>(0x80000005u), 0, static_cast<int32_t>(0x80000005u)},
  };
  for (const Case& c : cases) {
    bot->brain.threatValue = c.before;
    bot->brain.ps->statusFlags = c.statusFlags;
    Bot_ThinkAim(bot);
    EXPECT_EQ(bot->brain.threatValue, c.after) << c.before;
  }
  bot->brain.ps->statusFlags = 0;
}

// An enemy out of sight that the bot follows "briefly" (track mode 3) is followed for 250 ms
// after the last sighting; then the aim holds still where the motion took it.
TEST_F(Awareness, ABriefFollowOfALostEnemyEndsAfter250Ms) {
  gentity* e = Enemy(500, 1000, 2000);
  AI_GetSentientInfo(bot, e->sentientRec)->visible = 0;
  BotAimTrack& t = bot->brain.track;
  struct Case {
    int32_t since;  // ms since the last aim update
    int32_t mode;
  } cases[] = {{250, 3}, {251, 1}};
  for (const Case& c : cases) {
    bot->brain.aimTarget = G_EntityNumber(e);
    t.trackMode = 3;
    t.aimUpdateTime = level.time - c.since;
    Math_Vec3Set(t.aimPos, 500.0f, 0.0f, 0.0f);
    Math_Vec3Set(t.aimVel, 0.0f, 200.0f, 0.0f);
    Bot_ThinkAim(bot);
    EXPECT_EQ(t.trackMode, c.mode) << c.since;
    if (c.mode == 1) {
      EXPECT_FLOAT_EQ(t.aimPos[1], bot->brain.aimBase[1]);
    }
  }
}

TEST_F(Awareness, SharpTurnsAreSlowed) {
  SetParam("yawSpeed", 100);
  const float small = Bot_TurnYaw(bot, 0.0f, 40.0f, false);
  EXPECT_GT(small, 0.0f);
  EXPECT_FALSE(bot->brain.brainFlags & 0x10u);
  const float large = Bot_TurnYaw(bot, 0.0f, 179.0f, false);
  EXPECT_TRUE(bot->brain.brainFlags & 0x10u);
  EXPECT_LT(large, small);  // an error near 180 degrees turns at the smallest rate
}

}  // namespace
