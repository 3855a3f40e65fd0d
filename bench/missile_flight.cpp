// Missiles over the sample arena: one frame of 200 flying missiles (bouncing grenades, rockets
// that drift, guided rockets) as a share of the 50 ms server frame, and one landing prediction
// over a 60 s fuse beside the same number of plain point traces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/hunk.h"
#include "core/math.h"
#include "database/assets/weapons.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"
#include "game/world/missiles/g_missile.h"
#include "game/world/missiles/g_missile_flight.h"
#include "game/world/missiles/g_missile_prediction.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

constexpr double kFrameSeconds = 0.05;
constexpr int32_t kMissiles = 200;
constexpr size_t kProjectile = 1768;

// Weapons laid straight into the registry: 1 a frag grenade, 2 a drifting rocket, 3 a guided
// rocket.
alignas(16) uint8_t s_defs[4][sizeof(WeaponDef)];
alignas(16) uint8_t s_headers[4][sizeof(WeaponCompleteDef)];
float s_bounce[31];

void Define(int32_t index, int32_t type, int32_t weaponClass) {
  uint8_t* d = s_defs[index];
  BG_SetRecordValue<int32_t>(d, wd::kWeaponType, type);
  BG_SetRecordValue<int32_t>(d, wd::kWeaponClass, weaponClass);
  BG_SetRecordValue<float>(d, wd::kFireTimeScale, 1.0f);
  BG_SetRecordValue<float>(d, wd::kRangeScale, 1.0f);
  BG_SetRecordValue<const float*>(d, wd::kParallelBounce, s_bounce);
  BG_SetRecordValue<const float*>(d, wd::kPerpendicularBounce, s_bounce);
  BG_SetRecordValue<WeaponDef*>(s_headers[index], wcd::kDef, reinterpret_cast<WeaponDef*>(d));
  bg_weaponRegistry.completeDefs[index] = reinterpret_cast<WeaponCompleteDef*>(s_headers[index]);
  bg_weaponRegistry.defs[index] = reinterpret_cast<WeaponDef*>(d);
}

void Weapons() {
  for (float& f : s_bounce) f = 0.4f;
  Define(0, 0, 0);
  Define(1, WEAPTYPE_GRENADE, WEAPCLASS_GRENADE);
  BG_SetRecordValue<int32_t>(s_defs[1], wd::kOffhandClass, 1);
  BG_SetRecordValue<int32_t>(s_defs[1], kProjectile + 0, 256);
  BG_SetRecordValue<int32_t>(s_defs[1], kProjectile + 4, 100);
  BG_SetRecordValue<uint8_t>(s_defs[1], wd::kMissileFlags + wd::kRolls, 1);
  for (int32_t i : {2, 3}) {
    Define(i, WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER);
    BG_SetRecordValue<int32_t>(s_defs[i], kProjectile + 24, 1500);  // speed
    BG_SetRecordValue<float>(s_defs[i], kProjectile + 36, 60.0f);    // lifetime
    BG_SetRecordValue<uint8_t>(s_defs[i], wd::kFlags + wd::kExplodesOnImpact, 1);
  }
  BG_SetRecordValue<float>(s_defs[2], wd::kDriftAcceleration, 40.0f);
  BG_SetRecordValue<float>(s_defs[2], 2168, 0.25f);  // wander interval
  BG_SetRecordValue<float>(s_defs[2], 2172, 6.0f);   // wander amplitude
  BG_SetRecordValue<int32_t>(s_defs[3], wd::kGuidanceType, 1);
  BG_SetRecordValue<float>(s_defs[3], wd::kSteeringAcceleration, 3000.0f);
  bg_weaponRegistry.count = 4;
}

void Drop(gentity*, ScrStringId, int32_t) {}
void NoPlayerDamage(gentity*, gentity*, gentity*, int32_t, int32_t, int32_t, uint32_t, bool, const float*,
                    const float*, int32_t, int32_t) {}
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

CmsImageHandle s_installed;

void Scene() {
  if (s_installed) return;
  if (!g_hunk.base) Hunk_Init();
  MatchRules_UseEmptyRecipesForTest(true);  // no recipe zone: bots and agents are off
  ScrStr_InitTable();
  // The notifies of hits and explosions go to the script runtime.
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  s_installed = Bench_InstallSampleArena();
  // Without a world centre the world bounds are empty and every missile is clamped to the origin.
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
  Weapons();
  g_damageScriptCalls = {Drop, NoPlayerDamage, NoPlayerDamage, NoKill, NoKill};
}

void Reset() {
  for (int32_t n = 0; n < ENTITY_COUNT; ++n)
    if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
  CM_ClearWorldSectors();
  G_ResetEntityPool(0);
  level.time = 1000;
  level.previousTime = 950;
}

// Grenades thrown up and out, rockets flat across the arena; fuses far enough off that every
// missile still flies in the measured frame.
std::vector<gentity*> Launch() {
  std::vector<gentity*> out;
  for (int32_t i = 0; i < kMissiles; ++i) {
    const float a = static_cast<float>(i) * 0.0314159f;
    const float start[3] = {static_cast<float>(i % 20) * 40.0f - 400.0f, static_cast<float>(i / 20) * 40.0f - 200.0f,
                            120.0f};
    const float dir[3] = {std::cos(a), std::sin(a), 0.05f};
    if (i % 2 == 0) {
      const float velocity[3] = {dir[0] * 400.0f, dir[1] * 400.0f, 300.0f};
      out.push_back(G_SpawnGrenade(nullptr, start, velocity, 1, false, 50000));
    } else {
      const float none[3] = {0.0f, 0.0f, 0.0f};
      out.push_back(G_LaunchRocket(nullptr, (i % 4 == 1) ? 2u : 3u, start, dir, none, nullptr, true));
    }
  }
  return out;
}

void BM_MissileFrame200(benchmark::State& state) {
  Scene();
  Reset();
  std::vector<gentity*> missiles = Launch();
  int32_t frames = 0;
  for (auto _ : state) {
    // Every 20 frames the missiles start over, so the frame measured is always of flying ones.
    if (++frames % 20 == 0) {
      state.PauseTiming();
      Reset();
      missiles = Launch();
      state.ResumeTiming();
    }
    level.previousTime = level.time;
    level.time += 50;
    for (gentity* m : missiles)
      if (m->isLive && m->entityState.kind == ET_MISSILE) G_RunMissile(m);
  }
  state.counters["frame_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MissileFrame200);

// The baseline: one point trace per missile over a frame's move, from the same launch points.
void BM_PlainMissileTraces200(benchmark::State& state) {
  Scene();
  Reset();
  std::vector<gentity*> missiles = Launch();
  for (auto _ : state) {
    float sum = 0.0f;
    for (gentity* m : missiles) {
      float end[3];
      Math_Vec3MA(m->world.origin, 0.05f, m->entityState.positionTrajectory.delta, end);
      end[2] -= 1.0f;
      TraceResult tr;
      G_TraceWorldPoint(&tr, m->world.origin, end, G_EntityNumber(m), MISSILE_CLIP_MASK, nullptr);
      sum += tr.fraction;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["frame_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainMissileTraces200);

// One prediction of a grenade with a 60 s fuse, thrown into the scene as it stands.
void PredictLanding(benchmark::State& state) {
  const float start[3] = {0.0f, 0.0f, 200.0f}, velocity[3] = {300.0f, 100.0f, 400.0f};
  gentity* g = G_SpawnGrenade(nullptr, start, velocity, 1, false, 60000);
  int64_t steps = 0;
  for (auto _ : state) {
    float at[3];
    int32_t time = 0;
    benchmark::DoNotOptimize(G_PredictMissileLanding(g, 60000, at, true, &time));
    steps = (time - level.time) / 50;
  }
  state.counters["steps"] = static_cast<double>(steps);
}

void BM_LandingPrediction60s(benchmark::State& state) {
  Scene();
  Reset();
  PredictLanding(state);
}
BENCHMARK(BM_LandingPrediction60s);

// The same prediction with other grenades lying in the arena, so the entities of the sectors
// along the arc are met on every trace as in a match.
void LayGrenades() {
  const float still[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 16; ++i) {
    const float at[3] = {static_cast<float>(i % 4) * 300.0f - 450.0f, static_cast<float>(i / 4) * 300.0f - 450.0f,
                         2.0f};
    G_SpawnGrenade(nullptr, at, still, 1, false, 60000);
  }
}

void BM_LandingPrediction60sAmongEntities(benchmark::State& state) {
  Scene();
  Reset();
  LayGrenades();
  PredictLanding(state);
}
BENCHMARK(BM_LandingPrediction60sAmongEntities);

// The baseline: as many point traces along the same arc as the prediction stepped.
void BM_PlainArcTraces(benchmark::State& state) {
  Scene();
  Reset();
  if (state.range(0)) LayGrenades();
  const float start[3] = {0.0f, 0.0f, 200.0f}, velocity[3] = {300.0f, 100.0f, 400.0f};
  gentity* g = G_SpawnGrenade(nullptr, start, velocity, 1, false, 60000);
  float at[3];
  int32_t time = 0;
  G_PredictMissileLanding(g, 60000, at, true, &time);
  const int32_t steps = (time - level.time) / 50;
  for (auto _ : state) {
    float prev[3] = {start[0], start[1], start[2]};
    float hits = 0.0f;
    for (int32_t s = 1; s <= steps; ++s) {
      const float t = static_cast<float>(s) * 0.05f;
      const float next[3] = {start[0] + velocity[0] * t, start[1] + velocity[1] * t,
                             start[2] + velocity[2] * t - 400.0f * t * t};
      TraceResult tr;
      G_TraceWorldPoint(&tr, prev, next, G_EntityNumber(g), MISSILE_CLIP_MASK, nullptr);
      hits += tr.fraction;
      std::memcpy(prev, next, sizeof(prev));
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["steps"] = static_cast<double>(steps);
}
// Arg 1: among the grenades of the entity variant.
BENCHMARK(BM_PlainArcTraces)->Arg(0)->Arg(1);

}  // namespace
