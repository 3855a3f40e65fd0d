// One game frame with the 18 client slots in use and 2,048 entities in use: thinkers that
// think every frame, tag-linked children, event entities and 256 trigger activations queued
// before each frame. The "idle" run is the same frame over the same clients with no other
// entity in use and nothing queued, so the difference between the two is the game world's own
// entity run and trigger passes. "frame_share" is a run's share of the 50 ms server frame;
// the goal for the difference is below 0.03.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_main.h"
#include "game/world/g_services.h"
#include "game/world/g_tag_link.h"
#include "physics/phys_object.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_world.h"

namespace {

constexpr int32_t kClients = 18;
constexpr int32_t kTriggers = 256;
constexpr double kFrameSeconds = 0.05;

TagLink s_links[ENTITY_COUNT];

// Stands in for the kinds' own thinks: think again next frame.
void Think(gentity* ent) { ent->nextThinkTime = level.time + 50; }

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  Cmd_Init();
  Dvar_Init();
  Hunk_Init();
  Hunk_ScratchInit();
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  Phys_RegisterDvars();
  Phys_InitServerWorlds();
  g_entityHandlers[ENT_HANDLER_PLAIN].onThink = Think;
  // The server side's traces and entity reads, as the game start installs them.
  G_InstallEntitySideCallbacks();
}

// The clients, then (when busy) every other entity number: a mix of thinkers, children linked
// to the thinker before them and event entities that outlive the run.
void BuildLevel(bool busy) {
  level = {};
  G_ResetEntityPool(0);
  std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
  level.clients = g_clients;
  level.maxClients = kClients;
  level.time = 1000;
  for (int32_t c = 0; c < kClients; ++c) {
    gentity* ent = &g_entities[c];
    G_InitEntityState(ent);
    ent->gameClient = &g_clients[c];
    g_clients[c].session.connectState = CON_CONNECTED;
  }
  if (!busy) return;
  level.numEntities = ENTITY_COUNT;
  SV_RegisterGameArrays(&g_entities[0].world, level.numEntities, static_cast<int32_t>(sizeof(gentity)), level.clients,
                        static_cast<int32_t>(sizeof(GameClient)));
  for (int32_t n = kClients; n < ENTITY_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    G_InitEntityState(ent);
    ent->handlerRow = ENT_HANDLER_PLAIN;
    ent->nextThinkTime = level.time;
    switch (n % 4) {
      case 1:
        s_links[n] = {};
        s_links[n].parent = &g_entities[n - 1];
        ent->tagLink = &s_links[n];
        break;
      case 3:
        ent->releaseAfterEvent = 1;
        ent->serverEventTime = 0x7FFFFFFF;
        break;
      default:
        break;
    }
  }
}

void QueueTriggers() {
  level.pendingTriggerCount = 0;
  for (int32_t i = 0; i < kTriggers; ++i) {
    const int32_t trigger = kClients + 4 * (i % 64);
    const int32_t activator = i % kClients;
    TriggerActivation& a = level.pendingTriggers[level.pendingTriggerCount++];
    a.triggerNum = static_cast<uint16_t>(trigger);
    a.activatorNum = static_cast<uint16_t>(activator);
    a.triggerGeneration = g_entities[trigger].releaseCount;
    a.activatorGeneration = g_entities[activator].releaseCount;
  }
}

void RunFrames(benchmark::State& state, bool busy) {
  Setup();
  BuildLevel(busy);
  int32_t time = level.time;
  double seconds = 0.0;
  for (auto _ : state) {
    if (busy) QueueTriggers();
    time += 50;
    const auto start = std::chrono::steady_clock::now();
    G_RunLevelFrame(time);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["frame_share"] = seconds / static_cast<double>(state.iterations()) / kFrameSeconds;
}

void BM_LevelFrame(benchmark::State& state) { RunFrames(state, true); }
void BM_LevelFrameIdle(benchmark::State& state) { RunFrames(state, false); }

BENCHMARK(BM_LevelFrameIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
