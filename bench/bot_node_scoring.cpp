// One scored node pick over 512 candidates for each of the fifteen purposes, beside a plain sort
// of the same candidates by distance from the bot in the same run. The candidates are a grid
// of nodes with traffic and exposure data; a bot and an enemy stand on it. The machine may be
// shared: compare within one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_node_pick.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "bench_arena.h"
#include "core/hunk.h"
#include "core/math.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

// The 24 x 24 grid has 576 nodes, enough for 512 different candidates. Its side is 23 * 64 = 1472
// units, so starting at -736 centres it on the origin.
constexpr int32_t kSide = 24, kCandidates = 512;
constexpr float kSpacing = 64.0f, kLeft = -736.0f;

// Gives the same answer for every segment, so callers of this hook get a result that does not
// depend on the arena's geometry.
bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

// A grid linked to its four neighbours, every node with some traffic and exposure.
std::string Graph() {
  std::string text;
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c)
      text += "node 1 " + std::to_string(kLeft + kSpacing * c) + " " + std::to_string(kLeft + kSpacing * r) + " 0\n";
  // The nodes above were written row by row, so i = r * kSide + c matches their order in the text;
  // changing either loop order would link the wrong nodes.
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      const int32_t i = r * kSide + c;
      // Only the next column and next row are linked, which names each pair once. The bound keeps
      // node 23, the end of row 0, from being linked to node 24, the start of row 1.
      if (c + 1 < kSide) text += "link2 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
      if (r + 1 < kSide) text += "link2 " + std::to_string(i) + " " + std::to_string(i + kSide) + "\n";
      text += "traffic " + std::to_string(i) + " " + std::to_string((i * 37) % 256) + "\n";
      std::string expo = "expo " + std::to_string(i) + " 2";
      // The values stay within 0 to 15 and vary by node: node 10 gets 10, 15, 4, 9, 14, 3, 8, 13.
      for (int32_t k = 0; k < 8; ++k) expo += " " + std::to_string((i + k * 5) % 16);
      text += expo + "\n";
      if (i % 3 == 0) text += "sky " + std::to_string(i) + "\n";
    }
  return text;
}

struct World {
  CmsImageHandle arena;
  std::unique_ptr<PathDataBuilder> graph;
  std::vector<BotScoredNode> candidates;
  // Not owned: points at the first entry of g_botClientAI.
  AIState* ai = nullptr;
};

// Built once and never freed, so the graph and arena handle outlive every benchmark run that uses
// them.
World* Setup() {
  static World* world = nullptr;
  if (world) return world;
  world = new World;
  if (!g_hunk.base) Hunk_Init();
  Hunk_ScratchInit();
  world->arena = Bench_InstallSampleArena();
  ScrStr_InitTable();
  level = {};
  level.numEntities = 64;
  level.time = 10000;
  G_ResetEntityPool(0);
  EntHandle_Init();
  Sentient_InitAll();
  std::memset(&svs, 0, sizeof(svs));
  svs.clientCount = 2;
  sv.runState = SS_GAME;
  PathNode_SetTraceFunction(OpenTrace);
  AI_SetWalkTraceFunction(FloorAndWalls);
  world->graph = std::make_unique<PathDataBuilder>(Graph());
  world->graph->StartLevel();
  // A fixed seed starts the random sequence at the same point in every process.
  G_SeedRandom(1);
  // A bot and its enemy on opposite sides of the grid.
  for (int32_t n = 0; n < 2; ++n) {
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->entityState.entityNum = n;
    ent->health = 100;
    // The bot gets node 0 at (-736, -736) and the enemy node 575 at (736, 736), the far corners of
    // the grid.
    const int32_t node = n == 0 ? 0 : kSide * kSide - 1;
    PathNode_GetOrigin(world->graph->Node(node), ent->world.origin);
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, ent, 1 + n);
    ent->sentientRec = s;
    // The nearest node is known from the placement, so it is filled in directly and marked valid.
    s->nearestNode = world->graph->Node(node);
    s->bNearestNodeValid = 1;
    ent->gameClient = &g_clients[n];
    GameClient& c = g_clients[n];
    c.session.connectState = CON_CONNECTED;
    c.session.sessionState = SESS_PLAYING;
    c.playerState.entityNumber = n;
    std::memcpy(c.playerState.position, ent->world.origin, 12);
    svs.clients[n].state = CS_ACTIVE;
    svs.clients[n].botKind = CLIENT_BOT;
    svs.clients[n].entity = ent;
    Bot_InitBrain(&g_botClientAI[n], ent);
  }
  world->ai = &g_botClientAI[0];
  // Has to follow the loop, since the enemy's entity and sentient are only set up in its second
  // pass.
  Sentient_SetEnemy(g_entities[0].sentientRec, &g_entities[1], false);
  // 7 shares no factor with 576, so the 512 picks are all different while their order is
  // scattered: i = 82 gives node 574 and i = 83 wraps to node 5.
  for (int32_t i = 0; i < kCandidates; ++i)
    world->candidates.push_back({PathNode_GetIndex(world->graph->Node((i * 7) % (kSide * kSide))), 0});
  return world;
}

void ScoreNodes(benchmark::State& state) {
  World* world = Setup();
  const int32_t type = static_cast<int32_t>(state.range(0));
  std::vector<BotScoredNode> entries;
  int64_t total = 0;
  for (auto _ : state) {
    // Each pass starts again from the unscored list. The baseline makes the same copy inside its
    // timed loop, so the cost falls on both sides.
    entries = world->candidates;
    BotNodePickRequest r;
    Bot_InitNodePickRequest(world->ai, type, &r);
    // Node 288 is row 12, column 0, on the grid's left edge at (-736, 32). The node and point are
    // set after the request's initialisation so that it cannot overwrite them.
    r.node = PathNode_GetIndex(world->graph->Node(kSide * kSide / 2));
    std::memcpy(r.point, g_entities[1].world.origin, sizeof(r.point));
    Bot_ScoreNodes(entries.data(), kCandidates, &r);
    total += entries[0].score;
  }
  benchmark::DoNotOptimize(total);
}
// The argument is the purpose passed as type, giving a separately reported run for each value from
// 1 to 15.
BENCHMARK(ScoreNodes)->DenseRange(1, 15)->Unit(benchmark::kMicrosecond);

// The baseline: the same candidates sorted by their distance from the bot.
void PlainDistanceSort(benchmark::State& state) {
  World* world = Setup();
  const float* from = g_entities[0].world.origin;
  std::vector<BotScoredNode> entries;
  for (auto _ : state) {
    entries = world->candidates;
    for (BotScoredNode& e : entries) {
      float at[3];
      PathNode_GetOrigin(PathNode_FromIndex(e.node), at);
      // Negated so that the descending sort puts the nearest first: node 7 lies 448 units away and
      // scores -200704. The largest squared distance, corner to corner, is 4333568, well inside
      // int32_t.
      e.score = -static_cast<int32_t>(Math_Vec3DistanceSq(at, from));
    }
    std::sort(entries.begin(), entries.end(), [](const BotScoredNode& a, const BotScoredNode& b) { return a.score > b.score; });
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(PlainDistanceSort)->Unit(benchmark::kMicrosecond);

}  // namespace
