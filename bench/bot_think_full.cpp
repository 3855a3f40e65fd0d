// One whole think of 18 bots fighting on a node graph over the sample arena (every step built
// so far, with one full path search per frame as the expensive-work token allows), beside the
// same bots' think without movement and fire (steps 1 to 8) as the baseline. The frame_share
// counter is the think's share of the 50 ms server frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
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
#include "ui/match_rules.h"

namespace {

constexpr int32_t kBots = 18;

// A grid of nodes every 200 units over the arena floor, linked to its four neighbours, without
// the places the crates, the low wall, the blocks and the ramp stand on.
std::string ArenaGraph(int32_t* count) {
  std::string text;
  int32_t index[10][10];
  int32_t n = 0;
  for (int32_t i = 0; i < 10; ++i)
    for (int32_t j = 0; j < 10; ++j) {
      const int32_t x = -900 + 200 * i, y = -900 + 200 * j;
      const bool blocked = (y == 300 && (x == -500 || x == -300)) || (x == 500 && y == -500) ||
                           (x == -500 && y == -700) || (x >= 700 && y >= -300 && y <= 100);
      index[i][j] = blocked ? -1 : n++;
      if (!blocked) text += "node 1 " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    }
  for (int32_t i = 0; i < 10; ++i)
    for (int32_t j = 0; j < 10; ++j) {
      if (index[i][j] < 0) continue;
      if (i + 1 < 10 && index[i + 1][j] >= 0)
        text += "link2 " + std::to_string(index[i][j]) + " " + std::to_string(index[i + 1][j]) + "\n";
      if (j + 1 < 10 && index[i][j + 1] >= 0)
        text += "link2 " + std::to_string(index[i][j]) + " " + std::to_string(index[i][j + 1]) + "\n";
    }
  *count = n;
  return text;
}

struct World {
  CmsImageHandle arena;
  std::unique_ptr<PathDataBuilder> graph;
  std::unique_ptr<BotWeaponTable> weapons;
  int32_t nodes = 0;
};

World* Setup() {
  static World* world = nullptr;
  if (world) return world;
  world = new World;
  if (!g_hunk.base) Hunk_Init();
  Hunk_ScratchInit();  // the path search's node gathering takes scratch memory
  world->arena = Bench_InstallSampleArena();
  MatchRules_UseEmptyRecipesForTest(true);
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
  world->graph = std::make_unique<PathDataBuilder>(ArenaGraph(&world->nodes));
  world->graph->StartLevel();
  world->weapons = std::make_unique<BotWeaponTable>();
  BotWeapon rifle;
  const uint32_t w = world->weapons->Add(rifle);
  // Two lines facing each other across the arena floor.
  for (int32_t n = 0; n < kBots; ++n) {
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->entityState.entityNum = n;
    ent->health = 100;
    const int32_t team = 1 + (n & 1);
    const float origin[3] = {static_cast<float>(n * 40 - 360), team == 1 ? -150.0f : 150.0f, 0.0f};
    std::memcpy(ent->world.origin, origin, 12);
    ent->gameClient = &g_clients[n];
    GameClient& c = g_clients[n];
    c.session.connectState = CON_CONNECTED;
    c.session.sessionState = SESS_PLAYING;
    c.playerState.entityNumber = n;
    std::memcpy(c.playerState.position, origin, 12);
    c.playerState.viewAngles[1] = team == 1 ? 90.0f : -90.0f;
    BotWeaponTable::Give(&c.playerState, w, 30, 90);
    c.playerState.currentWeapon = w;
    svs.clients[n].state = CS_ACTIVE;
    svs.clients[n].botKind = CLIENT_BOT;
    svs.clients[n].entity = ent;
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, ent, team);
    ent->sentientRec = s;
    Bot_InitBrain(&g_botClientAI[n], ent);
    g_botClientAI[n].profile.playerCard[0] = 1;  // no card draw during the run
    for (int32_t at : {30, 31, 32, 33}) g_botClientAI[n].profile.params.values[at] = 20.0f;  // turn speeds
  }
  for (int32_t n = 0; n < kBots; ++n) {
    gentity* enemy = &g_entities[n ^ 1];
    Sentient_SetEnemy(g_entities[n].sentientRec, enemy, false);
    SentientInfo* info = AI_GetSentientInfo(&g_botClientAI[n], enemy->sentientRec);
    info->visible = 1;
    info->visibleSinceTime = level.time - 5000;
    info->lastVisibleTime = info->lastSightingTime = info->lastNoticeTime = level.time;
  }
  G_SeedRandom(1);
  return world;
}

void NextFrame() {
  ++level.frameNum;
  level.time += 50;
  fullPathSearchDone = false;
  for (int32_t n = 0; n < kBots; ++n)
    AI_GetSentientInfo(&g_botClientAI[n], g_entities[n ^ 1].sentientRec)->lastVisibleTime = level.time;
}

void FrameShare(benchmark::State& state) {
  state.counters["frame_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.05,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void WholeThinkWithOnePathSearch(benchmark::State& state) {
  World* world = Setup();
  UserCmd cmds[kBots] = {};
  int32_t turn = 0;
  for (auto _ : state) {
    NextFrame();
    // The token holder plans a path across the arena; the others follow theirs.
    AIState* planner = &g_botClientAI[turn];
    float goal[3];
    PathNode_GetOrigin(world->graph->Node(G_RandomIntRange(0, world->nodes)), goal);
    Bot_PathToPoint(planner, goal, &planner->head.path, 0.0f);
    turn = (turn + 1) % kBots;
    for (int32_t n = 0; n < kBots; ++n) Bot_RunThinkSteps(&g_botClientAI[n], &cmds[n], true);
  }
  FrameShare(state);
}
BENCHMARK(WholeThinkWithOnePathSearch)->Unit(benchmark::kMicrosecond);

// The baseline: steps 1 to 8 (sense to weapon switch) of the same bots.
void ThinkWithoutMovement(benchmark::State& state) {
  Setup();
  UserCmd cmds[kBots] = {};
  for (auto _ : state) {
    NextFrame();
    for (int32_t n = 0; n < kBots; ++n) {
      AIState* ai = &g_botClientAI[n];
      Bot_ThinkSense(ai);
      Bot_ThinkSeeSentients(ai);
      Bot_ThinkAimError(ai, &cmds[n]);
      Bot_ThinkEnemy(ai);
      Bot_ThinkAim(ai);
      Bot_ThinkEnemyDistance(ai);
      Bot_ThinkShieldNeed(ai);
      Bot_ThinkWeaponSwitch(ai, &cmds[n]);
    }
  }
  FrameShare(state);
}
BENCHMARK(ThinkWithoutMovement)->Unit(benchmark::kMicrosecond);

}  // namespace
