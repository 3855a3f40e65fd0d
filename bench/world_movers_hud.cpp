// Two per-frame duties of the game world, each to be read against the 50 ms frame: the HUD
// element copy for 18 clients with all 1,024 elements in use (half archived, mixed owners and
// teams) beside a plain copy of the same 45 blocks per client; and one frame of 32 script
// movers on the sample arena carrying 18 riders and 64 resting items.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_arena.h"
#include "core/hunk.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/items/g_hudelem.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/missiles/g_mover.h"
#include "game/world/missiles/g_mover_riders.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

constexpr int32_t kClients = 18;

void FillHudElems() {
  std::memset(g_hudelems, 0, sizeof(g_hudelems));
  for (int32_t i = 0; i < HUDELEM_COUNT; ++i) {
    const int32_t owner = i % 3 == 0 ? i % kClients : HUDELEM_ALL_CLIENTS;
    hudelem* e = G_AllocHudElem(owner, i % 4 == 1 ? 1 + (i / 4) % 2 : 0);
    e->archived = i % 2;
    e->elem.value = static_cast<float>(i);
  }
  for (int32_t c = 0; c < kClients; ++c) g_clients[c].session.netInfo.team = 1 + c % 2;
}

void BM_HudElemsPerFrame(benchmark::State& state) {
  FillHudElems();
  for (auto _ : state) {
    for (int32_t c = 0; c < kClients; ++c) G_UpdateClientHudElemsFor(&g_clients[c], c, 3);
    benchmark::ClobberMemory();
  }
  state.SetLabel("goal: under 1% of a 50 ms frame (500 us)");
}
BENCHMARK(BM_HudElemsPerFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the same 45 blocks per client copied without any visibility rule.
void BM_HudElemsPlainCopy(benchmark::State& state) {
  FillHudElems();
  for (auto _ : state) {
    for (int32_t c = 0; c < kClients; ++c) {
      PlayerState* ps = &g_clients[c].playerState;
      for (int32_t i = 0; i < HUDELEM_CURRENT; ++i) G_PlayerHudCurrent(ps)[i] = g_hudelems[i].elem;
      for (int32_t i = 0; i < HUDELEM_ARCHIVED; ++i) G_PlayerHudArchived(ps)[i] = g_hudelems[HUDELEM_CURRENT + i].elem;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_HudElemsPlainCopy)->Unit(benchmark::kMicrosecond);

CmsImageHandle s_arena;
gentity* s_movers[32];
gentity* s_items[64];

void SetUpMoverWorld() {
  // The benchmark may be entered more than once; the world is built the first time only.
  static bool built = false;
  if (built) return;
  built = true;
  if (!g_hunk.base) Hunk_Init();
  ScrStr_InitTable();
  s_arena = Bench_InstallSampleArena();
  // Pushes notify the script side of riders pushed or stuck.
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  G_InstallEntitySideCallbacks();
  level = {};
  level.time = 10000;
  level.maxClients = kClients;
  G_ResetEntityPool(0);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
  // 32 doors on a grid, sliding sideways; a rider on each of the first 18, two items on each.
  for (int32_t i = 0; i < 32; ++i) {
    gentity* m = G_Spawn();
    m->entityState.kind = ET_SCRIPTMOVER;
    m->world.shape = WORLD_SHAPE_INLINE;
    m->world.modelIndex = 1;
    const float origin[3] = {-1000.0f + 250.0f * static_cast<float>(i % 8), -800.0f + 400.0f * static_cast<float>(i / 8),
                             0.0f};
    G_SetEntityOrigin(m, origin);
    SV_ApplyBrushModelBounds(&m->world);
    Trajectory& t = m->entityState.positionTrajectory;
    t.type = 4;  // back and forth
    t.startTime = level.time;
    t.duration = 4000;
    std::memcpy(t.base, origin, sizeof(origin));
    t.delta[0] = 40.0f;
    s_movers[i] = m;
    for (int32_t k = 0; k < 2; ++k) {
      gentity* item = G_Spawn();
      item->entityState.kind = ET_ITEM;
      item->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
      item->world.contents = 0x100;
      const float at[3] = {origin[0], origin[1] - 40.0f + 80.0f * static_cast<float>(k), 129.0f};
      G_SetEntityOrigin(item, at);
      item->entityState.typeWords[32 - 21] = G_EntityNumber(m);
      EntHandle_Set(&item->carrierEntity, m);
      SV_LinkWorldEntity(&item->world);
      s_items[2 * i + k] = item;
    }
  }
  for (int32_t c = 0; c < kClients; ++c) {
    gentity* p = &g_entities[c];
    p->isLive = 1;
    p->entityState.kind = ET_PLAYER;
    p->world.number = c;
    p->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
    p->world.contents = 0x2000000;
    p->moveClipMask = 0x2810011;
    p->gameClient = &g_clients[c];
    PlayerState& ps = g_clients[c].playerState;
    ps.entityNumber = c;
    ps.moverEnt = G_EntityNumber(s_movers[c]);
    ps.groundEntity = ps.moverEnt;
    const float feet[3] = {s_movers[c]->world.origin[0], s_movers[c]->world.origin[1], 128.125f};
    G_SetEntityOrigin(p, feet);
    std::memcpy(ps.position, feet, sizeof(feet));
    SV_LinkWorldEntity(&p->world);
  }
}

void BM_MoverFrame(benchmark::State& state) {
  SetUpMoverWorld();
  for (auto _ : state) {
    level.previousTime = level.time;
    level.time += 50;
    ++level.frameNum;
    G_ClearRiders();
    for (gentity* m : s_movers) G_RunMover(m);
    G_MoveRiders();
    for (gentity* item : s_items)
      if (item->isLive) G_RunItem(item);
    benchmark::ClobberMemory();
  }
  state.SetLabel("goal: under 2% of a 50 ms frame (1000 us)");
}
BENCHMARK(BM_MoverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
