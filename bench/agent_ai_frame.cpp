// The animation-class agents' frame: 24 agents under the agent AI walking to goals across a
// node graph over the sample arena, their walk and node traces swept through the arena's
// collision (each sent to a new corner or edge of the graph when it arrives; the path searches
// are part of the cost), beside the same 24 agents standing idle on the same map in the same
// run. frame_share is the measured work as a share of the 50 ms server frame. The machine may
// be shared: compare within one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/bots/agent.h"
#include "ai/bots/agent_ai.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "ai_nav/path_data_builder.h"
#include "bench_arena.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

constexpr int32_t kAgents = 24, kSide = 10;
constexpr float kSpacing = 200.0f, kLeft = -900.0f;

float At(int32_t k) { return kLeft + kSpacing * static_cast<float>(k); }

// The arena's floor grid without the spots its crates, low wall, blocks, ramp and the loose
// door-shaped prop stand on.
bool Blocked(int32_t c, int32_t r) {
  const float x = At(c), y = At(r);
  return (y == 300 && (x == -500 || x == -300)) || (x == 500 && y == -500) || (x == -500 && y == -700) ||
         (x >= 700 && y >= -300 && y <= 100) || (x == -900 && y == 900);
}

// A link that would run through the glass pane, the door or a barrel.
bool LinkBlocked(int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
  const float x0 = At(c0), y0 = At(r0), x1 = At(c1), y1 = At(r1);
  return (y0 == 300 && y1 == 300 && x0 == 500 && x1 == 700) || (y0 == -900 && y1 == -900 && x0 == -100 && x1 == 100) ||
         (x0 == -300 && x1 == -300 && y0 == 500 && y1 == 700) || (x0 == 300 && x1 == 300 && y0 == -700 && y1 == -500);
}

struct Grid {
  std::string text;
  int32_t index[kSide][kSide];  // node index by column and row, -1 where blocked
  int32_t count = 0;
};

// Nodes every 200 units over the floor, each linked to its four neighbours.
Grid ArenaGraph() {
  Grid g;
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      g.index[c][r] = Blocked(c, r) ? -1 : g.count++;
      if (g.index[c][r] >= 0) g.text += "node 1 " + std::to_string(At(c)) + " " + std::to_string(At(r)) + " 0\n";
    }
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      const int32_t i = g.index[c][r];
      if (i < 0) continue;
      if (c + 1 < kSide && g.index[c + 1][r] >= 0 && !LinkBlocked(c, r, c + 1, r))
        g.text += "link2 " + std::to_string(i) + " " + std::to_string(g.index[c + 1][r]) + "\n";
      if (r + 1 < kSide && g.index[c][r + 1] >= 0 && !LinkBlocked(c, r, c, r + 1))
        g.text += "link2 " + std::to_string(i) + " " + std::to_string(g.index[c][r + 1]) + "\n";
    }
  return g;
}

struct World {
  CmsImageHandle arena;
  Grid grid;
  std::unique_ptr<PathDataBuilder> graph;
  gentity* agents[kAgents];
};

// The corners and edge middles the walkers head for, in turn (column, row).
int32_t Destination(const World* world, int32_t k) {
  const int32_t spots[8][2] = {{0, 0}, {9, 9}, {1, 9}, {9, 0}, {5, 0}, {0, 5}, {9, 6}, {5, 9}};
  const int32_t* s = spots[k & 7];
  return world->grid.index[s[0]][s[1]];
}

World* Setup() {
  static World* world = nullptr;
  if (world) return world;
  world = new World;
  if (!g_hunk.base) Hunk_Init();
  Hunk_ScratchInit();  // the path search's node gathering takes scratch memory
  world->arena = Bench_InstallSampleArena();
  ScrStr_InitTable();
  level = {};
  level.numEntities = 64;
  level.time = 10000;
  G_ResetEntityPool(0);
  EntHandle_Init();
  Sentient_InitAll();
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
  G_InstallEntitySideCallbacks();  // the movement traces
  static AnimScriptData animData{};
  static BgContext context{};
  context.animScriptData = &animData;
  context.serverThread = true;
  BG_SetContext(&context);
  // The game's own traces through the arena's collision.
  PathNode_SetTraceFunction(nullptr);
  AI_SetWalkTraceFunction(nullptr);
  world->grid = ArenaGraph();
  world->graph = std::make_unique<PathDataBuilder>(world->grid.text);
  world->graph->StartLevel();
  std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
  std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
  for (int32_t i = 0; i < kAgents; ++i) {
    const int32_t n = AI_FIRST_AGENT_ENTITY + i;
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->health = 100;
    ent->entityState.entityNum = n;
    ent->world.number = n;
    ent->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    ent->agentRec = &g_agents[i];
    g_agents[i].state.entityNumber = n;
    g_agents[i].state.team = 1 + (i & 1);
    float origin[3];
    PathNode_GetOrigin(world->graph->Node((i * 17) % world->grid.count), origin);
    G_SetEntityOrigin(ent, origin);
    std::memcpy(g_agents[i].ps.position, origin, sizeof(origin));
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, ent, g_agents[i].state.team);
    ent->sentientRec = s;
    Agent_InitAgentAI(Agent_GetAIState(ent), ent);
    world->agents[i] = ent;
  }
  return world;
}

void FrameShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.05,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Frame(World* world) {
  level.time += 50;
  ++level.frameNum;
  for (gentity* ent : world->agents) Agent_AIFrame(ent);
}

void AgentsFollowingPaths(benchmark::State& state) {
  World* world = Setup();
  int32_t next[kAgents];
  for (int32_t i = 0; i < kAgents; ++i) next[i] = i;
  int64_t arrivals = 0;
  bool arrived[kAgents] = {};
  for (auto _ : state) {
    for (int32_t i = 0; i < kAgents; ++i) {
      AIState* ai = Agent_GetAIState(world->agents[i]);
      AgentAIFields& f = ai->agentAI;
      float goal[3];
      PathNode_GetOrigin(world->graph->Node(Destination(world, next[i])), goal);
      const float dx = world->agents[i]->world.origin[0] - goal[0], dy = world->agents[i]->world.origin[1] - goal[1];
      if (dx * dx + dy * dy < 32.0f * 32.0f) {
        ++arrivals;
        arrived[i] = true;
        PathNode_GetOrigin(world->graph->Node(Destination(world, ++next[i])), goal);
      }
      if (goal[0] != f.goalPos[0] || goal[1] != f.goalPos[1]) {
        std::memcpy(f.goalPos, goal, sizeof(goal));
        f.goalNode = -1;
        f.goalRadius = 16.0f;
      }
      // The sample class's animations hold still: the walkers slide along their paths, as the
      // sample state callback has them (entering the move state resets the mode).
      f.animMode = AGENT_ANIM_CODE_MOVE_SLIDE;
    }
    Frame(world);
  }
  state.counters["arrivals"] = static_cast<double>(arrivals);
  // Every walker reaching goals shows that none is stuck on the arena's geometry.
  int32_t walkers = 0;
  for (bool a : arrived) walkers += a ? 1 : 0;
  state.counters["walkers_arrived"] = walkers;
  FrameShare(state);
}
BENCHMARK(AgentsFollowingPaths)->Unit(benchmark::kMicrosecond);

// The baseline: the same agents with their goals where they stand.
void AgentsStandingStill(benchmark::State& state) {
  World* world = Setup();
  for (gentity* ent : world->agents) {
    AgentAIFields& f = Agent_GetAIState(ent)->agentAI;
    for (int32_t k = 0; k < 3; ++k) f.goalPos[k] = ent->world.origin[k];
    f.goalNode = -1;
    AIPath_Clear(&Agent_GetAIState(ent)->head.path);
  }
  for (auto _ : state) Frame(world);
  FrameShare(state);
}
BENCHMARK(AgentsStandingStill)->Unit(benchmark::kMicrosecond);

}  // namespace
