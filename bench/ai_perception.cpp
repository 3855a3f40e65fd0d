// The AI perception frame with 18 bot clients and 24 other sentients all in view of one
// another on the sample arena, each bot running its visibility sweep, against the same
// number of plain sight traces; and its share of the 50 ms server frame.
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
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

// Bots take entity slots 0 to 17 and the others 18 to 41, so one index below kBots serves the
// entity, client and bot AI arrays alike, and all 42 stay under the 64 set in level.numEntities.
constexpr int32_t kBots = 18;
constexpr int32_t kOthers = 24;

// Builds the shared world on the first call and returns at once afterwards, so both benchmarks
// work on the same entities, and level.time carries on from wherever the earlier run left it.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!g_hunk.base) Hunk_Init();
  Bench_InstallSampleArena();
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
    // Even slots are team 1 at y = -150 and odd slots team 2 at y = 150, with x running from -400
    // to 420. Slot 3, for example, stands at (-340, 150) on team 2. The yaws of 90 and -90 below
    // turn each bot towards the other line.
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
}

// The counts are running totals that no code here resets, so a frame's traces are the difference
// between two calls.
int32_t TotalTraces() {
  int32_t sum = 0;
  for (int32_t n = 0; n < kBots; ++n) sum += g_botClientAI[n].head.sightTraceCount;
  return sum;
}

// Written by PerceptionFrame and read by PlainSightTraces, which therefore has to run second: with
// the initial 0 its loop issues no traces. Registration order below provides for that.
int32_t s_tracesPerFrame;

void PerceptionFrame(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    ++level.frameNum;
    level.time += 50;
    const int32_t before = TotalTraces();
    AI_RunPerceptionFrame();
    for (int32_t n = 0; n < kBots; ++n) AI_UpdateSight(&g_botClientAI[n]);
    // Overwritten on each pass, so the reported counter is the last frame's count, not an average.
    s_tracesPerFrame = TotalTraces() - before;
  }
  state.counters["traces_per_frame"] = s_tracesPerFrame;
}
BENCHMARK(PerceptionFrame)->Unit(benchmark::kMicrosecond);

// The same sight traces the sweep issues in a frame, made directly.
void PlainSightTraces(benchmark::State& state) {
  Setup();
  const Bounds zero{};
  int32_t blocked = 0;
  for (auto _ : state) {
    int32_t left = s_tracesPerFrame;
    // Walks bot and target pairs until the frame's count is used up, wrapping to bot 0 if needed.
    // Each bot has 21 targets of opposite parity, so one full round gives 18 * 21 = 378 traces.
    for (int32_t a = 0; left > 0; a = (a + 1) % kBots)
      for (int32_t b = 0; b < kBots + kOthers && left > 0; ++b) {
        // Equal parity means the same team, which also rules out a bot tracing to itself.
        if ((a & 1) == (b & 1)) continue;
        --left;
        float from[3], to[3];
        std::memcpy(from, g_entities[a].world.origin, 12);
        std::memcpy(to, g_entities[b].world.origin, 12);
        from[2] += 60.0f;
        to[2] += 60.0f;
        int32_t word = 0;
        blocked += SV_TraceWorldAndEntities(&word, from, to, &zero, a, b, AI_SIGHT_MASK & ~AI_CONTENTS_FOLIAGE) != 0;
      }
  }
  // Keeps the summed results in use, so the compiler cannot drop the work as dead.
  benchmark::DoNotOptimize(blocked);
}
BENCHMARK(PlainSightTraces)->Unit(benchmark::kMicrosecond);

}  // namespace
