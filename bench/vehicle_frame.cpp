// The vehicles' share of a game frame: 2,048 entities in use on the sample arena, 8 of them
// vehicles (kinematic ones driven by a player's stick, physics-driven ones handing their drive
// command over each frame with 2 physics sub-steps, and turret carriers aiming at a point).
// The "idle" run is the same frame with the same 8 vehicles standing idle; the difference
// between the two runs is the vehicles' own work. "frame_share" is a run's share of the 50 ms
// server frame; the goal for the difference is below 0.05.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_main.h"
#include "game/world/g_services.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"

namespace {

constexpr int32_t kClients = 18;
constexpr int32_t kVehicles = 8;
constexpr double kFrameSeconds = 0.05;

VehicleDef s_kinematic{}, s_physics{}, s_turret{};
CmsImageHandle s_arena;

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
  VEH_DefineDvars();
  Dvar_SetInt(physVeh_StepsPerFrame, 2);
  g_entityHandlers[ENT_HANDLER_PLAIN].onThink = Think;
  G_InstallEntitySideCallbacks();
  s_arena = Bench_InstallSampleArena();
  for (VehicleDef* d : {&s_kinematic, &s_physics, &s_turret}) {
    d->type = VEH_WHEELED;
    d->maxHealth = 1000;
    d->topSpeed = 400.0f;
    d->maxAccel = 200.0f;
    d->maxYawRate = 90.0f;
    d->maxYawAccel = 180.0f;
    d->maxBodyPitch = d->maxBodyRoll = 5.0f;
    d->pitchFromAccel = 0.01f;
    d->pitchSpring = d->rollSpring = 10.0f;
    d->pitchDamping = d->rollDamping = 1.0f;
    d->touchDamage = 100.0f;
    d->touchDamageSpeed = 300.0f;
    d->maxSteerAngle = 30.0f;
    d->steerSpeed = 4.0f;
    d->highSpeedSteerScale = 0.5f;
    d->highSpeedSteerSpeed = 300.0f;
    d->turretRotateRate = 40.0f;
    d->turretLeftArc = d->turretRightArc = 180.0f;
    d->turretTopArc = d->turretBottomArc = 45.0f;
  }
  s_kinematic.name = "bench_kinematic";
  s_physics.name = "bench_physics";
  s_turret.name = "bench_turret";
  g_vehicleDefs[1] = &s_kinematic;
  g_vehicleDefs[2] = &s_physics;
  g_vehicleDefs[3] = &s_turret;
}

// A vehicle record on entity n, set up as the spawn leaves it, without a model.
void MakeVehicle(int32_t n, int32_t slot, int32_t defIndex, const float* origin, bool moving) {
  gentity* ent = &g_entities[n];
  VehicleInstance* veh = &g_vehicleInstances[slot];
  std::memset(static_cast<void*>(veh), 0, sizeof(*veh));
  ent->entityState.kind = ET_VEHICLE;
  ent->world.type = ET_VEHICLE;
  ent->vehicleInstance = veh;
  ent->handlerRow = ENT_HANDLER_VEHICLE;
  ent->health = 1000;
  ent->damageable = 1;
  ent->moveClipMask = 0x810211;
  ent->world.contents = 0x2080;
  ent->world.box.midPoint[2] = 30.0f;
  Math_Vec3Set(ent->world.box.halfSize, 60.0f, 40.0f, 30.0f);
  ent->nextThinkTime = level.time;
  G_SetEntityOrigin(ent, origin);
  SV_LinkWorldEntity(&ent->world);
  veh->entity = ent;
  veh->defIndex = defIndex;
  veh->waitNode = -1;
  veh->waitSpeed = -1.0f;
  veh->targetEnt = NoEntityNumber;
  veh->pushEntities = 1;
  for (int32_t& bone : veh->tagBones) bone = -1;
  VEH_PathCursorReset(&veh->pathCursor);
  VEH_ResetMotion(veh);
  Math_Vec3Set(veh->moveBounds, 0.0f, 0.0f, 30.0f);
  Math_Vec3Set(veh->moveBounds + 3, 60.0f, 40.0f, 30.0f);
  // Physics-driven definitions run without a body here: the physics vehicles' own
  // benchmark measures their simulation.
  if (!moving) return;
  veh->moveMode = VEH_MOVE_PLAYER;
  // Each moving vehicle has a driver of its own holding the stick forward and to the left.
  gentity* driver = &g_entities[slot];
  EntHandle_Set(&ent->ownerHandle, driver);
  UserCmd& cmd = g_clients[slot].session.currentCmd;
  cmd.moveForward = 127;
  cmd.moveRight = -60;
  cmd.buttonBits = 0x1000000;
  if (defIndex == 3) {
    veh->targetActive = 1;
    Math_Vec3Set(veh->targetPos, origin[0] + 500.0f, origin[1] + 300.0f, origin[2] + 50.0f);
  }
}

void BuildLevel(bool moving) {
  // The world sectors keep their links across a pool reset: take the entities out first.
  for (int32_t n = 0; n < ENTITY_COUNT; ++n)
    if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
  level = {};
  G_ResetEntityPool(0);
  EntHandle_Init();
  CM_ClearWorldSectors();
  std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
  std::memset(static_cast<void*>(g_vehicleInstances), 0, sizeof(g_vehicleInstances));
  level.clients = g_clients;
  level.maxClients = kClients;
  level.time = 1000;
  for (int32_t c = 0; c < kClients; ++c) {
    gentity* ent = &g_entities[c];
    G_InitEntityState(ent);
    ent->gameClient = &g_clients[c];
    ent->health = 100;
    g_clients[c].session.connectState = CON_CONNECTED;
    g_clients[c].playerState.vehicleEnt = NoEntityNumber;
  }
  level.numEntities = ENTITY_COUNT;
  SV_RegisterGameArrays(&g_entities[0].world, level.numEntities, static_cast<int32_t>(sizeof(gentity)), level.clients,
                        static_cast<int32_t>(sizeof(GameClient)));
  for (int32_t n = kClients; n < ENTITY_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    G_InitEntityState(ent);
    ent->handlerRow = ENT_HANDLER_PLAIN;
    ent->nextThinkTime = level.time;
  }
  for (int32_t v = 0; v < kVehicles; ++v) {
    const float origin[3] = {-600.0f + 170.0f * static_cast<float>(v), -200.0f, 1.0f};
    MakeVehicle(ENTITY_COUNT - 2 - kVehicles + v, v, 1 + v % 3, origin, moving);
  }
}

void RunFrames(benchmark::State& state, bool moving) {
  Setup();
  BuildLevel(moving);
  int32_t time = level.time;
  double seconds = 0.0;
  for (auto _ : state) {
    time += 50;
    const auto start = std::chrono::steady_clock::now();
    G_RunLevelFrame(time);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Keep the moving vehicles on the arena: back to the start every 40 frames.
    if (moving && (time / 50) % 40 == 0) {
      state.PauseTiming();
      BuildLevel(true);
      time = level.time;
      state.ResumeTiming();
    }
  }
  state.counters["frame_share"] = seconds / static_cast<double>(state.iterations()) / kFrameSeconds;
}

void BM_VehicleFrameIdle(benchmark::State& state) { RunFrames(state, false); }
void BM_VehicleFrameMoving(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(BM_VehicleFrameIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehicleFrameMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
