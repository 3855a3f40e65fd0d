// One 8-pellet penetrating shot into a row of slabs and players on a small test map, beside
// the same number of plain world point traces from the same muzzle.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "database/assets/weapons.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_bullet.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/g_trace.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

// Times a G_FireBulletWeapon call from entity 0 against kPellets single G_TraceWorldPoint calls.
// Both benchmarks begin with Scene, which does its work on the first call and returns at once
// afterwards, so either can run alone. Scene brings up the script system, installs the map, clears
// the entity and client state, writes the weapon records, and only then links the players. The
// benchmarks share the world it leaves behind and s_params, whose muzzle is also the start of the
// baseline traces.
constexpr int32_t kPellets = 8;
constexpr int32_t kPenetrateLarge = 3;

// The floor's top is at z 0. The slabs are 4 units thick at x 200, 400 and 600, so a shot along +x
// from the origin meets slab, player (300), slab, player (500), slab.
const char* kMap = R"(name maps/mp/bullet_bench.d3dbsp
world -2048 -2048 -256 2048 2048 512
material concrete 0x200000 1
material wood 0x400000 1
box -2048 -2048 -256 2048 2048 0 mat concrete
box 200 -300 0 204 300 200 mat wood
box 400 -300 0 404 300 200 mat wood
box 600 -300 0 604 300 200 mat wood
entity classname worldspawn
)";

// Raw bytes, because the fields are written by offset through BG_SetRecordValue. Static storage
// starts zeroed, so fields not set below read as zero, and the registry's pointers into these
// arrays stay valid for the whole run.
alignas(16) uint8_t s_defs[2][sizeof(WeaponDef)];
alignas(16) uint8_t s_headers[2][sizeof(WeaponCompleteDef)];

void Define(int32_t index) {
  uint8_t* d = s_defs[index];
  BG_SetRecordValue<float>(d, wd::kFireTimeScale, 1.0f);
  BG_SetRecordValue<float>(d, wd::kRangeScale, 1.0f);
  BG_SetRecordValue<WeaponDef*>(s_headers[index], wcd::kDef, reinterpret_cast<WeaponDef*>(d));
  BG_SetRecordValue<float>(s_headers[index], wcd::kPenetrationScale, 1.0f);
  bg_weaponRegistry.completeDefs[index] = reinterpret_cast<WeaponCompleteDef*>(s_headers[index]);
  bg_weaponRegistry.defs[index] = reinterpret_cast<WeaponDef*>(d);
}

// Empty handlers that Scene puts into g_damageScriptCalls, so a hit reported through that table
// runs no script.
void Drop(gentity*, ScrStringId, int32_t) {}
void NoPlayerDamage(gentity*, gentity*, gentity*, int32_t, int32_t, int32_t, uint32_t, bool, const float*,
                    const float*, int32_t, int32_t) {}
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

CmsImageHandle s_installed;
WeaponFireParams s_params{};

// Fills the entity, its world part and its client under the same number n; the three must agree.
void Player(int32_t n, float x, int32_t team) {
  gentity* e = &g_entities[n];
  e->isLive = 1;
  e->entityState.entityNum = n;
  e->entityState.kind = ET_PLAYER;
  e->world.number = n;
  e->world.type = ET_PLAYER;
  e->gameClient = &g_clients[n];
  e->damageable = 1;
  // About 1.07 billion: at 30 damage a hit it would take over 35 million hits to use up, so the
  // targets outlast the repeated shots.
  e->health = 1 << 30;
  e->handlerRow = ENT_HANDLER_PLAYER;
  g_clients[n].session.connectState = CON_CONNECTED;
  g_clients[n].session.netInfo.team = team;
  PlayerState& ps = g_clients[n].playerState;
  ps.entityNumber = n;
  ps.vehicleEnt = NoEntityNumber;
  ps.turretEnt = NoEntityNumber;
  ps.position[0] = x;
  ps.eyeHeight = 60.0f;
  // Centre and half-size: 30 units wide, from z 0 to 72, so the muzzle height of 40 falls inside
  // it.
  e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
  e->world.contents = 0x2000000;
  const float origin[3] = {x, 0.0f, 0.0f};
  G_SetEntityOrigin(e, origin);
  // Linking comes last because it files the entity by the box, contents and origin set above.
  SV_LinkWorldEntity(&e->world);
}

void Scene() {
  if (s_installed) return;
  // Another benchmark in the same program may already have set up the hunk.
  if (!g_hunk.base) Hunk_Init();
  MatchRules_UseEmptyRecipesForTest(true);  // no recipe zone: bots and agents are off
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  CmsMap map;
  std::string error;
  if (!CMS_BuildFromText(kMap, &map, &error)) std::abort();
  s_installed = CMS_InstallImage(map);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
  // The sectors, pool and clients are emptied before the Player calls; done later, this would wipe
  // the players again.
  CM_ClearWorldSectors();
  G_ResetEntityPool(0);
  std::memset(g_clients, 0, sizeof(g_clients));
  g_damageScriptCalls = {Drop, NoPlayerDamage, NoPlayerDamage, NoKill, NoKill};
  // A shotgun whose pellets go through slabs of every surface.
  Define(0);
  Define(1);
  uint8_t* d = s_defs[1];
  BG_SetRecordValue<int32_t>(d, wd::kWeaponType, WEAPTYPE_BULLET);
  BG_SetRecordValue<int32_t>(d, wd::kWeaponClass, WEAPCLASS_SPREAD);
  BG_SetRecordValue<int32_t>(d, wd::kPenetrateType, kPenetrateLarge);
  BG_SetRecordValue<int32_t>(d, wd::kShotCount, kPellets);
  BG_SetRecordValue<int32_t>(d, wd::kDamage, 30);
  BG_SetRecordValue<int32_t>(d, wd::kMinDamage, 10);
  // The targets at 300 and 500 both lie within the near range.
  BG_SetRecordValue<float>(d, wd::kNearRange, 1000.0f);
  BG_SetRecordValue<float>(d, wd::kFarRange, 2000.0f);
  // Covers index 0, a bare record, and index 1, the shotgun that is fired.
  bg_weaponRegistry.count = 2;
  // One depth for the whole table, so the surface type makes no difference; 24 is well above the
  // slabs' thickness of 4.
  for (auto& row : bg_penetrationTable.depth)
    for (float& depth : row) depth = 24.0f;
  bg_penetrationTable.loaded = true;
  Player(0, 0.0f, 1);
  Player(1, 300.0f, 2);
  Player(2, 500.0f, 2);
  s_params = WeaponFireParams{};
  s_params.forward[0] = 1.0f;
  // Facing +x with z up, right is -y.
  s_params.right[1] = -1.0f;
  s_params.up[2] = 1.0f;
  s_params.muzzle[2] = 40.0f;
  s_params.weapon = 1;
  s_params.def = reinterpret_cast<const WeaponDef*>(s_defs[1]);
  s_params.completeDef = reinterpret_cast<const WeaponCompleteDef*>(s_headers[1]);
}

void BM_PenetratingPelletShot(benchmark::State& state) {
  Scene();
  int32_t t = 1000;
  // The time argument grows by 50 per shot, starting at 1050, so successive shots do not carry the
  // same time.
  for (auto _ : state) benchmark::DoNotOptimize(G_FireBulletWeapon(&g_entities[0], 2.0f, &s_params, nullptr, false, t += 50));
  state.counters["pellets"] = kPellets;
}
BENCHMARK(BM_PenetratingPelletShot);

// The baseline: as many plain world point traces from the muzzle, fanned as the pellets are.
void BM_PlainMuzzleTraces(benchmark::State& state) {
  Scene();
  for (auto _ : state) {
    float sum = 0.0f;
    for (int32_t i = 0; i < kPellets; ++i) {
      // The ends run from y -80 to 60 at x 2000. At the first slab, x 200, the rays are still
      // within y -8 to 6, far inside its width of 600.
      const float end[3] = {2000.0f, static_cast<float>(i - 4) * 20.0f, 40.0f};
      TraceResult tr;
      G_TraceWorldPoint(&tr, s_params.muzzle, end, 0, BULLET_CONTENTS, nullptr);
      sum += tr.fraction;
    }
    // Using the summed fractions keeps the compiler from dropping the traces.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PlainMuzzleTraces);

}  // namespace
