// Eight helicopters following eight moving players as drones over a path-node graph of 2,025
// nodes on the sample arena, beside the same helicopters flying straight goal flights to the
// same points. "frame_share" is a run's average share of the 50 ms server frame and
// "worst_frame_share" its slowest frame's (re-planning); the goals for the drones are below
// 0.03 and 0.10.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "ai/nav/path_node.h"
#include "ai_nav/path_data_builder.h"
#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/hunk.h"
#include "core/math.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_world.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_drone.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"

namespace {

// Times one server frame's worth of helicopter movement, once with drones and once with plain goal
// flights. Both benchmarks go through RunFrames, which prepares the engine once per process,
// rebuilds the level for its run and then steps the players and the helicopters frame by frame.
// Client c, entity c and vehicle c belong together throughout, so kHelis is also the number of
// players. The engine's global arrays carry all the state, which is why a level must be rebuilt
// before frames are run.
constexpr int32_t kHelis = 8;
constexpr double kFrameSeconds = 0.05;
constexpr int32_t kGrid = 45;  // 45 x 45 = 2,025 nodes

VehicleDef s_heli{};
CmsImageHandle s_arena;
std::unique_ptr<PathDataBuilder> s_graph;

std::string GraphText() {
  std::ostringstream out;
  // 45 nodes across leave 44 gaps, so the step is 2700 / 44, about 61.4 units, and the grid runs
  // from -1350 to 1350 on both axes.
  const float step = 2700.0f / static_cast<float>(kGrid - 1);
  for (int32_t y = 0; y < kGrid; ++y)
    for (int32_t x = 0; x < kGrid; ++x)
      out << "node 1 " << -1350.0f + step * static_cast<float>(x) << " " << -1350.0f + step * static_cast<float>(y)
          << " 16\n";
  for (int32_t y = 0; y < kGrid; ++y)
    for (int32_t x = 0; x < kGrid; ++x) {
      // Links name nodes by their place in the text, so this must follow the row-by-row order of
      // the loop above: x 2, y 1 is node 47, linked to 48 and 92.
      const int32_t n = y * kGrid + x;
      // Linking just to the next column and the next row writes each neighbouring pair once, 3,960
      // links in all; the checks keep the last column and row from linking past the grid.
      if (x + 1 < kGrid) out << "link2 " << n << " " << n + 1 << "\n";
      if (y + 1 < kGrid) out << "link2 " << n << " " << n + kGrid << "\n";
    }
  return out.str();
}

// Both benchmarks call this, and the static flag lets the second reuse the arena, the vehicle
// definition and the graph of the first.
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
  VEH_DefineDvars();
  s_arena = Bench_InstallSampleArena();
  s_heli.type = VEH_HELICOPTER;
  s_heli.name = "bench_heli";
  s_heli.maxHealth = 1000;
  s_heli.maxAccel = 200.0f;
  // BuildLevel sets defIndex to 1 to select this slot; the two must change together.
  g_vehicleDefs[1] = &s_heli;
  s_graph = std::make_unique<PathDataBuilder>(GraphText());
}

void PlacePlayer(int32_t c, int32_t frame) {
  // Each player walks a circle of its own at about 190 units/s.
  const float a = static_cast<float>(frame) * 0.02f + static_cast<float>(c) * 0.785f;
  // The phase of 0.785 rad per player is about an eighth of a turn, so the eight start spread
  // around the arena, on radii from 500 to 920 units.
  const float r = 500.0f + 60.0f * static_cast<float>(c);
  const float p[3] = {std::cos(a) * r, std::sin(a) * r, 16.0f};
  // The position goes to the player state as well as to the entity, because the goal flights read
  // their target from the player state.
  Math_Vec3Copy(p, g_clients[c].playerState.position);
  G_SetEntityOrigin(&g_entities[c], p);
}

void BuildLevel(bool drones) {
  // Entities of an earlier run may still be linked into the world, so they are unlinked before the
  // pool and the sectors are reset.
  for (int32_t n = 0; n < ENTITY_COUNT; ++n)
    if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
  level = {};
  G_ResetEntityPool(0);
  EntHandle_Init();
  CM_ClearWorldSectors();
  // Clears what the previous run left in clients and vehicles, so drones and goal flights start
  // from the same state.
  std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
  std::memset(static_cast<void*>(g_vehicleInstances), 0, sizeof(g_vehicleInstances));
  level.time = 1000;
  s_graph->StartLevel();
  for (int32_t c = 0; c < kHelis; ++c) {
    gentity* ent = &g_entities[c];
    G_InitEntityState(ent);
    ent->gameClient = &g_clients[c];
    ent->health = 100;
    ent->isLive = 1;
    PlacePlayer(c, 0);
  }
  for (int32_t v = 0; v < kHelis; ++v) {
    // Helicopters take entities 100 to 107, clear of the players in 0 to 7.
    gentity* ent = &g_entities[100 + v];
    G_InitEntityState(ent);
    ent->entityState.kind = ET_HELICOPTER;
    Math_Vec3Set(ent->world.box.halfSize, 20.0f, 20.0f, 10.0f);
    VehicleInstance* veh = &g_vehicleInstances[v];
    veh->entity = ent;
    ent->vehicleInstance = veh;
    veh->defIndex = 1;
    veh->moveMode = VEH_MOVE_GOAL;
    veh->scriptSpeed = 600.0f;
    veh->scriptAccel = 300.0f;
    veh->scriptDecel = 150.0f;
    HeliMoveState& h = veh->heli;
    h.hoverRadius = 30.0f;
    h.hoverSpeed = 14.08f;
    h.hoverAccel = 8.8f;
    h.lastDesiredYaw = -1.0f;
    h.fullTiltSpeed = 1056.0f;
    h.turnBrake = 0.5f;
    h.yawOvershoot = 0.1f;
    Math_Vec3Set(h.maxAngleRate, 45.0f, 90.0f, 45.0f);
    h.yawAccel = 25.0f;
    h.yawDecel = 15.0f;
    h.maxPitch = h.maxRoll = 25.0f;
    // The helicopters start in a row 300 units apart, from x -1200 to 900, well clear of each
    // other's 40-unit-wide boxes. The origin is set before the sync call that follows.
    const float start[3] = {-1200.0f + 300.0f * static_cast<float>(v), -1200.0f, 200.0f};
    Math_Vec3Copy(start, veh->origin);
    VEH_HeliSyncFromVehicle(veh);
    const float offset[3] = {60.0f, 60.0f, 120.0f};
    // The players were set up in the loop above, so each drone is given an entity that already has
    // its client and position.
    if (drones) VEH_DroneFollowPlayer(veh, &g_entities[v], offset);
  }
}

// The benchmark library's own time covers the whole loop body, including player movement. The
// frame shares come from a separate clock around the helicopter loop alone.
void RunFrames(benchmark::State& state, bool drones) {
  Setup();
  BuildLevel(drones);
  int32_t frame = 0;
  double seconds = 0.0, worst = 0.0;
  int64_t routed = 0;
  for (auto _ : state) {
    ++frame;
    level.time += 50;
    for (int32_t c = 0; c < kHelis; ++c) PlacePlayer(c, frame);
    const auto start = std::chrono::steady_clock::now();
    for (VehicleInstance& veh : g_vehicleInstances) {
      if (!drones) {
        // The straight flight to the point the drone would head for.
        const float* p = g_clients[&veh - g_vehicleInstances].playerState.position;
        // Helicopter v chases client v, the same pairing the drones get. Setting the goal is
        // inside the timed part, so its cost counts towards the flight.
        const float goal[3] = {p[0], p[1], p[2] + 120.0f};
        VEH_HeliSetGoal(&veh.heli, goal, true);
      }
      VEH_HeliGoalFrame(&veh);
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    seconds += s;
    worst = std::max(worst, s);
    // Counted after the clock is read, so it does not add to the frame time. Each comparison adds
    // 0 or 1: 4,000 routed out of 2,000 frames x 8 helicopters gives a route_share of 0.25.
    for (VehicleInstance& veh : g_vehicleInstances) routed += VEH_DroneState(&veh)->droneNav == DRONE_NAV_ROUTE;
  }
  // The share of helicopter frames spent on a planned route (drones only).
  state.counters["route_share"] = static_cast<double>(routed) / static_cast<double>(state.iterations() * kHelis);
  // For example, 1 s in total over 2,000 frames is 0.5 ms a frame, a share of 0.01.
  state.counters["frame_share"] = seconds / static_cast<double>(state.iterations()) / kFrameSeconds;
  state.counters["worst_frame_share"] = worst / kFrameSeconds;
}

void BM_HeliGoalFlights(benchmark::State& state) { RunFrames(state, false); }
void BM_HeliDrones(benchmark::State& state) { RunFrames(state, true); }

}  // namespace

// The fixed count makes both benchmarks play the same 100 s of game time along the same player
// paths, so their averages and worst frames cover equal work.
BENCHMARK(BM_HeliGoalFlights)->Iterations(2000);
BENCHMARK(BM_HeliDrones)->Iterations(2000);
