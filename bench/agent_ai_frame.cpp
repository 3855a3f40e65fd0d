// The animation-class agents' frame: 24 agents under the agent AI walking to goals across a
// built node graph over a floor (each sent to a new corner of the graph when it arrives; the
// path searches are part of the cost), beside the same 24 agents standing idle in the same run. frame_share is the measured work
// as a share of the 50 ms server frame. The machine may be shared: compare within one run.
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
#include "ai_nav/walk_trace_stub.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

constexpr int32_t kAgents = 24, kSide = 20;
constexpr float kSpacing = 96.0f, kLeft = -960.0f;

constexpr const char* kFloor = R"(
name maps/mp/agentbench.d3dbsp
world -4096 -4096 -128 4096 4096 512
material concrete 0x200000 1
box -4096 -4096 -128 4096 4096 0 mat concrete
entity classname worldspawn
)";

bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

// A square grid of nodes, each linked to its four neighbours.
std::string Graph() {
  std::string text;
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c)
      text += "node 1 " + std::to_string(kLeft + kSpacing * c) + " " + std::to_string(kLeft + kSpacing * r) + " 0\n";
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      const int32_t i = r * kSide + c;
      if (c + 1 < kSide) text += "link2 " + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
      if (r + 1 < kSide) text += "link2 " + std::to_string(i) + " " + std::to_string(i + kSide) + "\n";
    }
  return text;
}

struct World {
  CmsImageHandle floor;
  std::unique_ptr<PathDataBuilder> graph;
  gentity* agents[kAgents];
};

// The corners and edge middles the walkers head for, in turn.
int32_t Destination(int32_t k) {
  const int32_t last = kSide - 1, mid = kSide / 2;
  const int32_t spots[8][2] = {{0, 0}, {last, last}, {0, last}, {last, 0}, {mid, 0}, {0, mid}, {last, mid}, {mid, last}};
  const int32_t* s = spots[k & 7];
  return s[1] * kSide + s[0];
}

World* Setup() {
  static World* world = nullptr;
  if (world) return world;
  world = new World;
  if (!g_hunk.base) Hunk_Init();
  Hunk_ScratchInit();  // the path search's node gathering takes scratch memory
  CmsMap map;
  std::string error;
  if (!CMS_BuildFromText(kFloor, &map, &error)) std::abort();
  world->floor = CMS_InstallImage(map);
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
  PathNode_SetTraceFunction(OpenTrace);
  AI_SetWalkTraceFunction(FloorAndWalls);
  world->graph = std::make_unique<PathDataBuilder>(Graph());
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
    PathNode_GetOrigin(world->graph->Node((i * 17) % (kSide * kSide)), origin);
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
  for (auto _ : state) {
    for (int32_t i = 0; i < kAgents; ++i) {
      AIState* ai = Agent_GetAIState(world->agents[i]);
      AgentAIFields& f = ai->agentAI;
      float goal[3];
      PathNode_GetOrigin(world->graph->Node(Destination(next[i])), goal);
      const float dx = world->agents[i]->world.origin[0] - goal[0], dy = world->agents[i]->world.origin[1] - goal[1];
      if (dx * dx + dy * dy < 32.0f * 32.0f) {
        ++arrivals;
        PathNode_GetOrigin(world->graph->Node(Destination(++next[i])), goal);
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
