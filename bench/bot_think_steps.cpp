// One think of 18 bots through the first six steps (sense, see, view and inaccuracy, enemy,
// aim, enemy distance) with their enemies in view on the sample arena, beside the same bots'
// perception frame as the baseline; and its share of the 50 ms server frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_arena.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "collision/cm_trace.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "game/players/p_game_client.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

constexpr int32_t kBots = 18;
constexpr int32_t kOthers = 24;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!g_hunk.base) Hunk_Init();
  static CmsImageHandle arena = Bench_InstallSampleArena();
  (void)arena;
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
  // Two lines facing each other across the arena floor.
  for (int32_t n = 0; n < kBots + kOthers; ++n) {
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->entityState.entityNum = n;
    ent->health = 100;
    const int32_t team = 1 + (n & 1);
    const float origin[3] = {static_cast<float>(n * 20 - 400), team == 1 ? -150.0f : 150.0f, 40.0f};
    std::memcpy(ent->world.origin, origin, 12);
    if (n < kBots) {
      ent->gameClient = &g_clients[n];
      g_clients[n].session.connectState = CON_CONNECTED;
      g_clients[n].playerState.entityNumber = n;
      std::memcpy(g_clients[n].playerState.position, origin, 12);
      g_clients[n].playerState.viewAngles[1] = team == 1 ? 90.0f : -90.0f;
      svs.clients[n].state = CS_ACTIVE;
      svs.clients[n].botKind = CLIENT_BOT;
      svs.clients[n].entity = ent;
    }
    Sentient* s = Sentient_Alloc(n < kBots ? SENTIENT_CLIENT_LIKE : SENTIENT_NON_CLIENT);
    Sentient_Attach(s, ent, team);
    ent->sentientRec = s;
    if (n < kBots) {
      Bot_InitBrain(&g_botClientAI[n], ent);
      g_botClientAI[n].profile.playerCard[0] = 1;  // no card draw during the run
    }
  }
  // Every bot has the nearest of the other line as its enemy, seen long enough to react.
  for (int32_t n = 0; n < kBots; ++n) {
    gentity* enemy = &g_entities[n ^ 1];
    Sentient_SetEnemy(g_entities[n].sentientRec, enemy, false);
    SentientInfo* info = AI_GetSentientInfo(&g_botClientAI[n], enemy->sentientRec);
    info->visible = 1;
    info->visibleSinceTime = level.time - 5000;
    info->lastVisibleTime = info->lastSightingTime = info->lastNoticeTime = level.time;
  }
}

void ThinkStepsOneToSix(benchmark::State& state) {
  Setup();
  UserCmd cmd{};
  for (auto _ : state) {
    ++level.frameNum;
    level.time += 50;
    for (int32_t n = 0; n < kBots; ++n) {
      AIState* ai = &g_botClientAI[n];
      AI_GetSentientInfo(ai, g_entities[n ^ 1].sentientRec)->lastVisibleTime = level.time;
      Bot_ThinkSense(ai);
      Bot_ThinkSeeSentients(ai);
      Bot_ThinkAimError(ai, &cmd);
      Bot_ThinkEnemy(ai);
      Bot_ThinkAim(ai);
      Bot_ThinkEnemyDistance(ai);
    }
  }
}
BENCHMARK(ThinkStepsOneToSix)->Unit(benchmark::kMicrosecond);

// The baseline: the same bots' perception frame with each bot's visibility sweep, as the
// perception benchmark measures it.
void PerceptionFrame(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    ++level.frameNum;
    level.time += 50;
    AI_RunPerceptionFrame();
    for (int32_t n = 0; n < kBots; ++n) AI_UpdateSight(&g_botClientAI[n]);
  }
}
BENCHMARK(PerceptionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
