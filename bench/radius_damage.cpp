// One blast over 64 candidate entities, 18 of them players, on the sample arena: its cost as a
// share of the 50 ms server frame, beside the plain sight traces it is built on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_radius_damage.h"
#include "game/world/g_trace.h"
#include "script/scr_string.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

constexpr double kFrameSeconds = 0.05;
const float kBlast[3] = {0.0f, 0.0f, 60.0f};

// These empty handlers fill g_damageScriptCalls, so a blast is timed without any script work for
// damage or kills.
void Drop(gentity*, ScrStringId, int32_t) {}
void NoPlayerDamage(gentity*, gentity*, gentity*, int32_t, int32_t, int32_t, uint32_t, bool, const float*,
                    const float*, int32_t, int32_t) {}
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

CmsImageHandle s_installed;

void Scene() {
  // The arena handle doubles as the "already built" flag, so both benchmarks use the same
  // entities.
  if (s_installed) return;
  if (!g_hunk.base) Hunk_Init();
  MatchRules_UseEmptyRecipesForTest(true);  // no recipe zone: bots and agents are off
  ScrStr_InitTable();
  s_installed = Bench_InstallSampleArena();
  CM_ClearWorldSectors();
  G_ResetEntityPool(0);
  g_damageScriptCalls = {Drop, NoPlayerDamage, NoPlayerDamage, NoKill, NoKill};
  std::memset(g_clients, 0, sizeof(g_clients));
  // Players and props in a ring of radius 150..300 around the blast.
  for (int32_t i = 0; i < 64; ++i) {
    const bool player = i < 18;
    // Players take the fixed slots 0 to 17, the 46 props come from G_Spawn.
    gentity* e = player ? &g_entities[i] : G_Spawn();
    const int32_t n = G_EntityNumber(e);
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->world.number = n;
    e->damageable = 1;
    // About 1.07 billion points, so entities outlast a long run of repeated blasts.
    e->health = 1 << 30;
    if (player) {
      e->gameClient = &g_clients[n];
      e->entityState.kind = ET_PLAYER;
      g_clients[n].session.connectState = CON_CONNECTED;
      g_clients[n].playerState.vehicleEnt = NoEntityNumber;
      g_clients[n].playerState.eyeHeight = 60.0f;
      // Midpoint and half size: a player's box reaches from z 0 to 72, a prop's from 0 to 32.
      e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
      e->world.contents = 0x2000000;
    } else {
      e->world.box = Bounds{{0.0f, 0.0f, 16.0f}, {16.0f, 16.0f, 16.0f}};
      e->world.contents = 1;
    }
    // The step is pi / 8, 16 places to a turn. Entity 5 stands at 112.5 degrees and radius 150 + 1
    // * 40 = 190; entity 21 gets the same place, as angle and radius both repeat after 16.
    const float angle = static_cast<float>(i) * 0.3926991f;
    const float r = 150.0f + static_cast<float>(i % 4) * 40.0f;
    const float origin[3] = {r * std::cos(angle), r * std::sin(angle), 0.0f};
    G_SetEntityOrigin(e, origin);
    if (player) std::memcpy(g_clients[n].playerState.position, origin, sizeof(origin));
    // Linking comes last because it files the entity by the box and origin set above.
    SV_LinkWorldEntity(&e->world);
  }
}

void BM_RadiusDamage64(benchmark::State& state) {
  Scene();
  gentity* attacker = &g_entities[WorldEntityNumber];
  for (auto _ : state) {
    G_RadiusDamage(kBlast, nullptr, attacker, 200.0f, 20.0f, 400.0f, -1.0f, nullptr, nullptr, 5, 0, false);
  }
  // A rate that is inverted yields elapsed time / (iterations * 0.05). For 1000 blasts in 0.5 s
  // that is 0.5 / 50 = 0.01, a fraction of the frame and not a percentage.
  state.counters["frame_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RadiusDamage64);

// The baseline: the 18 x 5 + 46 sight traces a blast may make, alone.
void BM_PlainSightTraces(benchmark::State& state) {
  Scene();
  for (auto _ : state) {
    int32_t clear = 0;
    for (int32_t i = 0; i < 64; ++i) {
      // Relies on G_Spawn handing out consecutive slots from ENTITY_FIRST_GENERAL after the pool
      // reset in Scene, so prop i = 20 is at that base + 2.
      const gentity* e = &g_entities[i < 18 ? i : ENTITY_FIRST_GENERAL + (i - 18)];
      const int32_t points = i < 18 ? 5 : 1;
      for (int32_t p = 0; p < points; ++p) {
        // A player's five points rise from the origin in steps of 10, up to 40; a prop has just
        // its origin. That makes 136 traces per iteration.
        float to[3] = {e->world.origin[0], e->world.origin[1], e->world.origin[2] + 10.0f * static_cast<float>(p)};
        clear += G_SightTraceClear(kBlast, to, G_EntityNumber(e), NoEntityNumber, RADIUS_DAMAGE_CONTENTS, 0);
      }
    }
    benchmark::DoNotOptimize(clear);
  }
}
BENCHMARK(BM_PlainSightTraces);

}  // namespace
