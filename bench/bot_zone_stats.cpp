// The per-frame zone recount plus the expensive-work token holder's goal and path choice, for
// 18 bots and 24 agents on a built 2,000-node graph with 64 zones, beside a plain recount of
// members per zone over the same sentients and zones in the same run. frame_share is the
// measured work as a share of the 50 ms server frame. The machine may be shared: compare
// within one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_path_data.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_zone_stats.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "bench_arena.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

namespace {

constexpr int32_t kBots = 18, kAgents = 24, kColumns = 50, kRows = 40, kZoneSide = 8;
constexpr int32_t kNodes = kColumns * kRows, kZones = kZoneSide * kZoneSide;
constexpr float kSpacing = 56.0f, kLeft = -1380.0f, kBottom = -1100.0f;

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

int32_t ZoneOf(int32_t column, int32_t row) {
  return (row * kZoneSide / kRows) * kZoneSide + column * kZoneSide / kColumns;
}

// A grid of nodes linked to its four neighbours, cut into 8 x 8 zones whose zone nodes stand
// at the blocks' centres, each linked to its neighbouring zones.
std::string Graph() {
  std::string text;
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kColumns; ++c)
      text += "node 1 " + std::to_string(kLeft + kSpacing * c) + " " + std::to_string(kBottom + kSpacing * r) + " 0\n";
  for (int32_t z = 0; z < kZones; ++z) {
    const float x = kLeft + kSpacing * (static_cast<float>(z % kZoneSide) + 0.5f) * kColumns / kZoneSide;
    const float y = kBottom + kSpacing * (static_cast<float>(z / kZoneSide) + 0.5f) * kRows / kZoneSide;
    text += "node 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
  }
  text += "zones " + std::to_string(kZones) + "\n";
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kColumns; ++c) {
      const int32_t i = r * kColumns + c;
      text += "zone " + std::to_string(i) + " " + std::to_string(ZoneOf(c, r)) + "\n";
      if (c + 1 < kColumns) text += "link2 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
      if (r + 1 < kRows) text += "link2 " + std::to_string(i) + " " + std::to_string(i + kColumns) + "\n";
    }
  for (int32_t z = 0; z < kZones; ++z) {
    text += "zone " + std::to_string(kNodes + z) + " " + std::to_string(z) + "\n";
    if (z % kZoneSide + 1 < kZoneSide) text += "link2 " + std::to_string(kNodes + z) + " " + std::to_string(kNodes + z + 1) + "\n";
    if (z / kZoneSide + 1 < kZoneSide)
      text += "link2 " + std::to_string(kNodes + z) + " " + std::to_string(kNodes + z + kZoneSide) + "\n";
  }
  return text;
}

struct World {
  CmsImageHandle arena;
  std::unique_ptr<PathDataBuilder> graph;
};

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
  svs.clientCount = kBots;
  sv.runState = SS_GAME;
  aiGameTypeIndex = 0;
  PathNode_SetTraceFunction(OpenTrace);
  AI_SetWalkTraceFunction(FloorAndWalls);
  Bot_AllocPathData();
  world->graph = std::make_unique<PathDataBuilder>(Graph());
  world->graph->StartLevel();
  Bot_InitMapNodeData();
  G_SeedRandom(1);
  for (int32_t n = 0; n < kBots + kAgents; ++n) {
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->entityState.entityNum = n;
    ent->health = 100;
    const int32_t team = 1 + (n & 1);
    const int32_t node = G_RandomIntRange(0, kNodes);
    PathNode_GetOrigin(world->graph->Node(node), ent->world.origin);
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, ent, team);
    ent->sentientRec = s;
    s->nearestNode = world->graph->Node(node);
    s->bNearestNodeValid = 1;
    if (n < kBots) {
      ent->gameClient = &g_clients[n];
      GameClient& c = g_clients[n];
      c.session.connectState = CON_CONNECTED;
      c.session.sessionState = SESS_PLAYING;
      c.playerState.entityNumber = n;
      std::memcpy(c.playerState.position, ent->world.origin, 12);
      c.playerState.groundEntity = ENTITY_COUNT - 2;
      svs.clients[n].state = CS_ACTIVE;
      svs.clients[n].botKind = CLIENT_BOT;
      svs.clients[n].entity = ent;
      Bot_InitBrain(&g_botClientAI[n], ent);
      g_botClientAI[n].profile.params.values[27] = 24.0f;  // "goalRadius"
    } else {
      s->ai = &g_agentAI[n - kBots];  // the agents' AI knowledge takes part in the recount
    }
  }
  // Every AI noticed a few enemies some time ago, in the zones they stood in then.
  for (int32_t n = 0; n < kBots + kAgents; ++n) {
    AIState* ai = g_entities[n].sentientRec->ai;
    if (!ai) continue;
    for (int32_t k = 1; k < 8; k += 2) {
      const Sentient* other = g_entities[(n + k) % (kBots + kAgents)].sentientRec;
      SentientInfo* info = AI_GetSentientInfo(ai, other);
      info->lastNoticeTime = level.time - 1500 * k;
      info->nearestNodeAtNotice = other->nearestNode;
    }
  }
  return world;
}

void FrameShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.05,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ZoneStatsAndTokenHolderGoalChoice(benchmark::State& state) {
  World* world = Setup();
  UserCmd cmd{};
  int32_t turn = 0;
  int64_t planned = 0;
  for (auto _ : state) {
    ++level.frameNum;
    level.time += 50;
    fullPathSearchDone = false;
    Bot_UpdateZoneStats();
    // The token holder takes a new goal across the map and chooses its path to it.
    AIState* holder = &g_botClientAI[turn];
    expensiveAICursor = turn;
    Bot_StopPath(holder);
    holder->brain.lastPathFailTime = holder->brain.lastPathRequestTime = 0;
    PathNode_GetOrigin(world->graph->Node(G_RandomIntRange(0, kNodes)), holder->brain.goal.position);
    holder->brain.goal.priority = BOT_GOAL_GUARD;
    holder->brain.goal.radius = 24.0f;
    Bot_ThinkGoal(holder, &cmd);
    planned += AIPath_HasPath(&holder->head.path) ? 1 : 0;
    turn = (turn + 1) % kBots;
  }
  // The share of frames in which the holder came away with a path.
  state.counters["planned"] = static_cast<double>(planned) / static_cast<double>(state.iterations());
  FrameShare(state);
}
BENCHMARK(ZoneStatsAndTokenHolderGoalChoice)->Unit(benchmark::kMicrosecond);

// The baseline: a plain recount of each team's living members per zone.
void PlainRecount(benchmark::State& state) {
  Setup();
  static uint8_t counts[kZones][2];
  for (auto _ : state) {
    std::memset(counts, 0, sizeof(counts));
    for (int32_t z = 0; z < kZones; ++z)
      for (int32_t n = 0; n < kBots + kAgents; ++n) {
        const Sentient* s = g_entities[n].sentientRec;
        if (g_entities[n].health > 0 && PathNode_GetZone(s->nearestNode) == z) ++counts[z][s->eTeam - 1];
      }
    benchmark::DoNotOptimize(counts);
  }
  FrameShare(state);
}
BENCHMARK(PlainRecount)->Unit(benchmark::kMicrosecond);

}  // namespace
